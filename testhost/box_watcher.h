// Finds the message boxes the add-in shows in this process, records each once and closes it, so that
// a box never blocks a run.
#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testhost/win.h"

namespace testhost {

struct MessageBoxRecord {
    std::string caption;
    std::string text;
    double at_ms = 0;       // since the watcher started
    long output_marks = 0;  // output lines that carried a mark when the box was found
};

class BoxWatcher {
public:
    BoxWatcher();
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;
    ~BoxWatcher();  // stops the thread and joins it

    std::vector<MessageBoxRecord> Boxes() const;

private:
    void Run();
    void Poll();

    ULONGLONG started_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<MessageBoxRecord> boxes_;
    std::set<HWND> seen_;  // boxes recorded that still exist
    std::thread thread_;   // last: started once the members it uses exist
};

}  // namespace testhost
