// Console capture: looks at the build's console while the build runs and appends what is new.
#include "build/capture.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "build/look_pace.h"
#include "host/owners.h"
#include "host/services.h"

namespace zivrel {
namespace {

// The looks' pace, and when rows go to the window, are NextLook's (build/look_pace.h). A look that
// failed is tried again after kRetryLookMs.
constexpr DWORD kRetryLookMs = 25;

bool HasEnded(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

// A look that fails (the console busy, a call refused once) is tried again at the next one: the
// console counts as unreadable only once every look has failed, at least this many in a row over at
// least this long.
constexpr int kUnreadableLooks = 5;
constexpr ULONGLONG kUnreadableMs = 1000;

class UnreadableWatch {
public:
    // A look failed at `now`; true when the console now counts as unreadable.
    bool Failed(ULONGLONG now) {
        if (failed_++ == 0) since_ = now;
        return failed_ >= kUnreadableLooks && now - since_ >= kUnreadableMs;
    }
    void Succeeded() { failed_ = 0; }

private:
    int failed_ = 0;
    ULONGLONG since_ = 0;
};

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

BuildProcesses::BuildProcesses(HANDLE job, std::vector<std::uint32_t> before_launch)
    : job_(job), before_launch_(std::move(before_launch)) {
    std::sort(before_launch_.begin(), before_launch_.end());
}

std::optional<std::vector<std::uint32_t>> BuildProcesses::JobIds() {
    if (job_ == nullptr) return std::nullopt;
    // API oddity: a list too small for the job fails with ERROR_MORE_DATA and says in its first
    // word how many processes there are; ask again with room for them (and a few more that may
    // have started meanwhile).
    std::size_t room = 64;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::size_t size = offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList) + room * sizeof(ULONG_PTR);
        list_.assign(size, 0);
        DWORD stored = 0;
        const BOOL done = QueryInformationJobObject(job_, JobObjectBasicProcessIdList, list_.data(),
                                                    static_cast<DWORD>(size), &stored);
        if (!done && GetLastError() != ERROR_MORE_DATA) return std::nullopt;
        // The returned length is not promised for ERROR_MORE_DATA: when it is 0, the buffer (zeroed) and
        // the list's own counts bound what is read.
        const std::size_t filled = stored != 0 ? std::min<std::size_t>(stored, size) : size;
        std::optional<JobIdList> read = ReadJobIdList(list_.data(), filled, sizeof(ULONG_PTR));
        if (!read) return std::nullopt;
        if (done && read->complete()) {
            std::sort(read->ids.begin(), read->ids.end());
            return std::move(read->ids);
        }
        room = std::max<std::size_t>(room * 2, static_cast<std::size_t>(read->assigned) + 16);
    }
    return std::nullopt;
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

namespace {

void Append(const std::string& text, HWND output_window) {
    if (text.empty()) return;
    WriteOutput(text.c_str());
    if (output_window != nullptr) SendMessageA(output_window, EM_SCROLLCARET, 0, 0);
}

}  // namespace

void WriteTimeUp() { WriteOutput("Unknown error: Time up."); }

void WriteUnreadable() {
    WriteOutput("Make: the console could not be read for a second; the build was ended.\r\n");
}

BuildEnd CaptureConsole(BuildConsole& console, ConsoleFollower& follower, BuildProcesses& processes,
                        HANDLE process, HANDLE escape_event, bool (*conclude)(), HWND output_window) {
    EndHistory history;
    BuildEnd end = BuildEnd::kRunning;
    std::string text;
    std::string pending;  // rows copied but not yet sent to the window
    PaceHistory pace = StartPace(GetTickCount64());
    PaceDecision paced;
    CursorRow cursor;
    UnreadableWatch unreadable;
    const auto look = [&] {
        text.clear();
        if (!follower.Look(text, cursor)) return false;
        pending += text;
        LookResult result;
        result.now_ms = GetTickCount64();
        result.rows = static_cast<int>(std::count(text.begin(), text.end(), '\r'));
        result.console_rows = follower.height();
        paced = NextLook(pace, result);
        if (paced.append) {
            Append(pending, output_window);
            pending.clear();
        }
        return true;
    };
    for (;;) {
        EndSnapshot snapshot;
        // Taken before the look: whatever was printed before Escape ended the build is in its picture.
        snapshot.escaped = WaitForSingleObject(escape_event, 0) == WAIT_OBJECT_0;
        snapshot.process_ended = HasEnded(process);
        const bool looked = look();
        const ULONGLONG now = GetTickCount64();
        // The console's processes matter only once the build's process has ended; asking costs the
        // console a call, so only then.
        std::optional<std::vector<std::uint32_t>> in_console;
        if (looked && !snapshot.escaped && snapshot.process_ended) in_console = console.Clients();
        if (!snapshot.escaped && (!looked || (snapshot.process_ended && !in_console))) {
            // [unreadable] only when the console stays so; a call that failed once is tried again.
            if (unreadable.Failed(now)) {
                end = BuildEnd::kUnreadable;
                break;
            }
            const HANDLE wake[2] = {escape_event, process};
            WaitForMultipleObjects(snapshot.process_ended ? 1 : 2, wake, FALSE, kRetryLookMs);
            continue;
        }
        unreadable.Succeeded();
        snapshot.now_ms = now;
        processes.Look(now);
        snapshot.have_job = processes.have_job();
        snapshot.new_rows = !text.empty();
        snapshot.cursor_text = cursor.text;
        snapshot.cursor_column = cursor.column;
        if (in_console) {
            snapshot.clients = processes.Clients(*in_console);
            snapshot.job_settled = processes.Settled(*in_console, now);
        }
        EndDecision decision = DecideEnd(history, snapshot);
        history = std::move(decision.history);
        if (decision.say_still_printing) {
            pending += "Make: a program the build started is still printing; press Escape to end it.\r";
        }
        if (decision.end != BuildEnd::kRunning) {
            end = decision.end;
            // A last look: a process may have printed after the one above and then ended. Tried again
            // while it fails, until the console counts as unreadable or Escape comes.
            while (end != BuildEnd::kEscape && !look()) {
                if (unreadable.Failed(GetTickCount64())) {
                    end = BuildEnd::kUnreadable;
                } else if (WaitForSingleObject(escape_event, kRetryLookMs) == WAIT_OBJECT_0) {
                    end = BuildEnd::kEscape;
                } else {
                    continue;
                }
                break;
            }
            break;
        }
        // Woken by the build's process ending too: `cmd /k` ends right after its last prompt, and that
        // is the end of most builds.
        const HANDLE wake[2] = {escape_event, process};
        WaitForMultipleObjects(snapshot.process_ended ? 1 : 2, wake, FALSE,
                               paced.wait_ms);
    }
    // Escape ends the build's processes before it signals escape_event, so a build that seems to have
    // ended by itself may have been ended by Escape a moment ago.
    if (end == BuildEnd::kNoneLeft && !conclude()) end = BuildEnd::kEscape;
    // The rest: the cursor's row is the prompt, or the build's last words without a line break.
    text = std::move(pending);
    if (end != BuildEnd::kUnreadable) follower.Finish(cursor, false, text);
    Append(text, output_window);
    return end;
}

}  // namespace zivrel
