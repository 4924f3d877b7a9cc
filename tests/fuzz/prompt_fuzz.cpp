// The prompt test on any console row, untrimmed and trimmed, against its definition: a colon at
// position 1 and '>' as the last character above space.
#include "build/prompt.h"
#include "fuzz_support.h"
#include "text/text.h"

using namespace zivrel;
using namespace zivrel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ExactText row(std::string_view(reinterpret_cast<const char*>(data), size));
    auto trimmed = ExactBuffer(row.length + 1);
    const std::size_t kept = TrimRowCopy(row.get(), trimmed.get());
    FUZZ_CHECK(kept == std::strlen(trimmed.get()));
    const ExactText exact(trimmed.get());

    const bool expected = kept >= 2 && row.get()[1] == ':' && row.get()[kept - 1] == '>';
    FUZZ_CHECK(IsPromptRow(row.get(), kept) == expected);
    FUZZ_CHECK(IsPromptRow(exact.get(), kept) == expected);
    return 0;
}
