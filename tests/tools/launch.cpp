// Runs a command in a fresh console without a window and waits for it: a console of a chosen size with
// nobody looking at it, to measure a program's own speed against. The size is set from inside the
// console (SetConsoleScreenBufferSize: a new console may ignore the size asked at its start, as Wine's
// does) and read back before the command starts; a console that is not the size asked runs nothing.
// Prints "console COLUMNSxROWS", the size the command runs in, on its own standard output.
// Usage: launch COLUMNS ROWS COMMAND...   (0 0 for the console's default size)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hidden_console.h"

namespace {

// The line goes to the output this program was started with, not to the console it attaches to.
void Say(HANDLE to, const std::string& text) {
    DWORD written = 0;
    if (to != nullptr && to != INVALID_HANDLE_VALUE)
        WriteFile(to, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (tools::IsHoldCommand(argc, argv)) return tools::Hold(argv);
    if (argc < 4) return 2;
    const int columns = std::atoi(argv[1]);
    const int rows = std::atoi(argv[2]);
    std::string command;
    for (int i = 3; i < argc; ++i) command += (i > 3 ? " \"" : "\"") + std::string(argv[i]) + "\"";
    const HANDLE report = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE report_error = GetStdHandle(STD_ERROR_HANDLE);
    FreeConsole();
    tools::HiddenConsole console;
    if (!console.Open()) {
        Say(report_error, "launch: no console\n");
        return 3;
    }
    const HANDLE output = tools::OpenInheritable("CONOUT$", GENERIC_READ | GENERIC_WRITE);
    const HANDLE input = tools::OpenInheritable("CONIN$", GENERIC_READ | GENERIC_WRITE);
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (output == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE) {
        Say(report_error, "launch: no console handles\n");
        return 3;
    }
    if (columns > 0 && rows > 0) {
        SetConsoleScreenBufferSize(output, COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)});
    }
    if (!GetConsoleScreenBufferInfo(output, &info)) {
        Say(report_error, "launch: the console's size cannot be read\n");
        return 3;
    }
    const std::string size = std::to_string(info.dwSize.X) + "x" + std::to_string(info.dwSize.Y);
    if (columns > 0 && rows > 0 && (info.dwSize.X != columns || info.dwSize.Y != rows)) {
        Say(report_error, "launch: the console is " + size + ", not the " + std::to_string(columns) + "x" +
                              std::to_string(rows) + " asked; nothing run\n");
        return 4;
    }
    Say(report, "console " + size + "\n");
    const int code = tools::RunInConsole(command, input, output);
    CloseHandle(output);
    CloseHandle(input);
    return code < 0 ? 3 : code;
}
