// Console capture: looks at the build's console while the build runs and appends what is new.
#include "build/capture.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "build/prompt.h"
#include "host/owners.h"
#include "host/services.h"

namespace zivrel {
namespace {

// Looks come quickly while rows arrive or a prompt is in sight, and slow down to kIdleLookMs while
// the console stays still.
constexpr DWORD kBusyLookMs = 25;
// While a prompt is in sight the next look decides whether the build is over.
constexpr DWORD kPromptLookMs = 10;
constexpr DWORD kIdleLookMs = 100;
constexpr DWORD kIdleAfterMs = 1000;
// Rows go to the output window at most this often while they stream: every text makes the host append
// and repaint, which costs its thread more than anything the add-in does. The end of the build sends
// the rest at once.
constexpr ULONGLONG kAppendEveryMs = 100;

bool HasEnded(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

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
        member.process.Reset(OpenProcess(SYNCHRONIZE, FALSE, id));
        member.first_seen_ms = now;
        kept.emplace(id, std::move(member));
    }
    members_ = std::move(kept);
}

bool BuildProcesses::Settled(const std::vector<std::uint32_t>& console_clients, ULONGLONG now) const {
    if (!job_ids_) return true;
    std::vector<JobMember> members;
    members.reserve(members_.size());
    for (const auto& [id, member] : members_) members.push_back({id, member.first_seen_ms});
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

BuildEnd CaptureConsole(BuildConsole& console, ConsoleFollower& follower, BuildProcesses& processes,
                        HANDLE process, HANDLE escape_event, bool (*conclude)(), HWND output_window) {
    ULONGLONG changed_at = GetTickCount64();
    EndHistory history;
    BuildEnd end = BuildEnd::kRunning;
    std::string text;
    std::string pending;  // rows copied but not yet sent to the window
    ULONGLONG appended_at = 0;
    CursorRow cursor;
    const auto look = [&] {
        text.clear();
        if (!follower.Look(text, cursor)) return false;
        pending += text;
        const ULONGLONG now = GetTickCount64();
        if (!pending.empty() && now - appended_at >= kAppendEveryMs) {
            Append(pending, output_window);
            pending.clear();
            appended_at = now;
        }
        return true;
    };
    for (;;) {
        EndSnapshot snapshot;
        // Taken before the look: whatever was printed before Escape ended the build is in its picture.
        snapshot.escaped = WaitForSingleObject(escape_event, 0) == WAIT_OBJECT_0;
        snapshot.process_ended = HasEnded(process);
        if (!look()) {
            end = BuildEnd::kUnreadable;
            break;
        }
        const ULONGLONG now = GetTickCount64();
        snapshot.now_ms = now;
        if (!text.empty()) changed_at = now;
        processes.Look(now);
        snapshot.have_job = processes.have_job();
        snapshot.new_rows = !text.empty();
        snapshot.cursor_text = cursor.text;
        snapshot.cursor_column = cursor.column;
        snapshot.at_prompt = IsWaitingAtPrompt(cursor.text.data(), cursor.text.size(),
                                               static_cast<std::size_t>(cursor.column));
        // The console's processes matter only at a prompt or once the build's process has ended;
        // asking costs the console a call, so only then.
        if (!snapshot.escaped && (snapshot.at_prompt || snapshot.process_ended)) {
            const std::vector<std::uint32_t> in_console = console.Clients();
            snapshot.clients = processes.Clients(in_console);
            snapshot.job_settled = processes.Settled(in_console, now);
            snapshot.interpreters_only = console.InterpretersOnly(snapshot.clients);
        }
        EndDecision decision = DecideEnd(history, snapshot);
        history = std::move(decision.history);
        if (decision.end != BuildEnd::kRunning) {
            end = decision.end;
            // A last look: a process may have printed after the one above and then ended.
            if (end != BuildEnd::kEscape && !look()) end = BuildEnd::kUnreadable;
            break;
        }
        const bool busy = snapshot.at_prompt || snapshot.process_ended || now - changed_at < kIdleAfterMs;
        // Woken by the build's process ending too: `cmd /k` ends right after its last prompt, and that
        // is the end of most builds.
        const HANDLE wake[2] = {escape_event, process};
        WaitForMultipleObjects(snapshot.process_ended ? 1 : 2, wake, FALSE,
                               snapshot.at_prompt ? kPromptLookMs : busy ? kBusyLookMs : kIdleLookMs);
    }
    // Escape ends the build's processes before it signals escape_event, so a build that seems to have
    // ended by itself may have been ended by Escape a moment ago.
    if ((end == BuildEnd::kPrompt || end == BuildEnd::kNoneLeft) && !conclude()) end = BuildEnd::kEscape;
    // The rest: the cursor's row is the prompt, or the build's last words without a line break.
    text = std::move(pending);
    if (end != BuildEnd::kUnreadable) follower.Finish(cursor, end == BuildEnd::kPrompt, text);
    Append(text, output_window);
    return end;
}

}  // namespace zivrel
