// The locating's file-system questions answered by the system and the host.
#pragma once

#include "errors/locate.h"
#include "host/host_view.h"

namespace zivrel {

// GetFullPathNameA, GetFileAttributesA, the current directory (changed through the system-call table,
// so that tests can make it fail), a read-only open of the file, the host's open-file service and the
// drives that exist.
class SystemFileSystem final : public FileSystem {
public:
    // host: whose open-file service opens a file.
    explicit SystemFileSystem(const HostView& host) : host_(host) {}

    std::string FullPath(const std::string& name) override;
    Entry Find(const std::string& path) override;
    std::string CurrentDirectory() override;
    std::optional<std::uint32_t> ChangeDirectory(const std::string& path) override;
    bool Readable(const std::string& path) override;
    bool Open(const std::string& path) override;
    std::uint32_t Drives() override;

private:
    HostView host_;
};

}  // namespace zivrel
