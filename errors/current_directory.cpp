// The current directory and full paths, read into path-sized buffers.
#include "errors/current_directory.h"

namespace zivrel {

std::string CurrentDirectory() {
    char current[kPathSize] = {};
    const DWORD length = GetCurrentDirectoryA(kPathSize, current);
    if (length == 0 || length >= kPathSize) return {};
    return std::string(current, length);
}

std::string FullPathName(const std::string& name) {
    char full[kPathSize] = {};
    const DWORD length = GetFullPathNameA(name.c_str(), kPathSize, full, nullptr);
    if (length == 0 || length >= kPathSize) return {};
    return std::string(full, length);
}

}  // namespace zivrel
