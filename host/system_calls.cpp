// The real system calls behind the fault-injection table.
#include "host/system_calls.h"

namespace zivrel {
namespace {

HANDLE WINAPI OpenConsoleOutput() {
    // API oddity: GetStdHandle may still name the handles the host was started with (a pipe, a file)
    // after AttachConsole; "CONOUT$" always names the attached console's active screen buffer.
    return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

}  // namespace

SystemCalls& System() {
    // Made on first use: the fault-injection module of the test build may change it while the library
    // is still being initialised.
    static SystemCalls calls = {
        AttachConsole,
        OpenConsoleOutput,
        GetConsoleScreenBufferInfo,
        CreateProcessA,
        SetCurrentDirectoryA,
        ReadConsoleOutputW,
        WriteConsoleOutputAttribute,
        SetConsoleScreenBufferSize,
        FillConsoleOutputCharacterA,
        FillConsoleOutputAttribute,
        SetConsoleCursorPosition,
        GetConsoleProcessList,
        AssignProcessToJobObject,
    };
    return calls;
}

}  // namespace zivrel
