// Measures what the follower's console calls cost, in the console it runs in (start it through
// launch.exe for a console of a chosen size): the buffer is filled with 60-character rows, then each
// kind of call is timed over many calls. Writes one line per call kind to the result file:
// "<name> <calls> <microseconds per call>".
// Usage: read_cost RESULT_FILE [CALLS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Gives a time in microseconds from an arbitrary start, so only differences between two results
// mean anything. The multiplication is done in double, where a large counter times 1e6 cannot
// overflow as a 64-bit integer could: 25,000 ticks at 10,000,000 per second give 2500.
double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int calls = argc > 2 ? std::atoi(argv[2]) : 50;
    // CONOUT$ reaches the console's active screen buffer even when standard output is redirected;
    // the read access is needed by the calls that read cells back.
    const HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (out == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(out, &info)) return 3;
    const SHORT width = info.dwSize.X;
    const SHORT height = info.dwSize.Y;
    std::string text;
    // Ten rows more than the buffer holds, so it scrolls and ends up filled wherever the cursor
    // stood. A two-digit row is 4 + 2 + 1 + 53 = 60 characters.
    for (int k = 0; k < height + 10; ++k) text += "row " + std::to_string(k) + " " + std::string(53, 'x') + "\n";
    DWORD done = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);

    FILE* result = std::fopen(argv[1], "w");
    if (result == nullptr) return 4;
    // Sized for the whole buffer and allocated once, so that no timed call pays for them.
    std::vector<char> chars(static_cast<std::size_t>(width) * height);
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width) * height);
    std::vector<char> ansi(static_cast<std::size_t>(width) * 4 + 1);
    // Prints the mean over all calls. The second clock reading is an argument of fprintf, so it is
    // taken before the line is written and the file output is not counted.
    const auto time = [&](const char* name, auto call) {
        const double start = Now();
        for (int i = 0; i < calls; ++i) call();
        std::fprintf(result, "%s %d %.1f\n", name, calls, (Now() - start) / calls);
    };
    // Reads the bottom rows as one run of characters from column 0: for 180 rows of 300 it starts
    // at row 120.
    const auto read_a = [&](SHORT rows) {
        DWORD read = 0;
        ReadConsoleOutputCharacterA(out, chars.data(), static_cast<DWORD>(width) * rows,
                                    COORD{0, static_cast<SHORT>(height - rows)}, &read);
    };
    const auto read_w = [&](SHORT rows, bool convert) {
        // The rectangle's right and bottom edges are inclusive, hence the - 1.
        SMALL_RECT region = {0, static_cast<SHORT>(height - rows), static_cast<SHORT>(width - 1),
                             static_cast<SHORT>(height - 1)};
        ReadConsoleOutputW(out, cells.data(), COORD{width, rows}, COORD{0, 0}, &region);
        if (!convert) return;
        std::wstring wide;
        for (int r = 0; r < rows; ++r) {
            wide.clear();
            for (int c = 0; c < width; ++c) {
                const CHAR_INFO& cell = cells[static_cast<std::size_t>(r) * width + c];
                // A double-width character fills two cells; skipping the trailing one keeps it
                // from being converted twice.
                if ((cell.Attributes & COMMON_LVB_TRAILING_BYTE) == 0) wide.push_back(cell.Char.UnicodeChar);
            }
            WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(),
                                static_cast<int>(ansi.size()), nullptr, nullptr);
        }
    };
    const SHORT look = height < 180 ? height : 180;
    time("characters-A-whole", [&] { read_a(height); });
    time("cells-W-whole", [&] { read_w(height, false); });
    time("cells-W-whole-converted", [&] { read_w(height, true); });
    time("characters-A-180-rows", [&] { read_a(look); });
    time("cells-W-180-rows-converted", [&] { read_w(look, true); });
    const WORD mark[4] = {0x1401, 0x1402, 0x1403, 0x14A5};
    // Changes the attributes of the last four cells in the second-to-last row and leaves their
    // text alone.
    time("attributes-write-4", [&] {
        DWORD written = 0;
        WriteConsoleOutputAttribute(out, mark, 4, COORD{static_cast<SHORT>(width - 4), static_cast<SHORT>(height - 2)},
                                    &written);
    });
    time("geometry", [&] { GetConsoleScreenBufferInfo(out, &info); });
    std::fclose(result);
    CloseHandle(out);
    return 0;
}
