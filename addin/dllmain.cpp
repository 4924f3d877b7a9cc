// The library's entry: the DLL entry and the two exports the host calls. It is the composition root,
// the one place that knows every subsystem and the one that owns their state: the host binding and
// what the build side keeps between builds. Each call below it is handed what it needs.
#include <windows.h>

#include "build/runner.h"
#include "host/addin.h"
#include "host/binding.h"

namespace {

// The host's blocks, our copies of them, the menu id and the mask (host/binding.h), from install on.
zivrel::HostBinding g_binding;

// What the build side keeps between builds (build/runner.h), as long as the library is loaded. The
// host's thread hands it to each build; the worker of a build reaches it only through that build.
zivrel::Build g_build;

bool BuildRunning() { return zivrel::BuildRunning(g_build); }

void RunBuild() { zivrel::RunBuild(zivrel::ViewOf(g_binding), g_build); }

constexpr zivrel::BuildService kBuild = {&BuildRunning, &RunBuild};

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    g_binding.module_instance = instance;
    // Unloaded while the host goes on: the console's helper goes too. (When the process ends, the
    // helper sees it and ends by itself.) Once a build has run the library is pinned and never
    // unloaded; never while a build is attached to the helper's console in any case.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr && !zivrel::BuildRunning(g_build)) {
        g_build.console.EndHelper();
    }
    return TRUE;
}

// No exception may cross into the host: it would end the host, and the user's unsaved work with it.
extern "C" void* __stdcall InstallAddin(HWND host_main_window) noexcept {
    try {
        const std::uint32_t* mask = zivrel::InstallAddin(g_binding, host_main_window);
        // The console's program starts now, so that it and its console are ready by the first build.
        // A failure stays silent here: the first build tries again and says why.
        g_build.console.EnsureHelper();
        return const_cast<std::uint32_t*>(mask);
    } catch (...) {
        return g_binding.notify_mask;
    }
}

extern "C" LRESULT __stdcall AddinProc(HWND, UINT message, WPARAM wparam, LPARAM) noexcept {
    try {
        return zivrel::HandleNotification(g_binding, message, wparam, kBuild);
    } catch (...) {
        return 0;
    }
}
