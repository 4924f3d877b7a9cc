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
    char op;
    std::string path;
};

struct StackRow {
    const char* name;
    std::vector<Step> steps;
    std::string top;  // the innermost entry's path afterwards; empty: back at the start
    bool top_entered = true;
    std::size_t depth = 0;
};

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
    EXPECT_EQ(stack.StartDirectory(), R"(C:\w)");
    const DirectoryStack::Entry* top = stack.Top();
    if (GetParam().top.empty()) {
        EXPECT_EQ(top, nullptr);
    } else {
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->path, GetParam().top);
        EXPECT_EQ(top->entered, GetParam().top_entered);
    }
}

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

TEST(DirectoryStack, OverflowDropsTheOutermostLevel) {
    DirectoryStack stack;
    stack.Start(R"(C:\w)");
    const std::size_t levels = DirectoryStack::kMaxDepth + 1;
    for (std::size_t i = 1; i <= levels; ++i) stack.Enter(R"(C:\w\)" + std::to_string(i), true);
    EXPECT_EQ(stack.Depth(), DirectoryStack::kMaxDepth);

    // Every level but the first still unwinds to its parent.
    for (std::size_t i = levels; i >= 3; --i) {
        stack.Leave(R"(C:\w\)" + std::to_string(i));
        ASSERT_NE(stack.Top(), nullptr);
        ASSERT_EQ(stack.Top()->path, R"(C:\w\)" + std::to_string(i - 1)) << "leaving level " << i;
    }
    stack.Leave(R"(C:\w\2)");
    EXPECT_EQ(stack.Top(), nullptr) << "level 1 was dropped: make is taken to be back at the start";
    stack.Leave(R"(C:\w\1)");
    EXPECT_EQ(stack.Depth(), 0u);
}

TEST(DirectoryStack, StartForgetsEveryEntry) {
    DirectoryStack stack;
    stack.Enter(R"(C:\w\a)", true);
    stack.Enter(R"(C:\w\b)", false);
    stack.Start(R"(D:\x)");
    EXPECT_EQ(stack.Depth(), 0u);
    EXPECT_EQ(stack.Top(), nullptr);
    EXPECT_EQ(stack.StartDirectory(), R"(D:\x)");
}

struct SameRow {
    const char* a;
    const char* b;
    bool same;
};

void PrintTo(const SameRow& row, std::ostream* os) { *os << '\'' << row.a << "' vs '" << row.b << '\''; }

class SamePathTest : public testing::TestWithParam<SameRow> {};

TEST_P(SamePathTest, Compares) {
    EXPECT_EQ(SamePath(GetParam().a, GetParam().b), GetParam().same);
    EXPECT_EQ(SamePath(GetParam().b, GetParam().a), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(Paths, SamePathTest, testing::Values(
    SameRow{R"(C:\w\a)", R"(C:\w\a)", true},
    SameRow{R"(C:\w\a)", "c:/W/A", true},
    SameRow{R"(C:\w\a\)", R"(C:\w\a)", true},
    SameRow{R"(C:\w\a)", R"(C:\w\ab)", false},
    SameRow{R"(C:\w\a)", R"(D:\w\a)", false},
    SameRow{"\xC4", "\xE4", false},  // only ASCII letters fold
    SameRow{"", "", true},
    SameRow{"", R"(C:\)", false}));

}  // namespace
}  // namespace zivrel
