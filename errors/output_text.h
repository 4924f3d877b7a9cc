// The output window's text read in one piece, numbered into lines as an edit control numbers them, and
// the checks that tell whether that numbering is the window's own.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zivrel {

struct SplitOutput {
    // Each line without its break, cut to the capacity given (views into the text split).
    std::vector<std::string_view> lines;
    // The index of the first of the longest lines (by length before the cut).
    std::size_t longest = 0;
    // The text holds a "\r\r\n". Here that is two breaks (a lone "\r", then "\r\n"), but a
    // word-wrapping edit control keeps its soft breaks as "\r\r\n" and counts each as one: controls
    // disagree on it, so such a text is not read in bulk.
    bool has_cr_cr_lf = false;
    // The text holds a NUL: what follows it would be lost to a line read as a C string.
    bool has_nul = false;
};

// Numbers text into lines: "\r\n", a lone "\r" and a lone "\n" each end one line; the text after the
// last break (empty when it ends in one) is the last line, so an empty text is one empty line.
SplitOutput SplitOutputText(std::string_view text, std::size_t capacity);

// One line of the window as its own line read gives it (already cut to the capacity); false when the
// window has no such line.
using ReadWindowLine = std::function<bool(std::size_t index, std::string& line)>;

// True when split gives, index for index, the lines the window numbers: no "\r\r\n" or NUL in the text,
// the window's line count equals the split's, and the window's own reads of the last line, the longest
// and the middle one equal the split's (a control that wraps or splits lines otherwise differs there,
// even in the rare case where its count happens to agree).
bool SplitMatchesWindow(const SplitOutput& split, std::size_t window_line_count, const ReadWindowLine& read_line);

}  // namespace zivrel
