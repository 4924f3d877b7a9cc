// The host's service procedures, each reached through the table the host lends us: entries 1 to 3
// through its live address, entries 0 and 10 through the copy taken at install.
#pragma once

#include "host/host_view.h"

namespace zivrel {

// Entry 0: asks the host to open path in an editor. False when the host has no such service.
bool OpenFile(const HostView& host, const char* path);

// Entries 1, 2 and 3: appends text to the host's output window. Any thread.
void WriteOutput(const HostView& host, const char* text);

// Entry 10: one of the host's actions, with (action, argument).
void CallServiceAction(const HostView& host, int action, int argument);

}  // namespace zivrel
