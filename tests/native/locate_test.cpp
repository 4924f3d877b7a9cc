// The check of a printed name's text, and the locator over a file system a test answers for: refused
// names reach no file-system call, named computers do, the files opened are bounded and the way back
// is said when it fails.
#include "errors/locate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace zivrel {
namespace {

// ---------------------------------------------------------------- the check of a name's text

struct NameRow {
    const char* name;
    std::string text;
    NameKind kind;
};

void PrintTo(const NameRow& row, std::ostream* os) { *os << '\'' << row.text << '\''; }

class CheckNameTest : public testing::TestWithParam<NameRow> {};

TEST_P(CheckNameTest, Classifies) {
    NamedServers servers;
    servers.AddFromPath(R"(\\named\s)");
    EXPECT_EQ(CheckName(GetParam().text, servers), GetParam().kind);
}

constexpr NameKind kFile = NameKind::kFile;
constexpr NameKind kAsk = NameKind::kFileIfNotDevice;
constexpr NameKind kDevice = NameKind::kDevice;
constexpr NameKind kPipe = NameKind::kPipe;
constexpr NameKind kOther = NameKind::kOtherComputer;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, CheckNameTest, testing::Values(
    // Files as they come.
    NameRow{"Empty", "", kFile},
    NameRow{"Plain", "main.c", kFile},
    NameRow{"Parent", R"(..\inc\a.h)", kFile},
    NameRow{"Drive", R"(C:\p\main.c)", kFile},
    NameRow{"DriveSlashes", "c:/p/main.c", kFile},
    NameRow{"Msys", "/c/work/x.c", kFile},
    NameRow{"LongPathDrive", R"(\\?\C:\p\main.c)", kFile},
    NameRow{"NearlyReserved", "console.c", kFile},
    NameRow{"ReservedInside", "xcon.c", kFile},
    NameRow{"Com10", "COM10", kFile},
    NameRow{"ComLetter", "COMA", kFile},
    NameRow{"ClockWithoutDollar", "CLOCK", kFile},
    NameRow{"Lpt", "lpt.c", kFile},
    NameRow{"BlankBeforeReserved", " con", kFile},
    NameRow{"ReservedWithExtensionNotLast", R"(C:\p\con.d\x.c)", kFile},
    // Reserved names: exactly, any case, trailing blanks, dots and colons dropped, in any part.
    NameRow{"Con", "CON", kDevice},
    NameRow{"ConLower", "con", kDevice},
    NameRow{"PrnMixed", "Prn", kDevice},
    NameRow{"Aux", "AUX", kDevice},
    NameRow{"NulDots", "nul.", kDevice},
    NameRow{"NulDotsAndBlanks", "nul. .", kDevice},
    NameRow{"ConBlanks", "con  ", kDevice},
    NameRow{"ConColon", "CON:", kDevice},
    NameRow{"Com0", "COM0", kDevice},
    NameRow{"Com9", "com9", kDevice},
    NameRow{"Lpt1", "LPT1", kDevice},
    NameRow{"ComSuperscriptOne", "COM\xB9", kDevice},
    NameRow{"LptSuperscriptTwo", "lpt\xB2", kDevice},
    NameRow{"ComSuperscriptThree", "Com\xB3", kDevice},
    NameRow{"ConIn", "CONIN$", kDevice},
    NameRow{"ConOut", "conout$", kDevice},
    NameRow{"Clock", "CLOCK$", kDevice},
    NameRow{"InsideAPath", R"(C:\p\con\x.c)", kDevice},
    NameRow{"InsideAPathSlashes", "C:/p/Aux/x.c", kDevice},
    NameRow{"LastOfARelativePath", R"(src\prn)", kDevice},
    NameRow{"OnANamedShare", R"(\\named\s\nul)", kDevice},
    // A reserved name with an extension or a stream: only the system can tell.
    NameRow{"WithExtension", "con.txt", kAsk},
    NameRow{"WithExtensionUpper", "AUX.C", kAsk},
    NameRow{"WithExtensionInAPath", R"(C:\p\nul.h)", kAsk},
    NameRow{"BlankBeforeExtension", "x/con .txt", kAsk},
    NameRow{"WithStream", "aux:x", kAsk},
    NameRow{"ComWithExtension", R"(\\?\C:\p\com1.log)", kAsk},
    // The device namespace, either separator.
    NameRow{"DeviceCon", R"(\\.\CON)", kDevice},
    NameRow{"DeviceSlashes", "//./con", kDevice},
    NameRow{"DeviceAlone", R"(\\.)", kDevice},
    NameRow{"Pipe", R"(\\.\pipe\foo)", kDevice},
    NameRow{"ObjectNames", R"(\??\C:\x.c)", kDevice},
    NameRow{"ObjectNamesSlashes", R"(/??/C:/x.c)", kDevice},
    NameRow{"GlobalRoot", R"(\\?\GLOBALROOT\Device\x.c)", kDevice},
    NameRow{"Volume", R"(\\?\Volume{1234}\x.c)", kDevice},
    NameRow{"LongPathPipe", R"(\\?\pipe\x)", kDevice},
    NameRow{"LongPathAlone", R"(\\?\)", kDevice},
    NameRow{"LongPathReserved", R"(\\?\C:\p\con)", kDevice},
    NameRow{"LongPathUncOfNoServer", R"(\\?\UNC\.\pipe\x)", kOther},
    // Other computers: only named servers, as written, letter case ignored.
    NameRow{"Share", R"(\\evil.example\s\x.c)", kOther},
    NameRow{"ShareSlashes", "//evil/s/x.c", kOther},
    NameRow{"ShareMixed", R"(\/evil\s)", kOther},
    NameRow{"ServerAlone", R"(\\evil)", kOther},
    NameRow{"EmptyServer", R"(\\\x.c)", kOther},
    NameRow{"LongPathShare", R"(\\?\UNC\evil\s\a.c)", kOther},
    NameRow{"AnotherSpelling", R"(\\named.corp\s\x.c)", kOther},
    NameRow{"NamedShare", R"(\\named\s\x.c)", kFile},
    NameRow{"NamedShareUpper", "//NAMED/S/x.c", kFile},
    NameRow{"NamedLongPath", R"(\\?\unc\Named\s\a.c)", kFile},
    NameRow{"NamedPipe", R"(\\named\pipe\x)", kPipe},
    NameRow{"NamedMailslot", "//named/MAILSLOT/x", kPipe},
    NameRow{"NamedIpc", R"(\\named\ipc$)", kPipe},
    NameRow{"NamedPipeDots", R"(\\named\pipe.\x)", kPipe},
    NameRow{"NamedLongPathPipe", R"(\\?\UNC\named\Pipe\x)", kPipe}),
    [](const testing::TestParamInfo<NameRow>& info) { return std::string(info.param.name); });
// clang-format on

TEST(NamedServers, TakesEveryNetworkPathOfAText) {
    NamedServers servers;
    servers.AddFromText(R"(make -C \\build01\src "//fs2/share/x" OUT=\\?\UNC\fs3\s x=\\fs4\s \\.\pipe\p)");
    servers.AddFromPath(R"(C:\p\main.c)");
    servers.AddFromPath(R"(\\FS2\other)");  // the same computer once
    EXPECT_EQ(servers.Servers(), (std::vector<std::string>{"build01", "fs2", "fs3", "fs4"}));
    EXPECT_TRUE(servers.Holds("BUILD01"));
    EXPECT_FALSE(servers.Holds("build01.corp"));
    EXPECT_FALSE(servers.Holds("."));
}

// ---------------------------------------------------------------- the locator

std::string Fold(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Holds(const std::set<std::string>& set, const std::string& path) {
    return std::any_of(set.begin(), set.end(), [&](const std::string& held) { return Fold(held) == Fold(path); });
}

// A file system of a few folders and files on C: and one share, recording every question asked. Full
// paths are composed as Windows 10 does: "." and ".." steps resolved, slashes made backslashes, and a
// reserved name with an extension as the last part made the device.
class FakeFiles : public FileSystem {
public:
    std::set<std::string> files = {R"(C:\p\a.c)",   R"(C:\p\sub\b.c)", R"(C:\p\x\u.c)",   R"(C:\p\y\u.c)",
                                   R"(C:\p\aux.c)", R"(\\fs\s\p\a.c)", R"(C:\p\locked.c)"};
    std::set<std::string> folders = {R"(C:\p)", R"(C:\p\sub)", R"(C:\p\x)", R"(C:\p\y)", R"(\\fs\s\p)"};
    std::set<std::string> locked = {R"(C:\p\locked.c)"};
    std::string current = R"(C:\p)";
    int changes_allowed = 1 << 30;  // how many more ChangeDirectory calls work
    std::vector<std::string> calls;

    std::string FullPath(const std::string& name) override {
        calls.push_back("FullPath " + name);
        std::vector<std::string> parts;
        std::string root;
        std::string rest = name;
        for (char& c : rest) c = c == '/' ? '\\' : c;
        if (rest.rfind(R"(\\)", 0) == 0) {
            const std::size_t share_end = rest.find('\\', rest.find('\\', 2) + 1);
            root = rest.substr(0, share_end);
            rest = share_end == std::string::npos ? "" : rest.substr(share_end);
        } else {
            root = rest.substr(0, 2);
            rest = rest.substr(2);
        }
        std::size_t i = 0;
        while (i <= rest.size()) {
            const std::size_t end = std::min(rest.find('\\', i), rest.size());
            const std::string part = rest.substr(i, end - i);
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            i = end + 1;
        }
        if (!parts.empty()) {
            std::string stem = parts.back().substr(0, parts.back().find('.'));
            for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (stem == "AUX" || stem == "CON" || stem == "NUL") return R"(\\.\)" + stem;
        }
        std::string full = root;
        for (const std::string& part : parts) full += "\\" + part;
        return parts.empty() ? full + "\\" : full;
    }
    Entry Find(const std::string& path) override {
        calls.push_back("Find " + path);
        if (Holds(files, path)) return Entry::kFile;
        return Holds(folders, path) ? Entry::kDirectory : Entry::kNone;
    }
    std::string CurrentDirectory() override {
        calls.push_back("CurrentDirectory");
        return current;
    }
    std::optional<std::uint32_t> ChangeDirectory(const std::string& path) override {
        calls.push_back("ChangeDirectory " + path);
        if (changes_allowed <= 0 || !Holds(folders, path)) return 5u;
        --changes_allowed;
        current = path;
        return std::nullopt;
    }
    bool Readable(const std::string& path) override {
        calls.push_back("Readable " + path);
        return !Holds(locked, path);
    }
    bool Open(const std::string& path) override {
        calls.push_back("Open " + path);
        return true;
    }
    std::uint32_t Drives() override { return 1u << 2; }  // C:
};

bool AnyCall(const std::vector<std::string>& calls, const std::string& kind) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const std::string& call) { return call.rfind(kind + " ", 0) == 0; });
}

NamedServers Named(const char* path) {
    NamedServers servers;
    servers.AddFromPath(path);
    return servers;
}

struct RefusedRow {
    const char* name;
    std::string printed;
    const char* said;           // the line after the scan, after "Make: '<printed>' "
    bool system_asked = false;  // a device name with an extension: the full path is the one question
};

void PrintTo(const RefusedRow& row, std::ostream* os) { *os << '\'' << row.printed << '\''; }

class RefusedName : public testing::TestWithParam<RefusedRow> {};

// Read as an error's file name and as a directory line: no attribute, directory, read or open
// question is asked, nothing is entered, the line after the scan says why, and names relative to the
// refused folder locate nothing until it is left.
TEST_P(RefusedName, ReachesNoFileSystemCall) {
    const RefusedRow& row = GetParam();
    FakeFiles files;
    Locator locator(files, R"(C:\p)", Named(R"(\\fs\s)"));
    files.calls.clear();

    const Location as_error = locator.Locate(row.printed);
    EXPECT_EQ(as_error.kind, Location::Kind::kNothing);
    EXPECT_EQ(AnyCall(files.calls, "FullPath"), row.system_asked) << testing::PrintToString(files.calls);
    for (const char* kind : {"Find", "ChangeDirectory", "Readable", "Open", "CurrentDirectory"}) {
        EXPECT_FALSE(AnyCall(files.calls, kind)) << kind << ": " << testing::PrintToString(files.calls);
    }
    ASSERT_EQ(locator.Notes().size(), 1u) << testing::PrintToString(locator.Notes());
    EXPECT_EQ(locator.Notes()[0], "Make: '" + row.printed + "' " + row.said + "; not opened.");

    files.calls.clear();
    locator.Enter(row.printed, 1);
    EXPECT_FALSE(AnyCall(files.calls, "ChangeDirectory")) << testing::PrintToString(files.calls);
    EXPECT_FALSE(AnyCall(files.calls, "Find"));
    EXPECT_EQ(locator.Locate(std::string("a.c")).kind, Location::Kind::kNothing);
    EXPECT_FALSE(AnyCall(files.calls, "Find")) << testing::PrintToString(files.calls);
    EXPECT_FALSE(locator.UnenteredError()) << "no directory box for a refused folder";
    locator.Leave(row.printed);
    EXPECT_EQ(locator.Locate(std::string("a.c")).path, R"(C:\p\a.c)");
    // Refused as a file and as a folder, the name is said once.
    EXPECT_EQ(locator.Notes().size(), 1u) << testing::PrintToString(locator.Notes());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, RefusedName, testing::Values(
    RefusedRow{"Con", "CON", "is a device, not a file"},
    RefusedRow{"ComLower", "com1", "is a device, not a file"},
    RefusedRow{"DeviceNamespace", R"(\\.\CON)", "is a device, not a file"},
    RefusedRow{"Pipe", R"(\\.\pipe\foo)", "is a device, not a file"},
    RefusedRow{"GlobalRoot", R"(\\?\GLOBALROOT\Device\x.c)", "is a device, not a file"},
    RefusedRow{"InsideAPath", "sub/Nul/b.c", "is a device, not a file"},
    RefusedRow{"WithExtensionTheSystemMakesADevice", "aux.c", "is a device, not a file", true},
    RefusedRow{"WithExtensionInAPath", R"(sub\..\con.txt)", "is a device, not a file", true},
    RefusedRow{"OtherComputer", R"(\\evil.example\s\x.c)", "is on another computer"},
    RefusedRow{"OtherComputerSlashes", "//evil/s/x.c", "is on another computer"},
    RefusedRow{"OtherComputerLongPath", R"(\\?\UNC\evil\s\x.c)", "is on another computer"},
    RefusedRow{"AnotherSpellingOfTheNamedOne", R"(\\fs.corp\s\p\a.c)", "is on another computer"},
    RefusedRow{"PipeShareOfTheNamedOne", R"(\\fs\pipe\x)", "is a pipe or mailslot, not a file"},
    RefusedRow{"MailslotOfTheNamedOne", "//FS/mailslot/x", "is a pipe or mailslot, not a file"}),
    [](const testing::TestParamInfo<RefusedRow>& info) { return std::string(info.param.name); });
// clang-format on

// A folder line is noted as a folder; relative names inside it wait for its Leaving line.
TEST(Locator, ARefusedDirectoryLineIsSaidAsAFolder) {
    FakeFiles files;
    Locator locator(files, R"(C:\p)", NamedServers{});
    locator.Enter(R"(\\host\share\src)", 1);
    EXPECT_EQ(
        locator.Notes(),
        (std::vector<std::string>{
            R"(Make: directory '\\host\share\src' is on another computer; not entered, names relative to it were not linked.)"}));
}

TEST(Locator, NamesOnAComputerTheUserNamedReachTheFileSystem) {
    FakeFiles files;
    Locator locator(files, R"(\\fs\s\p)", NamedServers{});  // the build started on the share
    EXPECT_EQ(locator.Locate(std::string("a.c")).path, R"(\\fs\s\p\a.c)");
    EXPECT_EQ(locator.Locate(std::string("//FS/s/p/a.c")).path, R"(\\FS\s\p\a.c)");
    EXPECT_EQ(locator.Locate(std::string(R"(\\?\UNC\fs\s\p\a.c)")).path, R"(\\fs\s\p\a.c)");
    EXPECT_TRUE(locator.Notes().empty()) << testing::PrintToString(locator.Notes());
}

TEST(Locator, ADeviceNameWithAnExtensionIsAFileWhereTheSystemSaysSo) {
    struct Windows11 : FakeFiles {
        std::string FullPath(const std::string& name) override {
            calls.push_back("FullPath " + name);
            return name;  // names in C:\p only
        }
    } files;
    Locator locator(files, R"(C:\p)", NamedServers{});
    EXPECT_EQ(locator.Locate(std::string("aux.c")).path, R"(C:\p\aux.c)");
    EXPECT_EQ(locator.Locate(std::string("aux")).kind, Location::Kind::kNothing);
}

// The first candidate that locates wins; refused ones are said only when none does.
TEST(Locator, TheFirstCandidateThatLocatesWins) {
    FakeFiles files;
    Locator locator(files, R"(C:\p)", NamedServers{});
    const std::vector<std::string> missing_then_file = {"missing.c", "a.c"};
    const Location second = locator.Locate(missing_then_file);
    EXPECT_EQ(second.kind, Location::Kind::kFile);
    EXPECT_EQ(second.candidate, 1u);
    const std::vector<std::string> file_then_other = {"a.c", "sub/b.c"};
    EXPECT_EQ(locator.Locate(file_then_other).candidate, 0u);
    const std::vector<std::string> refused_then_file = {"CON", "a.c"};
    EXPECT_EQ(locator.Locate(refused_then_file).candidate, 1u);
    EXPECT_TRUE(locator.Notes().empty()) << testing::PrintToString(locator.Notes());
    const std::vector<std::string> refused_then_missing = {"COM1", "", "missing.c", "COM1:3"};
    EXPECT_EQ(locator.Locate(refused_then_missing).kind, Location::Kind::kNothing);
    EXPECT_EQ(locator.Notes(), (std::vector<std::string>{"Make: 'COM1' is a device, not a file; not opened."}));
}

TEST(Locator, SiblingFoldersHoldingTheNameLocateNothingAndSayItOnce) {
    FakeFiles files;
    Locator locator(files, R"(C:\p)", NamedServers{});
    locator.Enter(R"(C:\p\x)", 1);
    locator.Enter(R"(C:\p\y)", 1);
    const Location found = locator.Locate(std::string("u.c"));
    EXPECT_EQ(found.kind, Location::Kind::kAmbiguous);
    locator.Locate(std::string("u.c"));
    locator.Leave(R"(C:\p\x)");
    EXPECT_EQ(locator.Locate(std::string("u.c")).path, R"(C:\p\y\u.c)");
    EXPECT_EQ(
        locator.Notes(),
        (std::vector<std::string>{"Make: 'u.c' is in more than one folder that make was in at once; not linked."}));
}

// A build's lines, one after another, through the recogniser and the locator: what each leads to.
struct LineStep {
    std::string line;
    bool linked = false;
    std::string path;  // the error to mark; empty: none
    int source_line = -1;
};

// A line that marks an error in path, at source_line; one that is done without marking; one that is not.
LineStep Marks(std::string line, std::string path, int source_line) {
    return LineStep{std::move(line), true, std::move(path), source_line};
}
LineStep Done(std::string line) { return LineStep{std::move(line), true, "", -1}; }
LineStep Nothing(std::string line) { return LineStep{std::move(line), false, "", -1}; }

struct BuildLines {
    const char* name;
    std::string pattern;
    std::vector<LineStep> steps;
};

void PrintTo(const BuildLines& build, std::ostream* os) { *os << build.name; }

class LocateLineTest : public testing::TestWithParam<BuildLines> {};

TEST_P(LocateLineTest, LeadsEachLineWhereItSays) {
    FakeFiles files;
    Locator locator(files, R"(C:\p)", NamedServers{});
    for (const LineStep& step : GetParam().steps) {
        const LineTarget got = locator.LocateLine(RecogniseMakeLine(step.line, GetParam().pattern));
        EXPECT_EQ(got.linked, step.linked) << step.line;
        ASSERT_EQ(got.error.has_value(), !step.path.empty()) << step.line;
        if (got.error) {
            EXPECT_EQ(got.error->path, step.path) << step.line;
            EXPECT_EQ(got.error->source_line, step.source_line) << step.line;
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, LocateLineTest, testing::Values(
    BuildLines{"MakesReading", "", {
        Marks("a.c:3: error: x", R"(C:\p\a.c)", 2),
        Marks("a.c:1: error: x", R"(C:\p\a.c)", 0),
        Marks("a.c:0: error: x", R"(C:\p\a.c)", -1),
        Marks("a.c:-3: error: x", R"(C:\p\a.c)", -1),
        Marks("a.c: error: no line", R"(C:\p\a.c)", -1),
        Marks("Press any key to continue . . . a.c:4: error: x", R"(C:\p\a.c)", 3),
        Nothing("missing.c:3: error: x"),
        Nothing("a.c:3: warning: x"),
        Done("make[1]: Entering directory 'sub'"),
        Marks("b.c:5: error: x", R"(C:\p\sub\b.c)", 4),
        Nothing("a.c:5: error: x"),
        Done("make[1]: Leaving directory 'sub'"),
        Done("make[1]: Leaving directory 'sub'"),
        Marks("a.c:6: error: x", R"(C:\p\a.c)", 5),
        Done("make[1]: Entering directory 'C:/p/x'"),
        Done("make[1]: Entering directory 'C:/p/y'"),
        Done("u.c:7: error: in two folders at once"),
        Nothing("missing.c:8: error: x")}},
    // The setting reads the errors; directory lines are followed all the same, and an Entering line
    // that the setting matches ("E") marks nothing.
    BuildLines{"PatternsReading", "0,E,1", {
        Marks("a.c 3 E", R"(C:\p\a.c)", 2),
        Marks("a.c 0 E", R"(C:\p\a.c)", -1),
        Nothing("missing.c 3 E"),
        Nothing("a.c 3 warning"),
        Done("make: Entering directory 'sub'"),
        Marks("b.c 5 E", R"(C:\p\sub\b.c)", 4),
        Done("make: Leaving directory 'sub'"),
        Marks("a.c 6 E", R"(C:\p\a.c)", 5)}}),
    [](const testing::TestParamInfo<BuildLines>& info) { return std::string(info.param.name); });
// clang-format on

TEST(Locator, TwentyRefusedNamesAreSaidThenHowManyMore) {
    FakeFiles files;
    Locator locator(files, R"(C:\p)", NamedServers{});
    for (int round = 0; round < 2; ++round) {  // each name twice, in two letter cases
        for (int i = 0; i < 25; ++i) {
            const std::string server = (round == 0 ? "\\\\host" : "\\\\HOST") + std::to_string(i);
            locator.Locate(server + "\\s\\x.c");
        }
    }
    const std::vector<std::string> notes = locator.Notes();
    ASSERT_EQ(notes.size(), 21u);
    EXPECT_EQ(notes[0], R"(Make: '\\host0\s\x.c' is on another computer; not opened.)");
    EXPECT_EQ(notes[19], R"(Make: '\\host19\s\x.c' is on another computer; not opened.)");
    EXPECT_EQ(notes[20], "Make: 5 more names were devices, pipes or on other computers; not opened.");
}

TEST(Locator, OpensAtMostTheBoundAndNoneOnceTheListIsFull) {
    FakeFiles files;
    for (int i = 0; i < 300; ++i) files.files.insert(R"(C:\p\f)" + std::to_string(i) + ".c");
    Locator locator(files, R"(C:\p)", NamedServers{});
    int opened = 0;
    for (int i = 0; i < 300; ++i) {
        const OpenOutcome outcome = locator.Open(R"(C:\p\f)" + std::to_string(i) + ".c", false);
        opened += outcome == OpenOutcome::kOpened;
        if (i >= 255) {
            EXPECT_EQ(outcome, OpenOutcome::kNotOpened) << i;
        }
    }
    EXPECT_EQ(opened, 255);
    // A second error in each file not opened is counted, and asks nothing.
    const std::size_t calls = files.calls.size();
    for (int i = 255; i < 300; ++i) {
        EXPECT_EQ(locator.Open(R"(C:\p\F)" + std::to_string(i) + ".c", false), OpenOutcome::kNotOpened);
    }
    EXPECT_EQ(files.calls.size(), calls);
    EXPECT_EQ(std::count(files.calls.begin(), files.calls.end(), R"(Open C:\p\f299.c)"), 0);
    EXPECT_EQ(
        locator.Notes(),
        (std::vector<std::string>{
            "Make: 90 errors in 45 files were not opened: 45 files past what the error list can show (a build opens at "
            "most 255 files, none once the list is full)."}));

    FakeFiles more;
    Locator full(more, R"(C:\p)", NamedServers{});
    more.calls.clear();
    EXPECT_EQ(full.Open(R"(C:\p\a.c)", true), OpenOutcome::kNotOpened);
    EXPECT_TRUE(more.calls.empty()) << testing::PrintToString(more.calls);
}

TEST(Locator, AFileThatCannotBeReadIsNotOpened) {
    FakeFiles files;
    Locator locator(files, R"(C:\p)", NamedServers{});
    EXPECT_EQ(locator.Open(R"(C:\p\locked.c)", false), OpenOutcome::kNotOpened);
    EXPECT_EQ(locator.Open(R"(C:\p\locked.c)", false), OpenOutcome::kNotOpened);
    EXPECT_EQ(locator.Open(R"(C:\p\a.c)", false), OpenOutcome::kOpened);
    EXPECT_EQ(std::count(files.calls.begin(), files.calls.end(), R"(Readable C:\p\locked.c)"), 1);
    EXPECT_FALSE(AnyCall(std::vector<std::string>(files.calls.begin(), files.calls.end() - 1), "Open"));
    EXPECT_EQ(locator.Notes(),
              (std::vector<std::string>{
                  "Make: 2 errors in 1 file were not opened: 1 file that could not be read (another program holds it "
                  "without sharing)."}));
}

TEST(Locator, AFailedWayBackSaysWhereTheProcessWasLeft) {
    FakeFiles files;
    files.changes_allowed = 1;  // into sub, then nothing
    Locator locator(files, R"(C:\p)", NamedServers{});
    locator.Enter("C:/p/sub", 1);
    EXPECT_EQ(locator.Locate(std::string("b.c")).path, R"(C:\p\sub\b.c)");
    locator.Leave("C:/p/sub");
    // Make is back in C:\p even though the process could not follow.
    EXPECT_EQ(locator.Locate(std::string("a.c")).path, R"(C:\p\a.c)");
    EXPECT_FALSE(locator.ReturnToStart());
    EXPECT_EQ(locator.LeftIn(), R"(C:\p\sub)");

    FakeFiles fine;
    Locator back(fine, R"(C:\p)", NamedServers{});
    back.Enter("sub", 1);
    EXPECT_EQ(fine.current, R"(C:\p\sub)");
    EXPECT_TRUE(back.ReturnToStart());
    EXPECT_EQ(fine.current, R"(C:\p)");
}

}  // namespace
}  // namespace zivrel
