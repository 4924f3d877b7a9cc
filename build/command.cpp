// Build command composition: the tool prefix, one space and the selected option's template, with the
// five placeholders expanded in a fixed order.
#include "build/command.h"

#include <string>

#include "host/host_interface.h"
#include "host/state_fields.h"
#include "text/ascii.h"
#include "text/text.h"

namespace zivrel {
namespace {

namespace sb = host::state_block;

constexpr std::size_t kGrowthLimit = std::size_t{64} * 1024;

// True when the command names nothing but the command interpreter (cmd or cmd.exe, also with a folder
// in front, also in double quotes when the path holds no blank) and its switches ("cmd", "cmd /k",
// "CMD.EXE /d /k"): the interpreter would start, read its input at end of file and end, having run
// nothing. Whatever follows /c or /k is a command, also a word that starts with a slash.
bool InterpreterOnly(std::string_view command) {
    const auto blank = [](char c) { return ascii::IsBlank(c); };
    std::size_t i = 0;
    int words = 0;
    bool command_follows = false;
    while (i < command.size()) {
        while (i < command.size() && blank(command[i])) ++i;
        if (i == command.size()) break;
        std::size_t end = i;
        while (end < command.size() && !blank(command[end])) ++end;
        const std::string_view word = command.substr(i, end - i);
        i = end;
        if (words++ == 0) {
            std::string_view name = word;
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
            const std::size_t slash = name.find_last_of("\\/");
            const std::string_view program = slash == std::string_view::npos ? name : name.substr(slash + 1);
            if (!EqualNoCase(program, "cmd") && !EqualNoCase(program, "cmd.exe")) return false;
            continue;
        }
        if (command_follows || word.front() != '/') return false;
        command_follows = EqualNoCase(word, "/c") || EqualNoCase(word, "/k");
    }
    return words > 0;
}

}  // namespace

BuildSettings ReadBuildSettings(const std::uint8_t* state_block, int selection) {
    if (selection < 0 || selection >= sb::kBuildOptionCount) selection = 0;
    const std::size_t entry = sb::kBuildOptions + sb::kBuildOptionSize * static_cast<std::size_t>(selection);
    const std::size_t size = host::kStateBlockSize;
    BuildSettings settings;
    settings.tool_prefix = FieldText(state_block, size, sb::kToolPrefix, sb::kToolPrefixCapacity);
    settings.command_template = FieldText(state_block, size, entry + sb::kOptionCommand, sb::kOptionCommandCapacity);
    settings.output_template = FieldText(state_block, size, entry + sb::kOptionOutput, sb::kOptionOutputCapacity);
    settings.main_file = FieldText(state_block, size, sb::kMainFile, sb::kMainFileCapacity);
    settings.active_file = FieldText(state_block, size, sb::kActiveFile, sb::kActiveFileCapacity);
    settings.args_text = FieldText(state_block, size, sb::kArgsText, sb::kArgsTextCapacity);
    settings.run_gate = state_block[sb::kRunGate] != 0;
    return settings;
}

void ReplaceToken(std::string& text, std::string_view replacement, std::string_view token) {
    // A replacement that holds its own token would be found again after every insertion: resume
    // after the inserted text then. Otherwise restart from the front, so that a token formed where the
    // inserted text meets its neighbours is replaced as well.
    const bool holds_token = FindNoCase(replacement, token) != std::string_view::npos;
    std::size_t from = 0;
    // Far past any buffer the text could go to: growing further only makes it too long to run.
    while (text.size() < kGrowthLimit) {
        const std::size_t p = FindNoCase(text, token, from);
        if (p == std::string_view::npos) break;
        text.replace(p, token.size(), replacement);
        from = holds_token ? p + replacement.size() : 0;
    }
}

std::string ExpandOutputName(std::string_view output_template, std::string_view file) {
    std::size_t p = std::string_view::npos;
    for (const std::string_view token : {"$C", "$R", "$A"}) {
        p = FindNoCase(output_template, token);
        if (p != std::string_view::npos) break;
    }
    if (p == std::string_view::npos) return std::string(output_template);
    std::string name(output_template.substr(0, p));
    name += file;
    name.resize(WithoutFileExtension(name).size());
    name += output_template.substr(p + 2);
    return name;
}

ComposedCommand ComposeBuildCommand(const BuildSettings& settings) {
    ComposedCommand composed;
    std::string& line = composed.command_line;
    line.assign(settings.tool_prefix);
    line += ' ';
    line += settings.command_template;

    const std::string_view chosen = settings.main_file.empty() ? settings.active_file : settings.main_file;
    ReplaceToken(line, chosen, "$C");
    ReplaceToken(line, WithoutFileExtension(chosen), "$F");
    if (!settings.run_gate) ReplaceToken(line, "", "$R");
    composed.output_name = ExpandOutputName(settings.output_template, chosen);
    ReplaceToken(line, composed.output_name, "$O");
    ReplaceToken(line, settings.args_text, "$A");

    if (line.find_first_not_of(" \t") == std::string::npos || InterpreterOnly(line)) {
        composed.status = ComposeStatus::kNoCommand;
    } else if (composed.output_name.size() >= kOutputNameSize) {
        composed.status = ComposeStatus::kOutputNameTooLong;
    } else if (line.size() >= kCommandLineSize) {
        composed.status = ComposeStatus::kCommandTooLong;
    }
    return composed;
}

std::string DescribeComposeFailure(const ComposedCommand& composed) {
    switch (composed.status) {
        case ComposeStatus::kNoCommand:
            return "Make: no build command: set the build option's command template.";
        case ComposeStatus::kCommandTooLong:
            return "Build command too long: " + std::to_string(composed.command_line.size()) + " characters, at most " +
                   std::to_string(kCommandLineSize - 1) + ".";
        case ComposeStatus::kOutputNameTooLong:
            return "Output name too long: " + std::to_string(composed.output_name.size()) + " characters, at most " +
                   std::to_string(kOutputNameSize - 1) + ".";
        case ComposeStatus::kOk:
            break;
    }
    return {};
}

}  // namespace zivrel
