// ASCII character tests and case folding shared by the portable core. ASCII only, on purpose: the C
// classification functions depend on the locale and reject negative chars, and every name, marker and
// number the add-in reads is compared byte by byte.
#pragma once

namespace zivrel::ascii {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// A blank inside a line: space or tab.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// A path separator, either kind.
constexpr bool IsSeparator(char c) { return c == '\\' || c == '/'; }
// Space or below: what a console pads a row with, control characters and line ends included.
constexpr bool IsSpaceOrBelow(char c) { return static_cast<unsigned char>(c) <= ' '; }
constexpr char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace zivrel::ascii
