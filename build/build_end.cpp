// The end rule of a build.
#include "build/build_end.h"

#include <algorithm>
#include <cstdint>

namespace zivrel {

const char* BuildEndName(BuildEnd end) {
    switch (end) {
        case BuildEnd::kNoneLeft:
            return "none left";
        case BuildEnd::kTimeUp:
            return "time up";
        case BuildEnd::kEscape:
            return "Escape";
        case BuildEnd::kUnreadable:
            return "unreadable";
    }
    return "unknown";
}

EndDecision DecideEnd(const EndHistory& before, const EndSnapshot& now) {
    EndDecision decision;
    EndHistory& next = decision.history;
    if (now.escaped) {
        decision.end = BuildEnd::kEscape;
        return decision;
    }
    const bool settled = !now.have_job || now.job_settled;
    if (now.process_ended && settled && now.clients.empty()) {
        decision.end = BuildEnd::kNoneLeft;
        return decision;
    }

    const bool changed = !before.looked || now.new_rows || now.cursor_text != before.cursor_text ||
                         now.cursor_column != before.cursor_column;
    next.looked = true;
    next.cursor_text = now.cursor_text;
    next.cursor_column = now.cursor_column;
    next.changed_ms = changed ? now.now_ms : before.changed_ms;
    next.still_printing_said = before.still_printing_said;

    // The time-out counts from the moment the job settled: a program the build started a moment ago
    // gets its grace first, and a process that joins the job meanwhile starts the count again. A
    // change in the console after that moment starts it again too.
    if (now.process_ended && settled) {
        next.settled_seen = true;
        next.settled_since_ms = before.settled_seen ? before.settled_since_ms : now.now_ms;
        const std::uint64_t quiet_since = std::max(next.settled_since_ms, next.changed_ms);
        if (now.now_ms - quiet_since >= kTimeUpMs) {
            decision.end = BuildEnd::kTimeUp;
        } else if (now.now_ms - next.settled_since_ms >= kTimeUpMs && !next.still_printing_said) {
            decision.say_still_printing = true;
            next.still_printing_said = true;
        }
    }
    return decision;
}

}  // namespace zivrel
