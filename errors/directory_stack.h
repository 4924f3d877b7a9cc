// The directories make has entered, innermost last, so that each "Leaving directory" returns to the
// directory that was current before its matching "Entering directory ".
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace zivrel {

class DirectoryStack {
public:
    // Deeper nesting than this keeps the innermost levels: the outermost saved directory is dropped.
    static constexpr std::size_t kMaxDepth = 64;

    // Saves the directory that is current before entering another.
    void Push(std::string directory);

    // The directory to return to on leaving; none when nothing is saved.
    std::optional<std::string> Pop();

    std::size_t Depth() const { return saved_.size(); }
    void Clear() { saved_.clear(); }

private:
    std::deque<std::string> saved_;
};

}  // namespace zivrel
