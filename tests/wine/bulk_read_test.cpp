// Reading the output window back in one piece: the lines it gives are the ones the window numbers,
// index for index, or the scan reads line by line; the stand-in's message counts show which read ran.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/wine/harness.h"

namespace {

using nlohmann::json;
using zivrel::test::CommandProject;
using zivrel::test::Describe;
using zivrel::test::LinkInEditor;
using zivrel::test::MessagesSent;
using zivrel::test::OutputLineOf;
using zivrel::test::RunHost;
using zivrel::test::ScratchDir;
using zivrel::test::SourceLines;
using zivrel::test::WriteTextFile;

// An output line that links to `file` (in the project's folder), source line `line` (0-based).
struct Linked {
    std::string text;
    std::string file;
    int line;
};

struct ReadCase {
    const char* name;
    std::string injected;               // appended to the output window as it is, before the console's rows
    std::vector<Linked> linked;         // every output line that gets a link
    std::vector<std::string> unlinked;  // lines that must not, though they look like errors
    bool bulk;                          // read in one piece
    int wrap = 0;                       // the stand-in's --wrap-output
};

void PrintTo(const ReadCase& row, std::ostream* os) { *os << row.name; }

// A line of `length` characters that ends with the text `tail`, blanks in front (not part of a file name).
std::string EndingIn(const std::string& tail, std::size_t length) {
    return std::string(length - tail.size(), ' ') + tail;
}

class BulkRead : public testing::TestWithParam<ReadCase> {};

TEST_P(BulkRead, LinksTheLinesTheWindowNumbers) {
    const ReadCase& row = GetParam();
    const std::string dir = ScratchDir("bulk");
    WriteTextFile(dir + "\\a.c", SourceLines(20));
    WriteTextFile(dir + "\\b.c", SourceLines(20));
    WriteTextFile(dir + "\\injected.txt", row.injected);
    json project = CommandProject({.args = "echo done", .dir = dir});
    project["injectOutput"] = dir + "\\injected.txt";
    std::vector<std::string> args;
    if (row.wrap > 0) args = {"--wrap-output", std::to_string(row.wrap)};
    const auto run = RunHost(project, args);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const json& report = run.report;

    // The window's text is what was appended, breaks as they came.
    EXPECT_NE(report["outputText"].get<std::string>().find(row.injected), std::string::npos);

    int linked_lines = 0;
    for (const json& line : report["output"]) linked_lines += line["link"].get<int>() != 0 ? 1 : 0;
    EXPECT_EQ(linked_lines, static_cast<int>(row.linked.size())) << "links on lines other than the errors'";
    for (const Linked& error : row.linked) {
        const int at = OutputLineOf(report, error.text);
        ASSERT_GE(at, 0) << "no output line '" << error.text << "'";
        const json& line = report["output"][at];
        EXPECT_NE(line["mark"].get<int>(), 0) << error.text;
        EXPECT_NE(line["link"].get<int>(), 0) << error.text;
        EXPECT_EQ(LinkInEditor(report, dir + "\\" + error.file, error.line), line["link"].get<int>()) << error.text;
    }
    for (const std::string& text : row.unlinked) {
        const int at = OutputLineOf(report, text);
        ASSERT_GE(at, 0) << "no output line '" << text << "'";
        EXPECT_EQ(report["output"][at]["link"].get<int>(), 0) << text;
    }

    // Each question about the whole window is asked once; each error is marked once.
    const json& build = report["builds"][0];
    EXPECT_EQ(MessagesSent(build, "output", "EM_GETLINECOUNT"), 1);
    EXPECT_EQ(MessagesSent(build, "output", "WM_GETTEXTLENGTH"), 1);
    EXPECT_EQ(MessagesSent(build, "output", "WM_GETTEXT"), 1);
    EXPECT_EQ(MessagesSent(build, "output", "setMark"), static_cast<long>(row.linked.size()));
    EXPECT_EQ(MessagesSent(build, "output", "takeLink"), static_cast<long>(row.linked.size()));
    const long line_reads = MessagesSent(build, "output", "EM_GETLINE");
    if (row.bulk) {
        EXPECT_LE(line_reads, 3) << "the one-piece read checks a few lines, it reads none one by one";
    } else {
        EXPECT_EQ(line_reads, static_cast<long>(report["output"].size())) << "line by line: each line once";
    }
    // Counted are the add-in's own messages: the host appends the text itself, the add-in sets the head.
    EXPECT_EQ(MessagesSent(build, "output", "EM_REPLACESEL"), 0);
    EXPECT_EQ(MessagesSent(build, "output", "WM_SETTEXT"), 1);
}

const std::string kLongTail(50, 'm');

// clang-format off
INSTANTIATE_TEST_SUITE_P(Output, BulkRead, testing::Values(
    ReadCase{"EveryLineEndAndEmptyLines",
             "first\r\n\r\na.c:2: error: after crlf\r\n\na.c:3: error: after lf\n\ra.c:4: error: after lf cr\r"
             "a.c:5: error: after lone cr\r\rb.c:6: error: after two cr\r\n\r\n",
             {{"a.c:2: error: after crlf", "a.c", 1}, {"a.c:3: error: after lf", "a.c", 2},
              {"a.c:4: error: after lf cr", "a.c", 3}, {"a.c:5: error: after lone cr", "a.c", 4},
              {"b.c:6: error: after two cr", "b.c", 5}},
             {}, true},
    // Lines are cut to 511 characters as a line read cuts them: a marker that ends at 511 counts, one
    // that ends at 512 has lost its last letter; a long line does not shift the lines after it.
    ReadCase{"LongLinesCutAt511",
             EndingIn("a.c:8: error", 511) + "\r\n" + EndingIn("a.c:9: error", 512) + "\r\n" + std::string(2000, 'x') +
                 "\r\na.c:10: error: " + std::string(600, 'y') + "\r\nb.c:11: error: after the long lines\r\n",
             {{EndingIn("a.c:8: error", 511), "a.c", 7}, {"a.c:10: error: " + std::string(600, 'y'), "a.c", 9},
              {"b.c:11: error: after the long lines", "b.c", 10}},
             {EndingIn("a.c:9: error", 512)}, true},
    // "\r\r\n" is numbered otherwise by a control that keeps soft breaks: read line by line.
    ReadCase{"CrCrLfReadLineByLine", "a.c:2: error: before\r\r\nb.c:3: error: after\r\n",
             {{"a.c:2: error: before", "a.c", 1}, {"b.c:3: error: after", "b.c", 2}}, {}, false},
    // A window that wraps at 40 characters numbers more lines than its text holds: read line by line,
    // and the links go to the window's own lines (a wrapped error links on its first piece).
    ReadCase{"WrappingWindowReadLineByLine",
             std::string(100, 'f') + "\r\na.c:2: error: short\r\na.c:3: error: " + kLongTail + "\r\nb.c:4: error: end\r\n",
             {{"a.c:2: error: short", "a.c", 1}, {"a.c:3: error: " + kLongTail.substr(0, 26), "a.c", 2},
              {"b.c:4: error: end", "b.c", 3}},
             {kLongTail.substr(26)}, false, 40}
), [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
