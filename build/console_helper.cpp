// Make_Zivrel_console: holds the hidden console the add-in's builds run in.
//
// The add-in starts it with no window and with its own process id, the handle of an event of its own
// and a code page as arguments. It makes its console ready for a build first: the buffer size its
// start-up information asks for (a new console may ignore that request), the title it names and the
// output code page given; then it sets the event, so that the add-in's first attach finds the console
// as a later build does. It then does nothing but keep its console alive, and ends when the add-in's
// process ends, whatever way the IDE goes. It ignores Ctrl+C and the console's close events, which
// builds may raise in the console it holds.
//
// Usage: Make_Zivrel_console OWNER_ID [READY_EVENT CODE_PAGE]   (READY_EVENT: a handle value in the
// owner's process; without it the console is left as it was made, and nothing is signalled)
#include <windows.h>

#include <cstdint>
#include <cstdlib>

namespace {

BOOL WINAPI IgnoreConsoleEvent(DWORD) { return TRUE; }

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// Size, title and code page, as asked. Each step that fails leaves that property as it was: the add-in
// checks the size before each build and says when it cannot have it.
void PrepareConsole(UINT code_page) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    // The code page first: a byte is decoded with the page current when it is written.
    if (code_page != 0) SetConsoleOutputCP(code_page);
    if (startup.lpTitle != nullptr && startup.lpTitle[0] != '\0') SetConsoleTitleA(startup.lpTitle);
    if ((startup.dwFlags & STARTF_USECOUNTCHARS) == 0) return;
    const Handle output(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    if (!output.Valid()) return;
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    const COORD size = {static_cast<SHORT>(startup.dwXCountChars), static_cast<SHORT>(startup.dwYCountChars)};
    if (GetConsoleScreenBufferInfo(output.Get(), &info) && info.dwSize.X == size.X && info.dwSize.Y == size.Y) return;
    SetConsoleScreenBufferSize(output.Get(), size);
}

}  // namespace

int main(int argc, char** argv) {
    SetConsoleCtrlHandler(nullptr, TRUE);
    SetConsoleCtrlHandler(IgnoreConsoleEvent, TRUE);
    if (argc != 2 && argc != 4) return 2;
    const bool signal = argc == 4;
    const DWORD owner_id = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
    const Handle owner(OpenProcess(SYNCHRONIZE | (signal ? PROCESS_DUP_HANDLE : 0), FALSE, owner_id));
    if (!owner.Valid()) return 3;
    if (signal) {
        PrepareConsole(static_cast<UINT>(std::strtoul(argv[3], nullptr, 10)));
        // The event is the add-in's; a copy of it here for the one SetEvent. Should the copy fail, the
        // add-in's wait ends by its own patience.
        HANDLE ready = nullptr;
        const HANDLE theirs =
            reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(argv[2], nullptr, 10)));
        if (DuplicateHandle(owner.Get(), theirs, GetCurrentProcess(), &ready, EVENT_MODIFY_STATE, FALSE, 0)) {
            const Handle copy(ready);
            SetEvent(copy.Get());
        }
    }
    WaitForSingleObject(owner.Get(), INFINITE);
    return 0;
}
