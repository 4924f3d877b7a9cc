// The host binding's state: the host's blocks, our copies of them, the menu id and the mask. One
// instance, living as long as the library is loaded. The build and the error navigation keep their
// own state in their own folders.
#pragma once

#include <windows.h>

#include <cstdint>

#include "host/host_interface.h"
#include "host/host_view.h"
#include "host/state_fields.h"

namespace zivrel {

struct HostBinding {
    HINSTANCE module_instance = nullptr;

    // Where the host keeps its blocks, and our copies of them. The window set and service table are
    // copied once at install; the state block at the start of every notification.
    std::uint8_t* live_window_set = nullptr;
    std::uint8_t* live_service_table = nullptr;
    std::uint8_t* live_state_block = nullptr;
    std::uint8_t window_set[host::kWindowSetSize] = {};
    std::uint8_t service_table[host::kServiceTableSize] = {};
    std::uint8_t state_block[host::kStateBlockSize] = {};
    std::uint32_t menu_id = 0;
    std::uint32_t notify_mask[4] = {};

    // The text of the last error box.
    char ErrorText[kErrorTextSize] = {};
};

extern HostBinding g_binding;

// The view of the binding that the subsystems are handed.
inline HostView ViewOf(HostBinding& binding) {
    HostView view;
    view.live_window_set = binding.live_window_set;
    view.window_set = binding.window_set;
    view.live_service_table = binding.live_service_table;
    view.service_table = binding.service_table;
    view.live_state_block = binding.live_state_block;
    view.state_block = binding.state_block;
    view.error_text = binding.ErrorText;
    view.error_text_size = sizeof binding.ErrorText;
    return view;
}

// The host's output window, two ways, as the host expects them to be read. At the start of a build and
// while its rows stream, the window the host names now (its live window set: the window the build's
// text goes to, as the host's own output calls append to it). The scan and the marking read the copy
// taken at install, as they read every other window of the set: the lines they mark are the ones
// the host's error navigation links with, and the host keeps that window for its lifetime. Null when
// the add-in is not installed.
inline HWND OutputWindowNow() {
    return g_binding.live_window_set != nullptr ? WindowAt(g_binding.live_window_set, host::window_set::kOutput)
                                                : nullptr;
}
inline HWND OutputWindowAtInstall() { return WindowAt(g_binding.window_set, host::window_set::kOutput); }

}  // namespace zivrel
