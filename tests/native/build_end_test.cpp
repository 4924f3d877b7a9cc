// The end rule of a build, from sequences of looks.
#include "build/build_end.h"
#include "build/process_lists.h"  // kJoinGraceMs

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zivrel {

// Test failures name the end.
void PrintTo(BuildEnd end, std::ostream* out) { *out << BuildEndName(end); }

namespace {

// One look of a case: what it saw, and the end the rule must answer.
struct Look {
    // Milliseconds on the case's own clock, handed to the rule as now_ms, so no test has to wait.
    std::uint64_t at_ms = 0;
    bool process_ended = false;
    std::vector<std::uint32_t> clients = {};  // the build's processes in the console
    // True by default, so a case writes false just for the looks at which the job is still
    // settling.
    bool job_settled = true;
    // A change of the row or the column counts as printing for a leftover, even when no new rows
    // were copied.
    const char* row = "";  // the cursor's row
    int column = 0;
    bool new_rows = false;
    bool escaped = false;
    std::optional<BuildEnd> expected = std::nullopt;  // none: no end yet
    bool says_still_printing = false;                 // the look's decision asks for the still-printing line
};

// The looks are in order of time and the last one carries the expected end; the test reports an
// end that comes before it.
struct EndCase {
    const char* name;
    // Holds for the whole case, unlike job_settled, which may change from look to look.
    bool have_job;
    std::vector<Look> looks;
};

// Some cases count in kUp and others write plain milliseconds for the same second, such as a last
// row at 1500 and the time-out at 2500. If kTimeUpMs changes, the plain ones must be worked out
// again.
constexpr std::uint64_t kUp = kTimeUpMs;

// Looks every `every` ms from `from` up to `to` (both included), each copying new rows while
// `printing`, with the build's process ended and the child `child` in the console.
std::vector<Look> LeftoverLooks(std::uint64_t from, std::uint64_t to, std::uint64_t every, bool printing) {
    // The looks expect no end and no still-printing line; a caller that wants either sets it
    // afterwards. The step must not be 0, or the loop would not end.
    std::vector<Look> looks;
    for (std::uint64_t at = from; at <= to; at += every) {
        // The job counts as settled from the first look on, by the default of Look, so the
        // time-out runs from `from` when the series opens a case.
        looks.push_back({.at_ms = at, .process_ended = true, .clients = {9}, .new_rows = printing});
    }
    return looks;
}

// Puts the parts one after another without shifting their times, so each part must begin later
// than the one before it ended.
std::vector<Look> Joined(std::vector<std::vector<Look>> parts) {
    std::vector<Look> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A child printing a row every 100 ms for `ms` after the build's own process ended: the line once,
// the first time a look comes a second after the job settled.
std::vector<Look> PrintingChild(std::uint64_t ms) {
    std::vector<Look> looks = LeftoverLooks(0, ms, 100, true);
    // The comparison is exact, which works because the looks fall on multiples of 100 and kUp is
    // one of them. A series shorter than kUp expects no line at all.
    for (Look& look : looks) look.says_still_printing = look.at_ms == kUp;
    return looks;
}

// The table is built at the first call and kept, so the reference stays valid. The time-out cases
// give a look just short of the limit and one on it: when the job is first seen settled at kUp +
// 200, the look at kUp + 700 is 500 ms later and ends nothing, and the one at kUp * 2 + 200 ends
// the build. Where the cursor last moves at 1800, the look at 2700 is still too early and 2800 is
// the end.
const std::vector<EndCase>& EndCases() {
    // clang-format off
    static const std::vector<EndCase> cases = {
        {"an interpreter busy in a loop after `set /p` left the cursor behind a `>`: never a prompt end",
         true,
         Joined({{{.at_ms = 0, .clients = {7}, .row = "copying -> ", .column = 11, .new_rows = true}},
                 [] {
                     std::vector<Look> still;
                     // Gives 200 looks of an unchanged row, nearly five seconds. The build's own
                     // process has not ended, so neither the silence nor the '>' before the cursor
                     // may end the build.
                     for (std::uint64_t at = 25; at <= 5000; at += 25) {
                         still.push_back({.at_ms = at, .clients = {7}, .row = "copying -> ", .column = 11});
                     }
                     return still;
                 }(),
                 {{.at_ms = 5100, .clients = {7}, .row = "", .column = 0, .new_rows = true},
                  {.at_ms = 5125, .process_ended = true, .clients = {}, .expected = BuildEnd::kNoneLeft}}})},
        {"the same at a real prompt row, with and without a job: only the process's end ends it",
         false,
         {{.at_ms = 0, .clients = {7}, .row = "C:\\p>", .column = 5},
          {.at_ms = 400, .clients = {7}, .row = "C:\\p>", .column = 5},
          {.at_ms = 3000, .clients = {7}, .row = "C:\\p>", .column = 5},
          {.at_ms = 3010, .process_ended = true, .clients = {}, .expected = BuildEnd::kNoneLeft}}},
        {"the build's process ended and nothing of it is left",
         true,
         {{.at_ms = 0, .clients = {7}}, {.at_ms = 25, .process_ended = true, .expected = BuildEnd::kNoneLeft}}},
        {"a program started outside the console at the very end waits for its grace, with no time-out",
         true,
         {{.at_ms = 0, .process_ended = true, .job_settled = false},
          {.at_ms = kUp + 500, .process_ended = true, .job_settled = false},
          {.at_ms = kJoinGraceMs, .process_ended = true, .expected = BuildEnd::kNoneLeft}}},
        {"a silent console program left running: the time-out counts from the job's settling",
         true,
         {{.at_ms = 0, .process_ended = true, .clients = {9}, .job_settled = false},
          {.at_ms = kUp + 200, .process_ended = true, .clients = {9}},
          {.at_ms = kUp + 700, .process_ended = true, .clients = {9}},
          {.at_ms = kUp * 2 + 200, .process_ended = true, .clients = {9}, .expected = BuildEnd::kTimeUp}}},
        {"rows before the job settled do not stretch the time-out past its second from the settling",
         true,
         {{.at_ms = 0, .process_ended = true, .clients = {9}, .job_settled = false, .new_rows = true},
          {.at_ms = 400, .process_ended = true, .clients = {9}, .job_settled = false, .new_rows = true},
          {.at_ms = 500, .process_ended = true, .clients = {9}},
          {.at_ms = 500 + kUp - 1, .process_ended = true, .clients = {9}},
          {.at_ms = 500 + kUp, .process_ended = true, .clients = {9}, .expected = BuildEnd::kTimeUp}}},
        {"a new process of the job starts the time-out again",
         true,
         {{.at_ms = 0, .process_ended = true, .clients = {9}},
          {.at_ms = kUp - 100, .process_ended = true, .clients = {9}, .job_settled = false},
          {.at_ms = kUp + 100, .process_ended = true, .clients = {9}},
          {.at_ms = kUp * 2, .process_ended = true, .clients = {9}},
          {.at_ms = kUp * 2 + 100, .process_ended = true, .clients = {9}, .expected = BuildEnd::kTimeUp}}},
        {"a child printing 30 rows 100 ms apart after the build's process ended arrives whole and ends by itself",
         true,
         Joined({PrintingChild(2900), {{.at_ms = 3000, .process_ended = true, .expected = BuildEnd::kNoneLeft}}})},
        {"a child that never stops printing: the line once, and only Escape ends the build",
         true,
         Joined({PrintingChild(20000),
                 {{.at_ms = 20050, .process_ended = true, .clients = {9}, .escaped = true, .expected = BuildEnd::kEscape}}})},
        {"a child that prints for a while and then falls silent: timed out a second after its last row",
         true,
         Joined({PrintingChild(1500), LeftoverLooks(1600, 2400, 100, false),
                 {{.at_ms = 2500, .process_ended = true, .clients = {9}, .expected = BuildEnd::kTimeUp}}})},
        {"a leftover that only moves its cursor or redraws its row is still printing",
         true,
         {{.at_ms = 0, .process_ended = true, .clients = {9}, .row = "10%", .column = 3},
          {.at_ms = 900, .process_ended = true, .clients = {9}, .row = "40%", .column = 3},
          {.at_ms = 1800, .process_ended = true, .clients = {9}, .row = "40%", .column = 0,
           .says_still_printing = true},
          {.at_ms = 2700, .process_ended = true, .clients = {9}, .row = "40%", .column = 0},
          {.at_ms = 2800, .process_ended = true, .clients = {9}, .row = "40%", .column = 0,
           .expected = BuildEnd::kTimeUp}}},
        {"the leftover ends before the time-out",
         true,
         {{.at_ms = 0, .process_ended = true, .clients = {9}},
          {.at_ms = kUp - 1, .process_ended = true, .expected = BuildEnd::kNoneLeft}}},
        {"without a job nothing waits for a grace",
         false,
         {{.at_ms = 0, .process_ended = true, .job_settled = false, .expected = BuildEnd::kNoneLeft}}},
        {"Escape ends the build whatever else is seen",
         true,
         {{.at_ms = 0, .clients = {7}}, {.at_ms = 10, .process_ended = true, .escaped = true, .expected = BuildEnd::kEscape}}},
    };
    // clang-format on
    return cases;
}

// Plays each case through DecideEnd as a running build would: one snapshot per look, with the
// history of one decision given to the next. Time comes from the snapshot, so the result depends
// on the table alone.
TEST(DecideEnd, FollowsEachCaseLookByLook) {
    for (const EndCase& c : EndCases()) {
        // A fresh history for each case, so that no time-out or printed line carries over from the
        // case before.
        EndHistory history;
        for (std::size_t i = 0; i < c.looks.size(); ++i) {
            const Look& look = c.looks[i];
            // Filled anew for each look, so what is to be remembered between looks has to travel
            // in the history.
            EndSnapshot snapshot;
            snapshot.escaped = look.escaped;
            snapshot.process_ended = look.process_ended;
            snapshot.have_job = c.have_job;
            snapshot.clients = look.clients;
            snapshot.job_settled = look.job_settled;
            snapshot.cursor_text = look.row;
            snapshot.cursor_column = look.column;
            snapshot.new_rows = look.new_rows;
            snapshot.now_ms = look.at_ms;
            EndDecision decision = DecideEnd(history, snapshot);
            // Checked at each look, also where no end is due, so an end that comes too early fails
            // at the look that gave it and one that comes too late fails at the last look.
            EXPECT_EQ(decision.end, look.expected) << c.name << ", look " << i << " at " << look.at_ms << " ms";
            // The line is due at one look and not again after it, so the looks that expect false
            // matter as much as the one that expects true.
            EXPECT_EQ(decision.say_still_printing, look.says_still_printing)
                << c.name << ", look " << i << " at " << look.at_ms << " ms";
            // Without this step each look would be the first one, and no time could pass for the
            // rule. Only the history is moved out; the end is still there to be tested below.
            history = std::move(decision.history);
            if (decision.end) {
                // An end stops the case, as nothing is decided after it. Looks left over mean that
                // it came too soon, and this message says where, beside the failed comparison
                // above.
                EXPECT_EQ(i + 1, c.looks.size()) << c.name << ": ended at look " << i << ", before its last";
                break;
            }
        }
    }
}

}  // namespace
}  // namespace zivrel
