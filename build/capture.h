// Copies the build console's rows into the output window while the build runs, until it is over.
#pragma once

#include <windows.h>

#include "build/console.h"
#include "build/console_follow.h"

namespace zivrel {

// How a build ended, as the capture saw it.
enum class BuildEnd {
    kPrompt,      // a command interpreter waits at its prompt, and nothing else runs in the console
    kNoneLeft,    // the build's process has ended and no process is left in the console
    kTimeUp,      // the build's process ended about a second ago, and neither of the above came
    kEscape,      // escape_event was signalled
    kUnreadable,  // the console could not be read
};

// Follows the console from the build's launch to its end: every look appends the rows finished since
// the last one to the output window, in one text, each row followed by "\r", and scrolls the window to
// its end, a gap line where rows were lost. At the end the rest follows, down to the cursor's row (the
// prompt, or whatever the build left there). `follower` has begun on the
// prepared console, `process` is the build's process, `job` (or null) holds everything it started: a
// process of it that is not in the console yet must be older than two seconds before the build can
// be over, since a console program just started may not have joined the console. Before a build is
// taken as over by itself (kPrompt, kNoneLeft), `conclude` is asked: false means that Escape came
// first (and may be what ended the build's processes), and the end is then kEscape.
BuildEnd CaptureConsole(BuildConsole& console, ConsoleFollower& follower, HANDLE job, HANDLE process,
                        HANDLE escape_event, bool (*conclude)(), HWND output_window);

// Writes "Unknown error: Time up.", the last text of a build that did not end by itself.
void WriteTimeUp();

}  // namespace zivrel
