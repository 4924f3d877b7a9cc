// The output scan: follows make's directories through the output window's lines and hands each
// recognised error to the marking.
#include "errors/scan.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/current_directory.h"
#include "errors/directory_stack.h"
#include "errors/mark.h"
#include "errors/output_window.h"
#include "errors/recognise.h"
#include "errors/row_join.h"
#include "errors/source_path.h"
#include "host/host_interface.h"
#include "host/module_state.h"
#include "host/services.h"
#include "host/state_fields.h"
#include "host/system_calls.h"
#include "text/text.h"

namespace zivrel {
namespace {

namespace sb = host::state_block;


// Puts back, on every way out of a scan (its end, an Escape, an exception), the current directory that
// was current when it began. The scan follows make's directories in the process's current directory,
// and the next build starts in it: output that enters a folder and never leaves it (ninja, a make
// ended inside a sub-make) must not move the next build into that folder.
class CurrentDirectoryKept {
public:
    CurrentDirectoryKept() {
        const DWORD needed = GetCurrentDirectoryA(0, nullptr);
        if (needed == 0) return;
        std::vector<char> current(needed);
        const DWORD length = GetCurrentDirectoryA(needed, current.data());
        if (length > 0 && length < needed) saved_.assign(current.data(), length);
    }
    CurrentDirectoryKept(const CurrentDirectoryKept&) = delete;
    CurrentDirectoryKept& operator=(const CurrentDirectoryKept&) = delete;
    ~CurrentDirectoryKept() {
        if (!saved_.empty()) System().set_current_directory(saved_.c_str());
    }

private:
    std::string saved_;
};

// name as a full path against the process's current directory; name itself when it has none that fits.
std::string FullPath(const std::string& name) {
    std::string full = FullPathName(name);
    return full.empty() ? name : full;
}

// The error navigation's state across builds: the editor the marking marks, which starts as the
// active editor the host named at install.
struct NavigationState {
    bool started = false;
    ActiveEditor active_editor;
};

NavigationState g_navigation;

ActiveEditor& TheActiveEditor() {
    if (!g_navigation.started) {
        g_navigation.active_editor.mdi_child = WindowAt(g_binding.window_set, host::window_set::kActiveChild);
        g_navigation.active_editor.edit = WindowAt(g_binding.window_set, host::window_set::kActiveEdit);
        g_navigation.started = true;
    }
    return g_navigation.active_editor;
}

// One scan of the output window: where make is, and the directories it named that could not be
// entered.
class OutputScan {
public:
    OutputScan(std::string pattern, std::uint8_t* state_block)
        : pattern_(std::move(pattern)), drives_(GetLogicalDrives()), marking_(TheActiveEditor(), state_block) {
        directories_.Start(CurrentDirectory());
    }

    // Line `output_line` of the output window. True when it is a directory line or its error names
    // a file that exists.
    bool Line(std::string_view line, int output_line) {
        if (pattern_.empty()) return ParseMakeLine(line, output_line);
        ParsePatternLine(line, output_line);
        return true;
    }

    // Whether two output lines that link nothing alone may be read as one (WidthJoin): only make's
    // own recogniser reads past the line buffer's 511 characters.
    bool JoinsRows() const { return pattern_.empty(); }

    // One line per directory that could not be entered, then one per name found in sibling
    // directories, after everything else in the window.
    void Finish(bool output_ends_in_blank_line) {
        if (unentered_.empty() && ambiguous_.empty()) return;
        std::string text = output_ends_in_blank_line ? "" : "\r\n";
        for (const Unentered& directory : unentered_) {
            text += "Make: directory '" + directory.as_printed +
                    "' could not be entered; names relative to it were not linked.\r\n";
        }
        for (const std::string& name : ambiguous_) {
            text += "Make: '" + name + "' is in more than one folder that make was in at once; not linked.\r\n";
        }
        WriteOutput(text.c_str());
    }

    const std::vector<std::uint32_t>& Listed() const { return marking_.Listed(); }
    std::optional<std::uint32_t> UnenteredError() const { return unentered_error_; }
    void HostMayHaveChanged() { marking_.HostMayHaveChanged(); }

private:
    // One line of make's output: enters or leaves a directory, or marks the error it reports. True when
    // the line is a directory line or names an existing file.
    bool ParseMakeLine(std::string_view line, int output_line) {
        const MakeLine seen = RecogniseMakeLine(line);
        if (seen.directory_kind == DirectoryLine::Kind::kEntering) {
            Enter(seen.directory, seen.level);
            return true;
        }
        if (seen.directory_kind == DirectoryLine::Kind::kLeaving) Leave(seen.directory);
        if (!seen.error) return seen.directory_kind == DirectoryLine::Kind::kLeaving;
        // An error that names no file by the recognised form may still name one in all the text before
        // its marker ("main.c: error: x"): that file is brought forward. An answered question may stand
        // in front of the name ("Press any key to continue . . . main.c:3: error: x").
        // The first of the names the error may be in that is a file is the error's.
        const std::int32_t number = seen.error->line_number;
        const int source_line = number > 0 ? number - 1 : -1;
        for (const FileCandidate& candidate : ErrorFileCandidates(seen)) {
            if (Mark(candidate.name, candidate.with_line ? source_line : -1, output_line)) return true;
        }
        return seen.directory_kind == DirectoryLine::Kind::kLeaving;
    }

    struct Unentered {
        std::string full_path;
        std::string as_printed;
    };

    bool InsideUnentered() const {
        const DirectoryStack::Entry* top = directories_.Top();
        return top != nullptr && !top->entered;
    }

    // The name make printed as this process reads it: without a long-path prefix, MSYS and Cygwin
    // drive names mapped; inside a directory that could not be entered, a root-relative name on that
    // directory's drive (never on the drive of the folder the scan is still in).
    std::string Resolve(const std::string& printed) const {
        std::string name = MapPosixDrivePath(WithoutLongPathPrefix(printed), drives_);
        if (InsideUnentered() && IsRootRelative(name)) name = ComposeSourcePath(directories_.Top()->path, name);
        return name;
    }

    // A directory line's name: a relative one starts in make's own directory, also when that is one
    // the scan could not enter.
    std::string DirectoryName(const std::string& printed) const {
        const std::string name = Resolve(printed);
        if (InsideUnentered() && !IsAbsolutePath(name)) return ComposeSourcePath(directories_.Top()->path, name);
        return name;
    }

    void Enter(const std::string& printed, int level) {
        const std::string name = DirectoryName(printed);
        const std::string full = FullPath(name);  // before entering: a relative name is make's own
        if (System().set_current_directory(name.c_str())) {
            directories_.Enter(full, true, level);
            return;
        }
        if (!unentered_error_) unentered_error_ = GetLastError();
        bool known = false;
        for (const Unentered& directory : unentered_) known = known || SamePath(directory.full_path, full);
        if (!known) unentered_.push_back(Unentered{full, printed});
        directories_.Enter(full, false, level);
    }

    void Leave(const std::string& printed) {
        directories_.Leave(FullPath(DirectoryName(printed)));
        const DirectoryStack::Entry* top = directories_.Top();
        // Back in a directory that could not be entered: the process stays where it is, and relative
        // names link nothing until that directory is left too.
        if (top != nullptr && !top->entered) return;
        const std::string& back = top != nullptr ? top->path : directories_.StartDirectory();
        if (!back.empty()) System().set_current_directory(back.c_str());
    }

    // True when a relative name is a file in two directories make is in at once that are not nested
    // in one another (make -j without -O interleaves their lines): which one the error is in cannot
    // be told. The name is then noted, once, for the line after the scan.
    bool InSiblings(const std::string& printed, const std::string& name) {
        if (IsAbsolutePath(name) || IsRootRelative(name)) return false;
        const bool ambiguous = directories_.HeldBySiblings([&name](const std::string& directory) {
            const DWORD attributes = GetFileAttributesA(ComposeSourcePath(directory, name).c_str());
            return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        });
        if (!ambiguous) return false;
        bool known = false;
        for (const std::string& noted : ambiguous_) known = known || SamePath(noted, printed);
        if (!known) ambiguous_.push_back(printed);
        return true;
    }

    // True when the name is a file that exists (it is then brought forward, and linked when it has
    // source_line). Inside a directory that could not be entered, only absolute names count. A name
    // found in sibling directories counts as found, and links nothing.
    bool Mark(const std::string& printed, int source_line, int output_line) {
        const std::string name = Resolve(printed);
        if (InsideUnentered() && !IsAbsolutePath(name)) return false;
        if (InSiblings(printed, name)) return true;
        return marking_.MarkError(name.c_str(), source_line, output_line) != MarkOutcome::kNoFile;
    }

    // One line through the error-pattern setting; make's directory lines are followed all the same.
    void ParsePatternLine(std::string_view line, int output_line) {
        const DirectoryLine directory = RecogniseDirectoryLine(line);
        if (directory.kind == DirectoryLine::Kind::kEntering) {
            Enter(directory.directory, directory.level);
            return;
        }
        if (directory.kind == DirectoryLine::Kind::kLeaving) Leave(directory.directory);
        const std::optional<PatternMatch> match = MatchErrorPattern(pattern_, line);
        if (!match) return;
        const std::string name = Resolve(match->file);
        if (InsideUnentered() && !IsAbsolutePath(name)) return;
        if (InSiblings(match->file, name)) return;
        if (GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES) return;
        // Line 0 or below is no line: the error is marked without a link.
        marking_.MarkError(name.c_str(), match->line_number > 0 ? match->line_number - 1 : -1, output_line);
    }

    std::string pattern_;
    DWORD drives_;
    std::optional<std::uint32_t> unentered_error_;  // the first directory's, for the 588 box
    std::vector<Unentered> unentered_;
    std::vector<std::string> ambiguous_;  // names as printed, found in sibling directories
    DirectoryStack directories_;
    ErrorMarking marking_;
};

}  // namespace

ScanResult ScanBuildOutput(std::uint8_t* block, const CapturedRows& captured, const ServeHost& serve) {
    const CurrentDirectoryKept kept;
    const HWND output = OutputWindowAtInstall();
    const int count = static_cast<int>(SendMessageA(output, EM_GETLINECOUNT, 0, 0));
    OutputScan scan(std::string(FieldText(block, host::kStateBlockSize, sb::kErrorPattern, sb::kErrorPatternCapacity)),
                    block);

    ScanResult result;
    WidthJoin rows(scan.JoinsRows() ? captured : CapturedRows{}, count,
                   [&scan](std::string_view text, int at) { return scan.Line(text, at); });
    const OutputRead read = VisitOutputLines(output, count, [&](std::string_view line, int index) {
        // The host's messages are served here, between two lines' calls to its windows; an output
        // window that is gone meanwhile ends the scan.
        const Served served = serve ? serve() : Served::kNothing;
        if (served != Served::kNothing) scan.HostMayHaveChanged();
        if (served == Served::kStop || !IsWindow(output)) {
            result.stopped = true;
            return false;
        }
        rows.Line(line, index);
        return true;
    });
    // Stopped during line reads, the last line is unknown: the names start on a line of their own.
    scan.Finish(read.whole && read.last_line_blank);
    result.listed = scan.Listed();
    result.unentered_error = scan.UnenteredError();
    return result;
}

}  // namespace zivrel
