// The system calls whose failures the user is told of, or that the capture must survive, called
// through one table so that tests can make them fail. Real functions by default.
//
// Every call that reads or writes the console's cells, clears them, places the cursor, asks the
// console's size or sets it, lists the console's processes, attaches, starts the build or changes the
// current directory goes through here. The rest of the console, process and directory calls are made
// directly, each for a reason of its own:
//  - the console's code page and title: no box or line tells of their failure, and a build runs as
//    well without them;
//  - the job's process list: its reader is tested natively against fakes (build/process_lists.h);
//  - making the job and ending processes and the job (CreateJobObjectA, TerminateProcess,
//    TerminateJobObject, the job's limits): they act on handles the add-in owns, and their failure is
//    covered by the job's own kill-on-close (a job that cannot be made is tested through the
//    assignment, where a host's own job makes it fail);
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
    BOOL(WINAPI* create_process)
    (LPCSTR application, LPSTR command_line, LPSECURITY_ATTRIBUTES process, LPSECURITY_ATTRIBUTES thread,
     BOOL inherit_handles, DWORD flags, LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
     LPPROCESS_INFORMATION information);
    BOOL(WINAPI* set_current_directory)(LPCSTR path);
    // The console's cells, characters (UTF-16) and attributes together: ReadConsoleOutputW.
    BOOL(WINAPI* read_console_output)(HANDLE output, PCHAR_INFO cells, COORD size, COORD from, PSMALL_RECT region);
    // Cell attributes only, characters untouched: WriteConsoleOutputAttribute.
    BOOL(WINAPI* write_console_attributes)
    (HANDLE output, const WORD* attributes, DWORD length, COORD at, LPDWORD written);
    // The console's buffer size: a failure is said in one output line.
    BOOL(WINAPI* set_console_size)(HANDLE output, COORD size);
    // Clearing the console before a build: FillConsoleOutputCharacterA, FillConsoleOutputAttribute,
    // SetConsoleCursorPosition. A failure refuses the build with one output line.
    BOOL(WINAPI* fill_console_characters)(HANDLE output, CHAR character, DWORD length, COORD at, LPDWORD written);
    BOOL(WINAPI* fill_console_attributes)(HANDLE output, WORD attribute, DWORD length, COORD at, LPDWORD written);
    BOOL(WINAPI* set_console_cursor)(HANDLE output, COORD at);
    // The attached console's processes: GetConsoleProcessList.
    DWORD(WINAPI* console_process_list)(LPDWORD ids, DWORD capacity);
    // The build's process into its job: a failure is said in one output line.
    BOOL(WINAPI* assign_to_job)(HANDLE job, HANDLE process);
};

// The table in use. Replace entries only while no build runs. The one state below the library's entry
// that is reached for rather than handed down, on purpose: it is the seam the fault-injecting test
// variant of the DLL replaces, before any build, for every call at once.
SystemCalls& System();

}  // namespace zivrel
