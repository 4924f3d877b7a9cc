// The prompt test on the cursor's row.
#include "build/prompt.h"

namespace zivrel {

bool IsWaitingAtPrompt(const char* row, std::size_t length, std::size_t cursor_column) {
    std::size_t kept = length;
    while (kept > 0 && static_cast<unsigned char>(row[kept - 1]) <= ' ') --kept;
    // The last character above space is at kept - 1; everything after it is blank by construction.
    return kept > 0 && row[kept - 1] == '>' && cursor_column >= kept;
}

}  // namespace zivrel
