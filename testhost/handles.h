// Owners for the stand-in's Win32 objects, in the add-in's model (host/owners.h): each releases its
// object on every way out of a scope, and they share its method names (Get, Valid, Reset; Release where
// an object can be handed on).
#pragma once

#include "testhost/win.h"

#include "host/owners.h"

#include <utility>

namespace testhost {

// Events, processes, threads: null when none. Files and console buffers from CreateFile, snapshots from
// CreateToolhelp32Snapshot: INVALID_HANDLE_VALUE when none. Each owner knows its own "none", so a failed
// call is never mistaken for a handle, nor a handle for none.
using zivrel::UniqueFileHandle;
using zivrel::UniqueHandle;

template <typename T>
struct GdiObjectTraits {
    static T Invalid() { return nullptr; }
    static void Release(T object) { DeleteObject(object); }
};
// Pens, brushes, fonts, bitmaps.
template <typename T>
using UniqueGdi = zivrel::Owned<T, GdiObjectTraits<T>>;

struct MemoryDcTraits {
    static HDC Invalid() { return nullptr; }
    static void Release(HDC dc) { DeleteDC(dc); }
};
// A DC from CreateCompatibleDC.
using UniqueMemoryDc = zivrel::Owned<HDC, MemoryDcTraits>;

// The loaded add-in. Release hands the module over without freeing it: the unload frees it itself, to
// learn whether FreeLibrary succeeded, and the host must never free it again.
class UniqueModule {
public:
    UniqueModule() = default;
    explicit UniqueModule(HMODULE module) : module_(module) {}
    UniqueModule(const UniqueModule&) = delete;
    UniqueModule& operator=(const UniqueModule&) = delete;
    ~UniqueModule() { Reset(); }

    HMODULE Get() const { return module_; }
    bool Valid() const { return module_ != nullptr; }
    explicit operator bool() const { return Valid(); }
    void Reset(HMODULE module = nullptr) {
        if (Valid()) {
            const DWORD saved = GetLastError();
            FreeLibrary(module_);
            SetLastError(saved);
        }
        module_ = module;
    }
    HMODULE Release() { return std::exchange(module_, nullptr); }

private:
    HMODULE module_ = nullptr;
};

// A DC from GetDC or GetWindowDC, handed back to its window.
class WindowDc {
public:
    WindowDc(HWND window, bool whole_window)
        : window_(window), dc_(whole_window ? GetWindowDC(window) : GetDC(window)) {}
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    ~WindowDc() {
        if (Valid()) ReleaseDC(window_, dc_);
    }
    HDC Get() const { return dc_; }
    bool Valid() const { return dc_ != nullptr; }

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
