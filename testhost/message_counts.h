// The messages the add-in sends and posts to the host's windows while a request runs, counted per
// window and kind. The add-in's own calls are counted, whichever thread makes them, and nothing else:
// not the host's painting, timers or its own sends.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "testhost/win.h"

namespace testhost {

// Points the add-in's imports of USER32's message calls (SendMessageA, PostMessageA,
// SendNotifyMessageA, SendMessageTimeoutA) at counting ones. False when it imports none of them.
bool CountAddinMessages(HMODULE addin);

// Counts are kept while g_request_running is set. Clears them (and the post triggers' counts).
void ResetMessageCounts();

// When the add-in sends `trigger` (to any window) for the nth time in a request, the host posts
// message to its main window (or, with to_recorder, to the first of its file-notice windows: a second
// window of the host's thread, which counts a close request as the main window does), just before it
// handles the trigger.
struct PostTrigger {
    UINT trigger = 0;
    long nth = 1;
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    bool to_recorder = false;
};
void SetPostTriggers(std::vector<PostTrigger> triggers);

// {window name: {message name: count}} since the last reset. Windows are named by the host's own
// (main, mdiClient, tabs, output, notice60, notice64, buildType, "editor PATH", "child PATH"), others
// "other"; messages by their name where the host knows it, else their number.
std::map<std::string, std::map<std::string, long>> MessageCounts();

}  // namespace testhost
