// The prompt test on any cursor row and column, against a reference written with std::string: the
// last character above space is '>' and the cursor is past it.
#include "build/prompt.h"
#include "fuzz_support.h"

#include <string>

using namespace zivrel;
using namespace zivrel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t column = data[0];
    const std::string row(reinterpret_cast<const char*>(data + 1), size - 1);
    auto exact = ExactBuffer(row.size() + 1);
    std::memcpy(exact.get(), row.data(), row.size());

    std::string above_space;  // the row without its trailing characters at or below space
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (static_cast<unsigned char>(row[i]) > ' ') above_space = row.substr(0, i + 1);
    }
    const bool expected = !above_space.empty() && above_space.back() == '>' && column >= above_space.size();
    FUZZ_CHECK(IsWaitingAtPrompt(exact.get(), row.size(), column) == expected);
    return 0;
}
