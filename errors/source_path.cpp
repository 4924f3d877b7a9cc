// Turns the file name an error line gives into a path, relative to make's current directory.
#include "errors/source_path.h"

#include "text/text.h"

namespace zivrel {
namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// ASCII only: the C classification functions depend on the locale and reject negative chars.
bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool IsAbsolutePath(std::string_view name) {
    if (name.size() >= 3 && IsAsciiLetter(name[0]) && name[1] == ':' && IsSeparator(name[2])) return true;
    return name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1]);
}

std::string ComposeSourcePath(std::string_view current_directory, std::string_view name) {
    if (IsAbsolutePath(name)) return std::string(name);
    std::string path(current_directory);
    if (name.size() >= 2 && name[0] == '.' && name[1] == '.') {
        CutLastComponent(path.data());
        path.resize(TextLength(path.c_str()));
        name.remove_prefix(name.size() < 3 ? name.size() : 3);  // a bare ".." has no separator to drop
    }
    path += '\\';
    path += name;
    return path;
}

}  // namespace zivrel
