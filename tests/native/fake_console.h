// A simulated console screen buffer for the follower's tests and its fuzz target, and the check of the
// window's rows against what the build printed. The console does what the follower must survive: a line
// that ends on the last row shifts every row up, `cls`, `color`, `mode` (with or without re-wrapping the
// text), regions scrolled on their own, screens saved and put back, cursor moves, failed calls, and a
// rectangle read that drops the trailing halves of double-width characters (the legacy console's
// compacting read). `before_call` runs before each of the follower's calls and `before_write` between a
// write's start and its landing, so that a test can act between any two of them.
#pragma once

#include "build/console_follow.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace zivrel::testing_console {

constexpr std::uint16_t kPlain = 0x07;

class FakeConsole : public ConsoleSurface {
public:
    struct Cell {
        char character;
        std::uint16_t attribute;
        long long tag;  // the printed line it belongs to, -1 for none
    };

    FakeConsole(int width, int height) : width_(width), height_(height) { Clear(); }

    // `cls`: every cell blank in the current colour, the cursor home.
    void Clear() {
        cells_.assign(static_cast<std::size_t>(width_ * height_), Cell{' ', colour, -1});
        column_ = 0;
        row_ = 0;
    }
    // The state the add-in leaves before a build: cleared, cursor at the start of row 1.
    void ClearForBuild() {
        Clear();
        row_ = 1;
    }
    // Prints text at the cursor; its cells carry `tag` (the printed line they belong to, for the check).
    void Print(const std::string& text) {
        for (char c : text) {
            if (c == '\n') {
                NewLine();
                continue;
            }
            if (column_ == width_) NewLine();  // wraps onto the next row
            Cell& cell = At(row_, column_);
            cell = Cell{c, colour, tag};
            ++column_;
        }
    }
    void PrintLine(const std::string& line) { Print(line + "\n"); }
    // A double-width character: two cells, the leading and the trailing half.
    void PrintWide(char c) {
        if (column_ + 2 > width_) NewLine();
        At(row_, column_) = Cell{c, static_cast<std::uint16_t>(colour | kLeadingHalf), tag};
        At(row_, column_ + 1) = Cell{c, static_cast<std::uint16_t>(colour | kTrailingHalf), tag};
        column_ += 2;
    }
    void MoveCursor(int row, int column = 0) {
        row_ = std::clamp(row, 0, height_ - 1);
        column_ = std::clamp(column, 0, width_);
    }
    int cursor_row() const { return row_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // ESC[2K on the cursor's row.
    void EraseCursorRow() {
        for (int c = 0; c < width_; ++c) At(row_, c) = Cell{' ', colour, -1};
    }
    // cmd's `color`: every cell takes the new colour, the text stays.
    void Recolour(std::uint16_t attribute) {
        colour = attribute;
        for (Cell& cell : cells_) cell.attribute = attribute;
    }
    // ScrollConsoleScreenBuffer of rows top..bottom up by `by` rows (down when negative), characters
    // and attributes, the rows it leaves blank.
    void ScrollRegion(int top, int bottom, int by) {
        std::vector<Cell> before = cells_;
        for (int r = top; r <= bottom; ++r) {
            const int from = r + by;
            for (int c = 0; c < width_; ++c) {
                At(r, c) = from >= top && from <= bottom ? before[Index(from, c)] : Cell{' ', colour, -1};
            }
        }
    }
    // A screen saved and put back (ReadConsoleOutput / WriteConsoleOutput, the cursor with it).
    struct Screen {
        std::vector<Cell> cells;
        int row = 0;
        int column = 0;
    };
    Screen Save() const { return Screen{cells_, row_, column_}; }
    void Restore(const Screen& screen) {
        if (screen.cells.size() != cells_.size()) return;
        cells_ = screen.cells;
        row_ = screen.row;
        column_ = screen.column;
    }
    // `mode`: rows keep their text (cut or padded to the new width, the top rows kept), or everything is
    // cleared. With rewrap, as the console does with "wrap text output on resize": each run of rows that
    // one line filled is split again at the new width, the attributes past a row's new end dropped, and
    // the rows kept from the cursor's up.
    void Resize(int width, int height, bool keep_text, bool rewrap = false) {
        if (rewrap && keep_text) {
            Rewrap(width, height);
            return;
        }
        std::vector<Cell> cells(static_cast<std::size_t>(width * height), Cell{' ', colour, -1});
        if (keep_text) {
            for (int r = 0; r < std::min(height, height_); ++r) {
                for (int c = 0; c < std::min(width, width_); ++c)
                    cells[static_cast<std::size_t>(r * width + c)] = At(r, c);
            }
        }
        width_ = width;
        height_ = height;
        cells_ = std::move(cells);
        wrapped_.assign(static_cast<std::size_t>(height_), false);
        if (keep_text) {
            row_ = std::min(row_, height_ - 1);
            column_ = std::min(column_, width_);
        } else {
            row_ = 0;
            column_ = 0;
        }
    }
    void SetCell(int row, int column, char c) { At(row, column).character = c; }
    // The tags of the rows above the cursor (the finished ones), -1 left out.
    std::set<long long> FinishedTags() const {
        std::set<long long> tags;
        for (int r = 0; r < row_; ++r) {
            for (int c = 0; c < width_; ++c) {
                if (At(r, c).tag >= 0) tags.insert(At(r, c).tag);
            }
        }
        return tags;
    }
    // Called after each look: the marks its last read saw are those a later look must be able to use.
    void LookDone() { held_at_last_look_ = held_at_read_; }
    // The marks the follower wrote that stand intact in the buffer.
    std::set<std::uint32_t> MarksHeld() const {
        std::set<std::uint32_t> held;
        for (int r = 0; r < height_; ++r) {
            for (int c = 0; c + Mark::kCells <= width_; ++c) {
                std::uint16_t attributes[Mark::kCells];
                for (int k = 0; k < Mark::kCells; ++k) attributes[k] = At(r, c + k).attribute;
                const auto id = Mark::Decode(attributes);
                if (id && written_.count(*id) != 0) held.insert(*id);
            }
        }
        return held;
    }

    bool ReadGeometry(ConsoleGeometry& geometry) override {
        Before();
        ++calls;
        if (fail_geometry) return false;
        geometry = {width_, height_, column_, row_};
        return true;
    }
    bool AnotherBufferActive() override { return other_buffer_active; }
    bool ReadCells(int first, int count, int width, ConsoleCells& out) override {
        // As the add-in reads a console that compacts: through ReadRowsApart.
        if (read_rows_apart) {
            return ReadRowsApart([&](int f, int n, ConsoleCells& cells) { return ReadRectangle(f, n, width, cells); },
                                 first, count, compacting_read, out);
        }
        return ReadRectangle(first, count, width, out);
    }
    bool ReadRectangle(int first, int count, int width, ConsoleCells& out) {
        Before();
        ++calls;
        if (fail_reads) return false;
        out.first = first;
        out.width = width;
        out.rows.clear();
        out.attributes.clear();
        if (width != width_ || first < 0 || first >= height_) return true;
        const int last = std::min(height_, first + count);
        // The rectangle's cells as one run; the compacting read drops every trailing half of a
        // double-width character from it and so shifts the rest of the rectangle left.
        std::vector<Cell> run;
        for (int r = first; r < last; ++r) {
            for (int c = 0; c < width_; ++c) {
                if (compacting_read && (At(r, c).attribute & kTrailingHalf) != 0) continue;
                run.push_back(At(r, c));
            }
        }
        run.resize(static_cast<std::size_t>((last - first) * width_), Cell{' ', colour, -1});
        for (int r = 0; r < last - first; ++r) {
            const Cell* cells = run.data() + static_cast<std::size_t>(r * width_);
            std::string row;
            const std::size_t from = out.attributes.size();
            for (int c = 0; c < width_; ++c) out.attributes.push_back(cells[c].attribute);
            // Each row's characters as the add-in converts them: the second half of a pair left out.
            for (int c = 0; c < width_; ++c) {
                if (!IsTrailingHalf(out.attributes.data() + from, c)) row += cells[c].character;
            }
            out.rows.push_back(row);
        }
        rows_read += last - first;
        // A mark counts once a read has seen it: one written since the last read landed where the text
        // stood at the write, which the follower can only estimate.
        held_at_read_ = MarksHeld();
        had_mark_at_read = false;
        for (const std::uint32_t id : held_at_read_)
            had_mark_at_read = had_mark_at_read || held_at_last_look_.count(id) != 0;
        return true;
    }
    bool WriteAttributes(int row, int column, const std::uint16_t* attributes, int count) override {
        Before();
        ++calls;
        ++writes;
        if (fail_writes) return false;
        if (count == Mark::kCells) {
            if (const auto id = Mark::Decode(attributes)) written_.insert(*id);
        }
        if (before_write) before_write();
        for (int i = 0; i < count; ++i) {
            const long long at = static_cast<long long>(row) * width_ + column + i;
            if (row < 0 || at >= static_cast<long long>(cells_.size()))
                break;  // past the buffer: nothing, and still success
            cells_[static_cast<std::size_t>(at)].attribute = attributes[i];
        }
        return true;
    }

    std::function<void()> before_call;
    std::function<void()> before_write;
    std::uint16_t colour = kPlain;
    long long tag = -1;  // the printed line that Print's cells belong to
    bool fail_geometry = false;
    bool fail_reads = false;
    bool fail_writes = false;
    bool compacting_read = false;
    bool read_rows_apart = false;  // reads go through ReadRowsApart, as the add-in's do
    bool other_buffer_active = false;
    int writes = 0;
    long long calls = 0;
    long long rows_read = 0;
    bool had_mark_at_read = false;  // at the last read, a mark of the follower's stood in the buffer that
                                    // the last read of the look before saw too

private:
    std::size_t Index(int row, int column) const { return static_cast<std::size_t>(row * width_ + column); }
    Cell& At(int row, int column) { return cells_[Index(row, column)]; }
    const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }

    void Before() {
        if (before_call) {
            auto call = before_call;  // may print, which must not call it again
            before_call = nullptr;
            call();
            before_call = call;
        }
    }
    void NewLine() {
        // A row that a line filled to its end and continued on the next is remembered, for re-wrapping.
        if (wrapped_.size() != static_cast<std::size_t>(height_))
            wrapped_.assign(static_cast<std::size_t>(height_), false);
        wrapped_[static_cast<std::size_t>(row_)] = column_ == width_;
        column_ = 0;
        if (row_ < height_ - 1) {
            ++row_;
            wrapped_[static_cast<std::size_t>(row_)] = false;
            return;
        }
        cells_.erase(cells_.begin(), cells_.begin() + width_);
        cells_.insert(cells_.end(), static_cast<std::size_t>(width_), Cell{' ', colour, -1});
        wrapped_.erase(wrapped_.begin());
        wrapped_.push_back(false);
    }
    void Rewrap(int width, int height) {
        // The logical lines up to the cursor's row, each its cells without the trailing blanks.
        std::vector<std::vector<Cell>> lines;
        std::vector<Cell> line;
        if (wrapped_.size() != static_cast<std::size_t>(height_))
            wrapped_.assign(static_cast<std::size_t>(height_), false);
        for (int r = 0; r <= row_; ++r) {
            for (int c = 0; c < width_; ++c) line.push_back(At(r, c));
            if (r < row_ && wrapped_[static_cast<std::size_t>(r)]) continue;
            std::size_t n = line.size();
            while (n > 0 && line[n - 1].character == ' ' && r != row_) --n;
            if (r == row_)
                n = static_cast<std::size_t>(std::min(column_, width_)) +
                    (line.size() - static_cast<std::size_t>(width_));
            line.resize(n);
            lines.push_back(line);
            line.clear();
        }
        std::vector<std::vector<Cell>> rows;
        std::vector<bool> wrapped;
        for (const auto& l : lines) {
            std::size_t at = 0;
            do {
                const std::size_t n = std::min(l.size() - at, static_cast<std::size_t>(width));
                rows.emplace_back(l.begin() + static_cast<long>(at), l.begin() + static_cast<long>(at + n));
                at += n;
                wrapped.push_back(at < l.size());
            } while (at < l.size());
        }
        const int cursor_column = rows.empty() ? 0 : static_cast<int>(rows.back().size());
        // Kept from the cursor's row up.
        const std::size_t skip =
            rows.size() > static_cast<std::size_t>(height) ? rows.size() - static_cast<std::size_t>(height) : 0;
        width_ = width;
        height_ = height;
        cells_.assign(static_cast<std::size_t>(width_ * height_), Cell{' ', colour, -1});
        wrapped_.assign(static_cast<std::size_t>(height_), false);
        for (std::size_t r = skip; r < rows.size(); ++r) {
            const int row = static_cast<int>(r - skip);
            for (std::size_t c = 0; c < rows[r].size(); ++c) At(row, static_cast<int>(c)) = rows[r][c];
            wrapped_[static_cast<std::size_t>(row)] = wrapped[r];
        }
        row_ = std::max(0, static_cast<int>(rows.size() - skip) - 1);
        column_ = std::min(cursor_column, width_);
    }

    int width_;
    int height_;
    std::vector<Cell> cells_;
    std::vector<bool> wrapped_;
    std::set<std::uint32_t> written_;
    std::set<std::uint32_t> held_at_read_;
    std::set<std::uint32_t> held_at_last_look_;
    int column_ = 0;
    int row_ = 0;
};

// The window's rows (each ended by "\r").
inline std::vector<std::string> WindowRows(const std::string& text, bool* trailing = nullptr) {
    std::vector<std::string> rows;
    std::string row;
    for (char c : text) {
        if (c == '\r') {
            rows.push_back(row);
            row.clear();
        } else {
            row += c;
        }
    }
    if (trailing != nullptr) *trailing = !row.empty();
    return rows;
}

// The kinds of line that stand where rows may be missing.
enum class LineKind { kNone, kProven, kCleared, kUnproven, kMayRepeat };

inline LineKind KindOf(const std::string& row, long long& proven) {
    proven = 0;
    if (row == ConsoleFollower::kRowsMayBeMissing) return LineKind::kUnproven;
    if (row == ConsoleFollower::kRowsMayBeRepeated) return LineKind::kMayRepeat;
    if (row == ConsoleFollower::kConsoleCleared) return LineKind::kCleared;
    if (row == ConsoleFollower::kOtherScreenBuffer) return LineKind::kUnproven;
    const std::string head = "at least ";
    const std::string tail = " rows lost";
    if (row.size() > head.size() + tail.size() && row.compare(0, head.size(), head) == 0 &&
        row.compare(row.size() - tail.size(), tail.size(), tail) == 0) {
        const std::string digits = row.substr(head.size(), row.size() - head.size() - tail.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 12) return LineKind::kNone;
        proven = std::stoll(digits);
        return proven >= 1 ? LineKind::kProven : LineKind::kNone;
    }
    return LineKind::kNone;
}

// What the check found.
struct Verdict {
    int lines = 0;
    long long missing = 0;
    long long repeated = 0;
    std::vector<long long> proven;  // N of each "at least N rows lost"
};

// The window's rows against the rows the build printed (all different): outside the rows next to a line,
// each printed row at most once, in order, unchanged; rows missing only where a line stands, between the
// rows before and after them; "at least N" never more than were missing; rows repeated only after a line
// that says they may be; no row of `must_arrive` (indices into printed: rows that stood in the console
// at two successive looks) missing except behind a line that says the place is unproven. Empty when all
// holds, else what failed. Where printed rows repeat (runs of one row, periodic text), the rows after a
// line may stand for any of several printed rows: the window holds when one choice at every line holds.
inline std::string CheckWindow(const std::string& build_rows, const std::vector<std::string>& build_printed,
                               const std::set<long long>& build_must_arrive = {}, Verdict* verdict = nullptr,
                               long long repeat_reach = ConsoleFollower::kCompareRows + ConsoleFollower::kTextRows +
                                                        2) {
    // The follower's own blank row 0 stands before what the build printed: never copied, but it may be
    // repeated after a line that says rows may repeat, as any copied row.
    std::vector<std::string> printed{std::string()};
    printed.insert(printed.end(), build_printed.begin(), build_printed.end());
    std::set<long long> must_arrive;
    for (const long long k : build_must_arrive) must_arrive.insert(k + 1);
    bool trailing = false;
    const std::vector<std::string> rows = WindowRows(build_rows, &trailing);
    if (trailing) return "text after the last row";
    struct State {
        std::size_t i = 0;     // the window row next
        std::size_t pos = 1;   // the printed row due next
        std::size_t high = 1;  // one past the furthest printed row that arrived
        LineKind line = LineKind::kNone;
        long long proven = 0;
        Verdict v;
    };
    // The rows from a line to the next (or the end) follow in order from printed row `at`.
    const auto run_fits = [&](std::size_t i, std::size_t at) {
        for (; i < rows.size(); ++i, ++at) {
            long long ignored = 0;
            if (KindOf(rows[i], ignored) != LineKind::kNone) return true;
            if (at >= printed.size() || printed[at] != rows[i]) return false;
        }
        return at == printed.size();
    };
    const auto skips_due = [&](std::size_t from, std::size_t to) {
        for (std::size_t m = from; m < to; ++m) {
            if (must_arrive.count(static_cast<long long>(m)) != 0) return true;
        }
        return false;
    };
    // Window row s.i taken as printed row `at`.
    const auto take = [&](State& s, std::size_t at) -> std::string {
        const std::string& row = rows[s.i];
        if (at >= printed.size() || printed[at] != row) {
            return "window row \"" + row + "\" where \"" + (s.pos < printed.size() ? printed[s.pos] : "<end>") +
                   "\" was due";
        }
        if (at < s.high) {
            // A repeat: only right after a line that says rows may repeat, and on in order from there.
            if (s.line != LineKind::kMayRepeat && s.pos >= s.high)
                return "row \"" + row + "\" repeated with no line before it";
            ++s.v.repeated;
        } else {
            const std::size_t from = std::max(s.pos, s.high);
            const long long missing = static_cast<long long>(at - from);
            if (s.proven > missing)
                return "at least " + std::to_string(s.proven) + " rows lost, but " + std::to_string(missing) + " were";
            if (s.line != LineKind::kUnproven && s.line != LineKind::kMayRepeat) {
                for (std::size_t k = from; k < at; ++k) {
                    if (must_arrive.count(static_cast<long long>(k)) != 0) {
                        return "row \"" + printed[k] + "\" stood in the console at two looks and is missing";
                    }
                }
            }
            s.v.missing += missing;
        }
        s.line = LineKind::kNone;
        s.proven = 0;
        s.pos = at + 1;
        s.high = std::max(s.high, s.pos);
        ++s.i;
        return {};
    };
    std::set<std::tuple<std::size_t, std::size_t, std::size_t>> failed;  // states after a line's choice known to fail
    std::function<std::string(State)> walk = [&](State s) -> std::string {
        while (s.i < rows.size()) {
            long long n = 0;
            const LineKind kind = KindOf(rows[s.i], n);
            if (kind != LineKind::kNone) {
                if (s.line != LineKind::kNone) return "two lines in a row";
                s.line = kind;
                s.proven = n;
                ++s.v.lines;
                if (n > 0) s.v.proven.push_back(n);
                ++s.i;
                continue;
            }
            if (s.line == LineKind::kNone) {
                if (std::string failure = take(s, s.pos); !failure.empty()) return failure;
                continue;
            }
            // After a line the rows that follow may start at any later printed row (any earlier one within
            // reach after a line that says rows may repeat; N rows on after "at least N") from which the
            // whole run up to the next line follows in order. Tried first: the latest that leaves out no
            // row that must arrive (the rows after a line are what the console held when it was written).
            std::size_t at = s.pos;
            if (s.line == LineKind::kMayRepeat)
                at =
                    s.pos > static_cast<std::size_t>(repeat_reach) ? s.pos - static_cast<std::size_t>(repeat_reach) : 0;
            if (s.line == LineKind::kProven) at = std::max(s.pos, s.high) + static_cast<std::size_t>(s.proven);
            std::vector<std::size_t> candidates;
            std::size_t first = printed.size();
            std::size_t preferred = printed.size();
            for (std::size_t k = at; k < printed.size(); ++k) {
                if (printed[k] != rows[s.i]) continue;
                if (first == printed.size()) first = k;
                if (!run_fits(s.i, k)) continue;
                candidates.push_back(k);
                if (preferred == printed.size() || !skips_due(std::max(s.pos, s.high), k)) preferred = k;
            }
            if (candidates.empty()) {
                // None fits: the first of that text, to say where the window goes wrong.
                if (std::string failure = take(s, first); !failure.empty()) return failure;
                continue;
            }
            std::stable_partition(candidates.begin(), candidates.end(), [&](std::size_t k) { return k == preferred; });
            std::string failure;
            for (const std::size_t k : candidates) {
                State t = s;
                std::string why = take(t, k);
                if (why.empty()) {
                    const auto key = std::make_tuple(t.i, t.pos, t.high);
                    if (failed.count(key) != 0) continue;
                    why = walk(t);
                    if (why.empty()) return {};
                    failed.insert(key);
                }
                if (failure.empty()) failure = why;
            }
            return failure;
        }
        if (s.line != LineKind::kNone && s.high < printed.size()) {
            // A line last: the rows after it went where it stands.
            const long long missing = static_cast<long long>(printed.size() - s.high);
            if (s.proven > missing)
                return "at least " + std::to_string(s.proven) + " rows lost, but " + std::to_string(missing) + " were";
            if (s.line != LineKind::kUnproven && s.line != LineKind::kMayRepeat) {
                for (std::size_t k = s.high; k < printed.size(); ++k) {
                    if (must_arrive.count(static_cast<long long>(k)) != 0) {
                        return "row \"" + printed[k] + "\" stood in the console at two looks and is missing";
                    }
                }
            }
            s.v.missing += missing;
            s.high = printed.size();
        }
        if (s.high != printed.size()) {
            return std::to_string(printed.size() - s.high) + " rows never arrived, the first \"" + printed[s.high] +
                   "\"";
        }
        if (verdict != nullptr) *verdict = s.v;
        return {};
    };
    return walk(State{});
}

}  // namespace zivrel::testing_console
