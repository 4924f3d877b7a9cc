// Splitting the output window's text into the lines the window numbers.
#include "errors/output_text.h"

#include <algorithm>

namespace zivrel {

// Cuts text into views at its line breaks, then compares that numbering with a window's own. The
// split's views point into the caller's text, which must outlive them. The check rereads at most
// three lines through the callback, after the cheap tests pass.
SplitOutput SplitOutputText(std::string_view text, std::size_t capacity) {
    SplitOutput split;
    split.has_nul = text.find('\0') != std::string_view::npos;
    split.has_cr_cr_lf = text.find("\r\r\n") != std::string_view::npos;
    std::size_t longest_length = 0;
    const auto add = [&](std::string_view line) {
        if (line.size() > longest_length || split.lines.empty()) {
            longest_length = line.size();
            split.longest = split.lines.size();
        }
        split.lines.push_back(line.substr(0, std::min(line.size(), capacity)));
    };
    std::size_t start = 0;
    while (true) {
        const std::size_t stop = text.find_first_of("\r\n", start);
        if (stop == std::string_view::npos) break;
        add(text.substr(start, stop - start));
        // In "a\r\nb" the break at 1 is a pair, so the next line starts at 3; a "\r" ending the
        // text counts alone.
        const bool crlf = text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n';
        start = stop + (crlf ? 2 : 1);
    }
    add(text.substr(start));
    return split;
}

bool SplitMatchesWindow(const SplitOutput& split, std::size_t window_line_count, const ReadWindowLine& read_line) {
    // Ruling out an empty split keeps size() - 1 below from wrapping.
    if (split.has_cr_cr_lf || split.has_nul || split.lines.empty() || window_line_count != split.lines.size()) {
        return false;
    }
    const std::size_t last = split.lines.size() - 1;
    std::size_t samples[] = {last, split.longest, last / 2};
    // Sorting puts equal indexes side by side, so a one-line text is read once, not three times.
    std::sort(std::begin(samples), std::end(samples));
    std::string line;
    for (std::size_t i = 0; i < std::size(samples); ++i) {
        if (i > 0 && samples[i] == samples[i - 1]) continue;
        line.clear();
        if (!read_line(samples[i], line) || line != split.lines[samples[i]]) return false;
    }
    return true;
}

}  // namespace zivrel
