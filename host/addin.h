// Binding to the host: install, the notification dispatch and the "Make" menu item.
#pragma once

#include <windows.h>

#include <cstdint>

#include "host/binding.h"

namespace zivrel {

// Where the dispatch hands a build request: the build runner, as the library's entry wires it.
struct BuildService {
    bool (*running)();  // true while a build runs (a request then starts nothing)
    void (*run)();      // runs one build from start to end on the host's thread
};

// Fetches the host's three blocks into binding, copies them and the menu command id; returns the
// notification mask, which binding holds.
const std::uint32_t* InstallAddin(HostBinding& binding, HWND host_main_window);

// Handles one host notification: 1 when handled, 0 otherwise. Runs a whole build inside the call for
// the build request on a "Zivrel3" project.
LRESULT HandleNotification(HostBinding& binding, UINT message, WPARAM wparam, const BuildService& build);

// Appends a plain "Make" item with the add-in's menu id to the submenu of host item 10043; nothing
// when the host has no such item, or when that submenu holds the add-in's item already.
void AppendMakeMenuItem(HMENU main_menu, std::uint32_t menu_id);

}  // namespace zivrel
