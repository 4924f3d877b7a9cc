// Shared by the fuzz targets: splitting an input into arguments, exact-size copies and the check that
// turns a broken invariant into a crash libFuzzer keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zivrel::fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "FUZZ CHECK FAILED %s:%d: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                   \
    do {                                                                        \
        if (!(condition)) ::zivrel::fuzz::Fail(__FILE__, __LINE__, #condition); \
    } while (0)

// The input's lines, as views into the input itself (libFuzzer's copy is exactly its size, so an
// over-read of the last one is reported). Lines past the last read as empty.
class Arguments {
public:
    Arguments(const std::uint8_t* data, std::size_t size) {
        std::string_view all(reinterpret_cast<const char*>(data), size);
        std::size_t start = 0;
        while (start <= all.size()) {
            const std::size_t end = all.find('\n', start);
            if (end == std::string_view::npos) {
                lines_.push_back(all.substr(start));
                break;
            }
            lines_.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    std::string_view operator[](std::size_t i) const { return i < lines_.size() ? lines_[i] : std::string_view(); }
    std::size_t Count() const { return lines_.size(); }

private:
    std::vector<std::string_view> lines_;
};

// A zero-terminated copy of text (cut at its first terminator) in a heap block of exactly its length
// plus one, so that AddressSanitizer reports any access beyond it.
struct ExactText {
    explicit ExactText(std::string_view text) {
        const std::size_t nul = text.find('\0');
        if (nul != std::string_view::npos) text = text.substr(0, nul);
        length = text.size();
        bytes = std::make_unique<char[]>(length + 1);
        if (length > 0) std::memcpy(bytes.get(), text.data(), length);
        bytes[length] = '\0';
    }
    char* get() const { return bytes.get(); }
    std::string str() const { return std::string(bytes.get()); }
    std::unique_ptr<char[]> bytes;
    std::size_t length = 0;
};

// A destination of exactly size bytes (none at all for 0), filled so that a missing terminator shows.
inline std::unique_ptr<char[]> ExactBuffer(std::size_t size) {
    auto buffer = std::make_unique<char[]>(size);
    if (size > 0) std::memset(buffer.get(), '~', size);
    return buffer;
}

// A console row without its trailing blanks, every byte 1 to 32 counting as one (0 cannot occur in a
// zero-terminated row; 128 to 255 are characters).
inline std::string TrimmedRow(std::string row) {
    static const std::string blanks = [] {
        std::string all;
        for (int c = 1; c <= 32; ++c) all += static_cast<char>(c);
        return all;
    }();
    row.erase(row.find_last_not_of(blanks) + 1);  // npos + 1 is 0: nothing above space leaves nothing
    return row;
}

inline bool Contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

}  // namespace zivrel::fuzz
