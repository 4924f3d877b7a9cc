// The host's messages while a build holds the host's thread: the wait loop's and the scan's rules.
#include "build/message_pump.h"

#include <algorithm>

namespace zivrel {
namespace {

// The scan's pump budget: the shortest and the longest wait between two pumps, and how many times its
// own length a pump waits before the next.
constexpr LONGLONG kPumpEveryMinMs = 100;
constexpr LONGLONG kPumpEveryMaxMs = 1000;
constexpr LONGLONG kPumpLengthFactor = 4;
// The longest one pump of the scan serves messages; what is left waits for the next.
constexpr ULONGLONG kPumpMaxMs = 50;
// The most timer messages a pump takes after the rest of the queue.
constexpr int kTimersPerPump = 64;

// Keyboard and mouse input, client and non-client, hover and leave included.
constexpr UINT kInputRanges[][2] = {{WM_KEYFIRST, WM_KEYLAST},
                                    {WM_MOUSEFIRST, WM_MOUSELAST},
                                    {WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK},
                                    {WM_NCXBUTTONDOWN, WM_NCXBUTTONDBLCLK},
                                    {WM_NCMOUSEHOVER, WM_MOUSELEAVE}};

bool IsUserInput(UINT message) {
    for (const auto& range : kInputRanges) {
        if (message >= range[0] && message <= range[1]) return true;
    }
    return false;
}

LONGLONG Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

}  // namespace

bool DeferredMessages::Hold(const MSG& msg) {
    if (msg.message == WM_QUIT) {
        quit_ = true;
        quit_code_ = msg.wParam;
        return true;
    }
    if (msg.hwnd == nullptr && msg.message == WM_TIMER) {
        // A thread timer with a callback: dispatching it runs the callback, as the host's loop would.
        if (msg.lParam != 0) return false;
        if (std::find(thread_timers_.begin(), thread_timers_.end(), msg.wParam) == thread_timers_.end()) {
            thread_timers_.push_back(msg.wParam);
        }
        return true;
    }
    if (msg.hwnd == nullptr) {
        // The host's own loop may be waiting for it; dispatching it here would lose it.
        thread_messages_.push_back(msg);
        return true;
    }
    // The system menu's Close reaches the close handler through DefWindowProc, past this loop.
    if (msg.message == WM_CLOSE || (msg.message == WM_SYSCOMMAND && (msg.wParam & 0xFFF0) == SC_CLOSE)) {
        if (std::find(close_windows_.begin(), close_windows_.end(), msg.hwnd) == close_windows_.end()) {
            close_windows_.push_back(msg.hwnd);
        }
        return true;
    }
    return false;
}

void DeferredMessages::Deliver() {
    const DWORD thread = GetCurrentThreadId();
    for (const MSG& msg : thread_messages_) PostThreadMessageA(thread, msg.message, msg.wParam, msg.lParam);
    for (const WPARAM id : thread_timers_) PostThreadMessageA(thread, WM_TIMER, id, 0);
    for (const HWND window : close_windows_) PostMessageA(window, WM_CLOSE, 0, 0);
    if (quit_) PostQuitMessage(static_cast<int>(quit_code_));
    thread_messages_.clear();
    thread_timers_.clear();
    close_windows_.clear();
    quit_ = false;
}

namespace {

void Serve(MSG& msg, DeferredMessages& deferred, const std::function<void()>& escape) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
        escape();
    } else if (!deferred.Hold(msg) && !IsUserInput(msg.message)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

}  // namespace

int ServeHostMessages(DeferredMessages& deferred, const std::function<void()>& escape, ULONGLONG max_ms) {
    const ULONGLONG until = max_ms != 0 ? GetTickCount64() + max_ms : 0;
    const auto in_time = [until] { return until == 0 || GetTickCount64() < until; };
    int taken = 0;
    MSG msg;
    while (in_time() && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ++taken;
        Serve(msg, deferred, escape);
    }
    // API oddity: a retrieval hands out a timer's message only when no paint is due, and a pump that
    // runs into its bound on paints would never see one; so the timers due are taken at the end, with
    // a range that holds nothing else. Each timer has at most one message due at a time, so this
    // ends; the bound keeps a host with very many timers from holding the pump. (Taken before the
    // rest instead, under Wine the paints of the pump that followed were never handed out.)
    for (int timers = 0; timers < kTimersPerPump && PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE);
         ++timers) {
        ++taken;
        Serve(msg, deferred, escape);
    }
    return taken;
}

ScanPump::ScanPump(DeferredMessages& deferred) : deferred_(deferred) {
    QueryPerformanceFrequency(&frequency_);
    // The wait loop has just served the queue.
    next_due_ = Now() + kPumpEveryMinMs * frequency_.QuadPart / 1000;
}

bool ScanPump::ServeIfDue() {
    const LONGLONG start = Now();
    if (start < next_due_) return false;
    ServeHostMessages(
        deferred_, [this] { stopped_ = true; }, kPumpMaxMs);
    const LONGLONG end = Now();
    const LONGLONG per_ms = std::max<LONGLONG>(frequency_.QuadPart / 1000, 1);
    const LONGLONG wait_ms =
        std::max(kPumpEveryMinMs, std::min(kPumpLengthFactor * (end - start) / per_ms, kPumpEveryMaxMs));
    next_due_ = end + wait_ms * per_ms;
    return true;
}

void DropQueuedInput() {
    // API oddity: a retrieval with a range filter still carries out the messages other threads send.
    MSG msg;
    for (const auto& range : kInputRanges) {
        while (PeekMessageA(&msg, nullptr, range[0], range[1], PM_REMOVE)) {
        }
    }
}

}  // namespace zivrel
