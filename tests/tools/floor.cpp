// The floor a build's request-to-return time is measured against: a command run as the add-in runs it
// (input at end of file, output to the console), without the add-in. Each round starts a fresh
// console without a window and runs the command in it, timed from the console's start to the
// command's end: "fresh-ready" when it first sets the console's output code page (as a build needs
// before its first byte; a new console answers its first call only once its host runs),
// "fresh-bare" in every other round, where nothing waits for the console before the command starts.
// Then it runs the command again in that console, now existing, LATER times ("existing"). Writes one
// line a figure to REPORT: "fresh-ready MS", "fresh-bare MS" or "existing MS".
// Usage: floor REPORT ROUNDS LATER COMMAND...
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hidden_console.h"

namespace {

double NowMs() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// One round; false when a step failed.
bool Round(const std::string& command, bool ready, int later, FILE* report) {
    const double start = NowMs();
    tools::HiddenConsole console;
    if (!console.Open()) return false;
    const HANDLE output = tools::OpenInheritable("CONOUT$", GENERIC_READ | GENERIC_WRITE);
    const HANDLE nul = tools::OpenInheritable("NUL", GENERIC_READ);
    bool ok = output != INVALID_HANDLE_VALUE && nul != INVALID_HANDLE_VALUE;
    if (ok && ready) ok = SetConsoleOutputCP(GetACP()) != FALSE;
    ok = ok && tools::RunInConsole(command, nul, output) >= 0;
    if (ok) std::fprintf(report, "%s %.1f\n", ready ? "fresh-ready" : "fresh-bare", NowMs() - start);
    for (int i = 0; ok && i < later; ++i) {
        const double again = NowMs();
        ok = tools::RunInConsole(command, nul, output) >= 0;
        if (ok) std::fprintf(report, "existing %.1f\n", NowMs() - again);
    }
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (tools::IsHoldCommand(argc, argv)) return tools::Hold(argv);
    if (argc < 5) return 2;
    const int rounds = std::atoi(argv[2]);
    const int later = std::atoi(argv[3]);
    std::string command;
    for (int i = 4; i < argc; ++i) command += (i > 4 ? " " : "") + std::string(argv[i]);
    FILE* report = std::fopen(argv[1], "w");
    if (report == nullptr) return 3;
    // Like the IDE: no console of its own.
    FreeConsole();
    int failed = 0;
    for (int i = 0; i < rounds; ++i) {
        if (!Round(command, i % 2 == 0, later, report)) ++failed;
        std::fflush(report);
    }
    std::fclose(report);
    return failed == 0 ? 0 : 4;
}
