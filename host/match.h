// Letter-case-blind comparison of a fixed number of bytes, for the project type test.
#pragma once

#include <cstddef>

namespace zivrel {

// Compares exactly count bytes (count >= 1) of a and b, ASCII A-Z folded to a-z, without stopping at a
// terminator: both must hold count readable bytes. Returns 0 when all agree, else the 1-based position
// of the first disagreement.
int MatchNoCase(const char* a, const char* b, std::size_t count);

}  // namespace zivrel
