// The text routines against simple references, every destination exactly the size it is said to be.
// Input: lines; a = line 0, b = line 1, and the length of line 2 (below 300) is the size argument.
#include "fuzz_support.h"
#include "text/text.h"
#include "text/utf8_row.h"

#include <algorithm>

using namespace zivrel;
using namespace zivrel::fuzz;

namespace {

// Changes the ASCII letters a to z and returns other bytes as they are, those above 0x7F included,
// so the result does not depend on a locale.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Tries each start in turn and returns the first that matches, letter case ignored. An empty
// pattern matches at 0, even in an empty text, because the inner loop has nothing to compare.
int ReferenceFind(const std::string& text, const std::string& pattern) {
    if (pattern.size() > text.size()) return -1;
    for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < pattern.size() && Upper(text[i + k]) == Upper(pattern[k])) ++k;
        if (k == pattern.size()) return static_cast<int>(i);
    }
    return -1;
}

// At most one leading '-', then digits while they last (no blank or '+' is taken), the value kept
// modulo 2^32 after every digit in 64-bit arithmetic; the sign applied modulo 2^32 too, and the result
// read as a two's-complement 32-bit number.
std::int32_t ReferenceParse(const std::string& s) {
    constexpr std::int64_t kModulus = std::int64_t{1} << 32;
    std::size_t i = s.starts_with('-') ? 1 : 0;
    const bool negative = i == 1;
    std::int64_t value = 0;
    for (; i < s.size() && std::string_view("0123456789").find(s[i]) != std::string_view::npos; ++i) {
        // The value is below 2^32 before each step, so value * 10 + 9 stays far inside 64 bits and
        // the signed arithmetic cannot overflow.
        value = (value * 10 + (s[i] - '0')) % kModulus;
    }
    // The outer modulo matters for "-0": 2^32 - 0 would be 2^32 itself, which is brought back to
    // 0.
    if (negative) value = (kModulus - value) % kModulus;
    // The upper half of the range stands for the negative numbers: 4294967295 gives -1 and
    // 2147483648 gives -2147483648.
    return static_cast<std::int32_t>(value >= kModulus / 2 ? value - kModulus : value);
}

// The line number the digits give when they fit 31 bits, else 0: counted without any bound.
std::int32_t ReferenceLineNumber(const std::string& s) {
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    // Leading zeros are passed over next, so that the length taken below counts significant
    // digits: "-0000000000012" has two of them and gives -12.
    if (negative) i = 1;
    while (i < s.size() && s[i] == '0') ++i;
    std::size_t end = i;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    // Eleven significant digits are past 2147483647 whatever they are, and leaving here also keeps
    // the sum below from overflowing.
    if (end - i > 10) return 0;
    long long value = 0;
    for (; i < end; ++i) value = value * 10 + (s[i] - '0');
    // The bound is on the digits, before the sign is applied, so "-2147483648" gives 0 and
    // "-2147483647" is the lowest number returned.
    if (value > 2147483647LL) return 0;
    return static_cast<std::int32_t>(negative ? -value : value);
}

void CheckCopyAndAppend(const std::string& a, const std::string& b, std::size_t n) {
    ExactText src(a);
    auto dst = ExactBuffer(n);
    // Called for n = 0 too. Such a destination has no room even for a terminator, so nothing is
    // read back from it.
    CopyBounded(dst.get(), src.get(), n);
    if (n > 0) FUZZ_CHECK(std::string(dst.get()) == a.substr(0, std::min(a.size(), n - 1)));

    if (n == 0) return;
    // The text already in the buffer must fit with its terminator, so b is cut to n - 1 characters
    // first.
    const std::string initial = b.substr(0, std::min(b.size(), n - 1));
    auto grown = ExactBuffer(n);
    std::memcpy(grown.get(), initial.c_str(), initial.size() + 1);
    const bool complete = AppendBounded(grown.get(), src.get(), n);
    const std::string whole = initial + a;
    FUZZ_CHECK(std::string(grown.get()) == whole.substr(0, std::min(whole.size(), n - 1)));
    // The result tells whether the whole text fitted. With n = 5, "abc" and "d" make 4 characters
    // and give true; "abc" and "de" leave "abcd" and give false.
    FUZZ_CHECK(complete == (whole.size() <= n - 1));
}

// Both routines take the text up to the first comma and leave what follows it in the same buffer.
// The default stands in for an empty text, not for an empty field: ",x" gives the number 0, or an
// empty text field, and leaves "x".
void CheckFields(const std::string& a, const std::string& b, std::size_t n) {
    ExactText number(a);
    const std::int32_t value = TakeNumberField(number.get(), 12345);
    const std::size_t comma = a.find(',');
    const std::string rest = a.empty() ? "" : comma == std::string::npos ? "" : a.substr(comma + 1);
    // The reference gets the whole text, since it stops at the comma by itself.
    FUZZ_CHECK(value == (a.empty() ? 12345 : ReferenceParse(a)));
    FUZZ_CHECK(number.str() == rest);

    if (n == 0) return;
    ExactText text(a);
    ExactText fallback(b);
    auto out = ExactBuffer(n);
    TakeTextField(text.get(), fallback.get(), out.get(), n);
    const std::string field = a.empty() ? b : a.substr(0, comma);
    FUZZ_CHECK(std::string(out.get()) == field.substr(0, std::min(field.size(), n - 1)));
    FUZZ_CHECK(text.str() == rest);
}

// Takes tokens until an empty one. Joined, they must give the line without its blanks, so a word
// longer than the buffer has to arrive in pieces with no character lost. Only ' ' separates: a tab
// stays in its token.
void CheckTokens(const std::string& a) {
    ExactText line(a);
    const char* cursor = line.get();
    std::string joined;
    auto out = ExactBuffer(kTokenSize);
    for (std::size_t round = 0;; ++round) {
        // The bound also ends a run in which the cursor no longer moves but tokens keep coming.
        FUZZ_CHECK(round <= a.size() + 1);  // each round but the last takes at least one character
        NextToken(cursor, out.get());
        const std::string token(out.get());
        FUZZ_CHECK(token.size() <= kTokenSize - 1);
        FUZZ_CHECK(token.find(' ') == std::string::npos);
        FUZZ_CHECK(cursor >= line.get() && cursor <= line.get() + line.length);
        if (token.empty()) break;
        joined += token;
    }
    std::string unspaced = a;
    unspaced.erase(std::remove(unspaced.begin(), unspaced.end(), ' '), unspaced.end());
    FUZZ_CHECK(joined == unspaced);
}

// The routines edit their text in place, so each gets a copy of its own.
void CheckEdits(const std::string& a) {
    ExactText row(a);
    auto trimmed = ExactBuffer(row.length + 1);
    const std::size_t kept = TrimRowCopy(row.get(), trimmed.get());
    FUZZ_CHECK(kept == std::strlen(trimmed.get()));
    FUZZ_CHECK(std::string(trimmed.get()) == TrimmedRow(a));

    ExactText extension(a);
    CutExtension(extension.get());
    const std::size_t dot = a.rfind('.');
    // CutExtension cuts at the last dot wherever it stands, while WithoutFileExtension heeds
    // separators: "a.b/c" becomes "a" with the first and stays whole with the second. Without a
    // dot, substr takes the whole text.
    FUZZ_CHECK(extension.str() == a.substr(0, dot));
    const std::size_t separator = a.find_last_of("/\\");
    const bool in_file = dot != std::string::npos && (separator == std::string::npos || dot > separator);
    FUZZ_CHECK(WithoutFileExtension(a) == (in_file ? a.substr(0, dot) : a));

    ExactText component(a);
    CutLastComponent(component.get());
    // The separator goes too: "a/b" leaves "a" and "/b" leaves nothing.
    FUZZ_CHECK(component.str() == a.substr(0, a.find_last_of("/\\")));

    ExactText quoted(a);
    StripQuotes(quoted.get());
    std::string expected = a;
    auto is_quote = [](char c) { return c == '"' || c == '\'' || c == '`'; };
    // One quote at most goes from each end, and the two need not be alike. The back is looked at
    // after the front was cut, so a lone quote is removed once and the emptiness test guards the
    // second step.
    if (!expected.empty() && is_quote(expected.front())) expected.erase(0, 1);
    if (!expected.empty() && is_quote(expected.back())) expected.pop_back();
    FUZZ_CHECK(quoted.str() == expected);
}

void CheckComparisons(const std::string& a, const std::string& b) {
    ExactText ta(a);
    ExactText tb(b);
    FUZZ_CHECK(FindTextNoCase(ta.get(), tb.get()) == ReferenceFind(a, b));
    FUZZ_CHECK(ParseInteger(ta.get()) == ReferenceParse(a));
    FUZZ_CHECK(ParseLineNumber(ta.get()) == ReferenceLineNumber(ta.str()));

    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    const unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    // The difference is kept in 8 bits and read as signed: bytes 0x01 and 0xFF give -254, which
    // becomes 2. Different bytes never give 0, but the sign is not a reliable order.
    FUZZ_CHECK(CompareExact(ta.get(), tb.get()) == static_cast<signed char>(static_cast<unsigned char>(ca - cb)));
}

void CheckMatch(std::string_view a, std::string_view b) {
    // Raw bytes, terminators included: exactly count of them.
    const std::size_t count = std::min(a.size(), b.size());
    if (count == 0) return;
    // The arrays hold count bytes and no terminator, so reading one byte more would leave the
    // allocation.
    auto ba = std::make_unique<char[]>(count);
    auto bb = std::make_unique<char[]>(count);
    std::memcpy(ba.get(), a.data(), count);
    std::memcpy(bb.get(), b.data(), count);
    int expected = 0;
    for (std::size_t i = 0; i < count && expected == 0; ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        // The answer is the position of the first difference counted from 1, so that 0 can mean
        // equal: "abC" and "abd" give 3.
        if (lower(a[i]) != lower(b[i])) expected = static_cast<int>(i + 1);
    }
    FUZZ_CHECK(MatchNoCase(ba.get(), bb.get(), count) == expected);
}

// What is left of a row holds no ESC, keeps the order of the bytes it kept, and is never longer.
void CheckEscapes(const std::string& a) {
    ExactText row(a);
    const std::size_t kept = StripEscapeSequences(row.get());
    const std::string stripped = row.str();
    FUZZ_CHECK(stripped.size() == kept && kept <= a.size());
    FUZZ_CHECK(stripped.find('\x1b') == std::string::npos);
    std::size_t from = 0;
    for (char c : stripped) {
        // Taking the earliest match is enough to prove the order, and stepping past it keeps one
        // source byte from serving twice.
        from = a.find(c, from);
        FUZZ_CHECK(from != std::string::npos);
        ++from;
    }
    if (a.find('\x1b') == std::string::npos) FUZZ_CHECK(stripped == a);
}

// A row taken as UTF-8 holds a byte above 0x7F and never grows, and its ASCII bytes stay, in order;
// any other row stays byte for byte.
void CheckUtf8Row(const std::string& a) {
    std::string row = a;
    const bool converted = AnsiFromUtf8Row(row, EncodeCp1252);
    if (!converted) {
        FUZZ_CHECK(row == a);
        return;
    }
    FUZZ_CHECK(row.size() <= a.size());
    FUZZ_CHECK(std::any_of(a.begin(), a.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    std::size_t from = 0;
    for (char c : a) {
        if (static_cast<unsigned char>(c) >= 0x80) continue;
        // Other bytes may stand between the ASCII ones, as converted characters do, so the search
        // skips them.
        from = row.find(c, from);
        FUZZ_CHECK(from != std::string::npos);
        ++from;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Arguments args(data, size);
    // Both texts pass through ExactText first, so that the references work on the same characters
    // as the routines. CheckMatch below gets the raw lines instead.
    const std::string a = ExactText(args[0]).str();
    const std::string b = ExactText(args[1]).str();
    const std::size_t n = args[2].size() % 300;
    CheckCopyAndAppend(a, b, n);
    CheckFields(a, b, n);
    CheckTokens(a);
    CheckEdits(a);
    CheckComparisons(a, b);
    CheckMatch(args[0], args[1]);
    CheckEscapes(a);
    CheckUtf8Row(a);
    return 0;
}
