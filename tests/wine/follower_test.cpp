// The follower on the real console, through the stand-in: whatever the build does to its console
// (bursts larger than it, identical rows at full speed, rows longer than a row, cursor moves and rows
// redrawn in place, another code page, `color`, a new size), every row arrives once, in order,
// unchanged, and a line stands where rows went missing.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/native/fake_console.h"
#include "tests/wine/harness.h"

namespace {

using nlohmann::json;
using zivrel::test::CommandProject;
using zivrel::test::Describe;
using zivrel::test::Emit;
using zivrel::test::OutputLines;
using zivrel::test::RunHost;

json Project(const std::string& command) {
    return json{{"type", "Zivrel3"},
                {"toolPrefix", "cmd /k"},
                {"argsText", command},
                {"buildOptions", json::array({{{"command", "$A"}, {"output", ""}}})}};
}

bool IsGapLine(const std::string& line, long long& proven) {
    proven = 0;
    if (line == "rows may be missing here") return true;
    const std::string head = "at least ", tail = " rows lost";
    if (line.size() > head.size() + tail.size() && line.rfind(head, 0) == 0 &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
        proven = std::stoll(line.substr(head.size(), line.size() - head.size() - tail.size()));
        return true;
    }
    return false;
}

// The number of a line "<prefix><digits>", or 0.
long long NumberOf(const std::string& line, const std::string& prefix) {
    if (line.size() <= prefix.size() || line.compare(0, prefix.size(), prefix) != 0) return 0;
    if (line.find_first_not_of("0123456789", prefix.size()) != std::string::npos) return 0;
    return std::stoll(line.substr(prefix.size()));
}

// What one part of the build printed: rows "<prefix>1" to "<prefix><count>", printed a row at a time
// (all of them must arrive) or in one burst larger than the console (a gap line, then the last rows,
// at least `kept` of them).
struct Run {
    std::string prefix;
    long long count;
    long long kept;  // 0: all of them, no gap line
};

// The window's lines around line `at`, for a failure's message.
std::string Around(const std::vector<std::string>& lines, std::size_t at) {
    std::string text;
    for (std::size_t i = at >= 4 ? at - 4 : 0; i < lines.size() && i < at + 4; ++i) text += "\n  " + lines[i];
    return text;
}

// Checks the window's rows of these runs (other lines, the head and the prompt, are passed over).
testing::AssertionResult FollowsRuns(const std::vector<std::string>& lines, const std::vector<Run>& runs) {
    std::size_t at = 0;
    const auto fail = [&] { return testing::AssertionFailure() << Around(lines, at) << "\n"; };
    auto next_relevant = [&] {
        while (at < lines.size()) {
            long long n = 0;
            if (IsGapLine(lines[at], n)) return;
            for (const Run& run : runs) {
                if (NumberOf(lines[at], run.prefix) > 0) return;
            }
            ++at;
        }
    };
    for (const Run& run : runs) {
        next_relevant();
        long long proven = 0;
        const bool gap = at < lines.size() && IsGapLine(lines[at], proven);
        if (gap) ++at;
        if (gap && run.kept == 0) return fail() << "a gap line before " << run.prefix << "1";
        next_relevant();
        const long long first = at < lines.size() ? NumberOf(lines[at], run.prefix) : 0;
        if (first == 0) return fail() << "no row " << run.prefix << " at line " << at;
        if (first != 1 && !gap) return fail() << "rows before " << lines[at] << " lost without a gap line";
        if (proven > first - 1) {
            return fail() << "at least " << proven << " rows lost, but " << first - 1 << " were";
        }
        for (long long k = first; k <= run.count; ++k, ++at) {
            if (at >= lines.size() || lines[at] != run.prefix + std::to_string(k)) {
                return fail() << "expected " << run.prefix << k << ", found "
                              << (at < lines.size() ? lines[at] : "<end>");
            }
        }
        if (run.kept > 0 && run.count - first + 1 < run.kept) {
            return fail() << "only " << run.count - first + 1 << " rows of " << run.prefix << " kept";
        }
    }
    return testing::AssertionSuccess();
}

void ExpectEndedByItself(const zivrel::test::HostRun& run) {
    EXPECT_EQ(run.report["outputText"].get<std::string>().find("Time up"), std::string::npos) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    ASSERT_GE(lines.size(), 2u);
    const std::string prompt = lines[lines.size() - 2];
    EXPECT_TRUE(!prompt.empty() && prompt.back() == '>') << prompt;
}

TEST(Follower, BurstsLargerThanTheConsoleThenSlowRowsAreFollowedToTheEnd) {
    // Single writes of 3,000 and 1,200 rows into the 1,000-row console, each followed by slow rows.
    // The first into the fresh console, the others into a full one; the rows before each burst
    // have been copied (a pause) and must all be there.
    const auto run =
        RunHost(Project(Emit() + " burst 1200 f- sleep 300 paced 20 5 a- sleep 300 burst 3000 b- paced 30 20 c- "
                                 "sleep 300 burst 1200 d- paced 30 20 e-"));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_TRUE(FollowsRuns(
        OutputLines(run.report),
        {{"f-", 1200, 900}, {"a-", 20, 0}, {"b-", 3000, 900}, {"c-", 30, 0}, {"d-", 1200, 900}, {"e-", 30, 0}}));
    ExpectEndedByItself(run);
}

TEST(Follower, IdenticalRowsAtFullSpeedArriveOnceEach) {
    const auto run = RunHost(Project(Emit() + " repeat 5000 same text last"));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "same"), 5000);
    const auto last = std::find(lines.begin(), lines.end(), "last");
    ASSERT_NE(last, lines.end());
    EXPECT_EQ(*(last - 1), "same");
    EXPECT_EQ(run.report["outputText"].get<std::string>().find("rows "), std::string::npos) << "a gap line";
    ExpectEndedByItself(run);
}

TEST(Follower, RowsLongerThanTheConsoleRowArriveUnchangedWhileItScrolls) {
    // 1,500 lines of 700 characters: each fills one row of 511 and the start of the next, past
    // where the old marks were written, while the buffer scrolls.
    const auto run = RunHost(Project(Emit() + " longs 1500 700 text last"));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    const auto first =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("1:", 0) == 0; });
    ASSERT_NE(first, lines.end()) << Around(lines, 0);
    std::size_t at = static_cast<std::size_t>(first - lines.begin());
    for (int k = 1; k <= 1500; ++k) {
        std::string line = std::to_string(k) + ":";
        for (int c = 0; line.size() < 700; ++c) line += static_cast<char>('a' + (k + c) % 26);
        ASSERT_LT(at + 1, lines.size());
        ASSERT_EQ(lines[at], line.substr(0, 511)) << "line " << k;
        ASSERT_EQ(lines[at + 1], line.substr(511)) << "line " << k;
        at += 2;
    }
    EXPECT_EQ(lines[at], "last");
    ExpectEndedByItself(run);
}

TEST(Follower, ACursorMovedUpAndBackAndALineRedrawnInPlaceCopyNothingTwice) {
    const auto run =
        RunHost(Project(Emit() + " named 10 a- up 5 sleep 200 down 5 named 10 b- progress 40 10 p- named 5 c-"));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_TRUE(FollowsRuns(lines, {{"a-", 10, 0}, {"b-", 10, 0}, {"c-", 5, 0}}));
    // The progress line's last state is there, right before the rows after it; earlier states at most
    // once each.
    const auto c1 = std::find(lines.begin(), lines.end(), "c-1");
    ASSERT_NE(c1, lines.end());
    EXPECT_EQ(*(c1 - 1), "p-40%") << Around(lines, static_cast<std::size_t>(c1 - lines.begin()));
    for (int k = 0; k <= 40; ++k) {
        EXPECT_LE(std::count(lines.begin(), lines.end(), "p-" + std::to_string(k) + "%"), 1) << k;
    }
    ExpectEndedByItself(run);
}

TEST(Follower, AUtf8CodePageAndNonAsciiRowsNeitherHangNorChangeTheRows) {
    const auto run = RunHost(Project("chcp 65001 >nul & " + Emit() + " utf8 50 text done"));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    const auto first = std::find(lines.begin(), lines.end(), "gr\xc3\xbcn caf\xc3\xa9 1");
    ASSERT_NE(first, lines.end()) << Around(lines, 0);
    for (int k = 1; k <= 50; ++k) EXPECT_EQ(first[k - 1], "gr\xc3\xbcn caf\xc3\xa9 " + std::to_string(k));
    EXPECT_EQ(first[50], "done");
    ExpectEndedByItself(run);
    EXPECT_LT(run.report["builds"][0]["requestMs"].get<double>(), 20000.0);
}

TEST(Follower, AColorCommandMidBuildKeepsThePlace) {
    // cmd's `color` recolours the whole buffer, every mark with it, and leaves the text; once while the
    // console is not full yet, once while it scrolls.
    const auto run = RunHost(Project(Emit() + " paced 300 1 a- & color 1e & " + Emit() +
                                     " named 1200 b- & color 07 & " + Emit() + " paced 300 1 c-"));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_TRUE(FollowsRuns(OutputLines(run.report), {{"a-", 300, 0}, {"b-", 1200, 0}, {"c-", 300, 0}}));
    EXPECT_EQ(run.report["outputText"].get<std::string>().find("rows "), std::string::npos) << "a gap line";
    ExpectEndedByItself(run);
}

TEST(Follower, AConsoleMadeNarrowerMidBuildGoesOnWithNothingTwice) {
    // What `mode con cols=80` does to the buffer (Wine has no mode program).
    const auto run = RunHost(Project(Emit() + " paced 1100 0 a- resize 80 2000 paced 600 1 b-"));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "size 80x2000"), lines.end()) << "the console kept its size";
    EXPECT_TRUE(FollowsRuns(lines, {{"a-", 1100, 0}, {"b-", 600, 0}}));
    ExpectEndedByItself(run);
}

// How many times each line occurs.
long long Count(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

long long GapLines(const std::vector<std::string>& lines) {
    long long n = 0;
    long long proven = 0;
    for (const std::string& line : lines) {
        if (IsGapLine(line, proven) || line == "rows may be missing or repeated here" ||
            line == "the console was cleared: rows may be missing here") {
            ++n;
        }
    }
    return n;
}

TEST(Follower, AColourWithTheTrailingHalfFlagAloneKeepsItsRows) {
    const auto run = RunHost(Project(Emit() + " attr 207 named 5 t- attr 7 text done"));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_TRUE(FollowsRuns(OutputLines(run.report), {{"t-", 5, 0}}));
}

TEST(Follower, AClsLoopArrivesWholeWithAtMostOneLinePerClear) {
    // The rows before the loop stand long enough to be read, so that every clear removes rows the
    // window already has and each step's rows come into a console that was cleared after a look.
    std::string command = Emit() + " named 3 pre- sleep 300";
    for (int step = 1; step <= 6; ++step)
        command += " cls text header named 1 s" + std::to_string(step) + "- sleep 300";
    const auto run = RunHost(Project(command + " text done"));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    std::size_t at = 0;
    for (int step = 1; step <= 6; ++step) {
        const auto found =
            std::find(lines.begin() + static_cast<long>(at), lines.end(), "s" + std::to_string(step) + "-1");
        ASSERT_NE(found, lines.end()) << "step " << step << Around(lines, at);
        EXPECT_EQ(Count(lines, *found), 1);
        at = static_cast<std::size_t>(found - lines.begin());
    }
    EXPECT_LE(GapLines(lines), 6) << Around(lines, 0);
    ExpectEndedByItself(run);
}

TEST(Follower, ARegionScrolledOnItsOwnCopiesEachRowAtMostOnce) {
    const auto run = RunHost(Project(Emit() + " named 5 a- region 40 60 log- text done"));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    long long last = 0;
    for (const std::string& line : lines) {
        const long long k = NumberOf(line, "log-");
        if (k == 0) continue;
        EXPECT_GT(k, last) << "out of order or twice" << Around(lines, 0);
        last = k;
    }
    EXPECT_EQ(last, 40) << "the region's last row";
    ExpectEndedByItself(run);
}

TEST(Follower, AnotherScreenBufferMadeActiveIsSaidOnce) {
    const auto run = RunHost(Project(Emit() + " named 3 a- otherbuffer 5 2500 named 3 b-"));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_EQ(Count(lines, "the build wrote to another console screen buffer: what it showed there cannot be read"), 1)
        << Around(lines, 0);
    EXPECT_TRUE(FollowsRuns(lines, {{"a-", 3, 0}, {"b-", 3, 0}}));
    EXPECT_EQ(Count(lines, "hidden 1"), 0);
}

TEST(Follower, AnOperatingSystemCommandWhoseBelTheConsoleDroppedKeepsTheRestOfItsRow) {
    const auto run = RunHost(Project(Emit() + " osc text done"));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_EQ(Count(lines, "buildingmain.c:3: error: x"), 1) << Around(lines, 0);
    EXPECT_EQ(Count(lines, "main.c:4: error: y"), 1) << Around(lines, 0);
}

TEST(Follower, RowsBelowTheCursorAtTheBuildsEndFollowItOnce) {
    // The build ends with the cursor moved up three rows: the row it stands on and the two below it.
    const auto run = RunHost(CommandProject({.prefix = "cmd /c", .args = Emit() + " named 5 a- named 3 below- up 3"}));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_TRUE(FollowsRuns(lines, {{"a-", 5, 0}, {"below-", 3, 0}}));
    for (const char* row : {"below-1", "below-2", "below-3"})
        EXPECT_EQ(Count(lines, row), 1) << row << Around(lines, 0);
}

// Rows of periodic text as emit's `periodic` prints them, from..from + n - 1.
void PeriodicRows(long from, long n, long period, std::vector<std::string>& rows) {
    for (long k = from; k < from + n; ++k) {
        rows.push_back(k % 100 == 99 ? "tick " + std::to_string(k) : "file " + std::to_string(k % period) + ".c");
    }
}

TEST(Follower, PeriodicTextThenAWriteThatScrollsTheMarksAwayLosesRowsOnlyAtALine) {
    // A period of 1,500 rows in the console of 2,000: rows line by line, fewer than the console between
    // pauses (all of them arrive); then one write of 2,600 rows, after which the last copied rows'
    // text stands once more in the console, a period later. Its ticks tell the periods apart: rows
    // skipped anywhere but at a line show as a tick out of order.
    constexpr long kPeriod = 1500;
    const auto run = RunHost(Project(Emit() + " periodic 0 1800 1500 sleep 1500 periodic 1800 1751 1500 sleep 1500 "
                                              "periodicburst 3551 2600 1500 sleep 1500 paced 20 30 after-"));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    std::vector<std::string> printed;
    PeriodicRows(0, 3551 + 2600, kPeriod, printed);
    for (int k = 1; k <= 20; ++k) printed.push_back("after-" + std::to_string(k));
    // The window's rows of the build (its head and prompt left out) and its lines.
    const std::vector<std::string> lines = OutputLines(run.report);
    std::string window;
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        long long n = 0;
        const bool own = line.rfind("tick ", 0) == 0 || (line.rfind("file ", 0) == 0 && line.size() > 7) ||
                         NumberOf(line, "after-") > 0 ||
                         zivrel::testing_console::KindOf(line, n) != zivrel::testing_console::LineKind::kNone;
        if (!own) continue;
        window += line + "\r";
        rows.push_back(line);
    }
    const std::string failure = zivrel::testing_console::CheckWindow(window, printed);
    EXPECT_EQ(failure, "") << Around(rows, 3551);
    ASSERT_GE(rows.size(), 3551u + 20u);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 3551),
              std::vector<std::string>(printed.begin(), printed.begin() + 3551))
        << "the rows printed with pauses";
    EXPECT_EQ(std::vector<std::string>(rows.end() - 20, rows.end()),
              std::vector<std::string>(printed.end() - 20, printed.end()));
    EXPECT_GE(GapLines(rows), 1) << "a write larger than the console";
    ExpectEndedByItself(run);
}

TEST(Follower, AnErrorAndTheVerdictAfterColorOnAConsoleOfIdenticalRowsArrive) {
    const std::string error = "main.c:4: error: x undeclared";
    const auto run = RunHost(
        Project(Emit() + " repeat 2500 copied text \"" + error + "\" & color 4f & " + Emit() + " text VERDICT-FAILED"));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    EXPECT_LE(Count(lines, "copied"), 2500);
    ASSERT_EQ(Count(lines, error), 1) << Around(lines, lines.size() - 4);
    ASSERT_EQ(Count(lines, "VERDICT-FAILED"), 1) << Around(lines, lines.size() - 4);
    EXPECT_LT(std::find(lines.begin(), lines.end(), error), std::find(lines.begin(), lines.end(), "VERDICT-FAILED"));
    ExpectEndedByItself(run);
}

TEST(Follower, AfterAScreenIsRestoredWhatFollowsArrivesAndNothingIsCopiedTwiceWithoutALine) {
    // A full-screen program: saves the buffer, prints 200 rows, puts the buffer and the cursor back;
    // the build then prints 150 rows over where those stood.
    const auto run =
        RunHost(Project(Emit() + " named 10 pre- sleep 300 screen 200 1000 mid- named 150 after- sleep 300 text done"));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    std::size_t last = 0;
    for (int k = 1; k <= 150; ++k) {
        const std::string row = "after-" + std::to_string(k);
        const auto at = std::find(lines.begin(), lines.end(), row);
        ASSERT_NE(at, lines.end()) << row << Around(lines, last);
        EXPECT_EQ(Count(lines, row), 1) << row;
        EXPECT_GT(static_cast<std::size_t>(at - lines.begin()), last) << row << " out of order";
        last = static_cast<std::size_t>(at - lines.begin());
    }
    // Rows copied before, put back in their places by the restore: not again, unless a line stands.
    const long long gaps = GapLines(lines);
    for (int k = 1; k <= 10; ++k) EXPECT_LE(Count(lines, "pre-" + std::to_string(k)), gaps > 0 ? 2 : 1) << k;
    for (int k = 1; k <= 200; ++k) EXPECT_LE(Count(lines, "mid-" + std::to_string(k)), gaps > 0 ? 2 : 1) << k;
    EXPECT_EQ(Count(lines, "done"), 1);
    ExpectEndedByItself(run);
}

}  // namespace
