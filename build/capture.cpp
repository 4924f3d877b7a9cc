// Console capture: reads the build console's rows until the command prompt comes back, then copies
// them into the output window.
#include "build/capture.h"

#include <cstddef>

#include "build/prompt.h"
#include "build/runner.h"
#include "host/system_calls.h"
#include "host/win32_support.h"
#include "text/text.h"

namespace zivrel {
namespace {

constexpr int kPolls = 4;
constexpr DWORD kPollPauseMs = 250;
// Rows fetched per read: one call per row costs a round trip each under some consoles.
constexpr SHORT kRowsPerRead = 64;

// Reads a console's rows in blocks into one buffer that releases itself.
class ConsoleRows {
public:
    ConsoleRows(HANDLE output, SHORT width) : output_(output), width_(width) {
        const std::size_t bytes = static_cast<std::size_t>(width) * kRowsPerRead + 1;
        memory_.Reset(LocalAlloc(LMEM_FIXED, bytes));
        block_ = static_cast<char*>(memory_.Get());
        row_memory_.Reset(LocalAlloc(LMEM_FIXED, static_cast<std::size_t>(width) + 1));
        row_ = static_cast<char*>(row_memory_.Get());
    }

    bool Ready() const { return block_ != nullptr && row_ != nullptr; }

    // Calls visit(row text, kept length, row index) for rows first..last in order until visit returns
    // false. Returns false when visit stopped it.
    template <typename Visit>
    bool Each(SHORT first, SHORT last, Visit visit) {
        for (SHORT top = first; top <= last; top = static_cast<SHORT>(top + kRowsPerRead)) {
            const SHORT count = static_cast<SHORT>(last - top + 1 < kRowsPerRead ? last - top + 1 : kRowsPerRead);
            DWORD read = 0;
            const DWORD length = static_cast<DWORD>(width_) * static_cast<DWORD>(count);
            if (!ReadConsoleOutputCharacterA(output_, block_, length, COORD{0, top}, &read)) read = 0;
            for (DWORD i = read; i < length; ++i) block_[i] = ' ';
            for (SHORT r = 0; r < count; ++r) {
                CopyBounded(row_, block_ + static_cast<std::size_t>(r) * width_, static_cast<std::size_t>(width_) + 1);
                const std::size_t kept = TrimRowCopy(row_, row_);
                if (!visit(row_, kept, static_cast<SHORT>(top + r))) return false;
            }
        }
        return true;
    }

private:
    HANDLE output_;
    SHORT width_;
    UniqueLocalMemory memory_;
    UniqueLocalMemory row_memory_;
    char* block_ = nullptr;
    char* row_ = nullptr;
};

bool HasEnded(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

}  // namespace

void CaptureConsole(DWORD process_id, HANDLE process, HANDLE escape_event) {
    if (!System().attach_console(process_id)) {
        ReportSystemError("Error: File='MAKE_ZIVREL'; Line='392'");
        return;
    }
    ConsoleAttachment attached;
    UniqueFileHandle output(System().open_console_output());
    if (!output) {
        ReportSystemError("Error: File='MAKE_ZIVREL'; Line='297'");
        return;
    }
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (!System().get_console_screen_buffer_info(output.Get(), &info)) {
        ReportSystemError("Error: File='MAKE_ZIVREL'; Line='304'");
        return;
    }
    // The whole buffer's width, and rows down to the cursor: everything the build has written.
    if (info.dwSize.X <= 0) return;
    ConsoleRows rows(output.Get(), info.dwSize.X);
    if (!rows.Ready()) return;

    int polls_left = kPolls;
    SHORT prompt_row = -1;
    while (polls_left > 0) {
        if (GetConsoleScreenBufferInfo(output.Get(), &info)) {
            const SHORT last = info.dwCursorPosition.Y < info.dwSize.Y ? info.dwCursorPosition.Y
                                                                        : static_cast<SHORT>(info.dwSize.Y - 1);
            rows.Each(0, last, [&](const char* row, std::size_t kept, SHORT r) {
                if (!IsPromptRow(row, kept)) return true;
                prompt_row = r;
                return false;
            });
        }
        if (prompt_row >= 0) break;
        // A build still running is given all the time it needs; the polls count from its end.
        if (HasEnded(process)) --polls_left;
        if (escape_event != nullptr && WaitForSingleObject(escape_event, kPollPauseMs) == WAIT_OBJECT_0) break;
        if (escape_event == nullptr) Sleep(kPollPauseMs);
    }
    if (prompt_row < 0) {
        WriteOutput("Unknown error: Time up.");
        return;
    }
    rows.Each(0, prompt_row, [](const char* row, std::size_t, SHORT) {
        WriteOutput(row);
        WriteOutput("\r");
        return true;
    });
}

}  // namespace zivrel
