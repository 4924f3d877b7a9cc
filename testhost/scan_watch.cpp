// The host's thread during the add-in's scan: its pumps, its long calls into the host, the paints.
#include "testhost/scan_watch.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "testhost/activity.h"
#include "testhost/host.h"

namespace testhost {
namespace {

// Calls into the host shorter than this are not kept: they cannot make a long gap by themselves.
constexpr long long kKeptCallUs = 1000;
// Between two retrievals of one pump the add-in does next to nothing: a longer time is a gap.
constexpr long long kGapUs = 1000;

std::atomic<DWORD> g_main_thread{0};
std::atomic<bool> g_hide_queue{false};
std::atomic<bool> g_scan_running{false};
std::atomic<long> g_scan_paints{0};
// Host's thread only.
long long g_scan_start_us = 0;
std::vector<std::pair<long long, long long>> g_served;  // each retrieval and dispatch: its start and end
std::vector<std::pair<long long, long long>> g_calls;
long long g_longest_call_us = 0;

bool OnHostThread() { return GetCurrentThreadId() == g_main_thread.load(); }

}  // namespace

void ResetScanWatch(DWORD main_thread, bool hide_queue) {
    g_main_thread = main_thread;
    g_hide_queue = hide_queue;
    g_scan_running = false;
    g_scan_paints = 0;
    g_served.clear();
    g_calls.clear();
    g_longest_call_us = 0;
}

void NoteScanStart() {
    if (!g_request_running.load() || !OnHostThread()) return;
    g_scan_start_us = SystemClockUs();
    g_served.clear();
    g_calls.clear();
    g_longest_call_us = 0;
    g_scan_paints = 0;
    g_scan_running = true;
}

bool ScanRunning() { return g_scan_running.load(); }

void NoteHostCall(long long start_us, long long end_us) {
    if (!g_scan_running.load() || !OnHostThread()) return;
    g_longest_call_us = std::max(g_longest_call_us, end_us - start_us);
    if (end_us - start_us >= kKeptCallUs) g_calls.emplace_back(start_us, end_us);
}

void NoteScanPaint() {
    if (g_scan_running.load()) ++g_scan_paints;
}

ScanFigures EndScanWatch(long long request_end_us) {
    ScanFigures figures;
    if (!g_scan_running.exchange(false)) return figures;
    figures.paints = g_scan_paints.load();
    figures.longest_host_call_ms = static_cast<double>(g_longest_call_us) / 1000.0;
    const auto gap = [&](long long from, long long to) {
        long long longest_call = 0;
        for (const auto& [start, end] : g_calls) {
            if (start >= from && end <= to) longest_call = std::max(longest_call, end - start);
        }
        figures.longest_gap_ms = std::max(figures.longest_gap_ms, static_cast<double>(to - from) / 1000.0);
        figures.longest_gap_outside_calls_ms =
            std::max(figures.longest_gap_outside_calls_ms, static_cast<double>(to - from - longest_call) / 1000.0);
    };
    // A gap runs from the end of one retrieval or dispatch to the start of the next one that comes
    // more than kGapUs later; a pump is what lies between two gaps.
    long long gap_from = g_scan_start_us;
    long long pump_from = 0;
    for (const auto& [start, end] : g_served) {
        if (start - gap_from > kGapUs || pump_from == 0) {
            if (pump_from != 0) figures.pump_ms += static_cast<double>(gap_from - pump_from) / 1000.0;
            gap(gap_from, start);
            ++figures.pumps;
            pump_from = start;
        }
        gap_from = std::max(gap_from, end);
    }
    if (pump_from != 0) figures.pump_ms += static_cast<double>(gap_from - pump_from) / 1000.0;
    gap(gap_from, request_end_us);
    return figures;
}

BOOL WINAPI WatchedPeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
    if (!g_scan_running.load() || !OnHostThread()) return PeekMessageA(msg, window, first, last, remove);
    if (g_hide_queue.load()) return FALSE;
    const long long start = SystemClockUs();
    const BOOL got = PeekMessageA(msg, window, first, last, remove);
    g_served.emplace_back(start, SystemClockUs());
    return got;
}

LRESULT WINAPI WatchedDispatchMessageA(const MSG* msg) {
    if (!g_scan_running.load() || !OnHostThread()) return DispatchMessageA(msg);
    const long long start = SystemClockUs();
    const LRESULT result = DispatchMessageA(msg);
    g_served.emplace_back(start, SystemClockUs());
    return result;
}

}  // namespace testhost
