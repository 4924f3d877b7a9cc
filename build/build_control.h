// The build Escape may end: the handshake between the host's thread (an Escape key press) and the
// worker (the launch, the end), so that Escape never reaches a handle the worker has closed and never
// misses a build that is being launched.
#pragma once

#include <windows.h>

#include "build/processes.h"
#include "host/owners.h"

namespace zivrel {

// The exit code of everything an Escape ends.
inline constexpr DWORD kEscapeExitCode = 1234;

// Shared by the host's thread and the worker; its phase changes in one place, under its lock.
class BuildControl {
public:
    enum class Phase { kIdle, kPreparing, kRunning, kEnded };

    BuildControl() = default;
    BuildControl(const BuildControl&) = delete;
    BuildControl& operator=(const BuildControl&) = delete;

    // Host's thread, before the worker starts: a new build, nothing launched yet.
    bool Prepare() {
        ExclusiveLock hold(lock_);
        event_.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        phase_ = Phase::kPreparing;
        escape_ = false;
        job_ = process_ = nullptr;
        return event_.Valid();
    }

    // Host's thread: an Escape key press during the build. Ends a launched build at once.
    void Escape() {
        ExclusiveLock hold(lock_);
        if (phase_ != Phase::kPreparing && phase_ != Phase::kRunning) return;
        escape_ = true;
        if (phase_ == Phase::kRunning) EndJobAndProcess(job_, process_, kEscapeExitCode);
        SetEvent(event_.Get());
    }

    // Worker: true when Escape came before the launch.
    bool Escaped() {
        ExclusiveLock hold(lock_);
        return escape_;
    }

    // Worker, after the suspended launch: from now on Escape ends this build. False when Escape came
    // meanwhile; the build has then been ended and must not be resumed.
    bool Run(HANDLE job, HANDLE process) {
        ExclusiveLock hold(lock_);
        job_ = job;
        process_ = process;
        phase_ = Phase::kRunning;
        if (!escape_) return true;
        EndJobAndProcess(job_, process_, kEscapeExitCode);
        return false;
    }

    // Worker: the build has ended by itself; Escape changes nothing from now on. False when Escape
    // came first (it may be what ended the build's processes).
    bool Conclude() {
        ExclusiveLock hold(lock_);
        if (escape_) return false;
        phase_ = Phase::kEnded;
        return true;
    }

    // Worker: the build is over; its handles are about to close.
    void Finish() {
        ExclusiveLock hold(lock_);
        job_ = process_ = nullptr;
        phase_ = Phase::kEnded;
    }

    HANDLE escape_event() const { return event_.Get(); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    Phase phase_ = Phase::kIdle;
    bool escape_ = false;
    HANDLE job_ = nullptr;
    HANDLE process_ = nullptr;
    UniqueHandle event_;
};

}  // namespace zivrel
