// Test names that show their parameters: bytes outside printable ASCII appear as \xHH.
#pragma once

#include <string>

namespace zivrel {

inline std::string Visible(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

}  // namespace zivrel
