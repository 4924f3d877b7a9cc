// A fresh console without a window for the measuring tools (launch.exe, floor.exe): the tool starts a
// copy of itself with "hold PARENT_ID", which does nothing but keep its console until the tool ends,
// and attaches to that console, as the add-in does to its console program's.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace tools {

inline bool IsHoldCommand(int argc, char** argv) { return argc == 3 && std::strcmp(argv[1], "hold") == 0; }

// The holder's whole life: until the process named by argv[2] ends.
inline int Hold(char** argv) {
    const HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    if (parent == nullptr) return 3;
    WaitForSingleObject(parent, INFINITE);
    CloseHandle(parent);
    return 0;
}

class HiddenConsole {
public:
    HiddenConsole() = default;
    HiddenConsole(const HiddenConsole&) = delete;
    HiddenConsole& operator=(const HiddenConsole&) = delete;
    ~HiddenConsole() {
        if (attached_) FreeConsole();
        if (holder_ != nullptr) {
            TerminateProcess(holder_, 0);
            WaitForSingleObject(holder_, 5000);
            CloseHandle(holder_);
        }
    }

    // Starts the holder and attaches to its console, trying every millisecond while it is being made
    // (error 6). This process must have no console of its own. False when either fails.
    bool Open() {
        char self[MAX_PATH];
        const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return false;
        std::string command = "\"" + std::string(self) + "\" hold " + std::to_string(GetCurrentProcessId());
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                            &info)) {
            return false;
        }
        CloseHandle(info.hThread);
        holder_ = info.hProcess;
        for (int i = 0; i < 5000 && !attached_; ++i) {
            attached_ = AttachConsole(info.dwProcessId) != FALSE;
            if (!attached_) Sleep(1);
        }
        return attached_;
    }

private:
    HANDLE holder_ = nullptr;
    bool attached_ = false;
};

// An inheritable handle of the attached console's output (CONOUT$) or input (CONIN$), or of NUL.
inline HANDLE OpenInheritable(const char* name, DWORD access) {
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
}

// Runs command in the attached console with the given standard handles and waits for its end; its exit
// code, or -1 when it could not be started.
inline int RunInConsole(std::string command, HANDLE input, HANDLE output) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) return -1;
    CloseHandle(info.hThread);
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    return static_cast<int>(code);
}

}  // namespace tools
