// Linked into the test variant of the add-in only: makes chosen system calls fail, so that the error
// boxes and ends behind them can be tested. ZIVREL_FAULTS names them, comma-separated:
//   attach, output, info, launch, chdir, size  the call always fails
//   attach-late:K   the first K attaches fail with error 6 (the console is still being made), then
//                   they work
//   read-after:N    console reads work until N of them have returned build text (anything but blanks
//                   and the add-in's marks), then every read fails
//   write           writes into the console (the add-in's marks, cell attributes) always fail
//   write-every:K   every K-th write into the console fails, the first among them
//   chdir-after:K   the first K changes of the current directory work, then every one fails
//   job             the build's process cannot be put into its job (as in a host whose own job
//                   forbids nesting)
//   leak:N          every launch of a build's process (which still works) first allocates N bytes
//                   with malloc and never frees them: a planted leak for the soak's memory check
//   read-once:N, info-once:N, write-once:N, list-once:N, fill-once:N, colour-once:N, cursor-once:N
//                   the N-th call (from 1, counted over the whole run) of the console's read, its
//                   geometry, the attribute write, its process list, the clear of its characters, of
//                   its colours, and the cursor's placement fails once; every other call works
// Each failing call sets a known last error (ERROR_ACCESS_DENIED unless said otherwise) before it
// returns its failure value.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "host/system_calls.h"

namespace {

BOOL WINAPI FailAttach(DWORD) {
    // Not error 5: that one says the IDE has a console of its own, which is a case of its own.
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
}
HANDLE WINAPI FailOutput() {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
}
BOOL WINAPI FailInfo(HANDLE, PCONSOLE_SCREEN_BUFFER_INFO) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
BOOL WINAPI FailLaunch(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCSTR,
                       LPSTARTUPINFOA, LPPROCESS_INFORMATION) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
// The blocks leaked by leak:N, each holding the one before it, so that nothing frees or drops them.
void* g_leaked = nullptr;
long g_leak_bytes = 0;

BOOL WINAPI FailChdir(LPCSTR) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

zivrel::SystemCalls g_real;
long g_chdirs_left = 0;

BOOL WINAPI ChdirThenFail(LPCSTR path) {
    if (InterlockedDecrement(&g_chdirs_left) < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return g_real.set_current_directory(path);
}
long g_attach_failures_left = 0;
long g_text_reads_left = 0;

BOOL WINAPI AttachLate(DWORD process_id) {
    if (InterlockedDecrement(&g_attach_failures_left) >= 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return g_real.attach_console(process_id);
}

// True when the cells read hold anything but blanks (the add-in's marks are attributes, no text).
bool HoldsText(const CHAR_INFO* cells, const SMALL_RECT& region, COORD size) {
    const int rows = region.Bottom - region.Top + 1;
    const int columns = region.Right - region.Left + 1;
    for (int r = 0; r < rows && r < size.Y; ++r) {
        for (int c = 0; c < columns && c < size.X; ++c) {
            const WCHAR ch = cells[r * size.X + c].Char.UnicodeChar;
            if (ch != L' ' && ch != L'\0') return true;
        }
    }
    return false;
}

BOOL WINAPI ReadUntilTextSeen(HANDLE output, PCHAR_INFO cells, COORD size, COORD from, PSMALL_RECT region) {
    if (InterlockedCompareExchange(&g_text_reads_left, 0, 0) <= 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!g_real.read_console_output(output, cells, size, from, region)) return FALSE;
    if (HoldsText(cells, *region, size)) InterlockedDecrement(&g_text_reads_left);
    return TRUE;
}

long g_write_period = 0;
long g_writes = 0;

BOOL WINAPI FailSomeWrites(HANDLE output, const WORD* attributes, DWORD length, COORD at, LPDWORD written) {
    if ((InterlockedIncrement(&g_writes) - 1) % g_write_period == 0) {
        if (written != nullptr) *written = 0;
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return g_real.write_console_attributes(output, attributes, length, at, written);
}

BOOL WINAPI FailWrite(HANDLE, const WORD*, DWORD, COORD, LPDWORD written) {
    if (written != nullptr) *written = 0;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// For "name:N" in list: true with N in value.
bool NamedCount(const char* list, const char* name, long& value) {
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        if ((p == list || p[-1] == ',') && p[n] == ':') {
            value = std::strtol(p + n + 1, nullptr, 10);
            return true;
        }
    }
    return false;
}

bool Named(const char* list, const char* name) {
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool starts = p == list || p[-1] == ',';
        const bool ends = p[n] == '\0' || p[n] == ',';
        if (starts && ends) return true;
    }
    return false;
}

BOOL WINAPI FailSize(HANDLE, COORD) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

BOOL WINAPI FailAssign(HANDLE, HANDLE) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// One call of each kind fails once: the N-th, counted from 1 over the run; 0 for none.
struct Once {
    long at = 0;
    long calls = 0;
    bool Now() { return at > 0 && InterlockedIncrement(&calls) == at; }
};
Once g_read_once, g_info_once, g_write_once, g_list_once, g_fill_once, g_colour_once, g_cursor_once;

BOOL WINAPI ReadOnce(HANDLE output, PCHAR_INFO cells, COORD size, COORD from, PSMALL_RECT region) {
    if (g_read_once.Now()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return g_real.read_console_output(output, cells, size, from, region);
}
BOOL WINAPI InfoOnce(HANDLE output, PCONSOLE_SCREEN_BUFFER_INFO info) {
    if (g_info_once.Now()) return FailInfo(output, info);
    return g_real.get_console_screen_buffer_info(output, info);
}
BOOL WINAPI WriteOnce(HANDLE output, const WORD* attributes, DWORD length, COORD at, LPDWORD written) {
    if (g_write_once.Now()) return FailWrite(output, attributes, length, at, written);
    return g_real.write_console_attributes(output, attributes, length, at, written);
}
DWORD WINAPI ListOnce(LPDWORD ids, DWORD capacity) {
    if (g_list_once.Now()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return g_real.console_process_list(ids, capacity);
}
BOOL WINAPI FillOnce(HANDLE output, CHAR character, DWORD length, COORD at, LPDWORD written) {
    if (g_fill_once.Now()) {
        if (written != nullptr) *written = 0;
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return g_real.fill_console_characters(output, character, length, at, written);
}
BOOL WINAPI ColourOnce(HANDLE output, WORD attribute, DWORD length, COORD at, LPDWORD written) {
    if (g_colour_once.Now()) {
        if (written != nullptr) *written = 0;
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return g_real.fill_console_attributes(output, attribute, length, at, written);
}
BOOL WINAPI CursorOnce(HANDLE output, COORD at) {
    if (g_cursor_once.Now()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return g_real.set_console_cursor(output, at);
}

BOOL WINAPI LeakThenLaunch(LPCSTR application, LPSTR command_line, LPSECURITY_ATTRIBUTES process,
                           LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                           LPCSTR directory, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION information) {
    const std::size_t size = static_cast<std::size_t>(g_leak_bytes) < sizeof(void*) ? sizeof(void*) : g_leak_bytes;
    if (void* block = std::malloc(size)) {
        std::memset(block, 0x5A, size);
        std::memcpy(block, &g_leaked, sizeof g_leaked);
        g_leaked = block;
    }
    return g_real.create_process(application, command_line, process, thread, inherit, flags, environment, directory,
                                 startup, information);
}

struct InstallFaults {
    InstallFaults() {
        char list[256] = {};
        const DWORD n = GetEnvironmentVariableA("ZIVREL_FAULTS", list, sizeof list);
        if (n == 0 || n >= sizeof list) return;
        zivrel::SystemCalls& calls = zivrel::System();
        g_real = calls;
        if (NamedCount(list, "attach-late", g_attach_failures_left)) calls.attach_console = AttachLate;
        if (NamedCount(list, "read-after", g_text_reads_left)) calls.read_console_output = ReadUntilTextSeen;
        if (Named(list, "write")) calls.write_console_attributes = FailWrite;
        if (NamedCount(list, "write-every", g_write_period) && g_write_period > 0) {
            calls.write_console_attributes = FailSomeWrites;
        }
        if (Named(list, "attach")) calls.attach_console = FailAttach;
        if (Named(list, "output")) calls.open_console_output = FailOutput;
        if (Named(list, "info")) calls.get_console_screen_buffer_info = FailInfo;
        if (Named(list, "launch")) calls.create_process = FailLaunch;
        if (NamedCount(list, "leak", g_leak_bytes) && g_leak_bytes > 0) calls.create_process = LeakThenLaunch;
        if (Named(list, "chdir")) calls.set_current_directory = FailChdir;
        if (NamedCount(list, "chdir-after", g_chdirs_left)) calls.set_current_directory = ChdirThenFail;
        if (Named(list, "size")) calls.set_console_size = FailSize;
        if (Named(list, "job")) calls.assign_to_job = FailAssign;
        if (NamedCount(list, "read-once", g_read_once.at)) calls.read_console_output = ReadOnce;
        if (NamedCount(list, "info-once", g_info_once.at)) calls.get_console_screen_buffer_info = InfoOnce;
        if (NamedCount(list, "write-once", g_write_once.at)) calls.write_console_attributes = WriteOnce;
        if (NamedCount(list, "list-once", g_list_once.at)) calls.console_process_list = ListOnce;
        if (NamedCount(list, "fill-once", g_fill_once.at)) calls.fill_console_characters = FillOnce;
        if (NamedCount(list, "colour-once", g_colour_once.at)) calls.fill_console_attributes = ColourOnce;
        if (NamedCount(list, "cursor-once", g_cursor_once.at)) calls.set_console_cursor = CursorOnce;
    }
};

InstallFaults g_install_faults;

}  // namespace
