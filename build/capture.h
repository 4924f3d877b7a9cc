// Copies the build console's rows into the output window while the build runs, until it is over.
#pragma once

#include <windows.h>

#include <functional>

#include "build/build_end.h"
#include "build/console_follow.h"
#include "build/processes.h"
#include "host/host_view.h"

namespace zivrel {

// Follows the console from the build's launch to its end: every look appends the rows finished since
// the last one to the host's output (`host`), in one text, each row followed by "\r", and scrolls
// output_window to its end, a gap line where rows were lost. At the end the rest follows, down to the
// cursor's row (the prompt, or whatever the build left there). `follower` has begun on the prepared
// console, `process` is the build's process, `processes` knows the rest of the build and the
// console's processes; the end is DecideEnd's (build/build_end.h); a look that fails is tried again,
// and only a console that stays unreadable ends the build (kUnreadable). Before a build is taken as
// over by itself (kNoneLeft), `conclude` is asked: false means that Escape came first (and may be what
// ended the build's processes), and the end is then kEscape.
BuildEnd CaptureConsole(const HostView& host, ConsoleFollower& follower, BuildProcesses& processes, HANDLE process,
                        HANDLE escape_event, const std::function<bool()>& conclude, HWND output_window);

}  // namespace zivrel
