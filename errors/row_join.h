// Output lines that are one console row each, read again as one line where a longer line straddled the
// console's width: the scan's order of trying a line alone and joined with the row before it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zivrel {

// Recognises text as output line `at` and acts on it (enters a directory, marks an error); true when
// it linked: a directory line, or an error whose file exists.
using TryLine = std::function<bool(std::string_view text, int at)>;

// A line the capture appended that is a console row which filled the console's width, followed by the
// line of the console row below it: its place among the capture's lines (0 its first) and both lines'
// lengths. The lengths make sure of the lines: a window that numbers its lines otherwise (one that
// wraps them) does not give these lengths there.
struct StraddledRow {
    std::size_t line = 0;
    std::size_t length = 0;
    std::size_t next_length = 0;
};

// The console's rows as the capture appended them to the output window: how many lines (each ended by
// a line break), and which of them are such rows, in increasing order. After the last of them the
// window holds at most one line without a break (the time-out text), so they are the lines just before
// the window's last one.
struct CapturedRows {
    std::size_t lines = 0;
    std::vector<StraddledRow> full_width;
};

// Feeds output lines, in order, to a TryLine. Each line is tried alone first. A line that is one of the
// captured full-width rows, with the length named, and that linked nothing alone waits for the next
// line: when that has its length named and links nothing alone either, the two are tried once more as
// one text, as the line of the first. A row joined so is spent when the join linked; otherwise it may
// itself begin the next join (a line of three rows). Other lines, the add-in's own among them, are only
// ever tried alone.
class WidthJoin {
public:
    // window_lines: the output window's line count; the captured rows are placed just before its last
    // line (none when the window holds fewer lines than the capture appended).
    WidthJoin(const CapturedRows& captured, int window_lines, TryLine try_line);

    void Line(std::string_view line, int index);

private:
    struct Held {
        std::string text;
        int index;
        std::size_t next_length;
    };
    struct Row {
        int index;  // the window's line
        std::size_t length;
        std::size_t next_length;
    };
    std::vector<Row> rows_;
    TryLine try_line_;
    std::optional<Held> held_;  // a full-width row that linked nothing alone
};

}  // namespace zivrel
