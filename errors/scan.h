// Reads the output window back after a build and hands each recognised error to the marking.
#pragma once

namespace zivrel {

// Scans every line present in the output window. make's directory lines are followed in the process's
// current directory (which stays changed), whichever recogniser reads the error lines: the
// error-pattern setting's when it is set, otherwise make's own. Starts a fresh error list and
// terminates it. A directory that cannot be entered shows the 588 box once per scan; after the scan,
// one output line names each such directory.
void ScanBuildOutput();

}  // namespace zivrel
