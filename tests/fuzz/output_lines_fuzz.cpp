// The output window's text numbered into lines, against a reference split that reads it a character at
// a time as an edit control does ("\r\n", a lone "\r" and a lone "\n" each end a line), and the check
// that a window numbers its text so: true against a window that holds the reference's lines, false
// against one that holds a line more or fewer.
// Input: byte 0 gives the capacity a line is cut to (0-63, or unbounded for 255); the rest is the text.
#include "fuzz_support.h"
#include "errors/output_text.h"

#include <algorithm>

using namespace zivrel;
using namespace zivrel::fuzz;

namespace {

std::vector<std::string> ReferenceLines(std::string_view text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t capacity = data[0] == 255 ? std::string::npos : data[0] % 64;
    // A copy of exactly the text's size: a read past its end is reported.
    const std::size_t length = size - 1;
    auto bytes = std::make_unique<char[]>(length == 0 ? 1 : length);
    if (length > 0) std::memcpy(bytes.get(), data + 1, length);
    const std::string_view text(bytes.get(), length);

    const SplitOutput split = SplitOutputText(text, capacity);
    const std::vector<std::string> expected = ReferenceLines(text);
    FUZZ_CHECK(split.lines.size() == expected.size());
    std::size_t longest = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        FUZZ_CHECK(split.lines[i] == std::string_view(expected[i]).substr(0, std::min(expected[i].size(), capacity)));
        // Each line is a view into the text itself.
        FUZZ_CHECK(split.lines[i].empty() ||
                   (split.lines[i].data() >= text.data() &&
                    split.lines[i].data() + split.lines[i].size() <= text.data() + text.size()));
        if (expected[i].size() > expected[longest].size()) longest = i;
    }
    FUZZ_CHECK(split.longest == longest);
    FUZZ_CHECK(split.has_nul == Contains(text, std::string_view("\0", 1)));
    FUZZ_CHECK(split.has_cr_cr_lf == Contains(text, "\r\r\n"));

    // A window that numbers the text as the reference does, each line read cut to the capacity.
    const auto window = [&](std::size_t index, std::string& line) {
        if (index >= expected.size()) return false;
        line = expected[index].substr(0, std::min(expected[index].size(), capacity));
        return true;
    };
    const bool plain = !split.has_nul && !split.has_cr_cr_lf;
    FUZZ_CHECK(SplitMatchesWindow(split, expected.size(), window) == plain);
    FUZZ_CHECK(!SplitMatchesWindow(split, expected.size() + 1, window));
    FUZZ_CHECK(!SplitMatchesWindow(split, expected.size() - 1, window));
    return 0;
}
