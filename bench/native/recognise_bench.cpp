// Times the built-in recogniser over a generated make log, and writes the log for a comparison run.
// Usage: bench_recognise LINES LOG_PATH [RUNS]
// Prints the median time of RUNS passes and the lines per second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "errors/recognise.h"

namespace {

// One line in ten is an error; the rest is what a recursive make prints around it.
std::vector<std::string> MakeLog(int count) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = 0; lines.size() < static_cast<std::size_t>(count); ++i) {
        const std::string n = std::to_string(i);
        switch (i % 10) {
            case 0: lines.push_back("make[1]: Entering directory 'Z:/home/user/demo/src" + n + "'"); break;
            case 1: lines.push_back("../tcc.exe -c main" + n + ".c -o main" + n + ".o"); break;
            case 2: lines.push_back("main" + n + ".c:" + std::to_string(i % 500 + 1) + ": error: 'b' undeclared"); break;
            case 3: lines.push_back("make[1]: *** [Makefile:4: main" + n + ".o] Error 1"); break;
            case 4: lines.push_back("In file included from main" + n + ".c:2:"); break;
            case 5: lines.push_back("gcc -Wall -O2 -c util" + n + ".c -o util" + n + ".o"); break;
            case 6: lines.push_back("util" + n + ".c:12:5: warning: unused variable 'x' [-Wunused-variable]"); break;
            case 7: lines.push_back("ar rcs libdemo.a main" + n + ".o util" + n + ".o"); break;
            case 8: lines.push_back("make[1]: Leaving directory 'Z:/home/user/demo/src" + n + "'"); break;
            default: lines.push_back("make: Nothing to be done for 'all'."); break;
        }
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_recognise LINES LOG_PATH [RUNS]\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const int runs = argc > 3 ? std::atoi(argv[3]) : 11;
    const std::vector<std::string> log = MakeLog(count);
    {
        std::ofstream out(argv[2]);
        for (const std::string& line : log) out << line << '\n';
    }
    std::vector<double> seconds;
    long errors = 0;
    for (int r = 0; r < runs; ++r) {
        errors = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& line : log) {
            const zivrel::MakeLine seen = zivrel::RecogniseMakeLine(line);
            if (seen.error) ++errors;
        }
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("lines=%d errors=%ld median_s=%.6f lines_per_s=%.0f\n", count, errors, median, count / median);
    return 0;
}
