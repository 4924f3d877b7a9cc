// Heap copies of exactly the bytes a routine may read, so that AddressSanitizer reports a read one
// byte past them.
#pragma once

#include <cstring>
#include <memory>
#include <string>

namespace zivrel {

// text and its terminator: a writable zero-terminated copy, nothing after it.
inline std::unique_ptr<char[]> ExactCopy(const std::string& text) {
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

// Exactly bytes, no terminator: for routines given a count.
inline std::unique_ptr<char[]> ExactBytes(const std::string& bytes) {
    auto block = std::make_unique<char[]>(bytes.size());
    std::memcpy(block.get(), bytes.data(), bytes.size());
    return block;
}

}  // namespace zivrel
