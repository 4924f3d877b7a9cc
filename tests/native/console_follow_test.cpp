// Following a console that a build prints into: every finished row once and in order, whether the
// buffer scrolls, is cleared, or moves between the follower's own calls.
#include "build/console_follow.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace zivrel {
namespace {

// A console screen buffer as the follower sees it: rows of a fixed width; a line that ends on the
// last row shifts every row up. `before_call` runs before each call the follower makes, so that a
// test can print between any two of them.
class FakeConsole : public ConsoleSurface {
public:
    FakeConsole(int width, int height) : width_(width), height_(height) { Clear(); }

    void Clear() {
        cells_.assign(static_cast<std::size_t>(width_ * height_), ' ');
        column_ = 0;
        row_ = 0;
    }
    // The state the add-in leaves before a build: cleared, cursor at the start of row 1.
    void ClearForBuild() {
        Clear();
        row_ = 1;
    }

    void Print(const std::string& text) {
        for (char c : text) {
            if (c == '\n') {
                NewLine();
                continue;
            }
            if (column_ == width_) NewLine();  // wraps onto the next row
            cells_[static_cast<std::size_t>(row_ * width_ + column_)] = c;
            ++column_;
        }
    }
    void PrintLine(const std::string& line) { Print(line + "\n"); }

    bool ReadGeometry(ConsoleGeometry& geometry) override {
        Before();
        if (fail_geometry) return false;
        geometry = {width_, height_, column_, row_};
        return true;
    }
    bool ReadRows(int first, int count, int width, std::string& out) override {
        Before();
        if (fail_reads) return false;
        out.clear();
        if (width != width_ || first < 0 || first >= height_) return true;
        const int last = std::min(height_, first + count);
        out.assign(cells_.begin() + first * width_, cells_.begin() + last * width_);
        return true;
    }
    bool WriteAt(int row, int column, const std::string& text) override {
        Before();
        ++writes;
        if (fail_writes) return false;
        std::size_t at = static_cast<std::size_t>(row * width_ + column);
        for (char c : text) {
            if (at >= cells_.size()) break;
            cells_[at++] = c;
        }
        return true;
    }

    std::function<void()> before_call;
    bool fail_geometry = false;
    bool fail_reads = false;
    bool fail_writes = false;
    int writes = 0;

private:
    void Before() {
        if (before_call) {
            auto call = before_call;  // may print, which must not call it again
            before_call = nullptr;
            call();
            before_call = call;
        }
    }
    void NewLine() {
        column_ = 0;
        if (row_ < height_ - 1) {
            ++row_;
            return;
        }
        cells_.erase(cells_.begin(), cells_.begin() + width_);
        cells_.insert(cells_.end(), static_cast<std::size_t>(width_), ' ');
    }

    int width_;
    int height_;
    std::vector<char> cells_;
    int column_ = 0;
    int row_ = 0;
};

std::vector<std::string> Rows(const std::string& text) {
    std::vector<std::string> rows;
    std::string row;
    for (char c : text) {
        if (c == '\r') {
            rows.push_back(row);
            row.clear();
        } else {
            row += c;
        }
    }
    EXPECT_TRUE(row.empty()) << "text after the last row: " << row;
    return rows;
}

std::vector<std::string> Numbered(int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i <= to; ++i) lines.push_back("row " + std::to_string(i));
    return lines;
}

struct Followed {
    std::string text;
    CursorRow cursor;
};

Followed LookOnce(ConsoleFollower& follower) {
    Followed seen;
    EXPECT_TRUE(follower.Look(seen.text, seen.cursor));
    return seen;
}

TEST(ConsoleFollower, CopiesFinishedRowsOnceAndLeavesTheCursorRow) {
    FakeConsole console(40, 20);
    console.ClearForBuild();
    ConsoleFollower follower(console);
    ASSERT_TRUE(follower.Begin());
    console.PrintLine("first");
    console.PrintLine("");
    console.Print("partial");
    Followed seen = LookOnce(follower);
    EXPECT_EQ(seen.text, "first\r\r");
    EXPECT_EQ(seen.cursor.text.substr(0, 7), "partial");
    EXPECT_EQ(seen.cursor.column, 7);
    EXPECT_EQ(LookOnce(follower).text, "");  // nothing new
    console.PrintLine(" done");
    EXPECT_EQ(LookOnce(follower).text, "partial done\r");
    EXPECT_EQ(follower.lost_rows(), 0u);
}

TEST(ConsoleFollower, TheCursorRowIsTakenWhenItHoldsTextOrWhenAsked) {
    FakeConsole console(40, 20);
    console.ClearForBuild();
    ConsoleFollower follower(console);
    ASSERT_TRUE(follower.Begin());
    console.Print("C:\\proj>");
    Followed seen = LookOnce(follower);
    std::string text;
    follower.TakeCursorRow(seen.cursor, false, text);
    EXPECT_EQ(text, "C:\\proj>\r");

    console.PrintLine("");
    seen = LookOnce(follower);
    text.clear();
    follower.TakeCursorRow(seen.cursor, false, text);
    EXPECT_EQ(text, "");
    follower.TakeCursorRow(seen.cursor, true, text);
    EXPECT_EQ(text, "\r");
}

// A build of many rows printed in bursts of every size between looks, up to nearly a whole buffer,
// into consoles that fill and scroll: the rows arrive whole, in order, once.
struct BurstCase {
    int width;
    int height;
    int largest_burst;
    bool print_inside_calls;  // also print between the follower's own calls within a look
};

class Bursts : public testing::TestWithParam<BurstCase> {};

TEST_P(Bursts, EveryRowArrivesOnceInOrder) {
    const BurstCase c = GetParam();
    FakeConsole console(c.width, c.height);
    console.ClearForBuild();
    ConsoleFollower follower(console);
    ASSERT_TRUE(follower.Begin());
    std::mt19937 random(12345);
    int printed = 0;
    auto burst = [&](int most) {
        const int n = std::uniform_int_distribution<int>(0, most)(random);
        for (int i = 0; i < n; ++i) console.PrintLine("row " + std::to_string(++printed));
    };
    if (c.print_inside_calls) {
        // Now and then a line or two lands between two of the follower's calls.
        console.before_call = [&] {
            if (std::uniform_int_distribution<int>(0, 3)(random) == 0) burst(2);
        };
    }
    std::string text;
    CursorRow cursor;
    // A burst between looks stays below what the buffer holds above its cursor; with printing inside
    // the looks' own calls as well, half of it.
    const int between = c.print_inside_calls ? c.largest_burst / 2 : c.largest_burst;
    while (printed < 5000) {
        burst(between);
        ASSERT_TRUE(follower.Look(text, cursor));
    }
    console.before_call = nullptr;
    ASSERT_TRUE(follower.Look(text, cursor));
    EXPECT_EQ(Rows(text), Numbered(1, printed));
    EXPECT_EQ(follower.lost_rows(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Consoles, Bursts,
                         testing::Values(BurstCase{80, 150, 140, false}, BurstCase{80, 150, 140, true},
                                         BurstCase{300, 40, 36, true}, BurstCase{24, 30, 25, true}),
                         [](const testing::TestParamInfo<BurstCase>& info) {
                             std::ostringstream name;
                             name << info.param.width << "x" << info.param.height
                                  << (info.param.print_inside_calls ? "_racing" : "");
                             return name.str();
                         });

TEST(ConsoleFollower, AMarkThatLandsInAnUnreadRowIsNeitherTrustedNorCopied) {
    // Every time the follower writes its mark, two more lines have just scrolled the full buffer.
    FakeConsole console(60, 30);
    console.ClearForBuild();
    ConsoleFollower follower(console);
    ASSERT_TRUE(follower.Begin());
    int printed = 0;
    for (int i = 0; i < 20; ++i) console.PrintLine("row " + std::to_string(++printed));
    int writes_seen = console.writes;
    console.before_call = [&] {
        if (console.writes != writes_seen) return;
        // The next call is the write: print just before it.
        console.PrintLine("row " + std::to_string(++printed));
        console.PrintLine("row " + std::to_string(++printed));
    };
    std::string text;
    CursorRow cursor;
    for (int look = 0; look < 50; ++look) {
        writes_seen = console.writes;
        ASSERT_TRUE(follower.Look(text, cursor));
        console.PrintLine("row " + std::to_string(++printed));
    }
    console.before_call = nullptr;
    ASSERT_TRUE(follower.Look(text, cursor));
    EXPECT_EQ(Rows(text), Numbered(1, printed));
}

TEST(ConsoleFollower, RowsThatScrollPastUnreadAreCountedAndTheRestArrivesInOrder) {
    FakeConsole console(60, 30);
    console.ClearForBuild();
    ConsoleFollower follower(console);
    ASSERT_TRUE(follower.Begin());
    std::string text;
    CursorRow cursor;
    for (int i = 1; i <= 10; ++i) console.PrintLine("row " + std::to_string(i));
    ASSERT_TRUE(follower.Look(text, cursor));
    for (int i = 11; i <= 100; ++i) console.PrintLine("row " + std::to_string(i));  // three buffers' worth
    ASSERT_TRUE(follower.Look(text, cursor));
    EXPECT_GE(follower.lost_rows(), 1u);
    const std::vector<std::string> rows = Rows(text);
    // The first ten, then what the buffer still held above its cursor: rows 72 to 100.
    std::vector<std::string> expected = Numbered(1, 10);
    for (const std::string& row : Numbered(72, 100)) expected.push_back(row);
    EXPECT_EQ(rows, expected);
    // Following goes on after the loss.
    for (int i = 101; i <= 120; ++i) console.PrintLine("row " + std::to_string(i));
    text.clear();
    ASSERT_TRUE(follower.Look(text, cursor));
    EXPECT_EQ(Rows(text), Numbered(101, 120));
}

TEST(ConsoleFollower, AClearedBufferIsANewStartNotALoss) {
    FakeConsole console(60, 30);
    console.ClearForBuild();
    ConsoleFollower follower(console);
    ASSERT_TRUE(follower.Begin());
    std::string text;
    CursorRow cursor;
    for (int i = 1; i <= 20; ++i) console.PrintLine("row " + std::to_string(i));
    ASSERT_TRUE(follower.Look(text, cursor));
    for (int i = 21; i <= 45; ++i) console.PrintLine("row " + std::to_string(i));  // scrolls
    ASSERT_TRUE(follower.Look(text, cursor));
    console.Clear();  // `cls`
    for (int i = 46; i <= 60; ++i) console.PrintLine("row " + std::to_string(i));
    ASSERT_TRUE(follower.Look(text, cursor));
    for (int i = 61; i <= 70; ++i) console.PrintLine("row " + std::to_string(i));
    ASSERT_TRUE(follower.Look(text, cursor));
    EXPECT_EQ(Rows(text), Numbered(1, 70));
    EXPECT_EQ(follower.lost_rows(), 0u);
}

TEST(ConsoleFollower, FailedCallsLoseNothingThatCanStillBeRead) {
    FakeConsole console(60, 30);
    console.ClearForBuild();
    ConsoleFollower follower(console);
    ASSERT_TRUE(follower.Begin());
    std::string text;
    CursorRow cursor;
    int printed = 0;
    auto print = [&](int n) {
        for (int i = 0; i < n; ++i) console.PrintLine("row " + std::to_string(++printed));
    };
    print(20);
    ASSERT_TRUE(follower.Look(text, cursor));
    // Marks cannot be written for a while: the last good mark keeps the place while the buffer scrolls.
    console.fail_writes = true;
    for (int i = 0; i < 3; ++i) {
        print(5);
        ASSERT_TRUE(follower.Look(text, cursor));
    }
    console.fail_writes = false;
    // A look that cannot read copies nothing and leaves the follower where it was.
    print(5);
    console.fail_reads = true;
    EXPECT_FALSE(follower.Look(text, cursor));
    console.fail_reads = false;
    console.fail_geometry = true;
    EXPECT_FALSE(follower.Look(text, cursor));
    console.fail_geometry = false;
    for (int i = 0; i < 10; ++i) {
        print(i == 0 ? 4 : 20);
        ASSERT_TRUE(follower.Look(text, cursor));
    }
    EXPECT_EQ(Rows(text), Numbered(1, printed));
    EXPECT_EQ(follower.lost_rows(), 0u);
}

TEST(ConsoleFollower, ColourSequencesAreLeftOutOfTheCopiedRows) {
    // gcc's -fdiagnostics-color=always, as a console that does not interpret it stores it.
    FakeConsole console(200, 20);
    console.ClearForBuild();
    ConsoleFollower follower(console);
    ASSERT_TRUE(follower.Begin());
    console.PrintLine("\x1b[01m\x1b[Kmain.c:3:5:\x1b[m\x1b[K \x1b[01;31m\x1b[Kerror: \x1b[m\x1b[K'b' undeclared");
    console.Print("\x1b[32mC:\\proj>\x1b[0m");
    Followed seen = LookOnce(follower);
    EXPECT_EQ(seen.text, "main.c:3:5: error: 'b' undeclared\r");
    std::string last;
    follower.TakeCursorRow(seen.cursor, false, last);
    EXPECT_EQ(last, "C:\\proj>\r");
}

TEST(ConsoleFollower, TextThatLooksLikeAMarkIsCopiedWhenItIsNotOne) {
    std::string row = "a\x1fZv0000001g\x1f b \x1fZv000000ff\x1f";
    ConsoleFollower::EraseMarks(row);
    EXPECT_EQ(row, "a\x1fZv0000001g\x1f b             ");
}

struct WatchStep {
    std::uint64_t at_ms;
    std::vector<std::uint32_t> clients;
    bool interpreters_only;
    bool at_prompt;
    bool over;
};

TEST(PromptWatch, EndsWhenOnlyTheSameInterpretersWaitAtThePromptForTheSettlingTime) {
    const std::uint64_t settle = PromptWatch::kSettleMs;
    const std::vector<std::vector<WatchStep>> cases = {
        // cmd at its prompt: not at the first look, nor before the settling time, then over.
        {{0, {7}, true, true, false}, {25, {7}, true, true, false}, {settle, {7}, true, true, true}},
        // a program printed "C:\x>" and waits
        {{0, {7, 9}, false, true, false}, {settle + 10, {7, 9}, false, true, false}},
        // a nested cmd joins: the time starts again
        {{0, {7}, true, true, false}, {100, {7, 9}, true, true, false}, {settle + 50, {7, 9}, true, true, false},
         {settle + 100, {7, 9}, true, true, true}},
        // the prompt went away in between
        {{0, {7}, true, true, false}, {50, {7}, true, false, false}, {settle, {7}, true, true, false}},
        // one interpreter ended, another began
        {{0, {7}, true, true, false}, {settle, {8}, true, true, false}},
        // nobody left: that is no prompt
        {{0, {}, true, true, false}, {settle * 2, {}, true, true, false}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        PromptWatch watch;
        for (std::size_t step = 0; step < cases[i].size(); ++step) {
            const WatchStep& s = cases[i][step];
            EXPECT_EQ(watch.Update(s.clients, s.interpreters_only, s.at_prompt, s.at_ms), s.over)
                << "case " << i << " step " << step;
        }
    }
}

}  // namespace
}  // namespace zivrel
