// 8-bit text routines shared by the build runner and the error navigation: the core over views, and
// the zero-terminated forms where a fixed buffer is the contract (the host's blocks, a console row).
// None allocates; each writes into a buffer whose size the caller states or guarantees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/ascii.h"

namespace zivrel {

// ---------------------------------------------------------------- over views
// A view ends where its size says: a zero byte inside it is a character like any other.

// The length of the front a and b share, ASCII letter case ignored: where they first differ, or the
// shorter one's length. The one case-blind comparison everything else is built on.
std::size_t CommonLengthNoCase(std::string_view a, std::string_view b);

// True when a and b are the same text, ASCII letter case ignored.
bool EqualNoCase(std::string_view a, std::string_view b);

// True when text starts with prefix, ASCII letter case ignored.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// First position at or after from where pattern occurs in text, ASCII letter case ignored; npos when
// none. An empty pattern is found at from (when from is inside text or at its end).
std::size_t FindNoCase(std::string_view text, std::string_view pattern, std::size_t from = 0);

// s without the characters at its end for which drop holds: by default every byte at or below space,
// a console row's padding and a line's end.
std::string_view TrimEnd(std::string_view s, bool (*drop)(char) = ascii::IsSpaceOrBelow);

// s without the characters at its front for which drop holds.
std::string_view TrimStart(std::string_view s, bool (*drop)(char));

// The text before s's first zero byte: what a zero-terminated reader of the same bytes sees.
std::string_view UpToZero(std::string_view s);

// An optional minus sign, then decimal digits up to the first other character or the end,
// accumulated in 32 bits (wrapping). Blanks are not skipped; no digits give 0.
std::int32_t ParseInteger(std::string_view s);

// A line number as a tool prints it: read like ParseInteger, but a value whose size does not fit in 31
// bits (beyond 2147483647 either way) is no line number and gives 0 instead of wrapping.
std::int32_t ParseLineNumber(std::string_view s);

// For a comma-separated field list read front to back: the text before s's first comma (all of s
// when there is none); s loses that field and its comma. Empty s gives an empty field.
std::string_view TakeField(std::string_view& s);

// Empty s: returns fallback, s unchanged. Otherwise ParseInteger of s's front, and s loses its first
// field as TakeField drops it.
std::int32_t TakeNumberField(std::string_view& s, std::int32_t fallback);

// The longest token: a space-separated word, at most this many characters.
inline constexpr std::size_t kTokenLength = 64;

// Skips spaces (not tabs), then takes a token up to a space, the end or kTokenLength characters.
// cursor is left on the character that stopped it, so a longer token is split.
std::string_view TakeToken(std::string_view& cursor);

// A file's name or path without its extension: s without the last full stop of its last component
// (after the last slash or backslash) and what follows it; s itself without one, so that a full stop in
// a folder name is never taken for an extension ("C:\a.b\c" stays whole). CutExtension cuts anywhere.
std::string_view WithoutFileExtension(std::string_view s);

// s up to its last slash or backslash; s itself without one.
std::string_view WithoutLastComponent(std::string_view s);

// s without one leading and one trailing quote each, where quotes are ", ' and `, treated separately.
std::string_view WithoutQuotes(std::string_view s);

// ---------------------------------------------------------------- zero-terminated

// Holds a token read by NextToken: at most kTokenLength characters and the terminator.
inline constexpr std::size_t kTokenSize = kTokenLength + 1;

// Number of characters before the terminator.
std::size_t TextLength(const char* s);

// Copies source, terminator included, moving forward byte by byte: the source may lie to the right of
// the destination inside the same buffer (used to drop a string's front in place).
void ShiftCopy(char* destination, const char* source);

// Copies until the terminator has been copied or n - 1 characters have been; always terminates.
// For n <= 1 writes only a terminator (when n is 1) or nothing at all (n <= 0 has no room).
void CopyBounded(char* destination, const char* source, std::size_t n);

// Appends source after destination's text, never writing past destination[size - 1]; always
// terminates. Returns false when source had to be cut.
bool AppendBounded(char* destination, const char* source, std::size_t size);

// FindNoCase over zero-terminated texts: the first position of pattern in text, ASCII letter case
// ignored; -1 when none. An empty pattern is found at 0.
int FindTextNoCase(const char* text, const char* pattern);

// Compares exactly count bytes (count >= 1) of a and b, ASCII letter case ignored, without stopping at a
// terminator: both must hold count readable bytes. Returns 0 when all agree, else the 1-based position
// of the first disagreement. (The project type test.)
int MatchNoCase(const char* a, const char* b, std::size_t count);

// 0 when a and b are equal up to and including the terminator; otherwise the signed 8-bit
// difference a - b of the first bytes that differ. Letter case counts.
int CompareExact(const char* a, const char* b);

// ParseInteger and ParseLineNumber up to the terminator.
std::int32_t ParseInteger(const char* s);
std::int32_t ParseLineNumber(const char* s);

// TakeNumberField in place: empty s returns fallback, s unchanged; otherwise s's front up to and
// including the first comma (all of s when there is none) is dropped.
std::int32_t TakeNumberField(char* s, std::int32_t fallback);

// Empty s: out receives fallback (bounded by size). Otherwise out receives the text before the first
// comma, cut to size - 1 characters, and that field and its comma are dropped from s's front.
void TakeTextField(char* s, const char* fallback, char* out, std::size_t size);

// TakeToken into out (kTokenSize bytes); the cursor moves on as TakeToken moves it.
void NextToken(const char*& cursor, char* out);

// TrimEnd for a row copy: copies source to destination, cut just after its last character above space
// (byte > 32). Returns the kept length; 0, with an empty destination, when nothing is above space.
// destination must hold TextLength(source) + 1 bytes.
std::size_t TrimRowCopy(const char* source, char* destination);

// Terminates s at its last full stop, wherever it stands, in a folder name too ("C:\a.b\c" gives
// "C:\a"); unchanged without one. For a file's extension alone, WithoutFileExtension.
void CutExtension(char* s);

// WithoutLastComponent and WithoutQuotes in place.
void CutLastComponent(char* s);
void StripQuotes(char* s);

// Removes a terminal's control sequences from row in place, so that what remains is the text a user
// reads: CSI sequences (ESC [, parameter and intermediate bytes, one final byte 0x40-0x7E), string
// sequences (ESC ], ESC P, ESC X, ESC ^, ESC _ up to BEL or ESC \) and the other escapes (ESC, any
// intermediate bytes 0x20-0x2F, one final byte 0x30-0x7E; without intermediate bytes 0x30-0x5F or `c`).
// A lone ESC (followed by none of these) is removed alone. A sequence cut off by the terminator is removed up to it;
// a CSI sequence broken by a byte that cannot stand in it is removed up to that byte, which stays. Other
// bytes, control characters included, stay as they are. Returns the new length.
std::size_t StripEscapeSequences(char* row);

}  // namespace zivrel
