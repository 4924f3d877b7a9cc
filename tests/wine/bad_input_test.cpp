// Bad input through the stand-in host: settings at and past every buffer they go through, fields the
// host left full and unterminated, output the scan was not written for, directories that cannot be
// entered, and host situations with no editor, a tab without a path or no open project. Every row says
// exactly what the user sees; every run must end normally (no crash report, no time-out).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/host_interface.h"
#include "tests/wine/harness.h"

namespace {

using nlohmann::json;
using zivrel::test::BinDir;
using zivrel::test::BuildOption;
using zivrel::test::CommandProject;
using zivrel::test::Describe;
using zivrel::test::HostRun;
using zivrel::test::IsPrompt;
using zivrel::test::LinkInEditor;
using zivrel::test::LogProject;
using zivrel::test::OutputLines;
using zivrel::test::RunHost;
using zivrel::test::ScratchDir;
using zivrel::test::SourceLines;
using zivrel::test::WriteTextFile;
namespace sb = zivrel::host::state_block;

constexpr std::size_t kCommandMax = 1039;                           // characters of a command line that can run
constexpr std::size_t kOutputNameMax = 259;                         // characters of an output name
constexpr std::size_t kTemplateField = sb::kOptionCommandCapacity;  // 128 bytes
constexpr std::size_t kConsoleColumns = 511;
constexpr const char* kDirectoryBox = "Error: File='MAKE_ZIVREL'; Line='588'";
constexpr const char* kLaunchBox = "Error: File='MAKE_ZIVREL'; Line='425'";

using zivrel::test::Emit;

bool SamePath(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// A raw field: bytes written into the host's state block as they are, no terminator added.
json Field(std::size_t offset, const std::string& text) { return {{"offset", offset}, {"text", text}}; }

std::size_t OptionField(int option, std::size_t field) {
    return sb::kBuildOptions + sb::kBuildOptionSize * static_cast<std::size_t>(option) + field;
}

// Every run: the stand-in ended by itself, with a report, without a crash or its watchdog.
void ExpectCleanRun(const HostRun& run) {
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    ASSERT_TRUE(run.report.is_object()) << Describe(run);
    EXPECT_FALSE(run.report.contains("crashCode")) << run.report["crashCode"];
    EXPECT_FALSE(run.report.value("timedOut", false)) << run.report.value("timedOutPhase", "");
    ASSERT_FALSE(run.report["builds"].empty());
    EXPECT_EQ(run.report["builds"][0]["result"], 1);
}

// ---------------------------------------------------------------------------------------------------
// Command composition at its limits. Each row builds a project and says what the output window shows:
// the composed command as its second line, then either the one line that says why it did not run, or
// the console's first rows.

struct CommandOutcome {
    json project;
    std::string head;                    // the output window's second line: the composed command
    std::optional<std::string> refusal;  // the third and last line when nothing runs
    std::vector<std::string> rows;       // otherwise the console's first rows, before its prompt
    std::vector<std::string> boxes;      // captions of the error boxes shown
    bool length_only = false;            // head unknown beforehand: the refusal states its length
};

// "cmd /k EMIT text WORD zzz...": emit prints WORD and passes over the padding word; the whole
// command is `length` characters long.
std::string PaddedArgs(const std::string& word, std::size_t length) {
    const std::string start = Emit() + " text " + word + " ";
    const std::size_t used = std::string("cmd /k ").size() + start.size();
    return start + std::string(length > used ? length - used : 1, 'z');
}

// Each row of the tables below is written once: ROW_OF defines its function and adds it, under its
// own name, to its table, in the order of this file. A suite runs every row of its table, and names each
// test (and prints each parameter) by the row's name.
template <typename Outcome, typename... Inputs>
struct Row {
    const char* name;
    Outcome (*make)(Inputs...);
};

template <typename Outcome, typename... Inputs>
void PrintTo(const Row<Outcome, Inputs...>& row, std::ostream* os) {
    *os << row.name;
}

template <typename R>
std::vector<R>& Table() {
    static std::vector<R> rows;
    return rows;
}

template <typename R>
bool AddRow(R row) {
    Table<R>().push_back(row);
    return true;
}

struct RowName {
    template <typename R>
    std::string operator()(const testing::TestParamInfo<R>& info) const {
        return info.param.name;
    }
};

using CommandCase = Row<CommandOutcome>;
#define COMMAND_ROW(Name)                                                     \
    CommandOutcome Name();                                                    \
    [[maybe_unused]] const bool Name##Row = AddRow(CommandCase{#Name, Name}); \
    CommandOutcome Name()

COMMAND_ROW(CommandOf1039CharactersRuns) {
    CommandOutcome o;
    o.project = CommandProject({.args = PaddedArgs("fits", kCommandMax)});
    o.head = "cmd /k " + o.project["argsText"].get<std::string>();
    EXPECT_EQ(o.head.size(), kCommandMax);
    o.rows = {"fits"};
    return o;
}

COMMAND_ROW(CommandOf1040CharactersIsNotRun) {
    CommandOutcome o;
    o.project = CommandProject({.args = PaddedArgs("never", kCommandMax + 1)});
    o.head = "cmd /k " + o.project["argsText"].get<std::string>();
    EXPECT_EQ(o.head.size(), kCommandMax + 1);
    o.refusal = "Build command too long: 1040 characters, at most 1039.";
    return o;
}

COMMAND_ROW(PlaceholdersGrowTheCommandPastItsBuffer) {
    CommandOutcome o;
    const std::string file = "C:\\" + std::string(293, 'm') + ".c";  // 298 characters
    o.project = CommandProject({.command = "$C $F $C $F"});
    o.project["mainFile"] = file;
    const std::string stem = file.substr(0, file.size() - 2);
    o.head = "cmd /k " + file + " " + stem + " " + file + " " + stem;
    o.refusal = "Build command too long: " + std::to_string(o.head.size()) + " characters, at most 1039.";
    return o;
}

COMMAND_ROW(ArgumentsHoldingTheirOwnPlaceholderAreInsertedOnce) {
    CommandOutcome o;
    o.project = CommandProject({.args = Emit() + " text $a-and-$A"});
    o.head = "cmd /k " + Emit() + " text $a-and-$A";
    o.rows = {"$a-and-$A"};
    return o;
}

COMMAND_ROW(AFullTemplateOfArgumentPlaceholdersEnds) {
    // 63 "$A" in a full template, each taking a full argument text (130 kB in all): the expansion
    // ends (it stops growing once far past any buffer, 64 kB), nothing runs, and the refusal states
    // the length of the text shown.
    CommandOutcome o;
    const std::string args(sb::kArgsTextCapacity - 1, 'y');
    std::string command_template;
    while (command_template.size() + 2 < kTemplateField) command_template += "$A";
    o.project = CommandProject({.args = args, .command = command_template});
    o.length_only = true;
    return o;
}

COMMAND_ROW(AFullUnterminatedTemplateReadsItsFirst127Characters) {
    CommandOutcome o;
    const std::string start = Emit() + " text ";
    const std::string word(kTemplateField - 1 - start.size(), 'a');
    o.project = CommandProject({.command = "placeholder"});
    // 128 bytes with no terminator, and the option's output template right after them.
    o.project["fields"] = json::array({Field(OptionField(0, sb::kOptionCommand), start + word + "B"),
                                       Field(OptionField(0, sb::kOptionOutput), "OUTPUT\0")});
    o.head = "cmd /k " + start + word;
    o.rows = {word};
    return o;
}

COMMAND_ROW(AFullUnterminatedToolPrefixStopsAtItsField) {
    CommandOutcome o;
    o.project = CommandProject({.prefix = "x"});
    o.project["fields"] = json::array({Field(sb::kToolPrefix, std::string(sb::kToolPrefixCapacity, 'p'))});
    o.head = std::string(sb::kToolPrefixCapacity - 1, 'p') + " ";
    o.refusal = "Build command too long: 1440 characters, at most 1039.";
    return o;
}

COMMAND_ROW(AFullUnterminatedArgumentTextStopsAtItsField) {
    // The project type "Zivrel3" follows the argument text in the block.
    CommandOutcome o;
    o.project = CommandProject({});
    o.project["fields"] = json::array({Field(sb::kArgsText, std::string(sb::kArgsTextCapacity, 'y'))});
    o.head = "cmd /k " + std::string(sb::kArgsTextCapacity - 1, 'y');
    o.refusal = "Build command too long: 2082 characters, at most 1039.";
    return o;
}

COMMAND_ROW(AFullUnterminatedMainFileStopsAtItsField) {
    // The error count follows the main file; it is made non-zero so that reading on would show.
    CommandOutcome o;
    o.project = CommandProject({.command = "$C"});
    o.project["fields"] =
        json::array({Field(sb::kMainFile, std::string(sb::kMainFileCapacity, 'm')), Field(sb::kErrorCount, "OVER")});
    o.head = "cmd /k " + std::string(sb::kMainFileCapacity - 1, 'm');
    o.refusal = "Build command too long: " + std::to_string(o.head.size()) + " characters, at most 1039.";
    return o;
}

COMMAND_ROW(AFullUnterminatedActiveFileStopsAtItsField) {
    // No main file: $C is the active file, 520 bytes with the "project open" word right after them.
    // emit prints its 519 characters, which the 511-column console breaks into two rows.
    CommandOutcome o;
    const std::string file(sb::kActiveFileCapacity - 1, 'f');
    o.project = CommandProject({.command = Emit() + " text $C"});
    o.project["fields"] = json::array({Field(sb::kActiveFile, file + "Q")});
    o.head = "cmd /k " + Emit() + " text " + file;
    o.rows = {file.substr(0, kConsoleColumns), file.substr(kConsoleColumns)};
    return o;
}

// "C:\" + stem + ".hex" from the main file "C:\<stem>.c" and the output template "$C.hex".
CommandOutcome OutputName(std::size_t length) {
    CommandOutcome o;
    const std::string stem(length - 3 - 4, 'o');
    o.project = CommandProject({.command = Emit() + " text $O"});
    o.project["mainFile"] = "C:\\" + stem + ".c";
    o.project["buildOptions"][0]["output"] = "$C.hex";
    const std::string name = "C:\\" + stem + ".hex";
    o.head = "cmd /k " + Emit() + " text " + name;
    return o;
}

COMMAND_ROW(OutputNameOf259CharactersRuns) {
    CommandOutcome o = OutputName(kOutputNameMax);
    o.rows = {o.head.substr(o.head.find("C:\\"))};
    return o;
}

COMMAND_ROW(OutputNameOf260CharactersIsNotRun) {
    CommandOutcome o = OutputName(kOutputNameMax + 1);
    o.refusal = "Output name too long: 260 characters, at most 259.";
    return o;
}

COMMAND_ROW(AFullUnterminatedOutputTemplateStopsAtItsField) {
    // The next option's command follows the first option's output template. (A command to run: the
    // interpreter alone would be no command, which is said first.)
    CommandOutcome o;
    o.project = CommandProject({.args = "echo"});
    o.project["buildOptions"].push_back(BuildOption("NEXT"));
    o.project["fields"] =
        json::array({Field(OptionField(0, sb::kOptionOutput), std::string(sb::kOptionOutputCapacity, 'o'))});
    o.head = "cmd /k echo";
    o.refusal = "Output name too long: 639 characters, at most 259.";
    return o;
}

COMMAND_ROW(NothingConfiguredAtAll) {
    // No prefix, no option, no arguments: there is no program to start, and the line says which setting
    // to fill (no launch-failure box).
    CommandOutcome o;
    o.project = json{{"type", "Zivrel3"}};
    o.head = " ";
    o.refusal = "Make: no build command: set the build option's command template.";
    return o;
}

class BadInputCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(BadInputCommand, ShowsTheComposedCommandAndRunsItOnlyWhenItFits) {
    const CommandOutcome expected = GetParam().make();
    const HostRun run = RunHost(expected.project);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanRun(run));
    const std::vector<std::string> lines = OutputLines(run.report);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "It's Zivrel3");

    std::vector<std::string> boxes;
    for (const json& box : run.report["messageBoxes"]) boxes.push_back(box["caption"]);
    EXPECT_EQ(boxes, expected.boxes);

    if (expected.length_only) {
        // The refusal states the length of the command line shown, and nothing ran.
        ASSERT_EQ(lines.size(), 4u);
        std::smatch m;
        ASSERT_TRUE(
            std::regex_match(lines[2], m, std::regex(R"(Build command too long: (\d+) characters, at most 1039\.)")))
            << lines[2];
        EXPECT_EQ(std::to_string(lines[1].size()), m[1].str());
        EXPECT_GT(lines[1].size(), kCommandMax);
        EXPECT_EQ(lines[1].rfind("cmd /k yyyy", 0), 0u) << lines[1].substr(0, 40);
        EXPECT_EQ(lines[3], "");
        return;
    }
    EXPECT_EQ(lines[1], expected.head);
    if (expected.refusal) {
        // Nothing ran: the head lines and the one line that says why are all there is.
        const std::string said = expected.refusal->empty() ? "" : *expected.refusal + "\r\n";
        EXPECT_EQ(run.report["outputText"], "It's Zivrel3\r\n" + expected.head + "\r\n" + said);
        return;
    }
    // It ran: the console's rows, then its prompt.
    ASSERT_GE(lines.size(), 2 + expected.rows.size() + 2) << run.report["outputText"];
    for (std::size_t i = 0; i < expected.rows.size(); ++i) EXPECT_EQ(lines[2 + i], expected.rows[i]) << "row " << i;
    EXPECT_TRUE(IsPrompt(lines[lines.size() - 2])) << lines[lines.size() - 2];
}

INSTANTIATE_TEST_SUITE_P(Limits, BadInputCommand, testing::ValuesIn(Table<CommandCase>()), RowName());

// ---------------------------------------------------------------------------------------------------
// The output scan on bad output. Each row prepares a folder tree and a build, and says which output
// lines link to which source lines, which files were opened, how many directory boxes came and where
// the process's current directory was left.

struct Link {
    std::string line_has;  // the one output line holding this text
    std::string file;      // full path
    int line;              // 0-based source line
};

struct ScanOutcome {
    json project;
    std::vector<Link> links;
    std::vector<std::string> unlinked;  // output lines holding these texts carry no link and no mark
    // Errors with no line to link: their output lines are marked and flagged, but carry no link.
    std::vector<std::string> marked_unlinked;
    std::vector<std::string> opened;  // full paths, in order
    int directory_boxes = 0;
    // The directories that could not be entered, as make named them: after the prompt, one line each.
    std::vector<std::string> not_entered;
    std::string directory;                        // the current directory after the build; the root when empty
    std::optional<std::set<int>> notice_windows;  // the windows told of activated files
};

// The tree every row starts from: root\a.c (20 lines), root\sub\b.c, root\afile (a file, not a folder).
struct Tree {
    std::string root;
    std::string a() const { return root + "\\a.c"; }
    std::string b() const { return root + "\\sub\\b.c"; }
};

Tree MakeTree() {
    Tree tree{ScratchDir("tree")};
    CreateDirectoryA((tree.root + "\\sub").c_str(), nullptr);
    WriteTextFile(tree.a(), SourceLines(20));
    WriteTextFile(tree.b(), SourceLines(20));
    WriteTextFile(tree.root + "\\afile", "not a folder\n");
    return tree;
}

using ScanCase = Row<ScanOutcome, const Tree&>;
#define SCAN_ROW(Name)                                                     \
    ScanOutcome Name(const Tree& t);                                       \
    [[maybe_unused]] const bool Name##Row = AddRow(ScanCase{#Name, Name}); \
    ScanOutcome Name(const Tree& t)

std::string Entering(const std::string& directory) { return "make[1]: Entering directory '" + directory + "'\n"; }
std::string Leaving(const std::string& directory) { return "make[1]: Leaving directory '" + directory + "'\n"; }

// Creates the folders of path (a folder) one by one; long paths go through the "\\?\" form.
bool CreateFolders(const std::string& path, const std::string& from) {
    std::size_t at = from.size();
    while (at != std::string::npos) {
        at = path.find('\\', at + 1);
        const std::string part = "\\\\?\\" + path.substr(0, at);
        if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return true;
}

// A source file whose full path is exactly `length` characters: root\<letter...>[\<letter...>]\f.c.
std::string FileOfLength(const Tree& tree, std::size_t length, char letter) {
    std::string folder = tree.root;
    while (length - folder.size() - 4 > 201) folder += "\\" + std::string(150, letter);
    folder += "\\" + std::string(length - folder.size() - 5, letter);
    const std::string file = folder + "\\f.c";
    EXPECT_EQ(file.size(), length);
    EXPECT_TRUE(CreateFolders(folder, tree.root)) << "cannot create " << folder;
    zivrel::UniqueFileHandle h(CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!h) h.Reset(CreateFileA(("\\\\?\\" + file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    EXPECT_TRUE(h.Valid()) << "cannot create " << file << ": error " << GetLastError();
    if (h) {
        const std::string text = SourceLines(5);
        DWORD written = 0;
        const BOOL wrote = WriteFile(h.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        EXPECT_TRUE(wrote && written == text.size()) << "cannot write " << file << ": error " << GetLastError();
    }
    return file;
}

SCAN_ROW(DirectoriesThatCannotBeEnteredShowOneBox) {
    // Missing, a file, empty, past MAX_PATH, control and high bytes: the first gives the box, the
    // others none; inside each, a relative name links nothing (not the root's a.c); after its Leaving
    // line the next error resolves against the root again.
    const std::string too_long = t.root + "\\" + std::string(200, 'L') + "\\" + std::string(100, 'L');
    // It exists, and still cannot be entered. (The ANSI calls take no path this long, even as "\\?\".)
    for (const std::string& folder : {too_long.substr(0, too_long.rfind('\\')), too_long}) {
        const std::wstring wide = L"\\\\?\\" + std::wstring(folder.begin(), folder.end());
        // A run before this one may have left it: the scratch folder's emptying cannot reach it either.
        const bool made = CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
        EXPECT_TRUE(made) << "cannot create " << folder << ": error " << GetLastError();
    }
    std::string log;
    int n = 2;
    for (const std::string& directory :
         {t.root + "\\missing", t.root + "\\afile", std::string(), too_long, std::string("\x01\x02\xfe\xff")}) {
        log += Entering(directory) + "a.c:" + std::to_string(n) + ": error: inside " + std::to_string(n) + "\n" +
               Leaving(directory) + "a.c:" + std::to_string(n) + ": error: after " + std::to_string(n) + "\n";
        ++n;
    }
    log += Entering(t.root + "\\sub") + "b.c:7: error: the good one\n" + Leaving(t.root + "\\sub") +
           "a.c:8: error: back\n";
    ScanOutcome o;
    o.project = LogProject(t.root, log);
    for (int i = 2; i < n; ++i) {
        o.links.push_back({"after " + std::to_string(i), t.a(), i - 1});
        o.unlinked.push_back("inside " + std::to_string(i));
    }
    o.links.push_back({"the good one", t.b(), 6});
    o.links.push_back({"back", t.a(), 7});
    o.opened = {t.a(), t.b()};
    o.directory_boxes = 1;
    o.not_entered = {t.root + "\\missing", t.root + "\\afile", "", too_long, "\x01\x02\xfe\xff"};
    return o;
}

SCAN_ROW(AThousandEnteringLinesKeepTheInnermost64) {
    // d0001..d1000 entered one after the other with no Leaving; the stack keeps the 64 innermost
    // (d0937..d1000), so 63 Leaving lines reach d0937 and the 64th the directory the scan started in.
    auto dir = [&](int i) {
        char name[16];
        std::snprintf(name, sizeof name, "\\n\\d%04d", i);
        return t.root + name;
    };
    CreateDirectoryA((t.root + "\\n").c_str(), nullptr);
    std::string log;
    for (int i = 1; i <= 1000; ++i) {
        CreateDirectoryA(dir(i).c_str(), nullptr);
        log += Entering(dir(i));
    }
    WriteTextFile(dir(1000) + "\\x.c", SourceLines(5));
    log += "x.c:2: error: innermost\n";
    for (int i = 0; i < 63; ++i) log += Leaving("somewhere");
    for (int i : {936, 937, 938}) WriteTextFile(dir(i) + "\\y" + std::to_string(i) + ".c", SourceLines(5));
    log += "y936.c:3: error: one too far\ny937.c:3: error: where it stops\ny938.c:3: error: one short\n";
    log += Leaving("somewhere") + "a.c:4: error: at the start\n" + Leaving("somewhere") + "a.c:5: error: and still\n";
    ScanOutcome o;
    o.project = LogProject(t.root, log);
    o.links = {{"innermost", dir(1000) + "\\x.c", 1},
               {"where it stops", dir(937) + "\\y937.c", 2},
               {"at the start", t.a(), 3},
               {"and still", t.a(), 4}};
    o.unlinked = {"one too far", "one short"};
    o.opened = {dir(1000) + "\\x.c", dir(937) + "\\y937.c", t.a()};
    return o;
}

SCAN_ROW(LeavingLinesWithNothingSavedChangeNothing) {
    ScanOutcome o;
    o.project = LogProject(t.root, Leaving(t.root) + Leaving(t.root + "\\sub") + "a.c:2: error: still at the root\n" +
                                       Entering(t.root + "\\sub") + Leaving(t.root + "\\sub") + Leaving(t.root) +
                                       "a.c:3: error: and still\n");
    o.links = {{"still at the root", t.a(), 1}, {"and still", t.a(), 2}};
    o.opened = {t.a()};
    return o;
}

SCAN_ROW(ErrorPathsOf259CharactersLinkAndOf260ArePassedOver) {
    // One of 259 not open yet, one of 259 open in a tab already (found there, not opened again).
    const std::string fits = FileOfLength(t, 259, 'p');
    const std::string in_tab = FileOfLength(t, 259, 'r');
    const std::string too_long = FileOfLength(t, 260, 'q');
    ScanOutcome o;
    o.project = LogProject(
        t.root, fits + ":2: error: fits\n" + in_tab + ":3: error: in its tab\n" + too_long + ":3: error: too long\n");
    o.project["openFiles"] = json::array({in_tab});
    o.links = {{"fits", fits, 1}, {"in its tab", in_tab, 2}};
    o.unlinked = {"too long"};
    o.opened = {fits};
    return o;
}

SCAN_ROW(ControlAndHighBytesAroundErrors) {
    ScanOutcome o;
    o.project = LogProject(t.root, std::string("\x01\x02\x03\x1f\x80\x9f\xfe\xff ") + t.a() +
                                       ":4: error: bytes first\n" + "\x01\xff\x80.c:5: error: bytes as the name\n" +
                                       "a.c:6: error: bytes after \x01\x02\x80\xff\n");
    o.links = {{"bytes first", t.a(), 3}, {"bytes after", t.a(), 5}};
    o.unlinked = {"bytes as the name"};
    o.opened = {t.a()};
    return o;
}

SCAN_ROW(ErrorsNamingNoFile) {
    ScanOutcome o;
    o.project = LogProject(t.root,
                           "sub:3: error: a folder\n"
                           "missing.c:3: error: missing\n"
                           ":3: error: no name\n"
                           "(7): error: parenthesis without a name\n"
                           "a.c(: error: an open parenthesis\n"
                           ": error: nothing before the marker\n");
    o.unlinked = {"a folder", "missing", "no name", "parenthesis without", "an open parenthesis", "nothing before"};
    return o;
}

SCAN_ROW(MoreErrorsThanTheErrorListHolds) {
    // 300 errors on 300 lines: every one links; the host's list takes the first 255 (checked for
    // every row against the output's order).
    WriteTextFile(t.root + "\\big.c", SourceLines(300));
    std::string log;
    for (int i = 1; i <= 300; ++i) log += "big.c:" + std::to_string(i) + ": error: number " + std::to_string(i) + "!\n";
    ScanOutcome o;
    o.project = LogProject(t.root, log);
    for (int i = 1; i <= 300; ++i) o.links.push_back({"number " + std::to_string(i) + "!", t.root + "\\big.c", i - 1});
    o.opened = {t.root + "\\big.c"};
    return o;
}

SCAN_ROW(LineNumbersPastTheFileOrBelowOne) {
    // Like a missing number, a line the file does not have brings the file forward and marks the
    // output line, without a link: it would lead nowhere.
    ScanOutcome o;
    o.project = LogProject(t.root,
                           "a.c:99: error: beyond the last line\n"
                           "a.c:2147483647: error: far beyond\n"
                           "a.c:-4: error: negative\n"
                           "a.c:0: error: zero\n"
                           "a.c:20: error: on line twenty\n");
    o.links = {{"on line twenty", t.a(), 19}};
    o.marked_unlinked = {"beyond the last line", "far beyond", "negative", "zero"};
    o.opened = {t.a()};
    return o;
}

SCAN_ROW(AConsoleRowBrokenAt511Characters) {
    // emit prints an error line of 560 characters; the console breaks it into two rows, neither of
    // which names a file.
    ScanOutcome o;
    const std::string name = t.root + "\\" + std::string(560 - t.root.size() - 20, 'w') + ".c";
    o.project = LogProject(t.root, name + ":3: error: split\n");
    o.unlinked = {"error: split"};
    return o;
}

// The output window's second line is the command itself, as long as 1039 characters; the scan reads
// 511 of each line. Here an error reference ends the line's first 511 characters (or one more).
ScanOutcome ALongOutputLineIsReadUpTo511Characters(const Tree& t, std::size_t marker_end) {
    const std::string tail = " " + t.a() + ":5: error";
    std::string args = Emit() + " text ok ";
    const std::size_t used = std::string("cmd /k ").size() + args.size() + tail.size();
    args += std::string(marker_end - used, 'z') + tail + " and more words after it";
    ScanOutcome o;
    o.project = LogProject(t.root, "");
    o.project["argsText"] = args;
    const std::string head = "cmd /k " + args;
    EXPECT_EQ(head.find(": error") + 7, marker_end);
    if (marker_end <= kConsoleColumns) {
        o.links = {{"and more words", t.a(), 4}};
        o.opened = {t.a()};
    } else {
        o.unlinked = {"and more words"};
    }
    return o;
}

SCAN_ROW(AMarkerEndingAtCharacter511Links) { return ALongOutputLineIsReadUpTo511Characters(t, 511); }
SCAN_ROW(AMarkerEndingAtCharacter512IsNotSeen) { return ALongOutputLineIsReadUpTo511Characters(t, 512); }

// An error-pattern setting and a log of "a.c N <word>" lines.
ScanOutcome Pattern(const Tree& t, const std::string& setting, const std::string& log) {
    ScanOutcome o;
    o.project = LogProject(t.root, log);
    o.project["errorPattern"] = setting;
    return o;
}

SCAN_ROW(PatternOfNumberOnlyMatchesEveryLine) {
    // "0": marker text empty (found in every line), file word 1.
    ScanOutcome o = Pattern(t, "0", "a.c 5 anything\nb.c 6 no such file here\n");
    o.links = {{"anything", t.a(), 4}};
    o.unlinked = {"no such file"};
    o.opened = {t.a()};
    return o;
}

ScanOutcome PatternWithHugeOrNegativeNumbersLinksNothing(const Tree& t, const std::string& setting) {
    ScanOutcome o = Pattern(t, setting, "a.c 5 x\nx a.c 6\n");
    o.unlinked = {"a.c 5 x", "x a.c 6"};
    return o;
}

SCAN_ROW(PatternTokenNumberMax) { return PatternWithHugeOrNegativeNumbersLinksNothing(t, "2147483647,x,1"); }
SCAN_ROW(PatternTokenNumberPastMax) {
    return PatternWithHugeOrNegativeNumbersLinksNothing(t, "2147483648,x,1");  // wraps to negative
}
SCAN_ROW(PatternFileWordMax) { return PatternWithHugeOrNegativeNumbersLinksNothing(t, "0,x,2147483647"); }
SCAN_ROW(PatternTokenNumberNegative) { return PatternWithHugeOrNegativeNumbersLinksNothing(t, "-1,x,1"); }
SCAN_ROW(PatternFileWordNegative) { return PatternWithHugeOrNegativeNumbersLinksNothing(t, "0,x,-1"); }

std::string Marker(std::size_t length) {
    std::string marker;
    for (std::size_t i = 0; i < length; ++i) marker += static_cast<char>('A' + i % 26);
    return marker;
}

SCAN_ROW(PatternOf115Characters) {
    const std::string marker = Marker(111);
    const std::string setting = "0," + marker + ",1";
    EXPECT_EQ(setting.size(), sb::kErrorPatternCapacity - 1);
    ScanOutcome o = Pattern(t, setting, "a.c 7 " + marker + "\n");
    o.links = {{marker, t.a(), 6}};
    o.opened = {t.a()};
    return o;
}

SCAN_ROW(PatternFieldFullAndUnterminated) {
    // The last field of the block, all 116 bytes used: its 116th byte would make the file word 19.
    const std::string marker = Marker(111);
    ScanOutcome o = Pattern(t, "", "a.c 7 " + marker + "\n");
    o.project.erase("errorPattern");
    o.project["fields"] = json::array({Field(sb::kErrorPattern, "0," + marker + ",19")});
    o.links = {{marker, t.a(), 6}};
    o.opened = {t.a()};
    return o;
}

SCAN_ROW(PatternWithAMarkerOf300Characters) {
    // The host's field holds 115 characters of it: the marker's first 113, file word 1 by default.
    const std::string marker = Marker(300);
    ScanOutcome o =
        Pattern(t, "0," + marker + ",2", "a.c 7 " + marker + "\n" + "a.c 8 " + marker.substr(0, 112) + "\n");
    o.links = {{"a.c 7", t.a(), 6}};
    o.unlinked = {"a.c 8"};
    o.opened = {t.a()};
    return o;
}

SCAN_ROW(NoEditorOpenAtAll) {
    ScanOutcome o;
    o.project = LogProject(t.root, "a.c:3: error: numbered\nb.c: error: see " + t.b() + "\n");
    o.links = {{"numbered", t.a(), 2}};
    o.marked_unlinked = {"see"};
    o.opened = {t.a(), t.b()};
    o.notice_windows = std::set<int>{60, 64};
    return o;
}

SCAN_ROW(ATabWithAnEmptyPath) {
    // "\0:" is a path to the stand-in (it is not empty and counts as absolute) and an empty text in
    // the tab record: a tab whose record holds no path at all.
    ScanOutcome o;
    o.project = LogProject(t.root, "a.c:3: error: next to an empty tab\n");
    o.project["openFiles"] = json::array({std::string("\0:", 2)});
    o.links = {{"next to an empty tab", t.a(), 2}};
    o.opened = {t.a()};
    return o;
}

SCAN_ROW(AProjectThatIsNotOpen) {
    // The build still runs and links; only the notice for project files (window +64) is not sent.
    ScanOutcome o;
    o.project = LogProject(t.root, "a.c:3: error: no project\n");
    o.project["projectOpen"] = false;
    o.links = {{"no project", t.a(), 2}};
    o.opened = {t.a()};
    o.notice_windows = std::set<int>{60};
    return o;
}

class BadInputScan : public testing::TestWithParam<ScanCase> {};

TEST_P(BadInputScan, LinksOpensAndMovesExactlyAsTheOutputSays) {
    const Tree tree = MakeTree();
    const ScanOutcome expected = GetParam().make(tree);
    const HostRun run = RunHost(expected.project);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanRun(run));
    const json& report = run.report;
    const std::vector<std::string> lines = OutputLines(report);
    ASSERT_GE(lines.size(), 4u + expected.not_entered.size());
    const std::size_t prompt = lines.size() - 2 - expected.not_entered.size();
    EXPECT_TRUE(IsPrompt(lines[prompt])) << "the build did not end at its prompt: " << report["outputText"];
    for (std::size_t i = 0; i < expected.not_entered.size(); ++i) {
        const std::string& name = expected.not_entered[i];
        const std::string said = lines[prompt + 1 + i];
        const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return c >= 32 && c < 127; });
        const std::string head = "Make: directory '";
        const std::string tail = "' could not be entered; names relative to it were not linked.";
        if (ascii) {
            EXPECT_EQ(said, head + name + tail);
        } else {  // the report gives the window's text converted
            EXPECT_EQ(said.rfind(head, 0), 0u) << said;
            EXPECT_GE(said.size(), head.size() + tail.size()) << said;
            EXPECT_EQ(said.substr(said.size() - std::min(said.size(), tail.size())), tail) << said;
        }
    }

    // The one output line holding `text`.
    auto line_of = [&](const std::string& text) {
        int found = -1, count = 0;
        for (std::size_t i = 2; i < lines.size(); ++i) {
            if (lines[i].find(text) != std::string::npos) found = static_cast<int>(i), ++count;
        }
        if (count == 0 && lines[1].find(text) != std::string::npos) found = 1, count = 1;
        EXPECT_EQ(count, 1) << "output lines holding \"" << text << "\"";
        return found;
    };
    for (const Link& link : expected.links) {
        const int out = line_of(link.line_has);
        if (out < 0) continue;
        const int id = report["output"][out]["link"].get<int>();
        EXPECT_NE(id, 0) << link.line_has;
        EXPECT_EQ(report["output"][out]["mark"], 6) << link.line_has;
        EXPECT_EQ(LinkInEditor(report, link.file, link.line), id)
            << link.line_has << " -> " << link.file << ":" << link.line + 1;
    }
    for (const std::string& text : expected.unlinked) {
        const int out = line_of(text);
        if (out < 0) continue;
        EXPECT_EQ(report["output"][out]["link"], 0) << text;
        EXPECT_EQ(report["output"][out]["mark"], 0) << text;
    }
    for (const std::string& text : expected.marked_unlinked) {
        const int out = line_of(text);
        if (out < 0) continue;
        EXPECT_EQ(report["output"][out]["link"], 0) << text;
        EXPECT_EQ(report["output"][out]["mark"], 6) << text;
        EXPECT_EQ(report["output"][out]["flag"], 1) << text;
    }

    // Every link leads somewhere: each id on an output line, and each id in the host's error list,
    // is carried by a source line.
    std::set<int> source_ids;
    for (const json& editor : report["editors"]) {
        for (const json& link : editor["links"]) source_ids.insert(link["link"].get<int>());
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int id = report["output"][i]["link"].get<int>();
        EXPECT_TRUE(id == 0 || source_ids.count(id) == 1)
            << "output line " << i << " (" << lines[i].substr(0, 80) << ") carries link " << id
            << ", which no source line carries";
    }
    for (const json& id : report["markerList"]) {
        EXPECT_EQ(source_ids.count(id.get<int>()), 1u)
            << "the error list holds " << id << ", which no source line carries";
    }
    // The host's error list: each linked source line's id once, in output order, at most 255 of them.
    std::vector<int> in_order;
    for (const json& line : report["output"]) {
        const int id = line["link"].get<int>();
        if (id != 0 && std::find(in_order.begin(), in_order.end(), id) == in_order.end()) in_order.push_back(id);
    }
    if (in_order.size() > static_cast<std::size_t>(sb::kMarkerListMax)) in_order.resize(sb::kMarkerListMax);
    EXPECT_EQ(report["markerList"].get<std::vector<int>>(), in_order);
    EXPECT_EQ(report["errorCount"], 0);

    const std::vector<std::string> opened = report["opened"];
    ASSERT_EQ(opened.size(), expected.opened.size()) << report["opened"].dump();
    for (std::size_t i = 0; i < opened.size(); ++i) EXPECT_TRUE(SamePath(opened[i], expected.opened[i])) << opened[i];

    int boxes = 0;
    for (const json& box : report["messageBoxes"]) {
        EXPECT_EQ(box["caption"], kDirectoryBox);
        ++boxes;
    }
    EXPECT_EQ(boxes, expected.directory_boxes) << report["messageBoxes"].dump();

    const std::string directory = expected.directory.empty() ? tree.root : expected.directory;
    EXPECT_TRUE(SamePath(report["currentDirectory"], directory)) << report["currentDirectory"];

    if (expected.notice_windows) {
        std::set<int> windows;
        for (const json& notice : report["fileNotices"]) windows.insert(notice["window"].get<int>());
        EXPECT_EQ(windows, *expected.notice_windows) << report["fileNotices"].dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Output, BadInputScan, testing::ValuesIn(Table<ScanCase>()), RowName());

}  // namespace
