// Rows that a tool printed in UTF-8, read back from the console as ANSI bytes, turned into the ANSI
// code page's own text. Portable: the code page's mapping comes in as an encoder.
#pragma once

#include <string>

namespace zivrel {

// Appends the ANSI code page's bytes for one Unicode character to out (best fit included: a
// character the page lacks may take a near one, "ā" as "a") and returns true; false, with out
// unchanged, when the page has nothing for it.
using AnsiEncoder = bool (*)(char32_t code_point, std::string& out);

// Code page 1252: its 223 characters as themselves (the five bytes it leaves undefined, 0x81, 0x8D,
// 0x8F, 0x90, 0x9D, as U+0081 and so on, as Windows maps them), and a best fit for the Latin letters
// of U+0100-U+017F (their base letter), the typographic spaces, dashes, quotes and primes of
// U+2000-U+2044 and U+2212 (the ASCII ones) and the fullwidth forms U+FF01-U+FF5E (ASCII).
bool EncodeCp1252(char32_t code_point, std::string& out);

// Converts row, a finished console row in the ANSI code page, when its bytes are UTF-8: every byte
// above 0x7F stands in a well-formed UTF-8 sequence (no overlong form, no surrogate, nothing past
// U+10FFFF) and there is at least one such sequence. Each sequence becomes encode's bytes, or '?'
// when it has none; ASCII stays. A line the console wrapped inside a character leaves that
// character's first bytes at the end of one row and the rest (at most three bytes 0x80-0xBF) at the
// start of the next: those do not keep a row from being UTF-8; the first part becomes one '?', the
// rest is dropped. Any other row stays as it is, byte for byte. Returns true when row was
// converted. encode null: nothing is converted.
bool AnsiFromUtf8Row(std::string& row, AnsiEncoder encode);

}  // namespace zivrel
