// Real output lines through the make-line recogniser and the error-pattern setting.
#include "errors/recognise.h"

#include <gtest/gtest.h>

#include "tests/native/visible.h"
#include "text/text.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zivrel {
namespace {

// ---------------------------------------------------------------- RecogniseMakeLine

struct MakeRow {
    // gtest appends this to the suite name, so it must be non-empty, unique within its INSTANTIATE
    // block and made of letters, digits or underscores. The same name may return under another
    // prefix, as Drive does in LongPathPrefix and ParenthesisedForm.
    const char* name = "";
    // Owned by the row, since gtest keeps the parameters and runs the tests long after the table
    // expression has ended.
    std::string line;
    // Compared for equality with the kind that was read, so false is an expectation too: the line
    // must not count as an Entering line. At most one of entering and leaving can be true, because
    // the result holds a single kind.
    bool entering = false;
    // Expected as the line spells it, without its quotes: '/c/work/app/sub' stays in that form and
    // is not turned into a drive path. Empty is expected both for a line that is no directory line
    // and for one that names nothing after the marker.
    std::string directory;
    bool leaving = false;
    // The bracketed number right after the tool's name: make[1] gives 1 and gmake[12] gives 12. It
    // is 0 when the brackets are absent, hold no number (make[x]), have no tool before them ([3]:)
    // or are not followed directly by the colon (make[1] says:).
    int level = 0;
    // When this is false the test stops at the missing error, so file and number are not compared
    // and can keep their defaults.
    bool has_error = false;
    // The name as the recogniser cuts it out, before anything is looked up on disk. Leading
    // blanks, a project number such as 2> and a tag such as [cc] followed by a blank are gone,
    // while slashes and letter case stay as printed.
    std::string file;
    // 0 covers several cases: no digits (main.c:x), a real zero (main.c:0) and a number that does
    // not fit in 31 bits. 2147483647 is still read, 2147483648 becomes 0 and does not wrap. A
    // minus sign is kept in the plain colon form, so main.c:-3 expects -3.
    std::int32_t number = 0;
    std::string pattern;  // the error-pattern setting; empty: make's own reading
};

// gtest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// MakeRow. Without it a failing row would be printed as a dump of the struct's bytes.
void PrintTo(const MakeRow& row, std::ostream* os) {
    *os << '\'' << Visible(row.line) << '\'';
    // The setting is shown only where a row has one, because the same line can have a different
    // expected result with and without it: main.c:3: error: x links by make's own reading but not
    // under 2,Error,1.
    if (!row.pattern.empty()) *os << " with '" << row.pattern << '\'';
}

// The base of the other MakeRow builders. It leaves every expectation at its default, which means
// no directory, level 0 and no error, so a field added to MakeRow needs a default that means
// nothing is expected; otherwise all the tables change their meaning.
MakeRow Untouched(const char* name, std::string line) {
    MakeRow row;
    row.name = name;
    row.line = std::move(line);
    return row;
}

// The error expectation stays off, so these rows also check that an Entering line never links,
// even when the directory's name holds the marker, as in '/tmp/x: error'. Leave the level out for
// lines whose brackets give no usable number.
MakeRow Enters(const char* name, std::string line, std::string directory, int level = 0) {
    MakeRow row = Untouched(name, std::move(line));
    row.entering = true;
    row.directory = std::move(directory);
    row.level = level;
    return row;
}

// Expects a Leaving line without an error. Unlike an Entering line, a Leaving line may carry an
// error as well; such a row has to be built with LeavesWithError, or the check for a missing error
// fails.
MakeRow Leaves(const char* name, std::string line, std::string directory, int level = 0) {
    MakeRow row = Untouched(name, std::move(line));
    row.leaving = true;
    row.directory = std::move(directory);
    row.level = level;
    return row;
}

// Expects an error and no directory line. Where nothing before the marker gives a location, pass
// the whole line as file and 0 as number: "collect2: error: ld returned 1 exit status" is its own
// expected file name.
MakeRow Error(const char* name, std::string line, std::string file, std::int32_t number) {
    MakeRow row = Untouched(name, std::move(line));
    row.has_error = true;
    row.file = std::move(file);
    row.number = number;
    return row;
}

MakeRow LeavesWithError(const char* name, std::string line, std::string directory, std::string file,
                        std::int32_t number) {
    // Starting from Error fills in the error's fields; the lines after it only add the directory
    // part and leave those fields as they are.
    MakeRow row = Error(name, std::move(line), std::move(file), number);
    row.leaving = true;
    row.directory = std::move(directory);
    return row;
}

// Wraps a row made by one of the other builders, whose expectations then describe the result under
// this setting. For example, 0,error,1 around an Error row expects util.c and 3 from "util.c 3
// error: x". An empty pattern would change nothing, since that already selects make's own reading.
MakeRow WithPattern(std::string pattern, MakeRow row) {
    row.pattern = std::move(pattern);
    return row;
}

// Holds no state of its own; it only ties the row type to the test body that the tables below
// share. The ending Test matters: a class called RecogniseMakeLine in this namespace would hide
// the function under test.
class RecogniseMakeLineTest : public testing::TestWithParam<MakeRow> {};

// Runs once for each row of every table instantiated on this fixture. The directory part and the
// error part are checked independently, so a row fails if the line gives something it does not
// mention.
TEST_P(RecogniseMakeLineTest, ReadsLine) {
    const MakeRow& row = GetParam();
    // The row's pattern is passed even when it is empty, so both ways of reading errors go through
    // one test body.
    const MakeLine got = RecogniseMakeLine(row.line, row.pattern);
    // Comparing two bools checks both directions: a line that should be Entering must be, and no
    // other line may be.
    EXPECT_EQ(got.directory.kind == DirectoryLine::Kind::kEntering, row.entering);
    // Checked for rows without a directory too: an error line or a plain line must leave the name
    // empty.
    EXPECT_EQ(got.directory.name, row.directory);
    EXPECT_EQ(got.directory.kind == DirectoryLine::Kind::kLeaving, row.leaving);
    // Also holds for lines that are not directory lines: "make[1]: *** [Makefile:4: main.o] Error
    // 1" has a bracketed number after the tool, yet 0 is expected because only a directory line
    // reports a level.
    EXPECT_EQ(got.directory.level, row.level);
    // Has to be an ASSERT: with an EXPECT the test would go on and dereference an empty optional
    // when an expected error is missing.
    ASSERT_EQ(got.error.has_value(), row.has_error);
    if (row.has_error) {
        // An exact comparison, so a change in letter case or slashes counts as a failure: MAIN.C
        // stays in capitals although the marker itself is found in any letter case.
        EXPECT_EQ(got.error->file, row.file);
        EXPECT_EQ(got.error->line_number, row.number);
    }
}

// Shared by the tables of both fixtures that take a MakeRow. gtest calls it while registering the
// tests, and a name that repeats within one table stops the run there.
std::string RowName(const testing::TestParamInfo<MakeRow>& info) { return info.param.name; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(PassThrough, RecogniseMakeLineTest, testing::Values(
    Untouched("RecipeFailed", "make[1]: *** [Makefile:4: main.o] Error 1"),
    Untouched("NothingToDo", "make: Nothing to be done for 'all'."),
    Untouched("TopLevelFailed", "make: *** [all] Error 2"),
    Untouched("Blank", ""),
    Untouched("Spaces", "   "),
    Untouched("Warning", "main.c:3: warning: unused variable 'x'"),
    Untouched("ErrorWithoutColon", "main.c 3 error: x"),
    Untouched("EnteringWithoutTrailingSpace", "make: Entering directory")),
    RowName);
// clang-format on

// Lines that gcc 12, clang 14, MinGW-w64 gcc, tcc and GNU make print around their errors: none names a
// line to fix, so none links.
// clang-format off
INSTANTIATE_TEST_SUITE_P(ToolchainPassThrough, RecogniseMakeLineTest, testing::Values(
    Untouched("GccInFunction", "src/und.c: In function 'main':"),
    Untouched("GccNote", "src/und.c:4:16: note: each undeclared identifier is reported only once for each "
                         "function it appears in"),
    Untouched("GccWarning", "src/syn.c:3:9: warning: unused variable 'a' [-Wunused-variable]"),
    Untouched("GccHeaderWarning", "src/../inc/bad.h:2:40: warning: control reaches end of non-void function "
                                  "[-Wreturn-type]"),
    Untouched("GccIncludedFrom", "In file included from src/hdr.c:1:"),
    Untouched("GccSourceEcho", "    4 |     return a + b;"),
    Untouched("GccCaret", "      |                ^"),
    Untouched("GccTerminated", "compilation terminated."),
    Untouched("GccInstantiation", "src/t.cpp: In instantiation of 'int twice(T) [with T = std::vector<int>]':"),
    Untouched("GccRequiredFromHere", "src/t.cpp:10:17:   required from here"),
    Untouched("GccWarningsAsErrors", "cc1: all warnings being treated as errors"),
    Untouched("GccFatalWithoutLocation", "cc1: fatal error: nosuch.c: No such file or directory"),
    Untouched("ClangWarning", "src/warn.c:3:9: warning: unused variable 'unused' [-Wunused-variable]"),
    Untouched("ClangMsvcWarning", "src/warn.c(3,9): warning: unused variable 'unused' [-Wunused-variable]"),
    Untouched("ClangNote", "src/t.cpp:10:12: note: in instantiation of function template specialization "
                           "'twice<std::vector<int>>' requested here"),
    Untouched("ClangCount", "1 error generated."),
    Untouched("LdInFunction", "/usr/bin/ld: /tmp/ccrUdiSM.o: in function `main':"),
    Untouched("LdReferenceInSection", "ref.c:(.text+0xa): undefined reference to `open_port'"),
    Untouched("MingwLdReferenceInSection", "/usr/bin/i686-w64-mingw32-ld: /tmp/ccf7L3IF.o:ref.c:(.text+0x16): "
                                           "undefined reference to `open_port'"),
    Untouched("LdDefinitionInSection", "/usr/bin/ld: /tmp/ccPAj7Ok.o:(.data+0x0): multiple definition of "
                                       "`table'; /tmp/ccr1NpLM.o:(.data+0x0): first defined here"),
    Untouched("MingwLdDefinitionInSection", "/usr/bin/i686-w64-mingw32-ld: /tmp/cccayXo3.o:b.c:(.data+0x0): "
                                            "multiple definition of `table'; /tmp/ccSA9mTG.o:a.c:(.data+0x0): "
                                            "first defined here"),
    Untouched("TccIncludedFrom", "In file included from src/io.c:7:"),
    Untouched("TccWarning", "src/impl.c:1: warning: implicit declaration of function 'foo'"),
    Untouched("MakeRecipeFailed", "make[1]: *** [Makefile:3: main.o] Error 1"),
    Untouched("MakeTopFailed", "make: *** [Makefile:2: all] Error 2"),
    Untouched("MakeNoRule", "make: *** No rule to make target 'nosuch'.  Stop."),
    Untouched("MakeNoMakefile", "make: nofile.mk: No such file or directory"),
    Untouched("MakeIncludeMissing", "Makefile.inc:1: missing.mk: No such file or directory"),
    Untouched("MakeWarning", "Makefile.twice:4: warning: overriding recipe for target 'all'"),
    Untouched("MakeNotRemade", "make: Target 'all' not remade because of errors."),
    Untouched("EdgWarning", "\"main.c\", line 7: warning: #550-D: variable \"x\" was set but never used"),
    Untouched("LetterInsideWordIsNoDrive", R"(src:\x.c:3: error)"),
    Untouched("LinkerWithoutLineNumber", "obj/a.o:a.c: undefined reference to `f'"),
    Untouched("FatalWithoutLineNumber", "src/io.c: fatal error: x")),
    RowName);
// clang-format on

// The plain marker's reading of a line without a location: the text before the colon (the whole line
// when there is none) is taken as a file name, which names no file, so nothing links.
// clang-format off
INSTANTIATE_TEST_SUITE_P(NoLocation, RecogniseMakeLineTest, testing::Values(
    Error("Collect2", "collect2: error: ld returned 1 exit status",
          "collect2: error: ld returned 1 exit status", 0),
    Error("ClangLinker", "clang: error: linker command failed with exit code 1 (use -v to see invocation)",
          "clang: error: linker command failed with exit code 1 (use -v to see invocation)", 0),
    Error("TccUndefinedSymbol", "tcc: error: undefined symbol 'open_port'",
          "tcc: error: undefined symbol 'open_port'", 0),
    Error("TccDefinedTwice", "src/b.c: error: 'table' defined twice", "src/b.c: error: 'table' defined twice", 0),
    Error("NoteMentioningError", "main.c:12: note: error here", "main.c:12", 0),
    Error("WordBeforeMarker", "x.c:12:abc: error", "x.c:12", 0)),
    RowName);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Directories, RecogniseMakeLineTest, testing::Values(
    Enters("Apostrophes", "make[1]: Entering directory 'Z:/home/user/demo/src'", "Z:/home/user/demo/src", 1),
    Enters("BacktickThenApostrophe", "make[1]: Entering directory `C:/proj/sub'", "C:/proj/sub", 1),
    Enters("Backslashes", R"(mingw32-make[2]: Entering directory 'C:\w\x')", R"(C:\w\x)", 2),
    Enters("Ninja", "ninja: Entering directory `build'", "build"),
    Enters("DeepLevel", "gmake[12]: Entering directory '/w'", "/w", 12),
    Enters("LevelNotANumber", "make[x]: Entering directory '/w'", "/w"),
    Enters("LevelWithoutTool", "[3]: Entering directory '/w'", "/w"),
    Enters("BracketsElsewhere", "make[1] says: Entering directory '/w'", "/w"),
    Enters("DoubleQuotes", "make: Entering directory \"C:/a b\"", "C:/a b"),
    Enters("Unquoted", "make: Entering directory C:/w", "C:/w"),
    Enters("LowerCase", "make: entering directory '/w'", "/w"),
    Enters("NothingAfterMarker", "make: Entering directory ", ""),
    Enters("ErrorInNameIsNoError", "make: Entering directory '/tmp/x: error'", "/tmp/x: error"),
    Leaves("Leaving", "mingw32-make[2]: Leaving directory 'C:/x'", "C:/x", 2),
    Leaves("LeavingUpperCase", "MAKE: LEAVING DIRECTORY '/W'", "/W"),
    LeavesWithError("LeavingAndError", "tool.c:5: error: Leaving directory failed", "failed", "tool.c", 5)),
    RowName);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(ColonForm, RecogniseMakeLineTest, testing::Values(
    Error("Tcc", "main.c:3: error: 'b' undeclared", "main.c", 3),
    Error("TccHeader", "../inc/proto.h:4: error: incompatible types for redefinition of 'f'",
          "../inc/proto.h", 4),
    Error("UpperCase", "MAIN.C:5: ERROR: X", "MAIN.C", 5),
    Error("NegativeNumber", "main.c:-3: error", "main.c", -3),
    Error("ZeroNumber", "main.c:0: error: x", "main.c", 0),
    Error("NoDigits", "main.c:x: error", "main.c", 0),
    Error("ColonsInName", "a:b:c.c:3: error: x", "a:b:c.c", 3),
    Error("NoColonBeforeMarker", "compiler: error: x", "compiler: error: x", 0),
    Error("NoColonNumberAtStart", "3: error: bad", "3: error: bad", 3),
    Error("MarkerAtStart", ": error", ": error", 0),
    Error("ForwardSlashDrive", "Z:/w/a.c:3: error: x", "Z:/w/a.c", 3)),
    RowName);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(GccColumns, RecogniseMakeLineTest, testing::Values(
    Error("LineAndColumn", "main.c:12:5: error: x", "main.c", 12),
    Error("LineOnly", "main.c:12: error: x", "main.c", 12),
    Error("SourceInSubdirectory", "src/a.c:10:7: error: expected ';'", "src/a.c", 10),
    Error("EmptyLineField", "a.c::5: error", "a.c:", 5),
    Error("NegativeLineIsNoLine", "main.c:-3:5: error", "main.c:-3", 5),
    Error("NoNameBeforeLine", "12:5: error", "12", 5)),
    RowName);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(DriveLetters, RecogniseMakeLineTest, testing::Values(
    Error("Absolute", R"(C:\proj\main.c:12: error: x)", R"(C:\proj\main.c)", 12),
    Error("AbsoluteWithColumn", R"(C:\p\main.c:12:5: error)", R"(C:\p\main.c)", 12),
    Error("SeeAfterMarker", R"(foo: error see C:\dir\x.c)", R"(C:\dir\x.c)", 0),
    Error("PrefixBeforeDrive", R"(In file Z:\w\a.c:3: error: x)", R"(Z:\w\a.c)", 3),
    Error("LastDriveWins", R"(see D:\old: C:\new\y.c:4: error)", R"(C:\new\y.c)", 4),
    Error("DigitIsNoDrive", R"(1:\x.c:3: error)", "x.c", 3),
    Error("ColonBackslashAtStart", R"(:\x.c:3: error)", R"(:\x.c)", 3)),
    RowName);
// clang-format on

// The long-path prefix stays in front of its drive letter (the scan drops it before resolving).
// clang-format off
INSTANTIATE_TEST_SUITE_P(LongPathPrefix, RecogniseMakeLineTest, testing::Values(
    Error("Drive", R"(\\?\C:\p\main.c:3: error: x)", R"(\\?\C:\p\main.c)", 3),
    Error("DriveWithColumn", R"(\\?\C:\p\main.c:3:9: fatal error: x.h: No such file)", R"(\\?\C:\p\main.c)", 3),
    Error("Parenthesised", R"(\\?\C:\p\x.c(7,2): error C2065: x)", R"(\\?\C:\p\x.c)", 7),
    Error("AfterBlanksAndProject", R"(  2>\\?\C:\p\x.c(7): error C2065: x)", R"(\\?\C:\p\x.c)", 7),
    Error("Unc", R"(\\?\UNC\srv\s\main.c:4: error: x)", R"(\\?\UNC\srv\s\main.c)", 4),
    Error("SeeAfterMarker", R"(foo: error see \\?\C:\dir\x.c)", R"(\\?\C:\dir\x.c)", 0),
    Untouched("InsideAWord", R"(x\\?\C:\p\main.c:3: error: x)")),
    RowName);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(ParenthesisedForm, RecogniseMakeLineTest, testing::Values(
    Error("Line", "x.c(7): error C2065: 'b': undeclared identifier", "x.c", 7),
    Error("LineSpaced", "x.c(7) : error C2065", "x.c", 7),
    Error("LineColumn", "x.c(7,12): error C2143", "x.c", 7),
    Error("LineColumnSpaced", "x.c(7,12) : error C2143", "x.c", 7),
    Error("Drive", R"(C:\p\x.c(7): error C2065)", R"(C:\p\x.c)", 7),
    Error("DriveLineColumn", R"(C:\p\x.c(7,3)  : error)", R"(C:\p\x.c)", 7),
    Error("NoName", "(7): error", "(7): error", 0),
    Error("NoDigits", "x.c(): error", "x.c(): error", 0),
    Error("NoColumnDigits", "x.c(7,): error", "x.c(7,): error", 0),
    Error("ThreeFields", "x.c(7,3,1): error", "x.c(7,3,1): error", 0),
    Error("TextAfterParenthesis", "x.c(7)x: error", "x.c(7)x: error", 0),
    Error("ColonNumberKept", "a.c:12(3): error", "a.c", 12)),
    RowName);
// clang-format on

// Errors as the toolchains print them.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Compilers, RecogniseMakeLineTest, testing::Values(
    Error("GccUndeclared", "src/und.c:4:16: error: 'b' undeclared (first use in this function)", "src/und.c", 4),
    Error("GccUtf8Quotes", "src/und.c:4:16: error: \xE2\x80\x98" "b\xE2\x80\x99 undeclared (first use in this "
                           "function)", "src/und.c", 4),
    Error("GccSyntax", "src/syn.c:4:5: error: expected ',' or ';' before 'return'", "src/syn.c", 4),
    Error("GccInHeader", "src/../inc/bad.h:2:22: error: 'undeclared_thing' undeclared (first use in this function)",
          "src/../inc/bad.h", 2),
    Error("GccWarningAsError", "src/warn.c:3:9: error: unused variable 'unused' [-Werror=unused-variable]",
          "src/warn.c", 3),
    Error("GppTemplate", "src/t.cpp:4:29: error: 'class std::vector<int>' has no member named 'nope'",
          "src/t.cpp", 4),
    Error("ClangUndeclared", "src/und.c:4:16: error: use of undeclared identifier 'b'", "src/und.c", 4),
    Error("ClangSyntax", "src/syn.c:3:14: error: expected ';' at end of declaration", "src/syn.c", 3),
    Error("ClangMsvcUndeclared", "src/und.c(4,16): error: use of undeclared identifier 'b'", "src/und.c", 4),
    Error("ClangMsvcInHeader", "src/../inc/bad.h(2,22): error: use of undeclared identifier 'undeclared_thing'",
          "src/../inc/bad.h", 2),
    Error("TccMissingHeader", "src/io.c:7: error: include file 'portcfg.h' not found", "src/io.c", 7),
    Error("TccSyntax", "src/syn.c:4: error: ';' expected (got \"return\")", "src/syn.c", 4),
    Error("TccInHeader", "src/../inc/bad.h:2: error: 'undeclared_thing' undeclared", "src/../inc/bad.h", 2),
    Error("TccAbsolute", "Z:/tmp/tcl/src/und.c:4: error: 'b' undeclared", "Z:/tmp/tcl/src/und.c", 4)),
    RowName);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(FatalErrors, RecogniseMakeLineTest, testing::Values(
    Error("GccMissingHeader", "src/io.c:7:10: fatal error: portcfg.h: No such file or directory", "src/io.c", 7),
    Error("ClangMissingHeader", "src/io.c:7:10: fatal error: 'portcfg.h' file not found", "src/io.c", 7),
    Error("ClangMsvcMissingHeader", "src/io.c(7,10): fatal error: 'portcfg.h' file not found", "src/io.c", 7),
    Error("UpperCase", R"(C:\P\IO.C:7:10: FATAL ERROR: X)", R"(C:\P\IO.C)", 7),
    Error("EdgCatastrophic", "\"main.c\", line 1: catastrophic error: could not open source file \"cfg.h\"",
          "main.c", 1)),
    RowName);
// clang-format on

// GNU ld names the source line when the objects carry debug information; the first location is the error,
// what follows the marker ("first defined here") is not.
// clang-format off
INSTANTIATE_TEST_SUITE_P(LinkerErrors, RecogniseMakeLineTest, testing::Values(
    Error("LdUndefined", "/tmp/tcl/src/ref.c:5: undefined reference to `open_port'", "/tmp/tcl/src/ref.c", 5),
    Error("LdMultiple", "/usr/bin/ld: /tmp/cc8wMF7i.o:/tmp/tcl/src/b.c:3: multiple definition of `table'; "
                        "/tmp/ccLprjkk.o:/tmp/tcl/src/a.c:3: first defined here", "/tmp/tcl/src/b.c", 3),
    Error("MingwLdMultiple", "/usr/bin/i686-w64-mingw32-ld: /tmp/ccqaPqWE.o:/tmp/tcl/src/b.c:3: multiple "
                             "definition of `table'; /tmp/ccQq0ZEY.o:/tmp/tcl/src/a.c:3: first defined here",
          "/tmp/tcl/src/b.c", 3),
    Error("ClangLdMultiple", "/usr/bin/ld: /tmp/b-f3e285.o:/tmp/tcl/src/b.c:3: multiple definition of `table'; "
                             "/tmp/a-698577.o:(.data+0x0): first defined here", "/tmp/tcl/src/b.c", 3),
    Error("DriveUndefined", "Z:/p/src/io.c:41: undefined reference to 'open_port'", "Z:/p/src/io.c", 41),
    Error("DriveMultiple", "Z:/p/src/b.c:3: multiple definition of 'table'; obj/a.o:Z:/p/src/a.c:3: first "
                           "defined here", "Z:/p/src/b.c", 3),
    Error("ObjectThenDrive", R"(C:/mingw/bin/ld.exe: obj\b.obj:Z:\p\src\b.c:3: multiple definition of `table')",
          R"(Z:\p\src\b.c)", 3),
    Error("ArchiveMember", "C:/mingw/bin/ld.exe: lib/libport.a(io.o):Z:/p/src/io.c:41: undefined reference to "
                           "`open_port'", "Z:/p/src/io.c", 41)),
    RowName);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(MakeErrors, RecogniseMakeLineTest, testing::Values(
    Error("MissingSeparator", "Makefile:4: *** missing separator.  Stop.", "Makefile", 4),
    Error("RecipeBeforeTarget", "common.mk:1: *** recipe commences before first target.  Stop.", "common.mk", 1),
    Error("MissingEndif", "Makefile:4: *** missing 'endif'.  Stop.", "Makefile", 4),
    Error("NamedMakefile", "Makefile.sep:4: *** recipe commences before first target.  Stop.", "Makefile.sep", 4)),
    RowName);
// clang-format on

// What build tools put before a file name is not part of it.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Prefixes, RecogniseMakeLineTest, testing::Values(
    Error("LeadingBlanks", "    uart.c:5:15: error: 'UCSR0A' undeclared", "uart.c", 5),
    Error("LeadingTab", "\tuart.c:5: error: x", "uart.c", 5),
    Error("ProjectNumber", "2>serial.cpp(31): error C2065: 'x': undeclared identifier", "serial.cpp", 31),
    Error("ProjectNumberDrive", R"(12>C:\p\serial.cpp(31,5): error C2065: 'x')", R"(C:\p\serial.cpp)", 31),
    Error("BracketedTag", "[cc] src/a.c:12: error: expected ';'", "src/a.c", 12),
    Error("BlanksTagDrive", R"(  [cc] C:\p\a.c:12: error)", R"(C:\p\a.c)", 12),
    Error("TagWithoutBlankIsName", "[cc]src/a.c:12: error", "[cc]src/a.c", 12),
    Error("DriveAfterBracket", R"((C:\p\x.c:3: error)", R"(C:\p\x.c)", 3),
    Error("DriveAfterQuote", R"('C:\p\x.c:3: error)", R"(C:\p\x.c)", 3)),
    RowName);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(OtherFrontEnds, RecogniseMakeLineTest, testing::Values(
    Error("ClangClTwoBlanks", R"(.\port.cpp(12,7) :  error: unknown type name 'u8')", R"(.\port.cpp)", 12),
    Error("LineColonColumn", "drv.c(9:4) : error X: bad", "drv.c", 9),
    Error("EdgError", "\"main.c\", line 7: error: #20: identifier \"x\" is undefined", "main.c", 7),
    Error("EdgCapitalError", R"("C:\p\main.c", line 7: Error:  #20: identifier "x" is undefined)",
          R"(C:\p\main.c)", 7)),
    RowName);
// clang-format on

// The quoted name, a comma and the line, then blanks and a bracketed diagnostic code: errors and fatal
// errors link, warnings and remarks pass through as in every other form.
// clang-format off
INSTANTIATE_TEST_SUITE_P(QuotedCommaForm, RecogniseMakeLineTest, testing::Values(
    Untouched("Warning", R"("src\uart.c",7  Warning[Pe177]: variable "x" was declared but never referenced)"),
    Untouched("Remark", R"("src\uart.c",9  Remark[Pe550]: variable "y" was set but never used)"),
    Untouched("LinkerWithoutFile", R"(Error[Li005]: no definition for "main")"),
    Untouched("NoBlankBeforeMarker", R"("a.c",3Error[Pe20]: x)"),
    Untouched("NoCode", R"("a.c",3  Error[]: x)"),
    Untouched("NoColonAfterCode", R"("a.c",3  Error[Pe20] x)"),
    Untouched("NoLineNumber", R"("a.c",  Error[Pe20]: x)"),
    Untouched("NoOpeningQuote", R"(",3  Error[Pe20]: x)"),
    Untouched("EmptyName", R"("",3  Error[Pe20]: x)"),
    Error("Error", R"("D:\work\src\Main.c",58  Error[Pe140]: too many arguments in function call)",
          R"(D:\work\src\Main.c)", 58),
    Error("FatalError", R"("src\uart.c",12  Fatal Error[Pe1696]: cannot open source file "cfg.h")", R"(src\uart.c)",
          12),
    Error("BlankInName", R"("C:\p\a b\m.c",3  Error[Pe20]: identifier "x" is undefined)", R"(C:\p\a b\m.c)", 3),
    Error("LetterCase", R"("a.c",4 FATAL ERROR[x1]: y)", "a.c", 4),
    Error("SmallLetters", "\"a.c\",5\terror[Pe1]: y", "a.c", 5),
    Error("AfterOtherText", R"(Press any key to continue . . . "a.c",6  Error[Pe20]: x)", "a.c", 6),
    Error("BeforeAColonMarker", R"("a.c",7  Error[Pe20]: b.c:9: error: x)", "a.c", 7),
    Error("AfterAColonMarker", R"(b.c:9: error: "a.c",7  Error[Pe20]: x)", "b.c", 9),
    Error("LinePast31Bits", R"("a.c",4294967298  Error[Pe20]: x)", "a.c", 0)),
    RowName);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(DirectoryNames, RecogniseMakeLineTest, testing::Values(
    Enters("MsysDrive", "make[1]: Entering directory '/c/work/app/sub'", "/c/work/app/sub", 1),
    Enters("CygwinDrive", "make[1]: Entering directory '/cygdrive/c/work/app'", "/cygdrive/c/work/app", 1),
    Leaves("LeavingBacktick", "make[1]: Leaving directory `C:/proj/sub'", "C:/proj/sub", 1),
    Leaves("LeavingDoubleQuotes", "make: Leaving directory \"C:/a b\"", "C:/a b"),
    Leaves("LeavingNamesNothing", "make: Leaving directory", ""),
    Leaves("LeavingMsysDrive", "make[2]: Leaving directory '/c/work/app/sub'", "/c/work/app/sub", 2)),
    RowName);
// clang-format on

// With an error-pattern setting, the setting reads the errors and make's directory lines are read all
// the same: an Entering line reports no error even where the setting matches it.
// clang-format off
INSTANTIATE_TEST_SUITE_P(PatternSetting, RecogniseMakeLineTest, testing::Values(
    WithPattern("0,error,1", Error("Match", "util.c 3 error: x", "util.c", 3)),
    WithPattern("2,Error,1", Untouched("NoMatch", "main.c error 7")),
    WithPattern("2,Error,1", Untouched("MakesFormIsNotRead", "main.c:3: error: x")),
    WithPattern("0,directory,1", Enters("EnteringIsNoError", "make[1]: Entering directory 'C:/w/sub'",
                                        "C:/w/sub", 1)),
    WithPattern("0,directory,3", LeavesWithError("LeavingAndMatch", "make: Leaving directory 'C:/w'", "C:/w",
                                                 "directory", 0)),
    WithPattern("0,error,0", Error("NoFileToken", "error at 12", "", 12))),
    RowName);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(BigLineNumbers, RecogniseMakeLineTest, testing::Values(
    Error("ColonPast31Bits", "eight.c:4294967298: error: x", "eight.c", 0),
    Error("ColonJustPast31Bits", "eight.c:2147483648: error: x", "eight.c", 0),
    Error("ColonLargest", "eight.c:2147483647: error: x", "eight.c", 2147483647),
    Error("ColumnFormPast31Bits", "a.c:4294967298:5: error: x", "a.c", 0),
    Error("ParenthesisedPast31Bits", "x.c(4294967298): error C1", "x.c", 0),
    Error("NegativePast31Bits", "a.c:-4294967298: error", "a.c", 0)),
    RowName);
// clang-format on

// Colour forced on: the output window receives the row without its escape sequences, and that is the
// text the recogniser reads.
class RecogniseColouredLineTest : public testing::TestWithParam<MakeRow> {};

// Checks the error part only. A row's directory, level and pattern are not looked at here, so an
// expectation about those belongs in a table of RecogniseMakeLineTest.
TEST_P(RecogniseColouredLineTest, ReadsTheRowAsShown) {
    const MakeRow& row = GetParam();
    // A copy is needed because the parameter is const and the sequences are removed in place,
    // inside the buffer handed over.
    std::string shown = row.line;
    // The call gets a pointer and no length, so it relies on the null that std::string keeps after
    // its text. Its result is the new length, and resize cuts off the bytes left behind the
    // shortened text. The ClangError row becomes "src/und.c:4:16: error: use of undeclared
    // identifier 'b'", from which src/und.c and 4 are read.
    shown.resize(StripEscapeSequences(shown.data()));
    // No setting is passed, so this is make's own reading.
    const MakeLine got = RecogniseMakeLine(shown);
    // The stripped text is added to the message because gtest prints the row itself with its
    // escape sequences; the two together tell whether the stripping or the recognising went wrong.
    // It is an ASSERT because the optional is dereferenced below.
    ASSERT_EQ(got.error.has_value(), row.has_error) << shown;
    if (row.has_error) {
        EXPECT_EQ(got.error->file, row.file);
        EXPECT_EQ(got.error->line_number, row.number);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Colour, RecogniseColouredLineTest, testing::Values(
    Untouched("GccNote", "\x1b[01m\x1b[Ksrc/und.c:4:16:\x1b[m\x1b[K \x1b[01;36m\x1b[Knote: \x1b[m\x1b[Keach "
                         "undeclared identifier is reported only once for each function it appears in"),
    Untouched("GccWarning", "\x1b[01m\x1b[Ksrc/warn.c:3:9:\x1b[m\x1b[K \x1b[01;35m\x1b[Kwarning: \x1b[m\x1b[K"
                            "unused variable '\x1b[01m\x1b[Kunused\x1b[m\x1b[K' [\x1b[01;35m\x1b[K-Wunused-variable"
                            "\x1b[m\x1b[K]"),
    Error("GccError", "\x1b[01m\x1b[Ksrc/und.c:4:16:\x1b[m\x1b[K \x1b[01;31m\x1b[Kerror: \x1b[m\x1b[K'\x1b[01m"
                      "\x1b[Kb\x1b[m\x1b[K' undeclared (first use in this function)", "src/und.c", 4),
    Error("GccFatal", "\x1b[01m\x1b[Ksrc/io.c:7:10:\x1b[m\x1b[K \x1b[01;31m\x1b[Kfatal error: \x1b[m\x1b[K"
                      "portcfg.h: No such file or directory", "src/io.c", 7),
    Error("ClangError", "\x1b[1msrc/und.c:4:16: \x1b[0m\x1b[0;1;31merror: \x1b[0m\x1b[1muse of undeclared "
                        "identifier 'b'\x1b[0m", "src/und.c", 4),
    Error("ClangMsvcFatal", "\x1b[1msrc/io.c(7,10): \x1b[0m\x1b[0;1;31mfatal error: \x1b[0m\x1b[1m'portcfg.h' "
                            "file not found\x1b[0m", "src/io.c", 7)),
    RowName);
// clang-format on

TEST(RecogniseMakeLine, ReadsOnlyTheViewedText) {
    // The view taken from this covers its first 9 characters, "main.c:3:", and ends just before
    // the blank and the word error.
    const std::string text = "main.c:3: error: x";
    // The characters behind the view would complete the marker and give main.c and 3. An error
    // here therefore means that the recogniser read past the view's size, as it would if it
    // treated the data as a null-terminated string.
    EXPECT_FALSE(RecogniseMakeLine(std::string_view(text).substr(0, 9)).error.has_value());
}

// ---------------------------------------------------------------- MatchErrorPattern

struct PatternRow {
    // Becomes part of the test's name, so the same limits apply as for MakeRow's name.
    const char* name = "";
    // Three fields with commas between them: which token must be the marker, the marker, and which
    // token is the file. With 2,Error,1 the second token has to be exactly Error and the first is
    // the file. A first field of 0 finds the marker anywhere in any letter case, and a last field
    // of 0 takes the marker's own token as the file. A missing or blank last field means 1.
    std::string setting;
    // Split at spaces only, so "main.c\tError 7" has no token Error. A token holds at most 64
    // characters and the rest starts the next one: 70 letters a give a second token of 6. Only the
    // first 511 characters count, so a 4-character marker is found after 507 others but not after
    // 508.
    std::string line;
    // False means that no result at all is expected; file and number are then not compared.
    bool matches = false;
    // Empty can be right for a match: with 0,E,5 the line "a.c E 3" has the marker but no fifth
    // token, and with 0,oops,0 no single token was chosen as the marker.
    std::string file;
    std::int32_t number = 0;
};

// Both strings are printed because the result depends on the pair. They go out as they are, so the
// tabs of a row such as TabsEverywhere reach the test log unchanged.
void PrintTo(const PatternRow& row, std::ostream* os) { *os << '\'' << row.setting << "' on '" << row.line << '\''; }

// The base that Match builds on; the defaults it leaves say that no result is expected. The
// setting comes before the line, in the same order as in MatchErrorPattern, and a swapped pair
// would still compile.
PatternRow NoMatch(const char* name, std::string setting, std::string line) {
    PatternRow row;
    row.name = name;
    row.setting = std::move(setting);
    row.line = std::move(line);
    return row;
}

// Expects a result, which may still be an empty one: pass an empty file where the setting's file
// token does not exist, and 0 where no usable number follows.
PatternRow Match(const char* name, std::string setting, std::string line, std::string file, std::int32_t number) {
    PatternRow row = NoMatch(name, std::move(setting), std::move(line));
    row.matches = true;
    row.file = std::move(file);
    row.number = number;
    return row;
}

// Runs the setting on its own, without the directory reading that RecogniseMakeLine adds; the
// PatternSetting table above covers the two together.
class MatchErrorPatternTest : public testing::TestWithParam<PatternRow> {};

TEST_P(MatchErrorPatternTest, AppliesSetting) {
    const PatternRow& row = GetParam();
    // Setting first, then line. Both strings belong to the parameter and outlive the result.
    const std::optional<PatternMatch> got = MatchErrorPattern(row.setting, row.line);
    // Stops the test when the presence differs, so the dereferences below cannot reach an empty
    // optional.
    ASSERT_EQ(got.has_value(), row.matches);
    if (row.matches) {
        EXPECT_EQ(got->file, row.file);
        EXPECT_EQ(got->line_number, row.number);
    }
}

// The same job as RowName, but TestParamInfo is a different type for each row type, so that
// function cannot be used for these tables.
std::string PatternRowName(const testing::TestParamInfo<PatternRow>& info) { return info.param.name; }

// A marker of 114 characters: only its first 113 fit in the 115 characters of the setting used.
const std::string kLongMarker = std::string(113, 'm') + "Z";

// clang-format off
INSTANTIATE_TEST_SUITE_P(NoMatch, MatchErrorPatternTest, testing::Values(
    NoMatch("TokenLetterCase", "2,Error,1", "main.c error 7"),
    NoMatch("MarkerAbsent", "0,warning,1", "main.c 40 note: x"),
    NoMatch("TabIsNoSeparator", "2,Error,1", "main.c\tError 7"),
    NoMatch("MarkerWithSpace", "2,fatal error,1", "x.c fatal error 3"),
    NoMatch("EmptyMarkerTokenPresent", "2,,1", "main.c 40"),
    NoMatch("NegativeTokenIndex", "-1,x,1", "x 1"),
    NoMatch("NegativeFileToken", "1,x,-1", "x 1"),
    NoMatch("EmptySettingTextLine", "", "main.c 3"),
    NoMatch("MarkerPastLineLimit", "0,MARK,1", std::string(508, 'x') + "MARK")),
    PatternRowName);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Match, MatchErrorPatternTest, testing::Values(
    Match("AnywhereIgnoringCase", "0,warning,1", "main.c 40 WARNING: x", "main.c", 40),
    Match("TokenExact", "2,Error,1", "main.c Error 7", "main.c", 7),
    Match("FileTokenDefaultsToFirst", "2,abc", "x.c abc 12", "x.c", 12),
    Match("LeadingSpaces", "1,a.c,1", "   a.c 4", "a.c", 4),
    Match("FileIsMarkerToken", "1,main.c,0", "main.c 9", "main.c", 9),
    Match("FileIsMarkerTokenNumberFromStart", "3,E,0", "a.c 12 E 5", "E", 12),
    Match("NoFileTokenAnywhere", "0,oops,0", "oops at 12", "", 12),
    Match("NumberAfterFileToken", "1,x.c,2", "x.c line 12 col 4", "line", 12),
    Match("MinusNotRead", "0,E,1", "a.c -5 E", "a.c", 5),
    Match("NoNumber", "0,warn,1", "a.c warn", "a.c", 0),
    Match("FileTokenPastEnd", "0,E,5", "a.c E 3", "", 0),
    Match("EmptyMarkerAnywhere", "0,,1", "a.c 3 anything", "a.c", 3),
    Match("EmptyMarkerBlankLine", "0,,1", "", "", 0),
    Match("EmptyMarkerMissingToken", "3,,1", "a.c 5", "a.c", 5),
    Match("LongTokenSplit", "0,E,2", std::string(70, 'a') + " E 3", "aaaaaa", 3),
    Match("MarkerAtLineLimit", "0,MARK,1", std::string(507, 'x') + "MARK", std::string(64, 'x'), 0),
    Match("SettingCutAt115", "0," + kLongMarker + ",1", "a.c 5 " + std::string(113, 'm') + "Q", "a.c", 5),
    Match("HugeTokenIndex", "2147483647,,1", "a.c 4", "a.c", 4),
    Match("HugeFileToken", "0,E,2147483647", "a.c E 3", "", 0)),
    PatternRowName);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(BlanksAndBigNumbers, MatchErrorPatternTest, testing::Values(
    Match("BlanksAroundNumbers", "0, error, 1", "util.c 3 error: x", "util.c", 3),
    Match("BlanksAroundTokenMarker", "2, Error, 1", "main.c Error 7", "main.c", 7),
    Match("TabsEverywhere", "\t2\t,\tError\t,\t1\t", "main.c Error 7", "main.c", 7),
    Match("BlankNumberIsMissing", "2,Error, ", "main.c Error 7", "main.c", 7),
    Match("BlankTokenIndexReadsAsEmpty", " ,main.c,0", "main.c 9", "", 9),  // as ",main.c,0": a = 0
    NoMatch("AnywhereMarkerKeepsItsBlank", "0, error,1", "error: x at the start"),
    Match("AnywhereMarkerBlankFound", "0, error,1", "a.c 5 error: x", "a.c", 5),
    NoMatch("InnerBlankStays", "2, fatal error ,1", "x.c fatal error 3"),
    NoMatch("BlankBeforeNegative", " -1,x,1", "x 1"),
    Match("NumberPast31Bits", "0,E,1", "a.c 4294967298 E", "a.c", 0),
    Match("NumberLargest", "0,E,1", "a.c 2147483647 E", "a.c", 2147483647)),
    PatternRowName);
// clang-format on

TEST(MatchErrorPattern, ReadsOnlyTheViewedText) {
    // Its view below keeps 3 characters and loses ",2". If that tail were read, the file token
    // would be the second and the file would come out as E.
    const std::string setting = "0,E,2";
    // Its view below keeps 5 characters, "a.c E", and loses the number 3.
    const std::string line = "a.c E 3";
    // One call checks the ends of both views, and the two expectations tell them apart: the file
    // shows where the setting ended, the number where the line ended.
    const std::optional<PatternMatch> got =
        MatchErrorPattern(std::string_view(setting).substr(0, 3), std::string_view(line).substr(0, 5));
    ASSERT_TRUE(got.has_value());  // "0,E" leaves the file token at its default, the first
    EXPECT_EQ(got->file, "a.c");
    // 3 here would mean that the line was read past the end of its view.
    EXPECT_EQ(got->line_number, 0);
}

// ================================================================ the text before the marker, directory lines
// The text before the marker for an error without a line number, and directory lines whichever
// recogniser reads the errors.

struct BeforeMarkerRow {
    // Without a default, so each row has to give it: a name left out of the braces would be a null
    // pointer, from which the std::string for the test's name cannot be built.
    const char* name;
    std::string line;
    // Everything in front of ": error", with the drive letter and any line number still in it:
    // "main.c:3: error: x" expects main.c:3, not main.c. It is empty when the line begins with the
    // marker.
    std::string before_marker;
};

// gtest picks the overload by the row's type, so each row struct here has its own.
void PrintTo(const BeforeMarkerRow& row, std::ostream* os) { *os << '\'' << row.line << '\''; }

// Separate from RecogniseMakeLineTest because a MakeRow has no field for this text; the rows there
// leave it unchecked.
class TextBeforeMarkerTest : public testing::TestWithParam<BeforeMarkerRow> {};

// The text is expected whether or not a line number was read: the WithLineNumber row has one and
// keeps its text as well.
TEST_P(TextBeforeMarkerTest, IsKeptForAnErrorWithoutLineNumber) {
    const MakeLine got = RecogniseMakeLine(GetParam().line);
    // Needed for more than the text: for ": error" the expected text is empty, the same as for a
    // line without any error, and only this check tells the two apart.
    ASSERT_TRUE(got.error.has_value());
    EXPECT_EQ(got.before_marker, GetParam().before_marker);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Errors, TextBeforeMarkerTest, testing::Values(
    BeforeMarkerRow{"NoLineNumber", "main.c: error: no line number", "main.c"},
    BeforeMarkerRow{"AbsoluteNoLineNumber", "C:\\p\\main.c: error: x", "C:\\p\\main.c"},
    BeforeMarkerRow{"WithLineNumber", "main.c:3: error: x", "main.c:3"},
    BeforeMarkerRow{"MarkerAtStart", ": error", ""}),
    [](const testing::TestParamInfo<BeforeMarkerRow>& info) { return std::string(info.param.name); });
// clang-format on

TEST(RecogniseMakeLine, NoErrorLeavesNoTextBeforeMarker) {
    // The counterpart to the MarkerAtStart row: here the text is empty because there is no error,
    // and a Leaving line must not leave its own words in the field.
    EXPECT_EQ(RecogniseMakeLine("make: Leaving directory 'C:/x'").before_marker, "");
}

// ================================================================ the names an error may be in
// What the scan tries, in order, for one line: the first that is a file wins.

struct CandidatesRow {
    // Used as the test's name and, having no default, must be given in each row.
    const char* name;
    // Goes through RecogniseMakeLine first, so a row here depends on that reading as well as on
    // the choice of names.
    std::string line;
    // The order is part of the expectation. Names taken from the error's file come first with
    // true, then those from the text before the marker with false. Where a relative name holds a
    // blank, its last word follows it: "my file.c(4): error" tries my file.c, file.c, my
    // file.c(4), file.c(4). Absolute and quoted names are not split, and an unlocated line taken
    // whole as the name is not split either. Empty means that the line has no error.
    std::vector<std::pair<std::string, bool>> tried;  // name, with the line number
};

// Goes through Visible, unlike the printer for BeforeMarkerRow; the AfterTab row has a tab in its
// line.
void PrintTo(const CandidatesRow& row, std::ostream* os) { *os << '\'' << Visible(row.line) << '\''; }

// Joins two steps, recognising the line and listing the names, and touches no disk: whether a name
// is a file is not decided here.
class ErrorFileCandidatesTest : public testing::TestWithParam<CandidatesRow> {};

// The order decides which file is opened when several of the names exist, so my file.c has to be
// tried before file.c.
TEST_P(ErrorFileCandidatesTest, TriesTheNamesInOrder) {
    // Gathered as pairs of the same type as the expected list, so that gtest can compare the two
    // whole and print both when they differ.
    std::vector<std::pair<std::string, bool>> got;
    // The loop keeps the returned list alive, but before C++23 the MakeLine made inside the call
    // is destroyed before the first pass. The candidates may therefore not refer to text held by
    // that MakeLine.
    for (const FileCandidate& candidate : ErrorFileCandidates(RecogniseMakeLine(GetParam().line))) {
        got.emplace_back(candidate.name, candidate.with_line);
    }
    // Comparing whole vectors also catches a name too many, a missing one or a repeated one. For a
    // line without an error both lists are empty.
    EXPECT_EQ(got, GetParam().tried);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, ErrorFileCandidatesTest, testing::Values(
    CandidatesRow{"Plain", "main.c:3: error: x", {{"main.c", true}, {"main.c:3", false}}},
    CandidatesRow{"AfterPause", "Press any key to continue . . . main.c:3: error: after the question",
                  {{"Press any key to continue . . . main.c", true}, {"main.c", true},
                   {"Press any key to continue . . . main.c:3", false}, {"main.c:3", false}}},
    CandidatesRow{"AfterSetP", "Overwrite? (y/n) src\\main.c:3:5: error: x",
                  {{"Overwrite? (y/n) src\\main.c", true}, {"src\\main.c", true},
                   {"Overwrite? (y/n) src\\main.c:3:5", false}, {"src\\main.c:3:5", false}}},
    CandidatesRow{"AfterTab", "ready?\tmain.c:3: error: x",
                  {{"ready?\tmain.c", true}, {"main.c", true}, {"ready?\tmain.c:3", false}, {"main.c:3", false}}},
    CandidatesRow{"NameWithBlankFirst", "my file.c(4): error C2065: x",
                  {{"my file.c", true}, {"file.c", true}, {"my file.c(4)", false}, {"file.c(4)", false}}},
    CandidatesRow{"AbsoluteWithBlank", R"(C:\p\a b\m.c:3: error: x)",
                  {{R"(C:\p\a b\m.c)", true}, {R"(C:\p\a b\m.c:3)", false}}},
    CandidatesRow{"RootRelativeWithBlank", "/p/a b/m.c:3: error: x", {{"/p/a b/m.c", true}, {"/p/a b/m.c:3", false}}},
    CandidatesRow{"QuotedComma", R"("C:\p\a b\m.c",3  Error[Pe20]: identifier "x" is undefined)",
                  {{R"(C:\p\a b\m.c)", true}}},
    CandidatesRow{"QuotedLine", R"("my a.c", line 7: error: x)", {{"my a.c", true}, {R"("my a.c", line 7)", false}}},
    CandidatesRow{"NoLocationNeverTheLastWord", "compiler: error: cannot open cfg.h",
                  {{"compiler: error: cannot open cfg.h", true}, {"compiler", false}}},
    CandidatesRow{"NoLocationAfterPause", "Press any key to continue . . . main.c: error: x",
                  {{"Press any key to continue . . . main.c: error: x", true},
                   {"Press any key to continue . . . main.c", false}, {"main.c", false}}},
    CandidatesRow{"TrailingBlank", "a.c(7) : error C1: x", {{"a.c", true}, {"a.c(7) ", false}}},
    CandidatesRow{"NoError", "Press any key to continue . . . ", {}}),
    [](const testing::TestParamInfo<CandidatesRow>& info) { return std::string(info.param.name); });
// clang-format on

struct DirectoryRow {
    // Must be given in each row, and be unique within the table, as it becomes the test's name.
    const char* name;
    std::string line;
    // Checked apart from the name because an empty name does not settle the kind: "make: Entering
    // directory " with its trailing blank is kEntering with no name, while the same text without
    // the blank is kNone.
    DirectoryLine::Kind kind;
    // The name without its quotes and without the blanks or tabs in front of it: two tabs and a
    // backtick before /w still give /w. It is expected empty for kNone.
    std::string directory;
};

// Prints the line without changing it, so the tabs of the LeavingTabs row appear as tabs in the
// log.
void PrintTo(const DirectoryRow& row, std::ostream* os) { *os << '\'' << row.line << '\''; }

// Calls the directory reading directly, with no error reading involved, so a failure here points
// to that function alone. The level is not part of the row and is checked through MakeRow instead.
class RecogniseDirectoryLineTest : public testing::TestWithParam<DirectoryRow> {};

// The EnteringWins row fixes what happens when both markers occur: Entering is taken even though
// Leaving stands first, and the name is what follows Entering, here y.
TEST_P(RecogniseDirectoryLineTest, ReadsTheDirectory) {
    const DirectoryLine got = RecogniseDirectoryLine(GetParam().line);
    EXPECT_EQ(got.kind, GetParam().kind);
    // Compared for kNone too, so a line that is no directory line may not leave part of its text
    // in the name.
    EXPECT_EQ(got.name, GetParam().directory);
}

using Kind = DirectoryLine::Kind;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Directories, RecogniseDirectoryLineTest, testing::Values(
    DirectoryRow{"Entering", "make[1]: Entering directory 'C:/w/sub'", Kind::kEntering, "C:/w/sub"},
    DirectoryRow{"EnteringMsys", "make[1]: Entering directory '/c/w/sub'", Kind::kEntering, "/c/w/sub"},
    DirectoryRow{"EnteringNothing", "make: Entering directory ", Kind::kEntering, ""},
    DirectoryRow{"EnteringWithoutSpace", "make: Entering directory", Kind::kNone, ""},
    DirectoryRow{"Leaving", "make[1]: Leaving directory 'C:/w/sub'", Kind::kLeaving, "C:/w/sub"},
    DirectoryRow{"LeavingTabs", "make: leaving directory\t\t`/w'", Kind::kLeaving, "/w"},
    DirectoryRow{"LeavingNothing", "make: Leaving directory", Kind::kLeaving, ""},
    DirectoryRow{"PatternStyleError", "util.c 3 error: x", Kind::kNone, ""},
    DirectoryRow{"EnteringWins", "Leaving directory x Entering directory y", Kind::kEntering, "y"}),
    [](const testing::TestParamInfo<DirectoryRow>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace zivrel
