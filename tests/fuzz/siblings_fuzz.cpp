// The directory stack's sibling rule against a brute-force one over a stack kept here: after any mix of
// entering and leaving directories (nested, sibling, the same folder in other spellings, levels of
// nested makes, more than the stack keeps), HeldBySiblings says whether two entered directories not
// yet left, not nested in one another, both hold the name; it asks about an entry's folder at most
// once, and not at all when no two entries are siblings.
// Input: two bytes an operation: the first picks it (enter, enter one that could not be entered, leave,
// ask) and the level, the second the path (see PathFor) or, for an ask, which paths hold the name.
#include "fuzz_support.h"
#include "errors/directory_stack.h"

#include <map>

using namespace zivrel;
using namespace zivrel::fuzz;

namespace {

// Up to three components of {a, b, ab, A} below C:, with '/' or '\' between and maybe one at the end:
// nested, sibling and same folders, spelled differently.
std::string PathFor(unsigned char choice) {
    static const char* const kParts[] = {"a", "b", "ab", "A"};
    const int depth = 1 + choice % 3;
    std::string path = "C:";
    unsigned bits = choice / 3u;
    for (int i = 0; i < depth; ++i) {
        path += (bits & 1) != 0 ? "/" : "\\";
        path += kParts[(bits >> 1) % 4];
        bits = bits * 7 + 3;  // another part for the next component
    }
    if (choice % 5 == 0) path += "\\";
    return path;
}

// A path as one spelling: '/' as '\', ASCII letters in lower case, no separator at the end.
std::string Canonical(std::string_view path) {
    std::string out;
    for (char c : path) out += c == '/' ? '\\' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

bool ReferenceWithin(std::string_view inner, std::string_view outer) {
    const std::string i = Canonical(inner), o = Canonical(outer);
    return i.compare(0, o.size(), o) == 0 && (i.size() == o.size() || (i.size() > o.size() && i[o.size()] == '\\'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DirectoryStack stack;
    stack.Start("C:\\");
    std::vector<DirectoryStack::Entry> reference;
    for (std::size_t at = 0; at + 1 < size; at += 2) {
        const unsigned char op = data[at];
        const unsigned char arg = data[at + 1];
        const int level = (op >> 2) % 4;
        switch (op % 4) {
            case 0:
            case 1: {
                const bool entered = op % 4 == 0;
                stack.Enter(PathFor(arg), entered, level);
                if (reference.size() >= DirectoryStack::kMaxDepth) reference.erase(reference.begin());
                reference.push_back({PathFor(arg), entered, level});
                break;
            }
            case 2: {
                const std::string path = PathFor(arg);
                stack.Leave(path);
                if (reference.empty()) break;
                std::size_t k = reference.size();
                while (k-- > 0 && Canonical(reference[k].path) != Canonical(path)) {
                }
                reference.erase(reference.begin() +
                                static_cast<std::ptrdiff_t>(k < reference.size() ? k : reference.size() - 1));
                break;
            }
            default: {
                // The name is in the folders whose path's choice has its bit set in arg.
                static const std::map<std::string, unsigned> first_choice = [] {
                    std::map<std::string, unsigned> firsts;
                    for (unsigned c = 256; c-- > 0;) firsts[PathFor(static_cast<unsigned char>(c))] = c;
                    return firsts;
                }();
                const auto holds_path = [arg](const std::string& path) {
                    const auto found = first_choice.find(path);
                    return found != first_choice.end() && ((arg >> (found->second % 8)) & 1) != 0;
                };
                std::map<std::string, int> asked;
                const bool got = stack.HeldBySiblings([&](const std::string& path) {
                    ++asked[path];
                    return holds_path(path);
                });
                bool siblings = false;
                bool expected = false;
                for (std::size_t i = 0; i < reference.size(); ++i) {
                    for (std::size_t j = i + 1; j < reference.size(); ++j) {
                        const auto& earlier = reference[i];
                        const auto& later = reference[j];
                        if (!earlier.entered || !later.entered || later.level > earlier.level) continue;
                        if (ReferenceWithin(earlier.path, later.path) || ReferenceWithin(later.path, earlier.path))
                            continue;
                        siblings = true;
                        if (holds_path(earlier.path) && holds_path(later.path)) expected = true;
                    }
                }
                FUZZ_CHECK(got == expected);
                if (!siblings) FUZZ_CHECK(asked.empty());
                for (const auto& [path, count] : asked) {
                    int entries = 0;
                    for (const auto& entry : reference) entries += entry.path == path ? 1 : 0;
                    FUZZ_CHECK(count <= entries);
                }
                break;
            }
        }
        FUZZ_CHECK(stack.Depth() == reference.size());
        FUZZ_CHECK((stack.Top() == nullptr) == reference.empty());
        if (stack.Top() != nullptr) {
            FUZZ_CHECK(stack.Top()->path == reference.back().path);
            FUZZ_CHECK(stack.Top()->entered == reference.back().entered);
            FUZZ_CHECK(stack.Top()->level == reference.back().level);
        }
    }
    return 0;
}
