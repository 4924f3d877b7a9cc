// Console capture: looks at the build's console while the build runs and appends what is new.
#include "build/capture.h"

#include <algorithm>
#include <string>

#include "build/prompt.h"
#include "host/services.h"
#include "host/win32_support.h"

namespace zivrel {
namespace {

// Looks come quickly while rows arrive or a prompt is in sight, and slow down to kIdleLookMs while
// the console stays still.
constexpr DWORD kBusyLookMs = 25;
constexpr DWORD kIdleLookMs = 100;
constexpr DWORD kIdleAfterMs = 1000;
// Rows go to the output window at most this often while they stream: every text makes the host append
// and repaint, which costs its thread more than anything the add-in does. The end of the build sends
// the rest at once.
constexpr ULONGLONG kAppendEveryMs = 100;
// How long after the build's process ended the build may still end by itself.
constexpr ULONGLONG kTimeUpMs = 1000;

bool HasEnded(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

// A process the build just started may not have joined the console yet, and would then be taken for
// one started outside it. True when every process of the job outside the console is older than this.
constexpr ULONGLONG kJoinGraceMs = 2000;

ULONGLONG Milliseconds(const FILETIME& time) {
    return ((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 10000;
}

bool JobSettled(HANDLE job, const std::vector<std::uint32_t>& clients) {
    if (job == nullptr) return true;
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[63];
    } ids = {};
    ids.list.NumberOfAssignedProcesses = 64;
    if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) return true;
    FILETIME clock;
    GetSystemTimeAsFileTime(&clock);
    const ULONGLONG now = Milliseconds(clock);
    for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList && i < 64; ++i) {
        const DWORD id = static_cast<DWORD>(ids.list.ProcessIdList[i]);
        if (std::find(clients.begin(), clients.end(), id) != clients.end()) continue;
        UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
        FILETIME created, exited, kernel, user;
        if (!process || !GetProcessTimes(process.Get(), &created, &exited, &kernel, &user)) continue;
        if (now < Milliseconds(created) + kJoinGraceMs) return false;
    }
    return true;
}

void Append(const std::string& text, HWND output_window) {
    if (text.empty()) return;
    WriteOutput(text.c_str());
    if (output_window != nullptr) SendMessageA(output_window, EM_SCROLLCARET, 0, 0);
}

}  // namespace

void WriteTimeUp() { WriteOutput("Unknown error: Time up."); }

BuildEnd CaptureConsole(BuildConsole& console, ConsoleFollower& follower, HANDLE job, HANDLE process,
                        HANDLE escape_event, bool (*conclude)(), HWND output_window) {
    PromptWatch watch;
    ULONGLONG ended_at = 0;
    ULONGLONG changed_at = GetTickCount64();
    BuildEnd end;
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
        // Taken before the look: whatever was printed before Escape ended the build is in its picture.
        const bool escaped = WaitForSingleObject(escape_event, 0) == WAIT_OBJECT_0;
        const bool process_ended = HasEnded(process);
        if (!look()) {
            end = BuildEnd::kUnreadable;
            break;
        }
        const ULONGLONG now = GetTickCount64();
        if (!text.empty()) changed_at = now;
        if (escaped) {
            end = BuildEnd::kEscape;
            break;
        }
        // The console's processes matter only at a prompt or once the build's process has ended;
        // asking costs the console a call, so only then.
        const bool at_prompt = IsWaitingAtPrompt(cursor.text.data(), cursor.text.size(),
                                                 static_cast<std::size_t>(cursor.column));
        std::vector<std::uint32_t> clients;
        bool settled = false;
        if (at_prompt || process_ended) {
            clients = console.Clients();
            settled = JobSettled(job, clients);
        }
        if (process_ended && clients.empty() && settled) {
            // A last look: a process may have printed after the one above and then ended.
            end = look() ? BuildEnd::kNoneLeft : BuildEnd::kUnreadable;
            break;
        }
        if (watch.Update(clients, console.InterpretersOnly(clients), at_prompt && settled, now)) {
            end = BuildEnd::kPrompt;
            break;
        }
        if (process_ended) {
            if (ended_at == 0) ended_at = now;
            if (now - ended_at >= kTimeUpMs) {
                end = look() ? BuildEnd::kTimeUp : BuildEnd::kUnreadable;
                break;
            }
        }
        const bool busy = at_prompt || process_ended || now - changed_at < kIdleAfterMs;
        WaitForSingleObject(escape_event, busy ? kBusyLookMs : kIdleLookMs);
    }
    // Escape ends the build's processes before it signals escape_event, so a build that seems to have
    // ended by itself may have been ended by Escape a moment ago.
    if ((end == BuildEnd::kPrompt || end == BuildEnd::kNoneLeft) && !conclude()) end = BuildEnd::kEscape;
    // The rest: the cursor's row is the prompt, or the build's last words without a line break.
    text = std::move(pending);
    if (end != BuildEnd::kUnreadable) follower.TakeCursorRow(cursor, end == BuildEnd::kPrompt, text);
    Append(text, output_window);
    return end;
}

}  // namespace zivrel
