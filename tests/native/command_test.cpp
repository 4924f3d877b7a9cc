// Composing the build command from the host's settings: placeholder expansion and its order, the
// output name, the length limits and the bounded reads of the state block.
#include "build/command.h"

#include "host/host_interface.h"
#include "host/state_fields.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace zivrel {
namespace {

namespace sb = host::state_block;

// Runs fn on its own thread; a composition that loops would otherwise hang the whole test run while
// its text grows without end, so a call still busy after the limit ends the test program.
template <typename Fn>
auto WithinTimeLimit(const char* what, Fn fn) -> decltype(fn()) {
    using Result = decltype(fn());
    // The task is shared by the caller and the thread, because the thread may still be leaving it
    // when the caller has its result and returns.
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(fn));
    std::future<Result> result = task->get_future();
    // Detached, since joining would wait for the very loop this guards against.
    std::thread([task] { (*task)(); }).detach();
    // The wait also ends at once when fn is done, so the limit costs a normal call nothing.
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not finish within 10 s\n", what);
        std::fflush(stderr);
        // A running thread cannot be stopped from outside, and a mere test failure would leave it
        // using up memory, so the whole program ends here.
        std::abort();
    }
    // If fn threw, get throws the same exception here, in the test's own thread.
    return result.get();
}

ComposedCommand Compose(const BuildSettings& settings) {
    // The settings are captured by value, so the thread works on a copy of its own.
    return WithinTimeLimit("ComposeBuildCommand", [settings] { return ComposeBuildCommand(settings); });
}

// ---------------------------------------------------------------- ReplaceToken

struct ReplaceCase {
    const char* text;
    // The replacement stands before the token, in the order ReplaceToken takes them. All the
    // fields are plain strings, so swapping the two would compile.
    const char* replacement;
    const char* token;
    const char* expected;
};

// GoogleTest prints a parameter with this operator, so a failure shows the texts instead of raw
// bytes.
std::ostream& operator<<(std::ostream& os, const ReplaceCase& c) {
    return os << c.token << " -> \"" << c.replacement << "\" in \"" << c.text << '"';
}

class ReplaceTokenTest : public testing::TestWithParam<ReplaceCase> {};

// The cases hold two rules. A token that forms while replacing is replaced too: "$$CC" with "A$"
// for "$C" becomes "$A$C" and then "$AA$". When the replacement holds the token itself, that would
// go on without end, so each original occurrence is replaced once: "$C $C" gives "[$c] [$c]".
TEST_P(ReplaceTokenTest, ReplacesEveryOccurrence) {
    const ReplaceCase& c = GetParam();
    std::string text = c.text;
    // Capturing by reference works here because WithinTimeLimit returns only when the call is
    // done, or ends the program.
    text = WithinTimeLimit("ReplaceToken", [&] {
        std::string t = text;
        ReplaceToken(t, c.replacement, c.token);
        return t;
    });
    EXPECT_EQ(text, c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Command, ReplaceTokenTest,
    testing::Values(ReplaceCase{"a$Cb$cc", "X", "$C", "aXbXc"},  // letter case ignored
                    ReplaceCase{"$C", "X", "$c", "X"},           // in the token too
                    ReplaceCase{"none", "X", "$C", "none"},      //
                    ReplaceCase{"", "X", "$C", ""},              //
                    ReplaceCase{"a$", "X", "$C", "a$"},          // a '$' at the very end
                    ReplaceCase{"$$RR", "", "$R", ""},           // formed where the removal closes up
                    ReplaceCase{"$$CC", "A$", "$C", "$AA$"},     // formed by inserted text and its neighbour
                    // The replacement holds the token: each original occurrence is replaced once.
                    ReplaceCase{"a$cb", "x$Cy", "$C", "ax$Cyb"},
                    ReplaceCase{"$c$c", "$c", "$C", "$c$c"},
                    ReplaceCase{"$C $C", "[$c]", "$C", "[$c] [$c]"}));
// clang-format on

// ---------------------------------------------------------------- ExpandOutputName

struct OutputNameCase {
    // The template comes first and the source file second, as ExpandOutputName takes them.
    const char* output_template;
    const char* file;
    const char* expected;
};

std::ostream& operator<<(std::ostream& os, const OutputNameCase& c) {
    return os << '"' << c.output_template << "\" with \"" << c.file << '"';
}

class ExpandOutputNameTest : public testing::TestWithParam<OutputNameCase> {};

// One placeholder is replaced, chosen by its letter and not by its place: "$a.$c" with "C:\p\m.c"
// keeps "$a" and gives "$a.C:\p\m". The path goes in whole, without its extension, even after
// other text, so "out\$A.bin" becomes "out\C:\p\m.bin". A dot in a folder name is no extension:
// "C:\w\rel.d\app" goes in uncut. An empty file name just removes the placeholder.
TEST_P(ExpandOutputNameTest, ExpandsFirstPlaceholderCuttingTheExtension) {
    const OutputNameCase& c = GetParam();
    EXPECT_EQ(ExpandOutputName(c.output_template, c.file), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Command, ExpandOutputNameTest,
    testing::Values(OutputNameCase{"$C.hex", "C:\\p\\main.c", "C:\\p\\main.hex"},
                    OutputNameCase{"out\\$A.bin", "C:\\p\\m.c", "out\\C:\\p\\m.bin"},
                    OutputNameCase{"$R.o", "C:\\p\\m.c", "C:\\p\\m.o"},
                    OutputNameCase{"$a.$c", "C:\\p\\m.c", "$a.C:\\p\\m"},        // $C wins though $A is first
                    OutputNameCase{"$A$r", "C:\\p\\m.c", "$AC:\\p\\m"},          // $R wins over $A
                    OutputNameCase{"$C-$C", "m.c", "m-$C"},                      // one occurrence only
                    OutputNameCase{"a.b\\$C.hex", "main", "a.b\\main.hex"},       // no extension: no cut
                    OutputNameCase{"$C.hex", "C:\\w\\rel.d\\app", "C:\\w\\rel.d\\app.hex"},
                    OutputNameCase{"$C.hex", "C:/w/v1.2/app", "C:/w/v1.2/app.hex"},
                    OutputNameCase{"$C.hex", "C:\\w\\v1.2\\app.c", "C:\\w\\v1.2\\app.hex"},
                    OutputNameCase{"firmware.bin", "C:\\p\\m.c", "firmware.bin"},
                    OutputNameCase{"$C.hex", "", ".hex"},                        //
                    OutputNameCase{"$", "m.c", "$"},                             //
                    OutputNameCase{"", "m.c", ""}));
// clang-format on

// ---------------------------------------------------------------- ComposeBuildCommand

struct ComposeCase {
    // Printed in place of the settings when a case fails.
    const char* name;
    BuildSettings settings;
    const char* command_line;
};

std::ostream& operator<<(std::ostream& os, const ComposeCase& c) { return os << c.name; }

// The defaults suit most cases: a main file is set, the arguments are empty and the gate is
// closed. A case that needs an open gate must therefore spell out the parameters before it.
BuildSettings Settings(const char* command_template, const char* output_template = "$C.hex",
                       const char* main_file = "C:\\p\\main.c", const char* args = "", bool gate = false,
                       const char* active = "C:\\q\\x.c") {
    BuildSettings s;
    // With the blank that follows it this makes 9 characters, a number the length tests below
    // subtract.
    s.tool_prefix = "make.bat";
    s.command_template = command_template;
    s.output_template = output_template;
    s.main_file = main_file;
    // In another folder and under another name than the main file, so that taking the wrong one of
    // the two shows in the command line.
    s.active_file = active;
    s.args_text = args;
    s.run_gate = gate;
    return s;
}

class ComposeBuildCommandTest : public testing::TestWithParam<ComposeCase> {};

// The cases fix the order of the steps, because text put in by one step is seen by the later ones.
// With the template "$O", the output template "$a.$c" and the arguments "ARG", $O first becomes
// "$a.C:\p\m", and the $A step then gives "ARG.C:\p\m". The arguments go in last, so a "$C" inside
// them stays as it is.
TEST_P(ComposeBuildCommandTest, ComposesTheCommandLine) {
    const ComposeCase& c = GetParam();
    const ComposedCommand composed = Compose(c.settings);
    // Neither check stops the test, so a failure shows the composed line as well as the status.
    EXPECT_EQ(composed.status, ComposeStatus::kOk);
    EXPECT_EQ(composed.command_line, c.command_line);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Command, ComposeBuildCommandTest,
    testing::Values(
        ComposeCase{"MainFile", Settings("all FILE=$F OUT=$O"), "make.bat all FILE=C:\\p\\main OUT=C:\\p\\main.hex"},
        ComposeCase{"ActiveFileWhenNoMainFile", Settings("all FILE=$F OUT=$O", "$C.hex", ""),
                    "make.bat all FILE=C:\\q\\x OUT=C:\\q\\x.hex"},
        ComposeCase{"GateClosedRemovesR", Settings("$R$c"), "make.bat C:\\p\\main.c"},
        ComposeCase{"GateOpenKeepsR", Settings("$R$c", "$C.hex", "C:\\p\\main.c", "", true),
                    "make.bat $RC:\\p\\main.c"},
        ComposeCase{"LowerCasePlaceholders", Settings("$c|$f|$o|$a", "$C.o", "C:\\p\\m.c", "-j4"),
                    "make.bat C:\\p\\m.c|C:\\p\\m|C:\\p\\m.o|-j4"},
        ComposeCase{"OtherDollarsPass", Settings("$X $$ $1 $"), "make.bat $X $$ $1 $"},
        // A full stop in a folder name is no extension: only the last component is cut.
        ComposeCase{"DotInDirectory", Settings("$F", "x", "C:\\a.b\\c"), "make.bat C:\\a.b\\c"},
        ComposeCase{"DotInUserFolder", Settings("-f $F", "x", "C:\\Users\\ann.lee\\proj\\Makefile"),
                    "make.bat -f C:\\Users\\ann.lee\\proj\\Makefile"},
        ComposeCase{"DotInVersionFolder", Settings("$F $O", "$C.hex", "C:\\w\\v1.2\\Makefile"),
                    "make.bat C:\\w\\v1.2\\Makefile C:\\w\\v1.2\\Makefile.hex"},
        ComposeCase{"DotInFolderWithExtension", Settings("$F $O", "$C.hex", "C:\\w\\rel.d\\app.c"),
                    "make.bat C:\\w\\rel.d\\app C:\\w\\rel.d\\app.hex"},
        ComposeCase{"OutputWithoutPlaceholder", Settings("OUT=$O", "fw.bin"), "make.bat OUT=fw.bin"},
        // The output name's own "$a" is exposed to the $A step that follows $O.
        ComposeCase{"OutputNameMeetsArgs", Settings("$O", "$a.$c", "C:\\p\\m.c", "ARG"),
                    "make.bat ARG.C:\\p\\m"},
        // A file path is exposed to the steps after $C ...
        ComposeCase{"PathHoldingO", Settings("$C", "out.bin", "C:\\$O\\m.c"), "make.bat C:\\out.bin\\m.c"},
        ComposeCase{"PathHoldingA", Settings("$C", "x", "C:\\$A\\m.c", "zz"), "make.bat C:\\zz\\m.c"},
        ComposeCase{"PathHoldingR", Settings("$C", "x", "C:\\$R\\m.c"), "make.bat C:\\\\m.c"},
        // ... but not to the steps before it: args are inserted last.
        ComposeCase{"ArgsHoldingC", Settings("$A", "x", "C:\\p\\m.c", "$C $F"), "make.bat $C $F"},
        // Replacements that hold their own token end, each original occurrence replaced once.
        ComposeCase{"PathHoldingC", Settings("$C $C", "x", "C:\\$c\\m"), "make.bat C:\\$c\\m C:\\$c\\m"},
        ComposeCase{"ArgsHoldingA", Settings("$A", "x", "m.c", "-D$aX"), "make.bat -D$aX"}));
// clang-format on

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// The limit holds for the finished line, not for the template or the text between the steps.
TEST(ComposeBuildCommand, IntermediateTextMayExceedTheLimit) {
    // 700 removed $R and a final line of 1039 characters.
    const std::string tail(1039 - 9, 't');
    // The template has 1400 + 1030 = 2430 characters. With the gate closed each "$R" goes, which
    // leaves 1030, and the prefix with its blank brings the line to 1039, the longest allowed.
    const std::string command_template = Repeat("$R", 700) + tail;
    BuildSettings s = Settings("");
    s.command_template = command_template;
    const ComposedCommand composed = Compose(s);
    EXPECT_EQ(composed.status, ComposeStatus::kOk);
    EXPECT_EQ(composed.command_line, "make.bat " + tail);
}

struct LengthCase {
    // OutputNameLengthTest uses the same field for the length of the output name.
    std::size_t command_length;  // of the finished line
    ComposeStatus status;
    // Compared only when the status is a failure, so the cases that succeed leave it empty.
    const char* description;
};

std::ostream& operator<<(std::ostream& os, const LengthCase& c) { return os << c.command_length; }

class CommandLengthTest : public testing::TestWithParam<LengthCase> {};

// Tries the longest line that is allowed, the first that is not, and one well past it.
TEST_P(CommandLengthTest, LongestLineFitsItsBuffer) {
    const LengthCase& c = GetParam();
    // The length must be at least 9, or the unsigned subtraction would wrap to a huge count.
    const std::string args(c.command_length - 9, 'a');  // "make.bat " + args
    BuildSettings s = Settings("$A", "x", "m.c");
    s.args_text = args;
    const ComposedCommand composed = Compose(s);
    EXPECT_EQ(composed.status, c.status);
    // A line that is too long is still returned whole, not cut, so the caller must go by the
    // status before using it.
    EXPECT_EQ(composed.command_line, "make.bat " + args);
    if (c.status != ComposeStatus::kOk) {
        // The message counts the characters of the finished line, prefix included: 1040 comes from
        // 1031 characters of arguments.
        EXPECT_EQ(DescribeComposeFailure(composed), c.description);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Command, CommandLengthTest,
    testing::Values(LengthCase{1039, ComposeStatus::kOk, ""},
                    LengthCase{1040, ComposeStatus::kCommandTooLong,
                               "Build command too long: 1040 characters, at most 1039."},
                    LengthCase{1187, ComposeStatus::kCommandTooLong,
                               "Build command too long: 1187 characters, at most 1039."}));
// clang-format on

// A command of nothing but blanks, or of the command interpreter and its switches alone (a blank
// template after a "cmd /k" prefix), runs nothing; one that names a program, however short, runs.
struct BlankCase {
    const char* name;
    // Kept apart from the template because either may hold the interpreter and the other the
    // program it is to run.
    const char* prefix;
    const char* command_template;
    const char* args;
    // With the gate closed "$R" disappears and may leave a blank command; with it open "$R" stays
    // as text and counts as something to run.
    bool gate;
    ComposeStatus status;
};

std::ostream& operator<<(std::ostream& os, const BlankCase& c) { return os << c.name; }

class BlankCommandTest : public testing::TestWithParam<BlankCase> {};

// What matters is the finished line, after the placeholders are gone: "$R$A" with nothing to put
// in is as blank as an empty template. "cmd /k" followed by "/bin/make" does run something, so a
// word that merely begins with a slash must not pass for a switch. The interpreter is known by its
// whole name, with or without path, quotes or ".exe", and "cmdx" is another program.
TEST_P(BlankCommandTest, OnlyBlanksAreNoCommand) {
    const BlankCase& c = GetParam();
    BuildSettings s = Settings(c.command_template, "x", "m.c", c.args, c.gate);
    // Replaces the "make.bat" that Settings puts in, which would make each of these lines a
    // command.
    s.tool_prefix = c.prefix;
    const ComposedCommand composed = Compose(s);
    // The brackets make a line of blanks visible in the failure message.
    EXPECT_EQ(composed.status, c.status) << '[' << composed.command_line << ']';
    if (c.status == ComposeStatus::kNoCommand) {
        EXPECT_EQ(DescribeComposeFailure(composed), "Make: no build command: set the build option's command template.");
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Command, BlankCommandTest,
    testing::Values(BlankCase{"EmptyPrefixAndTemplate", "", "", "", false, ComposeStatus::kNoCommand},
                    BlankCase{"BlankPrefixTabbedTemplate", "  ", "\t ", "", false, ComposeStatus::kNoCommand},
                    BlankCase{"PlaceholdersThatVanish", "", "$R$A", "", false, ComposeStatus::kNoCommand},
                    BlankCase{"ArgsOfBlanks", "", "$A", " \t", false, ComposeStatus::kNoCommand},
                    BlankCase{"Interpreter", "cmd", "", "", false, ComposeStatus::kNoCommand},
                    BlankCase{"InterpreterC", "cmd /c", "", "", false, ComposeStatus::kNoCommand},
                    BlankCase{"InterpreterK", "cmd /k", "", "", false, ComposeStatus::kNoCommand},
                    BlankCase{"InterpreterTwoSwitches", "cmd /d /k", " \t", "", false, ComposeStatus::kNoCommand},
                    BlankCase{"InterpreterCapitals", "CMD.EXE /D /K", "", "", false, ComposeStatus::kNoCommand},
                    BlankCase{"InterpreterMixedCase", "Cmd /K", "$A", "", false, ComposeStatus::kNoCommand},
                    BlankCase{"InterpreterInTemplate", "", "cmd /k", "", false, ComposeStatus::kNoCommand},
                    BlankCase{"InterpreterRunsArgs", "cmd /k", "$A", "make", false, ComposeStatus::kOk},
                    BlankCase{"InterpreterRunsCommand", "cmd /k", "echo", "", false, ComposeStatus::kOk},
                    BlankCase{"InterpreterOtherSwitches", "cmd /q /v:on /k", "", "", false, ComposeStatus::kNoCommand},
                    BlankCase{"InterpreterWithPath", R"(C:\Windows\System32\cmd.exe /k)", "", "", false,
                              ComposeStatus::kNoCommand},
                    BlankCase{"InterpreterQuoted", R"("C:\Windows\System32\cmd.exe" /d /k)", "", "", false,
                              ComposeStatus::kNoCommand},
                    BlankCase{"InterpreterRunsWordWithSlash", "cmd /k", "/bin/make", "", false, ComposeStatus::kOk},
                    BlankCase{"OtherInterpreterName", "cmdx /k", "", "", false, ComposeStatus::kOk},
                    BlankCase{"BatchFilePrefix", "build.bat", "", "", false, ComposeStatus::kOk},
                    BlankCase{"ProgramPrefixWithSwitches", "make.exe -C proj", "", "", false, ComposeStatus::kOk},
                    BlankCase{"TemplateAlone", "", "make", "", false, ComposeStatus::kOk},
                    BlankCase{"GateKeepsR", "", "$R", "", true, ComposeStatus::kOk}));
// clang-format on

class OutputNameLengthTest : public testing::TestWithParam<LengthCase> {};

// The output name has a limit of its own: 260 characters are refused although the line, at 269, is
// far below 1039.
TEST_P(OutputNameLengthTest, LongestNameFitsItsBuffer) {
    const LengthCase& c = GetParam();
    // The name holds no '$', so expansion leaves it as it is and its length is the length under
    // test.
    const std::string name(c.command_length, 'o');
    BuildSettings s = Settings("$O", "", "m.c");
    s.output_template = name;
    const ComposedCommand composed = Compose(s);
    EXPECT_EQ(composed.status, c.status);
    // As with the command line, a name that is too long is reported whole, here and inside the
    // command line below.
    EXPECT_EQ(composed.output_name, name);
    EXPECT_EQ(composed.command_line, "make.bat " + name);
    if (c.status != ComposeStatus::kOk) {
        EXPECT_EQ(DescribeComposeFailure(composed), c.description);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Command, OutputNameLengthTest,
                         testing::Values(LengthCase{259, ComposeStatus::kOk, ""},
                                         LengthCase{260, ComposeStatus::kOutputNameTooLong,
                                                    "Output name too long: 260 characters, at most 259."}));
// clang-format on

// ---------------------------------------------------------------- ReadBuildSettings

class StateBlock : public testing::Test {
protected:
    // Starts as all zeros, so a field that a test does not write reads as an empty text.
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(host::kStateBlockSize, 0);

    // Writes the text with its terminator and leaves the rest of the field as it was. The check
    // covers the end of the block, not that of the field, so a text too long for its field would
    // run into the next one. A failed assertion leaves this helper only; the test goes on.
    void Put(std::size_t offset, const std::string& text) {
        ASSERT_LE(offset + text.size() + 1, block.size());
        std::memcpy(block.data() + offset, text.c_str(), text.size() + 1);
    }
    // Gives the offset of an option's record within the block; the index must not be negative,
    // since the cast would turn it into a huge offset.
    static std::size_t Option(int index) {
        return sb::kBuildOptions + static_cast<std::size_t>(index) * sb::kBuildOptionSize;
    }
    // Writes the command first, so the output template stands intact even if the command ran into
    // it.
    void PutOption(int index, const std::string& command, const std::string& output) {
        Put(Option(index) + sb::kOptionCommand, command);
        Put(Option(index) + sb::kOptionOutput, output);
    }
    // Fills from `from` up to but not including `to`, and writes no terminator.
    void Fill(std::size_t from, std::size_t to, char c) { std::memset(block.data() + from, c, to - from); }
};

// Each field gets a text of its own, so a value read from the wrong offset shows.
TEST_F(StateBlock, ReadsEveryField) {
    Put(sb::kToolPrefix, "make.bat");
    // Option 0 holds other texts than option 2, the one selected, so falling back to the first
    // option would be noticed.
    PutOption(0, "first", "first.out");
    PutOption(2, "all FILE=$F OUT=$O", "$C.hex");
    Put(sb::kMainFile, "C:\\p\\main.c");
    Put(sb::kActiveFile, "C:\\q\\x.c");
    Put(sb::kArgsText, "-k");
    block[sb::kRunGate] = 1;
    const BuildSettings s = ReadBuildSettings(block.data(), 2);
    EXPECT_EQ(s.tool_prefix, "make.bat");
    EXPECT_EQ(s.command_template, "all FILE=$F OUT=$O");
    EXPECT_EQ(s.output_template, "$C.hex");
    EXPECT_EQ(s.main_file, "C:\\p\\main.c");
    EXPECT_EQ(s.active_file, "C:\\q\\x.c");
    EXPECT_EQ(s.args_text, "-k");
    EXPECT_TRUE(s.run_gate);
    // Composes the settings just read, to show that the two steps fit together: $F and $O come
    // from the main file, not from the active one.
    EXPECT_EQ(Compose(s).command_line, "make.bat all FILE=C:\\p\\main OUT=C:\\p\\main.hex");
}

// The selections 0 to 30 pick their own option; the others, below and above, fall back to option
// 0.
TEST_F(StateBlock, SelectionPicksItsOption) {
    // The option's number is part of both texts, so a failure shows which option was read.
    for (int i = 0; i < sb::kBuildOptionCount; ++i) PutOption(i, "cmd" + std::to_string(i), "out" + std::to_string(i));
    struct {
        int selection;
        int option;
    } const cases[] = {{0, 0}, {1, 1}, {30, 30}, {-1, 0}, {31, 0}, {-2, 0}, {1000, 0}};
    for (const auto& c : cases) {
        const BuildSettings s = ReadBuildSettings(block.data(), c.selection);
        EXPECT_EQ(s.command_template, "cmd" + std::to_string(c.option)) << "selection " << c.selection;
        EXPECT_EQ(s.output_template, "out" + std::to_string(c.option)) << "selection " << c.selection;
    }
}

// Any bit of the gate's byte opens it, as 0x80 shows, and the byte after it has no say: a read
// wider than one byte would take the pair 0, 1 for an open gate.
TEST_F(StateBlock, GateIsTheOneByte) {
    struct {
        std::uint8_t gate;
        std::uint8_t next;
        bool open;
    } const cases[] = {{0, 0, false}, {1, 0, true}, {0x80, 0, true}, {0, 1, false}};
    for (const auto& c : cases) {
        // Both bytes are set for each case, so nothing is left over from the case before.
        block[sb::kRunGate] = c.gate;
        block[sb::kRunGate + 1] = c.next;
        EXPECT_EQ(ReadBuildSettings(block.data(), 0).run_gate, c.open) << int(c.gate) << "," << int(c.next);
    }
}

// With no zero anywhere in the block, only the capacity of a field can end a read.
TEST_F(StateBlock, UnterminatedFieldsStopAtTheirNeighbours) {
    // Every byte non-zero; each field's bytes tell which field they belong to.
    Fill(0, block.size(), '#');
    // The letters are laid over the '#' filling, so a read that leaves a field meets another
    // letter or '#'.
    Fill(sb::kArgsText, sb::kArgsText + sb::kArgsTextCapacity, 'A');
    Fill(sb::kActiveFile, sb::kActiveFile + sb::kActiveFileCapacity, 'F');
    Fill(sb::kToolPrefix, sb::kToolPrefix + sb::kToolPrefixCapacity, 'P');
    // The command template is filled but left out of the table below, since its read has a limit
    // of its own, which the next test checks.
    Fill(Option(0), Option(0) + sb::kOptionOutput, 'C');
    // The output template is the last part of an option's record, so it is filled up to where the
    // next option begins.
    Fill(Option(0) + sb::kOptionOutput, Option(1), 'O');
    Fill(sb::kMainFile, sb::kMainFile + sb::kMainFileCapacity, 'M');
    const BuildSettings s = ReadBuildSettings(block.data(), 0);
    const struct {
        const char* field;
        // A view into the settings, which outlive the table.
        std::string_view text;
        char fill;
        std::size_t capacity;
    } fields[] = {
        {"args", s.args_text, 'A', sb::kArgsTextCapacity},
        {"active file", s.active_file, 'F', sb::kActiveFileCapacity},
        {"tool prefix", s.tool_prefix, 'P', sb::kToolPrefixCapacity},
        {"output template", s.output_template, 'O', sb::kOptionOutputCapacity},
        {"main file", s.main_file, 'M', sb::kMainFileCapacity},
    };
    for (const auto& f : fields) {
        // An unterminated field gives exactly its first capacity - 1 characters: one fewer is a lost
        // character, one more is a field read up to its neighbour's first byte.
        EXPECT_EQ(f.text.size(), f.capacity - 1) << f.field;
        // The length alone would not notice a field read from a shifted offset; a foreign
        // character does.
        EXPECT_EQ(f.text.find_first_not_of(f.fill), std::string_view::npos) << f.field << " ran into its neighbour";
    }
}

// Covers both ways a read can end: at the limit, when no terminator comes, and at a terminator
// that stands before the limit.
TEST_F(StateBlock, CommandTemplateReadsAtMost127Characters) {
    Fill(Option(0), Option(0) + sb::kOptionOutput, 'C');  // unterminated, up to the output template
    Put(Option(0) + sb::kOptionOutput, "out");
    EXPECT_EQ(ReadBuildSettings(block.data(), 0).command_template, std::string(127, 'C'));
    // Writes 126 characters and a terminator over the filling. The small letters tell the new text
    // from the capitals still behind it, so a read that missed the terminator would show one of
    // them.
    Put(Option(0), std::string(126, 'c'));
    EXPECT_EQ(ReadBuildSettings(block.data(), 0).command_template, std::string(126, 'c'));
}

}  // namespace
}  // namespace zivrel
