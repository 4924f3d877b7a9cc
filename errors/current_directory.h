// The process's current directory and full paths against it, as the locator's file system and the
// build runner read them.
#pragma once

#include <windows.h>

#include <string>

namespace zivrel {

// The room for a path the scan and the marking work with, terminator included: what the ANSI calls
// take.
inline constexpr DWORD kPathSize = MAX_PATH;

// The process's current directory; empty when it cannot be read or does not fit kPathSize.
std::string CurrentDirectory();

// name as a full path against the process's current directory, as the system composes it (drive,
// backslashes, no "." or ".." steps); empty when it cannot be composed or does not fit kPathSize.
std::string FullPathName(const std::string& name);

}  // namespace zivrel
