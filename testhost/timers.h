// Actions that run on their own thread after a delay, unless cancelled first.
//
// Plain threads and condition variables on purpose: with this toolchain's C++ library, std::jthread's
// stop tokens wait on an atomic whose wake-up can be lost, and a join then never returns.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "testhost/handles.h"
#include "testhost/win.h"

namespace testhost {

// Runs action once, delay after construction. Cancel() (or destruction) stops it if it has not run
// yet and waits for it if it is running.
class DelayedAction {
public:
    DelayedAction(std::chrono::milliseconds delay, std::function<void()> action)
        : action_(std::move(action)), thread_([this, delay] { Run(delay); }) {}
    // Runs action once `ready` answers true, asked every 10 ms from delay on.
    DelayedAction(std::chrono::milliseconds delay, std::function<bool()> ready, std::function<void()> action)
        : action_(std::move(action)), ready_(std::move(ready)), thread_([this, delay] { Run(delay); }) {}
    DelayedAction(const DelayedAction&) = delete;
    DelayedAction& operator=(const DelayedAction&) = delete;
    ~DelayedAction() { Cancel(); }

    void Cancel() {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    bool Fired() const { return fired_.load(); }

private:
    void Run(std::chrono::milliseconds delay) {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, delay, [this] { return cancelled_; })) return;
        while (ready_ && !ready_()) {
            if (wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return cancelled_; })) return;
        }
        lock.unlock();
        fired_ = true;
        action_();
    }

    std::function<void()> action_;
    std::function<bool()> ready_;
    std::atomic<bool> fired_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool cancelled_ = false;
    std::thread thread_;  // last: started once the members it uses exist
};

// Runs action once, when delay has passed since construction and gate (an event; not owned) is set.
// Cancel() (or destruction) stops it if it has not run yet and waits for it if it is running.
class GatedAction {
public:
    GatedAction(DWORD delay_ms, HANDLE gate, std::function<void()> action)
        : action_(std::move(action)),
          cancel_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          thread_([this, delay_ms, gate] { Run(delay_ms, gate); }) {}
    GatedAction(const GatedAction&) = delete;
    GatedAction& operator=(const GatedAction&) = delete;
    ~GatedAction() { Cancel(); }

    void Cancel() {
        if (cancel_) SetEvent(cancel_.Get());
        if (thread_.joinable()) thread_.join();
    }
    bool Fired() const { return fired_.load(); }

private:
    void Run(DWORD delay_ms, HANDLE gate) {
        if (!cancel_ || WaitForSingleObject(cancel_.Get(), delay_ms) != WAIT_TIMEOUT) return;
        const HANDLE waits[2] = {cancel_.Get(), gate};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
        fired_ = true;
        action_();
    }

    std::function<void()> action_;
    std::atomic<bool> fired_{false};
    UniqueHandle cancel_;
    std::thread thread_;  // last: started once the members it uses exist
};

// Calls on_expiry (on its own thread) when an armed deadline passes before Disarm().
class Watchdog {
public:
    explicit Watchdog(std::function<void(const std::string& phase)> on_expiry)
        : on_expiry_(std::move(on_expiry)), thread_([this] { Run(); }) {}
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void Arm(std::chrono::milliseconds timeout, std::string phase) {
        {
            std::lock_guard lock(mutex_);
            deadline_ = std::chrono::steady_clock::now() + timeout;
            phase_ = std::move(phase);
            armed_ = true;
            ++generation_;
        }
        wake_.notify_all();
    }
    void Disarm() {
        {
            std::lock_guard lock(mutex_);
            armed_ = false;
            ++generation_;
        }
        wake_.notify_all();
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (!armed_) {
                wake_.wait(lock, [this] { return stopping_ || armed_; });
                continue;
            }
            const unsigned generation = generation_;
            const auto changed = [this, generation] { return stopping_ || generation_ != generation; };
            if (wake_.wait_until(lock, deadline_, changed)) continue;
            const std::string phase = phase_;
            armed_ = false;
            lock.unlock();
            on_expiry_(phase);
            lock.lock();
        }
    }

    std::function<void(const std::string&)> on_expiry_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool armed_ = false;
    unsigned generation_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::string phase_;
    std::thread thread_;  // last: started once the members it uses exist
};

}  // namespace testhost
