// Actions that run on their own thread after a delay, unless cancelled first.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace testhost {

// Runs action once, delay after construction. Cancel() (or destruction) stops it if it has not run
// yet and waits for it if it is running.
class DelayedAction {
public:
    DelayedAction(std::chrono::milliseconds delay, std::function<void()> action)
        : action_(std::move(action)), thread_([this, delay](std::stop_token stop) { Run(stop, delay); }) {}
    DelayedAction(const DelayedAction&) = delete;
    DelayedAction& operator=(const DelayedAction&) = delete;
    ~DelayedAction() { Cancel(); }

    void Cancel() {
        thread_.request_stop();
        if (thread_.joinable()) thread_.join();
    }
    bool Fired() const { return fired_.load(); }

private:
    void Run(std::stop_token stop, std::chrono::milliseconds delay) {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, stop, delay, [] { return false; }) || stop.stop_requested()) return;
        lock.unlock();
        fired_ = true;
        action_();
    }

    std::function<void()> action_;
    std::atomic<bool> fired_{false};
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;  // last: stopped before the members it uses go
};

// Calls on_expiry (on its own thread) when an armed deadline passes before Disarm().
class Watchdog {
public:
    explicit Watchdog(std::function<void(const std::string& phase)> on_expiry)
        : on_expiry_(std::move(on_expiry)), thread_([this](std::stop_token stop) { Run(stop); }) {}
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() = default;

    void Arm(std::chrono::milliseconds timeout, std::string phase) {
        std::lock_guard lock(mutex_);
        deadline_ = std::chrono::steady_clock::now() + timeout;
        phase_ = std::move(phase);
        armed_ = true;
        wake_.notify_all();
    }
    void Disarm() {
        std::lock_guard lock(mutex_);
        armed_ = false;
        wake_.notify_all();
    }

private:
    void Run(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested()) {
            if (!armed_) {
                wake_.wait(lock, stop, [this] { return armed_; });
                continue;
            }
            const auto deadline = deadline_;
            if (wake_.wait_until(lock, stop, deadline, [this, deadline] { return !armed_ || deadline_ != deadline; })) {
                continue;
            }
            if (stop.stop_requested()) return;
            const std::string phase = phase_;
            armed_ = false;
            lock.unlock();
            on_expiry_(phase);
            lock.lock();
        }
    }

    std::function<void(const std::string&)> on_expiry_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    bool armed_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::string phase_;
    std::jthread thread_;  // last: stopped before the members it uses go
};

}  // namespace testhost
