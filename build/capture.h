// Copies the build console's text into the output window once the command prompt comes back.
#pragma once

#include <windows.h>

namespace zivrel {

// Attaches to the console of process_id, waits for a prompt row and copies the rows from the top down
// to it into the output window, each followed by "\r". The polls count toward the time-out only once
// `process` has ended; then, after four without a prompt, "Unknown error: Time up." is written
// instead. When escape_event is signalled the capture writes the time-out text at once and detaches.
// Failures to attach or to read the console show their error box and write nothing.
void CaptureConsole(DWORD process_id, HANDLE process, HANDLE escape_event);

}  // namespace zivrel
