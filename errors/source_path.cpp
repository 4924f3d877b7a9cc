// Turns the file name an error line gives into a path, relative to make's current directory.
#include "errors/source_path.h"

#include "text/ascii.h"
#include "text/text.h"

namespace zivrel {
namespace {

using ascii::IsSeparator;

// "x" or "x/..." at the front of rest: the drive letter, else 0.
char DriveLetterAtFront(std::string_view rest) {
    if (rest.empty() || !ascii::IsLetter(rest[0])) return '\0';
    if (rest.size() > 1 && !IsSeparator(rest[1])) return '\0';
    return ascii::ToUpper(rest[0]);
}

// "X:" and the rest of the name after its drive letter, backslashes only; the root when nothing follows.
std::string DrivePath(char drive, std::string_view rest) {
    std::string path{drive, ':'};
    if (rest.empty()) rest = "\\";
    for (char c : rest) path += IsSeparator(c) ? '\\' : c;
    return path;
}

// Where the root of current_directory's drive is written: "C:" or "\\server\share"; empty when it
// names neither.
std::string_view DriveOf(std::string_view current_directory) {
    if (current_directory.size() >= 2 && ascii::IsLetter(current_directory[0]) && current_directory[1] == ':') {
        return current_directory.substr(0, 2);
    }
    if (current_directory.size() >= 2 && IsSeparator(current_directory[0]) && IsSeparator(current_directory[1])) {
        // "\\server\share": up to the separator after the share's name.
        std::size_t separators = 0;
        for (std::size_t i = 2; i < current_directory.size(); ++i) {
            if (IsSeparator(current_directory[i]) && ++separators == 2) return current_directory.substr(0, i);
        }
        return current_directory;
    }
    return {};
}

}  // namespace

bool IsAbsolutePath(std::string_view name) {
    if (name.size() >= 3 && ascii::IsLetter(name[0]) && name[1] == ':' && IsSeparator(name[2])) return true;
    return name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1]);
}

bool IsRootRelative(std::string_view name) {
    return !name.empty() && IsSeparator(name[0]) && (name.size() == 1 || !IsSeparator(name[1]));
}

std::vector<std::string> FileCandidates(std::string_view file_part, bool whole_name) {
    std::vector<std::string> candidates;
    if (file_part.empty()) return candidates;
    candidates.emplace_back(file_part);
    if (whole_name || IsAbsolutePath(file_part) || IsRootRelative(file_part)) return candidates;
    std::size_t blank = file_part.size();
    while (blank > 0 && !ascii::IsBlank(file_part[blank - 1])) --blank;
    if (blank > 0 && blank < file_part.size()) candidates.emplace_back(file_part.substr(blank));
    return candidates;
}

std::string MapPosixDrivePath(std::string_view name, std::uint32_t drives) {
    constexpr std::string_view kCygdrive = "/cygdrive/";
    if (StartsWithNoCase(name, kCygdrive)) {
        const std::string_view rest = name.substr(kCygdrive.size());
        if (const char drive = DriveLetterAtFront(rest)) return DrivePath(drive, rest.substr(1));
        return std::string(name);
    }
    if (name.size() >= 2 && name[0] == '/') {
        const std::string_view rest = name.substr(1);
        const char drive = DriveLetterAtFront(rest);
        if (drive != '\0' && ((drives >> (drive - 'A')) & 1u) != 0) return DrivePath(drive, rest.substr(1));
    }
    return std::string(name);
}

std::string WithoutLongPathPrefix(std::string_view name) {
    constexpr std::string_view kPrefix = "\\\\?\\";
    constexpr std::string_view kUnc = "UNC\\";
    if (!name.starts_with(kPrefix)) return std::string(name);
    const std::string_view rest = name.substr(kPrefix.size());
    if (StartsWithNoCase(rest, kUnc)) return "\\\\" + std::string(rest.substr(kUnc.size()));
    if (rest.size() >= 2 && ascii::IsLetter(rest[0]) && rest[1] == ':') return std::string(rest);
    return std::string(name);
}

std::string ComposeSourcePath(std::string_view current_directory, std::string_view name) {
    if (IsAbsolutePath(name)) return std::string(name);
    if (IsRootRelative(name)) return std::string(DriveOf(current_directory)) + std::string(name);
    std::string path(current_directory);
    if (name.size() >= 2 && name[0] == '.' && name[1] == '.') {
        path.resize(WithoutLastComponent(path).size());
        name.remove_prefix(name.size() < 3 ? name.size() : 3);  // a bare ".." has no separator to drop
    }
    path += '\\';
    path += name;
    return path;
}

}  // namespace zivrel
