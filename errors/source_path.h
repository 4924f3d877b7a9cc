// Composes the path of a file an error names, from the current directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zivrel {

// True for a name that stands on its own: a drive letter, a colon and a separator ("C:\x", "C:/x"),
// or a leading double separator ("\\server\share").
bool IsAbsolutePath(std::string_view name);

// True for a name that starts with exactly one separator ("\proj\x.c", "/proj/x.c"): it names a
// place on the current directory's drive.
bool IsRootRelative(std::string_view name);

// The names that MSYS and Cygwin tools print for a drive, as the drive's own path:
// "/cygdrive/c/w/x.c" is "C:\w\x.c", and "/c/w/x.c" is too, but only when drive C exists (bit 0 of
// drives stands for A, as GetLogicalDrives gives them). One drive letter, then a separator or the end;
// the separators of a mapped name become backslashes. Any other name is returned as it is.
std::string MapPosixDrivePath(std::string_view name, std::uint32_t drives);

// A name without the long-path prefix that some tools print: "\\?\C:\p\x.c" is "C:\p\x.c" and
// "\\?\UNC\srv\s\x.c" is "\\srv\s\x.c" ("UNC" in any letter case). Any other name, also one in
// the device namespace ("\\.\") or a volume name, is returned as it is.
std::string WithoutLongPathPrefix(std::string_view name);

// The names an error's file part may stand for, in the order they are to be tried (the first that is a
// file wins): the part itself, then, when it holds a blank, the text after its last blank. A build
// whose input is at end of file answers a question (`pause`, `set /p`) at once and leaves its text
// without a line break, so the next line's file part reads "Press any key to continue . . . main.c";
// a name with blanks that exists is tried first and so still wins. A part that is all of the name
// (whole_name: the tool put it in quotes) and one that starts at a drive, a separator or a long-path
// prefix (no question text can stand in front of it) yield themselves alone; an empty part yields
// nothing.
std::vector<std::string> FileCandidates(std::string_view file_part, bool whole_name);

// An absolute name as it stands. A root-relative name on the current directory's drive (its drive
// letter and colon, or its "\\server\share"). Otherwise current_directory, a backslash and the name;
// a name that starts with two full stops first steps up one level (its first three characters are
// dropped and the directory loses its last component). Further "..", doubled separators and slashes
// are left for the caller's canonicalisation.
std::string ComposeSourcePath(std::string_view current_directory, std::string_view name);

}  // namespace zivrel
