// Joins a console row that filled the console's width with the row after it, when neither links alone.
#include "errors/row_join.h"

#include <algorithm>

namespace zivrel {

void WidthJoin::Line(std::string_view line, int index) {
    bool linked = try_line_(line, index);
    if (!linked && held_ && held_->index == index - 1 && held_->next_length == line.size()) {
        std::string joined = std::move(held_->text);
        joined += line;
        linked = try_line_(joined, index - 1);
    }
    held_.reset();
    if (linked) return;
    const auto row = std::lower_bound(rows_.begin(), rows_.end(), index,
                                      [](const StraddledRow& r, int i) { return r.line < i; });
    if (row != rows_.end() && row->line == index && row->length == line.size()) {
        held_.emplace(Held{std::string(line), index, row->next_length});
    }
}

}  // namespace zivrel
