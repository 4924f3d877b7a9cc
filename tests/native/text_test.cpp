// The text routines: bounds, folding, number and field parsing, trimming and path cuts.
#include "text/text.h"

#include <gtest/gtest.h>

#include "tests/native/exact.h"
#include "tests/native/visible.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zivrel {
namespace {

// A destination of exactly `size` bytes, followed by guard bytes that no bounded routine may touch.
// The bytes inside start as 0x7E so that a missing terminator shows as stray text.
class GuardedBuffer {
public:
    // An overrun of up to this many bytes lands in memory the vector owns, where GuardIntact can
    // report it as a plain test failure instead of a corrupted heap.
    static constexpr std::size_t kGuard = 16;
    // Unsigned, because 0xA5 is above 127 and would turn negative in a signed char; GuardIntact
    // casts the stored bytes back before comparing.
    static constexpr unsigned char kGuardByte = 0xA5;

    // The whole vector is filled first and the guard is then written over its tail. A size of 0 is
    // allowed and leaves nothing but guard, so data() then points straight at the first guard
    // byte.
    explicit GuardedBuffer(std::size_t size) : size_(size), bytes_(size + kGuard, '\x7E') {
        std::memset(bytes_.data() + size, kGuardByte, kGuard);
    }
    // Starts the buffer off with a string already in it. The text and its terminator must fit in
    // size, or this copy would itself overwrite the guard: "abcd" needs a size of at least 5.
    GuardedBuffer(std::size_t size, const std::string& text) : GuardedBuffer(size) {
        std::memcpy(bytes_.data(), text.c_str(), text.size() + 1);
    }

    char* data() { return bytes_.data(); }
    // Reads up to the first zero byte, so it may be called only once a terminator has been
    // written. A buffer of size 0 has no room for one, which is why the zero-size test looks at
    // the guard alone.
    std::string Text() const { return std::string(bytes_.data()); }
    // Compares the bytes from size_ to the end of the vector. It sees only writes that changed a
    // guard byte; it says nothing about the bytes inside the destination.
    bool GuardIntact() const {
        for (std::size_t i = size_; i < bytes_.size(); ++i) {
            if (static_cast<unsigned char>(bytes_[i]) != kGuardByte) return false;
        }
        return true;
    }

private:
    std::size_t size_;
    std::vector<char> bytes_;
};

// ---------------------------------------------------------------- CopyBounded

struct CopyCase {
    const char* source;
    // The full size of the destination, terminator included, so at most n - 1 characters of source
    // arrive.
    std::size_t n;
    const char* expected;
};

// Googletest uses this operator to show the parameter of a failing case. It must stay in the same
// namespace as CopyCase to be found.
std::ostream& operator<<(std::ostream& os, const CopyCase& c) {
    return os << '"' << Visible(c.source) << "\" n=" << c.n;
}

class CopyBoundedTest : public testing::TestWithParam<CopyCase> {};

// With n = 4, "abcd" keeps three characters and the fourth byte takes the terminator, giving
// "abc". With n = 1 only the terminator fits and the result is empty.
TEST_P(CopyBoundedTest, CopiesAtMostNMinusOneAndTerminates) {
    const CopyCase& c = GetParam();
    // The buffer is exactly as long as the size passed on, so the first byte written beyond the
    // limit already damages the guard.
    GuardedBuffer dst(c.n);
    CopyBounded(dst.data(), c.source, c.n);
    EXPECT_EQ(dst.Text(), c.expected);
    EXPECT_TRUE(dst.GuardIntact()) << "wrote at or past dst[n]";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Text, CopyBoundedTest,
                         testing::Values(CopyCase{"abcdef", 4, "abc"},  //
                                         CopyCase{"ab", 4, "ab"},       //
                                         CopyCase{"abc", 4, "abc"},     // exactly fills
                                         CopyCase{"abcd", 4, "abc"},    // one too many
                                         CopyCase{"", 4, ""},           //
                                         CopyCase{"abc", 1, ""},        // room for the terminator only
                                         CopyCase{"\xE9\xFF", 3, "\xE9\xFF"}));
// clang-format on

TEST(CopyBoundedZero, WritesNothing) {
    GuardedBuffer dst(0);
    // With n = 0 not even a terminator may be written. Any write to dst[0] would hit the guard.
    CopyBounded(dst.data(), "abc", 0);
    EXPECT_TRUE(dst.GuardIntact());
}

// ---------------------------------------------------------------- AppendBounded

struct AppendCase {
    const char* initial;
    const char* source;
    // The size of the whole destination, not the room left after the initial text.
    std::size_t size;
    const char* expected;
    // False as soon as one character of source is lost. Appending an empty string to a full buffer
    // is still complete, since nothing was cut.
    bool complete;
};

std::ostream& operator<<(std::ostream& os, const AppendCase& c) {
    return os << '"' << Visible(c.initial) << "\" + \"" << Visible(c.source) << "\" size=" << c.size;
}

class AppendBoundedTest : public testing::TestWithParam<AppendCase> {};

// For "ab" plus "cde" in 5 bytes, two bytes are taken and one is reserved for the terminator, so
// two of the three new characters fit. The result is "abcd" and the return value false.
TEST_P(AppendBoundedTest, AppendsWithinSizeAndTellsWhenCut) {
    const AppendCase& c = GetParam();
    // The constructor needs each initial text to fit in the size with its terminator; the fullest
    // row, "abcd" in 5 bytes, just does.
    GuardedBuffer dst(c.size, c.initial);
    EXPECT_EQ(AppendBounded(dst.data(), c.source, c.size), c.complete);
    EXPECT_EQ(dst.Text(), c.expected);
    EXPECT_TRUE(dst.GuardIntact()) << "wrote past dst[size - 1]";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Text, AppendBoundedTest,
                         testing::Values(AppendCase{"ab", "cd", 8, "abcd", true},
                                         AppendCase{"ab", "cd", 5, "abcd", true},  // exactly fills
                                         AppendCase{"ab", "cde", 5, "abcd", false},
                                         AppendCase{"ab", "cdefgh", 5, "abcd", false},
                                         AppendCase{"abcd", "x", 5, "abcd", false},  // already full
                                         AppendCase{"abcd", "", 5, "abcd", true},
                                         AppendCase{"", "xyz", 3, "xy", false},
                                         AppendCase{"", "", 1, "", true}));
// clang-format on

// ---------------------------------------------------------------- FindTextNoCase

struct FindCase {
    const char* text;
    const char* pattern;
    // The zero-based index of the first match, or -1 for none. An empty pattern matches at 0, even
    // in an empty text.
    int expected;
};

std::ostream& operator<<(std::ostream& os, const FindCase& c) {
    return os << '"' << Visible(c.pattern) << "\" in \"" << Visible(c.text) << '"';
}

class FindTextNoCaseTest : public testing::TestWithParam<FindCase> {};

// In "aab" the pattern "AB" matches one letter at index 0 and then fails, so the search has to
// start over at index 1 and not after the letters already compared. Folding is limited to A-Z and
// a-z: flipping the bit worth 32 without checking for a letter would wrongly make "[" equal "{".
TEST_P(FindTextNoCaseTest, FirstPositionFoldingOnlyLetters) {
    const FindCase& c = GetParam();
    auto text = ExactCopy(c.text);
    auto pattern = ExactCopy(c.pattern);
    EXPECT_EQ(FindTextNoCase(text.get(), pattern.get()), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Text, FindTextNoCaseTest,
    testing::Values(FindCase{"make: Entering directory x", "entering DIRECTORY", 6},
                    FindCase{"ab", "abc", -1},        // pattern runs past the text
                    FindCase{"abc", "", 0},           //
                    FindCase{"", "", 0},              //
                    FindCase{"", "a", -1},            //
                    FindCase{"xabcABC", "ABC", 1},    // the first of two
                    FindCase{"aab", "AB", 1},         // a partial match before the real one
                    FindCase{"abc", "C", 2},          // at the very end
                    FindCase{"[", "{", -1},           // differ by 32 but are not letters
                    FindCase{"{", "[", -1},           //
                    FindCase{"@", "`", -1},           //
                    FindCase{"\xC9", "\xE9", -1},     // 8-bit letters are not folded
                    FindCase{"\xC3\xA9", "\xC3\x89", -1},
                    FindCase{"x\xFF" "a", "\xFF" "A", 1},
                    FindCase{"a\xE9" "b", "\xE9" "B", 1}));
// clang-format on

// ---------------------------------------------------------------- CompareExact

struct CompareCase {
    const char* a;
    const char* b;
    // The exact return value, not just its sign.
    int expected;
};

std::ostream& operator<<(std::ostream& os, const CompareCase& c) {
    return os << '"' << Visible(c.a) << "\" vs \"" << Visible(c.b) << '"';
}

class CompareExactTest : public testing::TestWithParam<CompareCase> {};

// Bytes are taken as signed and the difference is cut to 8 bits. "\xFF" against "\x01" is -1 - 1 =
// -2. "\x80" against "\x01" is -128 - 1 = -129, which wraps to 127. The sign is therefore no
// dependable order once bytes above 127 occur; only zero has a plain meaning, that the strings are
// equal.
TEST_P(CompareExactTest, SignedEightBitDifferenceOfFirstDifferingBytes) {
    const CompareCase& c = GetParam();
    auto a = ExactCopy(c.a);
    auto b = ExactCopy(c.b);
    EXPECT_EQ(CompareExact(a.get(), b.get()), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Text, CompareExactTest,
                         testing::Values(CompareCase{"abc", "abc", 0},  //
                                         CompareCase{"", "", 0},        //
                                         CompareCase{"a", "b", -1},     //
                                         CompareCase{"ab", "a", 98},    // 'b' against the terminator
                                         CompareCase{"a", "ab", -98},   //
                                         CompareCase{"A", "a", -32},    // letter case counts
                                         CompareCase{"\xFF", "\x01", -2},
                                         CompareCase{"\x01", "\xFF", 2},
                                         CompareCase{"x\x80", "x\x01", 127}));
// clang-format on

// ---------------------------------------------------------------- ParseInteger

struct ParseCase {
    // Both number parsers use this row type, each with its own table, because they differ on
    // values that do not fit.
    const char* text;
    std::int32_t expected;
};

std::ostream& operator<<(std::ostream& os, const ParseCase& c) { return os << '"' << Visible(c.text) << '"'; }

class ParseIntegerTest : public testing::TestWithParam<ParseCase> {};

// Parsing stops at the first character that is not a digit, and no digits at all give 0. Overflow
// keeps the low 32 bits: 4294967297 is 2^32 + 1 and yields 1, while 2147483648 becomes INT32_MIN.
// A caller cannot tell "0" from text without a number.
TEST_P(ParseIntegerTest, OptionalMinusThenDigitsWrappingIn32Bits) {
    auto text = ExactCopy(GetParam().text);
    EXPECT_EQ(ParseInteger(text.get()), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Text, ParseIntegerTest,
                         testing::Values(ParseCase{"123", 123},          //
                                         ParseCase{"-12x", -12},         //
                                         ParseCase{" 12", 0},            // blanks are not skipped
                                         ParseCase{"\t12", 0},           //
                                         ParseCase{"--5", 0},            //
                                         ParseCase{"+5", 0},             // no plus sign
                                         ParseCase{"-", 0},              //
                                         ParseCase{"", 0},               //
                                         ParseCase{"12 34", 12},         //
                                         ParseCase{"007", 7},            //
                                         ParseCase{"2147483647", 2147483647},
                                         ParseCase{"2147483648", INT32_MIN},
                                         ParseCase{"-2147483648", INT32_MIN},
                                         ParseCase{"4294967297", 1},
                                         ParseCase{"-4294967297", -1},
                                         ParseCase{"99999999999999999999", 1661992959}));
// clang-format on

class ParseLineNumberTest : public testing::TestWithParam<ParseCase> {};

// Where ParseInteger wraps, this parser answers 0, so an oversized number cannot pass for a small,
// plausible line. The limit is on the magnitude: "-2147483648" would fit in 32 bits and still
// gives 0. Leading zeros do not count towards it, so twenty digits ending in 12 are read as 12.
TEST_P(ParseLineNumberTest, ANumberPast31BitsIsNone) {
    auto text = ExactCopy(GetParam().text);
    EXPECT_EQ(ParseLineNumber(text.get()), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Text, ParseLineNumberTest,
                         testing::Values(ParseCase{"12: error", 12},     //
                                         ParseCase{"-3", -3},            //
                                         ParseCase{"", 0},               //
                                         ParseCase{"x", 0},              //
                                         ParseCase{"2147483647", 2147483647},
                                         ParseCase{"-2147483647", -2147483647},
                                         ParseCase{"2147483648", 0},     // would wrap to a negative
                                         ParseCase{"-2147483648", 0},    //
                                         ParseCase{"4294967298", 0},     // would wrap to 2
                                         ParseCase{"21474836470", 0},    //
                                         ParseCase{"00000000000000000012", 12},
                                         ParseCase{"99999999999999999999", 0}));
// clang-format on

// ---------------------------------------------------------------- TakeNumberField / TakeTextField

struct NumberFieldCase {
    const char* text;
    // Returned only when the whole list is empty. A field that is present but has no digits gives
    // 0.
    std::int32_t fallback;
    std::int32_t expected;
    // What must remain in the buffer after the call, so that the next call reads the next field.
    const char* rest;
};

std::ostream& operator<<(std::ostream& os, const NumberFieldCase& c) { return os << '"' << Visible(c.text) << '"'; }

class TakeNumberFieldTest : public testing::TestWithParam<NumberFieldCase> {};

// The number and the field end at different places. In "5x,y,z" the digits stop at x, but
// everything through the comma is removed and "y,z" remains. In "12,," just one comma goes, so the
// rest is "," and the next read would find an empty field.
TEST_P(TakeNumberFieldTest, ReturnsNumberAndDropsFieldWithItsComma) {
    const NumberFieldCase& c = GetParam();
    auto s = ExactCopy(c.text);
    // The call edits the list in place, so the remainder can be checked only after it.
    EXPECT_EQ(TakeNumberField(s.get(), c.fallback), c.expected);
    EXPECT_STREQ(s.get(), c.rest);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Text, TakeNumberFieldTest,
                         testing::Values(NumberFieldCase{"2,error,1", 1, 2, "error,1"},
                                         NumberFieldCase{"", 1, 1, ""},  // the fallback
                                         NumberFieldCase{"17", 1, 17, ""},
                                         NumberFieldCase{",5", 1, 0, "5"},  // empty field is 0, not the fallback
                                         NumberFieldCase{"x,3", 9, 0, "3"},
                                         NumberFieldCase{"-3,a", 1, -3, "a"},
                                         NumberFieldCase{"5x,y,z", 1, 5, "y,z"},
                                         NumberFieldCase{"12,,", 1, 12, ","}));
// clang-format on

struct TextFieldCase {
    const char* text;
    const char* fallback;
    // The size of the output including its terminator. It limits what is copied, not how much of
    // the list is consumed.
    std::size_t size;
    const char* expected;
    const char* rest;
};

std::ostream& operator<<(std::ostream& os, const TextFieldCase& c) {
    return os << '"' << Visible(c.text) << "\" size=" << c.size;
}

class TakeTextFieldTest : public testing::TestWithParam<TextFieldCase> {};

// For "abcdef,gh" with 4 bytes, the output is "abc" and the list continues at "gh". Leaving "def"
// behind would make the next call take it for a field of its own. The fallback obeys the same size
// limit, and an empty field before a comma gives empty text instead of the fallback.
TEST_P(TakeTextFieldTest, CopiesFieldWithinSizeAndDropsAllOfIt) {
    const TextFieldCase& c = GetParam();
    auto s = ExactCopy(c.text);
    GuardedBuffer out(c.size);
    TakeTextField(s.get(), c.fallback, out.data(), c.size);
    EXPECT_EQ(out.Text(), c.expected);
    EXPECT_STREQ(s.get(), c.rest);
    EXPECT_TRUE(out.GuardIntact()) << "wrote past out[size - 1]";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Text, TakeTextFieldTest,
                         testing::Values(TextFieldCase{"error,1", "x", 256, "error", "1"},
                                         TextFieldCase{"abcdef", "x", 4, "abc", ""},
                                         TextFieldCase{"abcdef,gh", "x", 4, "abc", "gh"},  // cut field dropped whole
                                         TextFieldCase{"", "dflt", 256, "dflt", ""},
                                         TextFieldCase{"", "abcdef", 4, "abc", ""},  // fallback bounded too
                                         TextFieldCase{",x", "dflt", 256, "", "x"},
                                         TextFieldCase{"a,b,c", "x", 256, "a", "b,c"}));
// clang-format on

TEST(FieldList, ReadsAnErrorPatternSettingFrontToBack) {
    // Number and text reads share one buffer, so the order of the calls decides which field each
    // one sees.
    auto s = ExactCopy("0,warning,1");
    char marker[116];
    // The fallback of -1 differs from the field's 0, which shows that the value came from the
    // text.
    EXPECT_EQ(TakeNumberField(s.get(), -1), 0);
    TakeTextField(s.get(), "", marker, sizeof marker);
    EXPECT_STREQ(marker, "warning");
    EXPECT_EQ(TakeNumberField(s.get(), 1), 1);
    // The list is empty by now, and reading on is allowed: further calls just keep giving their
    // fallback.
    EXPECT_EQ(TakeNumberField(s.get(), 1), 1);  // nothing left: the fallback
}

TEST(FieldList, DropsAFrontLongerThanTheRest) {
    // The remainder moves left over the dropped field, inside the same buffer.
    std::string text = std::string(300, '7') + "," + std::string(40, 'r');
    // 300 digits, a comma and 40 letters make 341 characters. Taking the first field has to shift
    // the last 40 down by 301 places, together with the terminator.
    auto s = ExactCopy(text);
    char out[8];
    TakeTextField(s.get(), "", out, sizeof out);
    // Eight bytes hold seven digits and the terminator, although all 300 digits leave the list.
    EXPECT_STREQ(out, "7777777");
    EXPECT_EQ(std::string(s.get()), std::string(40, 'r'));
}

// ---------------------------------------------------------------- NextToken

TEST(NextToken, SkipsSpacesAndLeavesCursorOnTheStopper) {
    // The two leading and two middle spaces show that a run of spaces counts as one separator and
    // produces no empty token.
    const std::string line = "  main.c  12";
    auto text = ExactCopy(line);
    // NextToken moves this pointer itself, so successive calls walk through the line. The text
    // must outlive it.
    const char* cursor = text.get();
    GuardedBuffer out(kTokenSize);
    NextToken(cursor, out.data());
    EXPECT_EQ(out.Text(), "main.c");
    // Two spaces plus six letters: the cursor rests on the space after the token, at index 8, and
    // the next call skips it.
    EXPECT_EQ(cursor - text.get(), 8);
    NextToken(cursor, out.data());
    EXPECT_EQ(out.Text(), "12");
    // The cursor stops on the terminator and not after it; one step further would send the next
    // call outside the text.
    EXPECT_EQ(*cursor, '\0');
    // A call at the end gives an empty token and leaves the cursor where it is, so a loop can take
    // the empty token as its end.
    NextToken(cursor, out.data());
    EXPECT_EQ(out.Text(), "");
    EXPECT_EQ(*cursor, '\0');
    EXPECT_TRUE(out.GuardIntact());
}

// Only the space separates. A tab neither ends a token nor is skipped in front of one, so it shows
// up in the result.
TEST(NextToken, TabsBelongToTheToken) {
    auto text = ExactCopy("\tx\ty z");
    const char* cursor = text.get();
    char out[kTokenSize];
    NextToken(cursor, out);
    EXPECT_STREQ(out, "\tx\ty");
    NextToken(cursor, out);
    EXPECT_STREQ(out, "z");
}

TEST(NextToken, OnlySpacesGiveAnEmptyToken) {
    auto text = ExactCopy("    ");
    const char* cursor = text.get();
    // Old content makes sure that the empty result is really written and not just left over from a
    // fresh buffer.
    char out[kTokenSize] = "stale";
    NextToken(cursor, out);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(*cursor, '\0');
}

struct LongTokenCase {
    // The lengths lie on both sides of the 64-character limit: 63 and 64 stay whole, 65 and 70 are
    // split.
    std::size_t length;
    std::size_t second;  // length of the piece that follows the first 64
};

std::ostream& operator<<(std::ostream& os, const LongTokenCase& c) { return os << c.length << " characters"; }

class NextTokenLongTest : public testing::TestWithParam<LongTokenCase> {};

// A token longer than the output is not cut off but delivered in pieces. With 70 characters the
// first call returns 64 and leaves the cursor in the middle of the word, and the second returns
// the other 6. A caller that needs the whole word must allow for this.
TEST_P(NextTokenLongTest, SplitsAfter64Characters) {
    const LongTokenCase& c = GetParam();
    std::string token;
    // Running through the alphabet makes neighbouring characters differ, so a character lost or
    // repeated at the split changes the text and is noticed.
    for (std::size_t i = 0; i < c.length; ++i) token += static_cast<char>('a' + i % 26);
    // The word "end" shows what comes next when there is no second piece, as with exactly 64
    // characters.
    auto text = ExactCopy(" " + token + " end");
    const char* cursor = text.get();
    GuardedBuffer out(kTokenSize);
    NextToken(cursor, out.data());
    EXPECT_EQ(out.Text(), token.substr(0, 64));
    EXPECT_TRUE(out.GuardIntact()) << "token overran its 65 bytes";
    NextToken(cursor, out.data());
    // The test for 0 must come first: for the 63-character token, substr(64) would start beyond
    // its end and throw std::out_of_range.
    EXPECT_EQ(out.Text(), c.second == 0 ? "end" : token.substr(64));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Text, NextTokenLongTest,
                         testing::Values(LongTokenCase{63, 0}, LongTokenCase{64, 0}, LongTokenCase{65, 1},
                                         LongTokenCase{70, 6}));
// clang-format on

// ---------------------------------------------------------------- TrimRowCopy

struct TrimCase {
    const char* source;
    const char* expected;
};

std::ostream& operator<<(std::ostream& os, const TrimCase& c) { return os << '"' << Visible(c.source) << '"'; }

class TrimRowCopyTest : public testing::TestWithParam<TrimCase> {};

// Everything after the last character above the space is cut, which takes in tabs and other
// control characters as well as spaces. The comparison has to treat bytes as unsigned, or "\xE9"
// would count as negative and be cut like a blank. Blanks and control characters before that last
// character stay, as in "a\tb\t", which becomes "a\tb".
TEST_P(TrimRowCopyTest, CutsAfterLastCharacterAboveSpace) {
    const TrimCase& c = GetParam();
    auto source = ExactCopy(c.source);
    // Exactly TextLength(source) + 1 bytes, filled with non-blank bytes so a missing terminator shows.
    const std::size_t size = std::strlen(c.source) + 1;
    // The copy may need as much room as the source when nothing is cut, so this is the least a
    // caller must provide.
    GuardedBuffer dst(size);
    // Fills only the first size bytes; one more would damage the guard before the call under test.
    std::memset(dst.data(), 'Q', size);
    // The return value is the length after trimming, without the terminator. A row of blanks gives
    // 0 and an empty string.
    EXPECT_EQ(TrimRowCopy(source.get(), dst.data()), std::strlen(c.expected));
    EXPECT_EQ(dst.Text(), c.expected);
    EXPECT_TRUE(dst.GuardIntact());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Text, TrimRowCopyTest,
                         testing::Values(TrimCase{"C:\\proj>   ", "C:\\proj>"},  //
                                         TrimCase{"   \t", ""},                 //
                                         TrimCase{"\x01\x02", ""},              //
                                         TrimCase{"", ""},                      //
                                         TrimCase{"  ab \t ", "  ab"},          // leading blanks stay
                                         TrimCase{"a\tb\t", "a\tb"},            //
                                         TrimCase{"a\x01" "b\x01", "a\x01" "b"},
                                         TrimCase{"\xE9 ", "\xE9"},             // bytes 128-255 are above space
                                         TrimCase{"x \x80 ", "x \x80"},         //
                                         TrimCase{"ab\xFF", "ab\xFF"},          //
                                         TrimCase{"nothing to cut", "nothing to cut"}));
// clang-format on

// ---------------------------------------------------------------- path cuts and quotes

struct EditCase {
    // The four suites below share this row type, since each function turns one string into
    // another.
    const char* input;
    const char* expected;
};

std::ostream& operator<<(std::ostream& os, const EditCase& c) { return os << '"' << Visible(c.input) << '"'; }

// Values are bound to a suite by its class name, so each function needs its own empty fixture to
// get its own table.
class CutExtensionTest : public testing::TestWithParam<EditCase> {};
class CutLastComponentTest : public testing::TestWithParam<EditCase> {};
class StripQuotesTest : public testing::TestWithParam<EditCase> {};

// The last full stop anywhere is the cut, even if it belongs to a folder: "C:\a.b\c" becomes
// "C:\a". Text without one is left alone. WithoutFileExtension is the function to use on paths
// whose folders may contain a full stop.
TEST_P(CutExtensionTest, TerminatesAtLastFullStop) {
    auto s = ExactCopy(GetParam().input);
    CutExtension(s.get());
    EXPECT_STREQ(s.get(), GetParam().expected);
}

class WithoutFileExtensionTest : public testing::TestWithParam<EditCase> {};

// A full stop counts only after the last separator of either kind. "a.b/c.d\e.f" loses just ".f",
// and "dir.\" stays whole because nothing follows its separator. A name that is only "." still
// becomes empty.
TEST_P(WithoutFileExtensionTest, CutsOnlyTheLastComponent) {
    const std::string input = GetParam().input;
    // Works on a string and returns the result, so the input is not edited in place as it is with
    // CutExtension.
    EXPECT_EQ(WithoutFileExtension(input), GetParam().expected);
}

// The separator goes along with the component, so "C:\" becomes "C:", no longer the root of the
// drive, and "/x" becomes empty. Whichever slash comes last decides. Without a separator the text
// does not change, so a loop that climbs upwards must not wait for an empty string.
TEST_P(CutLastComponentTest, TerminatesAtLastSeparator) {
    auto s = ExactCopy(GetParam().input);
    CutLastComponent(s.get());
    EXPECT_STREQ(s.get(), GetParam().expected);
}

// The backtick, the apostrophe and the double quote all count, and the two ends need not match:
// make's "`dir'" loses both. Each end is judged separately, so "'a" loses just the front one. For
// a single quote character the two ends are the same byte, which must be removed only once.
TEST_P(StripQuotesTest, DropsOneQuoteAtEachEnd) {
    auto s = ExactCopy(GetParam().input);
    StripQuotes(s.get());
    EXPECT_STREQ(s.get(), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Text, CutExtensionTest,
                         testing::Values(EditCase{"C:\\a.b\\c", "C:\\a"},  // a dot in a directory counts
                                         EditCase{"a.b/c", "a"},           //
                                         EditCase{"dir.\\", "dir"},       //
                                         EditCase{"main.c", "main"},       //
                                         EditCase{"a.b.c", "a.b"},         //
                                         EditCase{"abc.", "abc"},          //
                                         EditCase{".", ""},                //
                                         EditCase{"abc", "abc"},           //
                                         EditCase{"", ""}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Text, WithoutFileExtensionTest,
                         testing::Values(EditCase{"C:\\a.b\\c", "C:\\a.b\\c"},  // a folder's full stop is no extension
                                         EditCase{"C:\\Users\\ann.lee\\proj\\Makefile", "C:\\Users\\ann.lee\\proj\\Makefile"},
                                         EditCase{"C:\\w\\v1.2\\Makefile", "C:\\w\\v1.2\\Makefile"},
                                         EditCase{"a.b/c", "a.b/c"},       //
                                         EditCase{"C:\\v1.2\\m.c", "C:\\v1.2\\m"},
                                         EditCase{"a.b/c.d\\e.f", "a.b/c.d\\e"},
                                         EditCase{"dir.\\", "dir.\\"},  //
                                         EditCase{"main.c", "main"},       //
                                         EditCase{"a.b.c", "a.b"},         //
                                         EditCase{"abc.", "abc"},          //
                                         EditCase{".", ""},                //
                                         EditCase{"abc", "abc"},           //
                                         EditCase{"", ""}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Text, CutLastComponentTest,
                         testing::Values(EditCase{"C:\\a\\b", "C:\\a"},  //
                                         EditCase{"C:\\", "C:"},         //
                                         EditCase{"abc", "abc"},         //
                                         EditCase{"a/b\\c", "a/b"},      //
                                         EditCase{"a\\b/c", "a\\b"},     //
                                         EditCase{"/x", ""},             //
                                         EditCase{"", ""}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Text, StripQuotesTest,
                         testing::Values(EditCase{"`dir'", "dir"},      //
                                         EditCase{"\"x\"", "x"},        //
                                         EditCase{"'a", "a"},           //
                                         EditCase{"a`", "a"},           //
                                         EditCase{"\"", ""},            // the lone quote is removed once
                                         EditCase{"''", ""},            //
                                         EditCase{"\"\"\"", "\""},      // one at each end only
                                         EditCase{"x\"y", "x\"y"},      //
                                         EditCase{"dir", "dir"},        //
                                         EditCase{"", ""}));
// clang-format on

// ---------------------------------------------------------------- StripEscapeSequences

struct StripCase {
    const char* name;
    // Built from a literal as a C string, so a row ends at its first zero byte.
    std::string row;
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const StripCase& c) { return os << '"' << Visible(c.row) << '"'; }

class StripEscapeSequencesTest : public testing::TestWithParam<StripCase> {};

// A control sequence is dropped through its final byte, and an operating-system command through
// its BEL or ESC backslash. A byte that cannot belong to a sequence ends it and is kept:
// "a\x1b[1\nb" gives "a\nb". A command without its end loses only its opening, so in
// "\x1b]9;4;1;50main.c:4" the text resumes at "main". A device string without its end is dropped
// to the end of the row.
TEST_P(StripEscapeSequencesTest, LeavesTheTextAUserReads) {
    const StripCase& c = GetParam();
    auto row = ExactCopy(c.row);  // in place, never past the terminator
    // The return value is the new length. The comparison below reads up to the terminator, so
    // together they show that the terminator was moved to that same place.
    EXPECT_EQ(StripEscapeSequences(row.get()), c.expected.size());
    EXPECT_EQ(std::string(row.get()), c.expected);
}

// Rows as compilers print them with colour forced on, then the escapes on their own.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Text, StripEscapeSequencesTest,
    testing::Values(
        StripCase{"GccError",
                  "\x1b[01m\x1b[Ksrc/und.c:4:16:\x1b[m\x1b[K \x1b[01;31m\x1b[Kerror: \x1b[m\x1b[K'\x1b[01m\x1b[Kb"
                  "\x1b[m\x1b[K' undeclared (first use in this function)",
                  "src/und.c:4:16: error: 'b' undeclared (first use in this function)"},
        StripCase{"GccLinkInOption",
                  "\x1b[01m\x1b[Ksrc/warn.c:3:9:\x1b[m\x1b[K \x1b[01;31m\x1b[Kerror: \x1b[m\x1b[K[\x1b[01;31m\x1b[K"
                  "\x1b]8;;https://gcc.gnu.org/onlinedocs/gcc/Warning-Options.html#index-Wunused-variable\x07"
                  "-Werror=unused-variable\x1b]8;;\x07\x1b[m\x1b[K]",
                  "src/warn.c:3:9: error: [-Werror=unused-variable]"},
        StripCase{"ClangMsvcFormat",
                  "\x1b[1msrc/io.c(7,10): \x1b[0m\x1b[0;1;31mfatal error: \x1b[0m\x1b[1m'portcfg.h' file not found"
                  "\x1b[0m",
                  "src/io.c(7,10): fatal error: 'portcfg.h' file not found"},
        StripCase{"Plain", "main.c:3: error: x", "main.c:3: error: x"},
        StripCase{"Empty", "", ""},
        StripCase{"OnlyEscapes", "\x1b[0m\x1b[K", ""},
        StripCase{"PrivateParameters", "a\x1b[?25lb\x1b[?25h", "ab"},
        StripCase{"IntermediateByte", "a\x1b[1 qb", "ab"},
        StripCase{"StringEndedByEscBackslash", "a\x1b]0;title\x1b\\b", "ab"},
        StripCase{"CharacterSet", "a\x1b(Bb", "ab"},
        StripCase{"KeypadMode", "a\x1b=b", "ab"},
        StripCase{"TwoEscapes", "a\x1b\x1b[1mb", "ab"},  // the first ESC has no final byte of its own
        StripCase{"CsiCutOffAtEnd", "abc\x1b[01;3", "abc"},
        // An operating-system command with no end in the row (the console stores no BEL): its
        // introducer and numeric parameters go, the rest is text.
        StripCase{"OscWithoutEndKeepsItsText", "abc\x1b]8;;http://x", "abchttp://x"},
        StripCase{"OscProgressWhoseBelWasNotStored", "\x1b]9;4;1;50main.c:4: error: y", "main.c:4: error: y"},
        StripCase{"OscTitleWhoseBelWasNotStored", "\x1b]0;buildingmain.c:3: error: x", "buildingmain.c:3: error: x"},
        StripCase{"DeviceStringCutOffAtEnd", "abc\x1bPq#0;2", "abc"},
        StripCase{"LoneEscAtEnd", "abc\x1b", "abc"},
        StripCase{"CsiBrokenByNewline", "a\x1b[1\nb", "a\nb"},
        StripCase{"CsiBrokenByHighByte", "a\x1b[1\xE9z", "a\xE9z"},
        StripCase{"LoneEscBeforeALetterTakesOnlyItself", "a\x1bxyz", "axyz"},
        StripCase{"ResetEscape", "a\x1b" "cb", "ab"},
        StripCase{"OscProgressEndedByBel", "Building\x1b]9;4;1;50\x07 50%", "Building 50%"},
        StripCase{"OscTitleEndedByEscBackslash", "\x1b]0;dotnet build\x1b\\Restore complete", "Restore complete"},
        StripCase{"OtherControlsStay", "a\tb\x07" "c\r", "a\tb\x07" "c\r"},
        StripCase{"BracketWithoutEscStays", "[01;31m", "[01;31m"},
        StripCase{"HighBytesStay", "\x9b" "1m\xE9", "\x9b" "1m\xE9"}),
    [](const testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------- the case-blind comparison over views

struct NoCaseCase {
    const char* name;
    // Views carry their own length, so a row can hold zero bytes, which the pointer-based searches
    // would take as the end.
    std::string_view a;
    std::string_view b;
    std::size_t common;  // CommonLengthNoCase(a, b)
};

// The views are turned into strings explicitly because std::string_view has no implicit conversion
// to std::string.
void PrintTo(const NoCaseCase& c, std::ostream* os) {
    *os << '"' << Visible(std::string(c.a)) << "\" ~ \"" << Visible(std::string(c.b)) << '"';
}

class NoCaseTest : public testing::TestWithParam<NoCaseCase> {};

// The two yes-or-no answers are derived from the common length, so the table needs only one
// number. For "ab" and "abc" it is 2: the first view's full size but not the second's, so they are
// neither equal nor does "ab" start with "abc". For "a\0b" and "a" it is 1, the size of the
// second, so the prefix test holds.
TEST_P(NoCaseTest, FoldsOnlyAsciiLettersAndReadsToTheViewsEnd) {
    const NoCaseCase& c = GetParam();
    EXPECT_EQ(CommonLengthNoCase(c.a, c.b), c.common);
    // Swapping the views must not change the length, which shows that folding works the same on
    // both sides and that the shorter view sets the limit in either place.
    EXPECT_EQ(CommonLengthNoCase(c.b, c.a), c.common);
    EXPECT_EQ(EqualNoCase(c.a, c.b), c.a.size() == c.b.size() && c.common == c.a.size());
    // Every view starts with an empty one, because both sides of this comparison are then 0.
    EXPECT_EQ(StartsWithNoCase(c.a, c.b), c.common == c.b.size());
}

using namespace std::string_view_literals;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Text, NoCaseTest,
    testing::Values(NoCaseCase{"Empty", "", "", 0}, NoCaseCase{"Letters", "CMD.exe", "cmd.EXE", 7},
                    NoCaseCase{"Prefix", "Entering directory x", "ENTERING DIRECTORY ", 19},
                    NoCaseCase{"Shorter", "ab", "abc", 2},
                    // [ \ ] ^ _ ` and { | } ~ sit 32 apart like the letters, and are not letters.
                    NoCaseCase{"BracketAndBrace", "a[", "A{", 1}, NoCaseCase{"AtAndBacktick", "@", "`", 0},
                    NoCaseCase{"HighBytesAsTheyAre", "\xC9t\xE9", "\xE9T\xE9", 0},
                    NoCaseCase{"ZeroByteIsACharacter", "a\0B"sv, "A\0b"sv, 3},
                    NoCaseCase{"ZeroByteDiffers", "a\0b"sv, "a", 1}),
    [](const testing::TestParamInfo<NoCaseCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(FindNoCase, SearchesFromAPositionToTheViewsEnd) {
    EXPECT_EQ(FindNoCase("$c and $C", "$C"), 0u);
    // The start position is included in the search, but the result is still counted from the front
    // of the view. Starting at 1 misses the match at 0 and finds the one at 7.
    EXPECT_EQ(FindNoCase("$c and $C", "$C", 1), 7u);
    // From index 8 only one character is left, too few for a pattern of two, and the search must
    // not look beyond the view for the other.
    EXPECT_EQ(FindNoCase("$c and $C", "$C", 8), std::string_view::npos);
    EXPECT_EQ(FindNoCase("x\0$c"sv, "$C"), 2u);  // past a zero byte, unlike FindTextNoCase
    // Starting exactly at the size is valid: an empty pattern matches there. One position further,
    // below, there is no such place and the result is npos, as with the standard find.
    EXPECT_EQ(FindNoCase("abc", "", 3), 3u);
    EXPECT_EQ(FindNoCase("abc", "", 4), std::string_view::npos);
    // The pattern is longer than the text. Subtracting the sizes unsigned would wrap to a huge
    // number, so this case has to be settled before any such subtraction is used as a limit.
    EXPECT_EQ(FindNoCase("ab", "abc"), std::string_view::npos);
}

}  // namespace
}  // namespace zivrel
