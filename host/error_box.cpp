// The error box shared by the build runner and the output scan.
#include "host/error_box.h"

#include <windows.h>

#include <cstdio>

namespace zivrel {

void ReportSystemError(const HostView& host, ErrorBox box) {
    const DWORD code = GetLastError();
    char caption[48];
    std::snprintf(caption, sizeof caption, "Error: File='MAKE_ZIVREL'; Line='%d'", static_cast<int>(box));
    char fallback[kErrorTextSize];
    char* text = host.error_text != nullptr ? host.error_text : fallback;
    const std::size_t size = host.error_text != nullptr ? host.error_text_size : sizeof fallback;
    const DWORD written = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                         text, static_cast<DWORD>(size), nullptr);
    if (written == 0) {
        // No text in the system's table for this code: still say which code it was.
        std::snprintf(text, size, "System error %lu.", static_cast<unsigned long>(code));
    }
    MessageBoxA(nullptr, text, caption, MB_ICONERROR);
}

}  // namespace zivrel
