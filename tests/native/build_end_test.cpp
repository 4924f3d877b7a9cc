// The end rule of a build, from sequences of looks, and the bookkeeping of the build's processes.
#include "build/build_end.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zivrel {
namespace {

// One look of a case: what it saw, and the end the rule must answer.
struct Look {
    std::uint64_t at_ms;
    bool process_ended;
    std::vector<std::uint32_t> clients;  // the build's processes in the console
    bool interpreters_only;
    bool at_prompt;
    bool job_settled;
    BuildEnd expected;
    bool escaped = false;
    const char* row = "C:\\p>";  // the cursor's row
    int column = 8;
    bool new_rows = false;
};

struct EndCase {
    const char* name;
    bool have_job;
    std::vector<Look> looks;
};

constexpr BuildEnd kRun = BuildEnd::kRunning;
constexpr std::uint64_t kSettle = kPromptSettleMs;
constexpr std::uint64_t kUp = kTimeUpMs;

const std::vector<EndCase>& EndCases() {
    static const std::vector<EndCase> cases = {
        {"cmd at its prompt: over once the same interpreter waited the settling time",
         false,
         {{0, false, {7}, true, true, true, kRun},
          {25, false, {7}, true, true, true, kRun},
          {kSettle, false, {7}, true, true, true, BuildEnd::kPrompt}}},
        {"a program printed a prompt-like text and waits",
         true,
         {{0, false, {7, 9}, false, true, true, kRun}, {kSettle * 4, false, {7, 9}, false, true, true, kRun}}},
        {"a nested interpreter joins: the settling time starts again",
         false,
         {{0, false, {7}, true, true, true, kRun},
          {100, false, {7, 9}, true, true, true, kRun},
          {kSettle + 50, false, {7, 9}, true, true, true, kRun},
          {kSettle + 100, false, {7, 9}, true, true, true, BuildEnd::kPrompt}}},
        {"the prompt went away in between",
         false,
         {{0, false, {7}, true, true, true, kRun},
          {50, false, {7}, true, false, true, kRun},
          {kSettle, false, {7}, true, true, true, kRun}}},
        {"a prompt while a program the build just started is not in the console yet",
         true,
         {{0, false, {7}, true, true, false, kRun},
          {kSettle * 3, false, {7}, true, true, false, kRun},
          {kSettle * 3 + 25, false, {7, 9}, false, false, true, kRun}}},
        {"the build's process ended and nothing of it is left",
         true,
         {{0, false, {7}, false, false, true, kRun}, {25, true, {}, true, false, true, BuildEnd::kNoneLeft}}},
        {"a program started outside the console at the very end waits for its grace, with no time-out",
         true,
         {{0, true, {}, true, false, false, kRun},
          {kUp + 500, true, {}, true, false, false, kRun},
          {kJoinGraceMs, true, {}, true, false, true, BuildEnd::kNoneLeft}}},
        {"a console program left running: the time-out counts from the job's settling",
         true,
         {{0, true, {9}, false, false, false, kRun},
          {kUp + 200, true, {9}, false, false, true, kRun},
          {kUp + 700, true, {9}, false, false, true, kRun},
          {kUp * 2 + 200, true, {9}, false, false, true, BuildEnd::kTimeUp}}},
        {"a new process of the job starts the time-out again",
         true,
         {{0, true, {9}, false, false, true, kRun},
          {kUp - 100, true, {9}, false, false, false, kRun},
          {kUp + 100, true, {9}, false, false, true, kRun},
          {kUp * 2, true, {9}, false, false, true, kRun},
          {kUp * 2 + 100, true, {9}, false, false, true, BuildEnd::kTimeUp}}},
        {"the leftover ends before the time-out",
         true,
         {{0, true, {9}, false, false, true, kRun}, {kUp - 1, true, {}, false, false, true, BuildEnd::kNoneLeft}}},
        {"without a job nothing waits for a grace",
         false,
         {{0, true, {}, true, false, false, BuildEnd::kNoneLeft}}},
        {"Escape ends the build whatever else is seen",
         true,
         {{0, false, {7}, true, true, true, kRun}, {10, true, {}, true, false, true, BuildEnd::kEscape, true}}},
        {"with a job: two looks in a row at the same prompt, nothing new, the job settled",
         true,
         {{0, false, {7}, true, true, true, kRun}, {5, false, {7}, true, true, true, BuildEnd::kPrompt}}},
        {"with a job: rows arrived, or the cursor moved, between the looks",
         true,
         {{0, false, {7}, true, true, true, kRun},
          {25, false, {7}, true, true, true, kRun, false, "C:\\p>x", 8, true},
          {50, false, {7}, true, true, true, kRun, false, "C:\\q>", 6},
          {75, false, {7}, true, true, true, BuildEnd::kPrompt, false, "C:\\q>", 6}}},
        {"with a job: an echoed command line looks like a prompt for one look only",
         true,
         {{0, false, {7}, true, true, true, kRun},
          {25, false, {7}, true, false, true, kRun, false, "", 0, true},
          {50, false, {7, 9}, false, false, true, kRun, false, "", 0, true}}},
        {"nobody left at a prompt is no prompt",
         true,
         {{0, false, {}, true, true, true, kRun}, {kSettle * 2, false, {}, true, true, true, kRun}}},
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
            snapshot.interpreters_only = look.interpreters_only;
            snapshot.at_prompt = look.at_prompt;
            snapshot.job_settled = look.job_settled;
            snapshot.cursor_text = look.row;
            snapshot.cursor_column = look.column;
            snapshot.new_rows = look.new_rows;
            snapshot.now_ms = look.at_ms;
            EndDecision decision = DecideEnd(history, snapshot);
            EXPECT_EQ(static_cast<int>(decision.end), static_cast<int>(look.expected)) << c.name << ", look " << i;
            history = std::move(decision.history);
        }
    }
}

TEST(JobSettled, EachMemberIsInTheConsoleOrPastItsGrace) {
    const std::uint64_t now = 10000;
    const std::vector<std::uint32_t> console = {4, 8};
    EXPECT_TRUE(JobSettled({}, console, now));
    EXPECT_TRUE(JobSettled({{4, now}, {8, now}}, console, now));
    // The first member is settled: the others must be looked at too.
    EXPECT_FALSE(JobSettled({{4, now}, {12, now - 10}}, console, now));
    EXPECT_FALSE(JobSettled({{4, now}, {8, now}, {12, now - kJoinGraceMs + 1}}, console, now));
    EXPECT_TRUE(JobSettled({{4, now}, {8, now}, {12, now - kJoinGraceMs}}, console, now));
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
