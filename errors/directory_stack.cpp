// The bounded stack of the directories make has entered.
#include "errors/directory_stack.h"

#include <utility>

#include "text/ascii.h"

namespace zivrel {
namespace {

using ascii::IsSeparator;

char Fold(char c) {
    if (c == '/') return '\\';
    return ascii::ToLower(c);
}

std::string_view WithoutTrailingSeparators(std::string_view path) {
    while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
    return path;
}

}  // namespace

bool SamePath(std::string_view a, std::string_view b) {
    a = WithoutTrailingSeparators(a);
    b = WithoutTrailingSeparators(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) return false;
    }
    return true;
}

void DirectoryStack::Start(std::string start) {
    start_ = std::move(start);
    entries_.clear();
}

void DirectoryStack::Enter(std::string path, bool entered) {
    // A runaway log must not grow without bound; the innermost levels are the ones still to unwind.
    if (entries_.size() >= kMaxDepth) entries_.pop_front();
    entries_.push_back(Entry{std::move(path), entered});
}

void DirectoryStack::Leave(std::string_view path) {
    if (entries_.empty()) return;
    // Parallel makes interleave their lines: the directory left need not be the innermost one.
    for (auto it = entries_.end(); it != entries_.begin();) {
        --it;
        if (SamePath(it->path, path)) {
            entries_.erase(it);
            return;
        }
    }
    entries_.pop_back();
}

}  // namespace zivrel
