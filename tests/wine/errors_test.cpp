// The output scan and error marking under Wine: real folders and files, the stand-in's tabs and
// editors, make's directory lines followed through the process's current directory.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/wine/harness.h"

namespace {

using nlohmann::json;
using zivrel::test::BinDir;
using zivrel::test::CommandProject;
using zivrel::test::LinkInEditor;
using zivrel::test::LinkOfOutputLine;
using zivrel::test::LogProject;
using zivrel::test::OutputLineOf;
using zivrel::test::OutputLines;
using zivrel::test::ReplaceAll;
using zivrel::test::RunHost;
using zivrel::test::RunOptions;
using zivrel::test::ScratchDir;
using zivrel::test::Slashes;
using zivrel::test::SourceLines;
using zivrel::test::ToolchainProgram;
using zivrel::test::Upper;
using zivrel::test::WriteTextFile;

using zivrel::test::Emit;

class MarkingFixture : public testing::Test {
protected:
    void SetUp() override {
        root = ScratchDir("marking");
        CreateDirectoryA((root + "\\top").c_str(), nullptr);
        CreateDirectoryA((root + "\\top\\sub").c_str(), nullptr);
        CreateDirectoryA((root + "\\top\\sub\\deeper").c_str(), nullptr);
        CreateDirectoryA((root + "\\top\\inc").c_str(), nullptr);
        for (const char* name :
             {"top\\a.c", "top\\d.c", "top\\other.c", "top\\sub\\b.c", "top\\sub\\deeper\\c.c", "top\\inc\\h.h"}) {
            WriteTextFile(root + "\\" + name, SourceLines(20));
        }
    }
    std::string root;
};

// Nested makes, a column, a header two levels up and a full path: each error line links the line it
// names, in the directory make was in when it printed it; the process ends where it started.
TEST_F(MarkingFixture, NestedDirectoriesLinkEachErrorToTheLineItNames) {
    const std::string top = root + "\\top";
    struct Row {
        std::string log_line;
        std::string file;  // full path
        int line;          // 0-based
    };
    // clang-format off
    const std::vector<Row> rows = {
        {"a.c:3: error: in the top folder", top + "\\a.c", 2},
        {"b.c:4:2: error: with a column", top + "\\sub\\b.c", 3},
        {"c.c:5: error: two levels down", top + "\\sub\\deeper\\c.c", 4},
        {"..\\..\\inc\\h.h:2: error: a header two levels up", top + "\\inc\\h.h", 1},
        {"d.c:6: error: back in the top folder", top + "\\d.c", 5},
        {top + "\\a.c(7): error C2065: by its full path", top + "\\a.c", 6},
    };
    // clang-format on
    const std::string log = "make: Entering directory '" + Slashes(top) + "'\n" + rows[0].log_line + "\n" +
                            "make[1]: Entering directory '" + Slashes(top) + "/sub'\n" + rows[1].log_line + "\n" +
                            "make[2]: Entering directory `" + Slashes(top) + "/sub/deeper'\n" + rows[2].log_line +
                            "\n" + rows[3].log_line + "\n" + "make[2]: Leaving directory `" + Slashes(top) +
                            "/sub/deeper'\n" + "make[1]: Leaving directory '" + Slashes(top) + "/sub'\n" +
                            rows[4].log_line + "\n" + rows[5].log_line + "\n" + "make: Leaving directory '" +
                            Slashes(top) + "'\n";
    const auto run = RunHost(LogProject(root, log));
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    const json& report = run.report;
    EXPECT_TRUE(report["messageBoxes"].empty()) << report["messageBoxes"].dump();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.log_line);
        const int out = OutputLineOf(report, row.log_line);
        if (out < 0) {
            ADD_FAILURE() << "not in the output";
            continue;
        }
        const int link = LinkOfOutputLine(report, out);
        EXPECT_NE(link, 0);
        EXPECT_EQ(report["output"][out]["mark"], 6);
        EXPECT_EQ(LinkInEditor(report, row.file, row.line), link) << "-> " << row.file << ":" << row.line + 1;
    }
    // The host's error list: each linked source line once.
    EXPECT_EQ(report["markerList"].size(), rows.size()) << report["markerList"].dump();
    // After the last Leaving line the process is back where it started.
    EXPECT_EQ(lstrcmpiA(report["currentDirectory"].get<std::string>().c_str(), root.c_str()), 0)
        << report["currentDirectory"];
}

// Two errors on one source line share its id; the error list holds it once.
TEST_F(MarkingFixture, TwoErrorsOnOneSourceLineShareItsIdListedOnce) {
    const std::string log =
        "top\\a.c:3: error: first\ntop\\d.c:4: error: between\ntop\\a.c:3: error: the same line again\n";
    const auto run = RunHost(LogProject(root, log));
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    const int first = LinkOfOutputLine(run.report, OutputLineOf(run.report, "top\\a.c:3: error: first"));
    const int between = LinkOfOutputLine(run.report, OutputLineOf(run.report, "top\\d.c:4: error: between"));
    const int again = LinkOfOutputLine(run.report, OutputLineOf(run.report, "top\\a.c:3: error: the same line again"));
    EXPECT_NE(first, 0);
    EXPECT_NE(between, 0);
    EXPECT_NE(first, between);
    EXPECT_EQ(again, first);
    EXPECT_EQ(LinkInEditor(run.report, root + "\\top\\a.c", 2), first);
    EXPECT_EQ(run.report["markerList"], json::array({first, between}));
}

// An editor that takes no marks (not a code editor) gets none, and its error's output line no link.
TEST_F(MarkingFixture, AnEditorThatTakesNoMarksLinksNothing) {
    json project = LogProject(root,
                              "top\\other.c:2: error: open in an editor that takes no marks\n"
                              "top\\a.c:5: error: a code editor\n");
    project["openFiles"] = json::array({{{"path", root + "\\top\\other.c"}, {"code", false}}, root + "\\top\\a.c"});
    const auto run = RunHost(project);
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    EXPECT_EQ(LinkOfOutputLine(
                  run.report, OutputLineOf(run.report, "top\\other.c:2: error: open in an editor that takes no marks")),
              0);
    EXPECT_EQ(LinkInEditor(run.report, root + "\\top\\other.c", 1), 0);
    EXPECT_NE(LinkOfOutputLine(run.report, OutputLineOf(run.report, "top\\a.c:5: error: a code editor")), 0);
    EXPECT_TRUE(run.report["opened"].empty()) << run.report["opened"].dump();
}

// A file with a tab, even under another letter case, is selected, not opened again; files without one
// are opened once each, in the order their errors come.
TEST_F(MarkingFixture, OnlyFilesWithoutATabAreOpenedEachOnce) {
    const std::string top = root + "\\top";
    json project = LogProject(root,
                              "top\\inc\\h.h:2: error: no tab\ntop\\sub\\b.c:4: error: a tab in capitals\n"
                              "top\\d.c:6: error: no tab either\ntop\\inc\\h.h:3: error: opened already\n");
    project["openFiles"] = json::array({Upper(top + "\\sub\\b.c")});
    const auto run = RunHost(project);
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    const std::vector<std::string> opened = run.report["opened"];
    ASSERT_EQ(opened.size(), 2u) << run.report["opened"].dump();
    EXPECT_EQ(lstrcmpiA(opened[0].c_str(), (top + "\\inc\\h.h").c_str()), 0) << opened[0];
    EXPECT_EQ(lstrcmpiA(opened[1].c_str(), (top + "\\d.c").c_str()), 0) << opened[1];
    const int b_link =
        LinkOfOutputLine(run.report, OutputLineOf(run.report, "top\\sub\\b.c:4: error: a tab in capitals"));
    EXPECT_NE(b_link, 0);
    EXPECT_EQ(LinkInEditor(run.report, top + "\\sub\\b.c", 3), b_link);
}

// Of two tabs showing one file, the later one takes the mark; the earlier keeps none.
TEST_F(MarkingFixture, OfTwoTabsOfOneFileTheLaterTakesTheMark) {
    const std::string file = root + "\\top\\sub\\deeper\\c.c";
    json project = LogProject(root, "top\\sub\\deeper\\c.c:5: error: two tabs\n");
    project["openFiles"] = json::array({file, file});
    const auto run = RunHost(project);
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    const int link = LinkOfOutputLine(run.report, OutputLineOf(run.report, "top\\sub\\deeper\\c.c:5: error: two tabs"));
    EXPECT_NE(link, 0);
    std::vector<json> editors;
    for (const json& editor : run.report["editors"]) {
        if (lstrcmpiA(editor["path"].get<std::string>().c_str(), file.c_str()) == 0) editors.push_back(editor);
    }
    ASSERT_EQ(editors.size(), 2u) << run.report["editors"].dump();
    EXPECT_TRUE(editors[0]["links"].empty()) << editors[0]["links"].dump();
    EXPECT_EQ(editors[1]["links"], json::array({{{"line", 4}, {"link", link}}})) << editors[1]["links"].dump();
    EXPECT_TRUE(run.report["opened"].empty()) << run.report["opened"].dump();
}

TEST_F(MarkingFixture, ADirectoryThatCannotBeEnteredShowsItsBoxAndTheScanGoesOn) {
    const std::string missing = Slashes(root) + "/missing";
    const std::string log = "make[1]: Entering directory '" + missing +
                            "'\n"
                            "top\\a.c:2: error: relative, in the directory not entered\n" +
                            root +
                            "\\top\\a.c:3: error: absolute, in the directory not entered\n"
                            "make[1]: Leaving directory '" +
                            missing +
                            "'\n"
                            "top\\a.c:4: error: after leaving it\n";
    const auto run = RunHost(LogProject(root, log));
    ASSERT_EQ(run.report["messageBoxes"].size(), 1u);
    EXPECT_EQ(run.report["messageBoxes"][0]["caption"], "Error: File='MAKE_ZIVREL'; Line='588'");
    struct Expected {
        std::string text;
        int line;  // of top\a.c; -1: no link
    };
    for (const Expected& e : {Expected{"top\\a.c:2: error: relative, in the directory not entered", -1},
                              Expected{root + "\\top\\a.c:3: error: absolute, in the directory not entered", 2},
                              Expected{"top\\a.c:4: error: after leaving it", 3}}) {
        const int out = OutputLineOf(run.report, e.text);
        ASSERT_GE(out, 0) << e.text;
        const int link = LinkOfOutputLine(run.report, out);
        if (e.line < 0) {
            EXPECT_EQ(link, 0) << e.text;
        } else {
            EXPECT_NE(link, 0) << e.text;
            EXPECT_EQ(LinkInEditor(run.report, root + "\\top\\a.c", e.line), link) << e.text;
        }
    }
    EXPECT_EQ(LinkInEditor(run.report, root + "\\top\\a.c", 1), 0);
}

TEST_F(MarkingFixture, ANumberlessErrorBringsItsFileForwardMarkedWithoutALink) {
    const std::string log = "tool: error see " + root + "\\top\\d.c\n" + "top\\a.c:0: error: line zero\n";
    const auto run = RunHost(LogProject(root, log));
    const std::vector<std::string> opened = run.report["opened"];
    ASSERT_EQ(opened.size(), 2u);
    for (const json& line : run.report["output"]) EXPECT_EQ(line["link"], 0);
    for (const json& editor : run.report["editors"]) EXPECT_TRUE(editor["links"].empty());
    // Each is an error to see: its output line is marked and flagged, but not listed.
    for (const std::string& text :
         {"tool: error see " + root + "\\top\\d.c", std::string("top\\a.c:0: error: line zero")}) {
        const int out = OutputLineOf(run.report, text);
        ASSERT_GE(out, 0) << text;
        EXPECT_EQ(run.report["output"][out]["mark"], 6) << text;
        EXPECT_EQ(run.report["output"][out]["flag"], 1) << text;
    }
    EXPECT_TRUE(run.report["markerList"].empty());
}

// PatternCase::marked_line beyond the 0-based line of a.c that must carry the link.
constexpr int kNothing = -1;            // nothing marked, nothing opened
constexpr int kMarkedWithoutLink = -2;  // a.c brought forward, the output line marked and flagged, no link

// One output line read under one error pattern. `setting` goes into the project as "errorPattern",
// `line` is all that the build's log holds, and `marked_line` is a 0-based line of a.c or one of
// the negative constants above.
struct PatternCase {
    const char* setting;
    const char* line;
    int marked_line;
};

// googletest finds this overload through the type's namespace and prints a failing case with it;
// without it the struct would be shown as raw bytes.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << "setting " << c.setting << ", line " << c.line; }

class ErrorPattern : public testing::TestWithParam<PatternCase> {};

TEST_P(ErrorPattern, MarksWhatTheSettingSelects) {
    const std::string root = ScratchDir("pattern");
    WriteTextFile(root + "\\a.c", SourceLines(50));
    json project = LogProject(root, std::string(GetParam().line) + "\n");
    project["errorPattern"] = GetParam().setting;
    const auto run = RunHost(project);
    const int out = OutputLineOf(run.report, GetParam().line);
    ASSERT_GE(out, 0);
    // The two negative constants are sorted out first; only then is marked_line a real line index
    // that can be looked up in the editor. Nothing selected means three things at once: no link,
    // no mark on the output line and no file opened.
    if (GetParam().marked_line == kNothing) {
        EXPECT_EQ(LinkOfOutputLine(run.report, out), 0);
        EXPECT_EQ(run.report["output"][out]["mark"], 0);
        EXPECT_TRUE(run.report["opened"].empty());
    } else if (GetParam().marked_line == kMarkedWithoutLink) {
        EXPECT_EQ(LinkOfOutputLine(run.report, out), 0);
        EXPECT_EQ(run.report["output"][out]["mark"], 6);
        EXPECT_EQ(run.report["output"][out]["flag"], 1);
        // This is what separates a number that cannot be used from a line that does not match: the
        // file is still opened once, though no source line gets an id and the error list stays
        // empty.
        EXPECT_EQ(run.report["opened"].size(), 1u) << run.report["opened"].dump();
        EXPECT_TRUE(run.report["markerList"].empty()) << run.report["markerList"].dump();
    } else {
        const int link = LinkOfOutputLine(run.report, out);
        EXPECT_NE(link, 0);
        EXPECT_EQ(LinkInEditor(run.report, root + "\\a.c", GetParam().marked_line), link);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Settings, ErrorPattern,
                         testing::Values(PatternCase{"0,warning,1", "a.c 40 WARNING: x", 39},
                                         PatternCase{"2,Error,1", "a.c Error 7", 6},
                                         PatternCase{"2,Error,1", "a.c error 7", kNothing},
                                         PatternCase{"1,a.c,0", "a.c 9", 8},
                                         PatternCase{"1,abc", "abc 9", kNothing},  // no file named abc
                                         PatternCase{"0,warning,1", "a.c 0 warning", kMarkedWithoutLink},  // number 0
                                         PatternCase{"0,warning,1", "missing.c 4 warning", kNothing},
                                         // Blanks around the numbers, and around a token's marker.
                                         PatternCase{"0, error, 1", "a.c 3 error: x", 2},
                                         PatternCase{"2, Error, 1", "a.c Error 7", 6},
                                         PatternCase{"0,warning,1", "a.c 4294967298 warning", kMarkedWithoutLink}),
                         [](const testing::TestParamInfo<PatternCase>& info) {
                             // googletest wants names that are unique and made of letters, digits
                             // and underscores. Several cases share a setting, so the index goes
                             // in front, and other characters become '_': the second case,
                             // "2,Error,1", is named "1_2_Error_1".
                             std::string name = std::to_string(info.index) + "_";
                             for (const char* p = info.param.setting; *p != '\0'; ++p) {
                                 // The cast matters for characters above 0x7F: where char is
                                 // signed they would reach isalnum as negative values, for which
                                 // it is undefined.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });
// clang-format on

}  // namespace

// ================================================================ directories and names
// make's directory lines followed whichever recogniser reads the errors, in the forms MSYS, Cygwin
// and parallel makes print them; directories that cannot be entered; names on the drive's root.

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// "Z:\a\b" as MSYS tools print it, "/z/a/b", and as Cygwin ones do, "/cygdrive/z/a/b".
std::string Msys(const std::string& path) { return "/" + Lower(path.substr(0, 1)) + Slashes(path.substr(2)); }
// Puts the prefix before the MSYS form, which takes the first character as the drive letter and
// goes on from the third, dropping the colon. The path therefore has to begin with a letter and a
// colon, as "Z:\a" does; a relative path would lose a character.
std::string Cygwin(const std::string& path) { return "/cygdrive" + Msys(path); }

// A drive letter this Wine prefix does not have, so that "/q/..." names no drive and no directory.
char MissingDrive() {
    // One bit for each drive, bit 0 for A, so the letter's distance from 'a' is the bit to test:
    // 'q' is bit 16.
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'q'; letter <= 'y'; ++letter) {
        if ((drives & (1u << (letter - 'a'))) == 0) return letter;
    }
    // All nine letters from q to y are in use. The caller has to check for this before it builds a
    // path, since a '\0' inside the name would spoil it.
    return '\0';
}

// Also true when no editor shows the file at all. Every editor with that path is looked at, so a
// link in a second tab of the same file counts as well.
bool NoLinks(const json& report, const std::string& path) {
    for (const json& editor : report["editors"]) {
        if (lstrcmpiA(editor["path"].get<std::string>().c_str(), path.c_str()) == 0 && !editor["links"].empty()) {
            return false;
        }
    }
    return true;
}

// Covers only files the scan had to open; one that had a tab from the start is not in this list,
// so it says nothing about whether such a file was marked.
bool WasOpened(const json& report, const std::string& path) {
    for (const json& opened : report["opened"]) {
        if (lstrcmpiA(opened.get<std::string>().c_str(), path.c_str()) == 0) return true;
    }
    return false;
}

// Files of the same names at each level, so that an error linked in the wrong folder is seen.
class DirectoryFixture : public testing::Test {
protected:
    void SetUp() override {
        root = ScratchDir("directories");
        for (const char* folder : {"\\sub", "\\a", "\\b"}) CreateDirectoryA((root + folder).c_str(), nullptr);
        for (const char* name :
             {"\\main.c", "\\util.c", "\\sub\\main.c", "\\sub\\util.c", "\\a\\util.c", "\\b\\util.c"}) {
            WriteTextFile(root + name, SourceLines(20));
        }
    }

    // Expects the output line `text` linked with line `line` (0-based) of `file`.
    void ExpectLinked(const json& report, const std::string& text, const std::string& file, int line) {
        const int out = OutputLineOf(report, text);
        // A failed ASSERT leaves only this helper, which is why it has to return void; the test
        // that called it goes on to its next expectation. It also keeps a negative index out of
        // the lookup below.
        ASSERT_GE(out, 0) << text;
        const int link = LinkOfOutputLine(report, out);
        EXPECT_NE(link, 0) << text;
        EXPECT_EQ(LinkInEditor(report, file, line), link) << text << " -> " << file;
    }

    // The line has to be present before its missing link counts for anything: without the ASSERT,
    // a line that never reached the window could pass as one correctly left alone.
    void ExpectNotLinked(const json& report, const std::string& text) {
        const int out = OutputLineOf(report, text);
        ASSERT_GE(out, 0) << text;
        EXPECT_EQ(LinkOfOutputLine(report, out), 0) << text;
    }

    std::string root;
};

TEST_F(DirectoryFixture, RecursiveMakeWithAnErrorPatternLinksInTheSubFolder) {
    // Real make: the sub-make prints its Entering and Leaving lines, the recipe the pattern's error.
    WriteTextFile(root + "\\Makefile", "all:\n\t@$(MAKE) -C sub\n");
    WriteTextFile(root + "\\sub\\Makefile", "all:\n\t@echo util.c 3 error: x\n");
    json project = CommandProject({.args = ToolchainProgram("make.exe"), .dir = root});
    project["errorPattern"] = "0,error,1";
    const auto run = RunHost(project);
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    bool entered = false;
    for (const std::string& line : OutputLines(run.report))
        entered = entered || line.find("Entering directory") != std::string::npos;
    ASSERT_TRUE(entered) << run.report["outputText"];
    ExpectLinked(run.report, "util.c 3 error: x", root + "\\sub\\util.c", 2);
    EXPECT_TRUE(NoLinks(run.report, root + "\\util.c"));
    EXPECT_FALSE(WasOpened(run.report, root + "\\util.c")) << "the top folder's file of the same name";
    EXPECT_EQ(lstrcmpiA(run.report["currentDirectory"].get<std::string>().c_str(), root.c_str()), 0);
}

TEST_F(DirectoryFixture, MsysAndCygwinNamesLinkInsideAndADirectoryNotEnteredLinksNothing) {
    const char drive = MissingDrive();
    ASSERT_NE(drive, '\0');
    const std::string gone = std::string("/") + drive + "/nowhere/sub";
    const std::string sub = root + "\\sub";
    const std::string log = "make[1]: Entering directory '" + Msys(sub) +
                            "'\n"
                            "main.c:3: error: msys\n"
                            "make[1]: Leaving directory '" +
                            Msys(sub) +
                            "'\n"
                            "make[1]: Entering directory '" +
                            Cygwin(sub) +
                            "'\n"
                            "main.c:4: error: cygwin\n"
                            "make[1]: Leaving directory '" +
                            Cygwin(sub) +
                            "'\n"
                            "make[1]: Entering directory '" +
                            gone +
                            "'\n"
                            "main.c:5: error: inside the directory not entered\n"
                            "..\\util.c:6: error: relative upwards, inside it too\n" +
                            Msys(sub) +
                            "/main.c:7: error: absolute, inside it\n"
                            "make[2]: Entering directory '" +
                            gone +
                            "'\n"
                            "main.c:8: error: entered a second time\n"
                            "make[2]: Leaving directory '" +
                            gone +
                            "'\n"
                            "make[1]: Leaving directory '" +
                            gone +
                            "'\n"
                            "main.c:9: error: back in the top folder\n";
    const auto run = RunHost(LogProject(root, log));
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    const json& report = run.report;

    ExpectLinked(report, "main.c:3: error: msys", sub + "\\main.c", 2);
    ExpectLinked(report, "main.c:4: error: cygwin", sub + "\\main.c", 3);
    ExpectNotLinked(report, "main.c:5: error: inside the directory not entered");
    ExpectNotLinked(report, "..\\util.c:6: error: relative upwards, inside it too");
    ExpectLinked(report, Msys(sub) + "/main.c:7: error: absolute, inside it", sub + "\\main.c", 6);
    ExpectNotLinked(report, "main.c:8: error: entered a second time");
    ExpectLinked(report, "main.c:9: error: back in the top folder", root + "\\main.c", 8);
    EXPECT_EQ(LinkInEditor(report, root + "\\main.c", 4), 0);
    EXPECT_EQ(LinkInEditor(report, root + "\\main.c", 7), 0);
    EXPECT_FALSE(WasOpened(report, root + "\\util.c"));

    ASSERT_EQ(report["messageBoxes"].size(), 1u) << report["messageBoxes"].dump();
    EXPECT_EQ(report["messageBoxes"][0]["caption"], "Error: File='MAKE_ZIVREL'; Line='588'");

    // One line for the directory, after everything the console gave.
    std::vector<std::string> lines = OutputLines(report);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    const std::string said =
        "Make: directory '" + gone + "' could not be entered; names relative to it were not linked.";
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), said);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), said), 1);
    const int back_line = OutputLineOf(report, "main.c:9: error: back in the top folder");
    EXPECT_LT(back_line, OutputLineOf(report, said));
}

TEST_F(DirectoryFixture, ParallelMakeLeavesTheDirectoryItNames) {
    // make -j without -O: a finishes while b still runs, then b reports its error.
    const std::string a = Slashes(root + "\\a");
    const std::string b = Slashes(root + "\\b");
    const std::string log = "make[1]: Entering directory '" + a +
                            "'\n"
                            "make[1]: Entering directory '" +
                            b +
                            "'\n"
                            "make[1]: Leaving directory '" +
                            a +
                            "'\n"
                            "util.c:4: error: from b\n"
                            "make[1]: Leaving directory '" +
                            b +
                            "'\n"
                            "util.c:5: error: from the top folder\n";
    const auto run = RunHost(LogProject(root, log));
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    ExpectLinked(run.report, "util.c:4: error: from b", root + "\\b\\util.c", 3);
    ExpectLinked(run.report, "util.c:5: error: from the top folder", root + "\\util.c", 4);
    EXPECT_TRUE(NoLinks(run.report, root + "\\a\\util.c"));
    EXPECT_FALSE(WasOpened(run.report, root + "\\a\\util.c"));
    EXPECT_TRUE(run.report["messageBoxes"].empty()) << run.report["messageBoxes"].dump();
}

// make -j without -O: while sub-makes run in a and b at once, util.c (in both) cannot be told to be
// either's, so it links nothing and one line says so after the scan. Nested folders with the same
// names link as before: a plain recursive make, and a make -C ../b run by the make in a.
TEST_F(DirectoryFixture, ANameInTwoParallelFoldersLinksNothingWhileNestedOnesLink) {
    const std::string top = Slashes(root);
    const std::string a = Slashes(root + "\\a");
    const std::string b = Slashes(root + "\\b");
    const std::string sub = Slashes(root + "\\sub");
    const std::string log = "make: Entering directory '" + top +
                            "'\n"
                            "make[1]: Entering directory '" +
                            a +
                            "'\n"
                            "make[1]: Entering directory '" +
                            b +
                            "'\n"
                            "util.c:5: error: from a or b\n"
                            "util.c:6: error: again from a or b\n"
                            "make[1]: Leaving directory '" +
                            a +
                            "'\n"
                            "util.c:8: error: from b, a is done\n"
                            "make[1]: Leaving directory '" +
                            b +
                            "'\n"
                            "make[1]: Entering directory '" +
                            sub +
                            "'\n"
                            "util.c:9: error: in sub\n"
                            "make[1]: Leaving directory '" +
                            sub +
                            "'\n"
                            "make[1]: Entering directory '" +
                            a +
                            "'\n"
                            "make[2]: Entering directory '" +
                            b +
                            "'\n"
                            "util.c:10: error: in b, run from a\n"
                            "make[2]: Leaving directory '" +
                            b +
                            "'\n"
                            "make[1]: Leaving directory '" +
                            a +
                            "'\n"
                            "make: Leaving directory '" +
                            top + "'\n";
    const auto run = RunHost(LogProject(root, log));
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    const json& report = run.report;
    ExpectNotLinked(report, "util.c:5: error: from a or b");
    ExpectNotLinked(report, "util.c:6: error: again from a or b");
    EXPECT_FALSE(WasOpened(report, root + "\\a\\util.c"));
    EXPECT_EQ(LinkInEditor(report, root + "\\b\\util.c", 4), 0);
    EXPECT_EQ(LinkInEditor(report, root + "\\b\\util.c", 5), 0);
    ExpectLinked(report, "util.c:8: error: from b, a is done", root + "\\b\\util.c", 7);
    ExpectLinked(report, "util.c:9: error: in sub", root + "\\sub\\util.c", 8);
    ExpectLinked(report, "util.c:10: error: in b, run from a", root + "\\b\\util.c", 9);
    EXPECT_TRUE(NoLinks(report, root + "\\util.c"));
    EXPECT_TRUE(report["messageBoxes"].empty()) << report["messageBoxes"].dump();

    // One line per name, after everything the console gave.
    std::vector<std::string> lines = OutputLines(report);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Make: 'util.c' is in more than one folder that make was in at once; not linked.");
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& line) { return line.find("more than one folder") != std::string::npos; }),
        1);
}

// Output that enters a directory and never leaves it (ninja prints no Leaving line; make ended in a
// sub-make) leaves the process where the scan began: the next build starts there, not in the
// sub-folder, and its errors link as the first build's did.
TEST_F(DirectoryFixture, TheNextBuildStartsWhereTheLastOneBegan) {
    const std::string sub = root + "\\sub";
    const std::string endings[] = {
        "make[1]: Entering directory '" + Slashes(sub) + "'\nmain.c:3: error: x\n",
        "ninja: Entering directory `sub'\nmain.c:3: error: x\n",
    };
    for (const std::string& ending : endings) {
        SCOPED_TRACE(ending);
        json project = LogProject(root, ending);
        project["argsText"] = "cd & " + project["argsText"].get<std::string>();  // the build prints where it runs
        const auto run = RunHost(project, {"--repeat", "2"});
        ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
        const json& builds = run.report["builds"];
        ASSERT_EQ(builds.size(), 2u);
        for (const json& build : builds) {
            const std::string text = build["outputText"];
            // The command's echo, then the folder it runs in.
            const std::size_t first = text.find("\r\n", text.find("\r\n") + 2) + 2;
            const std::string where = text.substr(first, text.find("\r\n", first) - first);
            EXPECT_EQ(lstrcmpiA(where.c_str(), root.c_str()), 0) << where;
        }
        ExpectLinked(run.report, "main.c:3: error: x", sub + "\\main.c", 2);
        EXPECT_EQ(lstrcmpiA(run.report["currentDirectory"].get<std::string>().c_str(), root.c_str()), 0)
            << run.report["currentDirectory"];
    }
}

// With its input at end of file, `pause` and `set /p` return at once and leave their question on the
// row without a line break: the error printed next stands behind it, and links all the same.
TEST(ErrorsAfterAQuestion, LinkTheFileTheyNameBehindTheQuestion) {
    const std::string dir = ScratchDir("question");
    WriteTextFile(dir + "\\main.c", SourceLines(20));
    WriteTextFile(dir + "\\ask.bat",
                  "@echo off\r\npause\r\necho main.c:3: error: after the pause\r\n"
                  "set /p ANSWER=Overwrite? (y/n) \r\necho main.c:5: error: after the answer\r\n");
    RunOptions options;
    options.dir = dir;
    const auto run = RunHost(CommandProject({.prefix = "cmd /k", .args = "ask.bat", .dir = dir}),
                             {"--press-escape-after", "20000"}, options);
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    for (const auto& [error, source_line] : {std::pair<std::string, int>{"main.c:3: error: after the pause", 2},
                                             std::pair<std::string, int>{"main.c:5: error: after the answer", 4}}) {
        const auto row =
            std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.ends_with(error); });
        ASSERT_NE(row, lines.end()) << error << " in " << run.report["outputText"];
        // The question stands in front of it on its row.
        EXPECT_GT(row->size(), error.size()) << *row;
        zivrel::test::ExpectLinked(run.report, *row, dir + "\\main.c", source_line);
    }
}

// The console is 511 columns wide: a line longer than that goes on in the next row, and the window gets
// the two rows as two lines. An error whose name and number straddle the row's end links all the same,
// from the first of the two lines; a row that fills the width before an error leaves it alone.
TEST(ErrorsAcrossTheConsoleWidth, LinkFromTheirFirstRow) {
    const std::string dir = ScratchDir("width");
    WriteTextFile(dir + "\\main.c", SourceLines(20));
    const std::string path = dir + "\\main.c";
    const std::string path_row = std::string(511 - (path.size() - 3), ' ') + path.substr(0, path.size() - 3);
    const std::string log = std::string(505, ' ') + "main.c:8: error: straddles the row end\n" + std::string(511, '=') +
                            "\nmain.c:3: error: after a rule\n" + std::string(1022, 'x') +
                            "\nmain.c:4: error: after two rows\n" + path_row + path.substr(path.size() - 3) +
                            ":9: error: a long path straddles\n";
    const auto run = RunHost(LogProject(dir, log));
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    zivrel::test::ExpectLinked(run.report, std::string(505, ' ') + "main.c", path, 7);
    EXPECT_EQ(LinkOfOutputLine(run.report, OutputLineOf(run.report, ":8: error: straddles the row end")), 0);
    zivrel::test::ExpectLinked(run.report, "main.c:3: error: after a rule", path, 2);
    EXPECT_EQ(LinkOfOutputLine(run.report, OutputLineOf(run.report, std::string(511, '='))), 0);
    zivrel::test::ExpectLinked(run.report, "main.c:4: error: after two rows", path, 3);
    zivrel::test::ExpectLinked(run.report, path_row, path, 8);
    int linked = 0;
    for (const json& line : run.report["output"]) linked += line["link"].get<int>() != 0 ? 1 : 0;
    EXPECT_EQ(linked, 4) << run.report["outputText"];
}

// One error line and the file it has to lead to. `file` and `source_line` together give three
// outcomes: nothing opened, the file opened without a link, or the file opened and linked at that
// line.
struct NameCase {
    const char* name;
    const char* line;  // {root} is the scratch folder without its drive, {root/} the same with slashes
    const char* file;  // below the scratch folder; empty: nothing is opened
    int source_line;   // 0-based; -1: brought forward, nothing linked
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.line; }

class ErrorNames : public testing::TestWithParam<NameCase> {};

// substr(2) removes the drive and its colon but keeps the backslash after them, which makes the
// name relative to the drive's root. With the root Z:\t\names, "{root}\six.c" becomes
// "\t\names\six.c" and "{root/}/six.c" becomes "/t/names/six.c". Neither placeholder is contained
// in the other, so the order of the two replacements does not matter.
std::string Expand(const std::string& text, const std::string& root) {
    return ReplaceAll(ReplaceAll(text, "{root/}", Slashes(root.substr(2))), "{root}", root.substr(2));
}

TEST_P(ErrorNames, LinkTheFileTheyName) {
    const std::string root = ScratchDir("names");
    CreateDirectoryA((root + "\\sub").c_str(), nullptr);
    WriteTextFile(root + "\\six.c", SourceLines(20));
    WriteTextFile(root + "\\sub\\six.c", SourceLines(20));
    WriteTextFile(root + "\\sub\\my six.c", SourceLines(20));
    const std::string line = Expand(GetParam().line, root);
    json project = LogProject(root + "\\sub", line + "\n");
    const auto run = RunHost(project);
    ASSERT_EQ(run.exit_code, 0) << zivrel::test::Describe(run);
    const int out = OutputLineOf(run.report, line);
    ASSERT_GE(out, 0) << line;
    const int link = LinkOfOutputLine(run.report, out);
    const std::vector<std::string> opened = run.report["opened"];
    if (std::string(GetParam().file).empty()) {
        EXPECT_TRUE(opened.empty()) << run.report["opened"].dump();
        EXPECT_EQ(link, 0);
        return;
    }
    const std::string file = root + "\\" + GetParam().file;
    ASSERT_EQ(opened.size(), 1u) << run.report["opened"].dump();
    EXPECT_EQ(lstrcmpiA(opened[0].c_str(), file.c_str()), 0) << opened[0];
    if (GetParam().source_line < 0) {
        EXPECT_EQ(link, 0);
        EXPECT_TRUE(NoLinks(run.report, file));
    } else {
        EXPECT_NE(link, 0);
        EXPECT_EQ(LinkInEditor(run.report, file, GetParam().source_line), link);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, ErrorNames,
    testing::Values(NameCase{"RootRelative", "{root}\\six.c:2: error: x", "six.c", 1},
                    NameCase{"RootRelativeSlashes", "{root/}/six.c:3: error: x", "six.c", 2},
                    NameCase{"Relative", "six.c:4: error: x", "sub\\six.c", 3},
                    NameCase{"NoLineNumber", "six.c: error: no line number", "sub\\six.c", -1},
                    NameCase{"NoLineNumberNoFile", "compiler: error: x", "", -1},
                    NameCase{"LineNumberPast31Bits", "six.c:4294967298: error: x", "sub\\six.c", -1},
                    NameCase{"AfterAQuestion", "Press any key to continue . . . six.c:4: error: x", "sub\\six.c", 3},
                    NameCase{"NameWithBlankWins", "my six.c:5: error: x", "sub\\my six.c", 4},
                    NameCase{"QuotedComma", "\"six.c\",6  Error[Pe20]: identifier \"x\" is undefined", "sub\\six.c", 5},
                    NameCase{"QuotedCommaFatal", "\"{root}\\six.c\",7  Fatal Error[Pe1696]: cannot open", "six.c", 6},
                    NameCase{"QuotedCommaWarning", "\"six.c\",6  Warning[Pe177]: x", "", -1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
