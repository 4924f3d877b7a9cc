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

// An output line that is a console row which filled the console's width, followed by the line of the
// console row below it, as the capture appended them: the window's line index and both lines' lengths.
// The lengths make sure of the lines: a window that numbers its lines otherwise (one that wraps them)
// does not give these lengths there.
struct StraddledRow {
    int line = 0;
    std::size_t length = 0;
    std::size_t next_length = 0;
};

// Feeds output lines, in order, to a TryLine. Each line is tried alone first. A line named in
// full_width_rows (increasing lines) that has the length named and linked nothing alone waits for the
// next line: when that has its length named and links nothing alone either, the two are tried once
// more as one text, as the line of the first. A row joined so is spent when the join linked; otherwise
// it may itself begin the next join (a line of three rows). Lines not named, the add-in's own among
// them, are only ever tried alone.
class WidthJoin {
public:
    WidthJoin(std::vector<StraddledRow> full_width_rows, TryLine try_line)
        : rows_(std::move(full_width_rows)), try_line_(std::move(try_line)) {}

    void Line(std::string_view line, int index);

private:
    struct Held {
        std::string text;
        int index;
        std::size_t next_length;
    };
    std::vector<StraddledRow> rows_;
    TryLine try_line_;
    std::optional<Held> held_;  // a full-width row that linked nothing alone
};

}  // namespace zivrel
