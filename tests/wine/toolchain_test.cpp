// The whole road with real tools: GNU make and tcc built for Windows, the bundled example projects,
// the real DLL in the stand-in.
#include <windows.h>

#include <gtest/gtest.h>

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
using zivrel::test::EscapeGate;
using zivrel::test::BinDir;
using zivrel::test::HeldProcess;
using zivrel::test::ProcessEntry;
using zivrel::test::OutputLines;
using zivrel::test::RunHost;
using zivrel::test::RunOptions;
using zivrel::test::ScratchDir;
using zivrel::test::SourceDir;

std::string Tool(const std::string& name) { return SourceDir() + "\\out\\toolchain\\bin\\" + name; }

// A copy of an example folder in this test's own scratch folder, so that parallel runs do not share
// object files; its build runs make and tcc by their full paths.
json CopyExample(const std::string& example, const std::string& dir, std::string& root) {
    root = dir + "\\" + example;
    fs::copy(SourceDir() + "\\examples\\" + example, root, fs::copy_options::recursive);
    std::ifstream in(root + "\\project.json");
    json project = json::parse(in);
    project["buildOptions"] = json::array({{{"command", "\"" + Tool("make.exe") + "\" $A"}, {"output", ""}}});
    project["argsText"] = "all CC=" + Tool("tcc.exe");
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

int LinkInEditor(const json& report, const std::string& path, int line) {
    for (const json& editor : report["editors"]) {
        if (lstrcmpiA(editor["path"].get<std::string>().c_str(), path.c_str()) != 0) continue;
        for (const json& link : editor["links"]) {
            if (link["line"] == line) return link["link"].get<int>();
        }
    }
    return 0;
}

TEST(RealToolchain, TheExampleBuildLinksEveryErrorToItsFileAndLine) {
    std::string root;
    const json project = CopyExample("demo", ScratchDir("demo"), root);
    const auto run = RunHost(project);
    ASSERT_EQ(run.exitCode, 0);
    const json& report = run.report;
    EXPECT_TRUE(report["messageBoxes"].empty()) << report["messageBoxes"].dump();

    std::ifstream in(root + "\\expected-errors.json");
    const json expected = json::parse(in);
    const std::vector<std::string> lines = OutputLines(report);
    int linked = 0;
    for (const json& error : expected["errors"]) {
        const std::string printed = error["printed"];
        int out = -1;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == printed) out = static_cast<int>(i);
        }
        ASSERT_GE(out, 0) << "not in the output: " << printed;
        const int link = report["output"][out]["link"];
        EXPECT_NE(link, 0) << printed;
        const std::string file = root + "\\" + Backslashes(error["file"]);
        EXPECT_EQ(LinkInEditor(report, file, error["line"].get<int>() - 1), link) << printed << " -> " << file;
        ++linked;
    }
    EXPECT_EQ(linked, static_cast<int>(expected["errors"].size()));
    int marked = 0;
    for (const json& line : report["output"]) marked += line["link"].get<int>() != 0 ? 1 : 0;
    EXPECT_EQ(marked, linked) << "only the expected errors are linked";
    EXPECT_EQ(lstrcmpiA(report["currentDirectory"].get<std::string>().c_str(), root.c_str()), 0);
}

TEST(RealToolchain, AProjectThatBuildsCleanlyLinksNothing) {
    std::string root;
    const json project = CopyExample("clean", ScratchDir("clean"), root);
    const auto run = RunHost(project);
    ASSERT_EQ(run.exitCode, 0);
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
    std::ofstream(dir + "\\sub\\Makefile") << "all:\n\t\"" << BinDir() << "\\emit.exe\" pidfile \"" << pid_file
                                           << "\" sleep 30000\n";
    const json project = {{"type", "Zivrel3"},
                          {"toolPrefix", "cmd /k"},
                          {"buildOptions", json::array({{{"command", "\"" + Tool("make.exe") + "\" all"}, {"output", ""}}})},
                          {"directory", dir}};
    // The Escape comes 4 s into the build, once every process of it is held here.
    const EscapeGate gate;
    auto host = std::async(std::launch::async, [&] {
        RunOptions options;
        options.dir = dir;
        return RunHost(project, gate.Arguments(4000), options);
    });
    // Hold on to every process of the build, make.exe twice among them, while it runs.
    DWORD leaf = 0;
    for (int waited = 0; waited < 20000 && leaf == 0; waited += 50) {
        std::ifstream in(pid_file);
        if (!(in >> leaf)) leaf = 0;
        Sleep(50);
    }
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
                                      << Tool("tcc.exe") << "\" -c late.c -o late.o\n";
    const json project = {{"type", "Zivrel3"},
                          {"toolPrefix", "cmd /k"},
                          {"buildOptions", json::array({{{"command", "\"" + Tool("make.exe") + "\" all"}, {"output", ""}}})},
                          {"directory", dir},
                          {"openFiles", json::array({dir + "\\late.c"})}};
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

}  // namespace
