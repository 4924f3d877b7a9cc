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
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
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
    std::string command;       // a batch file's text when batch is set
    bool batch;
    std::vector<std::string> expected;  // texts that must all arrive, each in a row
};

TEST(BuildEnd, ABuildThatAsksForInputGetsEndOfFileAndEndsByItself) {
    const std::vector<AskingBuild> cases = {
        {"pause and a question in a batch file", "cmd /k", "@echo off\r\necho before\r\npause\r\n"
         "set /p ANSWER=Overwrite? (y/n) \r\necho after [%ANSWER%]\r\n", true, {"before", "Overwrite? (y/n)", "after []"}},
        {"an interpreter whose echo is off", "cmd /k", "echo off & echo quiet", false, {"quiet"}},
        {"a program that reads its standard input", "cmd /c", Emit() + " ask text done", false,
         {"answer at its end", "done"}},
    };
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
        const auto run =
            RunHost(CommandProject({.prefix = c.prefix, .args = command, .dir = dir}), {"--press-escape-after", "20000"}, options);
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << Describe(run);
        const std::vector<std::string> lines = OutputLines(run.report);
        for (const std::string& row : c.expected) {
            EXPECT_TRUE(HasRowWith(lines, row)) << c.name << ": " << row << " in " << run.report["outputText"];
        }
        EXPECT_FALSE(TimedOut(lines)) << c.name;
        EXPECT_LT(RequestMs(run.report), 15000.0) << c.name << ": waited for the Escape";
    }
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
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    ASSERT_EQ(run.report["builds"].size(), 4u);
    for (std::size_t b = 0; b < 4; ++b) {
        const std::vector<std::string> lines = SplitLines(run.report["builds"][b]["outputText"]);
        for (const char* row : {"one1", "two1", "spawned1", "three1", "four1", "five1"}) {
            // A row printed after the last prompt follows it on its row.
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line == row || (line.size() > std::strlen(row) && line.ends_with(std::string(">") + row));
            })) << "build " << b << " ended before " << row;
        }
        EXPECT_FALSE(TimedOut(lines)) << "build " << b;
    }
}

TEST(BuildEnd, AProgramStartedOutsideTheConsoleAtTheVeryEndOfACmdCBuildSurvivesWithoutTheTimeOut) {
    const std::string dir = ScratchDir("late-outside");
    const std::string child_pid = dir + "\\child.pid";
    // cmd /c ends the moment the program has been started: its grace is still running then.
    const json project =
        CommandProject({.prefix = "cmd /c", .args = Emit() + " text started detach pidfile " + child_pid + " sleep 30000"});
    RunOptions options;
    options.dir = dir;
    const auto run = RunHost(project, {}, options);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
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
    const auto run =
        RunHost(CommandProject({.prefix = "cmd /c", .args = Emit() + " fan 70 300 child"}), {"--press-escape-after", "30000"});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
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
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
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
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_TRUE(HasLine(lines, "ZIVREL_PIPE not inherited")) << run.report["outputText"];
}

TEST(BuildEnd, AMessagePostedToTheHostsThreadDuringABuildReachesItAfterTheBuild) {
    const unsigned kMessage = 0x8123;  // WM_APP + 0x123
    const auto run = RunHost(CommandProject({.args = Emit() + " sleep 1500 text built"}),
                             {"--post-thread-after", "500," + std::to_string(kMessage)});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    int after = 0, during = 0;
    for (const json& record : run.report["threadMessages"]) {
        if (record["message"] != kMessage) continue;
        (record["duringRequest"].get<bool>() ? during : after) += 1;
    }
    EXPECT_EQ(after, 1);
    EXPECT_EQ(during, 0);
}

TEST(BuildEnd, AHostThatUnloadsTheLibraryDuringABuildKeepsItMappedAndTheBuildEnds) {
    const auto run = RunHost(CommandProject({.args = Emit() + " sleep 1500 text built"}), {"--unload-after", "500"});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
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
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(run.report["messageBoxes"].empty()) << run.report["messageBoxes"];
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_FALSE(HasLine(lines, "never-run"));
    EXPECT_TRUE(TimedOut(lines));
    EXPECT_LT(RequestMs(run.report), 1500.0) << "the wait went on after the Escape";
}

TEST(BuildEnd, AConsoleThatCannotBeGivenItsSizeAgainSaysSoAndTheBuildRuns) {
    // The first build makes the console small; the second cannot make it its size again. (Under Wine the
    // console program's console starts at Wine's default size, so the first build cannot either.)
    RunOptions options;
    options.dll = "Make_Zivrel_faults.dll";
    options.environment = {{"ZIVREL_FAULTS", "size"}};
    const auto run = RunHost(CommandProject({.prefix = "cmd /c", .args = Emit() + " resize 80 300 text built"}),
                             {"--repeat", "2"}, options);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    ASSERT_EQ(run.report["builds"].size(), 2u);
    const std::vector<std::string> first = SplitLines(run.report["builds"][0]["outputText"]);
    const std::vector<std::string> second = SplitLines(run.report["builds"][1]["outputText"]);
    for (const auto* lines : {&first, &second}) {
        EXPECT_EQ(std::count_if(lines->begin(), lines->end(),
                                [](const std::string& line) { return line.find("could not be made") != std::string::npos; }),
                  1);
    }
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
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    const json& children = run.report["childrenAfterInstall"];
    EXPECT_NE(std::find(children.begin(), children.end(), "Make_Zivrel_console.exe"), children.end()) << children;
}

TEST(BuildEnd, AnIdeWithAConsoleOfItsOwnRunsNothingAndSaysWhy) {
    const auto run = RunHost(CommandProject({.prefix = "cmd /c", .args = Emit() + " text ran"}), {"--alloc-console"});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_FALSE(HasLine(lines, "ran"));
    EXPECT_TRUE(HasRowWith(lines, "has a console of its own")) << run.report["outputText"];
    EXPECT_TRUE(run.report["messageBoxes"].empty()) << run.report["messageBoxes"];
}

}  // namespace
