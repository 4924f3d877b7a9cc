// The check of printed names and the locator around it. Input: line 0 is a server the user named, the
// other lines are output names: "E" before one enters it as make's directory, "L" leaves it, anything
// else is an error's file name, with the text after its last blank as a second candidate. The file
// system is the target's own, and every question it is asked must be about a name the check lets
// through: no refused name may reach it. The check itself does not depend on the kind of separator or
// on ASCII letter case, a reserved part anywhere refuses, and a network path passes only on a named
// server.
#include "errors/locate.h"
#include "fuzz_support.h"

#include <string>

using namespace zivrel;
using namespace zivrel::fuzz;

namespace {

std::string Replaced(std::string text, char from, char to) {
    for (char& c : text) c = c == from ? to : c;
    return text;
}

std::string Upper(std::string text) {
    for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return text;
}

void CheckTheCheck(const std::string& name, const NamedServers& servers) {
    const NameKind kind = CheckName(name, servers);
    FUZZ_CHECK(CheckName(Replaced(name, '/', '\\'), servers) == kind);
    FUZZ_CHECK(CheckName(Upper(name), servers) == kind);
    if (kind == NameKind::kFile || kind == NameKind::kFileIfNotDevice) {
        // A network path that passes names a server the user named.
        if (const std::optional<std::string_view> server = NetworkServer(name)) {
            if (!servers.Holds(*server)) std::fprintf(stderr, "passed on a server not named: %s\n", name.c_str());
            FUZZ_CHECK(servers.Holds(*server));
        }
        // A reserved part below it refuses it; the device namespace in front of it too.
        // (Three parts, so that the reserved one is never the server of "\\" + name.)
        const NameKind below = CheckName(name + "\\x\\con\\y", servers);
        FUZZ_CHECK(below == NameKind::kDevice || below == NameKind::kOtherComputer);
        FUZZ_CHECK(CheckName("\\\\.\\" + name, servers) == NameKind::kDevice);
    }
    // A computer nobody named is refused whatever follows.
    FUZZ_CHECK(CheckName("\\\\unnamed-zz\\" + name, servers) == NameKind::kOtherComputer);
}

// Answers as Windows 10 does for a device name with an extension as the last part (its full path is
// the device; after a trailing separator it is a folder's name), and fails the run when it is asked
// about a name that is refused.
class StrictFiles : public FileSystem {
public:
    explicit StrictFiles(const NamedServers& servers) : servers_(servers) {}

    std::string FullPath(const std::string& name) override {
        if (name.size() > 400) return {};
        std::string full = Replaced(name, '/', '\\');
        const std::size_t last = full.find_last_of('\\');
        if (CheckName(full.substr(last == std::string::npos ? 0 : last + 1), servers_) == NameKind::kFileIfNotDevice) {
            return "\\\\.\\" + full.substr(last + 1);
        }
        return full;
    }
    Entry Find(const std::string& path) override {
        Asked(path);
        return path.ends_with(".c") ? Entry::kFile : Entry::kDirectory;
    }
    std::string CurrentDirectory() override { return "C:\\start"; }
    std::optional<std::uint32_t> ChangeDirectory(const std::string& path) override {
        Asked(path);
        if (path.ends_with(".c")) return 267u;
        return std::nullopt;
    }
    bool Readable(const std::string& path) override {
        Asked(path);
        return true;
    }
    bool Open(const std::string& path) override {
        Asked(path);
        return true;
    }
    std::uint32_t Drives() override { return 0xFFFFFFFFu; }

private:
    // A name the check lets through, or one with a device name's extension that the system (this
    // file system's FullPath) does not make a device.
    void Asked(const std::string& path) {
        const NameKind kind = CheckName(path, servers_);
        const bool passes =
            kind == NameKind::kFile || (kind == NameKind::kFileIfNotDevice && !FullPath(path).starts_with("\\\\.\\"));
        if (!passes) std::fprintf(stderr, "asked about '%s'\n", path.c_str());
        FUZZ_CHECK(passes);
    }
    const NamedServers& servers_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Arguments args(data, size);
    NamedServers servers;
    servers.AddFromText(args[0]);
    NamedServers with_start = servers;
    with_start.AddFromPath("C:\\start");
    StrictFiles files(with_start);
    Locator locator(files, "C:\\start", servers);
    for (std::size_t i = 1; i < args.Count(); ++i) {
        const std::string line(args[i]);
        CheckTheCheck(line, servers);
        if (line.starts_with("E")) {
            locator.Enter(line.substr(1), static_cast<int>(i % 3));
        } else if (line.starts_with("L")) {
            locator.Leave(line.substr(1));
        } else {
            const std::size_t blank = line.find_last_of(' ');
            const std::string candidates[] = {line,
                                              blank == std::string::npos ? std::string() : line.substr(blank + 1)};
            const Location found = locator.Locate(candidates);
            if (found.kind == Location::Kind::kFile) {
                FUZZ_CHECK(found.candidate < 2);
                locator.Open(found.path, i % 7 == 0);
            }
        }
    }
    const std::vector<std::string> notes = locator.Notes();
    for (const std::string& note : notes) FUZZ_CHECK(note.starts_with("Make: "));
    locator.ReturnToStart();
    return 0;
}
