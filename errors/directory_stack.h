// The directories make is in, as its "Entering directory" and "Leaving directory" lines tell them:
// every directory entered, innermost last, and the one that was current before the first.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zivrel {

// True when a and b name the same path: '/' and '\' alike, ASCII letter case ignored, separators at
// the end ignored.
bool SamePath(std::string_view a, std::string_view b);

// True when inner is outer or a path below it, compared as SamePath compares.
bool PathWithin(std::string_view inner, std::string_view outer);

class DirectoryStack {
public:
    // Deeper nesting than this keeps the innermost levels: the outermost entry is dropped.
    static constexpr std::size_t kMaxDepth = 64;

    struct Entry {
        std::string path;      // as a full path
        bool entered = false;  // false: the directory could not be entered
        int level = 0;         // of the make that entered it (DirectoryLine::level)
    };

    // Forgets every entry; start is where make is before its first "Entering directory".
    void Start(std::string start);

    void Enter(std::string path, bool entered, int level = 0);

    // Removes the most recent entry that is the same path, or the innermost one when none is; with
    // no entries, nothing changes.
    void Leave(std::string_view path);

    // The innermost entry; null when make is back where it started.
    const Entry* Top() const { return entries_.empty() ? nullptr : &entries_.back(); }
    const std::string& StartDirectory() const { return start_; }

    // True when `holds` is true for two entered directories, of those entered and not yet left, that
    // are not nested in one another: siblings, which only makes running at once produce (make -j
    // without -O), so that a relative name found in both cannot be told to be either's. Nested means
    // one path lies within the other, or the later one was entered by a make of a deeper level (a
    // make that runs `make -C ../lib` nests lib in its own folder). holds(path) says whether the name
    // is in that directory; it is asked only when there are siblings, at most once per entry.
    bool HeldBySiblings(const std::function<bool(const std::string& path)>& holds) const;

    std::size_t Depth() const { return entries_.size(); }

private:
    std::string start_;
    std::deque<Entry> entries_;
    // The pairs of entries (earlier, later) that are siblings, worked out again after a change.
    mutable bool pairs_known_ = false;
    mutable std::vector<std::pair<std::size_t, std::size_t>> sibling_pairs_;
};

}  // namespace zivrel
