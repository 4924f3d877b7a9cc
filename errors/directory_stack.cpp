// The bounded stack of directories that make's "Leaving directory" lines return to.
#include "errors/directory_stack.h"

#include <utility>

namespace zivrel {

void DirectoryStack::Push(std::string directory) {
    // A runaway log must not grow without bound; the innermost levels are the ones still to unwind.
    if (saved_.size() >= kMaxDepth) saved_.pop_front();
    saved_.push_back(std::move(directory));
}

std::optional<std::string> DirectoryStack::Pop() {
    if (saved_.empty()) return std::nullopt;
    std::string directory = std::move(saved_.back());
    saved_.pop_back();
    return directory;
}

}  // namespace zivrel
