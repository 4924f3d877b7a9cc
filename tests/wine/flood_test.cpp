// Floods of chunked writes, as `make -O` copies a target's held output, through the stand-in: whatever
// the timing, the rows that arrive are in order and each once, a line stands at every gap and never
// claims more than was lost, the console's last rows arrive, and a flood with a quiet second on each
// side that the console can hold arrives whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "build/console.h"
#include "tests/wine/harness.h"

namespace {

using zivrel::test::CommandProject;
using zivrel::test::Describe;
using zivrel::test::Emit;
using zivrel::test::OutputLines;
using zivrel::test::RunHost;

// A flood's row: "<prefix>" and its number padded with zeros (emit's chunked rows); 0 for any other line.
long long RowNumber(const std::string& line, const std::string& prefix) {
    if (line.size() <= prefix.size() || line.compare(0, prefix.size(), prefix) != 0) return 0;
    if (line.find_first_not_of("0123456789", prefix.size()) != std::string::npos) return 0;
    return std::stoll(line.substr(prefix.size()));
}

// A gap line; proven is its "at least N" (0 for "rows may be missing here").
bool IsGap(const std::string& line, long long& proven) {
    proven = 0;
    if (line == "rows may be missing here") return true;
    const std::string head = "at least ", tail = " rows lost";
    if (line.size() <= head.size() + tail.size() || line.rfind(head, 0) != 0 ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    proven = std::stoll(line.substr(head.size(), line.size() - head.size() - tail.size()));
    return true;
}

struct FloodCase {
    const char* name;
    std::string before;  // emit's actions before the flood (rows "a-<i>" that must all arrive)
    long long a_rows;
    long long rows;  // the flood: rows "f-..." of 24 characters
    int chunk;       // bytes a write
    bool whole;      // fewer rows than the console holds, a quiet second on each side: none may be lost
};

// The window's lines of the flood: in order, each once, consecutive but where a gap line stands, no
// "at least N" above the rows really missing there, the last row there, and the line after the flood
// right after it.
testing::AssertionResult FollowsFlood(const std::vector<std::string>& lines, const FloodCase& c) {
    long long a_seen = 0;
    long long last = 0;       // the last flood row seen
    bool gap_before = false;  // a gap line since the last flood row
    long long proven = 0;
    int gaps = 0;
    std::size_t after = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        long long n = 0;
        if (const long long a = RowNumber(lines[i], "a-"); a > 0) {
            if (a != a_seen + 1 || last > 0) return testing::AssertionFailure() << "line " << i << ": " << lines[i];
            a_seen = a;
        } else if (IsGap(lines[i], n)) {
            if (last >= c.rows) return testing::AssertionFailure() << "a gap line after the flood's last row";
            gap_before = true;
            proven += n;
            ++gaps;
        } else if (const long long f = RowNumber(lines[i], "f-"); f > 0) {
            if (f <= last)
                return testing::AssertionFailure() << "line " << i << ": " << lines[i] << " after f-" << last;
            if (f != last + 1 && !gap_before) {
                return testing::AssertionFailure()
                       << "line " << i << ": f-" << f << " after f-" << last << " without a gap line";
            }
            if (proven > f - last - 1) {
                return testing::AssertionFailure()
                       << "line " << i << ": \"at least " << proven << " rows lost\" before f-" << f << ", but "
                       << f - last - 1 << " were";
            }
            last = f;
            gap_before = false;
            proven = 0;
        } else if (lines[i] == "flood-over") {
            after = i;
            break;
        }
    }
    if (a_seen != c.a_rows)
        return testing::AssertionFailure() << a_seen << " of " << c.a_rows << " rows before the flood";
    if (last != c.rows)
        return testing::AssertionFailure() << "the flood's last row f-" << c.rows << " missing (last f-" << last << ")";
    if (after == lines.size() || RowNumber(lines[after - 1], "f-") != c.rows) {
        return testing::AssertionFailure() << "the line after the flood is not right after its last row";
    }
    if (c.whole && gaps > 0)
        return testing::AssertionFailure() << gaps << " gap lines in a flood the console could hold";
    return testing::AssertionSuccess();
}

void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

class Flood : public testing::TestWithParam<FloodCase> {};

TEST_P(Flood, RowsInOrderOnceWithALineAtEveryGap) {
    const FloodCase& c = GetParam();
    const std::string flood = " chunked " + std::to_string(c.rows) + " 24 " + std::to_string(c.chunk) + " f-";
    const auto run = RunHost(CommandProject({.args = Emit() + c.before + (c.whole ? " sleep 1000" : "") + flood +
                                                     (c.whole ? " sleep 1000" : "") + " text flood-over"}));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_TRUE(FollowsFlood(OutputLines(run.report), c)) << c.name;
    EXPECT_EQ(run.report["outputText"].get<std::string>().find("Time up"), std::string::npos) << Describe(run);
}

// Rows that fill the add-in's console, and a flood nine tenths of it.
constexpr long long kFull = zivrel::kConsoleRows + 100;
constexpr long long kFits = zivrel::kConsoleRows * 9 / 10;
const std::string kFill = " paced " + std::to_string(kFull) + " 0 a-";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Chunked, Flood,
    testing::Values(FloodCase{"5,000 rows in 8 KiB writes into the fresh console", "", 0, 5000, 8192, false},
                    FloodCase{"the same after a full console of copied rows", kFill + " sleep 300", kFull, 5000, 8192, false},
                    FloodCase{"5,000 rows in 1 KiB writes, a row cut across each", "", 0, 5000, 1000, false},
                    FloodCase{"nine tenths of the console in 8 KiB writes after a quiet second, into a full console",
                              kFill, kFull, kFits, 8192, true},
                    FloodCase{"the same into the fresh console", "", 0, kFits, 8192, true}),
    [](const testing::TestParamInfo<FloodCase>& info) { return "case" + std::to_string(info.index); });
// clang-format on

}  // namespace
