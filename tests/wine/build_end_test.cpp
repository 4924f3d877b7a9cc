// The end of a build and what the build gets, under Wine with the real DLL in the stand-in: input at
// end of file, the processes that are the build's, the handles it inherits, and the library's life.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "tests/wine/harness.h"
#include "tests/wine/processes.h"

namespace {

using nlohmann::json;
using zivrel::test::CommandProject;
using zivrel::test::Describe;
using zivrel::test::Emit;
using zivrel::test::HeldProcess;
using zivrel::test::OutputLines;
using zivrel::test::RunHost;
using zivrel::test::RunOptions;
using zivrel::test::ScratchDir;
using zivrel::test::WaitForPid;
using zivrel::test::WriteTextFile;

const char kTimeUp[] = "Unknown error: Time up.";

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A row that holds `text`: a question answered by end of file leaves no line break after it.
bool HasRowWith(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// A build record's text (lines joined with "\r\n") as its lines.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    lines.push_back(text.substr(start));
    return lines;
}

bool TimedOut(const std::vector<std::string>& lines) { return HasLine(lines, kTimeUp); }

double RequestMs(const json& report) { return report["builds"][0]["requestMs"].get<double>(); }

// Builds that ask for input end by themselves: their standard input is at end of file. Escape comes
// after 20 s only so that a build that waits fails instead of hanging.
struct AskingBuild {
    const char* name;
    std::string prefix;
    std::string command;  // a batch file's text when batch is set
    bool batch;
    std::vector<std::string> expected;  // texts that must all arrive, each in a row
};

TEST(BuildEnd, ABuildThatAsksForInputGetsEndOfFileAndEndsByItself) {
    // clang-format off
    const std::vector<AskingBuild> cases = {
        {"pause and a question in a batch file", "cmd /k", "@echo off\r\necho before\r\npause\r\n"
         "set /p ANSWER=Overwrite? (y/n) \r\necho after [%ANSWER%]\r\n", true, {"before", "Overwrite? (y/n)", "after []"}},
        {"an interpreter whose echo is off", "cmd /k", "echo off & echo quiet", false, {"quiet"}},
        {"a program that reads its standard input", "cmd /c", Emit() + " ask text done", false,
         {"answer at its end", "done"}},
        {"choice", "cmd /k", "choice /c yn /m Continue & echo after", false, {"Continue", "after"}},
        {"more of a pipe", "cmd /c", "echo piped | more & echo after", false, {"piped", "after"}},
        {"an interpreter that switched to UTF-8", "cmd /k", "chcp 65001 >nul & echo switched", false, {"switched"}},
    };
    // clang-format on
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const AskingBuild& c = cases[i];
        const std::string dir = ScratchDir("asking" + std::to_string(i));
        std::string command = c.command;
        if (c.batch) {
            WriteTextFile(dir + "\\ask.bat", c.command);
            command = "ask.bat";
        }
        RunOptions options;
        options.dir = dir;
        const auto run = RunHost(CommandProject({.prefix = c.prefix, .args = command, .dir = dir}),
                                 {"--press-escape-after", "20000"}, options);
        ASSERT_EQ(run.exit_code, 0) << c.name << ": " << Describe(run);
        const std::vector<std::string> lines = OutputLines(run.report);
        for (const std::string& row : c.expected) {
            EXPECT_TRUE(HasRowWith(lines, row)) << c.name << ": " << row << " in " << run.report["outputText"];
        }
        EXPECT_FALSE(TimedOut(lines)) << c.name;
        EXPECT_LT(RequestMs(run.report), 15000.0) << c.name << ": waited for the Escape";
    }
}

TEST(BuildEnd, ABatchFileWhoseCursorWaitsBehindAGreaterThanSignRunsToItsEnd) {
    // While cmd counts through the loop, its cursor stands after "copying -> ", only the interpreter
    // is in the console, and nothing moves: it is busy, not waiting at a prompt.
    const std::string batch =
        "@echo off\r\necho start\r\n<nul set /p \"=copying -> \"\r\n"
        "for /L %%i in (1,1,100000) do rem\r\necho done\r\n";
    for (const char* prefix : {"cmd /c", "cmd /k"}) {
        const std::string dir = ScratchDir(std::string("prompt-like-") + prefix[5]);
        WriteTextFile(dir + "\\work.bat", batch);
        RunOptions options;
        options.dir = dir;
        const auto run = RunHost(CommandProject({.prefix = prefix, .args = "work.bat", .dir = dir}),
                                 {"--press-escape-after", "60000"}, options);
        ASSERT_EQ(run.exit_code, 0) << prefix << ": " << Describe(run);
        const std::vector<std::string> lines = OutputLines(run.report);
        EXPECT_TRUE(HasLine(lines, "start")) << prefix << ": " << run.report["outputText"];
        // "done" follows the question's text on its row.
        EXPECT_TRUE(HasRowWith(lines, "copying -> done")) << prefix << ": " << run.report["outputText"];
        EXPECT_FALSE(TimedOut(lines)) << prefix;
        EXPECT_FALSE(run.report["builds"][0]["escapePosted"].get<bool>()) << prefix << ": waited for the Escape";
    }
}

constexpr char kStillPrinting[] = "Make: a program the build started is still printing; press Escape to end it.";

// Programs a build leaves behind in its console when its own process ends.
struct Leftover {
    const char* name;
    std::string args;     // after "cmd /c"
    int escape_after_ms;  // 0: none
    int rows;             // rows "t<i>" that must all be there, 1..rows; -1: at least 20, in order
    bool still_printing;  // the line comes, once
    bool time_up;
};

TEST(BuildEnd, ALeftoverThatKeepsPrintingHoldsTheBuildAndASilentOneIsTimedOut) {
    const std::string e = Emit();
    // clang-format off
    const std::vector<Leftover> cases = {
        {"started in the background, printing 30 rows 100 ms apart", "start /b " + e + " paced 30 100 t", 0, 30, true,
         false},
        {"started by a program that returns at once", e + " spawn paced 30 100 t", 0, 30, true, false},
        {"never stops: ended by Escape", "start /b " + e + " paced 100000 100 t", 5000, -1, true, true},
        {"silent in the background", "start /b " + e + " sleep 30000", 0, 0, false, true},
    };
    // clang-format on
    for (const Leftover& c : cases) {
        std::vector<std::string> args = {"--press-escape-after",
                                         std::to_string(c.escape_after_ms ? c.escape_after_ms : 60000)};
        const auto run = RunHost(CommandProject({.prefix = "cmd /c", .args = c.args}), args);
        ASSERT_EQ(run.exit_code, 0) << c.name << ": " << Describe(run);
        const std::vector<std::string> lines = OutputLines(run.report);
        int next = 1;
        for (const std::string& line : lines) {
            if (line == "t" + std::to_string(next)) ++next;
        }
        if (c.rows >= 0) {
            EXPECT_EQ(next - 1, c.rows) << c.name << ": " << run.report["outputText"];
        } else {
            EXPECT_GE(next - 1, 20) << c.name << ": " << run.report["outputText"];
        }
        EXPECT_EQ(std::count(lines.begin(), lines.end(), kStillPrinting), c.still_printing ? 1 : 0)
            << c.name << ": " << run.report["outputText"];
        EXPECT_EQ(TimedOut(lines), c.time_up) << c.name;
        EXPECT_EQ(run.report["builds"][0]["escapePosted"].get<bool>(), c.escape_after_ms != 0)
            << c.name << ": the build did not wait for the Escape, or waited for one it did not need";
    }
}

TEST(BuildEnd, AGuiProgramStartedLastInACmdCBuildDoesNotHoldItsEndAndIsLeftRunning) {
    const std::string dir = ScratchDir("gui-last");
    const std::string gui_pid = dir + "\\gui.pid";
    const std::string gui = zivrel::test::BinDir() + "\\gui_wait.exe";
    const json project = CommandProject(
        {.prefix = "cmd /c", .args = Emit() + " text started & start " + gui + " pidfile " + gui_pid + " sleep 30000"});
    RunOptions options;
    options.dir = dir;
    const auto run = RunHost(project, {"--press-escape-after", "60000"}, options);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const DWORD pid = WaitForPid(gui_pid, 5000);
    ASSERT_NE(pid, 0u) << "the GUI program did not start";
    HeldProcess program(pid);
    EXPECT_TRUE(program.Running()) << "the build ended the GUI program it left running";
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_TRUE(HasLine(lines, "started"));
    EXPECT_FALSE(TimedOut(lines));
    EXPECT_FALSE(run.report["builds"][0]["escapePosted"].get<bool>());
}

TEST(BuildEnd, AProgramThatAsksToLeaveTheJobMayAndOutlivesTheBuild) {
    const std::string dir = ScratchDir("breakaway");
    const std::string stamp = dir + "\\outlived.stamp";
    const json project = CommandProject(
        {.prefix = "cmd /c", .args = Emit() + " breakaway sleep 1500 stamp " + stamp + " -- text built"});
    RunOptions options;
    options.dir = dir;
    const auto run = RunHost(project, {"--press-escape-after", "60000"}, options);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_TRUE(HasLine(lines, "breakaway started")) << run.report["outputText"];
    EXPECT_TRUE(HasLine(lines, "built"));
    EXPECT_FALSE(TimedOut(lines)) << "the program outside the job held the end";
    EXPECT_FALSE(run.report["builds"][0]["escapePosted"].get<bool>())
        << "the build waited for the program outside its job";
    // Not ended with the build: it writes its stamp 1.5 s after it started.
    bool stamped = false;
    for (int waited = 0; waited < 8000 && !stamped; waited += 50) {
        stamped = GetFileAttributesA(stamp.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!stamped) Sleep(50);
    }
    EXPECT_TRUE(stamped) << "the program that left the job was ended with the build";
}

TEST(BuildEnd, ABuildWithoutAJobSaysSoAndRuns) {
    RunOptions options;
    options.dll = "Make_Zivrel_faults.dll";
    options.environment = {{"ZIVREL_FAULTS", "job"}};
    const auto run = RunHost(CommandProject({.prefix = "cmd /c", .args = Emit() + " text built"}), {}, options);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line ==
                                       "Make: the build runs without a job object (error 5); Escape and its end "
                                       "stop only what runs in the console.";
                            }),
              1)
        << run.report["outputText"];
    EXPECT_TRUE(HasLine(lines, "built"));
    EXPECT_FALSE(TimedOut(lines));
}

TEST(BuildEnd, AConsoleThatCannotBeClearedRunsNothingAndShowsNothingOfTheBuildBefore) {
    // The second build's clear fails once, each call of it in turn: without it, build 1's rows would
    // stand in build 2's window. The first build finds the console as its program made it ready (blank)
    // and only places the cursor, so the second build's clear is the first clear of the run.
    for (const char* fault : {"fill-once:1", "colour-once:1", "cursor-once:2"}) {
        RunOptions options;
        options.dll = "Make_Zivrel_faults.dll";
        options.environment = {{"ZIVREL_FAULTS", fault}};
        const auto run =
            RunHost(CommandProject({.prefix = "cmd /c", .args = Emit() + " text built"}), {"--repeat", "2"}, options);
        ASSERT_EQ(run.exit_code, 0) << fault << ": " << Describe(run);
        ASSERT_EQ(run.report["builds"].size(), 2u) << fault;
        const std::vector<std::string> first = SplitLines(run.report["builds"][0]["outputText"]);
        const std::vector<std::string> second = SplitLines(run.report["builds"][1]["outputText"]);
        EXPECT_TRUE(HasLine(first, "built")) << fault;
        EXPECT_FALSE(HasLine(second, "built")) << fault << ": " << run.report["builds"][1]["outputText"];
        EXPECT_TRUE(HasLine(second, "Make: the console could not be cleared for the build (error 5); nothing was run."))
            << fault << ": " << run.report["builds"][1]["outputText"];
        EXPECT_FALSE(TimedOut(second)) << fault;
        EXPECT_TRUE(run.report["messageBoxes"].empty()) << fault << ": " << run.report["messageBoxes"];
    }
}

TEST(BuildEnd, AProgramThatReadsTheConsoleItselfWaitsForEscape) {
    const auto run = RunHost(CommandProject({.prefix = "cmd /c", .args = Emit() + " text waiting getch"}),
                             {"--press-escape-after", "3000"});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_TRUE(HasLine(lines, "waiting")) << run.report["outputText"];
    EXPECT_FALSE(HasRowWith(lines, "key ")) << run.report["outputText"];
    EXPECT_TRUE(run.report["builds"][0]["escapePosted"].get<bool>()) << "the build ended before the Escape";
    EXPECT_TRUE(TimedOut(lines));
}

TEST(BuildEnd, AnEchoingBatchFileAndTheProgramsItStartsEndOnlyAfterTheLastOfThem) {
    // Each command is echoed after a prompt-like text, a program started in the background prints
    // after the batch file's next command has begun, and the last one prints after the batch file has
    // ended: no build of the four may end before every row is in.
    const std::string dir = ScratchDir("echoing");
    const std::string e = Emit();
    // Each program prints "<name>1" ("named 1 <name>"), a text its echoed command line does not hold.
    WriteTextFile(dir + "\\run.bat", e + " named 1 one\r\n" + e + " sleep 300 named 1 two\r\n" + e +
                                         " spawn sleep 400 named 1 three -- named 1 spawned\r\n" + e +
                                         " sleep 100 named 1 four\r\nstart /b " + e + " sleep 400 named 1 five\r\n");
    RunOptions options;
    options.dir = dir;
    const auto run = RunHost(CommandProject({.args = "run.bat", .dir = dir}), {"--repeat", "4"}, options);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    ASSERT_EQ(run.report["builds"].size(), 4u);
    for (std::size_t b = 0; b < 4; ++b) {
        const std::vector<std::string> lines = SplitLines(run.report["builds"][b]["outputText"]);
        for (const char* row : {"one1", "two1", "spawned1", "three1", "four1", "five1"}) {
            // A row printed after the last prompt follows it on its row.
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const std::string& line) {
                                        return line == row || (line.size() > std::strlen(row) &&
                                                               line.ends_with(std::string(">") + row));
                                    }))
                << "build " << b << " ended before " << row;
        }
        EXPECT_FALSE(TimedOut(lines)) << "build " << b;
    }
}

TEST(BuildEnd, AProgramStartedOutsideTheConsoleAtTheVeryEndOfACmdCBuildSurvivesWithoutTheTimeOut) {
    const std::string dir = ScratchDir("late-outside");
    const std::string child_pid = dir + "\\child.pid";
    // cmd /c ends the moment the program has been started: its grace is still running then.
    const json project = CommandProject(
        {.prefix = "cmd /c", .args = Emit() + " text started detach pidfile " + child_pid + " sleep 30000"});
    RunOptions options;
    options.dir = dir;
    const auto run = RunHost(project, {}, options);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const DWORD child = WaitForPid(child_pid, 5000);
    ASSERT_NE(child, 0u);
    HeldProcess outside(child);
    EXPECT_TRUE(outside.Running()) << "the build ended the program it left running";
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_TRUE(HasLine(lines, "started"));
    EXPECT_FALSE(TimedOut(lines));
}

TEST(BuildEnd, MoreThanSixtyFourConsoleProcessesAreAllWaitedFor) {
    // 70 children in the console, each printing after a moment; the build's own process is gone
    // first. Every row arrives and the build ends by itself once the last child has.
    const auto run = RunHost(CommandProject({.prefix = "cmd /c", .args = Emit() + " fan 70 300 child"}),
                             {"--press-escape-after", "30000"});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    int missing = 0;
    for (int i = 1; i <= 70; ++i) missing += HasLine(lines, "child" + std::to_string(i)) ? 0 : 1;
    EXPECT_EQ(missing, 0);
    EXPECT_FALSE(TimedOut(lines));
    EXPECT_LT(RequestMs(run.report), 25000.0);
}

TEST(BuildEnd, AConsoleProgramTheIdeStartsDuringABuildNeitherHoldsItsEndNorIsEnded) {
    // The attachment is the whole process's: a console program the IDE starts meanwhile lands in the
    // build's console, but it is not the build's.
    const auto run = RunHost(CommandProject({.args = Emit() + " sleep 1500 text built"}),
                             {"--start-after", "300," + Emit() + " sleep 20000", "--press-escape-after", "15000"});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    ASSERT_TRUE(run.report.contains("startedProgram")) << Describe(run);
    EXPECT_EQ(run.report["startedProgram"]["error"], 0);
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_TRUE(HasLine(lines, "built"));
    EXPECT_FALSE(TimedOut(lines));
    EXPECT_LT(RequestMs(run.report), 10000.0) << "the IDE's program held the end";
    EXPECT_TRUE(run.report["startedProgram"]["runningAfterRequest"].get<bool>()) << "the add-in ended it";
}

// Runs `command` with inheritance on and returns what it printed.
std::string RunInheriting(std::string command) {
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inheritable, 0)) return "no pipe";
    zivrel::UniqueHandle reader(read), writer(write);
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = write;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &info)) {
        return "not started";
    }
    zivrel::UniqueHandle process(info.hProcess), thread(info.hThread);
    writer.Reset();
    std::string out;
    char buffer[256];
    DWORD n = 0;
    while (ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
    WaitForSingleObject(info.hProcess, 10000);
    return out;
}

TEST(BuildEnd, AnInheritableHandleOfTheIdeDoesNotReachTheBuild) {
    // The probe first shows that it sees an inherited pipe when there is one.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, &inheritable, 0));
    zivrel::UniqueHandle reader(read), writer(write);
    SetEnvironmentVariableA("ZIVREL_PROBE", std::to_string(reinterpret_cast<std::uintptr_t>(write)).c_str());
    const std::string seen = RunInheriting(Emit() + " inherited ZIVREL_PROBE");
    SetEnvironmentVariableA("ZIVREL_PROBE", nullptr);
    ASSERT_NE(seen.find("ZIVREL_PROBE inherited"), std::string::npos) << seen;

    const auto run = RunHost(CommandProject({.prefix = "cmd /c", .args = Emit() + " inherited ZIVREL_PIPE"}),
                             {"--inheritable-pipe", "ZIVREL_PIPE"});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_TRUE(HasLine(lines, "ZIVREL_PIPE not inherited")) << run.report["outputText"];
}

TEST(BuildEnd, AMessagePostedToTheHostsThreadDuringABuildReachesItAfterTheBuild) {
    const unsigned kMessage = 0x8123;  // WM_APP + 0x123
    const auto run = RunHost(CommandProject({.args = Emit() + " sleep 1500 text built"}),
                             {"--post-thread-after", "500," + std::to_string(kMessage)});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    int after = 0, during = 0;
    for (const json& record : run.report["threadMessages"]) {
        if (record["message"] != kMessage) continue;
        (record["duringRequest"].get<bool>() ? during : after) += 1;
    }
    EXPECT_EQ(after, 1);
    EXPECT_EQ(during, 0);
}

constexpr unsigned kTimer = 0x0113;  // WM_TIMER

int ThreadTimerMessages(const json& report, bool during) {
    int n = 0;
    for (const json& record : report["threadMessages"]) {
        if (record["message"] == kTimer && record["duringRequest"].get<bool>() == during) ++n;
    }
    return n;
}

TEST(BuildEnd, TheHostsThreadTimersRunDuringABuildAndNoneComeInABurstAfterIt) {
    // A 20 ms timer of the host's thread during a build of about a second; the stand-in kills it when
    // the request returns, so whatever reaches its loop afterwards was held by the add-in.
    const json project = CommandProject({.args = Emit() + " sleep 1000 text built"});
    {
        const auto run = RunHost(project, {"--thread-timer", "20,callback"});
        ASSERT_EQ(run.exit_code, 0) << Describe(run);
        EXPECT_GE(run.report["builds"][0]["threadTimerCalls"].get<int>(), 1)
            << "the callback never ran during the build";
        EXPECT_EQ(ThreadTimerMessages(run.report, false), 0) << "timer messages held and handed out after the build";
        EXPECT_EQ(run.report["threadTimerCallsAfterRequests"], 0);
    }
    {
        // Without a callback the timer is the host's loop's: one message after the build, not one a tick.
        const auto run = RunHost(project, {"--thread-timer", "20,message"});
        ASSERT_EQ(run.exit_code, 0) << Describe(run);
        EXPECT_EQ(ThreadTimerMessages(run.report, true), 0);
        EXPECT_EQ(ThreadTimerMessages(run.report, false), 1) << run.report["threadMessages"].dump();
        EXPECT_TRUE(HasLine(OutputLines(run.report), "built"));
    }
}

TEST(BuildEnd, AHostThatUnloadsTheLibraryDuringABuildKeepsItMappedAndTheBuildEnds) {
    const auto run = RunHost(CommandProject({.args = Emit() + " sleep 1500 text built"}), {"--unload-after", "500"});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    ASSERT_TRUE(run.report.contains("unload")) << Describe(run);
    EXPECT_TRUE(run.report["unload"]["freed"].get<bool>());
    EXPECT_TRUE(run.report["unload"]["mappedAfterRequest"].get<bool>());
    EXPECT_TRUE(HasLine(OutputLines(run.report), "built"));
}

TEST(BuildEnd, EscapeEndsTheWaitForAConsoleThatIsNotReady) {
    // The console never becomes ready: without the Escape the wait would end after 2 s with the 392 box.
    RunOptions options;
    options.dll = "Make_Zivrel_faults.dll";
    options.environment = {{"ZIVREL_FAULTS", "attach-late:1000000000"}};
    const auto run = RunHost(CommandProject({.prefix = "cmd /c", .args = Emit() + " text never-run"}),
                             {"--press-escape-after", "300"}, options);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_TRUE(run.report["messageBoxes"].empty()) << run.report["messageBoxes"];
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_FALSE(HasLine(lines, "never-run"));
    EXPECT_TRUE(TimedOut(lines));
    EXPECT_LT(RequestMs(run.report), 1500.0) << "the wait went on after the Escape";
}

TEST(BuildEnd, AConsoleThatCannotBeGivenItsSizeAgainSaysSoAndTheBuildRuns) {
    // The first build makes the console small; the second cannot make it its size again. The first one
    // finds the console at its size: the console program set it (Wine's new console ignores the size
    // asked at its start), not through the add-in's calls.
    RunOptions options;
    options.dll = "Make_Zivrel_faults.dll";
    options.environment = {{"ZIVREL_FAULTS", "size"}};
    const auto run = RunHost(CommandProject({.prefix = "cmd /c", .args = Emit() + " resize 80 300 text built"}),
                             {"--repeat", "2"}, options);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    ASSERT_EQ(run.report["builds"].size(), 2u);
    const std::vector<std::string> first = SplitLines(run.report["builds"][0]["outputText"]);
    const std::vector<std::string> second = SplitLines(run.report["builds"][1]["outputText"]);
    const auto size_lines = [](const std::vector<std::string>& lines) {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("could not be made") != std::string::npos;
        });
    };
    EXPECT_EQ(size_lines(first), 0) << run.report["builds"][0]["outputText"];
    EXPECT_EQ(size_lines(second), 1);
    EXPECT_TRUE(HasRowWith(second, "Make: the console could not be made 511 x 2000 (error 5); it stays 80 x 300."))
        << run.report["builds"][1]["outputText"];
    EXPECT_TRUE(HasLine(second, "built"));
    EXPECT_FALSE(TimedOut(second));
    EXPECT_TRUE(run.report["messageBoxes"].empty()) << run.report["messageBoxes"];
}

TEST(BuildEnd, TheConsoleProgramStartsWithTheAddin) {
    json project = CommandProject({.prefix = "cmd /c", .args = "echo never"});
    project["build"] = false;
    const auto run = RunHost(project);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const json& children = run.report["childrenAfterInstall"];
    EXPECT_NE(std::find(children.begin(), children.end(), "Make_Zivrel_console.exe"), children.end()) << children;
}

TEST(BuildEnd, AnIdeWithAConsoleOfItsOwnRunsNothingAndSaysWhy) {
    const auto run = RunHost(CommandProject({.prefix = "cmd /c", .args = Emit() + " text ran"}), {"--alloc-console"});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_FALSE(HasLine(lines, "ran"));
    EXPECT_TRUE(HasRowWith(lines, "has a console of its own")) << run.report["outputText"];
    EXPECT_TRUE(run.report["messageBoxes"].empty()) << run.report["messageBoxes"];
}

}  // namespace
