// The prompt-row test.
#include "build/prompt.h"

namespace zivrel {

bool IsPromptRow(const char* row, std::size_t kept_length) {
    // Position 1 must exist before the last character, so "C:" alone is no prompt.
    return kept_length >= 2 && row[1] == ':' && row[kept_length - 1] == '>';
}

}  // namespace zivrel
