// The bounded stack of the directories make has entered.
#include "errors/directory_stack.h"

#include <utility>
#include <vector>

#include "text/ascii.h"
#include "text/text.h"

namespace zivrel {

using ascii::IsSeparator;

bool SamePath(std::string_view a, std::string_view b) {
    a = TrimEnd(a, IsSeparator);
    b = TrimEnd(b, IsSeparator);
    if (a.size() != b.size()) return false;
    // Compared as text up to where they differ; there, only a separator of each kind may stand.
    std::size_t i = CommonLengthNoCase(a, b);
    while (i < a.size()) {
        if (!IsSeparator(a[i]) || !IsSeparator(b[i])) return false;
        ++i;
        i += CommonLengthNoCase(a.substr(i), b.substr(i));
    }
    return true;
}

bool PathWithin(std::string_view inner, std::string_view outer) {
    inner = TrimEnd(inner, IsSeparator);
    outer = TrimEnd(outer, IsSeparator);
    if (inner.size() < outer.size()) return false;
    if (!SamePath(inner.substr(0, outer.size()), outer)) return false;
    return inner.size() == outer.size() || IsSeparator(inner[outer.size()]);
}

void DirectoryStack::Start(std::string start) {
    start_ = std::move(start);
    entries_.clear();
    pairs_known_ = false;
}

void DirectoryStack::Enter(std::string path, bool entered, int level) {
    // A runaway log must not grow without bound; the innermost levels are the ones still to unwind.
    if (entries_.size() >= kMaxDepth) entries_.pop_front();
    entries_.push_back(Entry{std::move(path), entered, level});
    pairs_known_ = false;
}

bool DirectoryStack::HeldBySiblings(const std::function<bool(const std::string& path)>& holds) const {
    // Asked for every error line, changed only by directory lines: the pairs are kept between.
    if (!pairs_known_) {
        sibling_pairs_.clear();
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            for (std::size_t j = i + 1; j < entries_.size(); ++j) {
                const Entry& earlier = entries_[i];
                const Entry& later = entries_[j];
                if (earlier.entered && later.entered && later.level <= earlier.level &&
                    !PathWithin(later.path, earlier.path) && !PathWithin(earlier.path, later.path)) {
                    sibling_pairs_.emplace_back(i, j);
                }
            }
        }
        pairs_known_ = true;
    }
    if (sibling_pairs_.empty()) return false;
    enum class Held { kUnknown, kYes, kNo };
    std::vector<Held> held(entries_.size(), Held::kUnknown);
    const auto holds_at = [&](std::size_t i) {
        if (held[i] == Held::kUnknown) held[i] = holds(entries_[i].path) ? Held::kYes : Held::kNo;
        return held[i] == Held::kYes;
    };
    for (const auto& [earlier, later] : sibling_pairs_) {
        if (holds_at(earlier) && holds_at(later)) return true;
    }
    return false;
}

void DirectoryStack::Leave(std::string_view path) {
    if (entries_.empty()) return;
    pairs_known_ = false;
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
