// The end rule of a build, from sequences of looks, and the bookkeeping of the build's processes.
#include "build/build_end.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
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
    std::uint64_t at_ms = 0;
    bool process_ended = false;
    std::vector<std::uint32_t> clients = {};  // the build's processes in the console
    bool job_settled = true;
    const char* row = "";  // the cursor's row
    int column = 0;
    bool new_rows = false;
    bool escaped = false;
    BuildEnd expected = BuildEnd::kRunning;
    bool says_still_printing = false;  // the look's decision asks for the still-printing line
};

struct EndCase {
    const char* name;
    bool have_job;
    std::vector<Look> looks;
};

constexpr BuildEnd kRun = BuildEnd::kRunning;
constexpr std::uint64_t kUp = kTimeUpMs;

// Looks every `every` ms from `from` up to `to` (both included), each copying new rows while
// `printing`, with the build's process ended and the child `child` in the console.
std::vector<Look> LeftoverLooks(std::uint64_t from, std::uint64_t to, std::uint64_t every, bool printing) {
    std::vector<Look> looks;
    for (std::uint64_t at = from; at <= to; at += every) {
        looks.push_back({.at_ms = at, .process_ended = true, .clients = {9}, .new_rows = printing});
    }
    return looks;
}

std::vector<Look> Joined(std::vector<std::vector<Look>> parts) {
    std::vector<Look> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A child printing a row every 100 ms for `ms` after the build's own process ended: the line once,
// the first time a look comes a second after the job settled.
std::vector<Look> PrintingChild(std::uint64_t ms) {
    std::vector<Look> looks = LeftoverLooks(0, ms, 100, true);
    for (Look& look : looks) look.says_still_printing = look.at_ms == kUp;
    return looks;
}

const std::vector<EndCase>& EndCases() {
    static const std::vector<EndCase> cases = {
        {"an interpreter busy in a loop after `set /p` left the cursor behind a `>`: never a prompt end",
         true,
         Joined({{{.at_ms = 0, .clients = {7}, .row = "copying -> ", .column = 11, .new_rows = true}},
                 [] {
                     std::vector<Look> still;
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
    return cases;
}

TEST(DecideEnd, FollowsEachCaseLookByLook) {
    for (const EndCase& c : EndCases()) {
        EndHistory history;
        for (std::size_t i = 0; i < c.looks.size(); ++i) {
            const Look& look = c.looks[i];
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
            EXPECT_EQ(decision.end, look.expected) << c.name << ", look " << i << " at " << look.at_ms << " ms";
            EXPECT_EQ(decision.say_still_printing, look.says_still_printing)
                << c.name << ", look " << i << " at " << look.at_ms << " ms";
            history = std::move(decision.history);
            if (decision.end != kRun) {
                EXPECT_EQ(i + 1, c.looks.size()) << c.name << ": ended at look " << i << ", before its last";
                break;
            }
        }
    }
}

TEST(JobSettled, EachMemberIsInTheConsoleRunsAGuiProgramOrIsPastItsGrace) {
    const std::uint64_t now = 10000;
    const std::vector<std::uint32_t> console = {4, 8};
    EXPECT_TRUE(JobSettled({}, console, now));
    EXPECT_TRUE(JobSettled({{4, now}, {8, now}}, console, now));
    // The first member is settled: the others must be looked at too.
    EXPECT_FALSE(JobSettled({{4, now}, {12, now - 10}}, console, now));
    EXPECT_FALSE(JobSettled({{4, now}, {8, now}, {12, now - kJoinGraceMs + 1}}, console, now));
    EXPECT_TRUE(JobSettled({{4, now}, {8, now}, {12, now - kJoinGraceMs}}, console, now));
    // A GUI program gets no console of its own: settled the moment it is seen.
    EXPECT_TRUE(JobSettled({{4, now}, {12, now, true}}, console, now));
    EXPECT_FALSE(JobSettled({{12, now, true}, {16, now}}, console, now));
}

// An image's first bytes: the DOS header pointing at a PE header at `pe`, with an optional header of
// the given magic and subsystem, `size` bytes in all.
std::vector<unsigned char> Image(std::uint32_t pe, std::uint16_t magic, std::uint16_t subsystem, std::size_t size) {
    std::vector<unsigned char> bytes(size, 0);
    const auto put = [&](std::size_t at, std::uint32_t value, std::size_t n) {
        for (std::size_t i = 0; i < n && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    put(0, 'M' | ('Z' << 8), 2);
    put(0x3C, pe, 4);
    put(pe, 'P' | ('E' << 8), 4);
    put(pe + 24, magic, 2);
    put(pe + 24 + 68, subsystem, 2);
    return bytes;
}

TEST(ReadImageSubsystem, ReadsTheFieldOfBothFormsAndNothingPastTheBytes) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        std::optional<ImageSubsystem> expected;
    };
    const std::size_t end = 0x80 + 24 + 70;  // exactly up to the end of the subsystem field
    const std::vector<Case> cases = {
        {"32-bit GUI program", Image(0x80, 0x10B, 2, 512), ImageSubsystem::kWindows},
        {"32-bit console program", Image(0x80, 0x10B, 3, 512), ImageSubsystem::kConsole},
        {"64-bit GUI program (the 64-bit system folder's)", Image(0x100, 0x20B, 2, 1024), ImageSubsystem::kWindows},
        {"a driver or native image", Image(0x80, 0x10B, 1, 512), ImageSubsystem::kOther},
        {"the field is the bytes' last", Image(0x80, 0x10B, 2, end), ImageSubsystem::kWindows},
        {"one byte short of the field", Image(0x80, 0x10B, 2, end - 1), std::nullopt},
        {"a PE offset past the bytes", Image(0x4000, 0x10B, 2, 512), std::nullopt},
        {"a PE offset that would wrap round", Image(0xFFFFFFF0u, 0x10B, 2, 512), std::nullopt},
        {"no PE signature", [] { auto b = Image(0x80, 0x10B, 2, 512); b[0x81] = 'X'; return b; }(), std::nullopt},
        {"an unknown optional header", Image(0x80, 0x107, 2, 512), std::nullopt},
        {"no MZ", [] { auto b = Image(0x80, 0x10B, 2, 512); b[0] = 'Z'; return b; }(), std::nullopt},
        {"shorter than the DOS header", std::vector<unsigned char>{'M', 'Z', 0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Copied into a buffer of exactly its size: a read past it is reported by the address sanitizer.
        auto exact = std::make_unique<unsigned char[]>(c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
        EXPECT_EQ(ReadImageSubsystem(exact.get(), c.bytes.size()), c.expected) << c.name;
    }
    EXPECT_EQ(ReadImageSubsystem(nullptr, 0), std::nullopt);
}

TEST(BuildClients, OnlyTheBuildsProcessesCount) {
    const std::vector<std::uint32_t> console = {4, 8, 12, 16};
    // With a job: its members. 20 is in the job but not in the console (a GUI program).
    EXPECT_EQ(BuildClients(console, std::vector<std::uint32_t>{8, 16, 20}, {}), (std::vector<std::uint32_t>{8, 16}));
    // A job that holds nothing of the console: the IDE's own program there is not the build's.
    EXPECT_TRUE(BuildClients(console, std::vector<std::uint32_t>{}, {}).empty());
    // Without a job: what came after the launch.
    EXPECT_EQ(BuildClients(console, std::nullopt, {4, 12}), (std::vector<std::uint32_t>{8, 16}));
    EXPECT_EQ(BuildClients(console, std::nullopt, {}), console);
}

// A process id list as the system lays it out, in a buffer of exactly `stored` bytes (a read past it
// is reported by the address sanitizer).
std::unique_ptr<unsigned char[]> IdList(std::uint32_t assigned, std::uint32_t in_list,
                                        const std::vector<std::uint64_t>& ids, std::size_t id_size,
                                        std::size_t& stored) {
    stored = 8 + ids.size() * id_size;
    auto bytes = std::make_unique<unsigned char[]>(stored);
    const auto put = [&](std::size_t at, std::uint64_t value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    put(0, assigned, 4);
    put(4, in_list, 4);
    for (std::size_t i = 0; i < ids.size(); ++i) put(8 + i * id_size, ids[i], id_size);
    return bytes;
}

TEST(ReadJobIdList, ReadsEveryIdOfAListAndNothingPastWhatWasStored) {
    for (const std::size_t id_size : {std::size_t{4}, std::size_t{8}}) {
        std::size_t stored = 0;
        // Three processes: every one of them, not only the first.
        auto bytes = IdList(3, 3, {0x1a4, 0x2b8, 0x3cc}, id_size, stored);
        auto list = ReadJobIdList(bytes.get(), stored, id_size);
        ASSERT_TRUE(list.has_value()) << id_size;
        EXPECT_EQ(list->ids, (std::vector<std::uint32_t>{0x1a4, 0x2b8, 0x3cc})) << id_size;
        EXPECT_TRUE(list->complete());

        // A list too small for the job: it says how many there are, and is not complete.
        bytes = IdList(70, 2, {0x10, 0x14}, id_size, stored);
        list = ReadJobIdList(bytes.get(), stored, id_size);
        ASSERT_TRUE(list.has_value());
        EXPECT_EQ(list->assigned, 70u);
        EXPECT_EQ(list->ids.size(), 2u);
        EXPECT_FALSE(list->complete());

        // A count that claims more ids than the bytes stored: nothing is read past them.
        bytes = IdList(5, 5, {0x10, 0x14}, id_size, stored);
        EXPECT_FALSE(ReadJobIdList(bytes.get(), stored, id_size).has_value());
    }
    std::size_t stored = 0;
    auto bytes = IdList(0, 0, {}, 4, stored);
    auto empty = ReadJobIdList(bytes.get(), stored, 4);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->ids.empty());
    EXPECT_FALSE(ReadJobIdList(bytes.get(), 7, 4).has_value());  // not even the counts
}

// A console's process list as the system answers: the count it needs, the ids stored only when they fit.
// A list too small is left as it was, poison included, as the call leaves it.
struct FakeProcessList {
    std::vector<std::uint32_t> ids;
    int calls = 0;
    std::size_t operator()(std::uint32_t* data, std::size_t capacity) {
        ++calls;
        if (ids.size() <= capacity) std::copy(ids.begin(), ids.end(), data);
        else std::fill(data, data + capacity, 0xDEADu);
        return ids.size();
    }
};

TEST(ReadFittingList, AsksAgainWhenTheListDidNotFitAndNeverReadsWhatWasNotStored) {
    std::vector<std::uint32_t> many;
    for (std::uint32_t i = 1; i <= 72; ++i) many.push_back(4 * i);
    FakeProcessList fake{many};
    const auto list = ReadFittingList<std::uint32_t>(std::ref(fake));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, many);
    EXPECT_EQ(fake.calls, 2);

    FakeProcessList few{{8, 12}};
    EXPECT_EQ(ReadFittingList<std::uint32_t>(std::ref(few)), (std::vector<std::uint32_t>{8, 12}));
    EXPECT_EQ(few.calls, 1);

    FakeProcessList failing{{}};  // 0: the call failed
    EXPECT_FALSE(ReadFittingList<std::uint32_t>(std::ref(failing)).has_value());

    // A list that grows faster than it is asked for is given up, not read past its end.
    int calls = 0;
    const auto growing = [&](std::uint32_t*, std::size_t capacity) { ++calls; return capacity * 2; };
    EXPECT_FALSE(ReadFittingList<std::uint32_t>(growing).has_value());
    EXPECT_EQ(calls, 8);
}

}  // namespace
}  // namespace zivrel
