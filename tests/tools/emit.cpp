// A console program that tests run as a build command: it prints, sleeps and starts children on cue.
// Usage: emit ACTION... where each action is one of
//   lines N             print N lines "line <i>" (i from 1)
//   named N PREFIX      print N lines "PREFIX<i>"
//   text STRING         print STRING and a line break
//   long N              print one line of N characters
//   longs N LENGTH      print N lines of LENGTH characters, "<i>:" and then letters from 'a' on
//   bytes               print a line holding bytes 1-31 (but 10 and 13) and 128-255
//   file PATH           print the lines of a text file
//   raw PATH            the same, each line one WriteFile of its bytes to the standard output, past the
//                       C runtime (Wine's converts the bytes of a console stream as Latin-1 characters,
//                       which loses 0x80-0x9F of code page 1252; a program on Windows writes the bytes)
//   sleep MS            wait
//   pidfile PATH        write this process's id to PATH
//   stamp PATH          write the system clock, in microseconds since 1601, to PATH
//   spawn ARG... [--]   start "emit ARG..." as a child (the arguments up to "--" or the end) and go on
//   detach ARG... [--]  the same, but the child runs outside this console (no console of its own)
//   breakaway ARG... [--]  the same as spawn, asking to leave the job (CREATE_BREAKAWAY_FROM_JOB),
//                       and print "breakaway started" or "breakaway refused <error>"
//   paced N MS PREFIX   print N lines "PREFIX<i>", each followed by a pause of MS
//   stamped N MS        print N lines "stamp <i> <us>", <us> the system clock when printed, MS apart
//   nonl STRING         print STRING without a line break
//   attr HEX            set the colour of what is printed next (SetConsoleTextAttribute)
//   cls                 clear the buffer and put the cursor home, as cmd's `cls` does
//   region N MS PREFIX  print N lines "PREFIX<i>" MS apart into a region of 10 rows above a status row,
//                       scrolling the region up one row with ScrollConsoleScreenBuffer for each
//   otherbuffer N MS    make another screen buffer the active one for MS, N lines printed to it
//   osc                 print two rows that start with an operating-system command ended by BEL
//   fan N MS PREFIX     start N children in this console, each waiting MS and then printing "PREFIX<i>",
//                       and go on without waiting for them
//   inherited NAME      print "NAME inherited" when the handle whose value the environment variable NAME
//                       holds is an open pipe in this process, else "NAME not inherited"
//   ask                 read one line from standard input and print "answer <line>" ("answer" at its end)
//   getch               read one key from the console itself (_getch, not standard input), then print
//                       "key <code>"
//   burst N PREFIX      print N lines "PREFIX<i>" in one write (as `make -O` flushes a target, or `type`)
//   repeat N TEXT       print N lines TEXT, one write each, as fast as it can
//   chunked N LENGTH CHUNK PREFIX  print N lines of LENGTH characters, "PREFIX" and then <i> padded
//                       with zeros to fill it, each ended by "\r\n", in writes of CHUNK bytes back to back
//                       (rows cut across writes), as `make -O` copies a target's held output
//   up N, down N        move the cursor N rows up or down (to the row's start), printing nothing
//   periodic FROM N PERIOD  print rows FROM .. FROM+N-1, one write each: row i is "tick <i>" when i
//                       ends in 99, else "file <i mod PERIOD>.c" (text that repeats with the period)
//   periodicburst FROM N PERIOD  the same rows in one write
//   screen N MS PREFIX  save the buffer and the cursor, print N lines "PREFIX<i>", wait MS, put the
//                       buffer and the cursor back (as a full-screen program does when it ends)
//   progress N MS PREFIX  print "PREFIX0%", then N times, MS apart, ESC[1A ESC[K and "PREFIX<i>%" on
//                       the row above the cursor (a progress line redrawn in place; the console's
//                       terminal sequences are turned on first)
//   utf8 N              print N lines "gr\xc3\xbcn caf\xc3\xa9 <i>" as raw UTF-8 bytes
//   resize COLUMNS ROWS make the console's buffer this size (what `mode con` does), then print its
//                       size as "size <columns>x<rows>"
//   size                print the console's buffer size as "size <columns>x<rows>"
//   sizeto PATH         write it to PATH instead (for a console whose rows nobody reads)
//   steady N MS PREFIX  print N lines "PREFIX<i>" spread evenly over MS milliseconds
//   indexed N MS BASE   take the first of BASE.1, BASE.2, ... not there yet (say BASE.k), then print N
//                       lines "b<k>-row<i>", MS apart, and after each one append "<i>" and a line break
//                       to BASE.k: whatever the file holds had been printed when it was written. The
//                       file starts with "start <us>" and ends with "end <us>" (the system clock in
//                       microseconds since 1601, before the first row and after the last)
#include <windows.h>

#include <conio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // One write per line, as compilers print: a C runtime may otherwise send an unbuffered console
    // stream out a character at a time (Wine's does), or a whole buffer of lines at once.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    for (int i = 1; i < argc; ++i) {
        const std::string action = argv[i];
        if (action == "lines" && i + 1 < argc) {
            const int n = std::atoi(argv[++i]);
            for (int k = 1; k <= n; ++k) {
                std::printf("line %d\n", k);
                std::fflush(stdout);
            }
        } else if (action == "named" && i + 2 < argc) {
            const int n = std::atoi(argv[++i]);
            const char* prefix = argv[++i];
            for (int k = 1; k <= n; ++k) {
                std::printf("%s%d\n", prefix, k);
                std::fflush(stdout);
            }
        } else if (action == "text" && i + 1 < argc) {
            std::printf("%s\n", argv[++i]);
        } else if (action == "long" && i + 1 < argc) {
            const int n = std::atoi(argv[++i]);
            for (int k = 0; k < n; ++k) std::putchar('a' + k % 26);
            std::putchar('\n');
        } else if (action == "longs" && i + 2 < argc) {
            const int n = std::atoi(argv[++i]);
            const int length = std::atoi(argv[++i]);
            for (int k = 1; k <= n; ++k) {
                std::string line = std::to_string(k) + ":";
                for (int c = 0; static_cast<int>(line.size()) < length; ++c) line += static_cast<char>('a' + (k + c) % 26);
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
            }
        } else if (action == "bytes") {
            for (int b = 1; b < 256; ++b) {
                if (b == 10 || b == 13 || (b >= 32 && b < 128)) continue;
                std::putchar(b);
            }
            std::putchar('\n');
        } else if (action == "file" && i + 1 < argc) {
            if (FILE* f = std::fopen(argv[++i], "rb")) {
                char buffer[4096];
                std::size_t n;
                while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) std::fwrite(buffer, 1, n, stdout);
                std::fclose(f);
            }
        } else if (action == "raw" && i + 1 < argc) {
            std::fflush(stdout);
            if (FILE* f = std::fopen(argv[++i], "rb")) {
                const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
                std::string line;
                for (int c = std::fgetc(f);; c = std::fgetc(f)) {
                    if (c != EOF) line += static_cast<char>(c);
                    if ((c == '\n' || c == EOF) && !line.empty()) {
                        DWORD written = 0;
                        WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
                        line.clear();
                    }
                    if (c == EOF) break;
                }
                std::fclose(f);
            }
        } else if (action == "sleep" && i + 1 < argc) {
            std::fflush(stdout);
            Sleep(static_cast<DWORD>(std::atoi(argv[++i])));
        } else if (action == "pidfile" && i + 1 < argc) {
            if (FILE* f = std::fopen(argv[++i], "w")) {
                std::fprintf(f, "%lu\n", GetCurrentProcessId());
                std::fclose(f);
            }
        } else if (action == "stamp" && i + 1 < argc) {
            std::fflush(stdout);
            FILETIME now;
            GetSystemTimePreciseAsFileTime(&now);
            const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
            if (FILE* f = std::fopen(argv[++i], "w")) {
                std::fprintf(f, "%llu\n", ticks / 10);
                std::fclose(f);
            }
        } else if (action == "paced" && i + 3 < argc) {
            const int n = std::atoi(argv[++i]);
            const DWORD pause = static_cast<DWORD>(std::atoi(argv[++i]));
            const char* prefix = argv[++i];
            for (int k = 1; k <= n; ++k) {
                std::printf("%s%d\n", prefix, k);
                std::fflush(stdout);
                Sleep(pause);
            }
        } else if (action == "stamped" && i + 2 < argc) {
            const int n = std::atoi(argv[++i]);
            const DWORD pause = static_cast<DWORD>(std::atoi(argv[++i]));
            for (int k = 1; k <= n; ++k) {
                FILETIME now;
                GetSystemTimePreciseAsFileTime(&now);
                const unsigned long long ticks =
                    (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
                std::printf("stamp %d %llu\n", k, ticks / 10);
                std::fflush(stdout);
                if (pause > 0) Sleep(pause);
            }
        } else if (action == "steady" && i + 3 < argc) {
            const int n = std::atoi(argv[++i]);
            const ULONGLONG span = static_cast<ULONGLONG>(std::atoi(argv[++i]));
            const char* prefix = argv[++i];
            const ULONGLONG start = GetTickCount64();
            for (int k = 1; k <= n; ++k) {
                const ULONGLONG due = start + span * static_cast<ULONGLONG>(k - 1) / static_cast<ULONGLONG>(n);
                while (GetTickCount64() < due) Sleep(1);
                std::printf("%s%d\n", prefix, k);
                std::fflush(stdout);
            }
        } else if (action == "indexed" && i + 3 < argc) {
            const int n = std::atoi(argv[++i]);
            const DWORD pause = static_cast<DWORD>(std::atoi(argv[++i]));
            const std::string base = argv[++i];
            HANDLE index = INVALID_HANDLE_VALUE;
            int k = 0;
            while (index == INVALID_HANDLE_VALUE && k < 100000) {
                const std::string name = base + "." + std::to_string(++k);
                index = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr);
                if (index == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
            }
            if (index == INVALID_HANDLE_VALUE) return 3;
            const auto clock_line = [index](const char* what) {
                FILETIME now;
                GetSystemTimePreciseAsFileTime(&now);
                const unsigned long long ticks =
                    (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
                const std::string line = std::string(what) + " " + std::to_string(ticks / 10) + "\n";
                DWORD written = 0;
                WriteFile(index, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            };
            clock_line("start");
            for (int r = 1; r <= n; ++r) {
                std::printf("b%d-row%d\n", k, r);
                std::fflush(stdout);
                const std::string line = std::to_string(r) + "\n";
                DWORD written = 0;
                WriteFile(index, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
                if (pause > 0) Sleep(pause);
            }
            clock_line("end");
            CloseHandle(index);
        } else if (action == "burst" && i + 2 < argc) {
            const int n = std::atoi(argv[++i]);
            const std::string prefix = argv[++i];
            std::string text;
            for (int k = 1; k <= n; ++k) text += prefix + std::to_string(k) + "\n";
            std::fflush(stdout);
            DWORD written = 0;
            WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        } else if (action == "chunked" && i + 4 < argc) {
            const int n = std::atoi(argv[++i]);
            const std::size_t length = static_cast<std::size_t>(std::atoi(argv[++i]));
            const std::size_t chunk = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
            const std::string prefix = argv[++i];
            std::string text;
            for (int k = 1; k <= n; ++k) {
                const std::string number = std::to_string(k);
                text += prefix;
                if (prefix.size() + number.size() < length) text.append(length - prefix.size() - number.size(), '0');
                text += number + "\r\n";
            }
            std::fflush(stdout);
            const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
            for (std::size_t at = 0; at < text.size(); at += chunk) {
                DWORD written = 0;
                WriteFile(out, text.data() + at, static_cast<DWORD>(std::min(chunk, text.size() - at)), &written, nullptr);
            }
        } else if (action == "repeat" && i + 2 < argc) {
            const int n = std::atoi(argv[++i]);
            const char* text = argv[++i];
            for (int k = 1; k <= n; ++k) {
                std::printf("%s\n", text);
                std::fflush(stdout);
            }
        } else if ((action == "periodic" || action == "periodicburst") && i + 3 < argc) {
            const long from = std::atol(argv[++i]);
            const long n = std::atol(argv[++i]);
            const long period = std::max(1L, std::atol(argv[++i]));
            std::fflush(stdout);
            std::string text;
            const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
            for (long k = from; k < from + n; ++k) {
                text += k % 100 == 99 ? "tick " + std::to_string(k) + "\n" : "file " + std::to_string(k % period) + ".c\n";
                if (action == "periodic") {
                    DWORD written = 0;
                    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
                    text.clear();
                }
            }
            DWORD written = 0;
            if (!text.empty()) WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        } else if (action == "screen" && i + 3 < argc) {
            const int n = std::atoi(argv[++i]);
            const DWORD pause = static_cast<DWORD>(std::atoi(argv[++i]));
            const char* prefix = argv[++i];
            std::fflush(stdout);
            const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
            CONSOLE_SCREEN_BUFFER_INFO info;
            if (!GetConsoleScreenBufferInfo(out, &info)) continue;
            // Read and written back in bands of rows, each well inside what one call may move.
            const SHORT width = info.dwSize.X;
            const SHORT height = info.dwSize.Y;
            const SHORT band = 32;
            std::vector<CHAR_INFO> saved(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            for (SHORT top = 0; top < height; top = static_cast<SHORT>(top + band)) {
                const SHORT rows = static_cast<SHORT>(std::min<int>(band, height - top));
                SMALL_RECT rect = {0, top, static_cast<SHORT>(width - 1), static_cast<SHORT>(top + rows - 1)};
                ReadConsoleOutputA(out, saved.data() + static_cast<std::size_t>(top) * static_cast<std::size_t>(width), COORD{width, rows},
                                   COORD{0, 0}, &rect);
            }
            for (int k = 1; k <= n; ++k) {
                std::printf("%s%d\n", prefix, k);
                std::fflush(stdout);
            }
            Sleep(pause);
            for (SHORT top = 0; top < height; top = static_cast<SHORT>(top + band)) {
                const SHORT rows = static_cast<SHORT>(std::min<int>(band, height - top));
                SMALL_RECT rect = {0, top, static_cast<SHORT>(width - 1), static_cast<SHORT>(top + rows - 1)};
                WriteConsoleOutputA(out, saved.data() + static_cast<std::size_t>(top) * static_cast<std::size_t>(width), COORD{width, rows},
                                    COORD{0, 0}, &rect);
            }
            SetConsoleCursorPosition(out, info.dwCursorPosition);
        } else if ((action == "up" || action == "down") && i + 1 < argc) {
            const int n = std::atoi(argv[++i]);
            std::fflush(stdout);
            const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
            CONSOLE_SCREEN_BUFFER_INFO info;
            if (GetConsoleScreenBufferInfo(out, &info)) {
                const int row = info.dwCursorPosition.Y + (action == "up" ? -n : n);
                SetConsoleCursorPosition(out, COORD{0, static_cast<SHORT>(row < 0 ? 0 : row)});
            }
        } else if (action == "progress" && i + 3 < argc) {
            const int n = std::atoi(argv[++i]);
            const DWORD pause = static_cast<DWORD>(std::atoi(argv[++i]));
            const char* prefix = argv[++i];
            std::fflush(stdout);
            const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
            DWORD mode = 0;
            if (GetConsoleMode(out, &mode)) SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | 0x0004);  // VT processing
            std::printf("%s0%%\n", prefix);
            std::fflush(stdout);
            for (int k = 1; k <= n; ++k) {
                if (pause > 0) Sleep(pause);
                std::printf("\x1b[1A\x1b[K%s%d%%\n", prefix, k);
                std::fflush(stdout);
            }
        } else if (action == "utf8" && i + 1 < argc) {
            const int n = std::atoi(argv[++i]);
            std::fflush(stdout);
            for (int k = 1; k <= n; ++k) {
                const std::string line = "gr\xc3\xbcn caf\xc3\xa9 " + std::to_string(k) + "\n";
                DWORD written = 0;
                WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            }
        } else if (action == "resize" && i + 2 < argc) {
            const SHORT columns = static_cast<SHORT>(std::atoi(argv[++i]));
            const SHORT rows = static_cast<SHORT>(std::atoi(argv[++i]));
            std::fflush(stdout);
            SetConsoleScreenBufferSize(GetStdHandle(STD_OUTPUT_HANDLE), COORD{columns, rows});
            CONSOLE_SCREEN_BUFFER_INFO info;
            if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
                std::printf("size %dx%d\n", info.dwSize.X, info.dwSize.Y);
            }
        } else if (action == "size" || (action == "sizeto" && i + 1 < argc)) {
            CONSOLE_SCREEN_BUFFER_INFO info;
            FILE* to = action == "sizeto" ? std::fopen(argv[++i], "w") : stdout;
            if (to != nullptr && GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
                std::fprintf(to, "size %dx%d\n", info.dwSize.X, info.dwSize.Y);
            }
            if (to != nullptr && to != stdout) std::fclose(to);
        } else if (action == "attr" && i + 1 < argc) {
            std::fflush(stdout);
            SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), static_cast<WORD>(std::strtoul(argv[++i], nullptr, 16)));
        } else if (action == "cls") {
            std::fflush(stdout);
            const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
            CONSOLE_SCREEN_BUFFER_INFO info;
            if (GetConsoleScreenBufferInfo(out, &info)) {
                DWORD done = 0;
                const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
                FillConsoleOutputCharacterA(out, ' ', cells, COORD{0, 0}, &done);
                FillConsoleOutputAttribute(out, info.wAttributes, cells, COORD{0, 0}, &done);
                SetConsoleCursorPosition(out, COORD{0, 0});
            }
        } else if (action == "region" && i + 3 < argc) {
            // A log region of 10 rows above a status row, each new row brought in by scrolling the
            // region up one row (ScrollConsoleScreenBuffer); the cursor stays below the status row.
            const int n = std::atoi(argv[++i]);
            const DWORD pause = static_cast<DWORD>(std::atoi(argv[++i]));
            const char* prefix = argv[++i];
            for (int k = 0; k < 12; ++k) std::printf("\n");
            std::fflush(stdout);
            const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
            CONSOLE_SCREEN_BUFFER_INFO info;
            if (!GetConsoleScreenBufferInfo(out, &info)) continue;
            const SHORT status = static_cast<SHORT>(info.dwCursorPosition.Y - 1);
            const SHORT bottom = static_cast<SHORT>(status - 1);
            const SHORT top = static_cast<SHORT>(bottom - 9);
            const SMALL_RECT region = {0, top, static_cast<SHORT>(info.dwSize.X - 1), bottom};
            CHAR_INFO blank;
            blank.Char.AsciiChar = ' ';
            blank.Attributes = info.wAttributes;
            for (int k = 1; k <= n; ++k) {
                const SMALL_RECT moved = {0, static_cast<SHORT>(top + 1), static_cast<SHORT>(info.dwSize.X - 1), bottom};
                ScrollConsoleScreenBufferA(out, &moved, &region, COORD{0, top}, &blank);
                char row[64];
                const int length = std::snprintf(row, sizeof row, "%s%d", prefix, k);
                DWORD done = 0;
                FillConsoleOutputCharacterA(out, ' ', static_cast<DWORD>(info.dwSize.X), COORD{0, bottom}, &done);
                WriteConsoleOutputCharacterA(out, row, static_cast<DWORD>(length), COORD{0, bottom}, &done);
                const int status_length = std::snprintf(row, sizeof row, "status %d of %d", k, n);
                FillConsoleOutputCharacterA(out, ' ', static_cast<DWORD>(info.dwSize.X), COORD{0, status}, &done);
                WriteConsoleOutputCharacterA(out, row, static_cast<DWORD>(status_length), COORD{0, status}, &done);
                Sleep(pause);
            }
        } else if (action == "otherbuffer" && i + 2 < argc) {
            // Another screen buffer made the active one for MS milliseconds, N lines printed to it.
            const int n = std::atoi(argv[++i]);
            const DWORD pause = static_cast<DWORD>(std::atoi(argv[++i]));
            std::fflush(stdout);
            const HANDLE original = GetStdHandle(STD_OUTPUT_HANDLE);
            const HANDLE other = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                           CONSOLE_TEXTMODE_BUFFER, nullptr);
            if (other == INVALID_HANDLE_VALUE) continue;
            SetConsoleActiveScreenBuffer(other);
            for (int k = 1; k <= n; ++k) {
                char row[32];
                const int length = std::snprintf(row, sizeof row, "hidden %d\n", k);
                DWORD done = 0;
                WriteConsoleA(other, row, static_cast<DWORD>(length), &done, nullptr);
            }
            Sleep(pause);
            SetConsoleActiveScreenBuffer(original);
            CloseHandle(other);
        } else if (action == "osc") {
            // Operating-system commands ended by BEL, which the console does not store.
            std::fflush(stdout);
            const char rows[] = "\x1b]0;building\x07main.c:3: error: x\n\x1b]9;4;1;50\x07main.c:4: error: y\n";
            DWORD done = 0;
            WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), rows, sizeof rows - 1, &done, nullptr);
        } else if (action == "nonl" && i + 1 < argc) {
            std::fputs(argv[++i], stdout);
        } else if (action == "fan" && i + 3 < argc) {
            const int n = std::atoi(argv[++i]);
            const std::string pause = argv[++i];
            const std::string prefix = argv[++i];
            for (int k = 1; k <= n; ++k) {
                std::string command = "\"" + std::string(argv[0]) + "\" sleep " + pause + " text " + prefix + std::to_string(k);
                STARTUPINFOA startup = {};
                startup.cb = sizeof startup;
                PROCESS_INFORMATION info = {};
                if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
                    CloseHandle(info.hThread);
                    CloseHandle(info.hProcess);
                }
            }
        } else if (action == "inherited" && i + 1 < argc) {
            const char* name = argv[++i];
            char value[32] = {};
            const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
            const HANDLE handle = n > 0 && n < sizeof value ? reinterpret_cast<HANDLE>(std::strtoul(value, nullptr, 10)) : nullptr;
            DWORD flags = 0;
            const bool open = handle != nullptr && GetHandleInformation(handle, &flags) && GetFileType(handle) == FILE_TYPE_PIPE;
            std::printf("%s %s\n", name, open ? "inherited" : "not inherited");
        } else if (action == "getch") {
            std::fflush(stdout);
            const int key = _getch();
            std::printf("key %d\n", key);
        } else if (action == "ask") {
            char line[256] = {};
            if (std::fgets(line, sizeof line, stdin) != nullptr) {
                line[std::strcspn(line, "\r\n")] = '\0';
                std::printf("answer %s\n", line);
            } else {
                std::printf("answer at its end\n");
            }
        } else if (action == "spawn" || action == "detach" || action == "breakaway") {
            const DWORD flags = action == "detach" ? DETACHED_PROCESS : action == "breakaway" ? CREATE_BREAKAWAY_FROM_JOB : 0;
            std::string command = "\"" + std::string(argv[0]) + "\"";
            int k = i + 1;
            for (; k < argc && std::strcmp(argv[k], "--") != 0; ++k) command += " \"" + std::string(argv[k]) + "\"";
            i = k;
            STARTUPINFOA startup = {};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION info = {};
            const bool started =
                CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &info) != FALSE;
            if (action == "breakaway") {
                if (started) std::printf("breakaway started\n");
                else std::printf("breakaway refused %lu\n", GetLastError());
            }
            if (started) {
                CloseHandle(info.hThread);
                CloseHandle(info.hProcess);
            }
        }
        std::fflush(stdout);
    }
    return 0;
}
