// Following make's nested directory changes with the bounded directory stack.
#include "errors/directory_stack.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

namespace zivrel {
namespace {

// Plays the caller's part: an entering line saves the current directory, a leaving line restores it.
class FollowDirectories : public testing::Test {
protected:
    void Enter(const std::string& directory) {
        stack_.Push(current_);
        current_ = directory;
    }

    void Leave() {
        if (std::optional<std::string> back = stack_.Pop()) current_ = *back;
    }

    DirectoryStack stack_;
    std::string current_ = R"(C:\w)";
};

TEST_F(FollowDirectories, NestedLeavesUnwindToTheStart) {
    Enter(R"(C:\w\a)");
    Enter(R"(C:\w\a\b)");
    EXPECT_EQ(stack_.Depth(), 2u);
    Leave();
    EXPECT_EQ(current_, R"(C:\w\a)");
    Leave();
    EXPECT_EQ(current_, R"(C:\w)");
    EXPECT_EQ(stack_.Depth(), 0u);
}

TEST_F(FollowDirectories, UnmatchedLeaveKeepsTheDirectory) {
    EXPECT_FALSE(stack_.Pop().has_value());
    Enter(R"(C:\w\a)");
    Leave();
    Leave();
    EXPECT_EQ(current_, R"(C:\w)");
}

TEST_F(FollowDirectories, OverflowDropsTheOutermostLevel) {
    const std::size_t levels = DirectoryStack::kMaxDepth + 1;
    for (std::size_t i = 1; i <= levels; ++i) Enter(current_ + "\\" + std::to_string(i));
    EXPECT_EQ(stack_.Depth(), DirectoryStack::kMaxDepth);

    // Every level but the first still unwinds to its parent.
    for (std::size_t i = levels; i >= 2; --i) {
        std::string parent = R"(C:\w)";
        for (std::size_t j = 1; j < i; ++j) parent += "\\" + std::to_string(j);
        Leave();
        ASSERT_EQ(current_, parent) << "leaving level " << i;
    }
    // The save made on entering level 1 was dropped: the last leave has nothing to return to.
    EXPECT_FALSE(stack_.Pop().has_value());
}

TEST_F(FollowDirectories, ClearForgetsEverySavedLevel) {
    Enter(R"(C:\w\a)");
    Enter(R"(C:\w\a\b)");
    stack_.Clear();
    EXPECT_EQ(stack_.Depth(), 0u);
    EXPECT_FALSE(stack_.Pop().has_value());
}

}  // namespace
}  // namespace zivrel
