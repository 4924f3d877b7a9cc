// The capture loop's pace: the wait before the next look, and when rows go to the output window.
#include "build/look_pace.h"

#include <algorithm>

namespace zivrel {

PaceHistory StartPace(std::uint64_t now_ms) { return PaceHistory{now_ms, false}; }

PaceDecision NextLook(PaceHistory& history, const LookResult& look) {
    PaceDecision decision;
    const int flood_rows = std::max(kStreamRows + 1, look.console_rows / kFloodShare);
    decision.flood = look.rows >= flood_rows;
    if (decision.flood) {
        decision.wait_ms = 0;
        // Held while the flood lasts, sent every kFloodAppendMs.
        decision.append = look.now_ms - history.appended_ms >= kFloodAppendMs;
    } else {
        decision.wait_ms = look.rows >= kStreamRows ? kStreamLookMs : kLookMs;
        // Rows of this look, or held ones at the flood's end: now.
        decision.append = look.rows > 0 || history.holding;
    }
    if (decision.append) {
        history.appended_ms = look.now_ms;
        history.holding = false;
    } else if (look.rows > 0) {
        history.holding = true;
    }
    return decision;
}

}  // namespace zivrel
