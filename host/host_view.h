// What the add-in's subsystems see of the host: the blocks it lent (as it keeps them, and our copies),
// its windows and the place of the error boxes' text. The library's entry makes one from the binding it
// owns and hands it to every call that needs the host; nothing below the entry keeps or reaches for the
// binding itself. A view is a few pointers, cheap to copy, and valid while the binding is.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "host/host_interface.h"
#include "host/state_fields.h"

namespace zivrel {

// The room for an error box's text.
inline constexpr std::size_t kErrorTextSize = 1024;

struct HostView {
    const std::uint8_t* live_window_set = nullptr;     // the host's window set as it is now; null before install
    const std::uint8_t* window_set = nullptr;          // our copy, taken at install
    const std::uint8_t* live_service_table = nullptr;  // the host's table: the output entries 1 to 3
    const std::uint8_t* service_table = nullptr;       // our copy, taken at install: entries 0 and 10
    std::uint8_t* live_state_block = nullptr;          // the host's state block
    std::uint8_t* state_block = nullptr;               // our copy, taken again at every notification
    char* error_text = nullptr;                        // the text of the last error box
    std::size_t error_text_size = 0;

    // A window or menu of the set as copied at install.
    HWND WindowAtInstall(std::size_t offset) const;

    // The host's output window, two ways, as the host expects them to be read. At the start of a build
    // and while its rows stream: the window the host names now (its live set: the window the build's
    // text goes to, as the host's own output calls append to it). The scan and the marking read the
    // copy taken at install, as they read every other window of the set: the lines they mark are the
    // ones the host's error navigation links with, and the host keeps that window for its lifetime.
    // Null when the add-in is not installed.
    HWND OutputNow() const;
    HWND OutputAtInstall() const;
};

// A 32-bit window or menu handle stored in a block (the window set, a tab record).
inline HWND WindowAt(const std::uint8_t* block, std::size_t offset) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(FieldWord(block, offset)));
}

inline HWND HostView::WindowAtInstall(std::size_t offset) const {
    return window_set != nullptr ? WindowAt(window_set, offset) : nullptr;
}
inline HWND HostView::OutputNow() const {
    return live_window_set != nullptr ? WindowAt(live_window_set, host::window_set::kOutput) : nullptr;
}
inline HWND HostView::OutputAtInstall() const { return WindowAtInstall(host::window_set::kOutput); }

}  // namespace zivrel
