// UTF-8 rows into the ANSI code page, and code page 1252's mapping with its best fit.
#include "text/utf8_row.h"

#include <cstddef>
#include <cstdint>

namespace zivrel {
namespace {

// Code page 1252's bytes 0x80-0x9F, as Windows reads them.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// The base letter of each of U+0100-U+017F ('?' for the ligatures IJ and ij); the letters code page
// 1252 has itself (Œ, œ, Š, š, Ÿ, Ž, ž) are found in kCp1252High first.
constexpr char kLatinExtendedA[] =
    "AaAaAaCcCcCcCcDd"
    "DdEeEeEeEeEeGgGg"
    "GgGgHhHhIiIiIiIi"
    "Ii??JjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOo"
    "OoOoRrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUu"
    "UuUuWwYyYZzZzZzs";
static_assert(sizeof kLatinExtendedA == 0x80 + 1);

// The typographic punctuation of U+2000-U+2044 that has an ASCII stand-in; 0 for none.
char PunctuationFit(char32_t c) {
    if (c >= 0x2000 && c <= 0x200A) return ' ';
    switch (c) {
        case 0x2010:
        case 0x2011:
        case 0x2012:
        case 0x2015:
            return '-';
        case 0x201B:
        case 0x2032:
            return '\'';
        case 0x201F:
        case 0x2033:
            return '"';
        case 0x2024:
            return '.';
        case 0x2035:
            return '`';
        case 0x2044:
            return '/';
        default:
            return 0;
    }
}

bool IsContinuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

// What stands at row[at], a byte above 0x7F.
struct Sequence {
    enum class Kind { kInvalid, kComplete, kCutOff };
    Kind kind = Kind::kInvalid;
    std::size_t length = 0;
    char32_t code_point = 0;
};

Sequence ReadSequence(const std::string& row, std::size_t at) {
    const auto byte = [&row](std::size_t i) { return static_cast<unsigned char>(row[i]); };
    const unsigned char lead = byte(at);
    Sequence s;
    // The range the second byte must fall in keeps out overlong forms, surrogates and code points
    // past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        s.length = 2;
        s.code_point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        s.length = 3;
        s.code_point = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        s.length = 4;
        s.code_point = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return s;
    }
    for (std::size_t k = 1; k < s.length; ++k) {
        if (at + k >= row.size()) {
            s.kind = Sequence::Kind::kCutOff;
            return s;
        }
        const unsigned char b = byte(at + k);
        if (k == 1 ? (b < low || b > high) : !IsContinuation(b)) return Sequence{};
        s.code_point = (s.code_point << 6) | (b & 0x3Fu);
    }
    s.kind = Sequence::Kind::kComplete;
    return s;
}

}  // namespace

bool EncodeCp1252(char32_t c, std::string& out) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        out += static_cast<char>(c);
        return true;
    }
    for (std::size_t i = 0; i < 32; ++i) {
        if (kCp1252High[i] == c) {
            out += static_cast<char>(0x80 + i);
            return true;
        }
    }
    char fit = 0;
    if (c >= 0x100 && c <= 0x17F) {
        fit = kLatinExtendedA[c - 0x100];
        if (fit == '?') fit = 0;
    } else if (c >= 0xFF01 && c <= 0xFF5E) {
        fit = static_cast<char>(c - 0xFEE0);
    } else if (c == 0x2212) {
        fit = '-';
    } else {
        fit = PunctuationFit(c);
    }
    if (fit == 0) return false;
    out += fit;
    return true;
}

bool AnsiFromUtf8Row(std::string& row, AnsiEncoder encode) {
    if (encode == nullptr) return false;
    // The end of a character that the row before began.
    std::size_t begin = 0;
    while (begin < row.size() && begin < 3 && IsContinuation(static_cast<unsigned char>(row[begin]))) ++begin;

    std::size_t sequences = 0;
    std::size_t end = row.size();  // where a character cut off by the row's end begins
    for (std::size_t i = begin; i < row.size();) {
        if (static_cast<unsigned char>(row[i]) < 0x80) {
            ++i;
            continue;
        }
        const Sequence s = ReadSequence(row, i);
        if (s.kind == Sequence::Kind::kInvalid) return false;
        if (s.kind == Sequence::Kind::kCutOff) {
            end = i;
            break;
        }
        ++sequences;
        i += s.length;
    }
    if (sequences == 0) return false;

    std::string converted;
    converted.reserve(row.size());
    for (std::size_t i = begin; i < end;) {
        if (static_cast<unsigned char>(row[i]) < 0x80) {
            converted += row[i++];
            continue;
        }
        const Sequence s = ReadSequence(row, i);
        if (!encode(s.code_point, converted)) converted += '?';
        i += s.length;
    }
    if (end < row.size()) converted += '?';
    row = std::move(converted);
    return true;
}

}  // namespace zivrel
