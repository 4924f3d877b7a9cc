// Links an error's output line with its source line, bringing the source file's editor forward.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_view.h"

namespace zivrel {

class Locator;

// The add-in's own record of the editor it marks: an MDI child and its edit window.
struct ActiveEditor {
    HWND mdi_child = nullptr;
    HWND edit = nullptr;
};

// The marking of one scan. It asks the host's windows only what may have changed: the tab records are
// read once, and again after each file the host is asked to open; a file whose editor this scan made
// active, its tab still the selected one, is not activated again; each editor's control id and line
// count are asked once. Every message that writes a mark, a flag or a link is sent for every error.
class ErrorMarking {
public:
    // host: the windows the marking reads and tells (the copy of the window set taken at install).
    // editor: the active editor, kept across scans. state_block: the build's copy of the host's state
    // block, where an activation notes the active file. locator: the scan's, which asks the host to
    // open a file that has no editor.
    ErrorMarking(const HostView& host, ActiveEditor& editor, std::uint8_t* state_block, Locator& locator);
    ErrorMarking(const ErrorMarking&) = delete;
    ErrorMarking& operator=(const ErrorMarking&) = delete;

    // path: a file the locator found, by its full path. Brings its editor forward (selecting its tab,
    // or having the locator ask the host to open it), marks the output line and links the two lines.
    // A file without an editor that the locator does not open ends it silently; so does a file whose
    // editor cannot be found or is not a code editor, after bringing it forward. A source line that is
    // negative (none) or past the file's last line leaves the output line marked and flagged, without a
    // link or a list entry.
    void MarkError(const std::string& path, int source_line, int output_line);

    // The link ids this scan gave or found, once each, in the order of the output; at most 255.
    const std::vector<std::uint32_t>& Listed() const { return listed_; }

    // The host has run its own code meanwhile (the scan served its messages): its tabs may have moved
    // or gone. Each tab read before is asked once more (its record at its index) before it is used.
    void HostMayHaveChanged() { ++generation_; }

private:
    struct Tab {
        const std::uint8_t* record = nullptr;  // null: the tab could not be read
        std::string path;
        unsigned generation = 0;  // when it was read or last found in place
    };
    struct EditorFacts {
        HWND edit = nullptr;
        bool code = false;
        LRESULT line_count = 0;
    };

    // Selects the highest-indexed tab whose file path equals path, letter case ignored, and makes it
    // the active editor. Returns its MDI child, or -1 (as a window value) when no tab holds the path.
    HWND ActivateFileTab(const char* path);
    // True when tab `index` still holds the record read for it, asking the host only when it may
    // have changed since.
    bool TabInPlace(int index);
    // Makes the selected tab's editor the active editor and tells the host's windows about it.
    void ActivateSelectedTab();
    void ReadTabs();
    // A window of the set as copied at install.
    HWND Window(std::size_t offset) const { return host_.WindowAtInstall(offset); }
    const EditorFacts& Facts(HWND edit);
    void List(std::uint32_t id);

    HostView host_;
    ActiveEditor& editor_;
    std::uint8_t* state_block_;
    Locator& locator_;
    HWND tabs_window_;
    bool tabs_read_ = false;
    std::vector<Tab> tabs_;
    int active_tab_ = -1;  // the tab whose editor this scan made active, while it is the selected one
    unsigned generation_ = 0;
    std::vector<EditorFacts> editors_;
    std::vector<std::uint32_t> listed_;
};

}  // namespace zivrel
