// What a build's output may make the IDE do, under Wine through the stand-in: devices and other
// computers' shares link nothing and are said once, the files opened are bounded, a file held without
// sharing is not opened empty, and a failed way back is said and does not move the next build.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/wine/harness.h"

namespace {

using nlohmann::json;
using zivrel::test::ExpectLinked;
using zivrel::test::LinkOfOutputLine;
using zivrel::test::LogProject;
using zivrel::test::OutputLineOf;
using zivrel::test::OutputLines;
using zivrel::test::RunHost;
using zivrel::test::RunOptions;
using zivrel::test::ScratchDir;
using zivrel::test::Slashes;
using zivrel::test::SourceLines;
using zivrel::test::WriteTextFile;

// The output's lines after the console's (the build's prompt row), without the blank ones at the end.
std::vector<std::string> LinesAfterThePrompt(const json& report) {
    std::vector<std::string> lines = OutputLines(report);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    const auto prompt = std::find_if(lines.rbegin(), lines.rend(), zivrel::test::IsPrompt);
    if (prompt == lines.rend()) return {};
    return std::vector<std::string>(prompt.base(), lines.end());
}

void ExpectNothingFor(const json& report, const std::string& text) {
    const int out = OutputLineOf(report, text);
    ASSERT_GE(out, 0) << text;
    EXPECT_EQ(LinkOfOutputLine(report, out), 0) << text;
    EXPECT_EQ(report["output"][out]["mark"], 0) << text;
}

struct Refused {
    std::string line;  // printed by the build
    std::string said;  // the line after the scan
};

// Every form of device and other computer, as make's recogniser and the error pattern read them, in a
// directory line too: nothing opened but the one good file, no box, each said once after the scan.
TEST(RefusedNames, DevicesAndOtherComputersLinkNothingAndAreSaidOnce) {
    const std::string root = ScratchDir("refused");
    WriteTextFile(root + "\\a.c", SourceLines(20));
    const std::string device = " is a device, not a file; not opened.";
    const std::string other = " is on another computer; not opened.";
    // clang-format off
    const std::vector<Refused> refused = {
        {"CON:1: error: x", "Make: 'CON'" + device},
        {"\\\\.\\CON:1: error: x", "Make: '\\\\.\\CON'" + device},
        {"con.txt:1: error: x", "Make: 'con.txt'" + device},  // Wine makes it the device, as Windows 10 does
        {"COM1:3: error: x", "Make: 'COM1'" + device},
        {"lpt1.log(4): error: x", "Make: 'lpt1.log'" + device},
        {"src/Nul/x.c:2: error: x", "Make: 'src/Nul/x.c'" + device},
        {"\\\\.\\pipe\\foo:1: error: x", "Make: '\\\\.\\pipe\\foo'" + device},
        {"\\\\?\\GLOBALROOT\\Device\\x.c:1: error: x", "Make: '\\\\?\\GLOBALROOT\\Device\\x.c'" + device},
        {"\\\\evil.example\\s\\x.c:1: error: x", "Make: '\\\\evil.example\\s\\x.c'" + other},
        {"//evil/s/x.c:1: error: x", "Make: '//evil/s/x.c'" + other},
        {"\\\\?\\UNC\\evil\\s\\x.c:1: error: x", "Make: '\\\\?\\UNC\\evil\\s\\x.c'" + other},
    };
    // clang-format on
    std::string log;
    for (const Refused& row : refused) log += row.line + "\n" + row.line + "\n";  // each twice: said once
    log +=
        "make[1]: Entering directory '\\\\host\\share\\src'\n"
        "a.c:2: error: relative, inside the other computer's folder\n"
        "make[1]: Leaving directory '\\\\host\\share\\src'\n"
        "a.c:3: error: back home\n";
    const auto run = RunHost(LogProject(root, log));
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    const json& report = run.report;

    for (const Refused& row : refused) ExpectNothingFor(report, row.line);
    ExpectNothingFor(report, "a.c:2: error: relative, inside the other computer's folder");
    ExpectLinked(report, "a.c:3: error: back home", root + "\\a.c", 2);
    ASSERT_EQ(report["opened"].size(), 1u) << report["opened"].dump();
    EXPECT_EQ(lstrcmpiA(report["opened"][0].get<std::string>().c_str(), (root + "\\a.c").c_str()), 0);
    EXPECT_TRUE(report["messageBoxes"].empty()) << report["messageBoxes"].dump();

    std::vector<std::string> expected;
    for (const Refused& row : refused) expected.push_back(row.said);
    expected.push_back(
        "Make: directory '\\\\host\\share\\src' is on another computer; not entered, names relative "
        "to it were not linked.");
    EXPECT_EQ(LinesAfterThePrompt(report), expected);
    EXPECT_EQ(lstrcmpiA(report["currentDirectory"].get<std::string>().c_str(), root.c_str()), 0);
}

TEST(RefusedNames, TheErrorPatternsNamesAreCheckedToo) {
    const std::string root = ScratchDir("pattern");
    WriteTextFile(root + "\\a.c", SourceLines(20));
    json project = LogProject(root, "COM1 2 error x\n\\\\evil\\s\\x.c 3 error x\naux 4 error x\na.c 5 error x\n");
    project["errorPattern"] = "0,error,1";
    const auto run = RunHost(project);
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    for (const char* line : {"COM1 2 error x", "\\\\evil\\s\\x.c 3 error x", "aux 4 error x"}) {
        ExpectNothingFor(run.report, line);
    }
    ExpectLinked(run.report, "a.c 5 error x", root + "\\a.c", 4);
    EXPECT_EQ(run.report["opened"].size(), 1u) << run.report["opened"].dump();
    EXPECT_EQ(LinesAfterThePrompt(run.report),
              (std::vector<std::string>{"Make: 'COM1' is a device, not a file; not opened.",
                                        "Make: '\\\\evil\\s\\x.c' is on another computer; not opened.",
                                        "Make: 'aux' is a device, not a file; not opened."}));
}

// The main file's computer is one the user named: a name on it is looked for (and, missing, links
// nothing, with no line), while the same name on another computer is refused and said.
TEST(RefusedNames, OnlyAComputerTheUserNamedIsAskedAbout) {
    const std::string root = ScratchDir("named");
    json project = LogProject(root, "\\\\namedhost\\s\\x.c:1: error: x\n\\\\otherhost\\s\\x.c:1: error: x\n");
    project["mainFile"] = "\\\\NamedHost\\s\\main.c";
    const auto run = RunHost(project);
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    EXPECT_TRUE(run.report["opened"].empty()) << run.report["opened"].dump();
    EXPECT_EQ(LinesAfterThePrompt(run.report),
              (std::vector<std::string>{"Make: '\\\\otherhost\\s\\x.c' is on another computer; not opened."}));
}

// 2,000 errors over 500 files, one per file in each of four rounds: the first 255 files are opened and
// fill the error list; their later errors still link; the other 245 files are not opened, and one
// line says so.
TEST(OpenedFiles, TwoThousandErrorsOverFiveHundredFilesOpenAtMostTheBound) {
    const std::string root = ScratchDir("many");
    std::string log;
    for (int i = 0; i < 500; ++i) WriteTextFile(root + "\\f" + std::to_string(i) + ".c", SourceLines(10));
    for (int round = 1; round <= 4; ++round) {
        for (int i = 0; i < 500; ++i) log += "f" + std::to_string(i) + ".c:" + std::to_string(round) + ": error: x\r\n";
    }
    // More rows than the console holds at once: the stand-in puts them into the output window itself.
    WriteTextFile(root + "\\injected.txt", log);
    json project = zivrel::test::CommandProject({.args = "echo done", .dir = root});
    project["injectOutput"] = root + "\\injected.txt";
    const auto run = RunHost(project, {}, RunOptions{.timeout_ms = 240000});
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    const json& report = run.report;
    const std::vector<std::string> opened = report["opened"];
    ASSERT_EQ(opened.size(), 255u);
    for (int i = 0; i < 255; ++i) {
        EXPECT_EQ(
            lstrcmpiA(opened[static_cast<std::size_t>(i)].c_str(), (root + "\\f" + std::to_string(i) + ".c").c_str()),
            0)
            << opened[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(report["markerList"].size(), 255u);
    // A later round's error in an open file links (not listed: the list is full); one in a file not
    // opened links nothing.
    ExpectLinked(report, "f17.c:4: error: x", root + "\\f17.c", 3);
    ExpectNothingFor(report, "f300.c:1: error: x");
    EXPECT_EQ(
        LinesAfterThePrompt(report),
        (std::vector<std::string>{"Make: 980 errors in 245 files were not opened: 245 files past what the error "
                                  "list can show (a build opens at most 255 files, none once the list is full)."}));
}

// A file another program holds without sharing would open as an empty editor, which could be saved
// over it: it is not opened, and the line says why.
TEST(OpenedFiles, AFileHeldWithoutSharingIsNotOpened) {
    const std::string root = ScratchDir("locked");
    WriteTextFile(root + "\\locked.c", SourceLines(20));
    WriteTextFile(root + "\\a.c", SourceLines(20));
    const zivrel::UniqueFileHandle held(CreateFileA((root + "\\locked.c").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.Valid()) << GetLastError();
    const auto run = RunHost(LogProject(root, "locked.c:2: error: x\nlocked.c:3: error: y\na.c:4: error: z\n"));
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    ExpectNothingFor(run.report, "locked.c:2: error: x");
    ExpectLinked(run.report, "a.c:4: error: z", root + "\\a.c", 3);
    ASSERT_EQ(run.report["opened"].size(), 1u) << run.report["opened"].dump();
    EXPECT_EQ(LinesAfterThePrompt(run.report),
              (std::vector<std::string>{"Make: 2 errors in 1 file were not opened: 1 file that could not be read "
                                        "(another program holds it without sharing)."}));
}

// The folder a build's command runs in: the line the command's "cd" printed, after the head lines.
std::string WhereTheBuildRan(const json& build) {
    const std::string text = build["outputText"];
    const std::size_t first = text.find("\r\n", text.find("\r\n") + 2) + 2;
    return text.substr(first, text.find("\r\n", first) - first);
}

// The scan enters sub, then no change of directory works any more: each build says that the IDE is
// left in sub, and the second build still runs in the folder the first started in.
TEST(IdeFolder, AFailedWayBackIsSaidAndTheNextBuildStartsWhereItShould) {
    const std::string root = ScratchDir("wayback");
    const std::string sub = root + "\\sub";
    CreateDirectoryA(sub.c_str(), nullptr);
    WriteTextFile(sub + "\\main.c", SourceLines(20));
    json project = LogProject(root, "make[1]: Entering directory '" + Slashes(sub) +
                                        "'\nmain.c:3: error: x\n"
                                        "make[1]: Leaving directory '" +
                                        Slashes(sub) + "'\n");
    project["argsText"] = "cd & " + project["argsText"].get<std::string>();  // the build prints where it runs
    RunOptions options;
    options.dll = "Make_Zivrel_faults.dll";
    options.environment["ZIVREL_FAULTS"] = "chdir-after:1";
    const auto run = RunHost(project, {"--repeat", "2"}, options);
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    const json& builds = run.report["builds"];
    ASSERT_EQ(builds.size(), 2u);
    const std::string said = "Make: could not go back to folder '" + root + "'; the IDE is left in '" + sub +
                             "'. The next build starts in '" + root + "'.";
    for (const json& build : builds) {
        EXPECT_EQ(lstrcmpiA(WhereTheBuildRan(build).c_str(), root.c_str()), 0) << WhereTheBuildRan(build);
        const std::string text = build["outputText"];
        EXPECT_NE(text.find(said), std::string::npos) << text;
    }
    EXPECT_EQ(lstrcmpiA(run.report["currentDirectory"].get<std::string>().c_str(), sub.c_str()), 0)
        << run.report["currentDirectory"];
}

}  // namespace
