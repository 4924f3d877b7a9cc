// The project type test: a fixed number of bytes compared with ASCII letter case ignored.
#include "text/text.h"

#include <gtest/gtest.h>

#include "tests/native/exact.h"
#include "tests/native/visible.h"

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

namespace zivrel {
namespace {

struct MatchCase {
    std::string a;  // may hold terminators: exactly these bytes are compared
    std::string b;
    int expected;
};

std::ostream& operator<<(std::ostream& os, const MatchCase& c) {
    return os << '"' << Visible(c.a) << "\" vs \"" << Visible(c.b) << "\" count=" << c.a.size();
}

class MatchNoCaseTest : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchNoCaseTest, ComparesCountBytesFoldingLetters) {
    const MatchCase& c = GetParam();
    ASSERT_EQ(c.a.size(), c.b.size());
    auto a = ExactBytes(c.a);
    auto b = ExactBytes(c.b);
    EXPECT_EQ(MatchNoCase(a.get(), b.get(), c.a.size()), c.expected);
}

using namespace std::string_literals;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    ProjectType, MatchNoCaseTest,
    testing::Values(MatchCase{"Zivrel3", "Zivrel3", 0},  //
                    MatchCase{"Zivrel3", "ZIVREL3", 0},  //
                    MatchCase{"ZIVREL3", "zivrel3", 0},  //
                    MatchCase{"Zivrel3", "zivrel3-test"s.substr(0, 7), 0},
                    MatchCase{"Zivrel3", "Zivrel2", 7},
                    MatchCase{"Zivrel3", "Zivre\0x"s, 6},       // a shorter name: its terminator differs
                    MatchCase{"ab\0c"s, "AB\0c"s, 0},           // does not stop at a terminator
                    MatchCase{"ab\0c"s, "ab\0d"s, 4},           //
                    MatchCase{"Xivrel3", "Zivrel3", 1},         //
                    MatchCase{"a", "A", 0},                     // count 1
                    MatchCase{"a", "b", 1},                     //
                    MatchCase{"[", "{", 1},                     // not letters, though 32 apart
                    MatchCase{"@", "`", 1},                     //
                    MatchCase{"\xC9", "\xE9", 1},               // 8-bit letters are not folded
                    MatchCase{"x\xFF", "X\xFF", 0}));
// clang-format on

}  // namespace
}  // namespace zivrel
