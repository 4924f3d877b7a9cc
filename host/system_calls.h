// The system calls whose failures the user is told of, or that the capture must survive, called
// through one table so that tests can make them fail. Real functions by default.
//
// Every call that reads or writes the console's cells, asks its size or sets it, attaches, starts the
// build or changes the current directory goes through here. The rest of the console, process and
// directory calls are made directly, each for a reason of its own:
//  - preparing the console (code page, title, clearing, the cursor) and reading its process lists: no
//    box or line tells of their failure, and the lists' readers are tested natively against fakes
//    (build/build_end.h);
//  - ending processes and the job (TerminateProcess, TerminateJobObject, the job's limits): they act
//    on handles the add-in owns, and their failure is covered by the job's own kill-on-close;
//  - reading the current directory and full paths (GetCurrentDirectoryA, GetFullPathNameA) and file
//    attributes: a failure reads as "no such folder or file", which the tests give with real names;
//  - the console program's own calls (console_helper.cpp): a program apart, with no table of its own.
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
