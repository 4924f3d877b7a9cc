// The error box shared by the build runner and the output scan.
#include "host/error_box.h"

#include <windows.h>

#include <cstdio>

#include "host/module_state.h"

namespace zivrel {

void ReportSystemError(ErrorBox box) {
    const DWORD code = GetLastError();
    char caption[48];
    std::snprintf(caption, sizeof caption, "Error: File='MAKE_ZIVREL'; Line='%d'", static_cast<int>(box));
    char* text = g_binding.ErrorText;
    const DWORD written = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                         0, text, static_cast<DWORD>(kErrorTextSize), nullptr);
    if (written == 0) {
        // No text in the system's table for this code: still say which code it was.
        std::snprintf(text, kErrorTextSize, "System error %lu.", static_cast<unsigned long>(code));
    }
    MessageBoxA(nullptr, text, caption, MB_ICONERROR);
}

}  // namespace zivrel
