// The host binding's state: the host's blocks, our copies of them, the menu id and the mask. The
// library's entry owns the one instance, living as long as the library is loaded, and hands the
// dispatch the binding and everything below it a view of it (host/host_view.h).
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

}  // namespace zivrel
