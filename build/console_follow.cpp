// The console follower and the prompt watch.
#include "build/console_follow.h"

#include "text/text.h"
#include "text/utf8_row.h"

#include <algorithm>
#include <string_view>

namespace zivrel {
namespace {

// Marks kept: the newest anchored ones (the row they stand on is known), and those written but not
// seen yet.
constexpr std::size_t kMaxAnchored = 8;
constexpr std::size_t kMaxPending = 4;
// Rows read above the place where the last copied row is expected, beyond those compared for rewrites.
constexpr int kReadSlack = 16;
// A text match shorter than this (its upper rows scrolled off) proves nothing.
constexpr int kMinTextRows = 4;
constexpr std::uint8_t kCheck = 0xA5;
// A new mark once the last copied row is this far below the newest mark on a copied row (less in a
// console so small that the next look's movement could push that mark off): well inside what the
// next look reads above the last copied row.
constexpr int kMarkSpacing = ConsoleFollower::kCompareRows / 2;

std::string_view Trimmed(std::string_view row) {
    std::size_t n = row.size();
    while (n > 0 && (row[n - 1] == ' ' || row[n - 1] == '\0')) --n;
    return row.substr(0, n);
}

}  // namespace

void AppendFinishedRow(const std::string& row, std::string& text) {
    std::string visible(row);
    std::replace(visible.begin(), visible.end(), '\0', ' ');
    visible.push_back('\0');
    visible.resize(StripEscapeSequences(visible.data()));
    visible.resize(TrimEnd(visible).size());
    // A tool that printed the row in UTF-8 reaches the window in the ANSI code page too.
    AnsiFromUtf8Row(visible, RowEncoder());
    text += visible;
    text += '\r';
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
    anchored_.clear();
    pending_.clear();
    lost_ = false;
    gaps_ = 0;
    if (width_ < Mark::kCells) return true;
    // Nothing prints yet, so the marks stand where they are written: on the follower's row 0, and on
    // the blank last row, which proves how far a burst that pushed row 0 off moved the text.
    for (const int row : {0, height_ - 1}) {
        std::uint16_t cells[Mark::kCells];
        const std::uint32_t id = next_id_++ & Mark::kIdMask;
        Mark::Encode(id, cells);
        if (console_.WriteAttributes(row, width_ - Mark::kCells, cells, Mark::kCells)) anchored_.push_back({id, row});
    }
    return true;
}

bool ConsoleFollower::ReadPicture(int first, int last) {
    first = std::clamp(first, 0, height_ - 1);
    last = std::clamp(last, first, height_ - 1);
    if (!console_.ReadCells(first, last - first + 1, width_, picture_)) return false;
    if (picture_.width != width_ ||
        picture_.attributes.size() < static_cast<std::size_t>(picture_.count()) * static_cast<std::size_t>(width_)) {
        picture_.rows.clear();  // not what was asked for: a short read
    }
    whole_ = first == 0;
    return true;
}

int ConsoleFollower::PictureIndex(long long number, long long top_number) const {
    const long long index = number - top_number - picture_.first;
    return index < -1 || index > picture_.count() ? -1 : static_cast<int>(index);
}

bool ConsoleFollower::Same(const std::string& copied, int index) const {
    if (index < 0 || index >= picture_.count()) return false;
    std::string_view before(copied);
    if (before.size() > static_cast<std::size_t>(width_)) before = before.substr(0, static_cast<std::size_t>(width_));
    return Trimmed(before) == Trimmed(picture_.rows[static_cast<std::size_t>(index)]);
}

bool ConsoleFollower::Occurs(const std::string& copied, int below) const {
    for (int i = 0; i < picture_.count() && picture_.first + i < below; ++i) {
        if (Same(copied, i)) return true;
    }
    return false;
}

std::optional<ConsoleFollower::Placement> ConsoleFollower::FindByMark() {
    seen_.clear();
    for (int i = 0; i < picture_.count(); ++i) {
        const std::uint16_t* cells = picture_.AttributesOf(i);
        for (int c = 0; c + Mark::kCells <= width_; ++c) {
            if ((cells[c] & Mark::kHighMask) != Mark::kBits) continue;
            if (const auto id = Mark::Decode(cells + c)) {
                seen_.push_back({*id, picture_.first + i});
                c += Mark::kCells - 1;
            }
        }
    }
    std::optional<long long> top;
    for (const Seen& mark : seen_) {
        for (const Anchored& known : anchored_) {
            if (known.id != mark.id) continue;
            const long long t = known.number - mark.row;
            if (top && *top != t) return std::nullopt;  // marks that disagree prove nothing
            top = t;
        }
    }
    if (top) {
        // The rows this look needs (the new ones and those compared for rewrites) must be in the picture.
        const long long needed = std::max(last_number_ - kCompareRows, last_number_ - static_cast<long long>(copied_.size()) + 1);
        if (!whole_ && needed - *top < picture_.first) return std::nullopt;
        return Placement{Place::kByMark, *top};
    }
    if (!lost_) return std::nullopt;
    // Lost: the newest restart mark seen marks the row from which on everything is new.
    const Seen* newest = nullptr;
    for (const Seen& mark : seen_) {
        for (const Pending& p : pending_) {
            if (p.id == mark.id && p.restart && (newest == nullptr || mark.id > newest->id)) newest = &mark;
        }
    }
    if (newest == nullptr) return std::nullopt;
    return Placement{Place::kRestart, last_number_ - newest->row};
}

std::optional<ConsoleFollower::Placement> ConsoleFollower::FindStill(const ConsoleGeometry& geometry) const {
    // Rows move only when a line ends on the buffer's last row: with the cursor above it at both looks
    // and every copied row still in its place, nothing moved.
    if (!top_number_ || lost_ || last_cursor_row_ >= height_ - 1 || geometry.cursor_row >= height_ - 1) return std::nullopt;
    int compared = 0;
    long long number = last_number_ - static_cast<long long>(copied_.size()) + 1;
    for (const std::string& row : copied_) {
        const int index = PictureIndex(number++, *top_number_);
        if (index < 0 || index >= picture_.count()) continue;
        if (!Same(row, index)) return std::nullopt;
        ++compared;
    }
    if (compared == 0) return std::nullopt;
    return Placement{Place::kStill, *top_number_};
}

std::optional<ConsoleFollower::Placement> ConsoleFollower::FindByText() const {
    const int size = static_cast<int>(copied_.size());
    const int wanted = std::min(size, kTextRows);
    bool any_text = false;
    for (int j = 0; j < wanted; ++j) any_text = any_text || !Trimmed(copied_[static_cast<std::size_t>(size - 1 - j)]).empty();
    if (!any_text) return std::nullopt;
    int matches = 0;
    int at = -1;
    for (int p = 0; p < picture_.count(); ++p) {
        // The last copied row at picture row p, the rows before it above; those scrolled off are not compared.
        const int k = std::min(wanted, picture_.first + p + 1);
        if (k < std::min(wanted, kMinTextRows)) continue;
        bool fits = true;
        bool text_in_it = false;
        for (int j = 0; j < k && fits; ++j) {
            const std::string& row = copied_[static_cast<std::size_t>(size - 1 - j)];
            fits = p - j >= 0 && Same(row, p - j);
            text_in_it = text_in_it || !Trimmed(row).empty();
        }
        if (fits && text_in_it) {
            ++matches;
            at = p;
        }
    }
    // A text that fits in more than one place is no proof.
    if (matches != 1) return std::nullopt;
    return Placement{Place::kByText, last_number_ - (picture_.first + at)};
}

std::optional<ConsoleFollower::Placement> ConsoleFollower::FindCleared(const ConsoleGeometry& geometry) {
    // A cleared console (`cls`, a resize that drops the text): the cursor above the last row, nothing
    // below it, and no copied row's text anywhere.
    if (geometry.cursor_row >= height_ - 1) return std::nullopt;
    if ((!whole_ || picture_.first + picture_.count() < height_) && !ReadPicture(0, height_ - 1)) return std::nullopt;
    for (int i = geometry.cursor_row + 1 - picture_.first; i < picture_.count(); ++i) {
        if (i >= 0 && !Trimmed(picture_.rows[static_cast<std::size_t>(i)]).empty()) return std::nullopt;
    }
    for (const std::string& row : copied_) {
        if (!Trimmed(row).empty() && Occurs(row, height_)) return std::nullopt;
    }
    return Placement{Place::kCleared, last_number_ + 1};
}

std::optional<ConsoleFollower::Placement> ConsoleFollower::Lost(const ConsoleGeometry& geometry, std::string& text) {
    if (!lost_) {
        Gap(0, text);
        lost_ = true;
    }
    // No copied row left above the cursor (not even a blank one where the copied rows hold one): every
    // finished row the console holds is new, from the top.
    const bool occurs = std::any_of(copied_.begin(), copied_.end(),
                                    [&](const std::string& row) { return Occurs(row, geometry.cursor_row); });
    if (!copied_.empty() && !occurs) return Placement{Place::kAllNew, last_number_ + 1};
    // Otherwise nothing here can be told from what was copied: a restart mark on the last finished row,
    // and the rows below it, wherever it lands, are new at the next look.
    PlaceMark(geometry, std::nullopt);
    return std::nullopt;
}

void ConsoleFollower::AdoptMarks(long long top_number) {
    std::vector<Anchored> anchored;
    for (const Seen& mark : seen_) {
        const long long number = top_number + mark.row;
        bool known = false;
        for (const Anchored& a : anchored_) known = known || a.id == mark.id;
        for (const Pending& p : pending_) {
            if (p.id != mark.id) continue;
            known = true;
            // Where it landed against where it was aimed: how far the text moved during the write.
            const long long drift = number - (p.top_number + p.target);
            if (!p.restart && drift >= 0 && drift <= height_) drift_ = static_cast<int>(drift);
        }
        if (known) anchored.push_back({mark.id, number});
    }
    // Marks on rows outside this look's picture stay (the last row's mark of a fresh console, waiting
    // below the text); one missing from a row the picture holds was erased or is gone.
    for (const Anchored& a : anchored_) {
        const long long row = a.number - top_number;
        const bool in_picture = row >= picture_.first && row < picture_.first + picture_.count();
        const bool seen = std::any_of(anchored.begin(), anchored.end(), [&](const Anchored& b) { return b.id == a.id; });
        if (!in_picture && !seen && row >= 0 && row < height_) anchored.push_back(a);
    }
    // The lowest rows are the ones that stay longest.
    std::sort(anchored.begin(), anchored.end(), [](const Anchored& a, const Anchored& b) { return a.number > b.number; });
    if (anchored.size() > kMaxAnchored) anchored.resize(kMaxAnchored);
    anchored_ = std::move(anchored);
    pending_.clear();
}

void ConsoleFollower::Remember(long long number, const std::string& row) {
    copied_.emplace_back(Trimmed(row));
    while (copied_.size() > static_cast<std::size_t>(kCompareRows) + 1) copied_.pop_front();
    last_number_ = number;
}

void ConsoleFollower::Append(const std::string& row, std::optional<long long> number, std::string& text) {
    const std::size_t before = text.size();
    AppendFinishedRow(row, text);
    Appended(number, !row.empty() && Trimmed(row).size() == row.size(), text.size() - before - 1);
}

void ConsoleFollower::Appended(std::optional<long long> number, bool fills_width, std::size_t length) {
    const bool readable = length <= static_cast<std::size_t>(kLongestReadRow);
    if (number && readable && full_before_ && *number == full_before_->first + 1) {
        full_width_rows_.push_back(FullWidthRow{lines_ - 1, full_before_->second, length});
    }
    full_before_.reset();
    if (number && fills_width && readable) full_before_.emplace(*number, length);
    ++lines_;
}

void ConsoleFollower::Gap(std::uint64_t proven, std::string& text) {
    if (proven > 0) {
        text += "at least " + std::to_string(proven) + " rows lost\r";
    } else {
        text += kRowsMayBeMissing;
        text += '\r';
    }
    Appended(std::nullopt, false, 0);  // the follower's own line
    ++gaps_;
}

bool ConsoleFollower::CopyRows(const Placement& place, const ConsoleGeometry& geometry, std::string& text) {
    const long long top = place.top_number;
    const bool fresh = place.how == Place::kCleared || place.how == Place::kAllNew || place.how == Place::kRestart;
    // The copied rows' places are not known any more after a new start: nothing to compare them with.
    if (fresh) copied_.clear();
    lost_ = false;
    const int finished = geometry.cursor_row;  // rows above the cursor's are finished
    // Rewritten rows: those copied, within the bound, above the cursor, whose text changed.
    long long number = last_number_ - static_cast<long long>(copied_.size()) + 1;
    for (std::string& row : copied_) {
        const long long this_number = number++;
        if (this_number < last_number_ - kCompareRows) continue;
        const int index = PictureIndex(this_number, top);
        if (index < 0 || index >= picture_.count() || picture_.first + index >= finished) continue;
        if (Same(row, index)) continue;
        Append(picture_.rows[static_cast<std::size_t>(index)], std::nullopt, text);  // out of the rows' order
        row = std::string(Trimmed(picture_.rows[static_cast<std::size_t>(index)]));
    }
    // New rows.
    long long from = last_number_ + 1 - top;
    if (from < 0) {
        if (!fresh) Gap(static_cast<std::uint64_t>(-from), text);  // proven: they scrolled off unread
        from = 0;
    }
    bool copied = false;
    for (long long r = std::max<long long>(from, picture_.first); r < finished; ++r) {
        const int index = static_cast<int>(r - picture_.first);
        if (index >= picture_.count()) break;
        Append(picture_.rows[static_cast<std::size_t>(index)], top + r, text);
        Remember(top + r, picture_.rows[static_cast<std::size_t>(index)]);
        copied = true;
    }
    return copied;
}

bool ConsoleFollower::NeedsMark(bool copied) const {
    // A write stalls the build's own output for a round trip: one only when no mark stands on a copied
    // row near the last one (a fast build gets one every other look or so).
    if (!pending_.empty()) return false;
    const int spacing = std::clamp(height_ / 4 - 2 * shift_, 0, kMarkSpacing);
    for (const Anchored& a : anchored_) {
        if (a.number <= last_number_ && a.number >= last_number_ - spacing) return false;
    }
    return copied || anchored_.empty();
}

void ConsoleFollower::PlaceMark(const ConsoleGeometry& geometry, std::optional<long long> top) {
    if (width_ < Mark::kCells) return;
    // A restart mark goes on the last finished row; a mark of a known place on the last copied row,
    // aimed above it by the distance the text moved during the last write, so that it lands there.
    const int target = top ? std::clamp(static_cast<int>(last_number_ - *top) - drift_, 0, height_ - 1)
                           : std::max(0, geometry.cursor_row - 1);
    std::uint16_t cells[Mark::kCells];
    const std::uint32_t id = next_id_++ & Mark::kIdMask;
    Mark::Encode(id, cells);
    if (!console_.WriteAttributes(target, width_ - Mark::kCells, cells, Mark::kCells)) return;
    if (top && geometry.cursor_row < height_ - 1) {
        // The buffer was not full: if it still is not, nothing moved, and the mark is where it was written.
        ConsoleGeometry now;
        if (console_.ReadGeometry(now) && now.width == width_ && now.height == height_ && now.cursor_row < height_ - 1 &&
            now.cursor_row >= geometry.cursor_row) {
            anchored_.push_back(Anchored{id, *top + target});
            return;
        }
    }
    pending_.push_back({id, top.value_or(0), target, !top});
    if (pending_.size() > kMaxPending) pending_.erase(pending_.begin());
}

bool ConsoleFollower::Look(std::string& text, CursorRow& cursor) {
    ConsoleGeometry geometry;
    if (!console_.ReadGeometry(geometry) || geometry.width <= 0 || geometry.height <= 0) return false;
    const bool resized = geometry.width != width_ || geometry.height != height_;
    if (resized) {
        // The build ran `mode`: the rows may have kept their text or lost it; the marks say which.
        width_ = geometry.width;
        height_ = geometry.height;
        shift_ = 0;
    }
    geometry.cursor_row = std::clamp(geometry.cursor_row, 0, height_ - 1);
    cursor = CursorRow{};

    // Read from where the last copied row is expected now, the rows compared for rewrites above it.
    int first = 0;
    int last = geometry.cursor_row;
    if (top_number_ && !lost_ && !resized) {
        const long long expected = last_number_ - *top_number_ - shift_;
        const long long lowest = std::min<long long>(expected, geometry.cursor_row);
        first = static_cast<int>(std::clamp<long long>(lowest - kCompareRows - 2LL * shift_ - kReadSlack, 0, height_ - 1));
        last = static_cast<int>(std::clamp<long long>(std::max<long long>(geometry.cursor_row, expected + 1), 0, height_ - 1));
    }
    const auto holds_cursor = [&] {
        return geometry.cursor_row >= picture_.first && geometry.cursor_row < picture_.first + picture_.count();
    };
    if (!ReadPicture(first, last)) return false;
    std::optional<Placement> place = FindByMark();
    if (!place && !whole_) {
        if (!ReadPicture(0, last)) return false;
        place = FindByMark();
    }
    // A short read (the buffer shrank between the two calls): nothing this time, the next look reads again.
    if (!holds_cursor()) return true;
    if (!place && !resized) place = FindStill(geometry);
    if (!place) place = FindByText();
    if (!place) place = FindCleared(geometry);
    if (!holds_cursor()) return true;
    if (!place) place = Lost(geometry, text);

    bool copied = false;
    if (place) {
        const bool measured = top_number_ && !resized && (place->how == Place::kByMark || place->how == Place::kByText);
        shift_ = measured ? static_cast<int>(std::clamp<long long>(place->top_number - *top_number_, 0, height_)) : 0;
        AdoptMarks(place->top_number);
        copied = CopyRows(*place, geometry, text);
        top_number_ = place->top_number;
    } else {
        top_number_.reset();
    }
    last_cursor_row_ = geometry.cursor_row;
    cursor.column = geometry.cursor_column;
    cursor.text = picture_.rows[static_cast<std::size_t>(geometry.cursor_row - picture_.first)];
    if (place && NeedsMark(copied)) PlaceMark(geometry, place->top_number);
    return true;
}

void ConsoleFollower::TakeCursorRow(const CursorRow& cursor, bool include_blank, std::string& text) {
    std::string visible;
    AppendFinishedRow(cursor.text, visible);
    if (visible == "\r" && !include_blank) return;
    text += visible;
    // The cursor's row is the one below the last finished row when the last look found its place.
    Appended(top_number_ ? std::optional<long long>(*top_number_ + last_cursor_row_) : std::nullopt, false,
             visible.size() - 1);
}

}  // namespace zivrel
