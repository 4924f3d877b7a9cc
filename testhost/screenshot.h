// A picture of a window as it is on screen, saved as a 24-bit BMP file.
#pragma once

#include <string>

#include "testhost/win.h"

namespace testhost {

// Repaints window and its children, then saves what they show. Returns false with error set.
bool SaveScreenshot(HWND window, const std::string& path, std::string& error);

}  // namespace testhost
