// The output scan: reads the output window line by line and recognises error lines.
#include "errors/scan.h"

#include <windows.h>

#include <string>

#include "errors/mark.h"
#include "errors/recognise.h"
#include "host/host_interface.h"
#include "host/module_state.h"
#include "host/state_fields.h"
#include "host/system_calls.h"
#include "host/win32_support.h"

namespace zivrel {
namespace {

namespace sb = host::state_block;

constexpr std::size_t kLineSize = 512;
constexpr DWORD kDirectorySize = 260;

void ScanWithPattern(std::string_view setting, const char* line, int output_line) {
    const std::optional<PatternMatch> match = MatchErrorPattern(setting, line);
    if (!match || GetFileAttributesA(match->file.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    if (match->line_number != 0) MarkError(match->file.c_str(), match->line_number - 1, output_line);
}

}  // namespace

void ParseMakeLine(const char* line, int output_line) {
    const MakeLine seen = RecogniseMakeLine(line);
    if (seen.entering) {
        char current[kDirectorySize] = {};
        const DWORD length = GetCurrentDirectoryA(kDirectorySize, current);
        g_addin.directories.Push(length > 0 && length < kDirectorySize ? current : "");
        if (!System().set_current_directory(seen.directory.c_str())) {
            ReportSystemError("Error: File='MAKE_ZIVREL'; Line='588'");
        }
        return;
    }
    if (seen.leaving) {
        if (std::optional<std::string> back = g_addin.directories.Pop()) SetCurrentDirectoryA(back->c_str());
    }
    if (seen.error) MarkError(seen.error->file.c_str(), seen.error->line_number - 1, output_line);
}

void ScanBuildOutput() {
    std::uint8_t* block = g_addin.build_state_block;
    const HWND output = WindowAt(g_addin.window_set, host::window_set::kOutput);
    const int count = static_cast<int>(SendMessageA(output, EM_GETLINECOUNT, 0, 0));
    SetFieldWord(block, sb::kErrorCount, 0);
    g_addin.marker_count = 0;
    g_addin.directories.Clear();
    const std::string pattern(FieldText(block, host::kStateBlockSize, sb::kErrorPattern, sb::kErrorPatternCapacity));

    char line[kLineSize];
    for (int i = 0; i < count; ++i) {
        const WORD capacity = kLineSize - 1;
        std::memcpy(line, &capacity, sizeof capacity);
        const LRESULT got = SendMessageA(output, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
        line[got > 0 && got <= static_cast<LRESULT>(capacity) ? got : 0] = '\0';
        if (!pattern.empty()) {
            ScanWithPattern(pattern, line, i);
        } else {
            ParseMakeLine(line, i);
        }
    }
    SetFieldWord(block, sb::kMarkerList + 4 * static_cast<std::size_t>(g_addin.marker_count), 0);
}

}  // namespace zivrel
