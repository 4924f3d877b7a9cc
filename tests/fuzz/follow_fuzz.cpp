// The console follower on the simulated console, driven by the input: what a build can do to its
// console between any two of the follower's calls. The oracle is the window's properties: outside the
// rows next to a line every printed row at most once and in order; every row that stood in the console
// at two successive looks arrives unless it stands next to a line that says the place is unproven;
// "at least N" never above the rows lost; a line that says the place is unproven only from a look
// that found no mark of the follower's in the console.
// Input: the first two bytes choose the console's size (from 4 x 5 up to 511 x 1000), then one
// operation per byte pair (the operation, its argument). Rows never wrap: the oracle compares rows.
// Not driven here (the native tests hold cases of them): rewrites, `mode`, regions scrolled on their own.
#include "fuzz_support.h"
#include "tests/native/fake_console.h"

using namespace zivrel;
using namespace zivrel::testing_console;

namespace {

struct Run {
    Run(int width, int height)
        : console(width, height),
          follower(
              console, [this] { return now_ms; }, nullptr) {}

    void Line(const std::string& text) {
        console.tag = static_cast<long long>(printed.size());
        console.PrintLine(text);
        console.tag = -1;
        printed.push_back(text);
    }
    // Rows of distinct text short enough for the narrowest console: the counter in base 36.
    std::string Next() {
        std::string digits;
        for (int n = ++counter; n > 0; n /= 36)
            digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
        return digits;
    }
    void Distinct(int n) {
        for (int i = 0; i < n; ++i) Line(Next());
    }
    void Look() {
        const std::set<long long> standing = console.FinishedTags();
        for (const long long tag : standing) {
            if (before_look.count(tag) != 0) must_arrive.insert(tag);
        }
        const std::size_t from = text.size();
        CursorRow cursor;
        if (!follower.Look(text, cursor)) {
            before_look.clear();  // that look read nothing: rows standing at it and the next prove nothing
            return;
        }
        last_cursor = cursor;
        for (const std::string& row : WindowRows(text.substr(from))) {
            if (row == ConsoleFollower::kRowsMayBeMissing || row == ConsoleFollower::kRowsMayBeRepeated) {
                FUZZ_CHECK(!console.had_mark_at_read);
            }
        }
        before_look = standing;  // rows that stood through a whole look: at its start and the next one's
        console.LookDone();
        now_ms += 25;
    }

    FakeConsole console;
    std::uint64_t now_ms = 0;
    ConsoleFollower follower;
    std::vector<std::string> printed;
    std::set<long long> must_arrive;
    std::set<long long> before_look;
    std::string text;
    CursorRow last_cursor;
    int counter = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static constexpr int kWidths[] = {4, 8, 24, 40, 80, 120, 511};
    static constexpr int kHeights[] = {5, 8, 10, 30, 100, 300, 1000};
    const int width = kWidths[data[0] % 7];
    const int height = kHeights[data[1] % 7];
    Run run(width, height);
    run.console.ClearForBuild();
    if (!run.follower.Begin()) return 0;
    int racing = 0;    // rows printed before each of the follower's calls, for the next look
    int drifting = 0;  // rows printed while each mark is written, for the next look
    bool failing = false;
    run.console.before_call = [&] {
        if (racing > 0) run.Distinct(racing);
    };
    run.console.before_write = [&] {
        if (drifting > 0) run.Distinct(drifting);
    };
    for (std::size_t at = 2; at + 1 < size; at += 2) {
        const int argument = data[at + 1];
        switch (data[at] % 12) {
            case 0:  // a burst of distinct rows, up to a few consoles
                run.Distinct(argument * (height >= 100 ? 8 : 1));
                break;
            case 1:  // blank rows
                for (int i = 0; i < argument % 8 + 1; ++i) run.Line("");
                break;
            case 2:  // repeated rows
                for (int i = 0; i < argument % 64 + 1; ++i) run.Line("==");
                break;
            case 3: {  // a full-width row, and one that wraps
                std::string row = run.Next() + "-";
                row.resize(static_cast<std::size_t>(run.console.width()), static_cast<char>('A' + argument % 26));
                run.Line(row);
                break;
            }
            case 4:
            case 5:
                run.Look();
                racing = 0;
                drifting = 0;
                if (failing) {
                    run.console.fail_reads = run.console.fail_writes = run.console.fail_geometry = false;
                    failing = false;
                }
                break;
            case 6:  // `color`
                run.console.Recolour(static_cast<std::uint16_t>(0x10 + argument % 0x70));
                break;
            case 7:  // `cls`
                run.console.Clear();
                break;
            case 8:  // rows printed inside the next look's calls, and while its marks are written
                racing = argument % 4;
                drifting = (argument / 4) % 4;
                break;
            case 9:  // the next look's calls fail
                run.console.fail_reads = (argument & 1) != 0;
                run.console.fail_writes = (argument & 2) != 0;
                run.console.fail_geometry = (argument & 4) != 0;
                failing = true;
                break;
            case 10: {  // after a look, the cursor moved up (a full-screen display), a look, and back; nothing
                // printed meanwhile (rows printed there would be rewrites, which this oracle does not
                // follow). A console that scrolled and then had its cursor moved up between two looks,
                // its marks gone, reads as still: not asked here (the README says so).
                racing = drifting = 0;
                run.Look();
                const int row = run.console.cursor_row();
                run.console.MoveCursor(row - argument % std::max(1, row + 1));
                run.Look();
                run.console.MoveCursor(row);
                break;
            }
            case 11:  // a pause: the clock moves on
                run.now_ms += static_cast<std::uint64_t>(argument) * 10;
                break;
        }
    }
    racing = drifting = 0;
    run.console.fail_reads = run.console.fail_writes = run.console.fail_geometry = false;
    run.Look();
    run.follower.Finish(run.last_cursor, false, run.text);
    const std::string failure = CheckWindow(run.text, run.printed, run.must_arrive);
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        if (std::getenv("FOLLOW_FUZZ_SHOW")) std::fprintf(stderr, "%s\n", run.text.c_str());
        FUZZ_CHECK(failure.empty());
    }
    return 0;
}
