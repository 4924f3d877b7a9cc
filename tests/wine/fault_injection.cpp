// Linked into the test variant of the add-in only: makes chosen system calls fail, so that the error
// boxes behind them can be tested. ZIVREL_FAULTS names them, comma-separated:
//   attach, output, info, launch, chdir
// Each failing call sets a known last error (ERROR_ACCESS_DENIED) before it returns its failure value.
#include <windows.h>

#include <cstring>

#include "host/system_calls.h"

namespace {

BOOL WINAPI FailAttach(DWORD) {
    SetLastError(ERROR_ACCESS_DENIED);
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
BOOL WINAPI FailChdir(LPCSTR) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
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

struct InstallFaults {
    InstallFaults() {
        char list[256] = {};
        const DWORD n = GetEnvironmentVariableA("ZIVREL_FAULTS", list, sizeof list);
        if (n == 0 || n >= sizeof list) return;
        zivrel::SystemCalls& calls = zivrel::System();
        if (Named(list, "attach")) calls.attach_console = FailAttach;
        if (Named(list, "output")) calls.open_console_output = FailOutput;
        if (Named(list, "info")) calls.get_console_screen_buffer_info = FailInfo;
        if (Named(list, "launch")) calls.create_process = FailLaunch;
        if (Named(list, "chdir")) calls.set_current_directory = FailChdir;
    }
};

InstallFaults g_install_faults;

}  // namespace
