// Reads the output window back after a build and hands each recognised error to the marking.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "errors/locate.h"
#include "errors/mark.h"
#include "errors/row_join.h"
#include "host/host_view.h"

namespace zivrel {

// The scan runs on the host's thread. Before each output line it hands the thread back to whoever runs
// it: serve may serve the host's messages (the host may then close windows and tabs, which the
// marking checks again before it uses them). kStop: the scan is to stop (Escape).
enum class Served { kNothing, kMessages, kStop };
using ServeHost = std::function<Served()>;

struct ScanResult {
    // The error list, the link ids in output order; the build hands it to the host.
    std::vector<std::uint32_t> listed;
    // Stopped before its last line: the errors marked until then stay linked and listed.
    bool stopped = false;
    // The system's error code when a directory named by make could not be entered. The caller shows
    // the 588 box for it once the scan is over: a box's own message loop would let the user close the
    // tabs and windows the scan is using.
    std::optional<std::uint32_t> unentered_error;
    // The lines to say after the scan, at the window's end (names refused, files not opened, a folder
    // that could not be made current again), each ending in "\r\n", led by one when the window's text
    // does not end in a blank line; empty when there is nothing to say. The caller writes them.
    std::string closing_lines;
};

// What the error navigation keeps from one scan to the next: the editor the marking marks, which
// starts as the active editor the host named at install. The library's entry owns it.
struct Navigation {
    bool started = false;
    ActiveEditor active_editor;
};

// Where the build started and the computers the user named for it (besides the start folder's).
struct ScanStart {
    std::string folder;
    NamedServers servers;
};

// Scans every line present in the output window, the one of host's window set as copied at install
// (like every window the marking reads and tells). make's directory lines are followed in the
// process's current directory, whichever recogniser reads the error lines: the error-pattern
// setting's when it is set, otherwise make's own; on every way out of the scan (its end, an Escape
// that stops it, an exception) the start folder is made current again, and when that fails one output
// line says where the IDE is left. Every name goes through the scan's Locator. Each scan starts a
// fresh error list; navigation keeps the active editor from one scan to the next. After the scan,
// lines written through host's output service name the directories that could not be entered, the
// names refused and the files not opened. block: the build's copy of the host's state block, whose
// error-pattern setting and project-open flag the scan reads and where an activation notes the active
// file.
//
// captured: the console's rows as the capture appended them, the full-width ones among them
// (errors/row_join.h). With the built-in recogniser, such a row and the line after it that link nothing
// on their own (neither names a file that exists, nor is a directory line) are read once more as one
// line, and an error found so links the first of the two output lines: a line longer than the
// console's width that straddles its end.
ScanResult ScanBuildOutput(const HostView& host, Navigation& navigation, std::uint8_t* block,
                           const CapturedRows& captured, const ServeHost& serve, ScanStart start);

}  // namespace zivrel
