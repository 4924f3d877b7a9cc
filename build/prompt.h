// Recognises the command prompt row that a console shows when the build's command has finished.
#pragma once

#include <cstddef>

namespace zivrel {

// A prompt row has a colon at position 1 and a '>' as its last character above space, as in
// "C:\proj>". row is the console row (trimmed or not); kept_length is its length without trailing
// blanks, as TrimRowCopy returns it.
bool IsPromptRow(const char* row, std::size_t kept_length);

}  // namespace zivrel
