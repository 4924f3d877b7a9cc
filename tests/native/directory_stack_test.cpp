// Following make's directory lines with the bounded directory stack: nested, interleaved by parallel
// makes, and with directories that could not be entered.
#include "errors/directory_stack.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace zivrel {
namespace {

// One directory line: '+' enters (entered), '!' enters one that could not be entered, '-' leaves.
struct Step {
    // Anything but '-' goes to Enter, and only '+' passes entered as true, so a mistyped op would
    // silently act like '!'.
    char op;
    std::string path;
};

// The state expected once all steps have run; nothing is checked between steps, so a row that
// needs an intermediate state checked has to be split in two.
struct StackRow {
    const char* name;
    std::vector<Step> steps;
    std::string top;  // the innermost entry's path afterwards; empty: back at the start
    // Compared only when top is not empty, so rows that end back at the start may hold either
    // value here.
    bool top_entered = true;
    std::size_t depth = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StackRow; failures then show the row's name instead of a byte dump.
void PrintTo(const StackRow& row, std::ostream* os) { *os << row.name; }

class DirectoryStackTest : public testing::TestWithParam<StackRow> {};

TEST_P(DirectoryStackTest, FollowsTheLines) {
    DirectoryStack stack;
    stack.Start(R"(C:\w)");
    for (const Step& step : GetParam().steps) {
        if (step.op == '-') {
            stack.Leave(step.path);
        } else {
            stack.Enter(step.path, step.op == '+');
        }
    }
    EXPECT_EQ(stack.Depth(), GetParam().depth);
    // Entering and leaving must not move the start directory, whatever the steps were.
    EXPECT_EQ(stack.StartDirectory(), R"(C:\w)");
    const DirectoryStack::Entry* top = stack.Top();
    if (GetParam().top.empty()) {
        EXPECT_EQ(top, nullptr);
    } else {
        // ASSERT rather than EXPECT: it ends the test on null, before the lines below dereference
        // top.
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->path, GetParam().top);
        EXPECT_EQ(top->entered, GetParam().top_entered);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, DirectoryStackTest, testing::Values(
    StackRow{"NestedUnwind", {{'+', R"(C:\w\a)"}, {'+', R"(C:\w\a\b)"}, {'-', R"(C:\w\a\b)"}}, R"(C:\w\a)", true, 1},
    StackRow{"NestedBackToStart", {{'+', R"(C:\w\a)"}, {'+', R"(C:\w\a\b)"}, {'-', R"(C:\w\a\b)"}, {'-', R"(C:\w\a)"}},
             "", true, 0},
    // make -j without -O: a leaves before b does, and b is still where make is.
    StackRow{"InterleavedLeavesByName", {{'+', R"(C:\w\a)"}, {'+', R"(C:\w\b)"}, {'-', R"(C:\w\a)"}}, R"(C:\w\b)", true, 1},
    StackRow{"InterleavedBothLeft", {{'+', R"(C:\w\a)"}, {'+', R"(C:\w\b)"}, {'-', R"(C:\w\a)"}, {'-', R"(C:\w\b)"}},
             "", true, 0},
    StackRow{"NameComparedIgnoringCaseAndSlashes", {{'+', R"(C:\w\a)"}, {'+', R"(C:\w\b)"}, {'-', "c:/W/A/"}},
             R"(C:\w\b)", true, 1},
    StackRow{"MostRecentEqualEntryGoes", {{'+', R"(C:\w\a)"}, {'+', R"(C:\w\b)"}, {'+', R"(C:\w\a)"}, {'-', R"(C:\w\a)"}},
             R"(C:\w\b)", true, 2},
    StackRow{"UnknownNameLeavesTheTop", {{'+', R"(C:\w\a)"}, {'+', R"(C:\w\b)"}, {'-', R"(C:\w\zz)"}}, R"(C:\w\a)", true, 1},
    StackRow{"EmptyNameLeavesTheTop", {{'+', R"(C:\w\a)"}, {'+', R"(C:\w\b)"}, {'-', ""}}, R"(C:\w\a)", true, 1},
    StackRow{"LeavingWithNothingEntered", {{'-', R"(C:\w\a)"}}, "", true, 0},
    StackRow{"PrefixIsNotTheSamePath", {{'+', R"(C:\w\ab)"}, {'+', R"(C:\w\x)"}, {'-', R"(C:\w\a)"}}, R"(C:\w\ab)", true, 1},
    StackRow{"NotEnteredStaysOnTop", {{'+', R"(C:\w\a)"}, {'!', R"(Q:\gone)"}}, R"(Q:\gone)", false, 2},
    StackRow{"NotEnteredLeftByName", {{'+', R"(C:\w\a)"}, {'!', R"(Q:\gone)"}, {'-', "Q:/gone"}}, R"(C:\w\a)", true, 1},
    StackRow{"EnteredInsideNotEntered", {{'!', R"(Q:\gone)"}, {'+', R"(C:\w\a)"}, {'-', R"(C:\w\a)"}}, R"(Q:\gone)",
             false, 1}),
    [](const testing::TestParamInfo<StackRow>& info) { return std::string(info.param.name); });
// clang-format on

TEST(DirectoryStack, OverflowDropsTheOutermostLevel) {
    DirectoryStack stack;
    stack.Start(R"(C:\w)");
    // One more level than the stack holds, so exactly one entry has to be dropped.
    const std::size_t levels = DirectoryStack::kMaxDepth + 1;
    for (std::size_t i = 1; i <= levels; ++i) stack.Enter(R"(C:\w\)" + std::to_string(i), true);
    EXPECT_EQ(stack.Depth(), DirectoryStack::kMaxDepth);

    // Every level but the first still unwinds to its parent.
    for (std::size_t i = levels; i >= 3; --i) {
        // The loop ends at level 3, whose parent 2 is the oldest entry kept. Leaving level 2
        // uncovers nothing, so it is checked separately below.
        stack.Leave(R"(C:\w\)" + std::to_string(i));
        ASSERT_NE(stack.Top(), nullptr);
        ASSERT_EQ(stack.Top()->path, R"(C:\w\)" + std::to_string(i - 1)) << "leaving level " << i;
    }
    stack.Leave(R"(C:\w\2)");
    EXPECT_EQ(stack.Top(), nullptr) << "level 1 was dropped: make is taken to be back at the start";
    // The line for the dropped level still arrives. It meets an empty stack and must leave the
    // depth at 0 instead of wrapping below it.
    stack.Leave(R"(C:\w\1)");
    EXPECT_EQ(stack.Depth(), 0u);
}

TEST(DirectoryStack, StartForgetsEveryEntry) {
    DirectoryStack stack;
    // Entered before any Start call, one entry of each kind, so that Start is shown to clear both.
    stack.Enter(R"(C:\w\a)", true);
    stack.Enter(R"(C:\w\b)", false);
    stack.Start(R"(D:\x)");
    EXPECT_EQ(stack.Depth(), 0u);
    EXPECT_EQ(stack.Top(), nullptr);
    EXPECT_EQ(stack.StartDirectory(), R"(D:\x)");
}

// Which directories are siblings: a relative name found in two of them is found in neither for sure.
struct SiblingStep {
    char op;  // '+' enters, '!' enters one that could not be entered, '-' leaves
    std::string path;
    // Passed to Enter only; Leave goes by the path alone, so the value in a '-' step has no
    // effect.
    int level;
};

struct SiblingRow {
    const char* name;
    std::vector<SiblingStep> steps;
    // Compared character by character with the path the stack asks about, so each entry must be
    // spelled as in its step; SameFolderTwice lists both spellings for this reason.
    std::vector<std::string> holding;  // the directories that hold the name
    bool ambiguous;
};

void PrintTo(const SiblingRow& row, std::ostream* os) { *os << row.name; }

class HeldBySiblingsTest : public testing::TestWithParam<SiblingRow> {};

TEST_P(HeldBySiblingsTest, FindsTheNameInTwoSiblings) {
    DirectoryStack stack;
    stack.Start(R"(C:\w)");
    for (const SiblingStep& step : GetParam().steps) {
        if (step.op == '-') {
            stack.Leave(step.path);
        } else {
            stack.Enter(step.path, step.op == '+', step.level);
        }
    }
    std::vector<std::string> asked;
    // Stands in for a file lookup and records each path asked about, so the calls can be checked
    // as well as the answer.
    const bool ambiguous = stack.HeldBySiblings([&](const std::string& path) {
        asked.push_back(path);
        for (const std::string& holder : GetParam().holding) {
            if (holder == path) return true;
        }
        return false;
    });
    EXPECT_EQ(ambiguous, GetParam().ambiguous);
    // Compares each pair once: a directory may be asked about at most once per call, however many
    // siblings it has.
    for (std::size_t i = 0; i < asked.size(); ++i) {
        for (std::size_t j = i + 1; j < asked.size(); ++j) EXPECT_NE(asked[i], asked[j]) << "asked twice";
    }
}

// kA and kB lie side by side in kW, kAx lies inside kA, and kLib is outside kW.
const std::string kW = R"(C:\w)";
const std::string kA = R"(C:\w\a)";
const std::string kB = R"(C:\w\b)";
const std::string kAx = R"(C:\w\a\x)";
const std::string kLib = R"(C:\lib)";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, HeldBySiblingsTest, testing::Values(
    // make -j: two sub-makes of one make are in a and b at once.
    SiblingRow{"ParallelBothHold", {{'+', kW, 0}, {'+', kA, 1}, {'+', kB, 1}}, {kW, kA, kB}, true},
    SiblingRow{"ParallelOneHolds", {{'+', kW, 0}, {'+', kA, 1}, {'+', kB, 1}}, {kW, kB}, false},
    SiblingRow{"ParallelOneLeftAlready", {{'+', kA, 1}, {'+', kB, 1}, {'-', kA, 1}}, {kA, kB}, false},
    SiblingRow{"ParallelWithoutLevels", {{'+', kA, 0}, {'+', kB, 0}}, {kA, kB}, true},
    SiblingRow{"ShallowerLaterIsStillBeside", {{'+', kAx, 2}, {'+', kB, 1}}, {kAx, kB}, true},
    // A plain recursive make: each folder within the one before.
    SiblingRow{"NestedBothHold", {{'+', kW, 0}, {'+', kA, 1}, {'+', kAx, 2}}, {kW, kA, kAx}, false},
    SiblingRow{"NestedByPathAtOneLevel", {{'+', kW, 1}, {'+', kA, 1}}, {kW, kA}, false},
    SiblingRow{"SameFolderTwice", {{'+', kA, 1}, {'+', R"(c:/W/A/)", 1}}, {kA, R"(c:/W/A/)"}, false},
    // make -C ../lib from a: lib lies beside a but was entered by a deeper make.
    SiblingRow{"DeeperMakeElsewhere", {{'+', kA, 1}, {'+', kLib, 2}}, {kA, kLib}, false},
    SiblingRow{"NotEnteredCountsNot", {{'+', kA, 1}, {'!', kB, 1}}, {kA, kB}, false},
    SiblingRow{"NothingEntered", {}, {kW}, false},
    SiblingRow{"PrefixIsNoParent", {{'+', R"(C:\w\ab)", 1}, {'+', kA, 1}}, {R"(C:\w\ab)", kA}, true}),
    [](const testing::TestParamInfo<SiblingRow>& info) { return std::string(info.param.name); });
// clang-format on

// Asked between directory lines, the stack answers for the directories as they are now.
TEST(DirectoryStack, SiblingsFollowEachDirectoryLine) {
    DirectoryStack stack;
    stack.Start(kW);
    // Holds the name in every directory, so each answer below depends only on which entries are on
    // the stack.
    const auto everywhere = [](const std::string&) { return true; };
    stack.Enter(kA, true, 1);
    EXPECT_FALSE(stack.HeldBySiblings(everywhere));
    stack.Enter(kB, true, 1);
    EXPECT_TRUE(stack.HeldBySiblings(everywhere));
    // Removes the entry beneath the top, leaving b alone; an answer remembered from the previous
    // call would still be true here.
    stack.Leave(kA);
    EXPECT_FALSE(stack.HeldBySiblings(everywhere));
    stack.Enter(kA, true, 1);
    EXPECT_TRUE(stack.HeldBySiblings(everywhere));
    stack.Start(kW);
    EXPECT_FALSE(stack.HeldBySiblings(everywhere));
}

TEST(DirectoryStack, WithoutSiblingsNoDirectoryIsTested) {
    DirectoryStack stack;
    stack.Start(kW);
    stack.Enter(kA, true, 1);
    stack.Enter(kAx, true, 2);
    int asked = 0;
    // The predicate counts its calls and returns true each time, so a false result can only come
    // from there being no siblings to ask about.
    EXPECT_FALSE(stack.HeldBySiblings([&](const std::string&) { return ++asked > 0; }));
    EXPECT_EQ(asked, 0);
}

struct SameRow {
    const char* a;
    const char* b;
    bool same;
};

// The quotes keep an empty path visible in the failure output.
void PrintTo(const SameRow& row, std::ostream* os) { *os << '\'' << row.a << "' vs '" << row.b << '\''; }

class SamePathTest : public testing::TestWithParam<SameRow> {};

TEST_P(SamePathTest, Compares) {
    EXPECT_EQ(SamePath(GetParam().a, GetParam().b), GetParam().same);
    // The comparison must give the same answer with its arguments swapped, so each row needs
    // listing in one order only.
    EXPECT_EQ(SamePath(GetParam().b, GetParam().a), GetParam().same);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Paths, SamePathTest, testing::Values(
    SameRow{R"(C:\w\a)", R"(C:\w\a)", true},
    SameRow{R"(C:\w\a)", "c:/W/A", true},
    SameRow{R"(C:\w\a\)", R"(C:\w\a)", true},
    SameRow{R"(C:\w\a)", R"(C:\w\ab)", false},
    SameRow{R"(C:\w\a)", R"(D:\w\a)", false},
    SameRow{"\xC4", "\xE4", false},  // only ASCII letters fold
    SameRow{"", "", true},
    SameRow{"", R"(C:\)", false}));
// clang-format on

}  // namespace
}  // namespace zivrel
