// The prompt test on any console row, untrimmed and trimmed, against its definition written with
// std::string: a colon at position 1 and '>' as the last character above space.
#include "build/prompt.h"
#include "fuzz_support.h"
#include "text/text.h"

using namespace zivrel;
using namespace zivrel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ExactText row(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string expected_row = TrimmedRow(row.str());
    const bool expected = expected_row.size() >= 2 && expected_row.substr(1, 1) == ":" &&
                          expected_row.ends_with('>');

    auto trimmed = ExactBuffer(row.length + 1);
    const std::size_t kept = TrimRowCopy(row.get(), trimmed.get());
    FUZZ_CHECK(kept == expected_row.size());
    FUZZ_CHECK(std::string(trimmed.get()) == expected_row);
    const ExactText exact(trimmed.get());

    FUZZ_CHECK(IsPromptRow(row.get(), kept) == expected);
    FUZZ_CHECK(IsPromptRow(exact.get(), kept) == expected);
    return 0;
}
