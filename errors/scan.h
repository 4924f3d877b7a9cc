// Reads the output window back after a build and hands each recognised error to the marking.
#pragma once

namespace zivrel {

// Scans every line present in the output window: with an error-pattern setting through the pattern
// recogniser, otherwise as make's output, following its directory changes in the process's current
// directory (which stays changed). Starts a fresh error list and terminates it.
void ScanBuildOutput();

// One line of make's output: enters or leaves a directory, or marks the error it reports.
void ParseMakeLine(const char* line, int output_line);

}  // namespace zivrel
