// Console capture: looks at the build's console while the build runs and appends what is new.
#include "build/capture.h"

#include <algorithm>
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

void Append(const HostView& host, const std::string& text, HWND output_window) {
    if (text.empty()) return;
    WriteOutput(host, text.c_str());
    if (output_window != nullptr) SendMessageA(output_window, EM_SCROLLCARET, 0, 0);
}

}  // namespace

BuildEnd CaptureConsole(const HostView& host, ConsoleFollower& follower, BuildProcesses& processes, HANDLE process,
                        HANDLE escape_event, const std::function<bool()>& conclude, HWND output_window) {
    EndHistory history;
    BuildEnd end = BuildEnd::kUnreadable;  // set on every way out of the loop below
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
            Append(host, pending, output_window);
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
        if (looked && !snapshot.escaped && snapshot.process_ended) in_console = processes.InConsole();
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
        if (decision.end) {
            end = *decision.end;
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
        WaitForMultipleObjects(snapshot.process_ended ? 1 : 2, wake, FALSE, paced.wait_ms);
    }
    // Escape ends the build's processes before it signals escape_event, so a build that seems to have
    // ended by itself may have been ended by Escape a moment ago.
    if (end == BuildEnd::kNoneLeft && !conclude()) end = BuildEnd::kEscape;
    // The rest: the cursor's row is the prompt, or the build's last words without a line break.
    text = std::move(pending);
    if (end != BuildEnd::kUnreadable) follower.Finish(cursor, false, text);
    Append(host, text, output_window);
    return end;
}

}  // namespace zivrel
