// Composes the path of a file an error names, from the current directory.
#pragma once

#include <string>
#include <string_view>

namespace zivrel {

// True for a name that stands on its own: a drive letter, a colon and a separator ("C:\x", "C:/x"),
// or a leading double separator ("\\server\share").
bool IsAbsolutePath(std::string_view name);

// An absolute name as it stands. Otherwise current_directory, a backslash and the name; a name that
// starts with two full stops first steps up one level (its first three characters are dropped and the
// directory loses its last component). Further "..", doubled separators and slashes are left for the
// caller's canonicalisation.
std::string ComposeSourcePath(std::string_view current_directory, std::string_view name);

}  // namespace zivrel
