// The add-in's state: one record, one instance, living as long as the library is loaded.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "build/command.h"
#include "errors/directory_stack.h"
#include "errors/mark.h"
#include "host/host_interface.h"

namespace zivrel {

inline constexpr std::size_t kErrorTextSize = 1024;

struct AddinState {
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

    char CommandLine[kCommandLineSize] = {};
    char OutputName[kOutputNameSize] = {};
    char ErrorText[kErrorTextSize] = {};

    // Set on the host's thread for the whole of a build; a second request while it is set starts
    // nothing.
    bool build_running = false;

    // --- Owned by the build's worker while a build runs; the host's thread touches them only before
    // the worker starts and after it has ended.
    // The state block as it was when the build started: notifications that arrive during the build
    // refresh state_block, and the worker must not read a block that is being rewritten.
    std::uint8_t build_state_block[host::kStateBlockSize] = {};
    ActiveEditor active_editor;
    DirectoryStack directories;
};

extern AddinState g_addin;

// A 32-bit handle stored in the window set copy.
inline HWND WindowAt(const std::uint8_t* window_set, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, window_set + offset, sizeof value);
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
}

}  // namespace zivrel
