// The build's processes: the job's list, the console's list, the images' subsystems, ending them.
#include "build/processes.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "build/process_lists.h"
#include "host/system_calls.h"

namespace zivrel {
namespace {

// Turns the 32-bit file-system redirection off for this thread while it lives: a 32-bit IDE on 64-bit
// Windows would otherwise open the 32-bit system folder's file where a 64-bit process runs the other.
// Load bearing: nothing but the open of one file may happen under it (it also redirects the loader).
class NoFileSystemRedirection {
public:
    NoFileSystemRedirection() { off_ = Wow64DisableWow64FsRedirection(&saved_) != FALSE; }
    NoFileSystemRedirection(const NoFileSystemRedirection&) = delete;
    NoFileSystemRedirection& operator=(const NoFileSystemRedirection&) = delete;
    ~NoFileSystemRedirection() {
        if (off_) Wow64RevertWow64FsRedirection(saved_);
    }

private:
    PVOID saved_ = nullptr;
    bool off_ = false;  // false also on 32-bit Windows, which has no redirection
};

// The subsystem of the image `process` runs, read from its file; none when it cannot be read.
std::optional<ImageSubsystem> SubsystemOf(HANDLE process) {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD size = static_cast<DWORD>(path.size());
        if (QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
            path.resize(size);
            break;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
        path.assign(path.size() * 4, L'\0');
        if (attempt == 2) return std::nullopt;
    }
    UniqueFileHandle file;
    {
        const NoFileSystemRedirection unredirected;
        file.Reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr));
    }
    if (!file) return std::nullopt;
    unsigned char header[4096];
    DWORD read = 0;
    if (!ReadFile(file.Get(), header, sizeof header, &read, nullptr)) return std::nullopt;
    return ReadImageSubsystem(header, read);
}

}  // namespace

std::optional<std::vector<std::uint32_t>> ConsoleClients(DWORD helper_id) {
    // API oddity: a list too small stores nothing and returns the count it needs.
    const std::optional<std::vector<DWORD>> ids = ReadFittingList<DWORD>([](DWORD* data, std::size_t capacity) {
        return System().console_process_list(data, static_cast<DWORD>(capacity));
    });
    if (!ids) return std::nullopt;
    std::vector<std::uint32_t> clients;
    const DWORD self = GetCurrentProcessId();
    for (const DWORD id : *ids) {
        if (id != self && id != helper_id) clients.push_back(id);
    }
    std::sort(clients.begin(), clients.end());
    return clients;
}

void EndConsoleClients(const std::vector<std::uint32_t>& ids, DWORD exit_code, DWORD helper_id) {
    for (const std::uint32_t id : ids) {
        if (id == GetCurrentProcessId() || id == helper_id) continue;
        UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
        if (!process) continue;
        TerminateProcess(process.Get(), exit_code);
        WaitForSingleObject(process.Get(), 1000);
    }
}

void EndJobAndProcess(HANDLE job, HANDLE process, DWORD exit_code) {
    // The process first: ending the job first may take its children away before the process is
    // reached, and the process would end on its own with another code.
    if (process != nullptr) TerminateProcess(process, exit_code);
    if (job != nullptr) TerminateJobObject(job, exit_code);
}

BuildProcesses::BuildProcesses(DWORD helper_id)
    : helper_id_(helper_id), before_launch_(ConsoleClients(helper_id).value_or(std::vector<std::uint32_t>{})) {}

std::optional<std::vector<std::uint32_t>> BuildProcesses::JobIds() {
    if (job_ == nullptr) return std::nullopt;
    // API oddity: a list too small for the job fails with ERROR_MORE_DATA and says in its first word
    // how many processes there are.
    return ReadGrowingList<std::uint32_t>([this](std::size_t room) {
        const std::size_t size = offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList) + room * sizeof(ULONG_PTR);
        list_.assign(size, 0);
        DWORD stored = 0;
        const BOOL done = QueryInformationJobObject(job_, JobObjectBasicProcessIdList, list_.data(),
                                                    static_cast<DWORD>(size), &stored);
        if (!done && GetLastError() != ERROR_MORE_DATA) return ListTry<std::uint32_t>::Failed();
        // The returned length is not promised for ERROR_MORE_DATA: when it is 0, the buffer (zeroed) and
        // the list's own counts bound what is read.
        const std::size_t filled = stored != 0 ? std::min<std::size_t>(stored, size) : size;
        std::optional<JobIdList> read = ReadJobIdList(list_.data(), filled, sizeof(ULONG_PTR));
        if (!read) return ListTry<std::uint32_t>::Failed();
        if (!done || !read->complete()) return ListTry<std::uint32_t>::Short(read->assigned);
        std::sort(read->ids.begin(), read->ids.end());
        return ListTry<std::uint32_t>::Read(std::move(read->ids));
    });
}

void BuildProcesses::Look(ULONGLONG now) {
    job_ids_ = JobIds();
    if (!job_ids_) {
        members_.clear();
        return;
    }
    std::map<std::uint32_t, Member> kept;
    for (const std::uint32_t id : *job_ids_) {
        auto found = members_.find(id);
        if (found != members_.end()) {
            kept.emplace(id, std::move(found->second));
            continue;
        }
        // Held open, so that the id cannot pass to another process while the build runs.
        Member member;
        member.process.Reset(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
        if (!member.process) member.process.Reset(OpenProcess(SYNCHRONIZE, FALSE, id));
        member.first_seen_ms = now;
        kept.emplace(id, std::move(member));
    }
    members_ = std::move(kept);
}

bool BuildProcesses::Settled(const std::vector<std::uint32_t>& console_clients, ULONGLONG now) {
    if (!job_ids_) return true;
    std::vector<JobMember> members;
    members.reserve(members_.size());
    for (auto& [id, member] : members_) {
        const bool outside = !std::binary_search(console_clients.begin(), console_clients.end(), id);
        // Read once, and only for a process the grace still waits for: a console program may have
        // no console yet, a GUI program never gets one.
        if (!member.windowed && outside && now - member.first_seen_ms < kJoinGraceMs) {
            member.windowed = member.process && SubsystemOf(member.process.Get()) == ImageSubsystem::kWindows;
        }
        members.push_back({id, member.first_seen_ms, member.windowed.value_or(false)});
    }
    return JobSettled(members, console_clients, now);
}

std::vector<std::uint32_t> BuildProcesses::Clients(const std::vector<std::uint32_t>& console_clients) const {
    return BuildClients(console_clients, job_ids_, before_launch_);
}

std::vector<std::uint32_t> BuildProcesses::LeftInConsole() {
    Look(GetTickCount64());
    return Clients(InConsole().value_or(std::vector<std::uint32_t>{}));
}

}  // namespace zivrel
