// Make's output lines through the recognisers, the directory stack and the source path composition, as
// the output scan uses them. Input: line 0 is the error-pattern setting, the other lines are output. As
// in the scan, a setting (its text before any zero byte) replaces make's own reading of the errors, and
// directory lines are followed either way.
// The directory stack's bound is checked once per run, for every depth up to 79 pushes: it depends on
// the number of pushes alone, so repeating it for every input would only slow the search.
#include "errors/directory_stack.h"
#include "errors/recognise.h"
#include "errors/source_path.h"
#include "fuzz_support.h"

#include <string>
#include <vector>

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
    stack.Start("S");
    for (std::size_t i = 0; i < pushes; ++i) {
        stack.Enter("D" + std::to_string(i), i % 3 != 0);
        FUZZ_CHECK(stack.Depth() == std::min(i + 1, DirectoryStack::kMaxDepth));
    }
    // The innermost levels are kept; each one leaves by its name, innermost first.
    for (std::size_t i = pushes; i > pushes - std::min(pushes, DirectoryStack::kMaxDepth); --i) {
        FUZZ_CHECK(stack.Top() != nullptr && stack.Top()->path == "D" + std::to_string(i - 1));
        FUZZ_CHECK(stack.Top()->entered == ((i - 1) % 3 != 0));
        stack.Leave("d" + std::to_string(i - 1));
    }
    FUZZ_CHECK(stack.Top() == nullptr);
    FUZZ_CHECK(stack.Depth() == 0);
    FUZZ_CHECK(stack.StartDirectory() == "S");
}

void CheckPath(const std::string& current, const std::string& name) {
    const std::string path = ComposeSourcePath(current, name);
    if (IsAbsolutePath(name)) FUZZ_CHECK(path == name);
    // A drive name of MSYS or Cygwin becomes an absolute path; any other name stays as it is.
    const std::string mapped = MapPosixDrivePath(name, 0xFFFFFFFFu);
    FUZZ_CHECK(mapped == name || IsAbsolutePath(mapped));
    if (MapPosixDrivePath(name, 0) != name) FUZZ_CHECK(name.size() >= 11);  // only "/cygdrive/x" maps without drives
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
    stack.Start("C:\\start");
    std::string current = stack.StartDirectory();
    for (std::size_t i = 1; i < args.Count(); ++i) {
        const ExactLine line(args[i]);
        if (use_setting) {
            const std::optional<PatternMatch> match = MatchErrorPattern(setting.view(), line.view());
            if (match) FUZZ_CHECK(Contains(line.view(), match->file));
            const MakeLine read = RecogniseMakeLine(line.view(), setting.view());
            FUZZ_CHECK(read.error.has_value() ==
                       (match.has_value() && read.directory.kind != DirectoryLine::Kind::kEntering));
        }
        const MakeLine made = RecogniseMakeLine(line.view(), use_setting ? setting.view() : std::string_view{});
        const DirectoryLine directory = RecogniseDirectoryLine(line.view());
        FUZZ_CHECK(made.directory.kind == directory.kind);
        FUZZ_CHECK(made.directory.name == directory.name);
        FUZZ_CHECK(Contains(line.view(), made.directory.name));
        const std::string mapped = MapPosixDrivePath(made.directory.name, 0xFFFFFFFFu);
        if (made.directory.kind == DirectoryLine::Kind::kEntering) {
            FUZZ_CHECK(!made.error.has_value());
            current = ComposeSourcePath(current, mapped);
            stack.Enter(current, true);
        } else if (made.directory.kind == DirectoryLine::Kind::kLeaving) {
            const std::size_t depth = stack.Depth();
            stack.Leave(ComposeSourcePath(current, mapped));
            FUZZ_CHECK(stack.Depth() == (depth == 0 ? 0 : depth - 1));
            current = stack.Top() != nullptr ? stack.Top()->path : stack.StartDirectory();
        }
        FUZZ_CHECK(stack.Depth() <= DirectoryStack::kMaxDepth);
        if (made.error) FUZZ_CHECK(Contains(line.view(), made.before_marker));
        if (made.error) {
            FUZZ_CHECK(Contains(line.view(), made.error->file));
            CheckPath(current, made.error->file);
            // Every name tried is text of the line, the error's own file first.
            const std::vector<FileCandidate> candidates = ErrorFileCandidates(made);
            FUZZ_CHECK(made.error->file.empty() ||
                       (!candidates.empty() && candidates.front().name == made.error->file));
            for (const FileCandidate& candidate : candidates) {
                FUZZ_CHECK(!candidate.name.empty() && Contains(line.view(), candidate.name));
            }
        }
    }
    return 0;
}
