// The build's output while it runs: rows stream into the output window as they are printed, whole and
// once, whatever the build's length, prompt or ending.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/wine/harness.h"

namespace {

using nlohmann::json;
using zivrel::test::CommandProject;
using zivrel::test::Describe;
using zivrel::test::Emit;
using zivrel::test::ExpectLinked;
using zivrel::test::LinkInEditor;
using zivrel::test::OutputLineOf;
using zivrel::test::OutputLines;
using zivrel::test::RunHost;
using zivrel::test::ScratchDir;
using zivrel::test::Slashes;
using zivrel::test::SourceLines;
using zivrel::test::Utf8FromAnsi;
using zivrel::test::WriteTextFile;

// The printing program ends each row with the time it printed it, and the host's report gives the
// time the row was complete in the output window. Both are microseconds compared directly, so they
// have to come from the same clock.
TEST(LiveOutput, RowsReachTheWindowWhileTheBuildRuns) {
    // A row every 200 ms for 3 s: the first rows are in the window long before the build ends.
    const auto run = RunHost(CommandProject({.args = Emit() + " stamped 15 200"}));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const long long end_us = run.report["builds"][0]["requestEndUs"].get<long long>();
    std::vector<long long> delays_us;
    for (const json& line : run.report["output"]) {
        const std::string text = line["text"];
        if (text.rfind("stamp ", 0) != 0) continue;
        // The print time is whatever follows the row's last space, so the stamp has to stay the
        // last field of the row.
        const long long printed_us = std::stoll(text.substr(text.rfind(' ') + 1));
        const long long arrived_us = line["completedUs"].get<long long>();
        ASSERT_GT(arrived_us, 0) << text;
        EXPECT_GE(arrived_us, printed_us) << text;
        delays_us.push_back(arrived_us - printed_us);
        // Fifteen rows 200 ms apart put at least 14 * 200 = 2800 ms between the first row and the
        // last. Asking for the first row 2 s before the end leaves it some 0.8 s to arrive, and
        // still fails if the rows come in one lump when the build finishes.
        if (text.rfind("stamp 1 ", 0) == 0) {
            EXPECT_LT(arrived_us, end_us - 2000000) << "the first row came with the end of the build";
        }
    }
    // Fifteen exactly: a lost row and a doubled one both fail here. It also has to stop the test,
    // since the median below indexes the vector.
    ASSERT_EQ(delays_us.size(), 15u) << Describe(run);
    // Sorted, element 15 / 2 = 7 is the eighth of fifteen, the median, so a few slow rows on a
    // busy machine do not fail the test.
    std::sort(delays_us.begin(), delays_us.end());
    // Not a speed target (the benchmark measures that): rows come within a second, not at the end.
    EXPECT_LT(delays_us[delays_us.size() / 2], 1000000) << "median delay of a row, us";
}

// The errors sit on both sides of the 30000 rows. The early one links correctly only if the
// entered directory is applied to it, and the late one only if the leaving line, 30000 rows
// further on, is honoured as well.
TEST(LiveOutput, ThirtyThousandRowsArriveWholeInOrderOnceWithEarlyAndLateErrorsLinked) {
    const std::string dir = ScratchDir("long");
    CreateDirectoryA((dir + "\\sub").c_str(), nullptr);
    WriteTextFile(dir + "\\util.c", SourceLines(10));  // the trap: a same-named file in the top folder
    WriteTextFile(dir + "\\sub\\util.c", SourceLines(10));
    WriteTextFile(dir + "\\late.c", SourceLines(10));
    // Printed a line at a time, as compilers and make do, as fast as the console takes them.
    WriteTextFile(dir + "\\enter.log",
                  "make[1]: Entering directory '" + Slashes(dir) + "/sub'\nutil.c:3: error: early\n");
    // After this leaving line a bare name counts from the top folder again, so late.c exists there
    // and not in sub.
    WriteTextFile(dir + "\\leave.log",
                  "make[1]: Leaving directory '" + Slashes(dir) + "/sub'\nlate.c:7: error: late\n");
    // The arguments run in order: the entering log, then "filler 1" to "filler 30000", then the
    // leaving log. The logs are named without a folder, so the project's directory must be the one
    // they were written to.
    json project = CommandProject({.args = Emit() + " file enter.log named 30000 \"filler \" file leave.log"});
    project["directory"] = dir;
    const auto run = RunHost(project, {}, {.timeout_ms = 600000, .dir = dir});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    const int first = OutputLineOf(run.report, "filler 1");
    ASSERT_GE(first, 0) << Describe(run);
    for (int i = 1; i <= 30000; ++i) {
        // Row i belongs at index first + i - 1, so one lost, doubled or swapped row shifts the
        // comparison and fails. ASSERT stops at the first mismatch instead of reporting thousands
        // that follow from it.
        ASSERT_EQ(lines[static_cast<std::size_t>(first + i - 1)], "filler " + std::to_string(i));
    }
    // "filler 30000" is at first + 29999, so the very next row must be the leaving line, with
    // nothing repeated or slipped in between.
    EXPECT_EQ(lines[static_cast<std::size_t>(first + 30000)], "make[1]: Leaving directory '" + Slashes(dir) + "/sub'");
    EXPECT_EQ(run.report["outputText"].get<std::string>().find("rows lost"), std::string::npos);
    ExpectLinked(run.report, "util.c:3: error: early", dir + "\\sub\\util.c", 2);
    ExpectLinked(run.report, "late.c:7: error: late", dir + "\\late.c", 6);
    // Same file name and same line index as the early error, but in the top folder: a link here
    // would mean the directory line was ignored. Zero stands for no link.
    EXPECT_EQ(LinkInEditor(run.report, dir + "\\util.c", 2), 0) << "linked the trap";
}

// With /k the shell stays open after the command, so its prompt is what shows that the build is
// over. The three prompts differ in shape: a path in brackets, a path with a trailing space, and
// fixed text with no path at all.
TEST(LiveOutput, ACustomPromptEndsTheBuild) {
    for (const std::string prompt : {"[$P]$G", "$P$G$S", "build$G"}) {
        const auto run =
            RunHost(CommandProject({.prefix = "cmd /k prompt " + prompt + "&", .args = Emit() + " text done"}));
        ASSERT_EQ(run.exit_code, 0) << prompt << ": " << Describe(run);
        const std::vector<std::string> lines = OutputLines(run.report);
        // This has to stop the test on a short output, because the row before the last is indexed
        // below.
        ASSERT_GE(lines.size(), 4u) << prompt;
        EXPECT_NE(std::find(lines.begin(), lines.end(), "done"), lines.end()) << prompt;
        EXPECT_EQ(lines[lines.size() - 2].back(), '>') << prompt;
        EXPECT_EQ(run.report["outputText"].get<std::string>().find("Time up"), std::string::npos) << prompt;
        // Milliseconds, so 20 s: the build must end because its prompt was seen, not after a long
        // wait.
        EXPECT_LT(run.report["builds"][0]["requestMs"].get<double>(), 20000.0) << prompt;
    }
}

// The order of the arguments carries the test: the error, fifty rows, then the file "printed",
// then a 30 s sleep. The host presses Escape once that file exists, so the rows have been printed
// by then and the program is still running.
TEST(LiveOutput, EscapeKeepsThePrintedRowsAndLinksTheirErrors) {
    const std::string dir = ScratchDir("escape-rows");
    WriteTextFile(dir + "\\main.c", SourceLines(10));
    json project = CommandProject(
        {.args =
             Emit() + " text \"main.c:4: error: before the escape\" lines 50 pidfile printed sleep 30000 text never"});
    project["directory"] = dir;
    const auto run = RunHost(project, {"--press-escape-on-file", dir + "\\printed"}, {.dir = dir});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Unknown error: Time up.");
    // The last printed row stands directly before the closing text, so nothing printed before the
    // key press was dropped from the end.
    EXPECT_EQ(lines[lines.size() - 2], "line 50");
    // This text comes after the sleep; finding it would mean that the program ran on to its end
    // despite Escape.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "never"), lines.end());
    ExpectLinked(run.report, "main.c:4: error: before the escape", dir + "\\main.c", 3);
}

TEST(LiveOutput, AProgramThatPrintsAnErrorAndExitsAtOnceIsCapturedEveryTime) {
    // No shell: the program is gone almost as soon as it started, fifty times in one IDE.
    const std::string dir = ScratchDir("quick");
    WriteTextFile(dir + "\\quick.c", SourceLines(10));
    // The empty prefix takes the shell away, so no prompt follows the row and the end of the
    // program is all that ends the build.
    json project = CommandProject({.prefix = "", .args = Emit() + " text \"quick.c:2: error: gone at once\""});
    project["directory"] = dir;
    const auto run = RunHost(project, {"--repeat", "50"}, {.dir = dir});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_TRUE(run.report["messageBoxes"].empty()) << run.report["messageBoxes"].dump();
    ASSERT_EQ(run.report["builds"].size(), 50u);
    for (std::size_t i = 0; i < 50; ++i) {
        const std::string text = run.report["builds"][i]["outputText"];
        // The line breaks on both sides make this a match for a whole row, not for a piece of one
        // or for the command line that contains the same text.
        EXPECT_NE(text.find("\r\nquick.c:2: error: gone at once\r\n"), std::string::npos)
            << "build " << i << ": " << text;
        EXPECT_EQ(text.find("Time up"), std::string::npos) << "build " << i;
    }
    ExpectLinked(run.report, "quick.c:2: error: gone at once", dir + "\\quick.c", 1);
}

// The same names pass through two encodings: ANSI bytes for the folders, files and make's log,
// UTF-8 for the project and the report. The directory line, the error's file name and the project
// folder all hold accents, so a wrong conversion at one of them loses the link.
TEST(LiveOutput, AFolderWithAccentsBuildsFollowsItsDirectoriesAndLinks) {
    const std::string dir = ScratchDir("accents") + "\\gr\xfcn caf\xe9";  // ANSI (1252) bytes
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    // The literal is split because a hex escape takes every hex digit after it: "\xfcd" would be
    // read as one value too large for a char. The names with "n" or "." after the escape need no
    // split.
    ASSERT_TRUE(CreateDirectoryA((dir + "\\s\xfc"
                                        "d")
                                     .c_str(),
                                 nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    WriteTextFile(dir +
                      "\\s\xfc"
                      "d\\b\xe9.c",
                  SourceLines(10));
    const std::string log = "make[1]: Entering directory '" + Slashes(dir) +
                            "/s\xfc"
                            "d'\n" +
                            "b\xe9.c:5: error: \xe0 la ligne\n" + "make[1]: Leaving directory '" + Slashes(dir) +
                            "/s\xfc"
                            "d'\n";
    WriteTextFile(dir + "\\build.log", log);
    json project =
        CommandProject({.args = Emit() + " file build.log text \"echo: gr\xc3\xbcn\""});  // UTF-8 in the file
    // JSON text is UTF-8, and the library throws when it writes out a string with raw 1252 bytes
    // in it, so the path is converted first.
    project["directory"] = Utf8FromAnsi(dir);
    const auto run = RunHost(project, {}, {.dir = ScratchDir("accents-run")});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    // The report is UTF-8: what the window holds in ANSI reads back as these characters.
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "echo: gr\xc3\xbcn"), lines.end()) << run.report["outputText"];
    const std::string error_line = "b\xc3\xa9.c:5: error: \xc3\xa0 la ligne";
    const int at = OutputLineOf(run.report, error_line);
    ASSERT_GE(at, 0) << run.report["outputText"];
    EXPECT_NE(run.report["output"][at]["link"].get<int>(), 0);
    bool linked = false;
    for (const json& editor : run.report["editors"]) {
        const std::string path = editor["path"];
        if (path.find("s\xc3\xbc"
                      "d\\b\xc3\xa9.c") == std::string::npos)
            continue;
        for (const json& link : editor["links"]) linked = linked || link["line"] == 4;
    }
    EXPECT_TRUE(linked) << run.report["editors"].dump();
}

TEST(LiveOutput, AColouredErrorReadsAndLinksLikeAPlainOne) {
    // gcc's line with -fdiagnostics-color=always, as it reaches the console.
    const std::string dir = ScratchDir("colour");
    WriteTextFile(dir + "\\und.c", SourceLines(10));
    WriteTextFile(dir + "\\colour.log",
                  "\x1b[01m\x1b[Kund.c:4:5:\x1b[m\x1b[K \x1b[01;31m\x1b[Kerror: \x1b[m\x1b[K'b' undeclared\n");
    json project = CommandProject({.args = Emit() + " file colour.log"});
    project["directory"] = dir;
    const auto run = RunHost(project, {}, {.dir = dir});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(run.report["outputText"].get<std::string>().find('\x1b'), std::string::npos) << run.report["outputText"];
    ExpectLinked(run.report, "und.c:4:5: error: 'b' undeclared", dir + "\\und.c", 3);
}

TEST(LiveOutput, ASecondBuildRightAfterTheFirstGetsACleanConsole) {
    const auto run = RunHost(CommandProject({.args = Emit() + " lines 3"}), {"--repeat", "2"});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    ASSERT_EQ(run.report["builds"].size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string text = run.report["builds"][i]["outputText"];
        const std::size_t first = text.find("\r\nline 1\r\nline 2\r\nline 3\r\n");
        EXPECT_NE(first, std::string::npos) << "build " << i << ": " << text;
        EXPECT_EQ(text.find("line 1", first + 3), std::string::npos) << "rows of the first build again: " << text;
    }
}

// Commands that end without a prompt, or in a nested interpreter's: the rows are there each time, and
// the time-out text only where nothing ended by itself.
struct EndingCase {
    // Also names the scratch folder and the test itself, so it must be unique and made of
    // characters GoogleTest accepts in a test name.
    const char* name;
    // Put before the command; empty means that it runs without a shell in front.
    const char* prefix;
    const char* batch;  // written to run.bat and run as the command when set
    bool prompt;        // ends at an interpreter's prompt
};

// GoogleTest finds this by argument lookup and prints the name in its messages instead of the
// struct's bytes.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class Endings : public testing::TestWithParam<EndingCase> {};

TEST_P(Endings, KeepTheRowsAndEndByThemselves) {
    const EndingCase& c = GetParam();
    const std::string dir = ScratchDir(c.name);
    std::string command = Emit() + " text first text second";
    if (c.batch != nullptr) {
        // The echo is off so that the batch file's own lines stay out of the rows. The case's last
        // line then decides how the build ends.
        WriteTextFile(dir + "\\run.bat", "@echo off\r\n" + Emit() + " text first text second\r\n" + c.batch + "\r\n");
        command = dir + "\\run.bat";
    }
    json project = CommandProject({.prefix = c.prefix, .args = command});
    project["directory"] = dir;
    const auto run = RunHost(project, {}, {.dir = dir});
    // This is the host's exit code, not the command's: it is 0 for the batch file that ends in
    // "exit 1" too.
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    const auto first = std::find(lines.begin(), lines.end(), "first");
    ASSERT_NE(first, lines.end()) << run.report["outputText"];
    // Guards the read of the row after "first".
    ASSERT_NE(first + 1, lines.end());
    EXPECT_EQ(first[1], "second");
    EXPECT_EQ(run.report["outputText"].get<std::string>().find("Time up"), std::string::npos);
    EXPECT_TRUE(run.report["messageBoxes"].empty());
    const std::string last_row = lines.size() >= 2 ? lines[lines.size() - 2] : "";
    // Compared both ways: a case that ends at a prompt must show one in the row before the last,
    // and a case without one must not have a row ending in '>' there.
    EXPECT_EQ(!last_row.empty() && last_row.back() == '>', c.prompt) << last_row;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, Endings,
                         testing::Values(EndingCase{"CmdSlashC", "cmd /c", nullptr, false},
                                         EndingCase{"BatchEndingInExit1", "", "exit 1", false},
                                         EndingCase{"NestedCmdK", "cmd /c cmd /k", nullptr, true},
                                         EndingCase{"BatchEndingInCmdK", "", "cmd /k", true}),
                         [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(LiveOutput, WithoutItsConsoleProgramTheAddinRunsNothingAndSaysWhy) {
    // The DLL alone in a folder: its console program is not beside it.
    const std::string dir = ScratchDir("alone");
    ASSERT_TRUE(
        CopyFileA((zivrel::test::BinDir() + "\\Make_Zivrel.dll").c_str(), (dir + "\\Make_Zivrel.dll").c_str(), FALSE));
    // The command's one effect is to create this file, so its absence afterwards shows that the
    // command did not run.
    const std::string ran = dir + "\\ran";
    const auto run = RunHost(CommandProject({.args = Emit() + " pidfile " + ran}), {},
                             {.dll = dir + "\\Make_Zivrel.dll", .dir = dir});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    ASSERT_EQ(run.report["messageBoxes"].size(), 1u);
    EXPECT_EQ(run.report["messageBoxes"][0]["caption"], "Error: File='MAKE_ZIVREL'; Line='392'");
    EXPECT_EQ(GetFileAttributesA(ran.c_str()), INVALID_FILE_ATTRIBUTES) << "the command ran";
    EXPECT_EQ(OutputLines(run.report).size(), 3u);
}

}  // namespace
