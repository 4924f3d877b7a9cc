// The live capture when the console's calls fail: an attach that works only at a later try, a read
// that fails in the middle of a build, the mark that cannot be written. The test variant of the DLL
// makes the calls fail (tests/wine/fault_injection.cpp).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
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
using zivrel::test::ReadPid;
using zivrel::test::RunHost;
using zivrel::test::RunOptions;
using zivrel::test::ScratchDir;

constexpr char kTimeUp[] = "Unknown error: Time up.";
constexpr char kUnreadable[] = "Make: the console could not be read for a second; the build was ended.";
constexpr int kAllOf = -1;  // FaultCase::rows: some rows, a first part of the build's, at least one

struct FaultCase {
    const char* name;
    const char* faults;
    const char* command;  // emit's arguments, after "pidfile PATH"
    int rows;             // the rows "row<i>" the window must show, 1..rows, in order; kAllOf: 1..k, k >= 1
    const char* last;     // the last line: the time-out text or the unreadable console's; nullptr: neither comes
    const char* box;      // the one box shown, or nullptr for none
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// Rows "row<i>" as they stand in the window, in order.
std::vector<int> RowNumbers(const std::vector<std::string>& lines) {
    std::vector<int> numbers;
    for (const std::string& line : lines) {
        if (line.size() > 3 && line.compare(0, 3, "row") == 0 &&
            line.find_first_not_of("0123456789", 3) == std::string::npos) {
            numbers.push_back(std::stoi(line.substr(3)));
        }
    }
    return numbers;
}

class LiveCaptureFault : public testing::TestWithParam<FaultCase> {};

TEST_P(LiveCaptureFault, EndsAsDocumentedAndKeepsWhatWasRead) {
    const FaultCase& c = GetParam();
    const std::string dir = ScratchDir("fault");
    const std::string pid_file = dir + "\\emit.pid";
    const json project = CommandProject({.args = Emit() + " pidfile " + pid_file + " " + c.command});
    RunOptions options;
    options.dll = "Make_Zivrel_faults.dll";
    options.environment = {{"ZIVREL_FAULTS", c.faults}};
    options.dir = dir;
    const auto run = RunHost(project, {}, options);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);

    const json& boxes = run.report["messageBoxes"];
    if (c.box == nullptr) {
        EXPECT_TRUE(boxes.empty()) << boxes.dump();
    } else {
        ASSERT_EQ(boxes.size(), 1u) << boxes.dump();
        EXPECT_EQ(boxes[0]["caption"], c.box);
    }

    const std::vector<std::string> lines = OutputLines(run.report);
    const std::vector<int> rows = RowNumbers(lines);
    const int expected = c.rows == kAllOf ? static_cast<int>(rows.size()) : c.rows;
    if (c.rows == kAllOf) {
        EXPECT_GE(rows.size(), 1u) << "nothing read before the fault";
    }
    ASSERT_EQ(static_cast<int>(rows.size()), expected) << run.report["outputText"];
    for (int i = 0; i < expected; ++i) {
        ASSERT_EQ(rows[static_cast<std::size_t>(i)], i + 1) << "row " << i + 1 << " missing, doubled or out of place";
    }
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("rows lost"), std::string::npos) << line;
    }
    std::string last;
    for (const std::string& line : lines) {
        if (!line.empty()) last = line;
    }
    if (c.last != nullptr) {
        EXPECT_EQ(last, c.last);
    }
    for (const char* ending : {kTimeUp, kUnreadable}) {
        if (c.last == nullptr || std::strcmp(ending, c.last) != 0) {
            EXPECT_EQ(run.report["outputText"].get<std::string>().find(ending), std::string::npos) << ending;
        }
    }

    // Nothing of the build left running: the build's program ended with it, or never started.
    const DWORD pid = ReadPid(pid_file);
    if (c.box != nullptr) {
        EXPECT_EQ(pid, 0u) << "a build ran although the console could not be had";
    } else {
        ASSERT_NE(pid, 0u);
        HeldProcess emit(pid);
        EXPECT_FALSE(emit.Valid() && emit.Running()) << "the build's program still runs";
    }
    EXPECT_LT(run.report["builds"][0]["requestMs"].get<double>(), 30000.0) << "the build was waited out";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Faults, LiveCaptureFault,
    testing::Values(
        // The console is still being made at the first tries: the build runs as if nothing happened.
        FaultCase{"AttachLate", "attach-late:20", "paced 300 1 row", 300, nullptr, nullptr},
        // It never comes: the patience ends and the box says so; nothing runs.
        FaultCase{"AttachNeverReady", "attach-late:1000000000", "text never-copied", 0, nullptr,
                  "Error: File='MAKE_ZIVREL'; Line='392'"},
        // The console stops answering while the build prints and would go on for 30 s: what was read
        // stays, a line says the console could not be read (not that the time was up), the build is
        // ended after a second of failed looks.
        FaultCase{"ReadFailsMidBuild", "read-after:4", "paced 300 5 row sleep 30000", kAllOf, kUnreadable, nullptr},
        // No mark can be placed: three buffers' worth of rows still come whole, in order, each once.
        FaultCase{"MarkWriteFails", "write", "paced 3000 1 row", 3000, nullptr, nullptr},
        // Every other mark fails, the first one too: the place passes from counting to marks and back.
        FaultCase{"MarkWriteFailsEveryOtherTime", "write-every:2", "paced 3000 1 row", 3000, nullptr, nullptr},
        // Each call the capture makes fails once, early, a few looks in and later: the look is tried
        // again, and the build runs to its end with every row.
        FaultCase{"ThirdReadFailsOnce", "read-once:3", "paced 1500 2 row", 1500, nullptr, nullptr},
        FaultCase{"TenthReadFailsOnce", "read-once:10", "paced 1500 2 row", 1500, nullptr, nullptr},
        FaultCase{"FortiethReadFailsOnce", "read-once:40", "paced 1500 2 row", 1500, nullptr, nullptr},
        FaultCase{"TenthGeometryFailsOnce", "info-once:10", "paced 1500 2 row", 1500, nullptr, nullptr},
        FaultCase{"ThirdMarkWriteFailsOnce", "write-once:3", "paced 1500 2 row", 1500, nullptr, nullptr},
        // The process list is asked once the build's process has ended (its first two calls come
        // before the launch); a child still prints then (after the prompt cmd /k leaves when it ends),
        // and a failed list would have read as empty.
        FaultCase{"ProcessListFailsOnceAfterTheEnd", "list-once:3", "spawn sleep 500 text start paced 300 5 row", 300, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
