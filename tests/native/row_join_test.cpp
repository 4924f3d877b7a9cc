// Output lines that straddle the console's width: a full-width row and the line after it read as one
// where neither links alone, through make's recogniser over a set of files that exist.
#include "errors/row_join.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "errors/recognise.h"

namespace zivrel {
namespace {

struct Linked {
    int output_line;
    std::string file;
    int number;
    bool operator==(const Linked&) const = default;
};

void PrintTo(const Linked& l, std::ostream* os) { *os << l.output_line << " -> " << l.file << ":" << l.number; }

struct JoinCase {
    const char* name;
    std::vector<std::string> lines;    // the window's lines, but its last (empty) one
    std::vector<int> full_width_rows;  // window lines the capture names (a negative one: -i, other lengths)
    std::vector<Linked> linked;
    int head = 0;          // lines before the capture's (the head, the command)
    bool time_up = false;  // the last line is the time-out text, after the capture's
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class WidthJoinTest : public testing::TestWithParam<JoinCase> {};

// The capture's rows as the capture tells them: counted from its first line, with the lengths the lines
// have here (a negative index names row -i with lengths that differ by one: the window numbers its lines
// otherwise than the capture did).
CapturedRows Captured(const JoinCase& c) {
    CapturedRows captured;
    captured.lines = c.lines.size() - static_cast<std::size_t>(c.head) - (c.time_up ? 1 : 0);
    for (const int i : c.full_width_rows) {
        const std::size_t at = static_cast<std::size_t>(i < 0 ? -i : i);
        const std::size_t off = i < 0 ? 1 : 0;
        captured.full_width.push_back(
            {at - static_cast<std::size_t>(c.head), c.lines[at].size() + off, c.lines[at + 1].size() + off});
    }
    return captured;
}

// The scan's try of a line, over files that exist: a directory line counts as linked; an error links
// the first of its names that is one of the files.
TEST_P(WidthJoinTest, LinksWhatTheLinesSay) {
    const std::set<std::string> files = {"main.c", R"(C:\a\long\path\to\the\sources\main.c)"};
    std::vector<Linked> linked;
    // The window's last line: the time-out text, or the empty line after the last break.
    const int window_lines = static_cast<int>(GetParam().lines.size()) + (GetParam().time_up ? 0 : 1);
    WidthJoin rows(Captured(GetParam()), window_lines, [&](std::string_view text, int at) {
        const MakeLine seen = RecogniseMakeLine(text);
        if (seen.directory.kind != DirectoryLine::Kind::kNone) {
            linked.push_back({at, "dir " + seen.directory.name, 0});
            return true;
        }
        for (const FileCandidate& candidate : ErrorFileCandidates(seen)) {
            if (files.count(candidate.name) == 0) continue;
            linked.push_back({at, candidate.name, candidate.with_line ? seen.error->line_number : 0});
            return true;
        }
        return false;
    });
    for (std::size_t i = 0; i < GetParam().lines.size(); ++i) rows.Line(GetParam().lines[i], static_cast<int>(i));
    EXPECT_EQ(linked, GetParam().linked);
}

const std::string k505Blanks(505, ' ');
const std::string kRule(511, '=');
const std::string kLong(511, 'x');

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lines, WidthJoinTest,
    testing::Values(
        JoinCase{"Straddled", {"head", k505Blanks + "main.c", ":8: error: straddles the row end"}, {1},
                 {{1, "main.c", 8}}, 1},
        JoinCase{"StraddledBeforeTheTimeOut", {"head", "cmd", k505Blanks + "main.c", ":8: error: x",
                                               "Unknown error: Time up."}, {2}, {{2, "main.c", 8}}, 2, true},
        JoinCase{"StraddledInsideTheNumber", {std::string(502, ' ') + "main.c:1", "2: error: x"}, {0}, {{0, "main.c", 12}}},
        JoinCase{"StraddledLongPath",
                 {std::string(470, ' ') + R"(C:\a\long\path\to\the\sou)", R"(rces\main.c:9: error: x)"}, {0},
                 {{0, R"(C:\a\long\path\to\the\sources\main.c)", 9}}},
        JoinCase{"NotAFullRow", {k505Blanks + "main.c", ":8: error: x"}, {}, {}},
        JoinCase{"OtherLengthsThanCaptured", {"head", k505Blanks + "main.c", ":8: error: x"}, {-1}, {}, 1},
        JoinCase{"RuleThenError", {kRule, "main.c:3: error: x"}, {0}, {{1, "main.c", 3}}},
        JoinCase{"RowOf511ThenError", {kLong, "main.c:4: error: x"}, {0}, {{1, "main.c", 4}}},
        JoinCase{"RowsOf1022ThenError", {kLong, kLong, "main.c:5: error: x"}, {0, 1}, {{2, "main.c", 5}}},
        JoinCase{"StraddlesTheSecondRowEnd", {kLong, k505Blanks + "main.c", ":6: error: x"}, {0, 1},
                 {{1, "main.c", 6}}},
        JoinCase{"AFullRowThatLinksAlone", {std::string(480, ' ') + "main.c:3: error: x" + std::string(13, 'y'), "tail"},
                 {0}, {{0, "main.c", 3}}},
        JoinCase{"NextLineNotItsNeighbour", {k505Blanks + "main.c", "gap", ":8: error: x"}, {0}, {}},
        JoinCase{"DirectoryStraddled", {std::string(480, ' ') + "make[1]: Entering direct", "ory 'sub'"}, {0},
                 {{0, "dir sub", 0}}},
        JoinCase{"DirectoryLineAfterIsNeverJoined", {k505Blanks + "main.c", "make: Leaving directory 'sub'"}, {0},
                 {{1, "dir sub", 0}}}),
    [](const testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace zivrel
