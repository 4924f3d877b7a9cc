// Runs a command in a console of its own, without a window, and waits for it: a console of a chosen
// size with nobody looking at it, to measure a program's own speed against. Prints nothing.
// Usage: launch COLUMNS ROWS COMMAND...   (0 0 for the console's default size)
#include <windows.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const DWORD columns = static_cast<DWORD>(std::atoi(argv[1]));
    const DWORD rows = static_cast<DWORD>(std::atoi(argv[2]));
    std::string command;
    for (int i = 3; i < argc; ++i) command += (i > 3 ? " \"" : "\"") + std::string(argv[i]) + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (columns > 0 && rows > 0) {
        startup.dwFlags = STARTF_USECOUNTCHARS;
        startup.dwXCountChars = columns;
        startup.dwYCountChars = rows;
    }
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &info)) {
        return 3;
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<int>(code);
}
