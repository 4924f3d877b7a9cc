// Composes the build's command line from the host's build settings, expanding the placeholders
// $C (chosen file), $F (chosen file without extension), $R (removed unless the gate is set),
// $O (expanded output template) and $A (the host's argument text). Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zivrel {

inline constexpr std::size_t kCommandLineSize = 1040;
inline constexpr std::size_t kOutputNameSize = 260;

// The settings one composition reads; views into the host's state block copy.
struct BuildSettings {
    std::string_view tool_prefix;
    std::string_view command_template;
    std::string_view output_template;
    std::string_view main_file;
    std::string_view active_file;
    std::string_view args_text;
    bool run_gate = false;  // when false, $R is removed
};

// Reads the settings of build option `selection` from a HostStateBlock copy. A selection outside the
// option table (the combo box has none, -1) takes the first option.
BuildSettings ReadBuildSettings(const std::uint8_t* state_block, int selection);

// Replaces every occurrence of token (two characters, letter case ignored) in text by replacement,
// each search starting again from the front, so that a token formed where inserted text meets its
// neighbours is replaced too. When the replacement holds the token itself, the search resumes after
// the inserted text instead, so that the loop always ends.
void ReplaceToken(std::string& text, std::string_view replacement, std::string_view token);

// Expands the first of $C, $R, $A that the template holds (searched in that order) with file, cut at
// the last full stop of its last component (the template's text before it included). Without one, the
// template.
std::string ExpandOutputName(std::string_view output_template, std::string_view file);

enum class ComposeStatus { kOk, kNoCommand, kCommandTooLong, kOutputNameTooLong };

struct ComposedCommand {
    ComposeStatus status = ComposeStatus::kOk;
    std::string command_line;  // the whole composed text, also when it is too long to run
    std::string output_name;
};

// Composes the command: prefix, one space, template, then $C, $F, $R, $O, $A in that fixed order,
// text inserted by an earlier step being exposed to the later ones. A result that holds nothing but
// blanks (spaces, tabs), or nothing but the command interpreter and its switches ("cmd", "cmd /k",
// "cmd /d /k", "CMD.EXE /c", any letter case: a prefix for a template that is blank), is no command:
// there is nothing to run. Otherwise it is too long when the command line or the output name would not
// fit its buffer (kCommandLineSize, kOutputNameSize, terminator included).
ComposedCommand ComposeBuildCommand(const BuildSettings& settings);

// The one line the output window shows when a composition cannot run, e.g.
// "Build command too long: 1187 characters, at most 1039."
std::string DescribeComposeFailure(const ComposedCommand& composed);

}  // namespace zivrel
