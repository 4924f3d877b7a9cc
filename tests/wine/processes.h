// Looking at the processes a build started, from the outside: their ancestry and their names.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <set>
#include <string>
#include <vector>

namespace zivrel::test {

struct ProcessEntry {
    DWORD pid;
    DWORD parent;
    std::string exe;
};

inline std::vector<ProcessEntry> ProcessList() {
    std::vector<ProcessEntry> all;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return all;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        all.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
    }
    CloseHandle(snapshot);
    return all;
}

// pid and its ancestors, nearest first, with their executable names.
inline std::vector<ProcessEntry> Ancestry(DWORD pid) {
    const std::vector<ProcessEntry> all = ProcessList();
    std::vector<ProcessEntry> chain;
    std::set<DWORD> seen;
    while (pid != 0 && seen.insert(pid).second) {
        const ProcessEntry* found = nullptr;
        for (const ProcessEntry& p : all) {
            if (p.pid == pid) found = &p;
        }
        if (found == nullptr) break;
        chain.push_back(*found);
        pid = found->parent;
    }
    return chain;
}

// A process the test holds on to, so that its end and exit code can be seen after the build.
class HeldProcess {
public:
    explicit HeldProcess(DWORD pid)
        : handle_(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, pid)) {}
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;
    HeldProcess(HeldProcess&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    ~HeldProcess() {
        if (handle_ == nullptr) return;
        if (Running()) TerminateProcess(handle_, 99);  // never leave one behind, whatever the test saw
        CloseHandle(handle_);
    }
    bool Valid() const { return handle_ != nullptr; }
    bool Running() const { return handle_ != nullptr && WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT; }
    DWORD ExitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(handle_, &code);
        return code;
    }

private:
    HANDLE handle_;
};

}  // namespace zivrel::test
