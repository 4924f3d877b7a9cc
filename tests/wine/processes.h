// Looking at the processes a build started, from the outside: their ancestry and their names.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/owners.h"

namespace zivrel::test {

struct ProcessEntry {
    DWORD pid;
    DWORD parent;
    std::string exe;
};

inline std::vector<ProcessEntry> ProcessList() {
    std::vector<ProcessEntry> all;
    const UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));  // invalid: INVALID_HANDLE_VALUE
    if (!snapshot) return all;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry)) {
        all.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
    }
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

// The process id a process of the build wrote to pid_file; 0 when there is none (yet).
inline DWORD ReadPid(const std::string& pid_file) {
    std::ifstream in(pid_file);
    DWORD pid = 0;
    return in >> pid ? pid : 0;
}

// Waits until a process of the build has written its id to pid_file; 0 when none came within timeout_ms.
inline DWORD WaitForPid(const std::string& pid_file, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        if (const DWORD pid = ReadPid(pid_file)) return pid;
        Sleep(20);
    }
    return 0;
}

// A process the test holds on to, so that its end and exit code can be seen after the build.
class HeldProcess {
public:
    explicit HeldProcess(DWORD pid)
        : handle_(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, pid)) {}
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;
    HeldProcess(HeldProcess&& other) noexcept = default;
    ~HeldProcess() {
        if (Running()) TerminateProcess(handle_.Get(), 99);  // never leave one behind, whatever the test saw
    }
    bool Valid() const { return handle_.Valid(); }
    bool Running() const { return handle_.Valid() && WaitForSingleObject(handle_.Get(), 0) == WAIT_TIMEOUT; }
    DWORD ExitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(handle_.Get(), &code);
        return code;
    }

private:
    UniqueHandle handle_;
};

}  // namespace zivrel::test
