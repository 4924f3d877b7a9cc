// The stand-in host's command line (see README.md for each option).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "testhost/message_counts.h"
#include "testhost/win.h"

namespace testhost {

// One --notify MSG,WPARAM: sent to AddinProc after the install notifications.
struct Notification {
    // kRebuiltMenu: the main menu, after the host took the add-in's items out of it, as a host does that
    // builds its menus anew.
    enum class Param { kNumber, kMainMenu, kMenuId, kRebuiltMenu };
    UINT message = 0;
    Param param = Param::kNumber;
    WPARAM value = 0;  // for kNumber
};

// One --post-after MS,MSG,WPARAM[,LPARAM]: posted to the main window MS after each request starts.
struct DelayedPost {
    DWORD delay_ms = 0;
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
};

// --start-after MS,COMMAND: a console program the host itself starts MS after the first request starts.
struct DelayedStart {
    DWORD delay_ms = 0;
    std::string command;
};

struct Options {
    std::string addin;  // Windows paths
    std::string project;
    std::string report;
    std::string screenshot;
    std::optional<DWORD> press_escape_after;
    std::vector<DWORD> press_escape_each;  // --press-escape-after MS,MS,...: the i-th request's delay
    std::string press_escape_on_file;      // Escape once this file exists (after press_escape_after, if given)
    std::string escape_event;              // when set, the Escape also waits for this named event
    std::optional<DWORD> request_again_after;
    std::optional<DWORD> post_quit_after;
    std::vector<Notification> notifications;
    std::vector<DelayedPost> posts;
    std::vector<DelayedPost> thread_posts;  // --post-thread-after MS,MSG: to the host's thread, no window
    std::optional<DelayedStart> start_after;
    std::string inheritable_pipe;       // --inheritable-pipe NAME: the environment variable naming the handle
    bool alloc_console = false;         // --alloc-console: the host has a console of its own before install
    std::optional<DWORD> unload_after;  // --unload-after MS: FreeLibrary from a message during the request
    DWORD first_request_after = 0;      // --first-request-after MS: the first request MS after install
    // --thread-timer MS,callback|message: a timer of the host's thread (no window), with a callback or
    // without, running while each request runs (killed when it returns).
    std::optional<DWORD> thread_timer_ms;
    bool thread_timer_callback = false;
    // --window-timer MS: a timer on the main window while each request runs.
    std::optional<DWORD> window_timer_ms;
    std::vector<PostTrigger> post_on_sent;  // --post-on-sent TRIGGER,N,MSG,WPARAM[,LPARAM]
    // During the scan the add-in finds the host's queue empty: a scan without pumps (benchmarks).
    bool hide_queue_during_scan = false;
    bool via_menu = false;
    int repeat = 1;
    // When set, each build's output rows PREFIX<i> are checked here and only the verdict is kept, not
    // the build's text (a long run then holds the same few bytes per build, whatever the builds print).
    std::string check_rows;
    // The per-request records (the add-in's queries, opened files, service actions, file notices)
    // hold the last request's only, so that they do not grow over a long run.
    bool last_records_only = false;
    // Output lines longer than this are numbered as several lines (0: never), as a word-wrapping
    // control numbers them: its line reads then disagree with its text.
    std::size_t wrap_output = 0;
    DWORD timeout = 120000;
    UINT menu_id = 40100;
};

class UsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The usage line, made from the table of options.
std::string Usage();

// Reads argv[1..argc-1]. Throws UsageError.
Options ParseOptions(int argc, char** argv);

}  // namespace testhost
