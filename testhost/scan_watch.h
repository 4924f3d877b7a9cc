// What the host's thread did during the add-in's scan: when the add-in served the host's messages (its
// calls of PeekMessageA and DispatchMessageA, seen at its import table), its longest calls into the
// host in between, and the host's paints. The scan starts at the add-in's line count request to the
// output window and ends with the request.
#pragma once

#include "testhost/win.h"

namespace testhost {

struct ScanFigures {
    // Runs of retrievals and dispatches, each more than 1 ms after the last one (the add-in's scan
    // went on in between), during the scan.
    long pumps = 0;
    double pump_ms = 0;  // the time from each pump's first retrieval to its last retrieval or dispatch
    // The longest time between two pumps (from the scan's start to the first, from the last to the
    // request's end included), and the same less the longest single call into the host inside it (a
    // call the add-in cannot cut short: a file opened, a box inside the host's handler).
    double longest_gap_ms = 0;
    double longest_gap_outside_calls_ms = 0;
    double longest_host_call_ms = 0;  // of the add-in's calls into the host during the scan
    long paints = 0;
};

// At the start of a request on the host's thread (main_thread). hide_queue: during the scan the
// add-in's PeekMessageA finds the queue empty and serves nothing, as a scan without pumps would.
void ResetScanWatch(DWORD main_thread, bool hide_queue);
// The add-in asked the output window for its line count: the scan starts.
void NoteScanStart();
bool ScanRunning();
// A call into the host made by the add-in on the host's thread, from start_us to end_us (system-clock
// microseconds).
void NoteHostCall(long long start_us, long long end_us);
void NoteScanPaint();
// The figures of the scan of the request that ended at request_end_us; stops watching.
ScanFigures EndScanWatch(long long request_end_us);

// The add-in's PeekMessageA and DispatchMessageA.
BOOL WINAPI WatchedPeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
LRESULT WINAPI WatchedDispatchMessageA(const MSG* msg);

}  // namespace testhost
