// The readers of the system's process lists and the reasoning on the build's processes: which are
// the build's, when its job has settled, and the grow-and-retry loop of a list read.
#include "build/process_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zivrel {
namespace {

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
        for (std::size_t i = 0; i < n && at + i < bytes.size(); ++i)
            bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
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
    // clang-format off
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
    // clang-format on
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
        if (ids.size() <= capacity)
            std::copy(ids.begin(), ids.end(), data);
        else
            std::fill(data, data + capacity, 0xDEADu);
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
    const auto growing = [&](std::uint32_t*, std::size_t capacity) {
        ++calls;
        return capacity * 2;
    };
    EXPECT_FALSE(ReadFittingList<std::uint32_t>(growing).has_value());
    EXPECT_EQ(calls, 8);
}

// A try that is told of fewer entries than it had room for (a job's list that came back short while
// the job emptied) is asked again with more room all the same, never with the same room for ever.
TEST(ReadGrowingList, EveryTryHasMoreRoomThanTheLastAndAFailureEndsTheRead) {
    std::vector<std::size_t> rooms;
    const auto short_of_nothing = [&](std::size_t room) {
        rooms.push_back(room);
        if (room >= 256) return ListTry<int>::Read({1, 2, 3});
        return ListTry<int>::Short(1);
    };
    EXPECT_EQ(ReadGrowingList<int>(short_of_nothing), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(rooms, (std::vector<std::size_t>{64, 128, 256}));

    rooms.clear();
    const auto fails_second = [&](std::size_t room) {
        rooms.push_back(room);
        return rooms.size() == 1 ? ListTry<int>::Short(100) : ListTry<int>::Failed();
    };
    EXPECT_FALSE(ReadGrowingList<int>(fails_second).has_value());
    EXPECT_EQ(rooms, (std::vector<std::size_t>{64, 128}));
}

}  // namespace
}  // namespace zivrel
