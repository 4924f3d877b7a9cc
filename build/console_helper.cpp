// Make_Zivrel_console: holds the hidden console the add-in's builds run in.
//
// The add-in starts it with no window and its own process id as the one argument. It does nothing
// but keep its console alive, and ends when that process ends, whatever way the IDE goes. It ignores
// Ctrl+C and the console's close events, which builds may raise in the console it holds.
#include <windows.h>

#include <cstdlib>

namespace {

BOOL WINAPI IgnoreConsoleEvent(DWORD) { return TRUE; }

}  // namespace

int main(int argc, char** argv) {
    SetConsoleCtrlHandler(nullptr, TRUE);
    SetConsoleCtrlHandler(IgnoreConsoleEvent, TRUE);
    if (argc != 2) return 2;
    const DWORD owner_id = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
    const HANDLE owner = OpenProcess(SYNCHRONIZE, FALSE, owner_id);
    if (owner == nullptr) return 3;
    WaitForSingleObject(owner, INFINITE);
    CloseHandle(owner);
    return 0;
}
