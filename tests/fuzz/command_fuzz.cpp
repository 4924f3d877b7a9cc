// Composing the build command from any settings, given directly or through a state block.
// Input: selection (signed byte), flags, two token bytes, then lines: tool prefix, command template,
// output template, main file, active file, args text.
//   flags bit 0: run gate; bit 1: read the settings through a state block; bit 2: leave the block's
//   fields unterminated (their room filled with the input's bytes); bit 3: fill the whole block with
//   the input's bytes first.
// Inputs whose placeholders could multiply the command far past the lengths that matter (each '$' an
// inserted text brings can become a further placeholder) are not composed: past a few times the longest
// runnable command the expansion only repeats itself, and each step of it scans the whole text again.
// The field reads of such inputs are still checked.
#include "build/command.h"
#include "fuzz_support.h"
#include "host/host_interface.h"
#include "text/text.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

using namespace zivrel;
using namespace zivrel::fuzz;
namespace sb = zivrel::host::state_block;

namespace {

// Far past the command line's and the output name's limits, far short of the composer's own guard.
constexpr std::size_t kGrowthBudget = 8 * kCommandLineSize;

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// How often lead (letter case ignored) occurs in text.
std::size_t Leads(std::string_view text, char lead) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [&](char c) { return Fold(c) == Fold(lead); }));
}

// How long text can grow when each occurrence of lead (the first character of the tokens replaced)
// may start a token that the inserted texts, in turn, replace: every one present may take each text
// in order, bringing that text's own along. Tokens that form where inserted text meets its neighbours
// are left out (each uses up a character of the text): past the budget the composer's own guard ends
// the growth, which the checks allow for.
bool WithinBudget(std::string_view text, char lead, std::initializer_list<std::string_view> inserted) {
    double length = static_cast<double>(text.size());
    double dollars = static_cast<double>(Leads(text, lead));
    for (std::string_view r : inserted) {
        length += dollars * static_cast<double>(r.size());
        dollars += dollars * static_cast<double>(Leads(r, lead));
        if (length > static_cast<double>(kGrowthBudget)) return false;
    }
    return true;
}

bool HoldsNoCase(std::string_view text, std::string_view token) {
    return FindTextNoCase(std::string(text).c_str(), std::string(token).c_str()) >= 0;
}

struct Field {
    std::size_t offset;
    std::size_t capacity;  // the field's bytes, its terminator included
    std::string_view text;
};

// length bytes of pattern repeated from its start (pattern not empty), built by doubling a copy:
// filling a 75 KiB block byte by byte would cost more than everything the block is read for.
std::string Repeated(std::string_view pattern, std::size_t length) {
    std::string out(length, '\0');
    std::size_t filled = std::min(pattern.size(), length);
    std::memcpy(out.data(), pattern.data(), filled);
    while (filled < length) {
        const std::size_t more = std::min(filled, length - filled);
        std::memcpy(out.data() + filled, out.data(), more);
        filled += more;
    }
    return out;
}

void WriteField(std::vector<std::uint8_t>& block, const Field& f, bool unterminated, std::string_view filler) {
    const std::size_t n = std::min(f.text.size(), f.capacity);
    if (n > 0) std::memcpy(block.data() + f.offset, f.text.data(), n);
    if (!unterminated || filler.empty()) {
        if (n < f.capacity) block[f.offset + n] = 0;
        return;
    }
    // Byte i of the room, past the text, is filler[i % filler.size()].
    const std::string room = Repeated(filler, f.capacity);
    std::memcpy(block.data() + f.offset + n, room.data() + n, f.capacity - n);
}

// A field read from the block lies inside its room, holds no terminator, and stops at one or one
// short of the room's end, where a full field's terminator would stand.
void CheckView(const std::vector<std::uint8_t>& block, const Field& f, std::string_view view) {
    const char* room = reinterpret_cast<const char*>(block.data()) + f.offset;
    FUZZ_CHECK(view.empty() || (view.data() == room));
    FUZZ_CHECK(view.size() < f.capacity);
    FUZZ_CHECK(view.find('\0') == std::string_view::npos);
    if (view.size() + 1 < f.capacity) FUZZ_CHECK(room[view.size()] == '\0');
}

void CheckComposition(const BuildSettings& s) {
    const std::string_view chosen_file = s.main_file.empty() ? s.active_file : s.main_file;
    const std::string front_text = std::string(s.tool_prefix) + " " + std::string(s.command_template);
    const std::string longest_name = std::string(s.output_template) + std::string(chosen_file);
    if (!WithinBudget(front_text, '$', {chosen_file, chosen_file, longest_name, s.args_text})) return;
    const ComposedCommand composed = ComposeBuildCommand(s);
    const std::string_view chosen = s.main_file.empty() ? s.active_file : s.main_file;
    FUZZ_CHECK(composed.output_name == ExpandOutputName(s.output_template, chosen));

    const std::size_t line = composed.command_line.size();
    const std::size_t name = composed.output_name.size();
    const bool fits = line < kCommandLineSize && name < kOutputNameSize;
    const bool blank = composed.command_line.find_first_not_of(" \t") == std::string::npos;
    if (blank) FUZZ_CHECK(composed.status == ComposeStatus::kNoCommand);
    if (composed.status == ComposeStatus::kNoCommand && !blank) {
        // Not blank, yet no command: nothing but the interpreter, whose name is the first word.
        const std::string_view text = composed.command_line;
        const std::size_t from = text.find_first_not_of(" \t");
        const std::string_view word = text.substr(from, text.find_first_of(" \t", from) - from);
        const std::string_view name =
            word.size() >= 2 && word.front() == '"' && word.back() == '"' ? word.substr(1, word.size() - 2) : word;
        const std::size_t slash = name.find_last_of("\\/");
        const std::string_view program = slash == std::string_view::npos ? name : name.substr(slash + 1);
        FUZZ_CHECK(EqualNoCase(program, "cmd") || EqualNoCase(program, "cmd.exe"));
    }
    if (composed.status != ComposeStatus::kNoCommand) FUZZ_CHECK((composed.status == ComposeStatus::kOk) == fits);
    if (composed.status == ComposeStatus::kCommandTooLong) {
        FUZZ_CHECK(line >= kCommandLineSize);
        FUZZ_CHECK(DescribeComposeFailure(composed) ==
                   "Build command too long: " + std::to_string(line) + " characters, at most 1039.");
    }
    if (composed.status == ComposeStatus::kOutputNameTooLong) {
        FUZZ_CHECK(name >= kOutputNameSize);
        FUZZ_CHECK(DescribeComposeFailure(composed) ==
                   "Output name too long: " + std::to_string(name) + " characters, at most 259.");
    }
    const std::string front = std::string(s.tool_prefix) + " " + std::string(s.command_template);
    if (front.find('$') == std::string::npos) FUZZ_CHECK(composed.command_line == front);
}

void CheckReplace(std::string_view text, std::string_view replacement, std::string_view token) {
    if (!WithinBudget(text, token[0], {replacement})) return;
    std::string t(text);
    ReplaceToken(t, replacement, token);
    // Without the token in the replacement, the loop runs until none is left, unless the text has
    // grown past 64 KiB, where the composer stops growing it.
    if (!HoldsNoCase(replacement, token) && t.size() < 64 * 1024) FUZZ_CHECK(!HoldsNoCase(t, token));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const int selection = static_cast<signed char>(data[0]);
    const std::uint8_t flags = data[1];
    const char token[3] = {static_cast<char>(data[2]), static_cast<char>(data[3]), 0};
    // The host's texts are zero-terminated: none holds a terminator.
    const Arguments raw(data + 4, size - 4);
    std::string_view args[6];
    for (std::size_t i = 0; i < 6; ++i) args[i] = raw[i].substr(0, raw[i].find('\0'));

    if (token[0] != 0 && token[1] != 0) CheckReplace(args[1], args[5], std::string_view(token, 2));
    for (const char* placeholder : {"$C", "$f", "$R", "$o", "$A"}) {
        CheckReplace(args[1], args[5], placeholder);
    }
    const std::string expanded = ExpandOutputName(args[2], args[3]);
    if (!HoldsNoCase(args[2], "$C") && !HoldsNoCase(args[2], "$R") && !HoldsNoCase(args[2], "$A")) {
        FUZZ_CHECK(expanded == args[2]);
    }

    if ((flags & 2) == 0) {
        BuildSettings s;
        s.tool_prefix = args[0];
        s.command_template = args[1];
        s.output_template = args[2];
        s.main_file = args[3];
        s.active_file = args[4];
        s.args_text = args[5];
        s.run_gate = (flags & 1) != 0;
        CheckComposition(s);
        return 0;
    }

    std::vector<std::uint8_t> block(host::kStateBlockSize, 0);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if ((flags & 8) != 0) {
        std::memcpy(block.data(), Repeated(input, block.size()).data(), block.size());
    }
    const int option = selection >= 0 && selection < sb::kBuildOptionCount ? selection : 0;
    const std::size_t entry = sb::kBuildOptions + static_cast<std::size_t>(option) * sb::kBuildOptionSize;
    const Field fields[] = {
        {sb::kToolPrefix, sb::kToolPrefixCapacity, args[0]},
        {entry + sb::kOptionCommand, sb::kOptionCommandCapacity, args[1]},
        {entry + sb::kOptionOutput, sb::kOptionOutputCapacity, args[2]},
        {sb::kMainFile, sb::kMainFileCapacity, args[3]},
        {sb::kActiveFile, sb::kActiveFileCapacity, args[4]},
        {sb::kArgsText, sb::kArgsTextCapacity, args[5]},
    };
    const bool unterminated = (flags & 4) != 0;
    for (const Field& f : fields) WriteField(block, f, unterminated, input);
    block[sb::kRunGate] = static_cast<std::uint8_t>(flags & 1);

    const BuildSettings s = ReadBuildSettings(block.data(), selection);
    CheckView(block, fields[0], s.tool_prefix);
    CheckView(block, fields[1], s.command_template);
    CheckView(block, fields[2], s.output_template);
    CheckView(block, fields[3], s.main_file);
    CheckView(block, fields[4], s.active_file);
    CheckView(block, fields[5], s.args_text);
    FUZZ_CHECK(s.run_gate == ((flags & 1) != 0));
    CheckComposition(s);
    return 0;
}
