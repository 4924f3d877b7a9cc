// Binding to the host: install, the notification dispatch and the "Make" menu item.
#pragma once

#include <windows.h>

#include <cstdint>

namespace zivrel {

// Fetches and copies the host's three blocks and the menu command id; returns the notification mask.
const std::uint32_t* InstallAddin(HWND host_main_window);

// Handles one host notification: 1 when handled, 0 otherwise. Runs a whole build inside the call for
// the build request on a "Zivrel3" project.
LRESULT HandleNotification(UINT message, WPARAM wparam);

// Appends a plain "Make" item with the add-in's menu id to the submenu of host item 10043; nothing
// when the host has no such item, or when that submenu holds the add-in's item already.
void AppendMakeMenuItem(HMENU main_menu);

// Calls entry `index` of the service table copy taken at install, with (first, second).
void CallServiceAction(int index, int first, int second);

}  // namespace zivrel
