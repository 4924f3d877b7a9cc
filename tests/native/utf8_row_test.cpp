// Console rows printed in UTF-8 or in code page 1252, through the conversion to the ANSI code page.
#include "text/utf8_row.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/native/visible.h"

namespace zivrel {
namespace {

struct RowCase {
    const char* name;
    std::string row;
    std::string expected;  // what the row becomes; the same as row when it stays
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << '\'' << Visible(c.row) << '\''; }

class AnsiFromUtf8RowTest : public testing::TestWithParam<RowCase> {};

TEST_P(AnsiFromUtf8RowTest, ConvertsOnlyUtf8Rows) {
    std::string row = GetParam().row;
    const bool converted = AnsiFromUtf8Row(row, EncodeCp1252);
    EXPECT_EQ(Visible(row), Visible(GetParam().expected));
    EXPECT_EQ(converted, GetParam().row != GetParam().expected);
}

std::string CaseName(const testing::TestParamInfo<RowCase>& info) { return info.param.name; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Utf8, AnsiFromUtf8RowTest, testing::Values(
    RowCase{"GccQuotes", "src/und.c:4:16: error: \xE2\x80\x98" "b\xE2\x80\x99 undeclared",
            "src/und.c:4:16: error: \x91" "b\x92 undeclared"},
    RowCase{"AccentedName", "gr\xC3\xBCn.c:18: error: x", "gr\xFCn.c:18: error: x"},
    RowCase{"CmakeBullets", "\xE2\x80\xA2 caf\xC3\xA9 \xE2\x80\x93 \xE2\x82\xAC" "5 \xE2\x80\xA6",
            "\x95 caf\xE9 \x96 \x80" "5 \x85"},
    RowCase{"UndefinedBytesOfThePage", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", "\x81\x8D\x8F\x90\x9D"},
    // Best fit: the base letter, the ASCII dash or the ASCII form; '?' where there is none.
    RowCase{"LatinExtendedA", "\xC5\x81\xC3\xB3" "d\xC5\xBA \xC4\x81 \xC4\xB1 \xC5\x92", "L\xF3" "dz a i \x8C"},
    RowCase{"Minus", "x \xE2\x88\x92 1 \xE2\x80\x90 \xE2\x80\xB2", "x - 1 - '"},
    RowCase{"Fullwidth", "\xEF\xBC\xA1\xEF\xBD\x9A\xEF\xBC\x81", "Az!"},
    RowCase{"NoFit", "\xE4\xB8\xAD\xE6\x96\x87.c:3: error: \xF0\x9F\x98\x80", "??.c:3: error: ?"},
    RowCase{"Ligature", "\xC4\xB2", "?"}),
    CaseName);
// clang-format on

// Rows that stay as they are: code page 1252 text, ASCII, and bytes that are not well-formed UTF-8.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Stays, AnsiFromUtf8RowTest, testing::Values(
    RowCase{"Ascii", "main.c:3: error: x", "main.c:3: error: x"},
    RowCase{"Empty", "", ""},
    RowCase{"AnsiName", "gr\xFCn.c:18: error: x", "gr\xFCn.c:18: error: x"},
    RowCase{"AnsiQuotes", "\x93quoted\x94 and \x91single\x92", "\x93quoted\x94 and \x91single\x92"},
    RowCase{"AnsiWords", "Gr\xFC\xDF" "e, na\xEFve, \xA9 2024, \x80 5, \xBD", "Gr\xFC\xDF" "e, na\xEFve, \xA9 2024, \x80 5, \xBD"},
    // A UTF-8 character beside an ANSI one: the row is not UTF-8 as a whole.
    RowCase{"MixedInOneRow", "caf\xE9 \xE2\x80\x98x\xE2\x80\x99", "caf\xE9 \xE2\x80\x98x\xE2\x80\x99"},
    RowCase{"Overlong", "\xC0\xAF \xE0\x80\xAF \xC3\xBC", "\xC0\xAF \xE0\x80\xAF \xC3\xBC"},
    RowCase{"Surrogate", "\xED\xA0\x80 \xC3\xBC", "\xED\xA0\x80 \xC3\xBC"},
    RowCase{"PastTheLastCodePoint", "\xF4\x90\x80\x80 \xC3\xBC", "\xF4\x90\x80\x80 \xC3\xBC"},
    RowCase{"LeadWithoutFollower", "a\xC3" "b \xC3\xBC", "a\xC3" "b \xC3\xBC"},
    RowCase{"FollowerTooMany", "\xC3\xBC\xBC", "\xC3\xBC\xBC"},
    RowCase{"FourFollowersAtTheStart", "\x80\x80\x80\x80\xC3\xBC", "\x80\x80\x80\x80\xC3\xBC"},
    RowCase{"OnlyACutOffCharacter", "caf\xC3", "caf\xC3"}),
    CaseName);
// clang-format on

// A line longer than the console's width wraps, and may wrap inside a character: its first bytes end
// one row, the rest start the next. The character becomes one '?' where it began.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Wrapped, AnsiFromUtf8RowTest, testing::Values(
    RowCase{"FirstRowWithOtherUtf8", "\xE2\x80\x98" "aaa\xE2", "\x91" "aaa?"},
    RowCase{"FirstRowTwoOfThreeBytes", "\xC3\xBC" "aaa\xE2\x80", "\xFC" "aaa?"},
    RowCase{"SecondRowWithOtherUtf8", "\x80\x98x\xE2\x80\x99 end", "x\x92 end"},
    RowCase{"SecondRowLastByteOfFour", "\x80" "ab \xC3\xBC", "ab \xFC"},
    // Without a whole character of its own a part cannot tell UTF-8 from ANSI: it stays.
    RowCase{"FirstRowNothingElse", "aaa\xE2\x80", "aaa\xE2\x80"},
    RowCase{"SecondRowNothingElse", "\x80\x98x end", "\x80\x98x end"}),
    CaseName);
// clang-format on

// Code page 1252 text that happens to be well-formed UTF-8 is taken as UTF-8: a capital from Â to ß
// directly followed by one of 0x80-0xBF (a symbol or punctuation mark), or longer runs such as "â€™".
// That is what UTF-8 read as code page 1252 looks like; written on purpose it is rare.
// clang-format off
INSTANTIATE_TEST_SUITE_P(AccidentalUtf8, AnsiFromUtf8RowTest, testing::Values(
    RowCase{"CapitalAThenCopyright", "\xC3\xA9", "\xE9"},
    RowCase{"CircumflexAThenPound", "\xC2\xA3" "5", "\xA3" "5"},
    RowCase{"QuoteApostrophe", "it\xE2\x80\x99s", "it\x92s"},
    // A row that starts with a symbol 0x80-0xBF reads it as the end of a wrapped character.
    RowCase{"GuillemetsAroundCapital", "\xAB\xC9\xBB x", "? x"}),
    CaseName);
// clang-format on

// Every byte above 0x7F, written in code page 1252, comes back as itself, wherever it stands in a row.
TEST(AnsiFromUtf8Row, EveryHighByteOfTheAnsiPageStays) {
    std::string all;
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string c(1, static_cast<char>(b));
        all += c;
        for (const std::string& row : {c, "a" + c + "b", c + " end", "start " + c, c + c, "x" + c + "\xC3\xBC"}) {
            std::string converted = row;
            EXPECT_FALSE(AnsiFromUtf8Row(converted, EncodeCp1252)) << Visible(row);
            EXPECT_EQ(converted, row) << Visible(row);
        }
    }
    std::string converted = all;
    EXPECT_FALSE(AnsiFromUtf8Row(converted, EncodeCp1252));
    EXPECT_EQ(converted, all);
}

// Every character of code page 1252 above 0x7F, printed in UTF-8, becomes its byte.
TEST(AnsiFromUtf8Row, EveryCharacterOfThePageInUtf8BecomesItsByte) {
    const char* const high[32] = {
        "€",        "\xC2\x81", "‚", "ƒ", "„", "…", "†", "‡", "ˆ", "‰", "Š", "‹", "Œ", "\xC2\x8D", "Ž", "\xC2\x8F",
        "\xC2\x90", "‘",        "’", "“", "”", "•", "–", "—", "˜", "™", "š", "›", "œ", "\xC2\x9D", "ž", "Ÿ"};
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::string utf8;
        if (b < 0xA0) {
            utf8 = high[b - 0x80];
        } else {
            utf8 += static_cast<char>(0xC0 | (b >> 6));
            utf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
        std::string row = "[" + utf8 + "]";
        EXPECT_TRUE(AnsiFromUtf8Row(row, EncodeCp1252)) << std::hex << b;
        EXPECT_EQ(row, "[" + std::string(1, static_cast<char>(b)) + "]") << std::hex << b;
    }
}

TEST(AnsiFromUtf8Row, WithoutAnEncoderNothingIsConverted) {
    std::string row = "gr\xC3\xBCn.c";
    EXPECT_FALSE(AnsiFromUtf8Row(row, nullptr));
    EXPECT_EQ(row, "gr\xC3\xBCn.c");
}

}  // namespace
}  // namespace zivrel
