// The text routines; their edge behaviour is relied on by the command composer and the output
// recognisers. Each zero-terminated form is a thin wrapper over the core that reads views.
#include "text/text.h"

#include <cstring>

#include "text/ascii.h"

namespace zivrel {
namespace {

bool IsQuote(char c) { return c == '"' || c == '\'' || c == '`'; }

}  // namespace

std::size_t CommonLengthNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    std::size_t i = 0;
    while (i < n && ascii::ToLower(a[i]) == ascii::ToLower(b[i])) ++i;
    return i;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // The size test comes first because a common length equal to a.size() only shows that a is a
    // prefix of b: "ab" against "abc" shares 2 characters but is not equal.
    return a.size() == b.size() && CommonLengthNoCase(a, b) == a.size();
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && CommonLengthNoCase(text, prefix) == prefix.size();
}

std::size_t FindNoCase(std::string_view text, std::string_view pattern, std::size_t from) {
    // Sizes are unsigned, so with from past the end the subtraction in the loop would wrap to a
    // huge count and the search would run outside text.
    if (from > text.size()) return std::string_view::npos;
    // With 5 characters of text and a pattern of 2, start takes 0 to 3. An empty pattern matches
    // on the first pass, so start never moves beyond text.size().
    for (std::size_t start = from; text.size() - start >= pattern.size(); ++start) {
        if (StartsWithNoCase(text.substr(start), pattern)) return start;
    }
    return std::string_view::npos;
}

std::string_view TrimEnd(std::string_view s, bool (*drop)(char)) {
    while (!s.empty() && drop(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view TrimStart(std::string_view s, bool (*drop)(char)) {
    while (!s.empty() && drop(s.front())) s.remove_prefix(1);
    return s;
}

// Without a zero byte find gives npos, and substr clamps that to the whole view.
std::string_view UpToZero(std::string_view s) { return s.substr(0, s.find('\0')); }

std::int32_t ParseInteger(std::string_view s) {
    bool negative = false;
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    std::uint32_t value = 0;  // unsigned, so that overflow wraps as 32-bit arithmetic does
    for (std::size_t i = 0; i < s.size() && ascii::IsDigit(s[i]); ++i) {
        value = value * 10u + static_cast<std::uint32_t>(s[i] - '0');
    }
    // Negating while still unsigned keeps "-2147483648" defined: 2147483648 subtracted from 0
    // wraps to the same bits, which read as the smallest 32-bit value.
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

std::int32_t ParseLineNumber(std::string_view s) {
    bool negative = false;
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    constexpr std::uint32_t kLargest = 2147483647u;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < s.size() && ascii::IsDigit(s[i]); ++i) {
        const std::uint32_t digit = static_cast<std::uint32_t>(s[i] - '0');
        // Tested before the multiplication, so value never exceeds kLargest. After 214748364, a
        // digit 7 passes because (2147483647 - 7) / 10 is 214748364; a digit 8 lowers the limit to
        // 214748363 and the result is 0.
        if (value > (kLargest - digit) / 10u) return 0;
        value = value * 10u + digit;
    }
    const std::int32_t magnitude = static_cast<std::int32_t>(value);
    return negative ? -magnitude : magnitude;
}

std::string_view TakeField(std::string_view& s) {
    const std::size_t comma = s.find(',');
    const std::string_view field = s.substr(0, comma);
    // npos + 1 would wrap to 0 and drop nothing, so a last field without a comma needs its own
    // case. "a," and "a" both leave s empty: a trailing empty field cannot be told from the end of
    // the list.
    s.remove_prefix(comma == std::string_view::npos ? s.size() : comma + 1);
    return field;
}

std::int32_t TakeNumberField(std::string_view& s, std::int32_t fallback) {
    // Only an exhausted list gives the fallback. An empty field in front of a comma does not: ",5"
    // returns 0 and leaves "5".
    if (s.empty()) return fallback;
    const std::int32_t value = ParseInteger(s);
    TakeField(s);
    return value;
}

std::string_view TakeToken(std::string_view& cursor) {
    while (!cursor.empty() && cursor.front() == ' ') cursor.remove_prefix(1);
    std::size_t n = 0;
    while (n < kTokenLength && n < cursor.size() && cursor[n] != ' ') ++n;
    const std::string_view token = cursor.substr(0, n);
    cursor.remove_prefix(n);
    return token;
}

namespace {

// Where s's last separator stands; npos without one.
std::size_t LastSeparator(std::string_view s) {
    // i stays one above the index being tested, so the unsigned counter can stop at 0 instead of
    // wrapping below it.
    for (std::size_t i = s.size(); i > 0; --i) {
        if (ascii::IsSeparator(s[i - 1])) return i - 1;
    }
    return std::string_view::npos;
}

}  // namespace

std::string_view WithoutFileExtension(std::string_view s) {
    const std::size_t dot = s.rfind('.');
    if (dot == std::string_view::npos) return s;
    const std::size_t separator = LastSeparator(s);
    // A full stop before a separator is in a folder name.
    if (separator != std::string_view::npos && separator > dot) return s;
    return s.substr(0, dot);
}

std::string_view WithoutLastComponent(std::string_view s) {
    const std::size_t separator = LastSeparator(s);
    return separator == std::string_view::npos ? s : s.substr(0, separator);
}

std::string_view WithoutQuotes(std::string_view s) {
    if (!s.empty() && IsQuote(s.front())) s.remove_prefix(1);
    // Checked for empty again because a lone quote was already taken by the line above, and back()
    // on an empty view is undefined.
    if (!s.empty() && IsQuote(s.back())) s.remove_suffix(1);
    return s;
}

std::size_t TextLength(const char* s) {
    std::size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

void ShiftCopy(char* destination, const char* source) {
    std::size_t i = 0;
    do {
        destination[i] = source[i];
    } while (source[i++] != '\0');
}

void CopyBounded(char* destination, const char* source, std::size_t n) {
    if (n == 0) return;
    std::size_t i = 0;
    // Written as i + 1 < n to keep the last byte free for the terminator, which goes in after the
    // loop.
    for (; i + 1 < n && source[i] != '\0'; ++i) destination[i] = source[i];
    destination[i] = '\0';
}

bool AppendBounded(char* destination, const char* source, std::size_t size) {
    std::size_t used = 0;
    while (used < size && destination[used] != '\0') ++used;
    if (used >= size) return source[0] == '\0';  // no terminator within size: leave it alone
    // The copy starts on the old terminator. With size 8 and 5 characters used, 3 bytes remain:
    // two characters and a new terminator.
    CopyBounded(destination + used, source, size - used);
    // The number of characters appended serves as an index into source: a terminator there means
    // all of it fitted. "abc" with room for two gives source[2] = 'c', hence false.
    return source[TextLength(destination + used)] == '\0';
}

int FindTextNoCase(const char* text, const char* pattern) {
    const std::size_t at = FindNoCase(text, pattern);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

int MatchNoCase(const char* a, const char* b, std::size_t count) {
    const std::size_t common = CommonLengthNoCase(std::string_view(a, count), std::string_view(b, count));
    return common == count ? 0 : static_cast<int>(common + 1);
}

int CompareExact(const char* a, const char* b) {
    for (std::size_t i = 0;; ++i) {
        if (a[i] != b[i]) {
            // Keeps the low eight bits of the difference: 'a' against 'b' is -1, then 255, then -1
            // again. Two different bytes never differ by a multiple of 256, so the result here is
            // never 0.
            return static_cast<int>(static_cast<signed char>(static_cast<unsigned char>(a[i] - b[i])));
        }
        // Reached only when both bytes agree, so a zero in a is the end of b as well.
        if (a[i] == '\0') return 0;
    }
}

std::int32_t ParseInteger(const char* s) { return ParseInteger(std::string_view(s)); }

std::int32_t ParseLineNumber(const char* s) { return ParseLineNumber(std::string_view(s)); }

std::int32_t TakeNumberField(char* s, std::int32_t fallback) {
    std::string_view rest(s);
    const std::int32_t value = TakeNumberField(rest, fallback);
    ShiftCopy(s, rest.data());  // rest ends at s's terminator
    return value;
}

void TakeTextField(char* s, const char* fallback, char* out, std::size_t size) {
    std::string_view rest(s);
    if (rest.empty()) {
        CopyBounded(out, fallback, size);
        return;
    }
    const std::string_view field = TakeField(rest);
    // field points into s and has no terminator of its own, so the bound stops the copy: "abc,9"
    // passes 4, which copies three characters. This must come before ShiftCopy, which overwrites
    // those bytes.
    CopyBounded(out, field.data(), field.size() + 1 < size ? field.size() + 1 : size);
    ShiftCopy(s, rest.data());
}

void NextToken(const char*& cursor, char* out) {
    std::string_view rest(cursor);
    const std::string_view token = TakeToken(rest);
    std::memcpy(out, token.data(), token.size());  // at most kTokenLength: out holds kTokenSize
    out[token.size()] = '\0';
    cursor = rest.data();
}

std::size_t TrimRowCopy(const char* source, char* destination) {
    const std::string_view kept = TrimEnd(source);
    std::memcpy(destination, kept.data(), kept.size());
    destination[kept.size()] = '\0';
    return kept.size();
}

void CutExtension(char* s) {
    if (char* last = std::strrchr(s, '.')) *last = '\0';
}

// Without a separator the index is the full length, and the terminator is written over itself.
void CutLastComponent(char* s) { s[WithoutLastComponent(s).size()] = '\0'; }

void StripQuotes(char* s) {
    const std::string_view kept = WithoutQuotes(s);
    // After a leading quote kept starts one byte inside s, so the two ranges overlap and memcpy
    // would not do.
    std::memmove(s, kept.data(), kept.size());
    s[kept.size()] = '\0';
}

namespace {

constexpr char kEscape = '\x1b';
constexpr char kBell = '\x07';

bool InRange(char c, unsigned low, unsigned high) {
    // Goes through unsigned char so that bytes from 0x80 up do not turn negative. The ranges used
    // below all start above 0, so the terminator is in none of them and stops each scan.
    const unsigned byte = static_cast<unsigned char>(c);
    return byte >= low && byte <= high;
}

// Length of the escape sequence that starts with the ESC at s[0].
std::size_t EscapeLength(const char* s) {
    std::size_t i = 1;
    const char kind = s[1];
    if (kind == '[') {
        // For ESC [ 3 1 m, i goes from 2 past the parameters to 4, takes the final m and returns
        // 5.
        ++i;
        while (InRange(s[i], 0x20, 0x3F)) ++i;
        if (InRange(s[i], 0x40, 0x7E)) ++i;  // otherwise broken off: the byte stays
        return i;
    }
    if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
        ++i;
        // end searches ahead while i stays just after the introducer, where the fallback for a
        // missing end has to resume.
        std::size_t end = i;
        for (; s[end] != '\0'; ++end) {
            if (s[end] == kBell) return end + 1;
            if (s[end] == kEscape && s[end + 1] == '\\') return end + 2;
        }
        // No end in the row: the console does not store BEL, so an operating-system command ended by
        // one leaves only its introducer and numeric parameters recognisable. They go; the rest (a
        // title's own text too) stays as text.
        if (kind == ']') {
            while (InRange(s[i], '0', '9') || s[i] == ';') ++i;
            // For ESC ] 0 ; Title with no end, i stops at 4 and "Title" stays in the row.
            return i;
        }
        return end;
    }
    while (InRange(s[i], 0x20, 0x2F)) ++i;
    // Without intermediate bytes only 0x30-0x5F and `c` (a reset) end an escape of their own; an ESC
    // followed by anything else (a letter of the text) is a lone ESC, and only it goes.
    if (i > 1 ? InRange(s[i], 0x30, 0x7E) : (InRange(s[i], 0x30, 0x5F) || s[i] == 'c')) return i + 1;
    return 1;
}

}  // namespace

// Compacts the row in one pass: to never overtakes from, so no byte is overwritten before it has
// been read.
std::size_t StripEscapeSequences(char* row) {
    std::size_t from = 0;
    std::size_t to = 0;
    while (row[from] != '\0') {
        if (row[from] == kEscape) {
            // EscapeLength returns at least 1 and does not count the terminator, so the loop
            // always advances and still meets the row's end.
            from += EscapeLength(row + from);
        } else {
            row[to++] = row[from++];
        }
    }
    row[to] = '\0';
    return to;
}

}  // namespace zivrel
