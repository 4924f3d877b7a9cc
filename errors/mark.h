// Links an error's output line with its source line, bringing the source file's editor forward.
#pragma once

#include <windows.h>

namespace zivrel {

// Resolves name against the current directory, brings its editor forward (selecting its tab, or
// asking the host to open it) and links the two lines. A missing file, a directory, a path too long,
// a file whose editor cannot be found, a source line that is negative or past the file's last line, or
// an editor that is not a code editor ends it silently; for a source line that the file does not have,
// the file is still brought forward. True when name is a file that exists.
bool MarkError(const char* name, int source_line, int output_line);

// Selects the highest-indexed tab whose file path equals path, letter case ignored, and makes it the
// active editor. Returns its MDI child, or -1 (as a window value) when no tab holds the path.
HWND ActivateFileTab(const char* path);

// Makes the selected tab's editor the active editor and tells the host's windows about it.
void ActivateSelectedTab();

}  // namespace zivrel
