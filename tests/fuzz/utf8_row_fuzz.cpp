// The UTF-8 row conversion against a reference decoder that works from the code points: a sequence's
// length from its lead byte's high bits, its value from the payload bits, and then the rules of
// well-formed UTF-8 (the shortest form, no surrogate, nothing past U+10FFFF). A character cut by the
// row's end is one whose bytes so far some continuation would make well-formed; up to three
// continuation bytes at the row's start are the end of the row before's. The encoder is a fake that
// writes the code point it is given (or refuses it), so that every value decoded shows.
// Input: the row.
#include "fuzz_support.h"
#include "text/utf8_row.h"

#include <optional>

using namespace zivrel;
using namespace zivrel::fuzz;

namespace {

bool FakeEncode(char32_t code_point, std::string& out) {
    if (code_point % 5 == 0) return false;  // the page has nothing for it
    out += "<" + std::to_string(static_cast<std::uint32_t>(code_point)) + ">";
    return true;
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The sequence's length by its lead byte, 0 for a byte that cannot lead one.
std::size_t LengthOf(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// The code point of a whole sequence, when it is well-formed.
std::optional<char32_t> Decode(const unsigned char* s, std::size_t length) {
    static const unsigned char kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    static const char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    char32_t value = s[0] & kLeadMask[length];
    for (std::size_t k = 1; k < length; ++k) {
        if (!IsContinuation(s[k])) return std::nullopt;
        value = (value << 6) | (s[k] & 0x3F);
    }
    if (value < kShortest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return std::nullopt;
    return value;
}

// True when the bytes s[0..have) begin some well-formed sequence of the lead's length: the second
// byte decides (the others need only be continuations), so every second byte is tried.
bool CutOffStart(const unsigned char* s, std::size_t have, std::size_t length) {
    for (std::size_t k = 1; k < have; ++k) {
        if (!IsContinuation(s[k])) return false;
    }
    unsigned char whole[4] = {s[0], 0x80, 0x80, 0x80};
    for (std::size_t k = 1; k < have; ++k) whole[k] = s[k];
    if (have >= 2) return Decode(whole, length).has_value();
    for (unsigned second = 0x80; second <= 0xBF; ++second) {
        whole[1] = static_cast<unsigned char>(second);
        if (Decode(whole, length)) return true;
    }
    return false;
}

// The converted row, or none when the row is not UTF-8.
std::optional<std::string> Reference(const std::string& row) {
    const auto* s = reinterpret_cast<const unsigned char*>(row.data());
    std::size_t i = 0;
    while (i < row.size() && i < 3 && IsContinuation(s[i])) ++i;
    std::string out;
    std::size_t characters = 0;
    while (i < row.size()) {
        if (s[i] < 0x80) {
            out += row[i++];
            continue;
        }
        const std::size_t length = LengthOf(s[i]);
        if (length == 0) return std::nullopt;
        if (i + length > row.size()) {
            if (!CutOffStart(s + i, row.size() - i, length)) return std::nullopt;
            out += '?';
            break;
        }
        const std::optional<char32_t> value = Decode(s + i, length);
        if (!value) return std::nullopt;
        if (!FakeEncode(*value, out)) out += '?';
        ++characters;
        i += length;
    }
    if (characters == 0) return std::nullopt;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string original(reinterpret_cast<const char*>(data), size);
    std::string row = original;
    const bool converted = AnsiFromUtf8Row(row, FakeEncode);
    const std::optional<std::string> expected = Reference(original);
    FUZZ_CHECK(converted == expected.has_value());
    FUZZ_CHECK(row == (expected ? *expected : original));
    std::string untouched = original;
    FUZZ_CHECK(!AnsiFromUtf8Row(untouched, nullptr) && untouched == original);
    return 0;
}
