// The system calls whose failures the user is told of, called through one table so that tests can
// make them fail. Real functions by default.
#pragma once

#include <windows.h>

namespace zivrel {

struct SystemCalls {
    BOOL(WINAPI* attach_console)(DWORD process_id);
    // The attached console's screen buffer, not inheritable, INVALID_HANDLE_VALUE on failure; the caller
    // closes it.
    HANDLE(WINAPI* open_console_output)();
    BOOL(WINAPI* get_console_screen_buffer_info)(HANDLE output, PCONSOLE_SCREEN_BUFFER_INFO info);
    BOOL(WINAPI* create_process)(LPCSTR application, LPSTR command_line, LPSECURITY_ATTRIBUTES process,
                                 LPSECURITY_ATTRIBUTES thread, BOOL inherit_handles, DWORD flags,
                                 LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
                                 LPPROCESS_INFORMATION information);
    BOOL(WINAPI* set_current_directory)(LPCSTR path);
    // The console's cells, characters (UTF-16) and attributes together: ReadConsoleOutputW.
    BOOL(WINAPI* read_console_output)(HANDLE output, PCHAR_INFO cells, COORD size, COORD from, PSMALL_RECT region);
    // Cell attributes only, characters untouched: WriteConsoleOutputAttribute.
    BOOL(WINAPI* write_console_attributes)(HANDLE output, const WORD* attributes, DWORD length, COORD at,
                                           LPDWORD written);
    // The console's buffer size: a failure is said in one output line.
    BOOL(WINAPI* set_console_size)(HANDLE output, COORD size);
};

// The table in use. Replace entries only while no build runs.
SystemCalls& System();

}  // namespace zivrel
