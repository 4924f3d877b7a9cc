// The stand-in host's windows and the blocks it lends the add-in: the main MDI frame with its menu,
// file tabs, build-type list and output window, the editors of the open files, the two windows told
// of activated files, and the service table whose calls it records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host_interface.h"
#include "testhost/editor.h"
#include "testhost/win.h"

namespace testhost {

// The host's private messages to its main window.
inline constexpr UINT kHostOpenFile = WM_APP + 1;       // (0, path) -> 1 when a code editor opened
inline constexpr UINT kHostRunRequest = WM_APP + 2;     // runs on_run_request
inline constexpr UINT kHostSecondRequest = WM_APP + 3;  // runs on_second_request
inline constexpr UINT kHostCloseFirstTab = WM_APP + 4;  // closes the first tab's editor, as the user would
inline constexpr UINT kHostUnload = WM_APP + 5;         // runs on_unload

// Host commands on the menu: the build command, and an item in the submenu of 10043.
inline constexpr UINT kBuildMenuCommand = zivrel::host::kBuildCommand;
inline constexpr UINT kRunMenuCommand = 10038;

// The record behind each file tab, laid out as the add-in reads it.
struct TabRecord {
    HWND mdi_child = nullptr;
    HWND edit = nullptr;
    std::uint32_t unused = 0;
    char path[zivrel::host::tab_record::kPathCapacity] = {};
};

struct OpenEditor {
    std::string path;
    bool code = true;
    bool exists = false;  // the file could be read when it was opened
    HWND child = nullptr;
    HWND edit = nullptr;
    bool closed = false;
    std::shared_ptr<LineStore> lines = std::make_shared<LineStore>();
    // Lives as long as the editor, which outlives its tab.
    std::unique_ptr<TabRecord> record = std::make_unique<TabRecord>();
};

struct FileNotice {
    int window = 0;  // the window set offset of the window told
    UINT message = 0;
    WPARAM wparam = 0;
    std::optional<std::string> path;  // lParam's text, for the two notice messages
};

struct AddinCall {
    UINT message = 0;
    WPARAM wparam = 0;
    std::optional<int> result;  // empty while the call runs
};

struct OutputCounts {
    long first = 0;                     // service entry 1
    long second = 0;                    // service entry 2
    long append = 0;                    // service entry 3
    long appends_without_preamble = 0;  // entry 3 calls without both entry 1 and 2 since the last
};

struct Host {
    HINSTANCE instance = nullptr;
    UINT menu_id = 0;
    HWND main = nullptr;
    HWND mdi_client = nullptr;
    HWND tabs = nullptr;
    HWND build_type = nullptr;
    HWND output = nullptr;
    HWND notice_first = nullptr;
    HWND notice_second = nullptr;
    HMENU menu = nullptr;  // owned by the main window
    std::shared_ptr<LineStore> output_lines = std::make_shared<LineStore>();

    // The blocks lent to the add-in; they live as long as the process.
    alignas(16) std::uint32_t window_set[zivrel::host::kWindowSetSize / 4] = {};
    std::uint32_t service_table[zivrel::host::service::kEntryCount] = {};
    std::unique_ptr<std::uint8_t[]> state_block{new std::uint8_t[zivrel::host::kStateBlockSize]()};

    std::function<void()> on_run_request;
    std::function<void()> on_second_request;
    std::function<void()> on_unload;

    // Guards what follows: the add-in's worker thread and the watchdog reach it too.
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<OpenEditor>> editors;  // in opening order
    std::vector<UINT> queries;
    std::vector<std::string> opened;
    std::vector<std::pair<int, int>> actions;
    std::vector<int> unexpected_entries;
    std::vector<FileNotice> notices;
    std::vector<AddinCall> calls;
    OutputCounts output_counts;
    bool preamble_first = false;
    bool preamble_second = false;
    // Timing of one request, in microseconds of the system clock (comparable across processes).
    int appends_this_request = 0;
    long long first_row_append_us = 0;  // the third append: the first console row
    long long last_append_us = 0;
    long long line_count_query_us = 0;       // the last EM_GETLINECOUNT to the output: the scan starts
    std::string inject_output;               // text appended after the head lines (benchmarks)
    long close_requests = 0;                 // WM_CLOSE reaching the main window's handler
    long close_requests_during_request = 0;  // of those, the ones that reached it while AddinProc ran
    long keys_and_clicks = 0;                // key and button messages reaching the main window's handler
    std::vector<std::string> warnings;
};

extern Host g_host;

// Microseconds since 1601 from the system clock, which every process on the machine shares.
long long SystemClockUs();

// Registers the window classes and creates the windows, shown, 1200x800. Main thread only.
bool CreateHostWindows(HINSTANCE instance, UINT menu_id, std::string& error);

// Fills the build-type list and selects an item (-1: none).
void SetBuildTypes(const std::vector<std::string>& items, int selection);

// Opens path in a new MDI child with an editor holding the file's text (empty when it cannot be
// read) and a tab, and makes it the active child and the selected tab. Main thread only.
OpenEditor* OpenEditorWindow(const std::string& path, bool code);

// A warning on stderr that the report lists too.
void Warn(const std::string& text);

// The window-set word at a byte offset, written atomically: the add-in's worker may read it.
void SetWindowSetWord(std::size_t offset, std::uintptr_t value);
std::uint32_t WindowSetWord(std::size_t offset);

}  // namespace testhost
