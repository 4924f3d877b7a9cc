// Recognisers for the build's output lines: make's own directory lines and compiler error lines, and
// the user's error-pattern setting. Pure functions over text; changing directories, testing files and
// marking lines is the caller's business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zivrel {

// An error line's reference to a source file. line_number is as printed (1-based); 0 when the line
// held none or one past 31 bits, negative when it printed one.
struct ErrorReference {
    std::string file;
    std::int32_t line_number = 0;
    // Where the name was read: the text before the line number, from its start or its last drive
    // (kFilePart); between double quotes, which delimit all of it (kQuoted); in a line that names no
    // location, the whole line (kWholeLine); or the token the error-pattern setting names (kPattern).
    enum class Source { kFilePart, kQuoted, kWholeLine, kPattern };
    Source source = Source::kFilePart;
};

// make's directory changes, as any recogniser of error lines needs them followed.
struct DirectoryLine {
    enum class Kind { kNone, kEntering, kLeaving };
    Kind kind = Kind::kNone;
    // The directory named, its quotes removed ("Entering directory " and its name; "Leaving
    // directory", blanks, then the name).
    std::string name;
    // The level of the make that printed it: N for "make[N]: ..." (any tool name, "mingw32-make[2]:"),
    // 0 without a bracketed number ("make: ...", "ninja: ..."). Sub-makes one make runs at once print
    // the same level; a make run by another prints a deeper one.
    int level = 0;
};

// What one line of make's output says: the directory make enters or leaves, and the error the line
// reports, read by make's own reading or by the error-pattern setting.
struct MakeLine {
    DirectoryLine directory;              // as RecogniseDirectoryLine reads the line
    std::optional<ErrorReference> error;  // never on an Entering line
    // With an error read by make's reading: the text before ": error", all of it. When no file is found
    // for the error, this may still name one ("main.c: error: x", no line number). Empty with the
    // pattern's.
    std::string before_marker;
};

// Reads one output line: its directory line first (RecogniseDirectoryLine), whichever recogniser
// reads the errors; then, unless the line enters a directory, its error. With an error-pattern
// setting (not empty), the error is the setting's match (MatchErrorPattern): its file token as the
// whole name (Source::kPattern), its number. Without one, the line is read as make and the compilers
// and linkers it runs print it. Markers are found ignoring ASCII letter case; the first one in the
// line counts. Recognised error forms:
//   file:line: error ...           file:line:col: error ...       (an absolute file keeps its drive)
//   file(line): error ...          file(line,col) : error ...     file(line:col) : error ...
//   file:line:col: fatal error ... "file", line 7: error ...      file(line,col) :  error ... (blanks)
//   "file",line  Error[code]: ...  "file",line  Fatal Error[code]: ...   (not Warning[...] or Remark[...])
//   file:line: undefined reference to ...   file:line: multiple definition of ...   (after "ld: obj.o:")
//   makefile:line: *** ...         (make's own errors; "make: *** [...] Error 1" names no line and is none)
// Blanks, a project number "2>" and a tag "[cc] " before the file are not part of it. The plain
// ": error" marker also reads a line without a location:
//   text: error ... see C:\dir\x.c (the file named after the last drive, no line number)
// A drive letter counts only as a whole token: in "src:\x.c:3: error" there is none, and nothing links.
MakeLine RecogniseMakeLine(std::string_view line, std::string_view pattern = {});

// A name an error may be in, and whether the error's line number goes with it.
struct FileCandidate {
    std::string name;
    bool with_line = false;
};

// The names a recognised error may be in, in the order they are to be tried (the first that is a file
// wins): the error's file, then the text after its last blank (FileCandidates, errors/source_path.h),
// both with the line number; then the text before the marker and its last word, without it ("main.c:
// error: x" names a file but no line). The pattern's file token is one name, with the line number.
// Empty without an error.
std::vector<FileCandidate> ErrorFileCandidates(const MakeLine& line);

// ---------------------------------------------------------------- make's directory lines

// A line holding "Entering directory " (with its trailing space) enters; otherwise one holding
// "Leaving directory" leaves. Both found ignoring ASCII letter case.
DirectoryLine RecogniseDirectoryLine(std::string_view line);

// ---------------------------------------------------------------- the error-pattern setting

// What the error-pattern setting "a,marker text,b" finds in one line: the file-name token and the
// first digits after it (0 when none, or past 31 bits; a minus sign before them is not read).
struct PatternMatch {
    std::string file;
    std::int32_t line_number = 0;
};

// Applies the setting (at most 115 characters are used) to line (at most 511 characters are looked
// at). Blanks (spaces, tabs) around a and b are ignored. a = 0: the marker, exactly as written, may
// stand anywhere, letter case ignored; a > 0: the a-th space-separated token (at most 64 characters; a
// longer one is split) must equal the marker without its leading and trailing blanks, a missing token
// reading as empty. A line number past 31 bits reads as 0. b (1 when missing) names the token holding the file name; b
// = 0 reads none, so the file is the a-th token when a > 0 and empty when a = 0, and the number is the first in the
// line. A negative a or b matches no line: a broken setting marks nothing rather than everything.
std::optional<PatternMatch> MatchErrorPattern(std::string_view setting, std::string_view line);

}  // namespace zivrel
