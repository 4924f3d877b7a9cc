// Owners for Win32 handles and GDI objects: each releases its object on every way out of a scope.
#pragma once

#include "testhost/win.h"

#include <memory>
#include <type_traits>

namespace testhost {

// Kernel handles come with one of two "none" values, as the system's calls return them: null (events,
// processes, threads, OpenEvent) or INVALID_HANDLE_VALUE (CreateFile). Each owner knows its own, so a
// failed call is never mistaken for a handle, nor a handle for none.
inline HANDLE NullHandle() { return nullptr; }
inline HANDLE InvalidHandle() { return INVALID_HANDLE_VALUE; }

template <HANDLE (*None)()>
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE h) : handle_(h) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~OwnedHandle() { reset(); }

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != None(); }
    HANDLE release() {
        const HANDLE h = handle_;
        handle_ = None();
        return h;
    }
    void reset(HANDLE h = None()) {
        if (handle_ != None()) CloseHandle(handle_);
        handle_ = h;
    }

private:
    HANDLE handle_ = None();
};

// Events, processes, threads: null when none.
using UniqueHandle = OwnedHandle<NullHandle>;
// Files and console buffers from CreateFile, snapshots from CreateToolhelp32Snapshot: INVALID_HANDLE_VALUE
// when none.
using UniqueFileHandle = OwnedHandle<InvalidHandle>;

struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
template <typename T>
using UniqueGdi = std::unique_ptr<std::remove_pointer_t<T>, GdiObjectDeleter>;

struct MemoryDcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
using UniqueMemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDeleter>;

// A DC from GetDC or GetWindowDC, handed back to its window.
class WindowDc {
public:
    WindowDc(HWND window, bool whole_window)
        : window_(window), dc_(whole_window ? GetWindowDC(window) : GetDC(window)) {}
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    ~WindowDc() {
        if (dc_ != nullptr) ReleaseDC(window_, dc_);
    }
    HDC Get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// An object selected into a DC for a scope; the DC's previous object comes back at the end.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    ~Selection() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
    }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace testhost
