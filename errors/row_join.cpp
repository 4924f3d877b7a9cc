// Joins a console row that filled the console's width with the row after it, when neither links alone.
#include "errors/row_join.h"

#include <algorithm>
#include <utility>

namespace zivrel {

WidthJoin::WidthJoin(const CapturedRows& captured, int window_lines, TryLine try_line)
    : try_line_(std::move(try_line)) {
    const long long first = static_cast<long long>(window_lines) - 1 - static_cast<long long>(captured.lines);
    if (first < 0) return;
    for (const StraddledRow& row : captured.full_width) {
        if (row.line + 1 >= captured.lines) continue;  // its next line is not among the captured ones
        rows_.push_back(Row{static_cast<int>(first + static_cast<long long>(row.line)), row.length, row.next_length});
    }
}

void WidthJoin::Line(std::string_view line, int index) {
    bool linked = try_line_(line, index);
    if (!linked && held_ && held_->index == index - 1 && held_->next_length == line.size()) {
        std::string joined = std::move(held_->text);
        joined += line;
        linked = try_line_(joined, index - 1);
    }
    held_.reset();
    if (linked) return;
    const auto row =
        std::lower_bound(rows_.begin(), rows_.end(), index, [](const Row& r, int i) { return r.index < i; });
    if (row != rows_.end() && row->index == index && row->length == line.size()) {
        held_.emplace(Held{std::string(line), index, row->next_length});
    }
}

}  // namespace zivrel
