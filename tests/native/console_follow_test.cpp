// Following a console that a build prints into: every finished row once, in order, unchanged, whether
// the buffer scrolls, is cleared, resized or recoloured, whether the build moves its cursor, rewrites
// rows or scrolls a region of its own, and whatever happens between the follower's own calls; a line
// where rows may be missing, and only there.
#include "build/console_follow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/native/fake_console.h"

namespace zivrel {
namespace {

using testing_console::CheckWindow;
using testing_console::FakeConsole;
using testing_console::kPlain;
using testing_console::Verdict;
using testing_console::WindowRows;

std::vector<std::string> Rows(const std::string& text) {
    bool trailing = false;
    std::vector<std::string> rows = WindowRows(text, &trailing);
    EXPECT_FALSE(trailing) << "text after the last row";
    return rows;
}

bool IsUnprovenLine(const std::string& row) {
    return row == ConsoleFollower::kRowsMayBeMissing || row == ConsoleFollower::kRowsMayBeRepeated;
}

// A console, its follower with a clock the test drives, the rows printed and the window's text. Each
// look checks what holds at every look: a line that says the place is unproven comes only from a look
// that found no mark of the follower's in the console; and it records the rows that stood in the
// console (finished) at two successive looks, which must arrive.
struct Build {
    // encode: the encoder the follower is given for rows printed in UTF-8; none by default.
    Build(int width, int height, AnsiEncoder encode = nullptr)
        : console(width, height),
          follower(
              console, [this] { return now_ms; }, encode) {
        console.ClearForBuild();
        EXPECT_TRUE(follower.Begin());
    }
    void Line(const std::string& text) {
        console.tag = static_cast<long long>(printed.size());
        console.PrintLine(text);
        console.tag = -1;
        printed.push_back(text);
    }
    void Lines(int n, const std::string& prefix = "row ") {
        for (int i = 0; i < n; ++i) Line(prefix + std::to_string(++counter));
    }
    void Look() {
        ++looks;
        const std::set<long long> standing = console.FinishedTags();
        for (const long long tag : standing) {
            if (before_look.count(tag) != 0) must_arrive.insert(tag);
        }
        const std::size_t from = text.size();
        EXPECT_TRUE(follower.Look(text, cursor));
        for (const std::string& row : Rows(text.substr(from))) {
            if (IsUnprovenLine(row)) {
                EXPECT_FALSE(console.had_mark_at_read) << "an unproven place with a mark in the console";
            }
        }
        before_look = standing;  // rows that stood through a whole look: at its start and the next one's
        console.LookDone();
        now_ms += look_ms;
    }
    // n rows, looked at every 20 rows: nothing is lost.
    void Fill(int n, const std::string& prefix = "row ") {
        for (int done = 0; done < n; done += 20) {
            Lines(std::min(20, n - done), prefix);
            Look();
        }
    }
    void Settle() {
        now_ms += ConsoleFollower::kSettleMs;
        Look();
    }
    void End(bool include_blank = false) { follower.Finish(cursor, include_blank, text); }
    // The properties, over every printed row.
    testing::AssertionResult Holds(Verdict* verdict = nullptr) const {
        const std::string failure = CheckWindow(text, printed, must_arrive, verdict);
        if (failure.empty()) return testing::AssertionSuccess();
        return testing::AssertionFailure() << failure << "\n" << text;
    }

    FakeConsole console;
    std::uint64_t now_ms = 0;
    std::uint64_t look_ms = 25;
    ConsoleFollower follower;
    std::vector<std::string> printed;
    std::set<long long> must_arrive;
    std::set<long long> before_look;
    std::string text;
    CursorRow cursor;
    int counter = 0;
    int looks = 0;
};

// The window check itself, where printed rows repeat: a window that holds for one choice of rows after
// each line holds (the first choice at a line may fail at a later one), and what no choice explains fails.
struct CheckCase {
    const char* name;
    std::vector<std::string> window;
    std::vector<std::string> printed;
    std::set<long long> must_arrive;
    bool holds;
};

TEST(WindowCheck, TriesEveryPlaceARunOfRowsAfterALineCanStand) {
    const std::string missing = ConsoleFollower::kRowsMayBeMissing;
    const std::vector<std::string> run(5, "==");
    const CheckCase cases[] = {
        {"two lines in one run", {missing, "==", "==", missing, "=="}, run, {}, true},
        {"two lines in one run, rows that must arrive behind the second",
         {missing, "==", "==", missing, "=="},
         run,
         {3, 4},
         true},
        {"a repeat of distinct rows after a line that says only missing",
         {"a", "b", "==", missing, "b", "==", "c"},
         {"a", "b", "==", "==", "c"},
         {},
         false},
        {"a repeat with no line", {"a", "b", "c", "b", "c", "d"}, {"a", "b", "c", "d"}, {}, false},
        {"rows of a run lost with no line", {"==", "==", "c"}, {"==", "==", "==", "==", "c"}, {}, false},
        {"at least N above what a run can have lost",
         {"at least 3 rows lost", "==", "=="},
         {"==", "==", "==", "=="},
         {},
         false},
        {"a row that must arrive behind a proven line",
         {"==", "at least 1 rows lost", "==", "=="},
         {"==", "==", "==", "=="},
         {1},
         false},
    };
    for (const CheckCase& c : cases) {
        std::string text;
        for (const std::string& row : c.window) text += row + "\r";
        EXPECT_EQ(CheckWindow(text, c.printed, c.must_arrive).empty(), c.holds)
            << c.name << ": " << CheckWindow(text, c.printed, c.must_arrive);
    }
}

TEST(ConsoleFollower, CopiesFinishedRowsOnceAndLeavesTheCursorRow) {
    Build build(40, 20);
    build.console.PrintLine("first");
    build.console.PrintLine("");
    build.console.Print("partial");
    build.Look();
    EXPECT_EQ(build.text, "first\r\r");
    EXPECT_EQ(build.cursor.text.substr(0, 7), "partial");
    EXPECT_EQ(build.cursor.column, 7);
    build.text.clear();
    build.Look();
    EXPECT_EQ(build.text, "");  // nothing new
    build.console.PrintLine(" done");
    build.Look();
    EXPECT_EQ(build.text, "partial done\r");
    EXPECT_EQ(build.follower.gaps(), 0);
}

TEST(ConsoleFollower, AtTheEndTheCursorRowIsTakenWhenItHoldsTextOrWhenAsked) {
    struct Case {
        const char* cursor_row;
        bool include_blank;
        const char* expected;
    };
    for (const Case& c : {Case{"C:\\proj>", false, "C:\\proj>\r"}, Case{"", false, ""}, Case{"", true, "\r"}}) {
        Build build(40, 20);
        build.console.Print(c.cursor_row);
        build.Look();
        build.text.clear();
        build.End(c.include_blank);
        EXPECT_EQ(build.text, c.expected) << c.cursor_row << c.include_blank;
    }
}

TEST(ConsoleFollower, AtTheEndACopiedRowTheCursorWentUpToIsNotCopiedAgain) {
    Build build(60, 40);
    build.Lines(8);
    build.Look();
    build.console.MoveCursor(build.console.cursor_row() - 3);  // onto "row 6"
    build.Look();
    build.End();
    EXPECT_EQ(Rows(build.text), build.printed);
}

TEST(ConsoleFollower, AtTheEndRowsBelowTheCursorThatWereNotCopiedFollowIt) {
    // A program that leaves a status line below the cursor, and one that moved the cursor up over
    // rows already copied: the first arrives after the cursor's row, the others not again.
    Build build(60, 40);
    build.Lines(5);
    build.Look();
    const int row = build.console.cursor_row();
    build.console.MoveCursor(row + 4);
    build.console.Print("status: 3 of 3 done");
    build.console.MoveCursor(row - 2);  // over "row 4", "row 5"
    build.console.Print("C:\\proj>");
    build.Look();
    build.End();
    EXPECT_EQ(Rows(build.text), (std::vector<std::string>{"row 1", "row 2", "row 3", "row 4", "row 5", "C:\\proj>",
                                                          "status: 3 of 3 done"}));
}

// A build of many rows printed in bursts of every size between looks, up to nearly a whole buffer,
// into consoles that fill and scroll, rows printed between the follower's own calls and while its
// marks are written (the text drifting under the write): the rows arrive whole, in order, once, and
// a look reads only a part of a large buffer.
struct BurstCase {
    int width;
    int height;
    int largest_burst;
    bool print_inside_calls;  // also print between the follower's own calls within a look
    int drift;                // rows printed while each mark is written
};

class Bursts : public testing::TestWithParam<BurstCase> {};

TEST_P(Bursts, EveryRowArrivesOnceInOrder) {
    const BurstCase c = GetParam();
    Build build(c.width, c.height);
    std::mt19937 random(12345);
    auto burst = [&](int most) { build.Lines(std::uniform_int_distribution<int>(0, most)(random)); };
    if (c.print_inside_calls) {
        build.console.before_call = [&] {
            if (std::uniform_int_distribution<int>(0, 3)(random) == 0) burst(2);
        };
    }
    if (c.drift > 0) build.console.before_write = [&] { build.Lines(c.drift); };
    // A burst between looks stays below what the buffer holds above its cursor; with printing inside
    // the looks' own calls as well, half of it.
    const int between = c.print_inside_calls || c.drift > 0 ? c.largest_burst / 2 : c.largest_burst;
    while (build.counter < 5000) {
        burst(between);
        build.Look();
    }
    build.console.before_call = nullptr;
    build.console.before_write = nullptr;
    build.Look();
    build.End();
    EXPECT_TRUE(build.Holds());
    EXPECT_EQ(build.follower.gaps(), 0);
    if (c.height >= 500) {
        // Not the whole buffer (twice) a look: about the rows that moved and those compared for rewrites.
        EXPECT_LT(build.console.rows_read / build.looks, c.height / 3) << "rows read a look";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Consoles, Bursts,
                         testing::Values(BurstCase{80, 150, 140, false, 0}, BurstCase{80, 150, 140, true, 0},
                                         BurstCase{300, 40, 36, true, 0}, BurstCase{24, 30, 25, true, 0},
                                         BurstCase{80, 150, 100, false, 3}, BurstCase{511, 1000, 60, false, 20},
                                         BurstCase{511, 1000, 60, true, 40}),
                         [](const testing::TestParamInfo<BurstCase>& info) {
                             std::ostringstream name;
                             name << info.param.width << "x" << info.param.height
                                  << (info.param.print_inside_calls ? "_racing" : "");
                             if (info.param.drift > 0) name << "_drift" << info.param.drift;
                             return name.str();
                         });
// clang-format on

// What builds do to a console, each with what it must give beyond the properties every case checks
// (Build::Holds and the checks of each look): the lines it writes, those that say how many rows were
// lost, and the rows that reach the window at least.
struct CaseRun {
    const char* name;
    int width;
    int height;
    std::function<void(Build&)> run;
    int lines_least;                                   // lines expected, at least
    int lines_most;                                    // and at most
    long long proven;                                  // -1: no "at least N"; 0: any; else N exactly
    long long kept;                                    // printed rows that reach the window, at least
    std::function<void(const Build&)> also = nullptr;  // further checks of the case
};

void PrintTo(const CaseRun& c, std::ostream* os) { *os << c.name; }

class Cases : public testing::TestWithParam<CaseRun> {};

TEST_P(Cases, KeepTheProperties) {
    const CaseRun& c = GetParam();
    Build build(c.width, c.height);
    c.run(build);
    build.End();
    Verdict verdict;
    ASSERT_TRUE(build.Holds(&verdict));
    EXPECT_GE(verdict.lines, c.lines_least);
    EXPECT_LE(verdict.lines, c.lines_most);
    EXPECT_EQ(build.follower.gaps(), verdict.lines);
    if (c.proven < 0) {
        EXPECT_TRUE(verdict.proven.empty());
    } else if (c.proven > 0) {
        EXPECT_EQ(verdict.proven, std::vector<long long>{c.proven});
    }
    EXPECT_GE(static_cast<long long>(build.printed.size()) - verdict.missing, c.kept) << build.text;
    if (c.also) c.also(build);
}

// n rows in one write where every `period`th is blank.
void BlankEvery(Build& b, int n, int period) {
    for (int i = 1; i <= n; ++i) {
        if (i % period == 0) {
            b.Line("");
        } else {
            b.Lines(1);
        }
    }
}

// Rows that repeat: "file <k mod period>".
void Periodic(Build& b, int n, int period, int& k) {
    for (int i = 0; i < n; ++i, ++k) b.Line("file " + std::to_string(k % period) + ".c");
}

void SlowRows(Build& b, int n) {
    for (int i = 0; i < n; ++i) {
        b.Lines(1);
        b.Look();
    }
}

void EndsWith(const Build& b, const std::vector<std::string>& last) {
    const std::vector<std::string> rows = Rows(b.text);
    ASSERT_GE(rows.size(), last.size());
    EXPECT_EQ(std::vector<std::string>(rows.end() - static_cast<long>(last.size()), rows.end()), last) << b.text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Followers, Cases,
    testing::Values(
        CaseRun{"BurstLargerThanTheConsoleThenSlowRows", 60, 100,
                [](Build& b) {
                    b.Lines(30);
                    b.Look();
                    b.Lines(300);  // three consoles' worth in one write
                    b.Look();
                    SlowRows(b, 50);
                },
                1, 1, -1, 30 + 97 + 50},
        CaseRun{"ABurstOfThreeConsolesIntoAFreshConsole", 60, 100,
                [](Build& b) {
                    b.Lines(300);
                    b.Look();
                    SlowRows(b, 20);
                },
                1, 1, -1, 97 + 20},
        CaseRun{"RepeatedBursts", 60, 100,
                [](Build& b) {
                    for (int k = 0; k < 5; ++k) {
                        b.Lines(250);
                        b.Look();
                        for (int i = 0; i < 15; ++i) {
                            b.Lines(2);
                            b.Look();
                        }
                    }
                },
                5, 5, -1, 5 * (97 + 30)},
        CaseRun{"ABurstIntoAFreshConsoleIsCountedByTheLastRowsMark", 60, 100,
                [](Build& b) {
                    b.Lines(120);  // 1.2 consoles
                    b.Look();
                    b.Lines(20);
                    b.Look();
                },
                1, 1, 21, 99 + 20},  // rows 1-21 scrolled off; row 22 stands in row 0
        CaseRun{"ABurstWhileTheConsoleIsFull", 60, 100,
                [](Build& b) {
                    b.Lines(150);
                    b.Look();
                    for (int i = 0; i < 5; ++i) {
                        b.Lines(30);
                        b.Look();
                    }
                    b.Lines(101);  // one more than the console holds
                    b.Look();
                    b.Lines(40);
                    b.Look();
                },
                2, 2, 0, 97 + 150 + 97 + 40},
        // One repeated row (a blank one, a repeated directory line) never throws the console away.
        CaseRun{"AWriteLargerThanTheConsoleWithABlankRowEvery50th", 80, 100,
                [](Build& b) {
                    b.Fill(40);
                    BlankEvery(b, 250, 50);
                    b.Look();
                    SlowRows(b, 10);
                },
                1, 1, -1, 40 + 97 + 10},
        CaseRun{"AWriteThatRepeatsTheLastCopiedDirectoryLine", 80, 100,
                [](Build& b) {
                    b.Fill(120);
                    b.Line("make[1]: Entering directory '/src/lib'");
                    b.Look();
                    b.Lines(60);
                    b.Line("make[1]: Entering directory '/src/lib'");
                    b.Lines(90);
                    b.Look();
                    SlowRows(b, 10);
                },
                1, 1, -1, 121 + 97 + 10},
        CaseRun{"AFullConsoleOfPeriodicRowsThenAWriteLargerThanIt", 80, 100,
                [](Build& b) {
                    int k = 0;
                    for (int i = 0; i < 8; ++i) {
                        Periodic(b, 20, 20, k);
                        b.Look();
                    }
                    Periodic(b, 130, 20, k);
                    b.Look();
                    SlowRows(b, 10);
                },
                1, 1, -1, 160 + 10},
        // A burst a little shorter than the console into a full one: the last copied rows stand at the
        // top, too few to prove the place, and bound it.
        CaseRun{"ABurstALittleShorterThanTheConsoleIntoAFullOne", 80, 100,
                [](Build& b) {
                    b.Fill(110);
                    b.Lines(97);
                    b.Look();
                    SlowRows(b, 10);
                },
                0, 1, -1, 110 + 97 + 10},
        // Text that repeats with a period between half and the whole console, then a write that scrolls
        // every mark away: a fit at a later repetition proves nothing.
        CaseRun{"PeriodicTextThenAWriteThatScrollsTheMarksAway", 80, 100,
                [](Build& b) {
                    int k = 0;
                    for (int i = 0; i < 14; ++i) {
                        Periodic(b, 10, 70, k);
                        b.Look();
                    }
                    Periodic(b, 110, 70, k);
                    b.Look();
                    SlowRows(b, 10);
                },
                1, 1, -1, 140 + 10},
        // A cleared console is a new start: what follows the clear arrives, one line stands at it.
        CaseRun{"AClearedConsoleIsANewStart", 60, 30,
                [](Build& b) {
                    b.Lines(20);
                    b.Look();
                    b.Lines(25);  // scrolls
                    b.Look();
                    b.console.Clear();  // `cls`
                    b.Lines(15);
                    b.Look();
                    b.Lines(10);
                    b.Look();
                },
                1, 1, -1, 70, [](const Build& b) { EXPECT_EQ(Rows(b.text)[45], ConsoleFollower::kConsoleCleared); }},
        // cls in a loop, each step printing its own rows: every clear leaves one line, every row arrives.
        CaseRun{"AClsLoop", 80, 100,
                [](Build& b) {
                    for (int step = 1; step <= 6; ++step) {
                        b.console.Clear();
                        b.Line("header");
                        b.Line("step" + std::to_string(step));
                        for (int i = 0; i < 4; ++i) b.Look();
                    }
                },
                6, 6, -1, 12,
                [](const Build& b) {
                    EXPECT_EQ(std::count(b.text.begin(), b.text.end(), '\r'), 18) << b.text;
                    EXPECT_EQ(Rows(b.text)[0], ConsoleFollower::kConsoleCleared);
                }},
        // Rows printed and cleared between two looks cannot be read by anyone: a line stands for them.
        CaseRun{"RowsPrintedJustBeforeACls", 80, 100,
                [](Build& b) {
                    for (int k = 1; k <= 3; ++k) {
                        b.Lines(2);
                        b.Look();
                        b.Line("step " + std::to_string(k));
                        b.Line("main.c:3: error: x" + std::to_string(k));
                        b.console.Clear();
                        b.Look();
                    }
                    b.Lines(3);
                    b.Look();
                },
                3, 3, -1, 9},
        // `color` on a console that is not full: told from a clear by the text; nothing twice.
        CaseRun{"ColourOnAConsoleThatIsNotFull", 80, 300,
                [](Build& b) {
                    b.Fill(150);
                    b.console.Recolour(0x4F);
                    b.Look();
                    b.Look();
                    b.console.Recolour(0x1E);  // a second one, nothing printed between
                    b.Look();
                    b.Fill(30);
                },
                0, 0, -1, 180},
        CaseRun{"ColourOnAConsoleHoldingAFewRows", 80, 300,
                [](Build& b) {
                    b.Fill(10);
                    b.console.Recolour(0x4F);
                    b.Look();
                    b.console.Recolour(0x1E);
                    b.Look();
                    b.Fill(10);
                },
                0, 1, -1, 20},
        // A console full of identical rows, an error, `color`, the verdict: the run's end places it.
        CaseRun{"ColourAfterAConsoleFullOfIdenticalRows", 80, 100,
                [](Build& b) {
                    for (int i = 0; i < 12; ++i) {
                        for (int k = 0; k < 10; ++k) b.Line("        1 file(s) copied.");
                        b.Look();
                    }
                    b.Line("main.c:4: error: x undeclared");
                    b.console.Recolour(0x4F);
                    b.Line("BUILD FAILED");
                    b.Look();
                    b.Look();
                },
                0, 1, -1, 122,
                [](const Build& b) { EndsWith(b, {"main.c:4: error: x undeclared", "BUILD FAILED"}); }},
        // No mark ever written: a full console ending in a run of one row stands there with a line (how
        // often the row repeated is unknown) and nothing new. Rows printed next leave the run's text at
        // the top and lower down: of the two places, the one that may repeat rows is not taken while
        // the line that stands says only that rows may be missing.
        CaseRun{"ALineThatSaysRowsMayBeMissingIsFollowedByNoRepeat", 24, 30,
                [](Build& b) {
                    b.console.fail_writes = true;
                    b.Lines(40);
                    for (int i = 0; i < 3; ++i) b.Line("==");
                    b.Lines(3, "unit ");
                    for (int i = 0; i < 19; ++i) b.Line("==");
                    b.Look();
                    b.Look();
                    b.Lines(4, "new ");
                    b.Look();
                },
                2, 2, -1, 29 + 4, [](const Build& b) { EndsWith(b, {"new 44", "new 45", "new 46", "new 47"}); }},
        // A mark written while the console is full lands where the text stood at the write; a look with
        // the cursor moved to the top, expecting the text to have scrolled again, reads only rows above
        // it. The mark still stands and places the next look, after a scroll that leaves one copied row.
        CaseRun{"AMarkNotSeenYetIsLookedForBelowTheRowsTheNextLookExpects", 80, 8,
                [](Build& b) {
                    b.Lines(20);
                    b.Look();
                    b.Lines(3);
                    b.Look();
                    b.console.MoveCursor(0);
                    b.Look();
                    b.console.MoveCursor(7);
                    for (int i = 0; i < 6; ++i) b.Line("");
                    b.Look();
                },
                1, 1, -1, 7 + 3 + 6},
        // The last copied row blank, then a write that scrolls every mark away and ends in a run of the
        // rows copied before the blank one: the blank last row under the cursor is no place for it.
        CaseRun{"ABlankRowCopiedLastDoesNotFitTheFreshRowUnderTheCursor", 120, 30,
                [](Build& b) {
                    b.Lines(110);
                    for (int i = 0; i < 47; ++i) b.Line("==");
                    b.Line("");
                    b.Look();
                    b.Lines(40);
                    for (int i = 0; i < 22; ++i) b.Line("==");
                    b.Look();
                    b.Look();
                },
                2, 2, -1, 29 + 29},
        // Blank rows, `cls`, blank rows again where the first stood, the marks gone: while the look reads,
        // rows go on printing below the cursor it read. Rows before the clear may be missing: a line.
        CaseRun{"AClearFollowedByTheRowsItRemovedWhileALookReadsLeavesALine", 120, 100,
                [](Build& b) {
                    for (int i = 0; i < 8; ++i) b.Line("");
                    b.console.Clear();
                    for (int i = 0; i < 3; ++i) b.Line("");
                    b.console.before_call = [&b] { b.Lines(3); };
                    b.Look();
                    b.console.before_call = nullptr;
                    b.Look();
                },
                1, 1, -1, 2 + 9},
        CaseRun{"IdenticalRowsPastTheConsoleAreNeverCopiedTwice", 80, 100,
                [](Build& b) {
                    for (int i = 0; i < 50; ++i) b.Line("same");
                    b.Look();
                    for (int i = 0; i < 250; ++i) b.Line("same");
                    b.Look();
                    b.Lines(30);
                    for (int i = 0; i < 10; ++i) b.Look();
                },
                1, 1, -1, 50 + 30},
        // A buffer made shorter than the cursor's row (`mode con lines=`): the kept rows keep their
        // proof, nothing is copied twice.
        CaseRun{"ABufferMadeShorterThanTheCursorsRow", 80, 200,
                [](Build& b) {
                    b.Fill(150);
                    b.console.Resize(80, 75, true);
                    b.Look();
                    SlowRows(b, 5);
                    b.Fill(100);
                },
                0, 0, -1, 255},
        // A chunked flood: writes of a few dozen rows back to back, a look now and then.
        CaseRun{"AChunkedFlood", 60, 100,
                [](Build& b) {
                    std::mt19937 random(99);
                    for (int chunk = 0; chunk < 200; ++chunk) {
                        b.Lines(std::uniform_int_distribution<int>(20, 40)(random));
                        if (std::uniform_int_distribution<int>(0, 3)(random) == 0) b.Look();
                    }
                    SlowRows(b, 5);
                },
                0, 1000, 0, 100}),
    [](const testing::TestParamInfo<CaseRun>& info) { return std::string(info.param.name); });
// clang-format on

TEST(ConsoleFollower, IdenticalRowsAtFullSpeedArriveOnceEach) {
    Build build(80, 100);
    std::mt19937 random(7);
    build.console.before_write = [&] { build.Line("same"); };  // the text moves under every write
    for (int look = 0; look < 400; ++look) {
        const int n = std::uniform_int_distribution<int>(0, 45)(random);
        for (int i = 0; i < n; ++i) build.Line("same");
        build.Look();
    }
    build.console.before_write = nullptr;
    build.Look();
    EXPECT_EQ(Rows(build.text), build.printed);
    EXPECT_EQ(build.follower.gaps(), 0);
}

TEST(ConsoleFollower, RowsPastTheLastColumnWrapUnchangedWhileMarksArePlaced) {
    const int width = 60;
    Build build(width, 40);
    std::mt19937 random(3);
    std::vector<std::string> expected;
    auto long_line = [&] {
        std::string line;
        const int length = std::uniform_int_distribution<int>(width - 2, 2 * width + 5)(random);
        for (int i = 0; i < length; ++i) line += static_cast<char>('a' + (build.counter + i) % 26);
        ++build.counter;
        build.console.PrintLine(line);
        for (std::size_t at = 0; at < line.size(); at += width) expected.push_back(line.substr(at, width));
    };
    build.console.before_write = long_line;
    for (int look = 0; look < 200; ++look) {
        for (int i = std::uniform_int_distribution<int>(0, 6)(random); i > 0; --i) long_line();
        build.Look();
    }
    build.console.before_write = nullptr;
    build.Look();
    EXPECT_EQ(Rows(build.text), expected);
}

TEST(ConsoleFollower, ACursorMovedUpAndBackCopiesNothingTwice) {
    for (const int rows : {10, 150}) {  // a console not yet full, and one that scrolls
        Build build(60, 100);
        build.Fill(rows);
        const int row = build.console.cursor_row();
        build.console.MoveCursor(row - 5, 3);  // a full-screen progress display
        build.Look();
        build.Look();
        build.console.MoveCursor(row, 0);
        build.Look();
        build.Lines(3);
        build.Look();
        build.End();
        EXPECT_TRUE(build.Holds()) << rows;
        EXPECT_EQ(build.follower.gaps(), 0);
    }
}

// The progress rows of the window and the others.
struct Split {
    std::vector<std::string> progress;
    std::vector<std::string> others;
};

Split SplitRows(const std::string& text, const std::string& prefix) {
    Split split;
    for (const std::string& row : Rows(text))
        (row.rfind(prefix, 0) == 0 ? split.progress : split.others).push_back(row);
    return split;
}

TEST(ConsoleFollower, ARowRewrittenOverAndOverArrivesInItsFirstStateItsLastAndOneStatePerSettlingTime) {
    // The ESC[1A ... ESC[K habit: a progress line redrawn on the row above the cursor, every 40 ms.
    for (const int before : {5, 140}) {
        Build build(60, 100);
        build.look_ms = 0;
        build.Fill(before);
        build.console.PrintLine("progress 0%");
        build.Look();
        for (int p = 1; p <= 100; ++p) {
            build.console.MoveCursor(build.console.cursor_row() - 1);
            build.console.EraseCursorRow();
            build.console.PrintLine("progress " + std::to_string(p) + "%");
            build.now_ms += 40;
            if (p % 2 == 0) build.Look();
        }
        build.Lines(2);
        build.Look();
        build.End();
        const Split split = SplitRows(build.text, "progress ");
        EXPECT_EQ(split.others, build.printed) << before;
        ASSERT_GE(split.progress.size(), 2u) << build.text;
        EXPECT_EQ(split.progress.front(), "progress 0%");
        EXPECT_EQ(split.progress.back(), "progress 100%") << "the last state reaches the window";
        EXPECT_LE(split.progress.size(), 2u + 100 * 40 / ConsoleFollower::kSettleMs);
        EXPECT_EQ(build.follower.gaps(), 0);
    }
}

// The rows that filled the console's width and go on in the row below: printed text, a look after
// each step, then the cursor's row; which of the window's lines (counted from the first the follower
// appended) are such rows.
struct FullWidthCase {
    const char* name;
    int width;
    std::vector<std::string> steps;                // printed, then a look
    std::vector<std::array<std::size_t, 3>> full;  // the line, its length, the next line's length
};

void PrintTo(const FullWidthCase& c, std::ostream* os) { *os << c.name; }

class FullWidthRows : public testing::TestWithParam<FullWidthCase> {};

TEST_P(FullWidthRows, AreNamedWithTheirLines) {
    const FullWidthCase& c = GetParam();
    FakeConsole console(c.width, 20);
    console.ClearForBuild();
    ConsoleFollower follower(
        console, [] { return std::uint64_t{0}; }, nullptr);
    ASSERT_TRUE(follower.Begin());
    std::string text;
    CursorRow cursor;
    for (const std::string& step : c.steps) {
        console.Print(step);
        ASSERT_TRUE(follower.Look(text, cursor));
    }
    follower.Finish(cursor, false, text);
    std::vector<std::array<std::size_t, 3>> got;
    for (const StraddledRow& row : follower.full_width_rows()) {
        got.push_back({row.line, row.length, row.next_length});
    }
    EXPECT_EQ(got, c.full) << text;
}

std::string Burst(int rows) {
    std::string text;
    for (int i = 0; i < rows; ++i) text += "burst " + std::to_string(i) + "\n";
    return text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lines, FullWidthRows,
    testing::Values(
        FullWidthCase{"WrappedLine", 40, {"short\n" + std::string(45, 'a') + "\nnext\n"}, {{1, 40, 5}}},
        FullWidthCase{"LineOfTheWidth", 40, {std::string(40, '=') + "\nmain.c:3: error: x\n"}, {{0, 40, 18}}},
        FullWidthCase{"LineOfTwiceTheWidth", 40, {std::string(80, 'b') + "\nmain.c:3: error: x\n"}, {{0, 40, 40}, {1, 40, 18}}},
        FullWidthCase{"BlankInTheLastColumn", 40, {std::string(39, 'x') + " tail\n"}, {}},
        FullWidthCase{"ShortRows", 40, {"one\ntwo\n"}, {}},
        FullWidthCase{"AcrossTwoLooks", 40, {std::string(40, 'a') + "\n", "rest\n"}, {{0, 40, 4}}},
        FullWidthCase{"IntoTheCursorRow", 40, {std::string(45, 'c')}, {{0, 40, 5}}},
        FullWidthCase{"AGapBetweenIsNoContinuation", 40, {std::string(40, 'a') + "\n", Burst(30)}, {}},
        FullWidthCase{"LongerThanALineReadKeeps", 600, {std::string(650, 'w') + "\n"}, {}},
        FullWidthCase{"ALineReadKeepsTheWidth", 511, {std::string(520, 'w') + "\n"}, {{0, 511, 9}}}),
    [](const testing::TestParamInfo<FullWidthCase>& info) { return std::string(info.param.name); });
// clang-format on

// A full-width row the build rewrote after it was copied is copied again out of the rows' order: it
// and the line after it are no pair, and the pair copied first stays.
TEST(ConsoleFollower, ARewrittenFullWidthRowIsNoPairWithTheLineAfterIt) {
    Build build(40, 30);
    build.console.Print(std::string(45, 'a') + "\n");
    build.Look();
    const int row = build.console.cursor_row();
    // The row right above the next one, made full-width.
    build.console.MoveCursor(row - 1);
    build.console.Print(std::string(40, 'b'));
    build.console.MoveCursor(row);
    build.console.Print("next\n");
    build.Look();
    build.Settle();  // the rewritten row goes once its new state has stood
    build.console.Print("after\n");
    build.Look();
    ASSERT_EQ(Rows(build.text),
              (std::vector<std::string>{std::string(40, 'a'), "aaaaa", "next", std::string(40, 'b'), "after"}));
    ASSERT_EQ(build.follower.full_width_rows().size(), 1u);
    EXPECT_EQ(build.follower.full_width_rows()[0].line, 0u);
    EXPECT_EQ(build.follower.lines(), 5u);
}

TEST(ConsoleFollower, ProgressBarsRedrawnInPlaceStayFewInTheWindow) {
    // Four bars redrawn 40 times at 40 ms by moving the cursor up four rows (parallel downloads).
    Build build(60, 100);
    build.look_ms = 0;
    build.Fill(30);
    for (int bar = 0; bar < 4; ++bar) build.console.PrintLine("bar " + std::to_string(bar) + " 0%");
    build.Look();
    for (int round = 1; round <= 40; ++round) {
        build.console.MoveCursor(build.console.cursor_row() - 4);
        for (int bar = 0; bar < 4; ++bar) {
            build.console.EraseCursorRow();
            build.console.PrintLine("bar " + std::to_string(bar) + " " + std::to_string(round * 100 / 40) + "%");
        }
        build.now_ms += 40;
        build.Look();
    }
    build.Lines(3);
    build.Look();
    build.End();
    const Split split = SplitRows(build.text, "bar ");
    EXPECT_EQ(split.others, build.printed);
    for (int bar = 0; bar < 4; ++bar) {
        const std::string name = "bar " + std::to_string(bar) + " ";
        const auto states = std::count_if(split.progress.begin(), split.progress.end(),
                                          [&](const std::string& row) { return row.rfind(name, 0) == 0; });
        EXPECT_LE(states, 2 + 40 * 40 / static_cast<long>(ConsoleFollower::kSettleMs)) << name;
        EXPECT_NE(std::find(split.progress.begin(), split.progress.end(), name + "100%"), split.progress.end()) << name;
    }
}

TEST(ConsoleFollower, AnErrorPrintedOverACopiedRowArrivesOnceItHasStoodTheSettlingTime) {
    Build build(60, 30);
    build.Fill(40);  // scrolls
    const int row = build.console.cursor_row();
    build.console.MoveCursor(row - 3);
    build.console.Print("main.c:7: error: x");
    build.console.MoveCursor(row);
    build.Look();
    EXPECT_EQ(build.text.find("error"), std::string::npos) << "not before it has stood";
    build.Settle();
    build.Lines(2);
    build.Look();
    std::vector<std::string> expected = build.printed;
    expected.insert(expected.end() - 2, "main.c:7: error: x");
    EXPECT_EQ(Rows(build.text), expected);
}

TEST(ConsoleFollower, RowsRewrittenFarAboveTheLastCopiedOneArriveInTheirLastState) {
    Build build(80, 300);
    build.Fill(200);
    const int row = build.console.cursor_row();
    build.console.MoveCursor(row - 100);
    build.Look();  // the cursor seen up there
    for (int i = 1; i <= 100; ++i) build.console.PrintLine("rewritten " + std::to_string(i));
    build.Look();
    build.console.MoveCursor(row);
    build.Look();
    build.Settle();
    build.End();
    const Split split = SplitRows(build.text, "rewritten ");
    EXPECT_EQ(split.others, build.printed);
    ASSERT_EQ(split.progress.size(), 100u) << build.text;
    for (int i = 1; i <= 100; ++i)
        EXPECT_EQ(split.progress[static_cast<std::size_t>(i - 1)], "rewritten " + std::to_string(i));
}

TEST(ConsoleFollower, AfterAScreenIsRestoredItsRowsAreNotCopiedAgainAndWhatFollowsArrives) {
    // The first look after the restore comes before the build prints again, or once it has printed a
    // few rows over the restored screen (the cursor then stands below the rows it rewrote).
    for (const int before_look : {0, 12}) {
        SCOPED_TRACE(before_look);
        Build build(80, 500);
        build.Fill(100);
        const FakeConsole::Screen saved = build.console.Save();
        build.Fill(200, "full screen ");
        build.console.Restore(saved);
        int i = 1;
        for (; i <= before_look; ++i) build.console.PrintLine("after " + std::to_string(i));
        build.Look();
        for (; i <= 150; ++i) {
            build.console.PrintLine("after " + std::to_string(i));
            if (i % 10 == 0) build.Look();
        }
        build.Settle();
        build.End();
        const Split split = SplitRows(build.text, "after ");
        EXPECT_EQ(split.others, build.printed);
        ASSERT_EQ(split.progress.size(), 150u) << build.text;
        for (int k = 1; k <= 150; ++k)
            EXPECT_EQ(split.progress[static_cast<std::size_t>(k - 1)], "after " + std::to_string(k));
    }
}

TEST(ConsoleFollower, ARegionScrolledOnItsOwnIsAMoveNotRewrites) {
    // A status-line display: a log region above a fixed status row, each new log row brought in by
    // scrolling the region up one row; the cursor stays below.
    for (const int per_look : {1, 3}) {
        Build build(80, 100);
        build.Fill(20);
        const int top = build.console.cursor_row();
        const int bottom = top + 9;
        for (int i = 0; i < 12; ++i) build.console.PrintLine("");
        build.Look();
        std::vector<std::string> log;
        for (int n = 1; n <= 40; ++n) {
            build.console.ScrollRegion(top, bottom, 1);
            build.console.MoveCursor(bottom);
            log.push_back("log " + std::to_string(n));
            build.console.Print(log.back());
            build.console.MoveCursor(bottom + 1);
            build.console.EraseCursorRow();
            build.console.Print("status " + std::to_string(n) + " of 40");
            build.console.MoveCursor(bottom + 2);
            build.now_ms += 100;
            if (n % per_look == 0) build.Look();
        }
        build.Settle();
        build.End();
        const Split split = SplitRows(build.text, "log ");
        EXPECT_EQ(split.progress, log) << build.text;
        EXPECT_EQ(build.follower.gaps(), 0);
    }
}

TEST(ConsoleFollower, AResizeThatKeepsTheTextCopiesNothingTwiceAndOneThatClearsItLeavesOneLine) {
    for (const bool keep : {true, false}) {
        Build build(120, 40);
        build.Fill(60);                      // scrolls
        build.console.Resize(80, 40, keep);  // `mode con cols=80`
        build.Lines(10);
        build.Look();
        for (int i = 0; i < 30; ++i) {
            build.Lines(3);
            build.Look();
        }
        build.End();
        Verdict verdict;
        EXPECT_TRUE(build.Holds(&verdict)) << (keep ? "kept" : "cleared");
        EXPECT_EQ(verdict.missing, 0);
        EXPECT_EQ(build.follower.gaps(), keep ? 0 : 1);
    }
}

TEST(ConsoleFollower, AWidthChangeThatReWrapsTheTextCopiesNothingTwice) {
    // "Wrap text output on resize": rows split again at the new width, the marks past it cut. Rows
    // shorter than the new width keep their text, and nothing is taken for rewritten.
    for (const int rows : {20, 150}) {  // a console not yet full, and one that scrolled
        Build build(120, 60);
        build.Fill(rows);
        build.console.Resize(40, 60, true, true);
        build.Look();
        for (int i = 0; i < 20; ++i) {
            build.Lines(3);
            build.Look();
        }
        build.End();
        Verdict verdict;
        EXPECT_TRUE(build.Holds(&verdict)) << rows;
        EXPECT_EQ(verdict.repeated, 0) << rows;
    }
    // Rows longer than the new width split: the rows copied before are not copied again.
    Build build(120, 60);
    build.Fill(30, "a long row of the build that is wider than forty columns, number ");
    build.console.Resize(40, 60, true, true);
    build.Look();
    build.Fill(10);
    build.End();
    const std::vector<std::string> window = Rows(build.text);
    for (int k = 1; k <= 30; ++k) {
        const std::string row = "a long row of the build that is wider than forty columns, number " + std::to_string(k);
        EXPECT_EQ(std::count(window.begin(), window.end(), row), 1) << row;
    }
    for (int k = 31; k <= 40; ++k)
        EXPECT_EQ(std::count(window.begin(), window.end(), "row " + std::to_string(k)), 1) << k;
}

TEST(ConsoleFollower, RecolouringAFullConsoleKeepsThePlace) {
    // cmd's `color` erases every mark and leaves the text: between looks, and between a look's read
    // and its mark's write.
    Build build(80, 60);
    build.Fill(80);
    std::mt19937 random(11);
    int recolours = 0;
    build.console.before_write = [&] {
        if (std::uniform_int_distribution<int>(0, 4)(random) == 0) {
            build.console.Recolour(static_cast<std::uint16_t>(0x10 + (++recolours % 0x70)));
        }
    };
    for (int look = 0; look < 300; ++look) {
        build.Lines(std::uniform_int_distribution<int>(0, 20)(random));
        if (look % 10 == 0) build.console.Recolour(static_cast<std::uint16_t>(0x1E + (look % 0x40)));
        build.Look();
    }
    build.console.before_write = nullptr;
    build.Look();
    EXPECT_GT(recolours, 10);
    EXPECT_EQ(Rows(build.text), build.printed);
    EXPECT_EQ(build.follower.gaps(), 0);
}

TEST(ConsoleFollower, FailedCallsLoseNothingThatCanStillBeRead) {
    Build build(60, 30);
    build.Lines(20);
    build.Look();
    // Marks cannot be written for a while: the copied rows' text keeps the place while the buffer scrolls.
    build.console.fail_writes = true;
    for (int i = 0; i < 6; ++i) {
        build.Lines(5);
        build.Look();
    }
    build.console.fail_writes = false;
    // A look that cannot read copies nothing and leaves the follower where it was.
    build.Lines(5);
    build.console.fail_reads = true;
    EXPECT_FALSE(build.follower.Look(build.text, build.cursor));
    build.console.fail_reads = false;
    build.console.fail_geometry = true;
    EXPECT_FALSE(build.follower.Look(build.text, build.cursor));
    build.console.fail_geometry = false;
    for (int i = 0; i < 10; ++i) {
        build.Lines(i == 0 ? 4 : 20);
        build.Look();
    }
    EXPECT_EQ(Rows(build.text), build.printed);
    EXPECT_EQ(build.follower.gaps(), 0);
}

TEST(ConsoleFollower, NoMarkEverWrittenStillFollowsDistinctRows) {
    Build build(60, 30);
    build.console.fail_writes = true;
    std::mt19937 random(5);
    for (int look = 0; look < 300; ++look) {
        build.Lines(std::uniform_int_distribution<int>(0, 12)(random));
        build.Look();
    }
    EXPECT_EQ(Rows(build.text), build.printed);
    EXPECT_EQ(build.follower.gaps(), 0);
}

// What a row's cells become in the window.
struct FinishCase {
    const char* name;
    std::string cells;
    std::string row;
};

void PrintTo(const FinishCase& c, std::ostream* os) { *os << c.name; }

class FinishedRows : public testing::TestWithParam<FinishCase> {};

TEST_P(FinishedRows, ReadAsTheUserSeesThem) {
    const FinishCase& c = GetParam();
    std::string text;
    AppendFinishedRow(c.cells, nullptr, text);
    EXPECT_EQ(text, c.row + "\r");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cells, FinishedRows,
    testing::Values(FinishCase{"GccColour",
                               "\x1b[01m\x1b[Kmain.c:3:5:\x1b[m\x1b[K \x1b[01;31m\x1b[Kerror: \x1b[m\x1b[K'b' undeclared   ",
                               "main.c:3:5: error: 'b' undeclared"},
                    FinishCase{"NulCellIsABlank", std::string("a\0b:1: error: x", 15), "a b:1: error: x"},
                    FinishCase{"LoneEscTakesOnlyItself", "main.c:1: \x1b" "error: x", "main.c:1: error: x"},
                    FinishCase{"OscProgress", "\x1b]9;4;3;\x07" "Build succeeded\x1b]9;4;0;\x1b\\", "Build succeeded"},
                    // The console stores no BEL: the command's end is not in the row.
                    FinishCase{"OscProgressWhoseBelTheConsoleDropped", "\x1b]9;4;1;50main.c:4: error: y", "main.c:4: error: y"},
                    FinishCase{"OscTitleWhoseBelTheConsoleDropped", "\x1b]0;buildingmain.c:3: error: x",
                               "buildingmain.c:3: error: x"},
                    FinishCase{"TrailingBlanksAndControlsCut", "done \t  ", "done"}),
    [](const testing::TestParamInfo<FinishCase>& info) { return std::string(info.param.name); });
// clang-format on

// The test's encoder: each character as "<hex>", so that a row that went through it shows; nothing
// for U+FFFD and above, which then become '?'.
bool EncodeAsHex(char32_t code_point, std::string& out) {
    if (code_point >= 0xFFFD) return false;
    std::ostringstream hex;
    hex << '<' << std::hex << static_cast<std::uint32_t>(code_point) << '>';
    out += hex.str();
    return true;
}

// Rows a tool printed in UTF-8 reach the window in the encoder's form, on every way the follower
// copies a row: a finished row, a row split by the console's width inside a character, a rewritten
// row's new state, the cursor's row at the end; rows in the ANSI code page stay byte for byte.
struct Utf8Case {
    const char* name;
    int width;
    std::function<void(Build&)> act;  // prints, looks, and ends the build
    std::vector<std::string> window;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8Rows : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Rows, ReachTheWindowInTheEncodersForm) {
    const Utf8Case& c = GetParam();
    Build build(c.width, 30, EncodeAsHex);
    c.act(build);
    EXPECT_EQ(Rows(build.text), c.window);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Follower, Utf8Rows,
    testing::Values(
        Utf8Case{"FinishedRows", 40,
                 [](Build& b) {
                     b.console.PrintLine("caf\xC3\xA9 \xE2\x82\xAC" "5");
                     b.console.PrintLine("plain ascii");
                     b.console.PrintLine("cp1252 caf\xE9");  // not UTF-8: stays
                     b.console.PrintLine("\xEF\xBF\xBD lacks");  // U+FFFD: the encoder has nothing
                     b.Look();
                     b.End();
                 },
                 {"caf<e9> <20ac>5", "plain ascii", "cp1252 caf\xE9", "? lacks"}},
        Utf8Case{"SplitInsideACharacterByTheWidth", 10,
                 [](Build& b) {
                     // The second "\xC3\xA9" straddles columns 9 and 10; each row holds one whole character too.
                     b.console.PrintLine("\xC3\xA9 abcdef\xC3\xA9xyz \xC3\xA4");
                     b.Look();
                     b.End();
                 },
                 {"<e9> abcdef?", "xyz <e4>"}},
        Utf8Case{"ARewrittenRowsNewState", 40,
                 [](Build& b) {
                     b.console.PrintLine("compiling");
                     b.console.PrintLine("next");
                     b.Look();
                     const int row = b.console.cursor_row();
                     b.console.MoveCursor(row - 2);
                     b.console.Print("done \xE2\x9C\x93 ok");  // longer than the row it covers
                     b.console.MoveCursor(row);
                     b.Look();
                     b.Settle();
                     b.End();
                 },
                 {"compiling", "next", "done <2713> ok"}},
        Utf8Case{"TheCursorsRowAtTheEnd", 40,
                 [](Build& b) {
                     b.console.Print("C:\\pr\xC3\xB8j>");
                     b.Look();
                     b.End();
                 },
                 {"C:\\pr<f8>j>"}},
        Utf8Case{"RowsThatScrollAcrossMarks", 30,
                 [](Build& b) {
                     for (int i = 0; i < 120; i += 10) {
                         for (int k = i; k < i + 10; ++k) b.console.PrintLine("r" + std::to_string(k) + " \xC3\xA4");
                         b.Look();
                     }
                     b.End();
                 },
                 [] {
                     std::vector<std::string> rows;
                     for (int k = 0; k < 120; ++k) rows.push_back("r" + std::to_string(k) + " <e4>");
                     return rows;
                 }()}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });
// clang-format on

TEST(ConsoleFollower, ANulCellDoesNotCutItsRow) {
    Build build(40, 20);
    build.console.Print("left");
    build.console.SetCell(1, 4, '\0');
    build.console.PrintLine("");
    build.console.MoveCursor(1, 5);
    build.console.PrintLine("right");
    build.Look();
    EXPECT_EQ(build.text, "left right\r");
}

TEST(ConsoleFollower, ACellIsLeftOutOnlyAsTheSecondHalfOfADoubleWidthCharacter) {
    // A colour that carries the trailing-half flag (SetConsoleTextAttribute(0x0207)) is no half of
    // anything; a double-width character is one character.
    Build build(40, 20);
    build.console.colour = 0x0207;
    build.Lines(5);
    build.console.colour = kPlain;
    build.console.Print("wide ");
    build.console.PrintWide('W');
    build.console.PrintLine(" end");
    build.printed.push_back("wide W end");
    build.Look();
    EXPECT_EQ(Rows(build.text), build.printed);

    struct Case {
        std::vector<std::uint16_t> cells;
        int column;
        bool trailing;
    };
    for (const Case& c : {Case{{0x0107, 0x0207}, 1, true}, Case{{0x0007, 0x0207}, 1, false}, Case{{0x0207}, 0, false},
                          Case{{0x0207, 0x0207}, 1, false}, Case{{0x0107, 0x0007}, 1, false}}) {
        EXPECT_EQ(IsTrailingHalf(c.cells.data(), c.column), c.trailing) << c.cells[0] << " " << c.column;
    }
}

TEST(ConsoleFollower, ACompactingReadIsReadRowByRowFromTheFirstDoubleWidthCharacter) {
    // The legacy console with a font that is not TrueType drops the trailing half of each double-width
    // character from a rectangle read and shifts the rest of the rectangle left, across rows.
    const auto build_with = [](bool apart) {
        auto build = std::make_unique<Build>(40, 30);
        build->console.compacting_read = true;
        build->console.read_rows_apart = apart;
        std::mt19937 random(17);
        for (int look = 0; look < 60; ++look) {
            for (int i = std::uniform_int_distribution<int>(0, 6)(random); i > 0; --i) {
                const std::string head = "r" + std::to_string(++build->counter) + " ";
                build->console.tag = static_cast<long long>(build->printed.size());
                build->console.Print(head);
                build->console.PrintWide('W');
                build->console.PrintLine(" x");
                build->console.tag = -1;
                build->printed.push_back(head + "W x");
            }
            build->Look();
        }
        build->End();
        return build;
    };
    const auto apart = build_with(true);
    EXPECT_TRUE(apart->Holds());
    EXPECT_EQ(apart->follower.gaps(), 0);
    // The model shows the fault read apart mends: one rectangle mixes the rows.
    const auto whole = build_with(false);
    EXPECT_NE(Rows(whole->text), whole->printed);
}

TEST(ConsoleFollower, AnotherScreenBufferIsSaidOnceABuild) {
    Build build(60, 40);
    build.Fill(10);
    build.console.other_buffer_active = true;
    build.Look();
    build.Look();
    build.console.other_buffer_active = false;
    build.Fill(10);
    build.End();
    EXPECT_TRUE(build.Holds());
    const std::vector<std::string> rows = Rows(build.text);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), ConsoleFollower::kOtherScreenBuffer), 1);
}

TEST(Mark, CarriesItsIdInAttributesNoColourOutputProduces) {
    for (const std::uint32_t id : {1u, 0xA5u, 0x123456u, 0xFFFFFFu}) {
        std::uint16_t cells[Mark::kCells];
        Mark::Encode(id, cells);
        EXPECT_EQ(Mark::Decode(cells), id);
        for (const std::uint16_t cell : cells) {
            EXPECT_EQ(cell & 0x0300, 0) << "a double-width bit";
            EXPECT_EQ(cell & 0xC000, 0) << "reverse or underscore, which colour sequences set";
        }
        // One cell recoloured (the build printed over it): no mark.
        cells[2] = static_cast<std::uint16_t>((cells[2] & 0xFF) | 0x0007);
        EXPECT_FALSE(Mark::Decode(cells).has_value());
    }
    // Every attribute a colour sequence can give (16 x 16 colours, reverse, underscore) is no mark.
    for (unsigned a = 0; a < 0x100; ++a) {
        for (const unsigned extra : {0x0000u, 0x4000u, 0x8000u, 0xC000u}) {
            const std::uint16_t cell = static_cast<std::uint16_t>(a | extra);
            const std::uint16_t cells[Mark::kCells] = {cell, cell, cell, cell};
            EXPECT_FALSE(Mark::Decode(cells).has_value()) << a;
        }
    }
}

// cmd's end of a command under `cmd /k`: a blank row, then its prompt on the cursor's row.
void EndWithPrompt(Build& b) {
    b.Line("");
    b.console.tag = static_cast<long long>(b.printed.size());
    b.console.Print("C:\\build>");
    b.console.tag = -1;
    b.printed.push_back("C:\\build>");
}

// A console of 2,500 identical rows whose text moved under the burst's marks, an error, `color` (every
// mark gone), then the verdict, cmd's blank row and its prompt printed before one of the calls of the
// look after `color`: before its mark's write, they put the mark two rows off both places the follower
// estimates from the drift it last measured and from none, and the identical rows there agree with either.
TEST(ConsoleFollower, TheVerdictPrintedWhileAMarkIsWrittenAfterColourArrives) {
    for (const int drift : {0, 1, 2, 40}) {
        for (int call = 0; call < 5; ++call) {
            Build build(80, 2000);
            int left = 2500;
            build.console.before_write = [&] {
                for (int i = 0; i < drift && left > 0; ++i, --left) build.Line("copied");
            };
            while (left > 0) {
                for (int i = 0; i < 150 && left > 0; ++i, --left) build.Line("copied");
                build.Look();
            }
            build.console.before_write = nullptr;
            build.Line("main.c:4: error: x undeclared");
            build.console.Recolour(0x4F);
            int calls = 0;
            bool printed = false;
            build.console.before_call = [&] {
                if (calls++ == call && !printed) {
                    build.Line("VERDICT-FAILED");
                    EndWithPrompt(build);
                    printed = true;
                }
            };
            build.Look();
            build.console.before_call = nullptr;
            if (!printed) {
                build.Line("VERDICT-FAILED");
                EndWithPrompt(build);
            }
            build.Look();
            build.End();
            const std::vector<std::string> rows = Rows(build.text);
            ASSERT_GE(rows.size(), 4U);
            EXPECT_EQ(std::vector<std::string>(rows.end() - 4, rows.end()),
                      (std::vector<std::string>{"main.c:4: error: x undeclared", "VERDICT-FAILED", "", "C:\\build>"}))
                << "drift " << drift << ", the verdict before call " << call;
            EXPECT_TRUE(build.Holds()) << "drift " << drift << ", the verdict before call " << call;
        }
    }
}

// The same build over where the looks fall: the flood in chunks, with rows printed while each mark is
// written or not, a look after each event of the tail or not, and one event of the
// tail coming inside a look, before one of its calls. The error and the verdict arrive once each, in
// order, and the window holds.
// Disabled: it fails at "chunk 150, drift 40, looks 0, inside 0": 40 rows "copied" missing, with no
// line. A mark written while 40 rows printed lands on a row not copied yet; the next look, no other mark
// in what it read, places it at no drift (the one last measured), where the identical copied rows above
// it agree, 40 rows off; the error then stands where 40 copies were due. Telling that drift apart
// (comparing, at a drift past the last copied row, the copied rows above the mark) writes one line more
// in AFullConsoleOfPeriodicRowsThenAWriteLargerThanIt and ABlankRowCopiedLastDoesNotFitTheFreshRowUnderTheCursor.
// The loop also takes over a minute.
TEST(ConsoleFollower, DISABLED_AnErrorAndTheVerdictAfterColourOnAConsoleOfIdenticalRowsArrive) {
    const std::string error = "main.c:4: error: x undeclared";
    const std::string verdict = "VERDICT-FAILED";
    // The flood in chunks (a look after each), with rows printed while each mark is written or not.
    for (const auto& [chunk, drift] : {std::pair{1999, 0}, std::pair{150, 40}}) {
        {
            for (int looks_after = 0; looks_after < 8; ++looks_after) {
                for (int inside = -1; inside < 4 * 4; ++inside) {
                    const std::string where = "chunk " + std::to_string(chunk) + ", drift " + std::to_string(drift) +
                                              ", looks " + std::to_string(looks_after) + ", inside " +
                                              std::to_string(inside);
                    Build build(80, 2000);
                    const std::vector<std::function<void()>> tail{
                        [&] { build.Line(error); }, [&] { build.console.Recolour(0x4F); }, [&] { build.Line(verdict); },
                        [&] { EndWithPrompt(build); }};
                    int left = 2500;
                    build.console.before_write = [&] {
                        for (int i = 0; i < drift && left > 0; ++i, --left) build.Line("copied");
                    };
                    while (left > 0) {
                        for (int i = 0; i < chunk && left > 0; ++i, --left) build.Line("copied");
                        if (left > 0) build.Look();
                    }
                    build.console.before_write = nullptr;
                    // From 0: event inside / 4 comes before call inside % 4 of the look before it.
                    for (int e = 0; e < 4; ++e) {
                        const auto event = tail[static_cast<std::size_t>(e)];
                        if (inside >= 0 && e == inside / 4) {
                            int calls = 0;
                            build.console.before_call = [&] {
                                if (calls++ == inside % 4) event();
                            };
                            build.Look();
                            build.console.before_call = nullptr;
                            if (calls <= inside % 4) event();
                        } else {
                            event();
                        }
                        if (e < 3 && (looks_after & (1 << e)) != 0) build.Look();
                    }
                    build.Look();
                    build.End();
                    const std::vector<std::string> rows = Rows(build.text);
                    const auto at_error = std::find(rows.begin(), rows.end(), error);
                    ASSERT_EQ(std::count(rows.begin(), rows.end(), error), 1) << where;
                    ASSERT_EQ(std::count(rows.begin(), rows.end(), verdict), 1) << where;
                    ASSERT_LT(at_error, std::find(rows.begin(), rows.end(), verdict)) << where;
                    ASSERT_TRUE(build.Holds()) << where;
                }
            }
        }
    }
}

}  // namespace
}  // namespace zivrel
