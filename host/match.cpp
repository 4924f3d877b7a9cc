// Letter-case-blind comparison of a fixed number of bytes.
#include "host/match.h"

namespace zivrel {

int MatchNoCase(const char* a, const char* b, std::size_t count) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < count; ++i) {
        if (fold(a[i]) != fold(b[i])) return static_cast<int>(i + 1);
    }
    return 0;
}

}  // namespace zivrel
