// Follows a console's screen buffer while a build prints into it: which rows are new since the last
// look, also once the buffer is full and every new line shifts the others up, and which rows the build
// rewrote after they were copied.
//
// One model. Every row the follower has seen has a number in the order of the buffer's rows (the
// follower's own row 0 of a fresh console is number 0). Each look proves the number of the buffer's
// top row (how far the text moved since the last look), or finds it cannot, and then:
//   - rows below the last copied one (and above the cursor's) are new and are copied;
//   - a copied row among the kCompareRows above the last copied one whose text has changed was rewritten
//     by the build, and is copied once more, as a new row, with its new text (at most once a look);
//   - rows that scrolled off before they could be read are a gap, and one line says so where they were:
//     "at least N rows lost" when N is proven, "rows may be missing here" when it is not.
// The proof comes first from marks of the follower's own kept in cell attributes (never in characters:
// a mark that lands in the wrong row changes a colour, not the build's text), then from the copied rows'
// text, only where it fits exactly one place, then from a console that was really cleared. Nothing is
// guessed: without a proof the follower copies nothing twice and says that rows may be missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
};

// The cursor's row as the last look saw it, not trimmed.
struct CursorRow {
    std::string text;
    int column = 0;
};

// A row as the output window gets it: a NUL as a blank, a terminal's control sequences (colour,
// operating-system commands) left out, trailing blanks cut, then "\r". Every copied row goes through
// here, the one place where a row's final bytes are made.
void AppendFinishedRow(const std::string& row, std::string& text);

// The follower's marks. A mark is kMarkCells cells at the end of a row whose attributes hold, each,
// the bits kMarkBits (two of the console's grid-line bits and no reverse, underscore or double-width
// bit: an overline may set the horizontal grid bit, but no colour sequence sets the right vertical one) and one byte in the colour bits: three bytes of the mark's
// 24-bit id, high first, then a check byte (the three xor 0xA5). A mark is recognised in any column (a
// console made wider keeps it further left) and only with all four cells intact.
struct Mark {
    static constexpr int kCells = 4;
    static constexpr std::uint16_t kBits = 0x0400 | 0x1000;  // COMMON_LVB_GRID_HORIZONTAL | _RVERTICAL
    static constexpr std::uint16_t kHighMask = 0xFF00;
    static constexpr std::uint32_t kIdMask = 0xFFFFFF;

    static void Encode(std::uint32_t id, std::uint16_t cells[kCells]);
    // The id of a mark that starts at cells[0], when the kCells cells there are one.
    static std::optional<std::uint32_t> Decode(const std::uint16_t* cells);
};

class ConsoleFollower {
public:
    // Rows above the last copied one compared for rewrites; rows above them are final.
    static constexpr int kCompareRows = 64;
    // The copied rows' text that a look compares with the console when no mark is left: the last
    // kTextRows of them must stand in exactly one place.
    static constexpr int kTextRows = 16;

    static constexpr char kRowsMayBeMissing[] = "rows may be missing here";

    explicit ConsoleFollower(ConsoleSurface& console) : console_(console) {}

    // Starts on a cleared console whose cursor stands at the start of row 1, before the build runs:
    // row 0 is the follower's and counts as copied. False when the console's size cannot be read.
    bool Begin();

    // One look: appends to text the rows finished since the last look (the rows above the cursor's),
    // the rows rewritten since they were copied, and a line for each gap, each followed by "\r"; fills
    // cursor. False when the console cannot be read; the follower stays usable.
    bool Look(std::string& text, CursorRow& cursor);

    // Appends the cursor's row as the last row of the build (trimmed, followed by "\r") when
    // include_blank or when it holds anything above space. Call once, after a Look.
    void TakeCursorRow(const CursorRow& cursor, bool include_blank, std::string& text);

    // Gap lines written so far.
    int gaps() const { return gaps_; }
    // The console's height as the last look read it.
    int height() const { return height_; }

    // The longest row the output window's line read gives back whole (its 512-byte buffer).
    static constexpr int kLongestReadRow = 511;

    // A line appended (by Look and TakeCursorRow, the first line of the first Look being 0, each "\r"
    // ending one) that is a console row which filled the console's width (its last cell holds more
    // than a blank), directly followed by the line of the console row below it: a line longer than the
    // width went on there, and one that straddles the row's end reads whole only across the two.
    // Neither line is the follower's own (a gap line), a rewritten row copied again, or longer than
    // kLongestReadRow. A line that ends in a blank in the last column cannot be told from a shorter one
    // and is never one of these.
    struct FullWidthRow {
        std::size_t line;
        std::size_t length;       // its text's, without the "\r"
        std::size_t next_length;  // the next line's
    };
    // In increasing order of lines.
    const std::vector<FullWidthRow>& full_width_rows() const { return full_width_rows_; }
    // The lines appended so far.
    std::size_t lines() const { return lines_; }

private:
    // How a look found its place: by a mark, by nothing having moved, by the copied rows' text; or
    // a new start (a cleared console, a console of new rows only, a restart mark after a gap).
    enum class Place { kByMark, kStill, kByText, kCleared, kAllNew, kRestart };
    struct Anchored {
        std::uint32_t id;
        long long number;  // the number of the row that carries it
    };
    struct Pending {
        std::uint32_t id;
        long long top_number;  // the number of the buffer's top row at the read before the write
        int target;            // the row it was written to
        bool restart;          // written while lost: its row becomes the last copied one
    };
    // A look's proven (or, after a gap, decided) number of the picture's buffer row 0.
    struct Placement {
        Place how;
        long long top_number;
    };

    bool ReadPicture(int first, int last);
    bool ReadWhole();
    // The named steps of a look, tried in this order.
    std::optional<Placement> FindByMark();
    std::optional<Placement> FindStill(const ConsoleGeometry& geometry) const;
    std::optional<Placement> FindByText() const;
    std::optional<Placement> FindCleared(const ConsoleGeometry& geometry);
    std::optional<Placement> Lost(const ConsoleGeometry& geometry, std::string& text);

    // Marks seen in this look's picture become anchored (the row numbers they stand on are known now).
    void AdoptMarks(long long top_number);
    // Copies the rewritten and the new rows; true when there were new ones.
    bool CopyRows(const Placement& place, const ConsoleGeometry& geometry, std::string& text);
    // Writes a mark for the place top (the number of buffer row 0), or a restart mark without one.
    void PlaceMark(const ConsoleGeometry& geometry, std::optional<long long> top);
    bool NeedsMark(bool copied) const;
    void Remember(long long number, const std::string& row);
    void Gap(std::uint64_t proven, std::string& text);
    // Appends a row (AppendFinishedRow); number: its row number, or none for a row copied out of the
    // rows' order (rewritten).
    void Append(const std::string& row, std::optional<long long> number, std::string& text);
    // Counts a line appended: its row number (none for the follower's own lines and rows out of order),
    // whether the row filled the width, and its length without the "\r".
    void Appended(std::optional<long long> number, bool fills_width, std::size_t length);
    // True when the picture's row at index reads as the copied row's text.
    bool Same(const std::string& copied, int index) const;
    // True when a row of the picture above buffer row `below` reads as the copied row's text.
    bool Occurs(const std::string& copied, int below) const;
    int PictureIndex(long long number, long long top_number) const;

    ConsoleSurface& console_;
    int width_ = 0;
    int height_ = 0;
    ConsoleCells picture_;
    bool whole_ = false;  // the picture holds every row from the top to the cursor's (or below)

    long long last_number_ = 0;           // the last copied row
    std::deque<std::string> copied_;      // the last copied rows, trimmed, copied_.back() is last_number_
    std::optional<long long> top_number_;  // the number of buffer row 0 at the last look
    int last_cursor_row_ = 0;
    int shift_ = 0;  // rows the text moved between the last two looks
    int drift_ = 0;  // rows it moved between a look's read and its mark's write, last measured

    struct Seen {
        std::uint32_t id;
        int row;
    };
    std::vector<Seen> seen_;  // marks in the picture of the look under way
    std::vector<Anchored> anchored_;
    std::vector<Pending> pending_;
    std::uint32_t next_id_ = 1;
    bool lost_ = false;  // a gap line was written and the place is still to be found
    int gaps_ = 0;

    std::size_t lines_ = 0;  // lines appended so far
    // The last line appended, when it was a row that filled the width: its row number and length.
    std::optional<std::pair<long long, std::size_t>> full_before_;
    std::vector<FullWidthRow> full_width_rows_;
};

}  // namespace zivrel
