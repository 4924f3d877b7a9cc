// The message-box watcher: polls the process's top-level dialog windows every 20 ms.
#include "testhost/box_watcher.h"

#include <algorithm>
#include <chrono>

#include "testhost/host.h"

namespace testhost {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr int kMessageTextId = 0xFFFF;
constexpr std::size_t kTextCapacity = 8192;

struct Candidates {
    DWORD process = GetCurrentProcessId();
    std::vector<HWND> boxes;
};

BOOL CALLBACK CollectBox(HWND window, LPARAM context) {
    auto* found = reinterpret_cast<Candidates*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Returning TRUE keeps the enumeration going. A dialog that is not visible yet is passed over
    // now and picked up by a later poll.
    if (process != found->process || !IsWindowVisible(window)) return TRUE;
    char name[16] = {};
    // "#32770" is the window class of standard dialogs, message boxes included, so other dialogs
    // of this process are collected and closed as well.
    if (GetClassNameA(window, name, sizeof name) > 0 && lstrcmpA(name, "#32770") == 0) found->boxes.push_back(window);
    return TRUE;
}

std::string WindowText(HWND window) {
    std::vector<char> buffer(kTextCapacity, '\0');
    const int length = GetWindowTextA(window, buffer.data(), static_cast<int>(buffer.size()));
    return std::string(buffer.data(), static_cast<std::size_t>(std::max(0, length)));
}

struct LongestStatic {
    std::string text;
};

BOOL CALLBACK FindLongestStatic(HWND child, LPARAM context) {
    auto* longest = reinterpret_cast<LongestStatic*>(context);
    char name[16] = {};
    if (GetClassNameA(child, name, sizeof name) > 0 && lstrcmpiA(name, "Static") == 0) {
        std::string text = WindowText(child);
        // Strictly longer, so the first of equal texts stays and a static without text, such as an
        // icon, never replaces anything.
        if (text.size() > longest->text.size()) longest->text = std::move(text);
    }
    return TRUE;
}

std::string MessageText(HWND box) {
    std::vector<char> buffer(kTextCapacity, '\0');
    const UINT length = GetDlgItemTextA(box, kMessageTextId, buffer.data(), static_cast<int>(buffer.size()));
    if (length > 0) return std::string(buffer.data(), length);
    // A box whose text control has another id: its longest static text.
    LongestStatic longest;
    EnumChildWindows(box, FindLongestStatic, reinterpret_cast<LPARAM>(&longest));
    return longest.text;
}

}  // namespace

BoxWatcher::BoxWatcher() : started_(GetTickCount64()), thread_([this] { Run(); }) {}

BoxWatcher::~BoxWatcher() {
    {
        // Setting the flag under the mutex keeps it from slipping in between the waiting thread's
        // test and its sleep, where the notification would be lost and the join would wait out the
        // interval.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::vector<MessageBoxRecord> BoxWatcher::Boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

void BoxWatcher::Run() {
    for (;;) {
        Poll();
        std::unique_lock lock(mutex_);
        // True only once stopping_ is set; a timeout gives false and leads to the next poll. The
        // lock ends with each pass, as Poll takes the same non-recursive mutex.
        if (wake_.wait_for(lock, kPollInterval, [this] { return stopping_; })) return;
    }
}

void BoxWatcher::Poll() {
    Candidates found;
    EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&found));

    std::vector<HWND> fresh;
    {
        std::lock_guard lock(mutex_);
        // Handles of destroyed windows are dropped first, because Windows can reuse a handle value
        // and a new box would then pass for one already recorded.
        for (auto it = seen_.begin(); it != seen_.end();) {
            it = IsWindow(*it) ? std::next(it) : seen_.erase(it);
        }
        for (const HWND box : found.boxes) {
            if (seen_.insert(box).second) fresh.push_back(box);
        }
    }
    // Texts are read with the mutex free: GetWindowTextA sends a message to the thread owning the
    // box and can wait for it, which would deadlock if that thread were blocked in Boxes().
    for (const HWND box : fresh) {
        MessageBoxRecord record;
        record.caption = WindowText(box);
        record.text = MessageText(box);
        record.at_ms = static_cast<double>(GetTickCount64() - started_);
        // Counted before this poll posts any closing message, so the tally belongs to the moment
        // the box was found.
        for (const EditorLine& line : g_host.output_lines->Snapshot()) record.output_marks += line.mark != 0 ? 1 : 0;
        {
            std::lock_guard lock(mutex_);
            boxes_.push_back(std::move(record));
        }
    }
    // Closed every poll until it is gone: a box with no OK button takes IDCANCEL or WM_CLOSE.
    for (const HWND box : found.boxes) {
        // Posted, not sent, so the watcher never waits on the box's thread. Recording comes first
        // because the text is gone once the box closes.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
        PostMessageA(box, WM_CLOSE, 0, 0);
    }
}

}  // namespace testhost
