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

// A recursive make's log with every kind of error line the recogniser reads, in blocks of twenty: one
// error line of each family (eleven) among the lines a build prints around them. The blocks name 100
// folders and files in turn, as a large project would, so that a reader that keeps one entry per file
// name is not timed on an ever-growing list.
std::vector<std::string> MakeLog(int count) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = 0; lines.size() < static_cast<std::size_t>(count); ++i) {
        const std::string n = std::to_string(i / 20 % 100);
        const std::string l = std::to_string(i % 500 + 1);
        switch (i % 20) {
            case 0:
                lines.push_back("make[1]: Entering directory 'Z:/home/user/demo/src" + n + "'");
                break;
            case 1:
                lines.push_back("gcc -Wall -O2 -c main" + n + ".c -o main" + n + ".o");
                break;
            case 2:
                lines.push_back("main" + n + ".c:" + l + ":5: error: 'b' undeclared (first use in this function)");
                break;
            case 3:
                lines.push_back("io" + n + ".c:7:10: fatal error: cfg" + n + ".h: No such file or directory");
                break;
            case 4:
                lines.push_back("make[1]: *** [Makefile:4: main" + n + ".o] Error 1");
                break;
            case 5:
                lines.push_back("In file included from main" + n + ".c:2:");
                break;
            case 6:
                lines.push_back("util" + n + ".c:12:5: warning: unused variable 'x' [-Wunused-variable]");
                break;
            case 7:
                lines.push_back("/usr/bin/ld: obj/ref" + n + ".o: in function `main':");
                break;
            case 8:
                lines.push_back("Z:/p/src/ref" + n + ".c:" + l + ": undefined reference to `open_port'");
                break;
            case 9:
                lines.push_back("/usr/bin/ld: obj/b" + n + ".o:Z:/p/src/b" + n +
                                ".c:3: multiple definition of "
                                "`table'; obj/a.o:Z:/p/src/a.c:3: first defined here");
                break;
            case 10:
                lines.push_back("Makefile" + n + ":12: *** missing separator.  Stop.");
                break;
            case 11:
                lines.push_back("2>serial" + n + ".cpp(31): error C2065: 'x': undeclared identifier");
                break;
            case 12:
                lines.push_back(".\\port" + n + ".cpp(12,7) :  error: unknown type name 'u8'");
                break;
            case 13:
                lines.push_back("\"edg" + n + ".c\", line 7: error: #20: identifier \"x\" is undefined");
                break;
            case 14:
                lines.push_back("    uart" + n + ".c:5:15: error: 'UCSR0A' undeclared");
                break;
            case 15:
                lines.push_back("[cc] src/a" + n + ".c:12: error: expected ';'");
                break;
            case 16:
                lines.push_back("drv" + n + ".c(9:4) : error X: bad");
                break;
            case 17:
                lines.push_back("collect2: error: ld returned 1 exit status");
                break;
            case 18:
                lines.push_back("make[1]: Leaving directory 'Z:/home/user/demo/src" + n + "'");
                break;
            default:
                lines.push_back("make: Nothing to be done for 'all'.");
                break;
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
            if (seen.error && seen.error->line_number > 0) ++errors;  // errors with a line to link
        }
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("lines=%d errors=%ld median_s=%.6f lines_per_s=%.0f\n", count, errors, median, count / median);
    return 0;
}
