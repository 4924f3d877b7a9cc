// Following a console that a build prints into: every finished row once, in order, unchanged, whether
// the buffer scrolls, is cleared, resized or recoloured, whether the build moves its cursor or rewrites
// rows, and whatever happens between the follower's own calls; a line where rows were lost.
#include "build/console_follow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace zivrel {
namespace {

constexpr std::uint16_t kPlain = 0x07;

// A console screen buffer as the follower sees it: cells of a character and an attribute; a line that
// ends on the last row shifts every row up and brings a blank row in at the bottom. `before_call` runs
// before each of the follower's calls and `before_write` between a write's start and its landing, so
// that a test can print, scroll or recolour between any two of them.
class FakeConsole : public ConsoleSurface {
public:
    FakeConsole(int width, int height) : width_(width), height_(height) { Clear(); }

    // `cls`: every cell blank in the current colour, the cursor home.
    void Clear() {
        chars_.assign(static_cast<std::size_t>(width_ * height_), ' ');
        attrs_.assign(chars_.size(), colour);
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
            const std::size_t at = static_cast<std::size_t>(row_ * width_ + column_);
            chars_[at] = c;
            attrs_[at] = colour;
            ++column_;
        }
    }
    void PrintLine(const std::string& line) { Print(line + "\n"); }
    void MoveCursor(int row, int column = 0) {
        row_ = std::clamp(row, 0, height_ - 1);
        column_ = std::clamp(column, 0, width_);
    }
    int cursor_row() const { return row_; }
    // ESC[2K on the cursor's row.
    void EraseCursorRow() {
        for (int c = 0; c < width_; ++c) {
            chars_[static_cast<std::size_t>(row_ * width_ + c)] = ' ';
            attrs_[static_cast<std::size_t>(row_ * width_ + c)] = colour;
        }
    }
    // cmd's `color`: every cell takes the new colour, the text stays.
    void Recolour(std::uint16_t attribute) {
        colour = attribute;
        std::fill(attrs_.begin(), attrs_.end(), attribute);
    }
    // `mode`: rows keep their text (cut or padded to the new width), or everything is cleared.
    void Resize(int width, int height, bool keep_text) {
        std::vector<char> chars(static_cast<std::size_t>(width * height), ' ');
        std::vector<std::uint16_t> attrs(chars.size(), colour);
        if (keep_text) {
            for (int r = 0; r < std::min(height, height_); ++r) {
                for (int c = 0; c < std::min(width, width_); ++c) {
                    chars[static_cast<std::size_t>(r * width + c)] = chars_[static_cast<std::size_t>(r * width_ + c)];
                    attrs[static_cast<std::size_t>(r * width + c)] = attrs_[static_cast<std::size_t>(r * width_ + c)];
                }
            }
        }
        width_ = width;
        height_ = height;
        chars_ = std::move(chars);
        attrs_ = std::move(attrs);
        if (keep_text) {
            row_ = std::min(row_, height_ - 1);
            column_ = std::min(column_, width_);
        } else {
            row_ = 0;
            column_ = 0;
        }
    }
    void SetCell(int row, int column, char c) { chars_[static_cast<std::size_t>(row * width_ + column)] = c; }

    bool ReadGeometry(ConsoleGeometry& geometry) override {
        Before();
        if (fail_geometry) return false;
        geometry = {width_, height_, column_, row_};
        return true;
    }
    bool ReadCells(int first, int count, int width, ConsoleCells& out) override {
        Before();
        if (fail_reads) return false;
        out.first = first;
        out.width = width;
        out.rows.clear();
        out.attributes.clear();
        if (width != width_ || first < 0 || first >= height_) return true;
        const int last = std::min(height_, first + count);
        for (int r = first; r < last; ++r) {
            out.rows.emplace_back(chars_.begin() + r * width_, chars_.begin() + (r + 1) * width_);
            out.attributes.insert(out.attributes.end(), attrs_.begin() + r * width_, attrs_.begin() + (r + 1) * width_);
        }
        rows_read += last - first;
        return true;
    }
    bool WriteAttributes(int row, int column, const std::uint16_t* attributes, int count) override {
        Before();
        ++writes;
        if (fail_writes) return false;
        if (before_write) before_write();
        for (int i = 0; i < count; ++i) {
            const std::size_t at = static_cast<std::size_t>(row * width_ + column + i);
            if (row < 0 || at >= attrs_.size()) break;  // past the buffer: nothing, and still success
            attrs_[at] = attributes[i];
        }
        return true;
    }

    std::function<void()> before_call;
    std::function<void()> before_write;
    std::uint16_t colour = kPlain;
    bool fail_geometry = false;
    bool fail_reads = false;
    bool fail_writes = false;
    int writes = 0;
    long long rows_read = 0;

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
        chars_.erase(chars_.begin(), chars_.begin() + width_);
        chars_.insert(chars_.end(), static_cast<std::size_t>(width_), ' ');
        attrs_.erase(attrs_.begin(), attrs_.begin() + width_);
        attrs_.insert(attrs_.end(), static_cast<std::size_t>(width_), colour);
    }

    int width_;
    int height_;
    std::vector<char> chars_;
    std::vector<std::uint16_t> attrs_;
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

bool IsGapLine(const std::string& row, long long& proven) {
    proven = 0;
    if (row == ConsoleFollower::kRowsMayBeMissing) return true;
    const std::string head = "at least ";
    const std::string tail = " rows lost";
    if (row.size() > head.size() + tail.size() && row.compare(0, head.size(), head) == 0 &&
        row.compare(row.size() - tail.size(), tail.size(), tail) == 0) {
        proven = std::stoll(row.substr(head.size(), row.size() - head.size() - tail.size()));
        return proven >= 1;
    }
    return false;
}

// The window's rows against the rows the build printed (all different): each printed row at most once,
// in order, unchanged; rows missing only where a gap line stands, between the rows before and after
// them, and "at least N" never more than were missing.
struct Verdict {
    int gaps = 0;
    long long missing = 0;
    std::vector<long long> proven;  // N of each "at least N rows lost"
};

testing::AssertionResult Matches(const std::string& text, const std::vector<std::string>& printed, Verdict* verdict = nullptr) {
    Verdict v;
    std::size_t next = 0;
    bool gap = false;
    long long proven = 0;
    for (const std::string& row : Rows(text)) {
        long long n = 0;
        if (IsGapLine(row, n)) {
            if (gap) return testing::AssertionFailure() << "two gap lines in a row";
            gap = true;
            proven = n;
            ++v.gaps;
            if (n > 0) v.proven.push_back(n);
            continue;
        }
        std::size_t at = next;
        if (gap) {
            while (at < printed.size() && printed[at] != row) ++at;
        }
        if (at >= printed.size() || printed[at] != row) {
            return testing::AssertionFailure() << "window row \"" << row << "\" where \""
                                               << (next < printed.size() ? printed[next] : "<end>") << "\" was due";
        }
        const long long missing = static_cast<long long>(at - next);
        if (proven > missing) {
            return testing::AssertionFailure() << "at least " << proven << " rows lost, but " << missing << " were";
        }
        v.missing += missing;
        gap = false;
        proven = 0;
        next = at + 1;
    }
    if (next != printed.size()) {
        return testing::AssertionFailure() << (printed.size() - next) << " rows never arrived, the first \"" << printed[next]
                                           << "\"";
    }
    if (verdict != nullptr) *verdict = v;
    return testing::AssertionSuccess();
}

// A console, its follower, the rows printed and the window's text.
struct Build {
    Build(int width, int height) : console(width, height), follower(console) {
        console.ClearForBuild();
        EXPECT_TRUE(follower.Begin());
    }
    void Line(const std::string& text) {
        console.PrintLine(text);
        printed.push_back(text);
    }
    void Lines(int n, const std::string& prefix = "row ") {
        for (int i = 0; i < n; ++i) Line(prefix + std::to_string(++counter));
    }
    void Look() {
        ++looks;
        EXPECT_TRUE(follower.Look(text, cursor));
    }
    // n rows, looked at every 20 rows: nothing is lost.
    void Fill(int n) {
        for (int done = 0; done < n; done += 20) {
            Lines(std::min(20, n - done));
            Look();
        }
    }
    FakeConsole console;
    ConsoleFollower follower;
    std::vector<std::string> printed;
    std::string text;
    CursorRow cursor;
    int counter = 0;
    int looks = 0;
};

TEST(ConsoleFollower, CopiesFinishedRowsOnceAndLeavesTheCursorRow) {
    FakeConsole console(40, 20);
    console.ClearForBuild();
    ConsoleFollower follower(console);
    ASSERT_TRUE(follower.Begin());
    console.PrintLine("first");
    console.PrintLine("");
    console.Print("partial");
    std::string text;
    CursorRow cursor;
    ASSERT_TRUE(follower.Look(text, cursor));
    EXPECT_EQ(text, "first\r\r");
    EXPECT_EQ(cursor.text.substr(0, 7), "partial");
    EXPECT_EQ(cursor.column, 7);
    text.clear();
    ASSERT_TRUE(follower.Look(text, cursor));
    EXPECT_EQ(text, "");  // nothing new
    console.PrintLine(" done");
    ASSERT_TRUE(follower.Look(text, cursor));
    EXPECT_EQ(text, "partial done\r");
    EXPECT_EQ(follower.gaps(), 0);
}

TEST(ConsoleFollower, TheCursorRowIsTakenWhenItHoldsTextOrWhenAsked) {
    FakeConsole console(40, 20);
    console.ClearForBuild();
    ConsoleFollower follower(console);
    ASSERT_TRUE(follower.Begin());
    console.Print("C:\\proj>");
    std::string ignored;
    CursorRow cursor;
    ASSERT_TRUE(follower.Look(ignored, cursor));
    std::string text;
    follower.TakeCursorRow(cursor, false, text);
    EXPECT_EQ(text, "C:\\proj>\r");

    console.PrintLine("");
    ASSERT_TRUE(follower.Look(ignored, cursor));
    text.clear();
    follower.TakeCursorRow(cursor, false, text);
    EXPECT_EQ(text, "");
    follower.TakeCursorRow(cursor, true, text);
    EXPECT_EQ(text, "\r");
}

// A build of many rows printed in bursts of every size between looks, up to nearly a whole buffer,
// into consoles that fill and scroll, rows printed between the follower's own calls and while its
// marks are written (the text drifting under the write): the rows arrive whole, in order, once, and
// a look reads only a part of a large buffer.
struct BurstCase {
    int width;
    int height;
    int largest_burst;
    bool print_inside_calls;  // also print between the follower's own calls within a look
    int drift;                // rows printed while each mark is written
};

class Bursts : public testing::TestWithParam<BurstCase> {};

TEST_P(Bursts, EveryRowArrivesOnceInOrder) {
    const BurstCase c = GetParam();
    Build build(c.width, c.height);
    std::mt19937 random(12345);
    auto burst = [&](int most) { build.Lines(std::uniform_int_distribution<int>(0, most)(random)); };
    if (c.print_inside_calls) {
        build.console.before_call = [&] {
            if (std::uniform_int_distribution<int>(0, 3)(random) == 0) burst(2);
        };
    }
    if (c.drift > 0) build.console.before_write = [&] { build.Lines(c.drift); };
    // A burst between looks stays below what the buffer holds above its cursor; with printing inside
    // the looks' own calls as well, half of it.
    const int between = c.print_inside_calls || c.drift > 0 ? c.largest_burst / 2 : c.largest_burst;
    while (build.counter < 5000) {
        burst(between);
        build.Look();
    }
    build.console.before_call = nullptr;
    build.console.before_write = nullptr;
    build.Look();
    EXPECT_TRUE(Matches(build.text, build.printed));
    EXPECT_EQ(build.follower.gaps(), 0);
    if (c.height >= 500) {
        // Not the whole buffer (twice) a look: about the rows that moved and those compared for rewrites.
        EXPECT_LT(build.console.rows_read / build.looks, c.height / 3) << "rows read a look";
    }
}

INSTANTIATE_TEST_SUITE_P(Consoles, Bursts,
                         testing::Values(BurstCase{80, 150, 140, false, 0}, BurstCase{80, 150, 140, true, 0},
                                         BurstCase{300, 40, 36, true, 0}, BurstCase{24, 30, 25, true, 0},
                                         BurstCase{80, 150, 100, false, 3}, BurstCase{511, 1000, 60, false, 20},
                                         BurstCase{511, 1000, 60, true, 40}),
                         [](const testing::TestParamInfo<BurstCase>& info) {
                             std::ostringstream name;
                             name << info.param.width << "x" << info.param.height
                                  << (info.param.print_inside_calls ? "_racing" : "");
                             if (info.param.drift > 0) name << "_drift" << info.param.drift;
                             return name.str();
                         });

// Builds that print more between two looks than the console holds: the follower finds its place
// again and copies everything after it; one line stands where rows went missing, and says how many
// only where that is proven.
struct GapCase {
    const char* name;
    std::function<void(Build&)> run;
    int gaps;           // gap lines expected
    long long proven;   // -1: no "at least N"; 0: N is any proven count; else N exactly
    long long kept;     // rows that reach the window at least (all that the console held)
};

void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }

class Gaps : public testing::TestWithParam<GapCase> {};

TEST_P(Gaps, StandWhereTheRowsWentMissingAndCopyingGoesOn) {
    const GapCase& c = GetParam();
    Build build(60, 100);
    c.run(build);
    Verdict verdict;
    ASSERT_TRUE(Matches(build.text, build.printed, &verdict)) << build.text;
    EXPECT_EQ(verdict.gaps, c.gaps) << build.text;
    EXPECT_EQ(build.follower.gaps(), c.gaps);
    if (c.proven < 0) {
        EXPECT_TRUE(verdict.proven.empty());
    } else if (c.proven > 0) {
        EXPECT_EQ(verdict.proven, std::vector<long long>{c.proven});
    }
    // Whatever went missing, the last rows (printed slowly) are there.
    const std::vector<std::string> rows = Rows(build.text);
    ASSERT_GE(rows.size(), 10u);
    EXPECT_EQ(rows.back(), build.printed.back());
    EXPECT_GE(static_cast<long long>(build.printed.size()) - verdict.missing, c.kept) << "lost more than did not fit";
}

INSTANTIATE_TEST_SUITE_P(
    Followers, Gaps,
    testing::Values(
        GapCase{"BurstLargerThanTheConsoleThenSlowRows",
                [](Build& b) {
                    b.Lines(30);
                    b.Look();
                    b.Lines(300);  // three consoles' worth in one write
                    b.Look();
                    for (int i = 0; i < 50; ++i) {
                        b.Lines(1);
                        b.Look();
                    }
                },
                1, -1, 30 + 97 + 50},
        GapCase{"ABurstOfThreeConsolesIntoAFreshConsole",
                [](Build& b) {
                    b.Lines(300);
                    b.Look();
                    for (int i = 0; i < 20; ++i) {
                        b.Lines(1);
                        b.Look();
                    }
                },
                1, -1, 97 + 20},
        GapCase{"RepeatedBursts",
                [](Build& b) {
                    for (int k = 0; k < 5; ++k) {
                        b.Lines(250);
                        b.Look();
                        for (int i = 0; i < 15; ++i) {
                            b.Lines(2);
                            b.Look();
                        }
                    }
                },
                5, -1, 5 * (97 + 30)},
        GapCase{"ABurstIntoAFreshConsoleIsCountedByTheLastRowsMark",
                [](Build& b) {
                    b.Lines(120);  // 1.2 consoles
                    b.Look();
                    b.Lines(20);
                    b.Look();
                },
                1, 21, 99 + 20},  // rows 1-21 scrolled off; row 22 stands in row 0
        GapCase{"ABurstWhileTheConsoleIsFull",
                [](Build& b) {
                    b.Lines(150);
                    b.Look();
                    for (int i = 0; i < 5; ++i) {
                        b.Lines(30);
                        b.Look();
                    }
                    b.Lines(101);  // one more than the console holds
                    b.Look();
                    b.Lines(40);
                    b.Look();
                },
                2, 0, 97 + 150 + 97 + 40}),
    [](const testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

TEST(ConsoleFollower, IdenticalRowsAtFullSpeedArriveOnceEach) {
    Build build(80, 100);
    std::mt19937 random(7);
    build.console.before_write = [&] { build.Line("same"); };  // the text moves under every write
    for (int look = 0; look < 400; ++look) {
        const int n = std::uniform_int_distribution<int>(0, 45)(random);
        for (int i = 0; i < n; ++i) build.Line("same");
        build.Look();
    }
    build.console.before_write = nullptr;
    build.Look();
    EXPECT_EQ(Rows(build.text), build.printed);
    EXPECT_EQ(build.follower.gaps(), 0);
}

TEST(ConsoleFollower, IdenticalRowsPastTheConsoleAreNeverCopiedTwice) {
    // More identical rows in one write than the console holds, with every mark gone: nothing tells
    // where the copy stopped, so the follower copies none of them twice and says rows may be missing.
    Build build(80, 100);
    for (int i = 0; i < 50; ++i) build.Line("same");
    build.Look();
    for (int i = 0; i < 250; ++i) build.Line("same");
    build.Look();
    build.Lines(30);
    for (int i = 0; i < 10; ++i) build.Look();
    Verdict verdict;
    ASSERT_TRUE(Matches(build.text, build.printed, &verdict)) << build.text;
    EXPECT_GE(verdict.gaps, 1);
    EXPECT_TRUE(verdict.proven.empty());
    EXPECT_LE(std::count(build.printed.begin(), build.printed.end(), "same"), 300);
}

TEST(ConsoleFollower, RowsPastTheLastColumnWrapUnchangedWhileMarksArePlaced) {
    const int width = 60;
    Build build(width, 40);
    std::mt19937 random(3);
    std::vector<std::string> expected;
    auto long_line = [&] {
        std::string line;
        const int length = std::uniform_int_distribution<int>(width - 2, 2 * width + 5)(random);
        for (int i = 0; i < length; ++i) line += static_cast<char>('a' + (build.counter + i) % 26);
        ++build.counter;
        build.console.PrintLine(line);
        for (std::size_t at = 0; at < line.size(); at += width) expected.push_back(line.substr(at, width));
    };
    build.console.before_write = long_line;
    for (int look = 0; look < 200; ++look) {
        for (int i = std::uniform_int_distribution<int>(0, 6)(random); i > 0; --i) long_line();
        build.Look();
    }
    build.console.before_write = nullptr;
    build.Look();
    EXPECT_EQ(Rows(build.text), expected);
}

TEST(ConsoleFollower, ACursorMovedUpAndBackCopiesNothingTwice) {
    for (const int rows : {10, 150}) {  // a console not yet full, and one that scrolls
        Build build(60, 100);
        build.Fill(rows);
        const int row = build.console.cursor_row();
        build.console.MoveCursor(row - 5, 3);  // a full-screen progress display
        build.Look();
        build.Look();
        build.console.MoveCursor(row, 0);
        build.Look();
        build.Lines(3);
        build.Look();
        EXPECT_TRUE(Matches(build.text, build.printed)) << rows;
        EXPECT_EQ(build.follower.gaps(), 0);
    }
}

TEST(ConsoleFollower, ARowRewrittenAboveTheCursorIsCopiedAgainAtMostOnceALook) {
    // The ESC[1A ... ESC[K habit: a progress line redrawn on the row above the cursor.
    for (const int before : {5, 140}) {
        Build build(60, 100);
        build.Fill(before);
        build.console.PrintLine("progress 0%");
        int looks = 0;
        for (int p = 1; p <= 100; ++p) {
            build.console.MoveCursor(build.console.cursor_row() - 1);
            build.console.EraseCursorRow();
            build.console.PrintLine("progress " + std::to_string(p) + "%");
            if (p % 7 == 0) {
                build.Look();
                ++looks;
            }
        }
        build.Lines(2);
        build.Look();
        ++looks;
        std::vector<std::string> rows = Rows(build.text);
        std::vector<std::string> others;
        std::vector<std::string> progress;
        for (const std::string& row : rows) (row.rfind("progress ", 0) == 0 ? progress : others).push_back(row);
        EXPECT_EQ(others, build.printed) << before;
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), "progress 100%") << "the last state reaches the window";
        EXPECT_LE(static_cast<int>(progress.size()), looks + 1);
        // And in place: after the rows before it, before the rows after it.
        const auto last = std::find(rows.begin(), rows.end(), "progress 100%");
        EXPECT_EQ(*(last + 1), build.printed[build.printed.size() - 2]);
        EXPECT_EQ(build.follower.gaps(), 0);
    }
}

// The rows that filled the console's width and go on in the row below: printed text, a look after
// each step, then the cursor's row; which of the window's lines (counted from the first the follower
// appended) are such rows.
struct FullWidthCase {
    const char* name;
    int width;
    std::vector<std::string> steps;  // printed, then a look
    std::vector<std::array<std::size_t, 3>> full;  // the line, its length, the next line's length
};

void PrintTo(const FullWidthCase& c, std::ostream* os) { *os << c.name; }

class FullWidthRows : public testing::TestWithParam<FullWidthCase> {};

TEST_P(FullWidthRows, AreNamedWithTheirLines) {
    const FullWidthCase& c = GetParam();
    FakeConsole console(c.width, 20);
    console.ClearForBuild();
    ConsoleFollower follower(console);
    ASSERT_TRUE(follower.Begin());
    std::string text;
    CursorRow cursor;
    for (const std::string& step : c.steps) {
        console.Print(step);
        ASSERT_TRUE(follower.Look(text, cursor));
    }
    follower.TakeCursorRow(cursor, false, text);
    std::vector<std::array<std::size_t, 3>> got;
    for (const ConsoleFollower::FullWidthRow& row : follower.full_width_rows()) {
        got.push_back({row.line, row.length, row.next_length});
    }
    EXPECT_EQ(got, c.full) << text;
}

std::string Burst(int rows) {
    std::string text;
    for (int i = 0; i < rows; ++i) text += "burst " + std::to_string(i) + "\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FullWidthRows,
    testing::Values(
        FullWidthCase{"WrappedLine", 40, {"short\n" + std::string(45, 'a') + "\nnext\n"}, {{1, 40, 5}}},
        FullWidthCase{"LineOfTheWidth", 40, {std::string(40, '=') + "\nmain.c:3: error: x\n"}, {{0, 40, 18}}},
        FullWidthCase{"LineOfTwiceTheWidth", 40, {std::string(80, 'b') + "\nmain.c:3: error: x\n"}, {{0, 40, 40}, {1, 40, 18}}},
        FullWidthCase{"BlankInTheLastColumn", 40, {std::string(39, 'x') + " tail\n"}, {}},
        FullWidthCase{"ShortRows", 40, {"one\ntwo\n"}, {}},
        FullWidthCase{"AcrossTwoLooks", 40, {std::string(40, 'a') + "\n", "rest\n"}, {{0, 40, 4}}},
        FullWidthCase{"IntoTheCursorRow", 40, {std::string(45, 'c')}, {{0, 40, 5}}},
        FullWidthCase{"AGapBetweenIsNoContinuation", 40, {std::string(40, 'a') + "\n", Burst(30)}, {}},
        FullWidthCase{"LongerThanALineReadKeeps", 600, {std::string(650, 'w') + "\n"}, {}},
        FullWidthCase{"ALineReadKeepsTheWidth", 511, {std::string(520, 'w') + "\n"}, {{0, 511, 9}}}),
    [](const testing::TestParamInfo<FullWidthCase>& info) { return std::string(info.param.name); });

// A full-width row the build rewrote after it was copied is copied again out of the rows' order: it
// and the line after it are no pair, and the pair copied first stays.
TEST(ConsoleFollower, ARewrittenFullWidthRowIsNoPairWithTheLineAfterIt) {
    Build build(40, 30);
    build.console.Print(std::string(45, 'a') + "\n");
    build.Look();
    const int row = build.console.cursor_row();
    // The row right above the next one, made full-width.
    build.console.MoveCursor(row - 1);
    build.console.Print(std::string(40, 'b'));
    build.console.MoveCursor(row);
    build.console.Print("next\n");
    build.Look();
    ASSERT_EQ(Rows(build.text), (std::vector<std::string>{std::string(40, 'a'), "aaaaa", std::string(40, 'b'), "next"}));
    ASSERT_EQ(build.follower.full_width_rows().size(), 1u);
    EXPECT_EQ(build.follower.full_width_rows()[0].line, 0u);
    EXPECT_EQ(build.follower.lines(), 4u);
}

TEST(ConsoleFollower, AnErrorPrintedOverACopiedRowIsCopiedAsANewRow) {
    Build build(60, 30);
    build.Fill(40);  // scrolls
    const int row = build.console.cursor_row();
    build.console.MoveCursor(row - 3);
    build.console.Print("main.c:7: error: x");
    build.console.MoveCursor(row);
    build.Look();
    build.Lines(2);
    build.Look();
    std::vector<std::string> expected = build.printed;
    expected.insert(expected.end() - 2, "main.c:7: error: x");
    EXPECT_EQ(Rows(build.text), expected);
}

TEST(ConsoleFollower, AClearedBufferIsANewStartNotALoss) {
    Build build(60, 30);
    build.Lines(20);
    build.Look();
    build.Lines(25);  // scrolls
    build.Look();
    build.console.Clear();  // `cls`
    build.Lines(15);
    build.Look();
    build.Lines(10);
    build.Look();
    EXPECT_EQ(Rows(build.text), build.printed);
    EXPECT_EQ(build.follower.gaps(), 0);
}

TEST(ConsoleFollower, AResizeThatKeepsTheTextCopiesNothingTwiceAndOneThatClearsItIsANewStart) {
    for (const bool keep : {true, false}) {
        Build build(120, 40);
        build.Fill(60);  // scrolls
        build.console.Resize(80, 40, keep);  // `mode con cols=80`
        build.Lines(10);
        build.Look();
        for (int i = 0; i < 30; ++i) {
            build.Lines(3);
            build.Look();
        }
        EXPECT_EQ(Rows(build.text), build.printed) << (keep ? "kept" : "cleared");
        EXPECT_EQ(build.follower.gaps(), 0);
    }
}

TEST(ConsoleFollower, RecolouringTheWholeConsoleKeepsThePlace) {
    // cmd's `color` erases every mark and leaves the text: between looks, and between a look's read
    // and its mark's write.
    Build build(80, 60);
    std::mt19937 random(11);
    int recolours = 0;
    build.console.before_write = [&] {
        if (std::uniform_int_distribution<int>(0, 4)(random) == 0) {
            build.console.Recolour(static_cast<std::uint16_t>(0x10 + (++recolours % 0x70)));
        }
    };
    for (int look = 0; look < 300; ++look) {
        build.Lines(std::uniform_int_distribution<int>(0, 20)(random));
        if (look % 10 == 0) build.console.Recolour(static_cast<std::uint16_t>(0x1E + (look % 0x40)));
        build.Look();
    }
    build.console.before_write = nullptr;
    build.Look();
    EXPECT_GT(recolours, 10);
    EXPECT_EQ(Rows(build.text), build.printed);
    EXPECT_EQ(build.follower.gaps(), 0);
}

TEST(ConsoleFollower, FailedCallsLoseNothingThatCanStillBeRead) {
    Build build(60, 30);
    build.Lines(20);
    build.Look();
    // Marks cannot be written for a while: the copied rows' text keeps the place while the buffer scrolls.
    build.console.fail_writes = true;
    for (int i = 0; i < 6; ++i) {
        build.Lines(5);
        build.Look();
    }
    build.console.fail_writes = false;
    // A look that cannot read copies nothing and leaves the follower where it was.
    build.Lines(5);
    build.console.fail_reads = true;
    EXPECT_FALSE(build.follower.Look(build.text, build.cursor));
    build.console.fail_reads = false;
    build.console.fail_geometry = true;
    EXPECT_FALSE(build.follower.Look(build.text, build.cursor));
    build.console.fail_geometry = false;
    for (int i = 0; i < 10; ++i) {
        build.Lines(i == 0 ? 4 : 20);
        build.Look();
    }
    EXPECT_EQ(Rows(build.text), build.printed);
    EXPECT_EQ(build.follower.gaps(), 0);
}

TEST(ConsoleFollower, NoMarkEverWrittenStillFollowsDistinctRows) {
    Build build(60, 30);
    build.console.fail_writes = true;
    std::mt19937 random(5);
    for (int look = 0; look < 300; ++look) {
        build.Lines(std::uniform_int_distribution<int>(0, 12)(random));
        build.Look();
    }
    EXPECT_EQ(Rows(build.text), build.printed);
    EXPECT_EQ(build.follower.gaps(), 0);
}

// What a row's cells become in the window.
struct FinishCase {
    const char* name;
    std::string cells;
    std::string row;
};

void PrintTo(const FinishCase& c, std::ostream* os) { *os << c.name; }

class FinishedRows : public testing::TestWithParam<FinishCase> {};

TEST_P(FinishedRows, ReadAsTheUserSeesThem) {
    const FinishCase& c = GetParam();
    std::string text;
    AppendFinishedRow(c.cells, text);
    EXPECT_EQ(text, c.row + "\r");
}

INSTANTIATE_TEST_SUITE_P(
    Cells, FinishedRows,
    testing::Values(FinishCase{"GccColour",
                               "\x1b[01m\x1b[Kmain.c:3:5:\x1b[m\x1b[K \x1b[01;31m\x1b[Kerror: \x1b[m\x1b[K'b' undeclared   ",
                               "main.c:3:5: error: 'b' undeclared"},
                    FinishCase{"NulCellIsABlank", std::string("a\0b:1: error: x", 15), "a b:1: error: x"},
                    FinishCase{"LoneEscTakesOnlyItself", "main.c:1: \x1b" "error: x", "main.c:1: error: x"},
                    FinishCase{"OscProgress", "\x1b]9;4;3;\x07" "Build succeeded\x1b]9;4;0;\x1b\\", "Build succeeded"},
                    FinishCase{"TrailingBlanksAndControlsCut", "done \t  ", "done"}),
    [](const testing::TestParamInfo<FinishCase>& info) { return std::string(info.param.name); });

TEST(ConsoleFollower, ANulCellDoesNotCutItsRow) {
    Build build(40, 20);
    build.console.Print("left");
    build.console.SetCell(1, 4, '\0');
    build.console.PrintLine("");
    build.console.MoveCursor(1, 5);
    build.console.PrintLine("right");
    build.Look();
    EXPECT_EQ(build.text, "left right\r");
}

TEST(Mark, CarriesItsIdInAttributesNoColourOutputProduces) {
    for (const std::uint32_t id : {1u, 0xA5u, 0x123456u, 0xFFFFFFu}) {
        std::uint16_t cells[Mark::kCells];
        Mark::Encode(id, cells);
        EXPECT_EQ(Mark::Decode(cells), id);
        for (const std::uint16_t cell : cells) {
            EXPECT_EQ(cell & 0x0300, 0) << "a double-width bit";
            EXPECT_EQ(cell & 0xC000, 0) << "reverse or underscore, which colour sequences set";
        }
        // One cell recoloured (the build printed over it): no mark.
        cells[2] = static_cast<std::uint16_t>((cells[2] & 0xFF) | 0x0007);
        EXPECT_FALSE(Mark::Decode(cells).has_value());
    }
    // Every attribute a colour sequence can give (16 x 16 colours, reverse, underscore) is no mark.
    for (unsigned a = 0; a < 0x100; ++a) {
        for (const unsigned extra : {0x0000u, 0x4000u, 0x8000u, 0xC000u}) {
            const std::uint16_t cell = static_cast<std::uint16_t>(a | extra);
            const std::uint16_t cells[Mark::kCells] = {cell, cell, cell, cell};
            EXPECT_FALSE(Mark::Decode(cells).has_value()) << a;
        }
    }
}

struct WatchStep {
    std::uint64_t at_ms;
    std::vector<std::uint32_t> clients;
    bool interpreters_only;
    bool at_prompt;
    bool over;
};

}  // namespace
}  // namespace zivrel
