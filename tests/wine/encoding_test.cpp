// Rows that tools print in UTF-8 beside rows in the ANSI code page, through the console into the output
// window: the UTF-8 ones converted to the ANSI code page, the others byte for byte as printed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/wine/harness.h"

namespace {

using nlohmann::json;
using zivrel::test::Describe;
using zivrel::test::ExpectLinked;
using zivrel::test::LogProject;
using zivrel::test::OutputLineOf;
using zivrel::test::OutputLines;
using zivrel::test::RunHost;
using zivrel::test::ScratchDir;
using zivrel::test::SourceLines;
using zivrel::test::Utf8FromAnsi;
using zivrel::test::WriteTextFile;

// The console's width: a longer line wraps onto the next row.
constexpr std::size_t kColumns = 511;

// A build that prints log's bytes as they are, as a program on Windows writes them (Wine's C runtime
// would decode them as Latin-1 first).
json RawLogProject(const std::string& dir, const std::string& log) {
    json project = LogProject(dir, log);
    project["argsText"] = zivrel::test::Emit() + " raw " + dir + "\\build.log";
    return project;
}

class Encoding : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetACP(), 1252u) << "the cases are written for code page 1252"; }
};

// One build prints UTF-8 (a gcc in a UTF-8 locale, CMake) and ANSI (make, tcc) lines: both read
// right, and the UTF-8 name links the ANSI-named file.
TEST_F(Encoding, Utf8AndAnsiRowsOfOneBuildBothReadRight) {
    const std::string root = ScratchDir("mixed");
    WriteTextFile(root + "\\gr\xFCn.c", SourceLines(20));  // the names in the ANSI code page
    WriteTextFile(root + "\\caf\xE9.c", SourceLines(20));
    const std::string log =
        "gr\xC3\xBCn.c:3: error: \xE2\x80\x98x\xE2\x80\x99 undeclared\n"  // UTF-8
        "caf\xE9.c:4: error: \x93"
        "ANSI\x94 name\n"  // ANSI
        "-- CMake \xE2\x80\xA2 \xC5\x81\xC3\xB3"
        "d\xC5\xBA \xE2\x80\x93 \xE4\xB8\xAD done\n"  // UTF-8
        "Gr\xFC\xDF"
        "e \x80 5\n";  // ANSI
    const auto run = RunHost(RawLogProject(root, log));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const json& report = run.report;
    // The report holds the window's ANSI text as UTF-8.
    // clang-format off
    const std::vector<std::string> expected = {
        "grün.c:3: error: ‘x’ undeclared",
        "café.c:4: error: “ANSI” name",
        "-- CMake • Lódz – ? done",
        "Grüße € 5",
    };
    // clang-format on
    for (const std::string& line : expected)
        EXPECT_GE(OutputLineOf(report, line), 0) << line << "\n" << report["outputText"];
    ExpectLinked(report, "grün.c:3: error: ‘x’ undeclared", root + "\\grün.c", 2);
    ExpectLinked(report, "café.c:4: error: “ANSI” name", root + "\\café.c", 3);
}

// Each of the 128 bytes above 0x7F, printed in the ANSI code page on a row of its own, reaches the
// window as itself: no row of them reads as UTF-8.
TEST_F(Encoding, EveryHighByteOfTheAnsiPageComesBackAsItself) {
    const std::string root = ScratchDir("high");
    std::string log;
    std::vector<std::string> rows;
    for (int b = 0x80; b <= 0xFF; ++b) {
        char label[16];
        std::snprintf(label, sizeof label, "byte %02X ", b);
        const std::string c(1, static_cast<char>(b));
        rows.push_back(label + c + " a" + c + "b " + c + c);
        log += rows.back() + "\n";
    }
    const auto run = RunHost(RawLogProject(root, log));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    for (const std::string& row : rows) {
        EXPECT_GE(OutputLineOf(run.report, Utf8FromAnsi(row)), 0) << row.substr(0, 7);
    }
}

// A UTF-8 line longer than the console is wide wraps inside a character: the rows on both sides of
// the wrap still read as UTF-8, and the cut character is one '?' at the end of the first.
TEST_F(Encoding, ACharacterCutByTheWrapIsOneQuestionMark) {
    const std::string root = ScratchDir("wrapped");
    const std::string quote = "\xE2\x80\x98";                    // three bytes, three columns in the console
    const std::string filler(kColumns - quote.size() - 1, 'a');  // the second quote's first byte in the last column
    const std::string log = quote + filler + quote + "x\xE2\x80\x99 end\n";
    const auto run = RunHost(RawLogProject(root, log));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = OutputLines(run.report);
    const int first = OutputLineOf(run.report, "‘" + filler + "?");
    ASSERT_GE(first, 0) << run.report["outputText"];
    ASSERT_LT(static_cast<std::size_t>(first) + 1, lines.size());
    EXPECT_EQ(lines[static_cast<std::size_t>(first) + 1], "x’ end");
}

}  // namespace
