// The library's entry: the DLL entry and the two exports the host calls. It is the composition root,
// the one place that knows every subsystem: it hands the host binding the build runner.
#include <windows.h>

#include "build/console.h"
#include "build/runner.h"
#include "host/addin.h"
#include "host/module_state.h"

namespace {

constexpr zivrel::BuildService kBuild = {&zivrel::BuildRunning, &zivrel::RunBuild};

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    zivrel::g_binding.module_instance = instance;
    // Unloaded while the host goes on: the console's helper goes too. (When the process ends, the
    // helper sees it and ends by itself.) Once a build has run the library is pinned and never
    // unloaded; never while a build is attached to the helper's console in any case.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr && !zivrel::BuildRunning()) {
        zivrel::TheBuildConsole().EndHelper();
    }
    return TRUE;
}

// No exception may cross into the host: it would end the host, and the user's unsaved work with it.
extern "C" void* __stdcall InstallAddin(HWND host_main_window) noexcept {
    try {
        const std::uint32_t* mask = zivrel::InstallAddin(zivrel::g_binding, host_main_window);
        // The console's program starts now, so that it and its console are ready by the first build.
        // A failure stays silent here: the first build tries again and says why.
        zivrel::TheBuildConsole().EnsureHelper();
        return const_cast<std::uint32_t*>(mask);
    } catch (...) {
        return zivrel::g_binding.notify_mask;
    }
}

extern "C" LRESULT __stdcall AddinProc(HWND, UINT message, WPARAM wparam, LPARAM) noexcept {
    try {
        return zivrel::HandleNotification(zivrel::g_binding, message, wparam, kBuild);
    } catch (...) {
        return 0;
    }
}
