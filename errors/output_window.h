// Reading the host's output window back after a build: in one piece where its text numbers into the
// window's own lines, else a line read per line.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string_view>

namespace zivrel {

// A line as the scan gets it: at most kOutputLineSize - 1 characters (a longer line is cut, as a line
// read cuts it).
inline constexpr std::size_t kOutputLineSize = 512;

// Called for each line in order, with its 0-based index; false stops the reading. The view lasts for
// the call only.
using OutputLineVisitor = std::function<bool(std::string_view line, int index)>;

struct OutputRead {
    // Every line was read (the visitor never stopped a line-by-line read).
    bool whole = false;
    // The last line read, the window's last when `whole`, is empty.
    bool last_line_blank = true;
};

// Visits the `count` lines of `output` (its EM_GETLINECOUNT). One read of the whole text (two
// messages, WM_GETTEXTLENGTH and WM_GETTEXT, up to 64 MiB) is used when its lines are the ones the
// window numbers (output_text.h tells); otherwise each line is read with EM_GETLINE. Once the visitor
// has stopped, no further line is visited and no further message sent.
OutputRead VisitOutputLines(HWND output, int count, const OutputLineVisitor& visit);

}  // namespace zivrel
