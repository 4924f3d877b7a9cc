// What the host's windows did while a request to the add-in was running.
#pragma once

#include <atomic>

#include "testhost/scan_watch.h"

namespace testhost {

// Set for the whole of a top-level AddinProc call that the host measures.
inline std::atomic<bool> g_request_running{false};
inline std::atomic<long> g_paints_during_request{0};
// Wall time spent in the editors' paint handlers during the request, in microseconds: the host's own
// drawing, told apart from what the add-in costs the host's thread.
inline std::atomic<long long> g_paint_us_during_request{0};
// Wall time the editors spent on all their messages (appends, scrolling, painting) during the request.
inline std::atomic<long long> g_editor_us_during_request{0};

// --window-timer: the main window's timer, and its ticks while a request runs and during its scan.
inline constexpr UINT_PTR kRequestWindowTimer = 0x5A11;
inline std::atomic<long> g_window_ticks_during_request{0};
inline std::atomic<long> g_window_ticks_during_scan{0};
// --thread-timer with a callback: the callback's runs while a request runs, and after (a callback run
// after the request comes from a timer message held during it: the timer is killed when it returns).
inline std::atomic<long> g_thread_timer_calls_during_request{0};
inline std::atomic<long> g_thread_timer_calls_after_request{0};

// The main window's WM_TIMER.
inline void NoteWindowTimer(UINT_PTR id) {
    if (id != kRequestWindowTimer || !g_request_running.load()) return;
    ++g_window_ticks_during_request;
    if (ScanRunning()) ++g_window_ticks_during_scan;
}

// Called by every window procedure of the stand-in on WM_PAINT.
inline void NotePaint() {
    if (g_request_running.load()) ++g_paints_during_request;
    NoteScanPaint();
}

}  // namespace testhost
