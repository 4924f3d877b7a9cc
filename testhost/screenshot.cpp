// Capturing a window into a 24-bit BMP file.
#include "testhost/screenshot.h"

#include <cstdint>
#include <fstream>

#include "testhost/convert.h"
#include "testhost/handles.h"

namespace testhost {

bool SaveScreenshot(HWND window, const std::string& path, std::string& error) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT bounds = {};
    GetWindowRect(window, &bounds);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    if (width <= 0 || height <= 0) {
        error = "the window has no area";
        return false;
    }

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as a BMP file stores it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t image_size = stride * static_cast<std::uint32_t>(height);
    info.bmiHeader.biSizeImage = image_size;

    WindowDc source(window, true);
    UniqueMemoryDc memory(CreateCompatibleDC(source.Get()));
    void* bits = nullptr;
    UniqueGdi<HBITMAP> bitmap(CreateDIBSection(source.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!source.Valid() || !memory || !bitmap || bits == nullptr) {
        error = "cannot make a bitmap for the screenshot: " + ErrorText(GetLastError());
        return false;
    }
    {
        Selection selected(memory.Get(), bitmap.Get());
        // The window's own DC shows what is painted, children included; PrintWindow is the fallback
        // where the screen cannot be read back.
        if (!BitBlt(memory.Get(), 0, 0, width, height, source.Get(), 0, 0, SRCCOPY) &&
            !PrintWindow(window, memory.Get(), 0)) {
            error = "cannot copy the window: " + ErrorText(GetLastError());
            return false;
        }
        GdiFlush();
    }

    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + image_size;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(static_cast<const char*>(bits), image_size);
    if (!out.flush()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace testhost
