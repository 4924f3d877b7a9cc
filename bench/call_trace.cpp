// Linked into the benchmarks' variant of the add-in only: records every console call the capture makes
// (the geometry, the cell read, the attribute write), each with its start and end on the system clock
// (microseconds since 1601, the clock the stand-in and `emit` stamp with), and, when the IDE unloads the
// library, writes them to the file that ZIVREL_CALL_TRACE names, one call a line:
//   <kind> <start_us> <end_us> <rows> <height>
// kind G (GetConsoleScreenBufferInfo; rows: the cursor's row, height: the buffer's), R
// (ReadConsoleOutputW; rows: the rows asked for) or W (WriteConsoleOutputAttribute). Without ZIVREL_CALL_TRACE nothing
// is recorded.
#include <windows.h>

#include <cstdio>

#include "host/system_calls.h"

namespace {

struct Call {
    char kind;
    long long start_us;
    long long end_us;
    int rows;
    int height;
};

constexpr long kMaxCalls = 1 << 18;
Call g_calls[kMaxCalls];
long g_count = 0;
zivrel::SystemCalls g_real;

long long NowUs() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    return static_cast<long long>(((static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime) /
                                  10);
}

void Record(char kind, long long start, int rows, int height = 0) {
    const long at = InterlockedIncrement(&g_count) - 1;
    if (at < kMaxCalls) g_calls[at] = Call{kind, start, NowUs(), rows, height};
}

BOOL WINAPI TracedInfo(HANDLE output, PCONSOLE_SCREEN_BUFFER_INFO info) {
    const long long start = NowUs();
    const BOOL done = g_real.get_console_screen_buffer_info(output, info);
    Record('G', start, done ? info->dwCursorPosition.Y : -1, done ? info->dwSize.Y : 0);
    return done;
}

BOOL WINAPI TracedRead(HANDLE output, PCHAR_INFO cells, COORD size, COORD from, PSMALL_RECT region) {
    const long long start = NowUs();
    const int rows = region->Bottom - region->Top + 1;
    const BOOL done = g_real.read_console_output(output, cells, size, from, region);
    Record('R', start, rows);
    return done;
}

BOOL WINAPI TracedWrite(HANDLE output, const WORD* attributes, DWORD length, COORD at, LPDWORD written) {
    const long long start = NowUs();
    const BOOL done = g_real.write_console_attributes(output, attributes, length, at, written);
    Record('W', start, 0);
    return done;
}

struct InstallTrace {
    char path[MAX_PATH] = {};
    InstallTrace() {
        const DWORD n = GetEnvironmentVariableA("ZIVREL_CALL_TRACE", path, sizeof path);
        if (n == 0 || n >= sizeof path) {
            path[0] = '\0';
            return;
        }
        zivrel::SystemCalls& calls = zivrel::System();
        g_real = calls;
        calls.get_console_screen_buffer_info = TracedInfo;
        calls.read_console_output = TracedRead;
        calls.write_console_attributes = TracedWrite;
    }
    ~InstallTrace() {
        if (path[0] == '\0') return;
        FILE* f = std::fopen(path, "w");
        if (f == nullptr) return;
        const long n = g_count < kMaxCalls ? g_count : kMaxCalls;
        for (long i = 0; i < n; ++i) {
            std::fprintf(f, "%c %lld %lld %d %d\n", g_calls[i].kind, g_calls[i].start_us, g_calls[i].end_us,
                         g_calls[i].rows, g_calls[i].height);
        }
        std::fclose(f);
    }
};

InstallTrace g_install_trace;

}  // namespace
