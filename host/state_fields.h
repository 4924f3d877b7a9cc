// Bounded reads of the host's blocks: every text field is read up to its terminator or its capacity,
// whichever comes first, so a field the host left unterminated never runs into its neighbours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zivrel {

// The text of the field of capacity bytes at offset, within a block of block_size bytes: up to its
// terminator, or its first capacity - 1 characters when the host left it unterminated.
std::string_view FieldText(const std::uint8_t* block, std::size_t block_size, std::size_t offset, std::size_t capacity);

// The 32-bit little-endian word at offset.
inline std::uint32_t FieldWord(const std::uint8_t* block, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

inline void SetFieldWord(std::uint8_t* block, std::size_t offset, std::uint32_t value) {
    std::memcpy(block + offset, &value, sizeof value);
}

}  // namespace zivrel
