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

// Called by every window procedure of the stand-in on WM_PAINT.
inline void NotePaint() {
    if (g_request_running.load()) ++g_paints_during_request;
    NoteScanPaint();
}

}  // namespace testhost
