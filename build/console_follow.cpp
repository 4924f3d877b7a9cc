// The console follower: a look reads, finds its place, copies and marks.
#include "build/console_follow.h"

#include "text/text.h"
#include "text/utf8_row.h"

#include <algorithm>
#include <string_view>

namespace zivrel {
namespace {

// Marks written but not seen yet that are kept (every anchored one is kept while it is in the buffer).
constexpr std::size_t kMaxPending = 4;
// Rows read above the place where the last copied row is expected, beyond those compared for rewrites.
constexpr int kReadSlack = 16;
// A text fit shorter than this (its upper rows scrolled off) proves nothing; it only bounds the place.
constexpr int kMinTextRows = 4;
constexpr std::uint8_t kCheck = 0xA5;
// A new mark once the last copied row is this far below the newest mark on a copied row (less in a
// console so small that the next look's movement could push that mark off): well inside what the
// next look reads above the last copied row.
constexpr int kMarkSpacing = ConsoleFollower::kCompareRows / 2;

// A console row without its trailing blanks: spaces, and the empty cells a read leaves as zeros.
constexpr bool IsBlankCell(char c) { return c == ' ' || c == '\0'; }
std::string_view Trimmed(std::string_view row) { return TrimEnd(row, IsBlankCell); }

}  // namespace

void AppendFinishedRow(const std::string& row, AnsiEncoder encode, std::string& text) {
    std::string visible(row);
    std::replace(visible.begin(), visible.end(), '\0', ' ');
    visible.push_back('\0');
    visible.resize(StripEscapeSequences(visible.data()));
    visible.resize(TrimEnd(visible).size());
    // A tool that printed the row in UTF-8 reaches the window in the ANSI code page too.
    AnsiFromUtf8Row(visible, encode);
    text += visible;
    text += '\r';
}

bool ReadRowsApart(const RectangleRead& read, int first, int count, bool compacts, ConsoleCells& out) {
    if (!read(first, count, out)) return false;
    if (!compacts || out.width <= 0) return true;
    int from = -1;
    for (int r = 0; r < out.count() && from < 0; ++r) {
        const std::uint16_t* cells = out.AttributesOf(r);
        for (int c = 0; c < out.width; ++c) {
            if ((cells[c] & kLeadingHalf) != 0) {
                from = r;
                break;
            }
        }
    }
    if (from < 0) return true;
    const std::size_t width = static_cast<std::size_t>(out.width);
    for (int r = from; r < out.count(); ++r) {
        ConsoleCells row;
        if (!read(out.first + r, 1, row)) return false;
        if (row.count() != 1 || row.width != out.width) {
            // The buffer is shorter by now: the rows from here are not there.
            out.rows.resize(static_cast<std::size_t>(r));
            out.attributes.resize(static_cast<std::size_t>(r) * width);
            break;
        }
        out.rows[static_cast<std::size_t>(r)] = std::move(row.rows[0]);
        std::copy(row.attributes.begin(), row.attributes.begin() + static_cast<long>(width),
                  out.attributes.begin() + static_cast<long>(static_cast<std::size_t>(r) * width));
    }
    return true;
}

void Mark::Encode(std::uint32_t id, std::uint16_t cells[kCells]) {
    const std::uint8_t b0 = static_cast<std::uint8_t>(id >> 16);
    const std::uint8_t b1 = static_cast<std::uint8_t>(id >> 8);
    const std::uint8_t b2 = static_cast<std::uint8_t>(id);
    const std::uint8_t bytes[kCells] = {b0, b1, b2, static_cast<std::uint8_t>(b0 ^ b1 ^ b2 ^ kCheck)};
    for (int k = 0; k < kCells; ++k) cells[k] = static_cast<std::uint16_t>(kBits | bytes[k]);
}

std::optional<std::uint32_t> Mark::Decode(const std::uint16_t* cells) {
    std::uint8_t bytes[kCells];
    for (int k = 0; k < kCells; ++k) {
        if ((cells[k] & kHighMask) != kBits) return std::nullopt;
        bytes[k] = static_cast<std::uint8_t>(cells[k] & 0xFF);
    }
    if ((bytes[0] ^ bytes[1] ^ bytes[2] ^ kCheck) != bytes[3]) return std::nullopt;
    return (std::uint32_t{bytes[0]} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[2];
}

void Picture::Take(ConsoleCells&& cells) {
    cells_ = std::move(cells);
    const std::size_t width = static_cast<std::size_t>(std::max(cells_.width, 0));
    if (cells_.attributes.size() < cells_.rows.size() * width) cells_.rows.clear();  // not what was asked for
    text_.clear();
    text_.reserve(cells_.rows.size());
    for (const std::string& row : cells_.rows) text_.emplace_back(Trimmed(row));
}

bool ConsoleFollower::Begin() {
    ConsoleGeometry geometry;
    if (!console_.ReadGeometry(geometry) || geometry.width <= 0 || geometry.height <= 1) return false;
    width_ = geometry.width;
    height_ = geometry.height;
    last_number_ = 0;
    copied_.assign(1, std::string());
    top_number_ = 0;
    last_cursor_row_ = std::clamp(geometry.cursor_row, 0, height_ - 1);
    shift_ = 0;
    drift_ = 0;
    watch_from_.reset();
    compare_floor_ = 0;
    told_other_buffer_ = false;
    line_last_ = false;
    anchored_.clear();
    pending_.clear();
    rewrites_.clear();
    gaps_ = 0;
    if (width_ < Mark::kCells) return true;
    // Nothing prints yet, so the marks stand where they are written: on the follower's row 0, and on
    // the blank last row, which proves how far a burst that pushed row 0 off moved the text.
    for (const int row : {0, height_ - 1}) {
        std::uint16_t cells[Mark::kCells];
        const std::uint32_t id = next_id_++ & Mark::kIdMask;
        Mark::Encode(id, cells);
        if (console_.WriteAttributes(row, width_ - Mark::kCells, cells, Mark::kCells)) anchored_[id] = row;
    }
    return true;
}

bool ConsoleFollower::Read(int first, int last) {
    first = std::clamp(first, 0, height_ - 1);
    last = std::clamp(last, first, height_ - 1);
    ConsoleCells cells;
    if (!console_.ReadCells(first, last - first + 1, width_, cells)) return false;
    if (cells.width != width_ || cells.first != first) cells.rows.clear();
    picture_.Take(std::move(cells));
    whole_ = first == 0;
    return true;
}

const std::string* ConsoleFollower::Copied(long long number) const {
    if (number < FirstKept() || number > last_number_) return nullptr;
    return &copied_[static_cast<std::size_t>(number - FirstKept())];
}

bool ConsoleFollower::Same(const std::string& copied, int row) const {
    if (!picture_.Holds(row)) return false;
    std::string_view before(copied);
    if (before.size() > static_cast<std::size_t>(width_))
        before = Trimmed(before.substr(0, static_cast<std::size_t>(width_)));
    return before == picture_.Text(row);
}

void ConsoleFollower::FindMarks() {
    seen_.clear();
    for (int row = picture_.first(); row < picture_.end(); ++row) {
        const std::uint16_t* cells = picture_.Attributes(row);
        for (int c = 0; c + Mark::kCells <= width_; ++c) {
            if ((cells[c] & Mark::kHighMask) != Mark::kBits) continue;
            if (const auto id = Mark::Decode(cells + c)) {
                seen_.push_back({*id, row});
                c += Mark::kCells - 1;
            }
        }
    }
}

std::optional<long long> ConsoleFollower::PlaceByMarks() const {
    // Each known mark says where buffer row 0 stands. They agree unless part of the buffer moved on
    // its own (a region scrolled with ScrollConsoleScreenBuffer, a screen put back): the place most of
    // them give holds, and of two as strong the one that moved least (the rest of the buffer).
    std::map<long long, int> votes;
    for (const Seen& mark : seen_) {
        const auto known = anchored_.find(mark.id);
        if (known != anchored_.end()) ++votes[known->second - mark.row];
    }
    if (votes.empty()) {
        // A mark written at the last look while the text moved (a full console) lands where the text
        // stood at the write: aimed at the last copied row, off by how far the text moved meanwhile.
        // Taken where the copied rows' text agrees, first at the drift last measured, then at none,
        // and only where it agrees at no other drift the write could have met: rows that repeat (a run
        // of one row) agree at many, and the text may have moved by neither of the two.
        for (const Seen& mark : seen_) {
            for (const Pending& p : pending_) {
                if (p.id != mark.id) continue;
                const long long aimed = p.top + p.target - mark.row;
                int agreeing = 0;
                for (int drift = 0; drift <= height_ && agreeing < 2; ++drift) {
                    if (TextAgrees(aimed + drift, mark.row)) ++agreeing;
                }
                if (agreeing != 1) continue;
                for (const int drift : {drift_, 0}) {
                    const long long top = aimed + drift;
                    if (TextAgrees(top, mark.row)) ++votes[top];
                    if (votes.count(top) != 0) break;
                }
            }
        }
        if (votes.empty()) return std::nullopt;
    }
    auto best = votes.begin();
    for (auto it = votes.begin(); it != votes.end(); ++it) {
        if (it->second > best->second) best = it;
    }
    const long long top = best->first;
    // The rows this look needs (the new ones and those compared for rewrites) must be in the picture.
    long long needed = std::max(last_number_ - kCompareRows, FirstKept());
    if (watch_from_) needed = std::max(std::min(needed, *watch_from_), FirstKept());
    if (!whole_ && needed - top < picture_.first()) return std::nullopt;
    return top;
}

bool ConsoleFollower::TextAgrees(long long top, int row) const {
    int agreed = 0;
    for (int j = 0; j < kTextRows && row - j >= picture_.first(); ++j) {
        const std::string* copied = Copied(top + row - j);
        if (copied == nullptr) break;
        if (!Same(*copied, row - j)) return false;
        ++agreed;
    }
    return agreed > 0;
}

bool ConsoleFollower::MarksErased() const {
    // A mark of ours that stood on a row the picture holds, had nothing moved, and no mark of ours
    // seen: something rewrote every cell's colour (`color`, `cls`).
    if (!top_number_) return false;
    for (const Seen& mark : seen_) {
        if (anchored_.count(mark.id) != 0) return false;
    }
    for (const auto& [id, number] : anchored_) {
        const long long row = number - *top_number_;
        if (row >= picture_.first() && row < picture_.end()) return true;
    }
    return false;
}

ConsoleFollower::Fits ConsoleFollower::FitText(const ConsoleGeometry& geometry, bool resized) const {
    Fits fits;
    const int size = static_cast<int>(copied_.size());
    const int wanted = std::min(size, kTextRows);
    if (wanted == 0) return fits;
    const auto block = [&](int j) -> const std::string& { return copied_[static_cast<std::size_t>(size - 1 - j)]; };
    bool any_text = false;
    bool one_row = true;
    for (int j = 0; j < wanted; ++j) {
        any_text = any_text || !block(j).empty();
        one_row = one_row && block(j) == block(0);
    }
    // Every copied row the buffer holds in place (where the last look's place puts it) while the
    // cursor stayed above the last row, so that nothing can have scrolled: that is the place, whatever
    // else the text fits (blank rows, a text that repeats, the few rows left at the top). After a clear
    // the rows no longer stand in their places; after `color` they do.
    const bool still = !resized && geometry.cursor_row < height_ - 1 && last_cursor_row_ < height_ - 1;
    if (top_number_ && still) {
        const long long at = last_number_ - *top_number_;
        bool fit = at >= picture_.first() && at < picture_.end();
        for (int j = 0; j < size && fit && at - j >= picture_.first(); ++j)
            fit = Same(block(j), static_cast<int>(at - j));
        if (fit) {
            fits.rows.push_back(static_cast<int>(at));
            fits.proof = true;
            return fits;
        }
    }
    // Blank rows fit every blank row: their fits above the cursor bound the place and prove nothing.
    const int below = any_text ? picture_.end() : std::min(picture_.end(), geometry.cursor_row);
    bool full = false;
    for (int p = picture_.first(); p < below; ++p) {
        // The last copied row at buffer row p, the rows before it above; those above the buffer's
        // top scrolled off and are not compared.
        const int k = std::min(wanted, p + 1);
        if (p - k + 1 < picture_.first()) continue;
        // A full console's last row, blank under the cursor, is the fresh row every scroll brings (a
        // copied row was above the cursor, and rows only move up): a blank copied row fits it by chance.
        if (p == height_ - 1 && geometry.cursor_row == p && picture_.Text(p).empty()) continue;
        bool fit = true;
        bool text = false;
        for (int j = 0; j < k && fit; ++j) {
            fit = Same(block(j), p - j);
            text = text || !block(j).empty();
        }
        // A fit of blank rows only bounds the place: at the top, where the rows with text scrolled off.
        if (!fit || (any_text && !text && k == wanted)) continue;
        fits.rows.push_back(p);
        full = text && k >= std::min(wanted, kMinTextRows) && k >= 2;
    }
    if (fits.rows.empty()) return fits;
    // Does the block stand earlier among the copied rows too? Then the text repeats, and a fit may be
    // a later repetition of it, its true place scrolled off.
    bool repeats = false;
    for (int end = size - 2; end >= wanted - 1 && !repeats; --end) {
        bool same = true;
        for (int j = 0; j < wanted && same; ++j) same = copied_[static_cast<std::size_t>(end - j)] == block(j);
        repeats = same;
    }
    const bool full_console = geometry.cursor_row >= height_ - 1;
    fits.could_be_off = (repeats || !any_text) && full_console;
    fits.proof = fits.rows.size() == 1 && full && !fits.could_be_off;
    // Inside a run of one repeated text only the number of repeats is uncertain (blank rows: a blank
    // row dropped is a row lost, so those take the highest place).
    if (one_row && any_text) {
        fits.one_run = true;
        const int from = std::max(picture_.first(), fits.rows.front() - wanted + 1);
        for (int row = from; row <= fits.rows.back() && fits.one_run; ++row)
            fits.one_run = picture_.Text(row) == block(0);
    }
    return fits;
}

bool ConsoleFollower::LooksCleared(const ConsoleGeometry& geometry) const {
    // A cleared console (`cls`, a resize that drops the text): the cursor above the last row and
    // nothing below it. That the copied rows are not in their places is for the caller to know.
    if (!top_number_ || geometry.cursor_row >= height_ - 1 || !whole_ || picture_.end() < height_) return false;
    for (int row = geometry.cursor_row + 1; row < height_; ++row) {
        if (!picture_.Text(row).empty()) return false;
    }
    return true;
}

ConsoleFollower::Placement ConsoleFollower::Decide(const ConsoleGeometry& geometry, bool resized) const {
    if (const auto top = PlaceByMarks()) return {Place::kByMark, *top};
    const Fits fits = FitText(geometry, resized);
    if (fits.proof) {
        const int at = fits.rows.front();
        Placement place{Place::kByText, last_number_ - at};
        // The copied rows in their places with our marks gone: `color`, or a `cls` followed by exactly
        // the rows it removed, which no reader can tell apart. Where so few rows stand above the cursor
        // that a build could print them again between two looks, in a console that is not full, a
        // line says rows may be missing (whatever stands below the cursor: rows printed since the
        // cursor was read may stand there).
        if (MarksErased() && top_number_ && at == last_number_ - *top_number_ && at <= kCompareRows &&
            geometry.cursor_row < height_ - 1 && !line_last_) {
            place.line = kRowsMayBeMissing;
        }
        return place;
    }
    if (!fits.rows.empty()) {
        const int lowest = fits.rows.back();
        const int highest = fits.could_be_off ? -1 : fits.rows.front();
        // Inside one run of a repeated row only the number of repeats is uncertain: its end.
        if (fits.one_run || lowest - highest > kCompareRows)
            return {Place::kChosen, last_number_ - lowest, kRowsMayBeMissing};
        // Losing a row is worse than repeating one: from the highest place, close enough. But a line
        // that stands with nothing copied since holds this gap too, and one that does not say rows may
        // repeat cannot be taken back: then the lowest place, which repeats nothing.
        if (highest != lowest && line_last_ && standing_line_ != kRowsMayBeRepeated) {
            return {Place::kChosen, last_number_ - lowest, kRowsMayBeMissing};
        }
        return {Place::kChosen, last_number_ - highest, highest == lowest ? kRowsMayBeMissing : kRowsMayBeRepeated};
    }
    if (LooksCleared(geometry)) return {Place::kCleared, last_number_ + 1, kConsoleCleared};
    return {Place::kAllNew, last_number_ + 1, kRowsMayBeMissing};
}

void ConsoleFollower::AdoptMarks(long long top) {
    std::map<std::uint32_t, long long> anchored;
    for (const Seen& mark : seen_) {
        const long long number = top + mark.row;
        bool known = anchored_.count(mark.id) != 0;
        for (const Pending& p : pending_) {
            if (p.id != mark.id) continue;
            known = true;
            // Where it landed against where it was aimed: how far the text moved during the write.
            const long long drift = number - (p.top + p.target);
            if (drift >= 0 && drift <= height_) drift_ = static_cast<int>(drift);
        }
        // A mark that moved with a region of its own stands on the row its place gives now.
        if (known) anchored[mark.id] = number;
    }
    // Marks on rows outside this look's picture stay while their rows are in the buffer (the last
    // row's mark of a fresh console waits below the text); one missing from a row the picture holds
    // was erased or is gone.
    for (const auto& [id, number] : anchored_) {
        const long long row = number - top;
        if (anchored.count(id) == 0 && !picture_.Holds(static_cast<int>(std::clamp<long long>(row, -1, height_))) &&
            row >= 0 && row < height_) {
            anchored[id] = number;
        }
    }
    anchored_ = std::move(anchored);
    pending_.clear();
}

void ConsoleFollower::Remember(long long number, const std::string& row) {
    copied_.emplace_back(Trimmed(row));
    // Enough to see a text repeat with a period up to the buffer's height, and to compare rewrites.
    const std::size_t keep = static_cast<std::size_t>(std::max(height_, kCompareRows)) + kTextRows + 1;
    while (copied_.size() > keep) copied_.pop_front();
    last_number_ = number;
}

void ConsoleFollower::Line(const char* line, std::string& text) {
    // Nothing copied since the last line: the rows missing now went where it stands.
    if (line_last_) return;
    text += line;
    text += '\r';
    line_last_ = true;
    standing_line_ = line;
    Appended(std::nullopt, false, 0);  // the follower's own line
    ++gaps_;
}

void ConsoleFollower::FlushRewrites(std::string& text) {
    for (const auto& [number, state] : rewrites_) {
        Append(state.text, std::nullopt, text);
        line_last_ = false;
    }
    rewrites_.clear();
}

void ConsoleFollower::CompareRewrites(const ConsoleGeometry& geometry, std::uint64_t now, std::string& text) {
    long long from = std::max(last_number_ - kCompareRows, FirstKept());
    if (watch_from_) from = std::max(std::min(from, *watch_from_), FirstKept());
    // The cursor above the last copied row: since the last look it may have gone up further and come
    // back down (a screen put back, then rows printed over it), so every row the picture holds is compared.
    if (picture_.top() + geometry.cursor_row <= last_number_) {
        from = std::max(std::min(from, picture_.top() + picture_.first()), FirstKept());
    }
    from = std::max(from, compare_floor_);
    // A state seen before whose row is compared no more (it scrolled past the bound or off) goes now.
    for (auto it = rewrites_.begin(); it != rewrites_.end();) {
        if (it->first >= from && picture_.RowOf(it->first) >= 0) break;
        Append(it->second.text, std::nullopt, text);
        line_last_ = false;
        it = rewrites_.erase(it);
    }
    struct Changed {
        long long number;
        int row;
    };
    std::vector<Changed> changed;
    for (long long n = from; n <= last_number_; ++n) {
        const long long row = picture_.RowOf(n);
        if (row < 0 || row >= geometry.cursor_row || !picture_.HoldsNumber(n)) continue;  // unfinished, or not read
        const int r = static_cast<int>(row);
        if (Same(*Copied(n), r)) {
            rewrites_.erase(n);
            continue;
        }
        // A row erased is no new output (a state of it not yet copied waits).
        if (!picture_.Text(r).empty()) changed.push_back({n, r});
    }
    if (changed.empty()) return;
    // A block of copied rows that moved by k rows (a region scrolled inside the buffer) is a move, not k
    // rewrites: the k that explains most of the changed rows (of two as good, the smaller move).
    std::map<long long, int> shifts;
    for (const Changed& c : changed) {
        for (long long k = -kCompareRows; k <= kCompareRows; ++k) {
            const std::string* before = k != 0 ? Copied(c.number + k) : nullptr;
            if (before == nullptr) continue;
            const auto state = rewrites_.find(c.number + k);
            if (*before == picture_.Text(c.row) ||
                (state != rewrites_.end() && state->second.text == picture_.Text(c.row))) {
                ++shifts[k];
            }
        }
    }
    long long move = 0;
    int explained = 0;
    for (const auto& [k, count] : shifts) {
        if (count > explained || (count == explained && std::llabs(k) < std::llabs(move))) {
            move = k;
            explained = count;
        }
    }
    // Decided against the rows as they were, applied after: a moved row takes its source's copied
    // text, and a state of its source not yet copied moves with it, keeping its age.
    std::vector<std::pair<long long, std::string>> copied_now;  // number, the text it holds as copied
    std::map<long long, Rewrite> states;                        // the states not yet copied, after this look
    for (const Changed& c : changed) {
        const std::string& now_text = picture_.Text(c.row);
        const std::string* before = move != 0 ? Copied(c.number + move) : nullptr;
        if (before != nullptr && *before == now_text) {
            copied_now.emplace_back(c.number, now_text);
            continue;
        }
        // The row's state not yet copied: its own, or its source's when it moved.
        std::optional<Rewrite> state;
        if (const auto source = rewrites_.find(c.number + move);
            before != nullptr && source != rewrites_.end() && source->second.text == now_text) {
            copied_now.emplace_back(c.number, *before);
            state = source->second;
        } else if (const auto own = rewrites_.find(c.number); own != rewrites_.end() && own->second.text == now_text) {
            state = own->second;
        }
        // A row copied blank has no state in the window to repeat: its first text is new output, and
        // goes at once, before the rows below it.
        const bool was_blank = Copied(c.number)->empty();
        if (!state && !was_blank) {
            states[c.number] = Rewrite{now_text, now};
        } else if (was_blank || now - state->since >= kSettleMs) {
            Append(picture_.Raw(c.row), std::nullopt, text);  // out of the rows' order
            line_last_ = false;
            copied_now.emplace_back(c.number, now_text);
        } else {
            states[c.number] = *state;
        }
    }
    for (const auto& [number, row] : copied_now) copied_[static_cast<std::size_t>(number - FirstKept())] = row;
    // States of rows not compared this look (below the cursor, not read) stay.
    for (auto& [number, state] : rewrites_) {
        const long long row = picture_.RowOf(number);
        const bool compared = row < geometry.cursor_row && picture_.HoldsNumber(number);
        if (!compared || picture_.Text(static_cast<int>(row)).empty()) states.emplace(number, std::move(state));
    }
    rewrites_ = std::move(states);
}

bool ConsoleFollower::CopyRows(const Placement& place, const ConsoleGeometry& geometry, bool compare,
                               std::string& text) {
    const long long top = place.top;
    picture_.Place(top);
    if (compare) {
        CompareRewrites(geometry, now_ms_ ? now_ms_() : 0, text);
    } else {
        FlushRewrites(text);  // their rows' places are not known now: the states last seen
    }
    long long from = last_number_ + 1 - top;  // the buffer row of the first new row
    if (place.line != nullptr) {
        Line(place.line, text);
    } else if (from < 0) {
        // Proven: they scrolled off unread.
        Line(("at least " + std::to_string(-from) + " rows lost").c_str(), text);
    }
    from = std::max<long long>(from, 0);
    bool copied = false;
    for (long long r = std::max<long long>(from, picture_.first()); r < geometry.cursor_row && r < picture_.end();
         ++r) {
        const int row = static_cast<int>(r);
        Append(picture_.Raw(row), top + r, text);
        Remember(top + r, picture_.Raw(row));
        copied = true;
        line_last_ = false;
    }
    return copied;
}

bool ConsoleFollower::NeedsMark(bool copied) const {
    // A write stalls the build's own output for a round trip: one only when no mark stands on a copied
    // row near the last one (a fast build gets one every other look or so).
    if (!pending_.empty()) return false;
    const int spacing = std::clamp(height_ / 4 - 2 * shift_, 0, kMarkSpacing);
    for (const auto& [id, number] : anchored_) {
        if (number <= last_number_ && number >= last_number_ - spacing) return false;
    }
    return copied || anchored_.empty();
}

void ConsoleFollower::PlaceMark(const ConsoleGeometry& geometry, long long top) {
    if (width_ < Mark::kCells) return;
    // On the last copied row, aimed above it by the distance the text moved during the last write, so
    // that it lands there.
    const int target =
        std::clamp(static_cast<int>(std::clamp<long long>(last_number_ - top, -1, height_)) - drift_, 0, height_ - 1);
    std::uint16_t cells[Mark::kCells];
    const std::uint32_t id = next_id_++ & Mark::kIdMask;
    Mark::Encode(id, cells);
    if (!console_.WriteAttributes(target, width_ - Mark::kCells, cells, Mark::kCells)) return;
    if (geometry.cursor_row < height_ - 1) {
        // The buffer was not full: if it still is not, nothing moved, and the mark is where it was written.
        ConsoleGeometry now;
        if (console_.ReadGeometry(now) && now.width == width_ && now.height == height_ &&
            now.cursor_row < height_ - 1 && now.cursor_row >= geometry.cursor_row) {
            anchored_[id] = top + target;
            return;
        }
    }
    pending_.push_back({id, top, target});
    if (pending_.size() > kMaxPending) pending_.erase(pending_.begin());
}

bool ConsoleFollower::Look(std::string& text, CursorRow& cursor) {
    ConsoleGeometry geometry;
    if (!console_.ReadGeometry(geometry) || geometry.width <= 0 || geometry.height <= 0) return false;
    const bool resized = geometry.width != width_ || geometry.height != height_;
    if (resized) {
        // The build ran `mode`: the rows may have kept their text, re-wrapped or lost it; the marks say which.
        width_ = geometry.width;
        height_ = geometry.height;
        shift_ = 0;
    }
    geometry.cursor_row = std::clamp(geometry.cursor_row, 0, height_ - 1);
    cursor = CursorRow{};

    // Read from where the last copied row is expected now, the rows compared for rewrites above it
    // (and those the cursor went up to); the whole buffer when that cannot place the look.
    int first = 0;
    int last = height_ - 1;
    if (top_number_ && !resized) {
        const long long expected = last_number_ - *top_number_ - shift_;
        long long lowest = std::min<long long>(expected, geometry.cursor_row);
        if (watch_from_) lowest = std::min(lowest, *watch_from_ - *top_number_ - shift_);
        first =
            static_cast<int>(std::clamp<long long>(lowest - kCompareRows - 2LL * shift_ - kReadSlack, 0, height_ - 1));
        // A mark written but not seen yet stands at or above the row it was written to, or is gone.
        long long below = std::max<long long>(geometry.cursor_row, expected + 1);
        for (const Pending& p : pending_) below = std::max<long long>(below, p.target);
        last = static_cast<int>(std::clamp<long long>(below, 0, height_ - 1));
    }
    if (!Read(first, last)) return false;
    FindMarks();
    if (!PlaceByMarks() && !(whole_ && picture_.end() >= height_)) {
        if (!Read(0, height_ - 1)) return false;
        FindMarks();
    }
    // A short read (the buffer shrank between the two calls): nothing this time, the next look reads again.
    if (!picture_.Holds(geometry.cursor_row)) return true;
    const Placement place = Decide(geometry, resized);
    if (place.how == Place::kCleared) {
        // Taken for a clear only while the console stood still through the read: rows that scrolled
        // in between would make a console of new rows look fresh.
        ConsoleGeometry again;
        if (!console_.ReadGeometry(again) || again.width != width_ || again.height != height_ ||
            again.cursor_row != geometry.cursor_row || again.cursor_column != geometry.cursor_column) {
            return true;
        }
    }
    // Rewrites are compared only where the place is proven, and after a width change (the text may
    // have re-wrapped) only by a mark.
    const bool compare = place.how == Place::kByMark || (place.how == Place::kByText && !resized);
    const bool measured = top_number_ && !resized && compare;
    shift_ = measured ? static_cast<int>(std::clamp<long long>(place.top - *top_number_, 0, height_)) : 0;
    AdoptMarks(place.top);
    if (resized && last_number_ - place.top >= height_) {
        // A buffer made shorter than the last copied row: the rows past its end are gone, and the
        // cursor's row (put on its last row) is unfinished; what the build prints there is new.
        const long long keep = std::max<long long>(place.top + geometry.cursor_row - 1, FirstKept() - 1);
        while (!copied_.empty() && last_number_ > keep) {
            copied_.pop_back();
            --last_number_;
        }
        if (copied_.empty()) copied_.emplace_back();
        rewrites_.erase(rewrites_.upper_bound(last_number_), rewrites_.end());
    }
    // Rows copied before a place that was not proven may not stand where their numbers say: they are
    // compared for rewrites no more.
    if (place.how != Place::kByMark && place.how != Place::kByText) compare_floor_ = last_number_ + 1;
    const bool copied = CopyRows(place, geometry, compare, text);
    top_number_ = place.top;
    if (!told_other_buffer_ && console_.AnotherBufferActive()) {
        // Once a build, even right after another line: it says what the other one cannot.
        line_last_ = false;
        Line(kOtherScreenBuffer, text);
        told_other_buffer_ = true;
    }
    // The cursor above the last copied row: rows from there down may be rewritten, and are compared
    // until the cursor has come back below them.
    const long long cursor_number = place.top + geometry.cursor_row;
    if (cursor_number <= last_number_) {
        watch_from_ = watch_from_ ? std::min(*watch_from_, cursor_number) : cursor_number;
    } else {
        watch_from_.reset();
    }
    last_cursor_row_ = geometry.cursor_row;
    cursor.column = geometry.cursor_column;
    cursor.text = picture_.Raw(geometry.cursor_row);
    if (NeedsMark(copied)) PlaceMark(geometry, place.top);
    return true;
}

void ConsoleFollower::Finish(const CursorRow& cursor, bool include_blank, std::string& text) {
    FlushRewrites(text);
    std::string visible;
    AppendFinishedRow(cursor.text, encode_, visible);
    // The cursor moved up onto a row copied as it stands: that row is in the window already.
    const std::string* copied = top_number_ ? Copied(*top_number_ + last_cursor_row_) : nullptr;
    const bool copied_already = copied != nullptr && std::string_view(*copied).substr(
                                                         0, static_cast<std::size_t>(width_)) == Trimmed(cursor.text);
    if (!copied_already && (visible != "\r" || include_blank)) {
        text += visible;
        // The cursor's row is the one below the last finished row when the last look found its place.
        Appended(top_number_ ? std::optional<long long>(*top_number_ + last_cursor_row_) : std::nullopt, false,
                 visible.size() - 1);
    }
    if (!top_number_ || last_cursor_row_ + 1 >= height_) return;
    // Rows below the cursor (a program that moved it up and ended, a status line): those with text
    // that were not copied as they stand.
    ConsoleCells cells;
    if (!console_.ReadCells(last_cursor_row_ + 1, height_ - last_cursor_row_ - 1, width_, cells)) return;
    Picture below;
    if (cells.first != last_cursor_row_ + 1 || cells.width != width_) return;
    below.Take(std::move(cells));
    below.Place(*top_number_);
    for (int row = below.first(); row < below.end(); ++row) {
        if (below.Text(row).empty()) continue;
        const std::string* copied = Copied(*top_number_ + row);
        if (copied != nullptr &&
            std::string_view(*copied).substr(0, static_cast<std::size_t>(width_)) == below.Text(row))
            continue;
        Append(below.Raw(row), *top_number_ + row, text);
    }
}

void ConsoleFollower::Append(const std::string& row, std::optional<long long> number, std::string& text) {
    const std::size_t before = text.size();
    AppendFinishedRow(row, encode_, text);
    Appended(number, !row.empty() && Trimmed(row).size() == row.size(), text.size() - before - 1);
}

void ConsoleFollower::Appended(std::optional<long long> number, bool fills_width, std::size_t length) {
    const bool readable = length <= static_cast<std::size_t>(kLongestReadRow);
    if (number && readable && full_before_ && *number == full_before_->first + 1) {
        full_width_rows_.push_back(StraddledRow{lines_ - 1, full_before_->second, length});
    }
    full_before_.reset();
    if (number && fills_width && readable) full_before_.emplace(*number, length);
    ++lines_;
}

}  // namespace zivrel
