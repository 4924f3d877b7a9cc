// Bounded reads of the host's blocks.
#include "host/state_fields.h"

namespace zivrel {

std::string_view FieldText(const std::uint8_t* block, std::size_t block_size, std::size_t offset,
                           std::size_t capacity) {
    if (offset >= block_size || capacity == 0) return {};
    if (capacity > block_size - offset) capacity = block_size - offset;
    const char* start = reinterpret_cast<const char*>(block + offset);
    const void* end = std::memchr(start, 0, capacity);
    // A field of capacity bytes holds at most capacity - 1 characters and its terminator.
    const std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - start) : capacity - 1;
    return {start, length};
}

}  // namespace zivrel
