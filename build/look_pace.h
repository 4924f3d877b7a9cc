// The capture loop's pace: after each look at the console, how long to wait before the next one, and
// whether the rows copied so far go to the output window now. Portable: the loop (build/capture.cpp)
// reports what each look found and does what this answers.
//
// Three regimes, told apart by what the last look copied:
//   - a flood (a look found a good part of the console's height new, as when `make -O` copies a
//     target's held output in writes of a few KiB, or `type` prints a file): the next look comes at
//     once, since under the console's scrolling a look's own calls take most of the time the printer
//     needs to fill the console; the rows are held and sent at most every kFloodAppendMs, so that the
//     host's appending and painting do not stand between two looks;
//   - a stream (a look found kStreamRows or more, fewer than a flood: a program printing a row a
//     write as fast as it can): a look every kStreamLookMs, each look's calls being a pause in the
//     printer's own; the rows of each look go to the window at that look;
//   - anything slower, or nothing: a look every kLookMs, the rows at that look. Looking at a still
//     console costs the build nothing, and a flood that starts after a quiet spell has only the time
//     it needs to fill the console before its first rows scroll off.
// So a row is in the window within about a look of its printing, except during a flood.
#pragma once

#include <cstdint>

namespace zivrel {

// A look copies at least this share of the console's height (1 / kFloodShare) to count as a flood.
inline constexpr int kFloodShare = 4;
inline constexpr int kStreamRows = 8;
inline constexpr std::uint32_t kStreamLookMs = 25;
inline constexpr std::uint32_t kLookMs = 10;
inline constexpr std::uint64_t kFloodAppendMs = 100;

// What one look found.
struct LookResult {
    std::uint64_t now_ms = 0;  // a clock that never steps backwards
    int rows = 0;              // rows the look copied (gap lines and rewritten rows count too)
    int console_rows = 0;      // the console's height
};

// What the looks before established; starts empty.
struct PaceHistory {
    std::uint64_t appended_ms = 0;  // the last text sent to the window (or the start)
    bool holding = false;           // rows are held, not sent yet
};

struct PaceDecision {
    std::uint32_t wait_ms = 0;  // before the next look
    bool append = false;        // send the rows held so far (this look's included) now
    bool flood = false;         // this look counts as one of a flood
};

// Starts a build's history at `now_ms` (its first look comes at once).
PaceHistory StartPace(std::uint64_t now_ms);

// The decision after a look; updates history.
PaceDecision NextLook(PaceHistory& history, const LookResult& look);

}  // namespace zivrel
