// The console follower and the prompt watch.
#include "build/console_follow.h"

#include "text/text.h"
#include "text/utf8_row.h"

#include <algorithm>
#include <cstring>

namespace zivrel {
namespace {

// A mark reads as: unit separator, "Zv", eight hex digits of its id, unit separator. No build prints
// that at the end of a row.
constexpr char kMarkEdge = '\x1f';
constexpr int kMarkDigits = 8;
// How far above the last mark's place a look starts reading; further only when the mark is not there.
constexpr int kSearchSlack = 64;
// Tries at placing a confirmed mark in one look; the text rarely moves twice in a row.
constexpr int kMarkAttempts = 8;


bool IsMarkAt(const char* p) {
    if (p[0] != kMarkEdge || p[1] != 'Z' || p[2] != 'v' || p[3 + kMarkDigits] != kMarkEdge) return false;
    for (int i = 0; i < kMarkDigits; ++i) {
        const char c = p[3 + i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

std::string ConsoleFollower::MarkText(std::uint32_t id) {
    static const char digits[] = "0123456789abcdef";
    std::string text(kMarkLength, kMarkEdge);
    text[1] = 'Z';
    text[2] = 'v';
    for (int i = 0; i < kMarkDigits; ++i) text[3 + i] = digits[(id >> (4 * (kMarkDigits - 1 - i))) & 0xf];
    return text;
}

void ConsoleFollower::EraseMarks(std::string& row) {
    if (row.size() < static_cast<std::size_t>(kMarkLength)) return;
    for (std::size_t at = row.find(kMarkEdge); at != std::string::npos && at + kMarkLength <= row.size();
         at = row.find(kMarkEdge, at + 1)) {
        if (IsMarkAt(row.data() + at)) {
            std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(at), kMarkLength, ' ');
            at += kMarkLength - 1;
        }
    }
}

int ConsoleFollower::FindMark(const std::string& picture, int first, int rows, std::uint32_t id) const {
    const std::string mark = MarkText(id);
    for (int r = 0; r < rows; ++r) {
        const std::size_t start = static_cast<std::size_t>(r) * static_cast<std::size_t>(width_);
        if (start + static_cast<std::size_t>(width_) > picture.size()) break;
        // Marks stand at the row's end; a console that was made wider keeps them further left.
        const char* row = picture.data() + start;
        const void* found = nullptr;
        for (const char* p = row; p + kMarkLength <= row + width_;) {
            found = std::memchr(p, kMarkEdge, static_cast<std::size_t>(row + width_ - p));
            if (found == nullptr) break;
            const char* at = static_cast<const char*>(found);
            if (at + kMarkLength <= row + width_ && std::memcmp(at, mark.data(), kMarkLength) == 0) return first + r;
            p = at + 1;
        }
    }
    return -1;
}

namespace {

// A row as the output window shows it: without a terminal's control sequences (colour), which the
// console stores as text when it does not interpret them, without trailing blanks, and in the ANSI
// code page also when the tool printed it in UTF-8.
void AppendVisible(std::string row, std::string& text) {
    row.push_back('\0');
    const std::size_t length = StripEscapeSequences(row.data());
    std::size_t kept = std::min(length, row.size() - 1);
    while (kept > 0 && static_cast<unsigned char>(row[kept - 1]) <= ' ') --kept;
    row.resize(kept);
    AnsiFromUtf8Row(row, RowEncoder());
    text += row;
    text += '\r';
}

}  // namespace

void ConsoleFollower::AppendRow(const std::string& picture, int index, std::string& text) const {
    std::string row = picture.substr(static_cast<std::size_t>(index) * static_cast<std::size_t>(width_),
                                     static_cast<std::size_t>(width_));
    EraseMarks(row);
    AppendVisible(std::move(row), text);
}

bool ConsoleFollower::Begin() {
    ConsoleGeometry geometry;
    if (!console_.ReadGeometry(geometry) || geometry.width <= 0 || geometry.height <= 1) return false;
    width_ = geometry.width;
    height_ = geometry.height;
    marks_usable_ = width_ >= 2 * kMarkLength;
    mark_ = Mark{};
    copied_from_top_ = 1;
    lost_rows_ = 0;
    if (!marks_usable_) return true;
    const std::uint32_t id = next_id_++;
    // Without it the rows are counted from the top until a later mark holds.
    if (console_.WriteAt(0, width_ - kMarkLength, MarkText(id))) mark_ = Mark{true, id, 0, 0};
    return true;
}

bool ConsoleFollower::Look(std::string& text, CursorRow& cursor) {
    ConsoleGeometry geometry;
    if (!console_.ReadGeometry(geometry) || geometry.width <= 0 || geometry.height <= 0) return false;
    if (geometry.width != width_ || geometry.height != height_) {
        // Resized (the build ran `mode`): the old mark is looked for anywhere; without it, a new start.
        width_ = geometry.width;
        height_ = geometry.height;
        marks_usable_ = width_ >= 2 * kMarkLength;
        mark_.row = 0;
    }
    const int cursor_row = std::clamp(geometry.cursor_row, 0, height_ - 1);

    cursor = CursorRow{};
    int first = mark_.valid ? std::max(0, std::min(mark_.row, cursor_row) - kSearchSlack) : 0;
    int rows = cursor_row - first + 1;
    if (!console_.ReadRows(first, rows, width_, picture_)) return false;
    // A short read: the buffer changed size between the two calls. Nothing is copied this time.
    if (picture_.size() < static_cast<std::size_t>(rows) * static_cast<std::size_t>(width_)) return true;

    int copy_from = copied_from_top_;
    if (mark_.valid) {
        int found = FindMark(picture_, first, rows, mark_.id);
        if (found < 0 && first > 0) {
            first = 0;
            rows = cursor_row + 1;
            if (!console_.ReadRows(first, rows, width_, picture_)) return false;
            if (picture_.size() < static_cast<std::size_t>(rows) * static_cast<std::size_t>(width_)) return true;
            found = FindMark(picture_, first, rows, mark_.id);
        }
        if (found < 0) {
            // A burst (one write of hundreds of rows) can push the mark off before a newer one was
            // confirmed: the last rows copied, found again by their text, keep the place then.
            const int last = FindRecent(picture_, first, rows);
            if (last >= 0) {
                mark_ = Mark{};
                copied_from_top_ = 0;
                copy_from = last + 1;
                found = -2;
            }
        }
        if (found >= 0) {
            mark_.row = found;
            copy_from = found + 1 + mark_.copied_after;
        } else if (found == -1) {
            // Gone: either the buffer was cleared (`cls`; the cursor then stands above the last row) and
            // this is a new start, or it scrolled off, and with it rows nobody read.
            if (cursor_row >= height_ - 1) lost_rows_ += 1;
            mark_ = Mark{};
            copied_from_top_ = 0;
            copy_from = 0;
        }
    } else if (cursor_row >= height_ - 1) {
        // No mark on a full buffer: the rows at the top are no longer the first ones.
        const int last = FindRecent(picture_, first, rows);
        if (last >= 0) copy_from = last + 1;
    }
    // Rows already copied can still be in the picture when more were copied after the mark than the
    // cursor has passed since (the build moved its cursor up); nothing is copied twice.
    const int copy_to = cursor_row - 1;
    for (int r = copy_from; r <= copy_to; ++r) {
        AppendRow(picture_, r - first, text);
        Remember(picture_, r - first);
    }

    cursor.column = geometry.cursor_column;
    cursor.text = picture_.substr(static_cast<std::size_t>(cursor_row - first) * static_cast<std::size_t>(width_),
                                  static_cast<std::size_t>(width_));
    EraseMarks(cursor.text);

    if (copy_to >= copy_from) {
        if (mark_.valid) {
            mark_.copied_after += copy_to - copy_from + 1;
        } else {
            copied_from_top_ = copy_to + 1;
        }
        PlaceMark(copy_to);
    }
    return true;
}

void ConsoleFollower::PlaceMark(int row) {
    if (!marks_usable_) return;
    // Confirm each new mark by one read that also holds the old one: both move together, so their
    // distance is exact within one picture. A mark that landed elsewhere (the text moved between the
    // read and the write) sits in a row not yet copied, where it is erased like every mark when that
    // row is copied; the same read tells where the intended row is now, and the next try goes there.
    // Until one is confirmed, the old mark keeps the place.
    int target = row;
    for (int attempt = 0; attempt < kMarkAttempts; ++attempt) {
        const std::uint32_t id = next_id_++;
        if (!console_.WriteAt(target, width_ - kMarkLength, MarkText(id))) return;
        const int lowest = std::min(target, height_ - 1);
        int top = mark_.valid ? std::max(0, std::min(mark_.row, lowest) - kSearchSlack) : 0;
        std::string& picture = verify_picture_;
        int rows = lowest - top + 1;
        if (!console_.ReadRows(top, rows, width_, picture)) return;
        int old_at = mark_.valid ? FindMark(picture, top, rows, mark_.id) : -1;
        if (mark_.valid && old_at < 0 && top > 0) {
            top = 0;
            rows = lowest + 1;
            if (!console_.ReadRows(top, rows, width_, picture)) return;
            old_at = FindMark(picture, top, rows, mark_.id);
        }
        const int at = FindMark(picture, top, rows, id);
        if (mark_.valid && old_at < 0) {
            // The old mark went off the top meanwhile. The new one counts when the rows above it read
            // as the rows just copied.
            if (at >= 0 && RecentEndsAt(picture, top, rows, at)) mark_ = Mark{true, id, at, 0};
            return;
        }
        if (mark_.valid) {
            mark_.row = old_at;
            const int intended = old_at + mark_.copied_after;
            if (at == intended) {
                mark_ = Mark{true, id, at, 0};
                return;
            }
            target = intended;
            continue;
        }
        // No older mark (a new start). While the buffer is not full nothing moves (rows shift only
        // when a line ends on the last row), so the mark is where it was written; otherwise the rows
        // above it must read as the rows just copied.
        if (at < 0) return;
        ConsoleGeometry geometry;
        const bool still = console_.ReadGeometry(geometry) && geometry.cursor_row < height_ - 1;
        if ((still && at == target) || RecentEndsAt(picture, top, rows, at)) mark_ = Mark{true, id, at, 0};
        return;
    }
}


void ConsoleFollower::Remember(const std::string& picture, int index) {
    std::string row = picture.substr(static_cast<std::size_t>(index) * static_cast<std::size_t>(width_),
                                     static_cast<std::size_t>(width_));
    EraseMarks(row);
    recent_.push_back(std::move(row));
    if (recent_.size() > kRecentRows) recent_.erase(recent_.begin());
}

bool ConsoleFollower::RecentEndsAt(const std::string& picture, int first, int rows, int row) const {
    // Compared without the mark's columns, where the last of them carries a mark by now.
    const std::size_t compare = static_cast<std::size_t>(width_ - kMarkLength);
    const int count = static_cast<int>(recent_.size());
    if (count < 2 || row - first < count - 1 || row - first >= rows) return false;
    bool any_text = false;
    for (int k = 0; k < count; ++k) {
        const std::size_t at = static_cast<std::size_t>(row - first - (count - 1 - k)) * static_cast<std::size_t>(width_);
        if (at + compare > picture.size()) return false;
        std::string seen = picture.substr(at, compare);
        EraseMarks(seen);
        if (seen.compare(0, compare, recent_[static_cast<std::size_t>(k)], 0, compare) != 0) return false;
        any_text = any_text || seen.find_first_not_of(' ') != std::string::npos;
    }
    return any_text;
}

int ConsoleFollower::FindRecent(const std::string& picture, int first, int rows) const {
    if (recent_.size() < kRecentRows) return -1;
    // The earliest place the run stands: rows repeated further down are then copied again rather
    // than skipped.
    for (int row = first; row < first + rows; ++row) {
        if (RecentEndsAt(picture, first, rows, row)) return row;
    }
    return -1;
}

void ConsoleFollower::TakeCursorRow(const CursorRow& cursor, bool include_blank, std::string& text) const {
    std::string visible;
    AppendVisible(cursor.text, visible);
    if (visible == "\r" && !include_blank) return;
    text += visible;
}

bool PromptWatch::Update(const std::vector<std::uint32_t>& clients, bool interpreters_only, bool at_prompt,
                         std::uint64_t now_ms) {
    const bool candidate = interpreters_only && at_prompt && !clients.empty();
    if (!candidate || !seen_ || clients != clients_) {
        seen_ = candidate;
        since_ms_ = now_ms;
        clients_ = clients;
        return false;
    }
    return now_ms - since_ms_ >= kSettleMs;
}

}  // namespace zivrel
