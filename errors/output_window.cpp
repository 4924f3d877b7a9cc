// Reading the host's output window back: one piece where it can, else line by line.
#include "errors/output_window.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "errors/output_text.h"
#include "text/text.h"

namespace zivrel {
namespace {

// Beyond this many characters the window is read line by line: the text in one piece needs a buffer as
// long in the host's 32-bit process (and the host a copy of its own). What either way costs:
// docs/performance.md, "Reading the output back".
constexpr LRESULT kBulkReadLimit = 64 * 1024 * 1024;

// Line `index` of the output window as EM_GETLINE gives it, terminated; its length.
std::size_t GetOutputLine(HWND output, int index, char (&line)[kOutputLineSize]) {
    const WORD capacity = kOutputLineSize - 1;
    std::memcpy(line, &capacity, sizeof capacity);
    const LRESULT got = SendMessageA(output, EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line));
    const std::size_t length = got > 0 && got <= static_cast<LRESULT>(capacity) ? static_cast<std::size_t>(got) : 0;
    line[length] = '\0';
    return length;
}

// The output window's whole text in one read; nothing when it is longer than the bulk limit, there is
// no room for it, or the copy came back longer than the length the window gave. (A control may give a
// length larger than its text, never a smaller one: a shorter copy is still the whole text.)
std::optional<std::string> WindowText(HWND output) {
    const LRESULT length = SendMessageA(output, WM_GETTEXTLENGTH, 0, 0);
    if (length < 0 || length > kBulkReadLimit) return std::nullopt;
    std::string text;
    try {
        text.assign(static_cast<std::size_t>(length) + 1, '\0');
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // no room for it: line by line
    }
    const LRESULT got =
        SendMessageA(output, WM_GETTEXT, static_cast<WPARAM>(length) + 1, reinterpret_cast<LPARAM>(text.data()));
    if (got < 0 || got > length) return std::nullopt;
    text.resize(static_cast<std::size_t>(got));
    return text;
}

// Hands visit the window's `count` lines from one read of its text, when that text numbers into the
// lines the window's own line reads give; false (nothing visited) when it does not.
template <typename Visit>
bool VisitLinesInBulk(HWND output, int count, Visit&& visit) {
    if (count <= 0) return false;
    const std::optional<std::string> text = WindowText(output);
    if (!text) return false;
    const SplitOutput split = SplitOutputText(*text, kOutputLineSize - 1);
    const auto read_line = [output](std::size_t index, std::string& line) {
        char buffer[kOutputLineSize];
        line.assign(buffer, GetOutputLine(output, static_cast<int>(index), buffer));
        return true;
    };
    if (!SplitMatchesWindow(split, static_cast<std::size_t>(count), read_line)) return false;
    for (std::size_t i = 0; i < split.lines.size(); ++i) visit(split.lines[i], static_cast<int>(i));
    return true;
}

}  // namespace

OutputRead VisitOutputLines(HWND output, int count, const OutputLineVisitor& visit) {
    OutputRead read;
    bool stopped = false;
    const bool in_bulk = VisitLinesInBulk(output, count, [&](std::string_view line, int index) {
        // The text is in hand: the last line's blankness is known whether or not the visitor stopped.
        read.last_line_blank = UpToZero(line).empty();
        if (!stopped) stopped = !visit(line, index);
    });
    if (in_bulk) {
        read.whole = true;
        return read;
    }
    char line[kOutputLineSize];
    for (int i = 0; i < count; ++i) {
        const std::string_view view(line, GetOutputLine(output, i, line));
        read.last_line_blank = UpToZero(view).empty();
        if (!visit(view, i)) return read;
    }
    read.whole = true;
    return read;
}

}  // namespace zivrel
