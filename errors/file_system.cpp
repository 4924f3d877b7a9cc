// The system's and the host's answers to the locating's questions.
#include "errors/file_system.h"

#include <windows.h>

#include "errors/current_directory.h"
#include "host/owners.h"
#include "host/services.h"
#include "host/system_calls.h"

namespace zivrel {

// Each answer is one direct system or host call on the name as given: nothing is checked here, so
// a printed name must pass CheckName first.
std::string SystemFileSystem::FullPath(const std::string& name) { return FullPathName(name); }

FileSystem::Entry SystemFileSystem::Find(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // Tested before the directory bit: the failure value has every bit set, so a missing path
    // would otherwise pass for a folder.
    if (attributes == INVALID_FILE_ATTRIBUTES) return Entry::kNone;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Entry::kDirectory : Entry::kFile;
}

// Without the qualifier the method would call itself without end.
std::string SystemFileSystem::CurrentDirectory() { return zivrel::CurrentDirectory(); }

std::optional<std::uint32_t> SystemFileSystem::ChangeDirectory(const std::string& path) {
    if (System().set_current_directory(path.c_str())) return std::nullopt;
    // Read at once, before another system call can overwrite it.
    return static_cast<std::uint32_t>(GetLastError());
}

bool SystemFileSystem::Readable(const std::string& path) {
    // As an editor would read it: others may go on reading, writing and renaming it meanwhile.
    const UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Only the opening is tested; no byte is read.
    return file.Valid();
}

bool SystemFileSystem::Open(const std::string& path) { return OpenFile(host_, path.c_str()); }

// 0 when the call fails, which reads as no drives; A: and C: alone give 5.
std::uint32_t SystemFileSystem::Drives() { return GetLogicalDrives(); }

}  // namespace zivrel
