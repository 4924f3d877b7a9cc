// The host's messages while a build holds the host's thread: one set of rules for the wait loop and
// for the scan's pumps. What a pump does with a message taken from the host's queue:
//  - sent messages (another thread's SendMessage to the host's windows) are carried out by the
//    retrieval itself, as always;
//  - an Escape key press (WM_KEYDOWN, VK_ESCAPE) goes to the build's Escape action and nowhere else;
//  - every pump ends with the timer messages due, taken apart from the rest: the system hands them
//    out only when no paint is due, and a long scan's paints would keep them back for good;
//  - a timer of the thread (no window) that names a callback is dispatched, like a window's timer:
//    the callback runs; one without a callback belongs to the host's own loop and waits until the
//    build is over, once per timer id however often it came (a timer is a signal, not a queue);
//  - a close request (WM_CLOSE, the system menu's Close), a quit and another message posted to the
//    thread itself (no window: the host's own loop may be waiting for it) wait until the build is
//    over;
//  - other keyboard and mouse input is dropped: a click on the host's Build, or a key that starts a
//    command, must not start a second command mid-build, nor once the build is over;
//  - everything else (paints, timers, the host's own posted messages) is dispatched.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace zivrel {

// What arrived during the build that must wait until it is over. Deliver() posts it again, once.
class DeferredMessages {
public:
    DeferredMessages() = default;
    DeferredMessages(const DeferredMessages&) = delete;
    DeferredMessages& operator=(const DeferredMessages&) = delete;
    ~DeferredMessages() { Deliver(); }

    // True when msg waits for the end of the build (it is then kept here).
    bool Hold(const MSG& msg);
    // Posts what was held: the thread's messages in the order they came, then one timer message for
    // each timer id held, then each window's close request, then the quit; nothing when called again.
    void Deliver();

private:
    bool quit_ = false;
    WPARAM quit_code_ = 0;
    std::vector<HWND> close_windows_;  // each window once, in the order they asked
    std::vector<MSG> thread_messages_;
    std::vector<WPARAM> thread_timers_;  // each timer id once, in the order they came
};

// Handles the messages in the host thread's queue by the rules above until it is empty or, when
// max_ms is not 0, until it has taken about that long (the rest waits for the next call), then the
// timers due; sets the wait cursor after each. escape: what an Escape key press does (ends the build, or stops the
// scan). Returns how many messages were taken.
int ServeHostMessages(DeferredMessages& deferred, const std::function<void()>& escape, ULONGLONG max_ms = 0);

// The last step of a build: the keys and clicks queued since the queue was last served are dropped, not
// left for the host (a click on Build would start a build once this one is over). Everything else stays
// queued for the host's own loop: the paints and timers the marking caused are the host's work once the
// build is over, and a close or quit that came since then reaches the host after the build, as it should.
void DropQueuedInput();

// The scan's pumps: the scan runs on the host's thread and calls ServeIfDue() between its calls to the
// host. A pump serves the queue, for at most 50 ms (a host whose every editor repaints after the
// marking would otherwise hold a pump for most of a second); the next one is due max(100 ms,
// min(4 x that pump's own length, 1 s)) after it ended. So the host repaints and runs its timers
// about every 100 ms while a pump is cheap, and the pumps take at most about a fifth of the scan.
class ScanPump {
public:
    explicit ScanPump(DeferredMessages& deferred);

    // Serves the host's queue when a pump is due. True when it did: the host's own code may have run
    // (also for a message another thread sent, which no retrieval returns), and its windows and tabs
    // may have changed.
    bool ServeIfDue();
    // True once an Escape key press was taken during the scan.
    bool Stopped() const { return stopped_; }

private:
    DeferredMessages& deferred_;
    LARGE_INTEGER frequency_ = {};
    LONGLONG next_due_ = 0;
    bool stopped_ = false;
};

}  // namespace zivrel
