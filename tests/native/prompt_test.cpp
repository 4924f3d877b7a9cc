// The prompt test that ends a build's capture: "X:" at the front and '>' as the last character above
// space, on rows as the console returns them and as TrimRowCopy keeps them.
#include "build/prompt.h"

#include "text/text.h"

#include <gtest/gtest.h>

#include "tests/native/visible.h"

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

namespace zivrel {
namespace {

struct PromptCase {
    const char* row;
    bool prompt;
};

std::ostream& operator<<(std::ostream& os, const PromptCase& c) { return os << '"' << Visible(c.row) << '"'; }

// The row in a heap block of exactly its length and terminator, so that a read before its front or past
// its end is reported.
std::unique_ptr<char[]> ExactCopy(const std::string& text) {
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

class IsPromptRowTest : public testing::TestWithParam<PromptCase> {};

TEST_P(IsPromptRowTest, UntrimmedRowWithItsKeptLength) {
    const PromptCase& c = GetParam();
    auto row = ExactCopy(c.row);
    auto trimmed = ExactCopy(c.row);
    const std::size_t kept = TrimRowCopy(row.get(), trimmed.get());
    EXPECT_EQ(IsPromptRow(row.get(), kept), c.prompt);
}

TEST_P(IsPromptRowTest, TrimmedRow) {
    const PromptCase& c = GetParam();
    auto row = ExactCopy(c.row);
    auto scratch = ExactCopy(c.row);
    const std::size_t kept = TrimRowCopy(row.get(), scratch.get());
    auto trimmed = ExactCopy(scratch.get());  // exactly the kept text
    EXPECT_EQ(IsPromptRow(trimmed.get(), kept), c.prompt);
}

INSTANTIATE_TEST_SUITE_P(Prompt, IsPromptRowTest,
                         testing::Values(PromptCase{"C:\\proj>", true},             //
                                         PromptCase{"C:\\proj>   ", true},          // trailing spaces
                                         PromptCase{"C:\\proj>\t \t", true},        // and tabs
                                         PromptCase{"Z:\\home\\user\\demo>", true},  //
                                         PromptCase{"C:>", true},                   //
                                         PromptCase{"X:abc> x", false},             // last is x
                                         PromptCase{"C:\\a>b", false},              //
                                         PromptCase{"C:", false},                   //
                                         PromptCase{":>", false},                   // colon at 0, not 1
                                         PromptCase{"C>", false},                   //
                                         PromptCase{">", false},                    //
                                         PromptCase{" C:\\proj>", false},           // leading blank moves the colon
                                         PromptCase{"make: *** [all] Error 1", false},
                                         PromptCase{"   ", false},                  //
                                         PromptCase{"", false}));

}  // namespace
}  // namespace zivrel
