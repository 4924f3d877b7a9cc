// Binding to the host: install queries, the notification dispatch and the "Make" menu item.
#include "host/addin.h"

#include <cstddef>
#include <cstring>

#include "host/host_interface.h"
#include "host/binding.h"
#include "host/services.h"
#include "host/state_fields.h"
#include "text/text.h"

namespace zivrel {
namespace {

std::uint8_t* Query(HWND main_window, UINT message) {
    return reinterpret_cast<std::uint8_t*>(SendMessageA(main_window, message, 0, 0));
}

void CopyBlock(std::uint8_t* copy, const std::uint8_t* live, std::size_t size) {
    if (live != nullptr) std::memcpy(copy, live, size);
}

bool IsZivrelProject(const HostBinding& binding) {
    const char* type = reinterpret_cast<const char*>(binding.state_block + host::state_block::kProjectType);
    return MatchNoCase("Zivrel3", type, 7) == 0;
}

// The build request: the host's two preparing actions, then the build. A request while a build runs
// is answered as handled and starts nothing.
void StartBuild(const HostView& host, const BuildService& build) {
    if (build.running()) return;
    CallServiceAction(host, host::service::kActionBeforeBuildFirst, 0);
    CallServiceAction(host, host::service::kActionBeforeBuildSecond, 0);
    build.run();
}

void EnableMakeItem(const HostBinding& binding) {
    if (binding.live_window_set == nullptr || binding.live_state_block == nullptr) return;
    const HMENU menu = reinterpret_cast<HMENU>(WindowAt(binding.live_window_set, host::window_set::kMainMenu));
    const bool open = FieldWord(binding.live_state_block, host::state_block::kProjectOpen) != 0;
    EnableMenuItem(menu, binding.menu_id, MF_BYCOMMAND | (open ? MF_ENABLED : MF_GRAYED));
}

}  // namespace

const std::uint32_t* InstallAddin(HostBinding& binding, HWND host_main_window) {
    binding.live_window_set = Query(host_main_window, host::kQueryWindowSet);
    CopyBlock(binding.window_set, binding.live_window_set, host::kWindowSetSize);
    binding.live_service_table = Query(host_main_window, host::kQueryServiceTable);
    CopyBlock(binding.service_table, binding.live_service_table, host::kServiceTableSize);
    binding.live_state_block = Query(host_main_window, host::kQueryStateBlock);
    CopyBlock(binding.state_block, binding.live_state_block, host::kStateBlockSize);
    binding.menu_id = static_cast<std::uint32_t>(SendMessageA(host_main_window, host::kQueryMenuId, 0, 0));

    binding.notify_mask[0] = host::kNotifyMaskWord;
    binding.notify_mask[1] = binding.notify_mask[2] = binding.notify_mask[3] = 0;
    return binding.notify_mask;
}

LRESULT HandleNotification(HostBinding& binding, UINT message, WPARAM wparam, const BuildService& build) {
    CopyBlock(binding.state_block, binding.live_state_block, host::kStateBlockSize);
    const HostView host = ViewOf(binding);
    switch (message) {
        case host::kNotifyMenuCommand:
            if (LOWORD(wparam) != binding.menu_id || HIWORD(wparam) != 0) return 0;
            // The add-in's own item builds like the host's build command; on a project of another
            // type it says why nothing happens.
            if (IsZivrelProject(binding)) {
                StartBuild(host, build);
            } else if (!build.running()) {
                WriteOutput(host, "Make: this is not a Zivrel3 project; nothing to build.\r\n");
            }
            return 1;
        case host::kNotifyMenusBuilt:
            AppendMakeMenuItem(reinterpret_cast<HMENU>(wparam), binding.menu_id);
            return 0;
        case host::kNotifyCommandRequest:
            if (wparam != host::kBuildCommand || !IsZivrelProject(binding)) return 0;
            StartBuild(host, build);
            return 1;
        case host::kNotifyMenuItemState:
            if (wparam == host::kMakeParentItem) EnableMakeItem(binding);
            return 0;
        default:
            return 0;
    }
}

void AppendMakeMenuItem(HMENU main_menu, std::uint32_t menu_id) {
    MENUITEMINFOA info = {};
    info.cbSize = offsetof(MENUITEMINFOA, hbmpItem);  // the classic 44-byte form: no bitmap asked for
    info.fMask = MIIM_SUBMENU;
    if (!GetMenuItemInfoA(main_menu, host::kMakeParentItem, FALSE, &info) || info.hSubMenu == nullptr) return;
    // The host may say its menus are built more than once; the item goes in only where it is missing.
    const int count = GetMenuItemCount(info.hSubMenu);
    for (int i = 0; i < count; ++i) {
        if (GetMenuItemID(info.hSubMenu, i) == menu_id) return;
    }
    AppendMenuA(info.hSubMenu, MF_STRING, menu_id, "Make");
}

}  // namespace zivrel
