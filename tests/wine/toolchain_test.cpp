// The whole road with real tools: GNU make and tcc built for Windows, the bundled example projects,
// the real DLL in the stand-in.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "tests/wine/harness.h"
#include "tests/wine/processes.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using zivrel::test::Ancestry;
using zivrel::test::BinDir;
using zivrel::test::BuildOption;
using zivrel::test::CommandProject;
using zivrel::test::EscapeGate;
using zivrel::test::HeldProcess;
using zivrel::test::LinkInEditor;
using zivrel::test::LogProject;
using zivrel::test::OutputLineOf;
using zivrel::test::OutputLines;
using zivrel::test::ProcessEntry;
using zivrel::test::RunHost;
using zivrel::test::RunOptions;
using zivrel::test::ScratchDir;
using zivrel::test::SourceDir;
using zivrel::test::ToolchainProgram;
using zivrel::test::WaitForPid;

// A project whose build runs "make all" in dir, by make's full path.
json MakeAllProject(const std::string& dir) {
    return CommandProject({.command = "\"" + ToolchainProgram("make.exe") + "\" all", .dir = dir});
}

// A copy of an example folder in this test's own scratch folder, so that parallel runs do not share
// object files; its build runs make and tcc by their full paths.
json CopyExample(const std::string& example, const std::string& dir, std::string& root) {
    root = dir + "\\" + example;
    fs::copy(SourceDir() + "\\examples\\" + example, root, fs::copy_options::recursive);
    std::ifstream in(root + "\\project.json");
    json project = json::parse(in);
    project["buildOptions"] = json::array({BuildOption("\"" + ToolchainProgram("make.exe") + "\" $A")});
    project["argsText"] = "all CC=" + ToolchainProgram("tcc.exe");
    project["directory"] = root;
    json open = json::array();
    for (const json& file : project["openFiles"]) {
        if (file.is_string()) {
            open.push_back(root + "\\" + file.get<std::string>());
        } else {
            json entry = file;
            entry["path"] = root + "\\" + file["path"].get<std::string>();
            open.push_back(entry);
        }
    }
    project["openFiles"] = open;
    return project;
}

std::string Backslashes(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

TEST(RealToolchain, TheExampleBuildLinksEveryErrorToItsFileAndLine) {
    std::string root;
    const json project = CopyExample("demo", ScratchDir("demo"), root);
    const auto run = RunHost(project);
    ASSERT_EQ(run.exit_code, 0);
    const json& report = run.report;
    EXPECT_TRUE(report["messageBoxes"].empty()) << report["messageBoxes"].dump();

    std::ifstream in(root + "\\expected-errors.json");
    const json expected = json::parse(in);
    // The linked output lines, in output order, are exactly the expected errors, in the order the
    // build prints them: a missing link, an extra one or one out of place all show here.
    std::vector<std::string> printed_errors;
    for (const json& error : expected["errors"]) printed_errors.push_back(error["printed"]);
    std::vector<std::string> linked_lines;
    for (const json& line : report["output"]) {
        if (line["link"].get<int>() != 0) linked_lines.push_back(line["text"]);
    }
    EXPECT_EQ(linked_lines, printed_errors);
    // And each one leads to its own file and line.
    for (const json& error : expected["errors"]) {
        const std::string printed = error["printed"];
        const int out = OutputLineOf(report, printed);
        ASSERT_GE(out, 0) << "not in the output: " << printed;
        const int link = report["output"][out]["link"];
        EXPECT_NE(link, 0) << printed;
        const std::string file = root + "\\" + Backslashes(error["file"]);
        EXPECT_EQ(LinkInEditor(report, file, error["line"].get<int>() - 1), link) << printed << " -> " << file;
    }
    EXPECT_EQ(lstrcmpiA(report["currentDirectory"].get<std::string>().c_str(), root.c_str()), 0);
}

TEST(RealToolchain, AProjectThatBuildsCleanlyLinksNothing) {
    std::string root;
    const json project = CopyExample("clean", ScratchDir("clean"), root);
    const auto run = RunHost(project);
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.report["messageBoxes"].empty());
    EXPECT_TRUE(run.report["opened"].empty());
    for (const json& line : run.report["output"]) EXPECT_EQ(line["link"], 0) << line["text"];
    const std::string text = run.report["outputText"];
    EXPECT_NE(text.find("tcc.exe"), std::string::npos) << "the compiler ran";
    EXPECT_EQ(text.find("Time up"), std::string::npos);
}

TEST(RealToolchain, EscapeDuringARealBuildLeavesNoMakeRunning) {
    const std::string dir = ScratchDir("escape-make");
    CreateDirectoryA((dir + "\\sub").c_str(), nullptr);
    const std::string pid_file = dir + "\\leaf.pid";
    std::ofstream(dir + "\\Makefile") << "all:\n\t$(MAKE) -C sub\n";
    std::ofstream(dir + "\\sub\\Makefile")
        << "all:\n\t\"" << BinDir() << "\\emit.exe\" pidfile \"" << pid_file << "\" sleep 30000\n";
    const json project = MakeAllProject(dir);
    // The Escape comes 4 s into the build, once every process of it is held here.
    const EscapeGate gate;
    auto host = std::async(std::launch::async, [&] {
        RunOptions options;
        options.dir = dir;
        return RunHost(project, gate.Arguments(4000), options);
    });
    // Hold on to every process of the build, make.exe twice among them, while it runs.
    const DWORD leaf = WaitForPid(pid_file, 20000);
    ASSERT_NE(leaf, 0u);
    std::vector<HeldProcess> held;
    int makes = 0;
    // Only the build's own programs: the walk stops at the first other one (the stand-in), so that
    // nothing outside the build is ever held, let alone ended.
    for (const ProcessEntry& p : Ancestry(leaf)) {
        const bool of_build = lstrcmpiA(p.exe.c_str(), "make.exe") == 0 || lstrcmpiA(p.exe.c_str(), "cmd.exe") == 0 ||
                              lstrcmpiA(p.exe.c_str(), "emit.exe") == 0;
        if (!of_build || p.pid == GetCurrentProcessId()) break;
        makes += lstrcmpiA(p.exe.c_str(), "make.exe") == 0 ? 1 : 0;
        held.emplace_back(p.pid);
    }
    EXPECT_EQ(makes, 2);
    gate.Open();
    const auto run = host.get();
    for (const HeldProcess& p : held) EXPECT_FALSE(p.Running()) << "a process of the build is still running";
    EXPECT_EQ(OutputLines(run.report).back(), "Unknown error: Time up.");
}

TEST(RealToolchain, ABuildOutlastingTwoSecondsIsCapturedWholeAndLinked) {
    const std::string dir = ScratchDir("slow-make");
    std::ofstream(dir + "\\late.c") << "int f(void)\n{\n    return missing;\n}\n";
    std::ofstream(dir + "\\Makefile") << "all:\n\t\"" << BinDir() << "\\emit.exe\" lines 120 sleep 4000\n\t\""
                                      << ToolchainProgram("tcc.exe") << "\" -c late.c -o late.o\n";
    json project = MakeAllProject(dir);
    project["openFiles"] = json::array({dir + "\\late.c"});
    const auto run = RunHost(project);
    const std::vector<std::string> lines = OutputLines(run.report);
    int numbered = 0;
    int error_line = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("line ", 0) == 0) ++numbered;
        if (lines[i].rfind("late.c:3: error", 0) == 0) error_line = static_cast<int>(i);
    }
    EXPECT_EQ(numbered, 120);
    ASSERT_GE(error_line, 0);
    const int link = run.report["output"][error_line]["link"];
    EXPECT_NE(link, 0);
    EXPECT_EQ(LinkInEditor(run.report, dir + "\\late.c", 2), link);
}

// Source files whose errors the logs below name: a header included on line 7, a call on line 5, a
// definition on line 3, a broken makefile line 4.
struct GccStyleFiles {
    explicit GccStyleFiles(const std::string& name) : root(ScratchDir(name)) {
        CreateDirectoryA((root + "\\src").c_str(), nullptr);
        std::ofstream(root + "\\src\\io.c") << "#include <stdio.h>\n\nint f(void);\n\n\n\n#include \"portcfg.h\"\n"
                                               "int main(void) { return 0; }\n";
        std::ofstream(root + "\\src\\ref.c")
            << "int open_port(int);\n\nint main(void)\n{\n    return open_port(3);\n}\n";
        std::ofstream(root + "\\src\\a.c") << "int x;\n\nint table[4] = {1};\nint main(void) { return 0; }\n";
        std::ofstream(root + "\\src\\b.c") << "\nint y;\nint table[4] = {2};\n";
        std::ofstream(root + "\\bad.mk") << "all:\n\techo hi\n\nfoo bar\n";
    }
    std::string root;
};

// What MinGW-w64 gcc and GNU ld print for those files (ld names the source from the objects' debug
// information, as a Windows folder with a forward slash before the relative name), then the lines
// around them that name nothing to fix. Each error links its line; nothing else links.
TEST(RealToolchain, GccStyleErrorsLinkTheirLinesAndNothingElseLinks) {
    const GccStyleFiles files("gcc-style");
    const std::string& root = files.root;
    struct Line {
        std::string text;
        std::string file;  // empty: links nothing
        int line;
    };
    // clang-format off
    const std::vector<Line> log = {
        {"src/io.c:7:10: fatal error: portcfg.h: No such file or directory", root + "\\src\\io.c", 6},
        {"compilation terminated.", "", 0},
        {"src/io.c(7,10): fatal error: 'portcfg.h' file not found", root + "\\src\\io.c", 6},
        {"C:/mingw/bin/ld.exe: obj/ref.o: in function `main':", "", 0},
        {root + "/src/ref.c:5: undefined reference to `open_port'", root + "\\src\\ref.c", 4},
        {"collect2.exe: error: ld returned 1 exit status", "", 0},
        {"C:/mingw/bin/ld.exe: obj/b.o:" + root + "/src/b.c:3: multiple definition of `table'; obj/a.o:" + root +
             "/src/a.c:3: first defined here", root + "\\src\\b.c", 2},
        {"src/b.c:3:5: warning: 'table' initialized and declared 'extern'", "", 0},
        {"src/b.c:3:5: note: error here", "", 0},
        {"obj/ref.o:ref.c:(.text+0x16): undefined reference to `open_port'", "", 0},
        {"make[1]: *** [Makefile:4: obj/ref.o] Error 1", "", 0},
    };
    // clang-format on
    std::string text;
    for (const Line& line : log) text += line.text + "\n";
    const auto run = RunHost(LogProject(root, text));
    ASSERT_EQ(run.exit_code, 0);
    const json& report = run.report;
    EXPECT_TRUE(report["messageBoxes"].empty()) << report["messageBoxes"].dump();

    const std::vector<std::string> lines = OutputLines(report);
    for (const Line& line : log) {
        const auto at = std::find(lines.begin(), lines.end(), line.text);
        ASSERT_NE(at, lines.end()) << "not in the output: " << line.text;
        const int link = report["output"][static_cast<int>(at - lines.begin())]["link"];
        if (line.file.empty()) {
            EXPECT_EQ(link, 0) << line.text;
        } else {
            EXPECT_NE(link, 0) << line.text;
            EXPECT_EQ(LinkInEditor(report, line.file, line.line), link) << line.text;
        }
    }
}

// make and tcc themselves: tcc's missing header and make's own error about a makefile line link; the
// recipe failures that follow name no line and do not.
TEST(RealToolchain, MakeAndTccErrorsLinkTheirLines) {
    const GccStyleFiles files("make-errors");
    const std::string& root = files.root;
    std::ofstream(root + "\\Makefile") << "all:\n\t-\"" << ToolchainProgram("tcc.exe")
                                       << "\" -c src/io.c -o io.o\n\t$(MAKE) -f bad.mk\n";
    const auto run = RunHost(MakeAllProject(root));
    ASSERT_EQ(run.exit_code, 0);
    const json& report = run.report;
    const std::vector<std::string> lines = OutputLines(report);
    int tcc_line = -1;
    int make_line = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int link = report["output"][static_cast<int>(i)]["link"];
        if (lines[i].rfind("src/io.c:7: error: include file 'portcfg.h' not found", 0) == 0) {
            tcc_line = static_cast<int>(i);
        } else if (lines[i] == "bad.mk:4: *** missing separator.  Stop.") {
            make_line = static_cast<int>(i);
        } else {
            EXPECT_EQ(link, 0) << lines[i];
        }
    }
    ASSERT_GE(tcc_line, 0) << report["outputText"];
    ASSERT_GE(make_line, 0) << report["outputText"];
    const int tcc_link = report["output"][tcc_line]["link"];
    const int make_link = report["output"][make_line]["link"];
    EXPECT_NE(tcc_link, 0);
    EXPECT_NE(make_link, 0);
    EXPECT_EQ(LinkInEditor(report, root + "\\src\\io.c", 6), tcc_link);
    EXPECT_EQ(LinkInEditor(report, root + "\\bad.mk", 3), make_link);
}

}  // namespace
