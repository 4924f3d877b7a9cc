// The ANSI code page's encoder: the portable table for 1252, the system's conversion otherwise.
#include "host/ansi_encoder.h"

#include <windows.h>

namespace zivrel {
namespace {

bool EncodeWithSystem(char32_t code_point, std::string& out) {
    wchar_t wide[2];
    int units = 1;
    // Code points above U+FFFF need a surrogate pair: U+1F600 leaves offset 0xF600, whose top bits
    // give 0xD83D and low ten bits 0xDE00.
    if (code_point >= 0x10000) {
        const char32_t offset = code_point - 0x10000;
        wide[0] = static_cast<wchar_t>(0xD800 + (offset >> 10));
        wide[1] = static_cast<wchar_t>(0xDC00 + (offset & 0x3FF));
        units = 2;
    } else {
        wide[0] = static_cast<wchar_t>(code_point);
    }
    char bytes[8];
    BOOL used_default = FALSE;
    const int length =
        WideCharToMultiByte(CP_ACP, 0, wide, units, bytes, static_cast<int>(sizeof bytes), nullptr, &used_default);
    // A best-fit substitute passes, but a character the page can only replace by its default is
    // refused, with out left unchanged.
    if (length <= 0 || used_default) return false;
    out.append(bytes, static_cast<std::size_t>(length));
    return true;
}

}  // namespace

AnsiEncoder ProcessAnsiEncoder() {
    switch (GetACP()) {
        case 1252:
            return EncodeCp1252;
        case CP_UTF8:
            // EncodeWithSystem could not serve here: WideCharToMultiByte rejects a used-default
            // pointer for UTF-8.
            return nullptr;
        default:
            return EncodeWithSystem;
    }
}

}  // namespace zivrel
