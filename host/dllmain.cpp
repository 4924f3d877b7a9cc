// The library's entry points: the DLL entry, and the two exports the host calls.
#include <windows.h>

#include "build/console.h"
#include "host/addin.h"
#include "host/module_state.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    zivrel::g_addin.module_instance = instance;
    // Unloaded while the host goes on: the console's helper goes too. (When the process ends, the
    // helper sees it and ends by itself.)
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) zivrel::TheBuildConsole().EndHelper();
    return TRUE;
}

// No exception may cross into the host: it would end the host, and the user's unsaved work with it.
extern "C" void* __stdcall InstallAddin(HWND host_main_window) noexcept {
    try {
        return const_cast<std::uint32_t*>(zivrel::InstallAddin(host_main_window));
    } catch (...) {
        return zivrel::g_addin.notify_mask;
    }
}

extern "C" LRESULT __stdcall AddinProc(HWND, UINT message, WPARAM wparam, LPARAM) noexcept {
    try {
        return zivrel::HandleNotification(message, wparam);
    } catch (...) {
        return 0;
    }
}
