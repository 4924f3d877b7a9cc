// Numbering the output window's text into lines as the window's own line reads give them.
#include "errors/output_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace zivrel {
namespace {

// Checks the splitter first on its own and then against a simulated window. Table rows feed raw
// text to SplitOutputText and compare the resulting lines and flags, and separate tests cover the
// longest-line index and the NUL flag. The second table passes a split to SplitMatchesWindow with
// a line count and a reader callback, which must accept the split only if the window numbers its
// lines the same way. Both halves share this capacity, the longest line kept: 511 characters stay
// whole, a 512th is dropped.
constexpr std::size_t kCapacity = 511;

std::vector<std::string> Lines(const SplitOutput& split) {
    return std::vector<std::string>(split.lines.begin(), split.lines.end());
}

struct SplitRow {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
    // Rows that leave this out expect the flag to stay false, so a lone CR, a lone LF or LF then
    // CR must not raise it.
    bool cr_cr_lf = false;
};

// googletest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of its long text.
void PrintTo(const SplitRow& row, std::ostream* os) { *os << row.name; }

class SplitOutputTextTest : public testing::TestWithParam<SplitRow> {};

TEST_P(SplitOutputTextTest, NumbersLinesAsTheWindow) {
    const SplitOutput split = SplitOutputText(GetParam().text, kCapacity);
    EXPECT_EQ(Lines(split), GetParam().lines);
    EXPECT_EQ(split.has_cr_cr_lf, GetParam().cr_cr_lf);
    EXPECT_FALSE(split.has_nul);
}

const std::string k511(511, 'a');
// The final 'c' is the one character past the capacity, so a cut that is off by one shows up in
// the compared line.
const std::string k512 = std::string(511, 'b') + "c";
const std::string k2000(2000, 'd');

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, SplitOutputTextTest, testing::Values(
    SplitRow{"Empty", "", {""}},
    SplitRow{"NoBreak", "abc", {"abc"}},
    SplitRow{"CrLf", "a\r\nb", {"a", "b"}},
    SplitRow{"LoneCr", "a\rb", {"a", "b"}},
    SplitRow{"LoneLf", "a\nb", {"a", "b"}},
    SplitRow{"LfThenCr", "a\n\rb", {"a", "", "b"}},
    SplitRow{"EveryKindMixed", "w\rx\ny\r\nz", {"w", "x", "y", "z"}},
    SplitRow{"EmptyLines", "\r\n\r\n\n\r", {"", "", "", "", ""}},
    SplitRow{"TrailingCrLfGivesAnEmptyLastLine", "a\r\n", {"a", ""}},
    SplitRow{"TrailingLoneCr", "a\r", {"a", ""}},
    SplitRow{"CrCrLfIsTwoBreaksAndFlagged", "a\r\r\nb", {"a", "", "b"}, true},
    SplitRow{"LineOf511Kept", k511 + "\r\nx", {k511, "x"}},
    SplitRow{"LineOf512CutTo511", k512 + "\r\nx", {std::string(511, 'b'), "x"}},
    SplitRow{"LongLineCutAndTheNextStillItsOwn", k2000 + "\ny\rz", {std::string(511, 'd'), "y", "z"}},
    SplitRow{"LongLastLineWithoutBreak", "x\r\n" + k2000, {"x", std::string(511, 'd')}}
), [](const testing::TestParamInfo<SplitRow>& info) { return std::string(info.param.name); });
// clang-format on

TEST(SplitOutputText, FindsTheLongestLineByItsLengthBeforeTheCut) {
    // 600 and 520 both cut to 511: the first of the longest is the 600.
    const std::string text =
        "ab\r\n" + std::string(520, 'x') + "\r\n" + std::string(600, 'y') + "\r\n" + std::string(600, 'z') + "\r\nq";
    EXPECT_EQ(SplitOutputText(text, kCapacity).longest, 2u);
    EXPECT_EQ(SplitOutputText("", kCapacity).longest, 0u);
}

TEST(SplitOutputText, FlagsANul) {
    // The explicit length of 6 is needed: built from the literal alone, the string would end at
    // the NUL and hold just "a".
    const std::string text("a\0b\r\nc", 6);
    EXPECT_TRUE(SplitOutputText(text, kCapacity).has_nul);
}

// A window that numbers its lines as `lines` (each already cut as its line read cuts it).
struct FakeWindow {
    std::vector<std::string> lines;
    // Every index asked for, failed reads included, so a test can count the calls.
    std::vector<std::size_t> read;
    // The callback captures this, so the window must outlive it. Past the last line it returns
    // false and leaves `line` untouched.
    ReadWindowLine Reader() {
        return [this](std::size_t index, std::string& line) {
            read.push_back(index);
            if (index >= lines.size()) return false;
            line = lines[index];
            return true;
        };
    }
};

struct MatchRow {
    const char* name;
    std::string text;
    std::vector<std::string> window;  // the window's own lines
    bool matches;
};

void PrintTo(const MatchRow& row, std::ostream* os) { *os << row.name; }

class SplitMatchesWindowTest : public testing::TestWithParam<MatchRow> {};

TEST_P(SplitMatchesWindowTest, AcceptsOnlyTheWindowsOwnNumbering) {
    FakeWindow window{GetParam().window, {}};
    const SplitOutput split = SplitOutputText(GetParam().text, kCapacity);
    EXPECT_EQ(SplitMatchesWindow(split, window.lines.size(), window.Reader()), GetParam().matches);
    // The limit holds for the five-line row too, where only index 2 differs, so that line must be
    // among the few read.
    EXPECT_LE(window.read.size(), 3u) << "a check costs a few line reads, not one per line";
}

// Cut at 10 it makes three pieces, so that window has 5 lines against the split's 3. Cut at 15,
// with "a" and "b" joined, both have 4 and only the contents can tell them apart.
const std::string kLong(30, 'L');

// clang-format off
INSTANTIATE_TEST_SUITE_P(Windows, SplitMatchesWindowTest, testing::Values(
    MatchRow{"SameLines", "a\r\nb\rc\nd", {"a", "b", "c", "d"}, true},
    MatchRow{"EmptyWindow", "", {""}, true},
    MatchRow{"LongLinesCutAlike", k2000 + "\r\n", {std::string(511, 'd'), ""}, true},
    // A window that wraps at 10 characters numbers one line more.
    MatchRow{"WrappedCountDiffers", "a\r\n" + kLong + "\r\nb", {"a", kLong.substr(0, 10), kLong.substr(10, 10), kLong.substr(20), "b"}, false},
    // Wrapped the long line and joined two others: the count agrees, the longest line does not.
    MatchRow{"SameCountLongestDiffers", "a\r\nb\r\n" + kLong + "\r\nc", {"ab", kLong.substr(0, 15), kLong.substr(15), "c"}, false},
    MatchRow{"SameCountLastDiffers", "a\r\nb\r\nc", {"a", "b", "c "}, false},
    MatchRow{"SameCountMiddleDiffers", "aaaa\r\nb\r\nc\r\nd\r\ne", {"aaaa", "b", "x", "d", "e"}, false},
    MatchRow{"CrCrLfNeverInBulk", "a\r\r\nb", {"a", "", "b"}, false}
), [](const testing::TestParamInfo<MatchRow>& info) { return std::string(info.param.name); });
// clang-format on

TEST(SplitMatchesWindow, AFailedLineReadIsADisagreement) {
    // The count of 2 agrees with the split, so the refusal has to come from the failed read.
    const SplitOutput split = SplitOutputText("a\r\nb", kCapacity);
    EXPECT_FALSE(SplitMatchesWindow(split, 2, [](std::size_t, std::string&) { return false; }));
}

}  // namespace
}  // namespace zivrel
