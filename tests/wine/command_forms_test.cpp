// Command forms through the real DLL: the forms the README gives for names with blanks, "(x86)", "&"
// and "^", run with real make (a program under "Program Files (x86)", a project folder that needs
// quotes, with and without cmd), and a command that is empty once composed.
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
using zivrel::test::ExpectLinked;
using zivrel::test::OutputLineOf;
using zivrel::test::ReplaceAll;
using zivrel::test::RunHost;
using zivrel::test::ScratchDir;
using zivrel::test::SourceLines;
using zivrel::test::ToolchainProgram;
using zivrel::test::WriteTextFile;

struct QuotingCase {
    const char* name;
    const char* prefix;
    // The command, in the argument text (a template holds 127 characters); {make} and {project}
    // stand for the two paths, unquoted.
    const char* command;
    bool builds;
};

void PrintTo(const QuotingCase& c, std::ostream* os) { *os << c.prefix << ' ' << c.command; }

class Quoting : public testing::TestWithParam<QuotingCase> {};

TEST_P(Quoting, TheDocumentedFormsRunMake) {
    const std::string root = ScratchDir("quoting");
    const std::string tools = root + "\\Program Files (x86)\\tools";
    CreateDirectoryA((root + "\\Program Files (x86)").c_str(), nullptr);
    CreateDirectoryA(tools.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(ToolchainProgram("make.exe").c_str(), (tools + "\\make.exe").c_str(), FALSE));
    const std::string project = root + "\\my proj & co^1";
    CreateDirectoryA(project.c_str(), nullptr);
    WriteTextFile(project + "\\Makefile", "all:\n\t@echo main.c:2: error: built\n");
    WriteTextFile(project + "\\main.c", SourceLines(5));

    const std::string command =
        ReplaceAll(ReplaceAll(GetParam().command, "{make}", tools + "\\make.exe"), "{project}", project);
    const json settings = CommandProject({.prefix = GetParam().prefix, .args = command, .dir = root});
    const auto run = RunHost(settings);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const int line = OutputLineOf(run.report, "main.c:2: error: built");
    if (!GetParam().builds) {
        EXPECT_LT(line, 0) << run.report["outputText"];
        return;
    }
    ASSERT_GE(line, 0) << run.report["outputText"];
    ExpectLinked(run.report, "main.c:2: error: built", project + "\\main.c", 1);
    EXPECT_TRUE(run.report["messageBoxes"].empty()) << run.report["messageBoxes"].dump();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Forms, Quoting,
    testing::Values(
        // cmd drops the first and the last quote of a command that starts with one: the outer pair goes.
        QuotingCase{"OuterQuotesForCmd", "cmd /k", R"(""{make}" -C "{project}"")", true},
        // No prefix: no cmd, the quotes reach the program as written.
        QuotingCase{"EmptyPrefix", "", R"("{make}" -C "{project}")", true},
        // The same without the outer pair: cmd takes "{make}\" -C \"{project}" apart.
        QuotingCase{"CmdTakesTheQuotesApart", "cmd /k", R"("{make}" -C "{project}")", false}),
    [](const testing::TestParamInfo<QuotingCase>& info) { return std::string(info.param.name); });
// clang-format on

// The example's `-C $F.dir`, quoted: a project folder with a blank, '&' and '^' stays one argument.
TEST(Quoting, TheExamplesFolderArgumentQuoted) {
    const std::string root = ScratchDir("example");
    const std::string folder = root + "\\my proj & co^1";
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((folder + "\\main.dir").c_str(), nullptr);
    WriteTextFile(folder + "\\main.dir\\Makefile", "all:\n\t@echo main.c:3: error: built\n");
    WriteTextFile(folder + "\\main.dir\\main.c", SourceLines(5));
    for (const bool quoted : {true, false}) {
        SCOPED_TRACE(quoted ? "quoted" : "unquoted");
        json settings = CommandProject({.args = ToolchainProgram("make.exe"),
                                        .command = quoted ? "$A -C \"$F.dir\"" : "$A -C $F.dir",
                                        .dir = root});
        settings["mainFile"] = folder + "\\main.c";
        const auto run = RunHost(settings);
        ASSERT_EQ(run.exit_code, 0) << Describe(run);
        const int line = OutputLineOf(run.report, "main.c:3: error: built");
        if (!quoted) {
            EXPECT_LT(line, 0) << run.report["outputText"];
            continue;
        }
        ASSERT_GE(line, 0) << run.report["outputText"];
        ExpectLinked(run.report, "main.c:3: error: built", folder + "\\main.dir\\main.c", 2);
    }
}

// A command of nothing but blanks runs nothing and scans nothing: one line says which setting to fill,
// and no launch-failure box comes.
struct EmptyCase {
    const char* name;
    const char* prefix;
    const char* command_template;
    const char* args;
    const char* echo = "";  // the composed command, as the window shows it (trailing blanks cut)
};

void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }

class EmptyCommand : public testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyCommand, SaysSoAndRunsNothing) {
    const json settings = CommandProject({.prefix = GetParam().prefix,
                                          .args = GetParam().args,
                                          .command = GetParam().command_template,
                                          .dir = ScratchDir("empty")});
    const auto run = RunHost(settings);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_TRUE(run.report["messageBoxes"].empty()) << run.report["messageBoxes"].dump();
    std::vector<std::string> lines = zivrel::test::OutputLines(run.report);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    ASSERT_EQ(lines.size(), 3u) << run.report["outputText"];
    EXPECT_EQ(lines[0], "It's Zivrel3");
    // The command's echo.
    EXPECT_EQ(lines[1].substr(0, lines[1].find_last_not_of(" \t") + 1), GetParam().echo) << lines[1];
    EXPECT_EQ(lines[2], "Make: no build command: set the build option's command template.");
    // No scan: the output window was never read back.
    const json output = run.report["builds"][0]["messages"].value("output", json::object());
    for (const char* read : {"EM_GETLINECOUNT", "WM_GETTEXTLENGTH", "EM_GETLINE"})
        EXPECT_FALSE(output.contains(read)) << read;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Commands, EmptyCommand,
    testing::Values(EmptyCase{"EmptyPrefixAndTemplate", "", "", ""},
                    EmptyCase{"BlanksOnly", "  ", "\t ", ""},
                    EmptyCase{"PlaceholdersThatComeOutEmpty", "", "$R$A", " "},
                    EmptyCase{"InterpreterAlone", "cmd /k", "", "", "cmd /k"},
                    EmptyCase{"InterpreterWithSwitches", "CMD /D /K", "$A", "", "CMD /D /K"}),
    [](const testing::TestParamInfo<EmptyCase>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
