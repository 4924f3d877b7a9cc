// A GUI-subsystem program that tests start from a build: it opens no window and gets no console; it
// writes its process id and waits.
// Usage: gui_wait [pidfile PATH] [sleep MS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    for (int i = 1; i < __argc; ++i) {
        if (std::strcmp(__argv[i], "pidfile") == 0 && i + 1 < __argc) {
            if (FILE* f = std::fopen(__argv[++i], "w")) {
                std::fprintf(f, "%lu\n", GetCurrentProcessId());
                std::fclose(f);
            }
        } else if (std::strcmp(__argv[i], "sleep") == 0 && i + 1 < __argc) {
            Sleep(static_cast<DWORD>(std::atoi(__argv[++i])));
        }
    }
    return 0;
}
