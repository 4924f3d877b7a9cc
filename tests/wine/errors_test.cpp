// The output scan and error marking under Wine: real folders and files, the stand-in's tabs and
// editors, make's directory lines followed through the process's current directory.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/wine/harness.h"

namespace {

using nlohmann::json;
using zivrel::test::BinDir;
using zivrel::test::OutputLines;
using zivrel::test::RunHost;
using zivrel::test::RunOptions;
using zivrel::test::ScratchDir;

using zivrel::test::Emit;

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string Lines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "source line " + std::to_string(i) + "\n";
    return text;
}

std::string Slashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// A project whose build prints `log` (a file's lines) in a console, then leaves the prompt.
json LogProject(const std::string& dir, const std::string& log) {
    WriteFile(dir + "\\build.log", log);
    return json{{"type", "Zivrel3"},
                {"toolPrefix", "cmd /k"},
                {"argsText", Emit() + " file " + dir + "\\build.log"},
                {"buildOptions", json::array({{{"command", "$A"}, {"output", ""}}})},
                {"directory", dir}};
}

// The output line whose text is `text`; -1 when none.
int OutputLineOf(const json& report, const std::string& text) {
    const std::vector<std::string> lines = OutputLines(report);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == text) return static_cast<int>(i);
    }
    return -1;
}

int LinkOfOutputLine(const json& report, int line) { return report["output"][line]["link"].get<int>(); }

// The link id the editor of `path` (compared ignoring case; the last one opened when several) carries
// on source line `line` (0-based); 0 when none.
int LinkInEditor(const json& report, const std::string& path, int line) {
    int found = 0;
    for (const json& editor : report["editors"]) {
        if (lstrcmpiA(editor["path"].get<std::string>().c_str(), path.c_str()) != 0) continue;
        found = 0;
        for (const json& link : editor["links"]) {
            if (link["line"] == line) found = link["link"].get<int>();
        }
    }
    return found;
}

class MarkingFixture : public testing::Test {
protected:
    void SetUp() override {
        root = ScratchDir("marking");
        CreateDirectoryA((root + "\\top").c_str(), nullptr);
        CreateDirectoryA((root + "\\top\\sub").c_str(), nullptr);
        CreateDirectoryA((root + "\\top\\sub\\deeper").c_str(), nullptr);
        CreateDirectoryA((root + "\\top\\inc").c_str(), nullptr);
        for (const char* name : {"top\\a.c", "top\\d.c", "top\\other.c", "top\\sub\\b.c", "top\\sub\\deeper\\c.c",
                                 "top\\inc\\h.h"}) {
            WriteFile(root + "\\" + name, Lines(20));
        }
    }
    std::string root;
};

TEST_F(MarkingFixture, NestedDirectoriesTabsAndEditorsLinkEveryErrorToItsLine) {
    const std::string top = root + "\\top";
    const std::string log =
        "make: Entering directory '" + Slashes(top) + "'\n"
        "a.c:3: error: in the top folder\n"
        "make[1]: Entering directory '" + Slashes(top) + "/sub'\n"
        "b.c:4:2: error: with a column\n"
        "make[2]: Entering directory `" + Slashes(top) + "/sub/deeper'\n"
        "c.c:5: error: two levels down\n"
        "..\\..\\inc\\h.h:2: error: a header two levels up\n"
        "make[2]: Leaving directory `" + Slashes(top) + "/sub/deeper'\n"
        "make[1]: Leaving directory '" + Slashes(top) + "/sub'\n"
        "d.c:6: error: back in the top folder\n"
        "other.c:2: error: open in an editor that takes no marks\n"
        + top + "\\a.c(7): error C2065: by its full path\n"
        "a.c:3: error: the same line again\n"
        "make: Leaving directory '" + Slashes(top) + "'\n";
    json project = LogProject(root, log);
    project["openFiles"] = json::array({top + "\\a.c", Upper(top + "\\sub\\b.c"), top + "\\sub\\deeper\\c.c",
                                        top + "\\sub\\deeper\\c.c", {{"path", top + "\\other.c"}, {"code", false}}});
    const auto run = RunHost(project);
    ASSERT_EQ(run.exitCode, 0);
    const json& report = run.report;
    EXPECT_TRUE(report["messageBoxes"].empty()) << report["messageBoxes"].dump();

    struct Expected {
        std::string output_text;
        std::string file;
        int line;
    };
    const std::vector<Expected> expected = {
        {"a.c:3: error: in the top folder", top + "\\a.c", 2},
        {"b.c:4:2: error: with a column", top + "\\sub\\b.c", 3},
        {"c.c:5: error: two levels down", top + "\\sub\\deeper\\c.c", 4},
        {"..\\..\\inc\\h.h:2: error: a header two levels up", top + "\\inc\\h.h", 1},
        {"d.c:6: error: back in the top folder", top + "\\d.c", 5},
        {top + "\\a.c(7): error C2065: by its full path", top + "\\a.c", 6},
    };
    for (const Expected& e : expected) {
        const int out = OutputLineOf(report, e.output_text);
        ASSERT_GE(out, 0) << e.output_text;
        const int link = LinkOfOutputLine(report, out);
        EXPECT_NE(link, 0) << e.output_text;
        EXPECT_EQ(report["output"][out]["mark"], 6) << e.output_text;
        EXPECT_EQ(LinkInEditor(report, e.file, e.line), link) << e.output_text;
    }
    // Two errors on one source line share its id; the list holds it once.
    const int first = LinkOfOutputLine(report, OutputLineOf(report, "a.c:3: error: in the top folder"));
    EXPECT_EQ(LinkOfOutputLine(report, OutputLineOf(report, "a.c:3: error: the same line again")), first);
    const std::vector<int> markers = report["markerList"];
    EXPECT_EQ(std::count(markers.begin(), markers.end(), first), 1);
    EXPECT_EQ(markers.size(), expected.size());  // the stand-in reads the list up to its 0 entry

    // The non-code editor takes no marks, and its output line none either.
    EXPECT_EQ(LinkOfOutputLine(report, OutputLineOf(report, "other.c:2: error: open in an editor that takes no marks")), 0);

    // Only the files with no tab were opened, each once; the differently cased tab was found.
    const std::vector<std::string> opened = report["opened"];
    ASSERT_EQ(opened.size(), 2u) << report["opened"].dump();
    EXPECT_EQ(lstrcmpiA(opened[0].c_str(), (top + "\\inc\\h.h").c_str()), 0);
    EXPECT_EQ(lstrcmpiA(opened[1].c_str(), (top + "\\d.c").c_str()), 0);

    // Of two tabs with the same file, the later one took the mark.
    int c_editors_with_links = 0;
    for (const json& editor : report["editors"]) {
        if (lstrcmpiA(editor["path"].get<std::string>().c_str(), (top + "\\sub\\deeper\\c.c").c_str()) == 0) {
            c_editors_with_links += editor["links"].empty() ? 0 : 1;
        }
    }
    EXPECT_EQ(c_editors_with_links, 1);
    EXPECT_EQ(LinkInEditor(report, top + "\\sub\\deeper\\c.c", 4), LinkOfOutputLine(report, OutputLineOf(report, "c.c:5: error: two levels down")));

    // After the last Leaving line the process is back where it started.
    EXPECT_EQ(lstrcmpiA(report["currentDirectory"].get<std::string>().c_str(), root.c_str()), 0);
}

TEST_F(MarkingFixture, ADirectoryThatCannotBeEnteredShowsItsBoxAndTheScanGoesOn) {
    const std::string log = "make[1]: Entering directory '" + Slashes(root) + "/missing'\n"
                            "top\\a.c:2: error: still found from the unchanged directory\n";
    const auto run = RunHost(LogProject(root, log));
    ASSERT_EQ(run.report["messageBoxes"].size(), 1u);
    EXPECT_EQ(run.report["messageBoxes"][0]["caption"], "Error: File='MAKE_ZIVREL'; Line='588'");
    const int out = OutputLineOf(run.report, "top\\a.c:2: error: still found from the unchanged directory");
    ASSERT_GE(out, 0);
    EXPECT_NE(LinkOfOutputLine(run.report, out), 0);
}

TEST_F(MarkingFixture, ANumberlessErrorBringsItsFileForwardWithoutMarks) {
    const std::string log = "tool: error see " + root + "\\top\\d.c\n" + "top\\a.c:0: error: line zero\n";
    const auto run = RunHost(LogProject(root, log));
    const std::vector<std::string> opened = run.report["opened"];
    ASSERT_EQ(opened.size(), 2u);
    for (const json& line : run.report["output"]) EXPECT_EQ(line["link"], 0);
    for (const json& editor : run.report["editors"]) EXPECT_TRUE(editor["links"].empty());
}

struct PatternCase {
    const char* setting;
    const char* line;
    int marked_line;  // 0-based line of a.c that must carry the link; -1 when nothing is marked
};

class ErrorPattern : public testing::TestWithParam<PatternCase> {};

TEST_P(ErrorPattern, MarksWhatTheSettingSelects) {
    const std::string root = ScratchDir("pattern");
    WriteFile(root + "\\a.c", Lines(50));
    json project = LogProject(root, std::string(GetParam().line) + "\n");
    project["errorPattern"] = GetParam().setting;
    const auto run = RunHost(project);
    const int out = OutputLineOf(run.report, GetParam().line);
    ASSERT_GE(out, 0);
    if (GetParam().marked_line < 0) {
        EXPECT_EQ(LinkOfOutputLine(run.report, out), 0);
        EXPECT_TRUE(run.report["opened"].empty());
    } else {
        const int link = LinkOfOutputLine(run.report, out);
        EXPECT_NE(link, 0);
        EXPECT_EQ(LinkInEditor(run.report, root + "\\a.c", GetParam().marked_line), link);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, ErrorPattern,
                         testing::Values(PatternCase{"0,warning,1", "a.c 40 WARNING: x", 39},
                                         PatternCase{"2,Error,1", "a.c Error 7", 6},
                                         PatternCase{"2,Error,1", "a.c error 7", -1},
                                         PatternCase{"1,a.c,0", "a.c 9", 8},
                                         PatternCase{"1,abc", "abc 9", -1},      // no file named abc
                                         PatternCase{"0,warning,1", "a.c 0 warning", -1},  // number 0
                                         PatternCase{"0,warning,1", "missing.c 4 warning", -1}),
                         [](const testing::TestParamInfo<PatternCase>& info) {
                             std::string name = std::to_string(info.index) + "_";
                             for (const char* p = info.param.setting; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

}  // namespace
