// Follows a console's screen buffer while a build prints into it: which rows are new since the last
// look, also once the buffer is full and every new line shifts the others up, and which rows the build
// rewrote after they were copied.
//
// One model. Every row the follower has seen has a number in the order of the buffer's rows (the
// follower's own row 0 of a fresh console is number 0). Each look reads, finds the number of the
// buffer's top row, copies and marks:
//   - rows below the last copied one (and above the cursor's) are new and are copied;
//   - a copied row whose text has changed (among the kCompareRows above the last copied one, and those
//     the cursor went up to) was rewritten, and is copied again, as a new row, once its new state has
//     stood for kSettleMs; a block of copied rows that moved by k rows is a move, not k rewrites;
//   - rows that scrolled off or were cleared before they could be read are a gap, and one line says so
//     where they were: "at least N rows lost" when N is proven, else a line that says rows may be missing.
// The place is proven by marks of the follower's own kept in cell attributes (never in characters: a
// mark that lands in the wrong row changes a colour, not the build's text), every one still in the
// buffer remembered; or by the copied rows' text, where every copied row stands in its place and nothing
// can have scrolled, or where the last kTextRows fit one place that no repetition explains. Where it is
// not proven, one line stands and the follower copies from one of the places the text could be: the
// highest when they lie within kCompareRows (rows may repeat), else the lowest, and the end of a run of
// identical rows; a console the text fits nowhere is one of new rows only, or a cleared one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "errors/row_join.h"
#include "text/utf8_row.h"

namespace zivrel {

struct ConsoleGeometry {
    int width = 0;
    int height = 0;
    int cursor_column = 0;
    int cursor_row = 0;
};

// Rows of a console as one read gave them: each row's characters already in the ANSI code page (the
// trailing half of a double-width character left out, a character without an ANSI one as `?`, a NUL
// cell as a blank), and every cell's attribute, `width` a row.
struct ConsoleCells {
    int first = 0;  // buffer row of rows[0]
    int width = 0;
    std::vector<std::string> rows;
    std::vector<std::uint16_t> attributes;

    int count() const { return static_cast<int>(rows.size()); }
    const std::uint16_t* AttributesOf(int index) const {
        return attributes.data() + static_cast<std::size_t>(index) * static_cast<std::size_t>(width);
    }
};

// The double-width flags of a cell's attribute (COMMON_LVB_LEADING_BYTE, COMMON_LVB_TRAILING_BYTE).
inline constexpr std::uint16_t kLeadingHalf = 0x0100;
inline constexpr std::uint16_t kTrailingHalf = 0x0200;

// True when cell `column` of a row (attributes: the row's cells) is the second half of a double-width
// character: it carries the trailing-half flag and the cell before it the leading-half one. A trailing
// flag alone is an ordinary cell (a build can set it as a colour: SetConsoleTextAttribute(0x0207)).
inline bool IsTrailingHalf(const std::uint16_t* attributes, int column) {
    return (attributes[column] & kTrailingHalf) != 0 && column > 0 && (attributes[column - 1] & kLeadingHalf) != 0;
}

// One rectangle read of rows first .. first + count - 1 (as ConsoleSurface::ReadCells).
using RectangleRead = std::function<bool(int first, int count, ConsoleCells& out)>;

// Reads the rows through `read` so that each row holds its own cells where the console compacts a
// rectangle read (the legacy console host with a font that is not TrueType drops the trailing half of
// every double-width character and shifts the rest of the rectangle left, across rows): one read of
// the rectangle, then, when `compacts`, the rows from the first that holds a leading half on are read
// again one per call, where the shift stays inside its own row (its text is then right, and a mark
// at its end moves left, where it is still found). False when a read fails.
bool ReadRowsApart(const RectangleRead& read, int first, int count, bool compacts, ConsoleCells& out);

// What the follower needs of a console. Coordinates are 0-based buffer rows and columns.
class ConsoleSurface {
public:
    virtual ~ConsoleSurface() = default;
    // The buffer's size and cursor; false when they cannot be read.
    virtual bool ReadGeometry(ConsoleGeometry& geometry) = 0;
    // Reads rows first .. first + count - 1, `width` cells each, as one consistent picture, into out.
    // Fewer rows come when the buffer is shorter by now (a short read). False on failure.
    virtual bool ReadCells(int first, int count, int width, ConsoleCells& out) = 0;
    // Sets the attributes of `count` cells from (column, row), characters untouched. False on failure.
    virtual bool WriteAttributes(int row, int column, const std::uint16_t* attributes, int count) = 0;
    // True when, as far as can be told, the build has made another screen buffer the active one (what
    // it shows there is not in the one read).
    virtual bool AnotherBufferActive() { return false; }
};

// The cursor's row as the last look saw it, not trimmed.
struct CursorRow {
    std::string text;
    int column = 0;
};

// A row as the output window gets it: a NUL as a blank, a terminal's control sequences (colour,
// operating-system commands) left out, trailing blanks cut, a row a tool printed in UTF-8 converted
// with `encode` (text/utf8_row.h; null: left as it is), then "\r". Every copied row goes through here,
// the one place where a row's final bytes are made.
void AppendFinishedRow(const std::string& row, AnsiEncoder encode, std::string& text);

// The follower's marks. A mark is kMarkCells cells at the end of a row whose attributes hold, each,
// the bits kMarkBits (two of the console's grid-line bits and no reverse, underscore or double-width
// bit: an overline may set the horizontal grid bit, but no colour sequence sets the right vertical one) and one byte in
// the colour bits: three bytes of the mark's 24-bit id, high first, then a check byte (the three xor 0xA5). A mark is
// recognised in any column (a console made wider keeps it further left) and only with all four cells intact.
struct Mark {
    static constexpr int kCells = 4;
    static constexpr std::uint16_t kBits = 0x0400 | 0x1000;  // COMMON_LVB_GRID_HORIZONTAL | _RVERTICAL
    static constexpr std::uint16_t kHighMask = 0xFF00;
    static constexpr std::uint32_t kIdMask = 0xFFFFFF;

    static void Encode(std::uint32_t id, std::uint16_t cells[kCells]);
    // The id of a mark that starts at cells[0], when the kCells cells there are one.
    static std::optional<std::uint32_t> Decode(const std::uint16_t* cells);
};

// One read of rows of the console, and the number of each row once a look has placed it: the row text
// (trimmed), the raw cells and their attributes, by buffer row, and the buffer row of a row number.
class Picture {
public:
    // Takes what a read gave; rows it did not give (a short read) are not held.
    void Take(ConsoleCells&& cells);
    int first() const { return cells_.first; }
    int count() const { return cells_.count(); }
    int end() const { return cells_.first + cells_.count(); }  // one past the last buffer row held
    bool Holds(int row) const { return row >= first() && row < end(); }
    // Row text without trailing blanks or NULs; the raw cells; the attributes (width cells).
    const std::string& Text(int row) const { return text_[static_cast<std::size_t>(row - first())]; }
    const std::string& Raw(int row) const { return cells_.rows[static_cast<std::size_t>(row - first())]; }
    const std::uint16_t* Attributes(int row) const { return cells_.AttributesOf(row - first()); }
    // The number of buffer row 0, once placed; the buffer row of a row number (may lie outside the
    // picture or the buffer); whether the picture holds that row.
    void Place(long long top) { top_ = top; }
    long long top() const { return top_; }
    long long RowOf(long long number) const { return number - top_; }
    bool HoldsNumber(long long number) const {
        const long long row = RowOf(number);
        return row >= first() && row < end();
    }

private:
    ConsoleCells cells_;
    std::vector<std::string> text_;
    long long top_ = 0;
};

class ConsoleFollower {
public:
    // Rows above the last copied one compared for rewrites; rows above them are final.
    static constexpr int kCompareRows = 64;
    // The copied rows' text that a look compares with the console when no mark is left: the last
    // kTextRows of them, where they all fit (fewer at the buffer's top, where the rest scrolled off).
    static constexpr int kTextRows = 16;
    // A rewritten row is copied again once its new state has stood unchanged this long.
    static constexpr std::uint64_t kSettleMs = 500;

    // The lines that stand where rows may be missing. kRowsMayBeRepeated where the follower copied from
    // the highest place the copied text could be: rows may repeat there, or be missing.
    static constexpr char kRowsMayBeMissing[] = "rows may be missing here";
    static constexpr char kRowsMayBeRepeated[] = "rows may be missing or repeated here";
    static constexpr char kConsoleCleared[] = "the console was cleared: rows may be missing here";
    static constexpr char kOtherScreenBuffer[] =
        "the build wrote to another console screen buffer: what it showed there cannot be read";

    // now_ms: a clock in milliseconds, for kSettleMs; the follower asks it once a look. encode: the
    // ANSI code page's encoder for rows printed in UTF-8 (AppendFinishedRow; null: rows stay as read).
    ConsoleFollower(ConsoleSurface& console, std::function<std::uint64_t()> now_ms, AnsiEncoder encode)
        : console_(console), now_ms_(std::move(now_ms)), encode_(encode) {}

    // Starts on a cleared console whose cursor stands at the start of row 1, before the build runs:
    // row 0 is the follower's and counts as copied. False when the console's size cannot be read.
    bool Begin();

    // One look: appends to text the rows finished since the last look (the rows above the cursor's),
    // the rewritten rows whose new state has settled, and a line for each gap, each followed by "\r";
    // fills cursor. False when the console cannot be read; the follower stays usable.
    bool Look(std::string& text, CursorRow& cursor);

    // The end of the build, after its last Look: the rewritten rows not copied in their last state,
    // the cursor's row as the last row of the build (trimmed, followed by "\r") when include_blank or
    // when it holds anything above space, then the rows below the cursor that hold text and were not
    // copied (read once more; left out when that read fails). Call once.
    void Finish(const CursorRow& cursor, bool include_blank, std::string& text);

    // Gap lines written so far.
    int gaps() const { return gaps_; }
    // The console's height as the last look read it.
    int height() const { return height_; }

    // The longest row the output window's line read gives back whole (its 512-byte buffer).
    static constexpr int kLongestReadRow = 511;

    // A line appended (by Look and Finish, the first line of the first Look being 0, each "\r" ending
    // one) that is a console row which filled the console's width (its last cell holds more than a
    // blank), directly followed by the line of the console row below it: a line longer than the width
    // went on there, and one that straddles the row's end reads whole only across the two. Neither line
    // is the follower's own (a gap line), a rewritten row copied again, or longer than kLongestReadRow.
    // A line that ends in a blank in the last column cannot be told from a shorter one and is never one
    // of these. In increasing order of lines; the scan reads them so (errors/row_join.h).
    const std::vector<StraddledRow>& full_width_rows() const { return full_width_rows_; }
    // The lines appended so far.
    std::size_t lines() const { return lines_; }

private:
    // How a look found its place. Proven: by a mark, or by the copied rows' text fitting one place.
    // Decided without proof (a line stands there): a cleared console, a console of new rows only,
    // a place chosen among several the text fits.
    enum class Place { kByMark, kByText, kCleared, kAllNew, kChosen };
    struct Placement {
        Place how;
        long long top;               // the number of buffer row 0
        const char* line = nullptr;  // the line that stands before the new rows, if any
    };
    struct Pending {
        std::uint32_t id;
        long long top;  // the number of buffer row 0 at the read before the write
        int target;     // the row it was written to
    };
    struct Seen {
        std::uint32_t id;
        int row;
    };
    struct Rewrite {
        std::string text;     // the state seen last
        std::uint64_t since;  // when it was first seen
    };
    // Where the copied rows' text fits a whole picture: the buffer rows where the last copied row
    // could stand, highest first.
    struct Fits {
        std::vector<int> rows;
        bool proof = false;         // one full fit of text, which no repetition could explain
        bool could_be_off = false;  // the text repeats: its true place may have scrolled off
        bool one_run = false;       // the block is one row repeated and every fit lies in one run of it
    };

    bool Read(int first, int last);
    // The find steps: each only looks at the picture and what was copied.
    void FindMarks();
    std::optional<long long> PlaceByMarks() const;
    Fits FitText(const ConsoleGeometry& geometry, bool resized) const;
    bool LooksCleared(const ConsoleGeometry& geometry) const;
    bool MarksErased() const;
    // True when the copied rows at and above buffer row `row` stand there if buffer row 0 is number top.
    bool TextAgrees(long long top, int row) const;
    Placement Decide(const ConsoleGeometry& geometry, bool resized) const;

    // Marks seen in this look's picture become anchored at the numbers the placement gives them.
    void AdoptMarks(long long top);
    // The rewritten rows, the gap line and the new rows; true when there were new rows.
    bool CopyRows(const Placement& place, const ConsoleGeometry& geometry, bool compare, std::string& text);
    void CompareRewrites(const ConsoleGeometry& geometry, std::uint64_t now, std::string& text);
    void FlushRewrites(std::string& text);
    void PlaceMark(const ConsoleGeometry& geometry, long long top);
    bool NeedsMark(bool copied) const;
    void Remember(long long number, const std::string& row);
    void Line(const char* line, std::string& text);
    // Appends a row (AppendFinishedRow); number: its row number, or none for a row copied out of the
    // rows' order (a rewritten row's new state).
    void Append(const std::string& row, std::optional<long long> number, std::string& text);
    // Counts a line appended: its row number (none for the follower's own lines and rows out of order),
    // whether the row filled the width, and its length without the "\r".
    void Appended(std::optional<long long> number, bool fills_width, std::size_t length);
    const std::string* Copied(long long number) const;
    long long FirstKept() const { return last_number_ - static_cast<long long>(copied_.size()) + 1; }
    // True when the picture's row reads as the copied row's text.
    bool Same(const std::string& copied, int row) const;

    ConsoleSurface& console_;
    std::function<std::uint64_t()> now_ms_;
    AnsiEncoder encode_;
    int width_ = 0;
    int height_ = 0;
    Picture picture_;
    bool whole_ = false;  // the picture holds every row of the buffer from row 0

    long long last_number_ = 0;            // the last copied row
    std::deque<std::string> copied_;       // the copied rows, trimmed, copied_.back() is last_number_
    std::optional<long long> top_number_;  // the number of buffer row 0 at the last look
    int last_cursor_row_ = 0;
    int shift_ = 0;                        // rows the text moved between the last two looks
    int drift_ = 0;                        // rows it moved between a look's read and its mark's write, last measured
    std::optional<long long> watch_from_;  // the highest row the cursor stood on above the last copied one
    long long compare_floor_ = 0;          // rows numbered below it are not compared for rewrites
    bool told_other_buffer_ = false;
    bool line_last_ = false;     // the last thing appended was a gap line
    std::string standing_line_;  // that line, while line_last_

    std::vector<Seen> seen_;                       // marks in the picture of the look under way
    std::map<std::uint32_t, long long> anchored_;  // every mark of ours still in the buffer, and its row's number
    std::vector<Pending> pending_;
    std::map<long long, Rewrite> rewrites_;  // rewritten copied rows whose new state has not settled yet
    std::uint32_t next_id_ = 1;
    int gaps_ = 0;

    std::size_t lines_ = 0;  // lines appended so far
    // The last line appended, when it was a row that filled the width: its row number and length.
    std::optional<std::pair<long long, std::size_t>> full_before_;
    std::vector<StraddledRow> full_width_rows_;
};

}  // namespace zivrel
