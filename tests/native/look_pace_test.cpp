// The capture loop's pace, from sequences of looks: the wait before the next look and when the rows
// go to the window.
#include "build/look_pace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zivrel {
namespace {

// One look of a case: when it came, the rows it copied, and what the pace must answer.
struct Step {
    std::uint64_t at_ms;
    int rows;
    std::uint32_t wait_ms;
    bool append;
    bool flood = false;
};

struct PaceCase {
    const char* name;
    int console_rows;
    std::vector<Step> steps;
};

constexpr int kTall = 1000;  // the add-in's console
constexpr int kFlood = kTall / kFloodShare;

const std::vector<PaceCase>& PaceCases() {
    // clang-format off
    static const std::vector<PaceCase> cases = {
        {"a still console: looks come often, nothing to send",
         kTall,
         {{0, 0, kLookMs, false}, {10, 0, kLookMs, false}, {5000, 0, kLookMs, false}}},
        {"a slow printer: each look's row goes to the window at that look",
         kTall,
         {{0, 1, kLookMs, true}, {10, 0, kLookMs, false}, {20, 0, kLookMs, false}, {50, 1, kLookMs, true},
          {60, 1, kLookMs, true}}},
        {"a stream of rows a write each: fewer looks, each one's rows sent at once",
         kTall,
         {{0, kStreamRows - 1, kLookMs, true}, {10, kStreamRows, kStreamLookMs, true}, {35, 30, kStreamLookMs, true},
          {60, kFlood - 1, kStreamLookMs, true}, {85, 3, kLookMs, true}}},
        {"a flood: looks again at once, holds the rows, sends them every kFloodAppendMs and at its end",
         kTall,
         {{0, 2, kLookMs, true},
          {10, kFlood, 0, false, true},  // held from the flood's first look on
          {40, 945, 0, false, true},
          {75, 945, 0, false, true},
          {110, 945, 0, true, true},  // 100 ms since the last text
          {140, 945, 0, false, true},
          {170, 40, kStreamLookMs, true},  // the flood is over: what was held goes with these
          {195, 0, kLookMs, false}}},
        {"a flood that ends in a look with nothing new: the held rows go then",
         kTall,
         {{0, 900, 0, false, true}, {30, 900, 0, false, true}, {60, 0, kLookMs, true}, {70, 0, kLookMs, false}}},
        {"a small console: a flood is a quarter of its height, and never fewer rows than a stream",
         40,
         {{0, 10, 0, false, true}, {5, 8, kStreamLookMs, true}, {30, 10, 0, false, true}, {60, 0, kLookMs, true}}},
        {"a console of two rows (a build made it so): no flood below a stream",
         2,
         {{0, 1, kLookMs, true}, {10, 2, kLookMs, true}, {20, kStreamRows, kStreamLookMs, true},
          {45, kStreamRows + 1, 0, false, true}, {50, 0, kLookMs, true}}},
    };
    // clang-format on
    return cases;
}

class PaceTable : public testing::TestWithParam<PaceCase> {};

TEST_P(PaceTable, AnswersEachLook) {
    const PaceCase& c = GetParam();
    PaceHistory history = StartPace(0);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        LookResult look;
        look.now_ms = step.at_ms;
        look.rows = step.rows;
        look.console_rows = c.console_rows;
        const PaceDecision decision = NextLook(history, look);
        EXPECT_EQ(decision.wait_ms, step.wait_ms) << c.name << ", look " << i;
        EXPECT_EQ(decision.append, step.append) << c.name << ", look " << i;
        EXPECT_EQ(decision.flood, step.flood) << c.name << ", look " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, PaceTable, testing::ValuesIn(PaceCases()),
                         [](const testing::TestParamInfo<PaceCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// Whatever the looks find, no row copied is held past a look that is not one of a flood, nor longer
// than kFloodAppendMs past the last text during one.
TEST(Pace, NoRowIsHeldLongerThanAFloodsAppendPeriod) {
    PaceHistory history = StartPace(0);
    std::uint64_t now = 0;
    std::uint64_t held_since = 0;
    bool held = false;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int rows = static_cast<int>((seed >> 16) % 4 == 0 ? (seed >> 8) % 1200 : (seed >> 8) % 12);
        LookResult look;
        look.now_ms = now;
        look.rows = rows;
        look.console_rows = kTall;
        const PaceDecision decision = NextLook(history, look);
        if (rows > 0 && !held) {
            held = true;
            held_since = now;
        }
        if (decision.append) {
            held = false;
        } else if (held) {
            ASSERT_TRUE(decision.flood) << "look " << i << ": rows held after a look that was no flood";
            ASSERT_LT(now - history.appended_ms, kFloodAppendMs) << "look " << i;
        }
        ASSERT_LE(held ? now - held_since : 0, kFloodAppendMs + 40) << "look " << i;
        now += decision.wait_ms + 1 + (seed >> 4) % 40;
    }
}

}  // namespace
}  // namespace zivrel
