// The library's entry points: the DLL entry, and the two exports the host calls.
#include <windows.h>

#include "host/addin.h"
#include "host/module_state.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    zivrel::g_addin.module_instance = instance;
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
