// Follows a console's screen buffer while a build prints into it: which rows are new since the last
// look, also once the buffer is full and every new line shifts the others up.
//
// The cursor stops telling how far the text moved once the buffer is full, so the follower writes a
// mark of its own into a row it has already copied (at the row's end, inside its width) and finds it
// again at the next look. Rows already copied are final: the mark destroys nothing that is still to
// be read. A write is a call of its own, and the text may move between the read before it and the
// write: a mark is trusted only once a later read shows it at the right distance from the mark
// before it. Until then the older mark, plus the number of rows copied after it, keeps the place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zivrel {

struct ConsoleGeometry {
    int width = 0;
    int height = 0;
    int cursor_column = 0;
    int cursor_row = 0;
};

// What the follower needs of a console. Coordinates are 0-based buffer rows and columns.
class ConsoleSurface {
public:
    virtual ~ConsoleSurface() = default;
    // The buffer's size and cursor; false when they cannot be read.
    virtual bool ReadGeometry(ConsoleGeometry& geometry) = 0;
    // Reads `count` whole rows of `width` characters from row `first`, as one consistent picture, into
    // out (replacing its content; out.size() then tells how many characters came). False on failure.
    virtual bool ReadRows(int first, int count, int width, std::string& out) = 0;
    // Writes text at (column, row) without moving the cursor. False on failure.
    virtual bool WriteAt(int row, int column, const std::string& text) = 0;
};

// The cursor's row as the last look saw it, marks taken out, not trimmed.
struct CursorRow {
    std::string text;
    int column = 0;
};

class ConsoleFollower {
public:
    // Characters a mark takes at the end of a row. A console narrower than twice this is followed
    // without marks (as if it never scrolled).
    static constexpr int kMarkLength = 12;

    explicit ConsoleFollower(ConsoleSurface& console) : console_(console) {}

    // Starts on a cleared console whose cursor stands at the start of row 1: row 0 carries the first
    // mark and counts as copied. False when the console's size cannot be read.
    bool Begin();

    // One look: appends to text the rows finished since the last look (the rows above the cursor's),
    // trimmed and each followed by "\r"; fills cursor. False when the console cannot be read; the
    // follower stays usable.
    bool Look(std::string& text, CursorRow& cursor);

    // Appends the cursor's row as the last row of the build (trimmed, followed by "\r") when
    // include_blank or when it holds anything above space. Call once, after a Look.
    void TakeCursorRow(const CursorRow& cursor, bool include_blank, std::string& text) const;

    // Rows that scrolled out of the buffer before they could be read, as a lower bound: once a mark
    // has scrolled off nothing counts exactly. 0 when none was lost.
    std::uint64_t lost_rows() const { return lost_rows_; }

    // Takes every mark (of any look) out of a row read from the console, leaving blanks.
    static void EraseMarks(std::string& row);

private:
    struct Mark {
        bool valid = false;
        std::uint32_t id = 0;
        int row = 0;              // where the last read saw it
        int copied_after = 0;     // rows copied after the marked row
    };

    static std::string MarkText(std::uint32_t id);
    // Row (in the picture, 0-based from first) whose text holds the mark, or -1.
    int FindMark(const std::string& picture, int first, int rows, std::uint32_t id) const;
    void AppendRow(const std::string& picture, int index, std::string& text) const;
    // The last rows copied, kept to find the place again by their text when every mark is gone.
    static constexpr std::size_t kRecentRows = 8;
    void Remember(const std::string& picture, int index);
    // True when the remembered rows stand in the picture ending with `row` (not all blank).
    bool RecentEndsAt(const std::string& picture, int first, int rows, int row) const;
    // The row of the picture where the remembered rows end, or -1.
    int FindRecent(const std::string& picture, int first, int rows) const;
    // Places a fresh mark on `row`, the last row copied, and adopts it once a read confirms it.
    void PlaceMark(int row);

    ConsoleSurface& console_;
    int width_ = 0;
    int height_ = 0;
    bool marks_usable_ = false;
    Mark mark_;
    int copied_from_top_ = 0;  // without a mark: rows from the top already copied
    std::uint32_t next_id_ = 1;
    std::uint64_t lost_rows_ = 0;
    std::string picture_;
    std::string verify_picture_;
    std::vector<std::string> recent_;
};

// Decides when a command interpreter waits at its prompt for good: the same processes, interpreters
// only, and the cursor after a prompt, at every look for kSettleMs and at least two looks. (A console
// program a build has just started may not have joined the console yet; it gets that long.)
class PromptWatch {
public:
    static constexpr std::uint64_t kSettleMs = 150;

    // clients: the console's processes other than the add-in's own, sorted; interpreters_only: each
    // of them is a command interpreter; at_prompt: the cursor's row reads as a prompt; now_ms: a
    // clock in milliseconds. True when the build is over.
    bool Update(const std::vector<std::uint32_t>& clients, bool interpreters_only, bool at_prompt,
                std::uint64_t now_ms);

private:
    bool seen_ = false;
    std::uint64_t since_ms_ = 0;
    std::vector<std::uint32_t> clients_;
};

}  // namespace zivrel
