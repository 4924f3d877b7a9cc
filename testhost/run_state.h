// What one run of the stand-in host found out, beyond what its windows and blocks hold.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testhost/win.h"

namespace testhost {

struct BuildRecord {
    int result = 0;
    double request_ms = 0;          // how long AddinProc took
    double host_thread_cpu_ms = 0;  // the host thread's user and kernel time in it
    long paints_during_build = 0;
    double paint_ms_during_build = 0;   // wall time in the editors' paint handlers
    double editor_ms_during_build = 0;  // wall time in the editors' handlers of every message
    DWORD handles = 0;                  // the process's, after the request
    unsigned long long private_bytes = 0;
    // In the busy blocks of the process's heaps, after the request.
    unsigned long long heap_bytes = 0;
    // The output window's lines when the request returned, joined with "\r\n" (not with --check-rows).
    std::string output_text;
    // With --check-rows: how many rows PREFIX1, PREFIX2, ... came in order, and the first fault seen
    // (a row out of order or twice), empty when none.
    long rows = -1;
    std::string rows_fault;
    bool escape_posted = false;
    bool quit_posted = false;
    int posted_messages = 0;  // --post-after messages posted while it ran
    // System-clock microseconds: the first console row and the last text in the output window, the
    // scan's start, and the request's end.
    long long first_row_append_us = 0;
    long long last_append_us = 0;
    long long scan_start_us = 0;
    long long request_end_us = 0;
    // The host's block after the request: the error counter and the listed link ids up to their 0.
    std::uint32_t error_count = 0;
    std::vector<std::uint32_t> marker_list;
    // The scan on the host's thread: see ScanFigures.
    long scan_pumps = 0;
    double scan_pump_ms = 0;
    double longest_scan_gap_ms = 0;
    double longest_scan_gap_outside_calls_ms = 0;
    double longest_host_call_ms = 0;
    long paints_during_scan = 0;
    // --window-timer, --thread-timer: the ticks and callback runs while the request ran.
    long window_ticks = 0;
    long window_ticks_during_scan = 0;
    long thread_timer_calls = 0;
    // What the add-in sent and posted while the request ran: {window: {message: count}}.
    std::map<std::string, std::map<std::string, long>> messages;
};

struct SecondRequestRecord {
    bool called = false;  // false: the first request had returned before the time came
    int result = 0;
    double called_at_ms = 0;  // since the first request was made
    double returned_at_ms = 0;
    double first_returned_at_ms = 0;
    bool returned_while_building = false;
};

// --start-after: the program the host started during the first request.
struct StartedProgramRecord {
    DWORD pid = 0;
    DWORD error = 0;  // CreateProcess's, when it could not be started
    bool running_after_request = false;
};

// A message posted to the host's thread without a window, as the host's own loop got it.
struct ThreadMessageRecord {
    UINT message = 0;
    bool during_request = false;
};

struct RunState {
    mutable std::mutex mutex;  // guards everything below
    std::optional<std::array<std::uint32_t, 4>> mask;
    bool installed = false;
    std::vector<BuildRecord> builds;
    std::optional<SecondRequestRecord> second_request;  // when --request-again-after was given
    bool quit_received_after_build = false;
    bool timed_out = false;
    std::string timed_out_phase;
    bool console_at_start = false;
    std::optional<StartedProgramRecord> started_program;
    std::vector<std::string> children_after_install;  // the host's child processes right after install
    std::vector<ThreadMessageRecord> thread_messages;
    std::optional<bool> unload_freed;  // --unload-after: FreeLibrary's result, once it ran
    bool module_mapped_after_request = true;
    std::string screenshot_error;
    std::optional<DWORD> crash_code;
};

}  // namespace testhost
