// The build's processes, known in one place: those of its job, the console's, which of them are the
// build's, when the job has settled, and ending them. The lists' readers and the reasoning on them are
// portable (build/process_lists.h); this side makes the system calls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "host/owners.h"

namespace zivrel {

// The console's processes other than this one and the console's own program (helper_id), sorted;
// however many there are. None when the list cannot be read.
std::optional<std::vector<std::uint32_t>> ConsoleClients(DWORD helper_id);

// Ends these processes with exit_code, each waited for up to a second; never this process or the
// console's own program (helper_id).
void EndConsoleClients(const std::vector<std::uint32_t>& ids, DWORD exit_code, DWORD helper_id);

// Ends the build's process with exit_code, then everything else in its job. Either may be null.
void EndJobAndProcess(HANDLE job, HANDLE process, DWORD exit_code);

// The build's processes: those of its job (a process of the job is held open while the build runs,
// so that its id cannot pass to another process), or where no job could be had, the console's clients
// that were not there at the launch. Only these hold the end of a build or are ended by the add-in.
class BuildProcesses {
public:
    // Made just before the launch: reads the console's clients of this moment (only a process of the
    // console that comes after it can be the build's, where no job tells). helper_id: the console's
    // own program, never one of the build's.
    explicit BuildProcesses(DWORD helper_id);
    BuildProcesses(const BuildProcesses&) = delete;
    BuildProcesses& operator=(const BuildProcesses&) = delete;

    // The job the build was launched in; null when it runs without one.
    void Launched(HANDLE job) { job_ = job; }

    // The console's processes other than this one and its own program (ConsoleClients).
    std::optional<std::vector<std::uint32_t>> InConsole() const { return ConsoleClients(helper_id_); }
    // Reads the job's process list; a process new to it counts as seen from `now`.
    void Look(ULONGLONG now);
    // True when the last Look could read the job's list.
    bool have_job() const { return job_ids_.has_value(); }
    // The build's processes among console_clients (sorted), as of the last Look.
    std::vector<std::uint32_t> Clients(const std::vector<std::uint32_t>& console_clients) const;
    // True when every process of the job (at the last Look) is one of console_clients, runs a GUI
    // program (read from its image once, when first needed) or was first seen kJoinGraceMs ago; true
    // without a job.
    bool Settled(const std::vector<std::uint32_t>& console_clients, ULONGLONG now);
    // After the build: the job looked at once more, the build's processes still in the console.
    std::vector<std::uint32_t> LeftInConsole();
    // Ends these processes of the console with exit_code (EndConsoleClients).
    void EndInConsole(const std::vector<std::uint32_t>& ids, DWORD exit_code) const {
        EndConsoleClients(ids, exit_code, helper_id_);
    }

private:
    struct Member {
        UniqueHandle process;
        ULONGLONG first_seen_ms = 0;
        std::optional<bool> windowed;  // its image is a GUI program; none until asked
    };
    std::optional<std::vector<std::uint32_t>> JobIds();

    DWORD helper_id_;
    HANDLE job_ = nullptr;
    std::vector<std::uint32_t> before_launch_;
    std::optional<std::vector<std::uint32_t>> job_ids_;
    std::map<std::uint32_t, Member> members_;
    std::vector<unsigned char> list_;
};

}  // namespace zivrel
