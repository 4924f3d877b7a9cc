// Counts of what the process holds, for spotting leaks across repeated builds.
#pragma once

#include "testhost/win.h"

namespace testhost {

// The process's open kernel handles.
DWORD ProcessHandleCount();
// The process's private committed memory in bytes.
unsigned long long ProcessPrivateBytes();
// Whether the process is attached to a console.
bool AttachedToConsole();

}  // namespace testhost
