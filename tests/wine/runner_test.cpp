// The build runner under Wine: the real DLL in the host stand-in, real hidden consoles, real processes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/wine/harness.h"
#include "tests/wine/processes.h"

namespace {

using nlohmann::json;
using zivrel::test::Ancestry;
using zivrel::test::BinDir;
using zivrel::test::BuildOption;
using zivrel::test::CommandProject;
using zivrel::test::Describe;
using zivrel::test::EscapeGate;
using zivrel::test::HeldProcess;
using zivrel::test::IsPrompt;
using zivrel::test::OutputLines;
using zivrel::test::ProcessEntry;
using zivrel::test::RunHost;
using zivrel::test::RunOptions;
using zivrel::test::ScratchDir;
using zivrel::test::WaitForPid;

using zivrel::test::Emit;

// Rows of the build's console alone, without the two head lines. A report with fewer than two
// lines is returned as it stands, so callers check the size before they index.
std::vector<std::string> Captured(const json& report) {
    std::vector<std::string> lines = OutputLines(report);
    if (lines.size() >= 2) lines.erase(lines.begin(), lines.begin() + 2);
    return lines;
}

TEST(BuildRunner, OutputStartsWithTheHeadLinesThenTheConsoleDownToThePrompt) {
    const json project = CommandProject({.args = Emit() + " text first text \"\" text third"});
    const auto run = RunHost(project);
    ASSERT_EQ(run.exit_code, 0);
    const std::vector<std::string> lines = OutputLines(run.report);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "It's Zivrel3");
    EXPECT_EQ(lines[1], "cmd /k " + Emit() + " text first text \"\" text third");
    const std::vector<std::string> rows = Captured(run.report);
    // Each console row arrives followed by "\r": the text ends with an empty line after the prompt.
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[0], "first");
    EXPECT_EQ(rows[1], "");
    EXPECT_EQ(rows[2], "third");
    EXPECT_TRUE(IsPrompt(rows[rows.size() - 2])) << rows[rows.size() - 2];
    EXPECT_EQ(rows.back(), "");
    const std::string text = run.report["outputText"];
    EXPECT_EQ(text.rfind("It's Zivrel3\r\n" + lines[1] + "\r\n", 0), 0u);
}

// Two imitations of a prompt: a finished row, and one left open with the cursor behind it for 700
// ms. A runner that ended the build on the second would lose "after", which is printed to the same
// row. The quotes also keep the shell from reading > as a redirection.
TEST(BuildRunner, APromptLookingRowIsCopiedAndTheBuildGoesOn) {
    const auto run = RunHost(
        CommandProject({.args = Emit() + " text before text \"C:\\fake>\" nonl \"C:\\x>\" sleep 700 text after"}));
    const std::vector<std::string> rows = Captured(run.report);
    ASSERT_GE(rows.size(), 5u) << Describe(run);
    EXPECT_EQ(rows[0], "before");
    EXPECT_EQ(rows[1], "C:\\fake>");
    EXPECT_EQ(rows[2], "C:\\x>after");  // printed without a line break, then waited: not a prompt
    EXPECT_TRUE(IsPrompt(rows[rows.size() - 2]));
}

TEST(BuildRunner, FourHundredRowsAreCapturedWhole) {
    const auto run = RunHost(CommandProject({.args = Emit() + " lines 400"}));
    const std::vector<std::string> rows = Captured(run.report);
    // 400 numbered rows, the prompt and the empty last line make 402.
    ASSERT_GE(rows.size(), 402u);
    for (int i = 0; i < 400; ++i) ASSERT_EQ(rows[i], "line " + std::to_string(i + 1)) << "row " << i;
    EXPECT_TRUE(IsPrompt(rows[rows.size() - 2]));
}

TEST(BuildRunner, ALongRowIsCapturedWhole) {
    const auto run = RunHost(CommandProject({.args = Emit() + " long 300"}));
    const std::vector<std::string> rows = Captured(run.report);
    ASSERT_FALSE(rows.empty());
    // The exact length shows that the row was neither cut nor split in two; the text check then
    // shows that its start was kept.
    ASSERT_EQ(rows[0].size(), 300u);
    EXPECT_EQ(rows[0].substr(0, 4), "abcd");
}

TEST(BuildRunner, ABuildLongerThanTheOldTimeLimitRunsToItsPrompt) {
    const auto run = RunHost(CommandProject({.args = Emit() + " text started sleep 5000 text finished"}));
    const std::vector<std::string> rows = Captured(run.report);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], "started");
    EXPECT_EQ(rows[1], "finished");
    // Both texts could be present although the build was cut off afterwards, so the time-out
    // message is ruled out separately.
    EXPECT_EQ(run.report["outputText"].get<std::string>().find("Time up"), std::string::npos);
}

TEST(BuildRunner, ACommandWithoutAShellEndsWhenItsProcessDoesAndKeepsItsRows) {
    // Run without a shell around it: when the program ends, nothing is left in the console.
    const auto run =
        RunHost(CommandProject({.prefix = "", .args = Emit() + " text visible sleep 300 nonl last-words"}));
    const std::vector<std::string> lines = OutputLines(run.report);
    ASSERT_EQ(lines.size(), 5u) << Describe(run);
    EXPECT_EQ(lines[2], "visible");
    EXPECT_EQ(lines[3], "last-words");
    EXPECT_EQ(lines[4], "");
    EXPECT_TRUE(run.report["messageBoxes"].empty());
    EXPECT_EQ(run.report["outputText"].get<std::string>().find("Time up"), std::string::npos);
}

TEST(BuildRunner, ACommandThatCannotStartShowsTheLaunchBoxAndOnlyTheHeadLines) {
    const auto run = RunHost(CommandProject({.prefix = "no_such_program_zivrel.exe", .args = "x"}));
    ASSERT_EQ(run.exit_code, 0);
    const std::vector<std::string> lines = OutputLines(run.report);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "no_such_program_zivrel.exe x");
    EXPECT_EQ(lines[2], "");
    ASSERT_EQ(run.report["messageBoxes"].size(), 1u);
    EXPECT_EQ(run.report["messageBoxes"][0]["caption"], "Error: File='MAKE_ZIVREL'; Line='425'");
    EXPECT_FALSE(run.report["messageBoxes"][0]["text"].get<std::string>().empty());
}

// One console step made to fail: fault is the value handed over in ZIVREL_FAULTS, caption the
// title of the box expected for it.
struct FaultCase {
    const char* fault;
    const char* caption;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the parameter in a
// failure; without it the struct would be printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault << " fails: " << c.caption; }

class ConsoleFault : public testing::TestWithParam<FaultCase> {};

TEST_P(ConsoleFault, ShowsItsBoxAndCopiesNothing) {
    RunOptions options;
    options.dll = "Make_Zivrel_faults.dll";
    options.environment = {{"ZIVREL_FAULTS", GetParam().fault}};
    const auto run = RunHost(CommandProject({.args = Emit() + " text never-copied"}), {}, options);
    ASSERT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.report["messageBoxes"].size(), 1u);
    EXPECT_EQ(run.report["messageBoxes"][0]["caption"], GetParam().caption);
    EXPECT_FALSE(run.report["messageBoxes"][0]["text"].get<std::string>().empty());
    const std::vector<std::string> lines = OutputLines(run.report);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Faults, ConsoleFault,
                         testing::Values(FaultCase{"attach", "Error: File='MAKE_ZIVREL'; Line='392'"},
                                         FaultCase{"output", "Error: File='MAKE_ZIVREL'; Line='297'"},
                                         FaultCase{"info", "Error: File='MAKE_ZIVREL'; Line='304'"},
                                         FaultCase{"launch", "Error: File='MAKE_ZIVREL'; Line='425'"}),
                         [](const auto& info) { return std::string(info.param.fault); });
// clang-format on

TEST(BuildRunner, EscapeEndsTheWholeBuildWithItsExitCode) {
    const std::string dir = ScratchDir("escape");
    const std::string parent_pid = dir + "\\parent.pid";
    const std::string child_pid = dir + "\\child.pid";
    const json project = CommandProject(
        {.args = Emit() + " pidfile " + parent_pid + " spawn pidfile " + child_pid + " sleep 30000 -- sleep 30000"});
    // The Escape comes 3 s into the build, once both processes are held here.
    const EscapeGate gate;
    // RunHost returns only when the host is done, so it runs on another thread while this one
    // looks at the processes. The lambda refers to project, gate and dir, which must outlive it:
    // they are declared before the future, whose destructor waits for the thread, also when an
    // ASSERT leaves the test early.
    auto host = std::async(std::launch::async, [&] {
        RunOptions options;
        options.dir = dir;
        return RunHost(project, gate.Arguments(3000), options);
    });
    const DWORD parent = WaitForPid(parent_pid, 20000);
    const DWORD child = WaitForPid(child_pid, 20000);
    ASSERT_NE(parent, 0u);
    ASSERT_NE(child, 0u);
    // The build's own process is the shell that runs the command: the parent's parent.
    const std::vector<ProcessEntry> ancestry = Ancestry(parent);
    // Ancestry puts the process itself first, so [0] is the program and [1] the shell that started
    // it. The name is checked before anything is held because HeldProcess terminates what still
    // runs when it is destroyed.
    ASSERT_GE(ancestry.size(), 2u);
    ASSERT_EQ(lstrcmpiA(ancestry[1].exe.c_str(), "cmd.exe"), 0) << ancestry[1].exe;  // never hold another
    // Opened before the gate: an open handle keeps a process's exit code readable after its end
    // and its id from being given to another process. Being declared after host, these are
    // destroyed first, so a test that fails here ends the processes before it waits for the host.
    HeldProcess shell(ancestry[1].pid), first(parent), second(child);
    ASSERT_TRUE(shell.Valid() && first.Valid() && second.Valid());
    gate.Open();

    const auto run = host.get();
    EXPECT_FALSE(shell.Running());
    EXPECT_FALSE(first.Running());
    EXPECT_FALSE(second.Running());
    // The code the build was ended with. A shell that had ended by itself would hardly return it,
    // and one still running would read as STILL_ACTIVE, 259.
    EXPECT_EQ(shell.ExitCode(), 1234u);
    const std::vector<std::string> lines = OutputLines(run.report);
    ASSERT_FALSE(lines.empty()) << Describe(run);
    // Being the last line, the message has nothing after it, neither a prompt nor a late row.
    EXPECT_EQ(lines.back(), "Unknown error: Time up.");
    EXPECT_LT(run.report["builds"][0]["requestMs"].get<double>(), 30000.0) << "the build ran its 30 s";
}

TEST(BuildRunner, AConsoleProgramLeftRunningEndsWithTheTimeOutOnceItsInterpreterHasEnded) {
    const std::string dir = ScratchDir("leftover");
    const std::string child_pid = dir + "\\child.pid";
    // The parent goes on a moment after starting it, as a build does after `start /b server`. The
    // interpreter, its input at end of file, ends after its prompt; the program it leaves keeps the
    // build only for the time-out. The Escape, long after, is there only so that a wait fails.
    const json project =
        CommandProject({.args = Emit() + " spawn pidfile " + child_pid + " sleep 30000 -- sleep 500 text parent-done"});
    auto host = std::async(std::launch::async, [&] {
        RunOptions options;
        options.dir = dir;
        // Escape at 25 s lies before the child's own end at 30 s. A build that waited for the
        // child would therefore be stopped by the key and report escapePosted, which the last
        // check rejects.
        return RunHost(project, {"--press-escape-after", "25000"}, options);
    });
    const DWORD child = WaitForPid(child_pid, 20000);
    ASSERT_NE(child, 0u);
    HeldProcess leftover(child);
    const auto run = host.get();
    EXPECT_FALSE(leftover.Running());
    const std::vector<std::string> lines = OutputLines(run.report);
    ASSERT_FALSE(lines.empty()) << Describe(run);
    // What the parent printed after starting the child must be in the output, although the build
    // ends with the time-out message.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "parent-done"), lines.end());
    EXPECT_EQ(lines.back(), "Unknown error: Time up.");
    EXPECT_FALSE(run.report["builds"][0]["escapePosted"].get<bool>()) << "it waited for the Escape";
}

TEST(BuildRunner, AProgramStartedOutsideTheConsoleOutlivesANormalEndButNotEscape) {
    for (const bool escape : {false, true}) {
        const std::string dir = ScratchDir(escape ? "outside-escape" : "outside");
        const std::string child_pid = dir + "\\child.pid";
        // The parent goes on for a while after starting the program, so that the Escape, held until the
        // program is known to run (its start can take a second on a loaded machine), still comes
        // during the build.
        const json project =
            CommandProject({.args = Emit() + " detach pidfile " + child_pid + " sleep 30000 -- sleep 4000"});
        const EscapeGate gate;
        auto host = std::async(std::launch::async, [&] {
            RunOptions options;
            options.dir = dir;
            std::vector<std::string> args;
            if (escape) args = gate.Arguments(1000);
            return RunHost(project, args, options);
        });
        const DWORD child = WaitForPid(child_pid, 20000);
        ASSERT_NE(child, 0u);
        HeldProcess outside(child);
        gate.Open();
        const auto run = host.get();
        ASSERT_EQ(run.exit_code, 0) << Describe(run);
        EXPECT_EQ(outside.Running(), !escape) << (escape ? "with Escape" : "at a normal end");
    }
}

TEST(BuildRunner, EscapeKeyReleaseAndOtherMessagesNumbered27DoNotEndTheBuild) {
    // WM_KEYUP, WM_TIMER and WM_COMMAND carrying 27 arrive while the build sleeps; it must still finish.
    const auto run =
        RunHost(CommandProject({.args = Emit() + " sleep 2500 text finished"}),
                {"--post-after", "1500,0x101,27", "--post-after", "1600,0x113,27", "--post-after", "1700,0x111,27"});
    const std::vector<std::string> rows = Captured(run.report);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], "finished");
}

TEST(BuildRunner, ASecondRequestDuringABuildStartsNothing) {
    const auto run =
        RunHost(CommandProject({.args = Emit() + " sleep 3000 text done"}), {"--request-again-after", "1500"});
    ASSERT_TRUE(run.report.contains("secondRequest"));
    EXPECT_EQ(run.report["secondRequest"]["result"], 1);
    EXPECT_TRUE(run.report["secondRequest"]["returnedWhileBuilding"].get<bool>());
    EXPECT_EQ(run.report["actions"], json::parse("[[13,0],[4,0]]"));
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "It's Zivrel3"), 1);
}

TEST(BuildRunner, TheWaitNeitherSpinsNorSwallowsAQuitAndKeepsPainting) {
    const auto run = RunHost(CommandProject({.args = Emit() + " sleep 3000 text done"}), {"--post-quit-after", "1500"});
    ASSERT_FALSE(run.report["builds"].empty());
    const json& build = run.report["builds"][0];
    // The loop that fetched every message again and again used the whole of the build's 4 s here.
    EXPECT_LT(build["hostThreadCpuMs"].get<double>(), 0.3 * build["requestMs"].get<double>());
    EXPECT_GT(build["paintsDuringBuild"].get<int>(), 0);
    // The quit is posted at 1.5 s, in the middle of the build. The wait loop may take it from the
    // queue, but the host must still receive it once the build is over.
    EXPECT_TRUE(run.report["quitReceivedAfterBuild"].get<bool>());
}

// One way in which a close request can reach the host; name becomes the last part of the test's
// name.
struct CloseCase {
    const char* name;
    const char* post;  // --post-after MS,MSG,WPARAM
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseDuringABuild : public testing::TestWithParam<CloseCase> {};

// The host's close handler must not run while the build is still going: it would tear the windows
// down under the build. However the request comes, it is carried out right after the build.
TEST_P(CloseDuringABuild, ReachesTheHostOnlyAfterTheBuild) {
    const auto run =
        RunHost(CommandProject({.args = Emit() + " sleep 3000 text done"}), {"--post-after", GetParam().post});
    ASSERT_FALSE(run.report["builds"].empty()) << Describe(run);
    EXPECT_EQ(run.report["builds"][0]["postedMessages"], 1) << "posted after the build: proves nothing";
    EXPECT_EQ(run.report["closeRequestsDuringRequest"], 0);
    EXPECT_EQ(run.report["closeRequests"], 1) << "the close request was lost";
    const std::vector<std::string> rows = Captured(run.report);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "done");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(BuildRunner, CloseDuringABuild,
                         testing::Values(CloseCase{"CloseMessage", "1500,0x10,0"},
                                         // The taskbar's "Close window" and the system menu's Close.
                                         CloseCase{"SystemMenuClose", "1500,0x112,0xF060"}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(BuildRunner, ATooLongCommandIsNotRunAndSaysSo) {
    const auto run = RunHost(CommandProject({.prefix = std::string(1000, 'p'), .command = std::string(100, 'x')}));
    const std::vector<std::string> lines = OutputLines(run.report);
    ASSERT_GE(lines.size(), 3u);
    // 1000 characters of prefix, a space and 100 of command give 1101. The command is shown in
    // full although it exceeds the limit of 1039 named in the next line.
    EXPECT_EQ(lines[1].size(), 1101u);
    EXPECT_EQ(lines[2], "Build command too long: 1101 characters, at most 1039.");
    EXPECT_TRUE(run.report["messageBoxes"].empty());
}

TEST(BuildRunner, NoSelectionBuildsTheFirstOption) {
    json project = CommandProject({});
    project["buildOptions"] = json::array({BuildOption("echo first-option"), BuildOption("echo second-option")});
    // -1 stands for no selection. The two options echo different texts, so the first row tells
    // which of them was built.
    project["selection"] = -1;
    const auto run = RunHost(project);
    const std::vector<std::string> rows = Captured(run.report);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "first-option");
}

TEST(BuildRunner, TheMakeItemBuildsAZivrelProjectAndExplainsOtherwise) {
    const auto zivrel = RunHost(CommandProject({.args = Emit() + " text via-menu"}), {"--via-menu"});
    EXPECT_EQ(zivrel.report["actions"], json::parse("[[13,0],[4,0]]"));
    const std::vector<std::string> rows = Captured(zivrel.report);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "via-menu");

    // The same command as before, so that the project type alone makes the difference.
    json other = CommandProject({.args = Emit() + " text via-menu"});
    other["type"] = "Other1";
    const auto run = RunHost(other, {"--via-menu"});
    EXPECT_TRUE(run.report["actions"].empty());
    const std::string text = run.report["outputText"];
    EXPECT_NE(text.find("not a Zivrel3 project"), std::string::npos);
    const json& calls = run.report["results"]["calls"];
    // back() on an empty array is undefined, so this has to stop the test first.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back()["message"], 1125);
    EXPECT_EQ(calls.back()["result"], 1);
}

}  // namespace
