// Decides when a build is over, from what each look at the console and the build's job saw. Portable:
// the capture loop (build/capture.cpp) gathers the observations, everything here only reasons on them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zivrel {

// How a build ended, as the capture saw it.
enum class BuildEnd {
    kNoneLeft,    // the build's process has ended and none of its processes is left in the console
    kTimeUp,      // the build's process ended, its job settled, nothing changed in the console for a
                  // second, and some of its processes are still there
    kEscape,      // Escape was pressed
    kUnreadable,  // the console stayed unreadable (only the capture loop answers this)
};

// The end's name, for messages and test failures.
const char* BuildEndName(BuildEnd end);

// How long a build whose process has ended and whose job has settled may still end by itself while
// nothing changes in the console.
inline constexpr std::uint64_t kTimeUpMs = 1000;

// What one look saw.
struct EndSnapshot {
    bool escaped = false;        // Escape came before the look
    bool process_ended = false;  // the build's own process (the command launched) has ended
    bool have_job = false;       // the build's processes are known from its job
    // The build's processes in the console, sorted: the job's, or without a job the console's
    // clients that came after the launch. Other processes in the console never hold the end.
    std::vector<std::uint32_t> clients;
    bool job_settled = false;  // see JobSettled (build/process_lists.h); true without a job
    // The cursor's row as read, and the cursor's column in it: a change of either is a change the
    // look saw (a row printed without a line break, a cursor moved to another row).
    std::string cursor_text;
    int cursor_column = 0;
    bool new_rows = false;     // the look copied rows (new ones, or rows rewritten since they were copied)
    std::uint64_t now_ms = 0;  // a clock that never steps backwards
};

// What the looks before this one established; starts empty.
struct EndHistory {
    bool looked = false;  // a look came before
    std::string cursor_text;
    int cursor_column = 0;
    std::uint64_t changed_ms = 0;  // the last look that saw a change
    bool settled_seen = false;     // the last look saw the process ended and the job settled
    std::uint64_t settled_since_ms = 0;
    bool still_printing_said = false;
};

struct EndDecision {
    std::optional<BuildEnd> end;  // none: not over yet
    // Once per build, when the time-out would have ended the build but the console still changes:
    // the capture says in one line that a program the build started is still printing.
    bool say_still_printing = false;
    EndHistory history;  // to hand to the next look
};

// The end rule. In order: Escape ends the build; a build whose process has ended, whose job has
// settled and of whose processes none is left in the console is over (kNoneLeft); a build whose
// process has ended and whose job has settled, with some of its processes still in the console, is
// timed out (kTimeUp) once kTimeUpMs have passed since the later of the job's settling and the last
// change a look saw (new or rewritten rows, the cursor's row or column). So a program left printing
// holds the build until it stops; once the plain time-out has passed, say_still_printing comes once.
// Anything else: no end yet.
//
// No rule ends a build at a prompt: every interpreter of the build starts with its input at end of
// file, and such an interpreter never waits at its prompt but ends; the cursor after a `>` proves
// nothing (cmd busy in a loop or a `copy` leaves it there, with nothing moving).
EndDecision DecideEnd(const EndHistory& before, const EndSnapshot& now);

}  // namespace zivrel
