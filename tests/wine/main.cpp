// The Wine tests' entry: GoogleTest, then an exit that skips the C runtime's teardown.
//
// API oddity: under Wine a statically linked MinGW program now and then crashes while it tears down
// (static destructors, thread-local cleanup) after its tests have passed and printed their verdict,
// seen about once in 600 test processes. Nothing of the add-in runs then, but ctest reads the crash
// as a failed test. The verdict is final once RUN_ALL_TESTS returns, so the process ends there with
// it, output flushed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
