// The prompt test on the cursor's row: '>' as the last character above space, the cursor after it.
#include "build/prompt.h"

#include <gtest/gtest.h>

#include "tests/native/exact.h"
#include "tests/native/visible.h"

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

namespace zivrel {
namespace {

struct PromptCase {
    const char* name;
    const char* row;  // the whole row as the console holds it
    int cursor;       // the cursor's column
    bool prompt;
};

std::ostream& operator<<(std::ostream& os, const PromptCase& c) {
    return os << '"' << Visible(c.row) << "\" cursor " << c.cursor;
}

class WaitingAtPrompt : public testing::TestWithParam<PromptCase> {};

TEST_P(WaitingAtPrompt, ReadsTheCursorRow) {
    const PromptCase& c = GetParam();
    // Exactly the row's characters, no terminator: a read past its end is reported.
    const std::size_t length = std::strlen(c.row);
    auto row = ExactBytes(c.row);
    EXPECT_EQ(IsWaitingAtPrompt(row.get(), length, static_cast<std::size_t>(c.cursor)), c.prompt);
}

INSTANTIATE_TEST_SUITE_P(Rows, WaitingAtPrompt,
                         testing::Values(PromptCase{"CursorRightAfter", "C:\\proj>      ", 8, true},
                                         PromptCase{"BlankBetween", "C:\\proj>      ", 9, true},  // "$P$G$S"
                                         PromptCase{"CustomPrompt", "[C:\\proj]>    ", 10, true},
                                         PromptCase{"FullWidthRow", "Z:\\home\\user\\demo>", 18, true},
                                         PromptCase{"BareGreaterThan", ">", 1, true},
                                         PromptCase{"TabsCountAsBlanks", "a >\t\t", 4, true},
                                         PromptCase{"CursorInsideTheText", "C:\\proj>      ", 3, false},
                                         PromptCase{"CursorOnTheGreaterThan", "C:\\proj>      ", 7, false},
                                         PromptCase{"LastCharacterIsNotGreaterThan", "X:abc> x      ", 8, false},
                                         PromptCase{"PlainOutput", "make: done    ", 10, false},
                                         PromptCase{"BlankRow", "              ", 0, false},
                                         PromptCase{"EmptyRow", "", 0, false}),
                         [](const testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zivrel
