// The add-in's error boxes: the five conditions a user is told of in a box, each with its caption.
#pragma once

#include "host/host_view.h"

namespace zivrel {

// Each box's caption is "Error: File='MAKE_ZIVREL'; Line='N'", N the value below.
enum class ErrorBox {
    kConsoleOutput = 297,     // the build console's output cannot be opened
    kScreenBufferInfo = 304,  // the console's screen-buffer information cannot be read
    kAttach = 392,            // the add-in cannot get or attach to the build console
    kLaunch = 425,            // the build command cannot be started
    kDirectory = 588,         // a directory named by make cannot be entered
};

// Formats the calling thread's last system error into the host view's error text and shows it in a
// message box without owner, with the box's caption and the error icon. Blocks until it is closed.
void ReportSystemError(const HostView& host, ErrorBox box);

}  // namespace zivrel
