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
                         testing::Values(PromptCase{"C:\\proj>      ", 8, true},          // cursor right after
                                         PromptCase{"C:\\proj>      ", 9, true},          // "$P$G$S": a blank between
                                         PromptCase{"[C:\\proj]>    ", 10, true},         // a custom prompt
                                         PromptCase{"Z:\\home\\user\\demo>", 18, true},  // the row's full width
                                         PromptCase{">", 1, true},                        //
                                         PromptCase{"C:\\proj>      ", 3, false},         // cursor inside the text
                                         PromptCase{"C:\\proj>      ", 7, false},         // cursor on the '>'
                                         PromptCase{"X:abc> x      ", 8, false},          // last is x
                                         PromptCase{"make: done    ", 10, false},         //
                                         PromptCase{"              ", 0, false},          // empty row
                                         PromptCase{"", 0, false},                        //
                                         PromptCase{"a >\t\t", 4, true}),                  // tabs count as blanks
                         [](const testing::TestParamInfo<PromptCase>& info) {
                             return "row" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace zivrel
