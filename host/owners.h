// Owners that release what they hold on every way out of a scope: kernel handles, local memory and a
// held lock.
#pragma once

#include <windows.h>

#include <utility>

namespace zivrel {

// Runs a release function on destruction without disturbing the thread's last error code, which an
// error box may be about to report.
template <typename T, typename Traits>
class Owned {
public:
    Owned() = default;
    explicit Owned(T value) : value_(value) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : value_(std::exchange(other.value_, Traits::Invalid())) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            Reset();
            value_ = std::exchange(other.value_, Traits::Invalid());
        }
        return *this;
    }
    ~Owned() { Reset(); }

    T Get() const { return value_; }
    bool Valid() const { return value_ != Traits::Invalid(); }
    explicit operator bool() const { return Valid(); }
    void Reset(T value = Traits::Invalid()) {
        if (Valid()) {
            const DWORD saved = GetLastError();
            Traits::Release(value_);
            SetLastError(saved);
        }
        value_ = value;
    }

private:
    T value_ = Traits::Invalid();
};

struct NullHandleTraits {
    static HANDLE Invalid() { return nullptr; }
    static void Release(HANDLE h) { CloseHandle(h); }
};
struct FileHandleTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Release(HANDLE h) { CloseHandle(h); }
};
struct LocalMemoryTraits {
    static HLOCAL Invalid() { return nullptr; }
    static void Release(HLOCAL h) { LocalFree(h); }
};

// Process, thread and job handles: null when invalid.
using UniqueHandle = Owned<HANDLE, NullHandleTraits>;
// Handles from CreateFile: INVALID_HANDLE_VALUE when invalid.
using UniqueFileHandle = Owned<HANDLE, FileHandleTraits>;
using UniqueLocalMemory = Owned<HLOCAL, LocalMemoryTraits>;

// A slim reader/writer lock held in exclusive mode for a scope.
class ExclusiveLock {
public:
    explicit ExclusiveLock(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;
    ~ExclusiveLock() { ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK& lock_;
};

}  // namespace zivrel
