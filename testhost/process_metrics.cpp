// Handle count, private memory and console attachment of the current process.
#include "testhost/process_metrics.h"

#include <psapi.h>

#include <cstdint>

#include "testhost/handles.h"

namespace testhost {
namespace {

// Counts this process's handles by asking for the flags of each handle value in turn, lowest first.
// Handles are handed out lowest free value first, so the walk ends after a long run of values that
// are not handles. It reads this process's own table only: under Wine, the system-wide handle table
// (NtQuerySystemInformation) is walked by the wineserver through every process of the session, and
// doing that after each build while other builds start and end crashed the wineserver, which left
// every Wine program of the session waiting for ever.
DWORD CountHandlesByProbing() {
    constexpr std::uintptr_t kStep = 4;  // handle values are multiples of 4
    constexpr int kGapAfterLast = 256;
    DWORD count = 0;
    int gap = 0;
    for (std::uintptr_t value = kStep; gap < kGapAfterLast; value += kStep) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            gap = 0;
        } else {
            ++gap;
        }
    }
    return count;
}

// Holds a heap's lock for a walk; owns nothing when the lock was refused.
class HeapLockGuard {
public:
    explicit HeapLockGuard(HANDLE heap) : heap_(HeapLock(heap) ? heap : nullptr) {}
    ~HeapLockGuard() {
        if (heap_ != nullptr) HeapUnlock(heap_);
    }
    HeapLockGuard(const HeapLockGuard&) = delete;
    HeapLockGuard& operator=(const HeapLockGuard&) = delete;
    explicit operator bool() const { return heap_ != nullptr; }

private:
    HANDLE heap_;
};

}  // namespace

DWORD ProcessHandleCount() {
    DWORD count = 0;
    // API oddity: under Wine GetProcessHandleCount succeeds with a count of 0.
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) return count;
    return CountHandlesByProbing();
}

unsigned long long ProcessPrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    auto* counters = reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), counters, sizeof memory)) return 0;
    // API oddity: Wine leaves PrivateUsage at 0; PagefileUsage is the same commit charge.
    return memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
}

unsigned long long ProcessHeapBytes() {
    // On the stack: the walk must not allocate from a heap it walks.
    constexpr DWORD kMaxHeaps = 256;
    HANDLE heaps[kMaxHeaps] = {};
    const DWORD count = GetProcessHeaps(kMaxHeaps, heaps);
    if (count == 0 || count > kMaxHeaps) return 0;  // more than kMaxHeaps: the list did not fit
    unsigned long long busy = 0;
    for (DWORD i = 0; i < count; ++i) {
        const HeapLockGuard lock(heaps[i]);
        if (!lock) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry)) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) busy += entry.cbData;
        }
    }
    return busy;
}

bool AttachedToConsole() {
    if (GetConsoleWindow() != nullptr) return true;
    // A console without a window (Wine's headless ones) still opens as CONOUT$.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    UniqueFileHandle console(
        CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(console);
}

}  // namespace testhost
