// Reads the output window back after a build and hands each recognised error to the marking.
#pragma once

#include <cstdint>
#include <vector>

namespace zivrel {

// Scans every line present in the output window. make's directory lines are followed in the process's
// current directory, whichever recogniser reads the error lines: the error-pattern setting's when it
// is set, otherwise make's own; on every way out of the scan the directory current when it began is
// current again. Each scan starts a fresh error list. A directory that cannot be entered shows the 588 box once per scan; after the scan,
// one output line names each such directory. block: the build's copy of the host's state block, whose
// error-pattern setting and project-open flag the scan reads and where an activation notes the active
// file. Returns the error list, the link ids in output order; the build hands it to the host.
std::vector<std::uint32_t> ScanBuildOutput(std::uint8_t* block);

}  // namespace zivrel
