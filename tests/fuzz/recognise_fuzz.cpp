// Make's output lines through the recognisers, the directory stack and the source path composition, as
// the output scan uses them. Input: line 0 is the error-pattern setting, the other lines are output. As
// in the scan, a setting (its text before any zero byte) replaces make's own recognition: each line goes
// through the one or the other.
// The directory stack's bound is checked once per run, for every depth up to 79 pushes: it depends on
// the number of pushes alone, so repeating it for every input would only slow the search.
#include "errors/directory_stack.h"
#include "errors/recognise.h"
#include "errors/source_path.h"
#include "fuzz_support.h"

#include <string>

using namespace zivrel;
using namespace zivrel::fuzz;

namespace {

// Exactly the line's bytes on the heap, so that a read past its end is reported.
struct ExactLine {
    explicit ExactLine(std::string_view text) : bytes(std::make_unique<char[]>(text.size())), size(text.size()) {
        if (size > 0) std::memcpy(bytes.get(), text.data(), size);
    }
    std::string_view view() const { return {bytes.get(), size}; }
    std::unique_ptr<char[]> bytes;
    std::size_t size;
};

void CheckStack(std::size_t pushes) {
    DirectoryStack stack;
    for (std::size_t i = 0; i < pushes; ++i) {
        stack.Push("D" + std::to_string(i));
        FUZZ_CHECK(stack.Depth() == std::min(i + 1, DirectoryStack::kMaxDepth));
    }
    // The innermost levels are kept, innermost first out.
    for (std::size_t i = pushes; i > pushes - std::min(pushes, DirectoryStack::kMaxDepth); --i) {
        const std::optional<std::string> top = stack.Pop();
        FUZZ_CHECK(top.has_value() && *top == "D" + std::to_string(i - 1));
    }
    FUZZ_CHECK(!stack.Pop().has_value());
    FUZZ_CHECK(stack.Depth() == 0);
}

void CheckPath(const std::string& current, const std::string& name) {
    const std::string path = ComposeSourcePath(current, name);
    if (IsAbsolutePath(name)) FUZZ_CHECK(path == name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (std::size_t pushes = 0; pushes < 80; ++pushes) CheckStack(pushes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Arguments args(data, size);
    const ExactLine setting(args[0]);

    const bool use_setting = !setting.view().substr(0, setting.view().find('\0')).empty();
    DirectoryStack stack;
    std::string current = "C:\\start";
    for (std::size_t i = 1; i < args.Count(); ++i) {
        const ExactLine line(args[i]);
        if (use_setting) {
            if (const std::optional<PatternMatch> match = MatchErrorPattern(setting.view(), line.view())) {
                FUZZ_CHECK(Contains(line.view(), match->file));
                CheckPath(current, match->file);
            }
            continue;
        }
        const MakeLine made = RecogniseMakeLine(line.view());
        if (made.entering) {
            FUZZ_CHECK(!made.error.has_value());
            FUZZ_CHECK(Contains(line.view(), made.directory));
            stack.Push(current);
            current = ComposeSourcePath(current, made.directory);
        } else if (made.leaving) {
            if (std::optional<std::string> back = stack.Pop()) current = *back;
        }
        FUZZ_CHECK(stack.Depth() <= DirectoryStack::kMaxDepth);
        if (made.error) {
            FUZZ_CHECK(Contains(line.view(), made.error->file));
            CheckPath(current, made.error->file);
        }
    }
    return 0;
}
