// Counts of what the process holds, for spotting leaks across repeated builds.
#pragma once

#include "testhost/win.h"

namespace testhost {

// The process's open kernel handles.
DWORD ProcessHandleCount();
// The process's private committed memory in bytes.
unsigned long long ProcessPrivateBytes();
// The bytes held in the busy blocks of every heap of the process (what has been allocated and not
// freed), without the heaps' own reserve; 0 when the heaps cannot be listed. Call it while the
// process's other threads are quiet: each heap is locked while it is walked, one after the other.
unsigned long long ProcessHeapBytes();
// Whether the process is attached to a console.
bool AttachedToConsole();

}  // namespace testhost
