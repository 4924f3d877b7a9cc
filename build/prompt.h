// Recognises a command interpreter waiting at its prompt, from the console row the cursor stands on.
#pragma once

#include <cstddef>

namespace zivrel {

// True when the cursor's row reads like a prompt that waits for input: its last character above
// space is '>' and the cursor stands after it, with only blanks between the two (as in "C:\proj>_",
// "[C:\proj]>_" or "C:\proj> _"). row holds length characters (no terminator needed); cursor_column
// is the cursor's column in that row.
//
// A program that prints such a text without a line break looks the same: the caller must also know
// that only command interpreters are running.
bool IsWaitingAtPrompt(const char* row, std::size_t length, std::size_t cursor_column);

}  // namespace zivrel
