// Where a name a build printed leads: the one place that turns it into a file (or a folder make
// entered) and the only one that asks the file system about it. Names come from anyone's output (test
// logs, downloaded sources, generated files), so a name is checked before any file call sees it: never a
// device, a pipe or a mailslot, and a network path only on a computer the user named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "errors/directory_stack.h"
#include "errors/recognise.h"

namespace zivrel {

// ---------------------------------------------------------------- the check of a name's text

// The computers the user named for this build, by server name as written (ASCII letter case ignored:
// "\\FS01" and "\\fs01" are one computer, "\\fs01.corp" another).
class NamedServers {
public:
    // The server of a network path; nothing for any other name.
    void AddFromPath(std::string_view path);
    // The server of every network path that stands in text (a tool prefix, a command template):
    // wherever two separators start a name.
    void AddFromText(std::string_view text);
    bool Holds(std::string_view server) const;
    const std::vector<std::string>& Servers() const { return servers_; }

private:
    std::vector<std::string> servers_;
};

// The server of a network path, "\\server\share\...", "//server/share/...", "\\?\UNC\server\..."
// (separators of either kind, a server alone too); nullopt for any other name. The server ends at the
// next separator; it may be empty ("\\\x").
std::optional<std::string_view> NetworkServer(std::string_view name);

enum class NameKind {
    kFile,             // may reach the file system
    kFileIfNotDevice,  // the same, but its last part is a reserved device name with an extension
                       // ("aux.c"): a file only where the system's full path for it is not a device's
    kDevice,           // a reserved device name as a part ("CON", "x\com1\y.c", "nul. ."), or the device
                       // namespace: "\\.\", "\??\", "\\?\" other than "\\?\X:\" and "\\?\UNC\"
    kPipe,             // a share named pipe, mailslot or IPC$, on any computer
    kOtherComputer,    // a network path whose server the user did not name
};

// What a name is, from its text alone: no file system call. Both separators count, letter case is
// ignored. A part is a reserved device name (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 and COM/LPT with
// the superscript digits of code page 1252, CONIN$, CONOUT$, CLOCK$) when it is one once its trailing
// blanks, dots and colons are dropped; followed by an extension or a stream ("con.txt", "aux:x") only
// the last part can be one, and only the system can tell.
NameKind CheckName(std::string_view name, const NamedServers& servers);

// ---------------------------------------------------------------- the file system, replaceable

// The questions the locating asks, each about a name it has checked. The add-in answers them with the
// system and the host; a test answers with its own.
class FileSystem {
public:
    enum class Entry { kNone, kFile, kDirectory };

    virtual ~FileSystem() = default;
    // name as the system composes its full path (drive, backslashes, no "." or ".." steps), opening
    // nothing; empty when it cannot be composed or would not fit a path.
    virtual std::string FullPath(const std::string& name) = 0;
    virtual Entry Find(const std::string& path) = 0;
    // The process's current directory; empty when it cannot be read.
    virtual std::string CurrentDirectory() = 0;
    // Makes path the process's current directory; on failure the system's error code.
    virtual std::optional<std::uint32_t> ChangeDirectory(const std::string& path) = 0;
    // True when the file can be opened for reading while others have it open as editors do.
    virtual bool Readable(const std::string& path) = 0;
    // Asks the host to open the file in an editor; false when the host has no such service.
    virtual bool Open(const std::string& path) = 0;
    // The drives that exist, bit 0 for A.
    virtual std::uint32_t Drives() = 0;
};

// ---------------------------------------------------------------- the locating

// What one error's names located.
struct Location {
    enum class Kind {
        kNothing,    // no candidate is a file (missing, a folder, refused, in a folder not entered)
        kFile,       // candidate `candidate` is the file at `path`
        kAmbiguous,  // candidate `candidate` is a file in two folders make is in at once: none is linked
    };
    Kind kind = Kind::kNothing;
    std::size_t candidate = 0;
    std::string path;  // kFile: its full path as the system composes it
};

// Where one output line leads.
struct LineTarget {
    // The error to mark: its file, by its full path, and its source line, 0-based; -1 when the line
    // gives none (no number, 0 or below, or a name read without it).
    struct Error {
        std::string path;
        int source_line = -1;
    };
    std::optional<Error> error;
    // A directory line, or an error whose name is a file (marked, or in two sibling folders and so
    // not): read alone, the line is done, and is not read again joined with the next (row_join.h).
    bool linked = false;
};

// What asking to open a file did.
enum class OpenOutcome {
    kOpened,     // the host was asked to open it
    kNotOpened,  // past the bound, or unreadable: counted for the line after the scan
    kNoService,  // the host has no open-file service
};

// One scan's names: make's directories followed (the process's current directory changed with them),
// each error's names located, the files opened, and what was refused or left out noted for the lines
// after the scan. Every file-system question about a printed name is asked here.
class Locator {
public:
    // At most this many lines name refused names; one more says how many others there were.
    static constexpr std::size_t kRefusalsNamed = 20;
    // At most this many files are opened by one scan, and none once the error list is full.
    static constexpr std::size_t kMaxFilesOpened = 255;

    // start: the folder the build started in, where make starts; servers: the computers the user
    // named.
    Locator(FileSystem& files, std::string start, NamedServers servers);

    // A directory line. Entering a refused name changes nothing in the file system: it counts as a
    // folder that could not be entered (names relative to it locate nothing until it is left), noted
    // once, without the error code the directory box shows.
    void Enter(const std::string& printed, int level);
    void Leave(const std::string& printed);

    // The first candidate that is a file, or a file in two sibling folders, wins; the later ones are
    // not looked at. The first refused candidate is noted, and only when none wins. An empty candidate, or one equal to
    // an earlier one, is skipped.
    Location Locate(std::span<const std::string> candidates);
    Location Locate(const std::string& printed) { return Locate(std::span<const std::string>(&printed, 1)); }

    // One output line as RecogniseMakeLine read it: the directory it enters or leaves is followed
    // (Enter, Leave), then its error's names (ErrorFileCandidates) are located, and the first that is
    // a file is the error to mark, with the line number when that name goes with it.
    LineTarget LocateLine(const MakeLine& line);

    // Asks the host to open a located file that has no editor yet: not when kMaxFilesOpened files were
    // opened already or the error list is full (list_full), nor when the file cannot be read (held
    // without sharing by another program: an empty editor would show, and could be saved over it). A
    // file not opened once stays so for the scan; each error in it is counted.
    OpenOutcome Open(const std::string& path, bool list_full);
    // True when the file was not opened before in this scan; the error is then counted with it. (Its
    // tabs need not be searched: it had none, and the scan opens none for it.)
    bool KeptClosed(const std::string& path);

    // Makes the start folder current again, when the scan changed the current directory or the process
    // was elsewhere when the scan began. True when the process is there afterwards; otherwise where it
    // was left is in LeftIn().
    bool ReturnToStart();
    const std::string& StartFolder() const { return start_; }
    const std::string& LeftIn() const { return left_in_; }

    // The system's error code for the first folder that could not be entered (not for a refused one).
    std::optional<std::uint32_t> UnenteredError() const { return unentered_error_; }

    // The lines to write after the scan, without line ends: folders not entered, names in sibling
    // folders, refused names (at most kRefusalsNamed, then a count), and the files not opened.
    std::vector<std::string> Notes() const;

private:
    enum class Refusal { kDevice, kPipe, kOtherComputer };
    struct Refused {
        std::string printed;
        Refusal why;
        bool directory;
    };
    struct Unentered {
        std::string full_path;
        std::string as_printed;
    };
    struct Unopened {
        std::string path;
        bool unreadable;
        std::size_t errors;
    };
    // A candidate's verdict: a file, a sibling's, nothing, or refused.
    struct Verdict {
        Location::Kind kind = Location::Kind::kNothing;
        std::string path;
        std::optional<Refusal> refused;
    };

    bool InsideUnentered() const;
    std::string Resolve(const std::string& printed) const;
    std::string DirectoryName(const std::string& printed) const;
    // The refusal of a name (as composed, then as the system's full path), if any.
    std::optional<Refusal> RefusalOf(const std::string& name) const;
    void NoteRefused(const std::string& printed, Refusal why, bool directory);
    Verdict Judge(const std::string& printed);
    bool InSiblings(const std::string& printed, const std::string& name);

    FileSystem& files_;
    std::string start_;
    std::string current_;  // where make is: the folder names are composed against
    NamedServers servers_;
    std::uint32_t drives_;
    bool moved_ = false;  // the process's current directory is not known to be the start folder
    std::string left_in_;
    DirectoryStack directories_;
    std::optional<std::uint32_t> unentered_error_;
    std::vector<Unentered> unentered_;
    std::vector<std::string> ambiguous_;            // names as printed, found in sibling folders
    std::vector<Refused> refused_;                  // the first kRefusalsNamed, in output order
    std::unordered_set<std::string> refused_keys_;  // every refused name, folded, once
    std::size_t files_opened_ = 0;
    std::vector<Unopened> unopened_;
    std::unordered_map<std::string, std::size_t> unopened_index_;  // folded path -> unopened_ entry
};

}  // namespace zivrel
