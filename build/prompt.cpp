// The prompt test on the cursor's row.
#include "build/prompt.h"

#include <string_view>

#include "text/text.h"

namespace zivrel {

bool IsWaitingAtPrompt(const char* row, std::size_t length, std::size_t cursor_column) {
    const std::string_view kept = TrimEnd(std::string_view(row, length));
    // The last character above space ends kept; everything after it is blank by construction.
    return !kept.empty() && kept.back() == '>' && cursor_column >= kept.size();
}

}  // namespace zivrel
