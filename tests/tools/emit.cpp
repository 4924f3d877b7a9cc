// A console program that tests run as a build command: it prints, sleeps and starts children on cue.
// Usage: emit ACTION... where each action is a name from kActions (below: its arguments and what it
// does) followed by its arguments. A word that names no action is passed over, and so is an action's
// name when the command line ends before its arguments do (the words after it are then read as actions).
#include <windows.h>

#include <conio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The words after an action's name that are its arguments.
struct Args {
    // Points into argv just past the action's name. Nothing is copied, and argv outlives every
    // action.
    char** words;
    int count;
    const char* self;  // this program, for the children it starts

    // k is not checked against count. main runs an action with a fixed number of arguments only
    // when that many words follow it, so an action may index freely below the number its row in
    // kActions declares.
    const char* operator[](int k) const { return words[k]; }
    // atoi gives 0 for a word that is not a number, so a count read this way makes the loops that
    // run up to it print nothing.
    int Int(int k) const { return std::atoi(words[k]); }
    DWORD Ms(int k) const { return static_cast<DWORD>(std::atoi(words[k])); }
};

// The system clock in microseconds since 1601.
unsigned long long ClockUs() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // A FILETIME counts steps of 100 nanoseconds, ten to the microsecond.
    return ticks / 10;
}

// Goes straight to the handle, past stdout's buffer and without turning "\n" into "\r\n". Text
// still held by stdout would come out after these bytes, so an action that writes to the console
// this way flushes stdout first.
void WriteBytes(HANDLE file, const char* data, std::size_t size) {
    DWORD written = 0;
    WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
}
void WriteBytes(HANDLE file, const std::string& text) { WriteBytes(file, text.data(), text.size()); }

// The handle belongs to the process, so callers must not close it.
HANDLE Out() { return GetStdHandle(STD_OUTPUT_HANDLE); }

// Starts command in this console (or as flags say), not waiting for it; false when it cannot start,
// with the thread's last error saying why.
bool Start(std::string command, DWORD flags) {
    // command is taken by value because CreateProcessA wants a pointer to writable characters, and
    // this copy is the function's own.
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // With no application name given, the program is the first word of command, which is why
    // callers put it in quotes. FALSE keeps this process's inheritable handles out of the child.
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &info)) {
        return false;
    }
    // Closing the two handles does not end the child; it only gives up this process's hold on it.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

// "emit ARG..." for the words of args, each quoted.
std::string ChildCommand(const Args& args) {
    // The quotes keep a word with spaces in one piece: for the words sleep, 50, text and "a b" the
    // child gets exactly these four as its arguments.
    std::string command = "\"" + std::string(args.self) + "\"";
    for (int k = 0; k < args.count; ++k) command += " \"" + std::string(args[k]) + "\"";
    return command;
}

// --- The actions.

void Lines(const Args& a) {
    const int n = a.Int(0);
    for (int k = 1; k <= n; ++k) {
        std::printf("line %d\n", k);
        // main makes stdout fully buffered, so without a flush here all the lines would leave
        // together when the buffer fills or the action ends. The flush makes each line a write of
        // its own.
        std::fflush(stdout);
    }
}

// PREFIX is passed as data to %s, so a percent sign in it prints as itself.
void Named(const Args& a) {
    const int n = a.Int(0);
    const char* prefix = a[1];
    for (int k = 1; k <= n; ++k) {
        std::printf("%s%d\n", prefix, k);
        std::fflush(stdout);
    }
}

void Text(const Args& a) { std::printf("%s\n", a[0]); }

void Long(const Args& a) {
    const int n = a.Int(0);
    // The alphabet starts over after 'z': N of 28 prints a to z and then "ab". N of 0 leaves just
    // the line break.
    for (int k = 0; k < n; ++k) std::putchar('a' + k % 26);
    std::putchar('\n');
}

void Longs(const Args& a) {
    const int n = a.Int(0);
    const int length = a.Int(1);
    for (int k = 1; k <= n; ++k) {
        std::string line = std::to_string(k) + ":";
        // LENGTH counts the number and the colon too, and the first letter moves on with k, so
        // neighbouring lines differ: for LENGTH 6 the first two are "1:bcde" and "2:cdef". When
        // "<i>:" alone is already that long it is printed whole, without letters.
        for (int c = 0; static_cast<int>(line.size()) < length; ++c) line += static_cast<char>('a' + (k + c) % 26);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
}

void Bytes(const Args&) {
    for (int b = 1; b < 256; ++b) {
        // Leaves out the two line-break bytes and 32 to 127, so 157 bytes remain: 29 control bytes
        // and the 128 high ones. Byte 0 is never reached.
        if (b == 10 || b == 13 || (b >= 32 && b < 128)) continue;
        std::putchar(b);
    }
    std::putchar('\n');
}

// Copies through stdout's buffer, so the output is cut into writes by the buffer and not by line,
// unlike Raw. A file that cannot be opened prints nothing.
void File(const Args& a) {
    if (FILE* f = std::fopen(a[0], "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) std::fwrite(buffer, 1, n, stdout);
        std::fclose(f);
    }
}

void Raw(const Args& a) {
    std::fflush(stdout);
    if (FILE* f = std::fopen(a[0], "rb")) {
        const HANDLE out = Out();
        std::string line;
        // The end of the file is handled inside the loop so that a last line without a line break
        // is still written: "a\nb" gives the writes "a\n" and "b". The check for an empty line
        // avoids an empty write when the file does end in a line break.
        for (int c = std::fgetc(f);; c = std::fgetc(f)) {
            if (c != EOF) line += static_cast<char>(c);
            if ((c == '\n' || c == EOF) && !line.empty()) {
                WriteBytes(out, line);
                line.clear();
            }
            if (c == EOF) break;
        }
        std::fclose(f);
    }
}

void Wait(const Args& a) {
    // Whatever was printed before must be visible during the wait, not after it.
    std::fflush(stdout);
    Sleep(a.Ms(0));
}

// The file is closed before the next action runs, so by then the id is complete in it. An older
// file of that name is replaced.
void PidFile(const Args& a) {
    if (FILE* f = std::fopen(a[0], "w")) {
        std::fprintf(f, "%lu\n", GetCurrentProcessId());
        std::fclose(f);
    }
}

void Stamp(const Args& a) {
    std::fflush(stdout);
    // Read after the flush and before the file is opened: earlier output is out by this time, and
    // the time spent creating the file is not counted.
    const unsigned long long now = ClockUs();
    if (FILE* f = std::fopen(a[0], "w")) {
        std::fprintf(f, "%llu\n", now);
        std::fclose(f);
    }
}

// A child that cannot start is passed over silently. In "spawn sleep 50 text x -- text y" the
// child waits and prints x, while this process goes on to print y at once.
void Spawn(const Args& a) { Start(ChildCommand(a), 0); }

void Detach(const Args& a) { Start(ChildCommand(a), DETACHED_PROCESS); }

void Breakaway(const Args& a) {
    // With this flag CreateProcessA fails when the job does not allow its processes to leave, so
    // the outcome shows whether it does. A start that fails for some other reason is printed as
    // refused too, with its own error number.
    if (Start(ChildCommand(a), CREATE_BREAKAWAY_FROM_JOB)) {
        std::printf("breakaway started\n");
    } else {
        // GetLastError is evaluated before printf runs, so nothing printf does can change the
        // number.
        std::printf("breakaway refused %lu\n", GetLastError());
    }
}

void Paced(const Args& a) {
    const int n = a.Int(0);
    const DWORD pause = a.Ms(1);
    const char* prefix = a[2];
    for (int k = 1; k <= n; ++k) {
        std::printf("%s%d\n", prefix, k);
        std::fflush(stdout);
        // The pause follows the last line as well: 3 lines with MS of 100 take at least 300
        // milliseconds before the next action begins.
        Sleep(pause);
    }
}

void Stamped(const Args& a) {
    const int n = a.Int(0);
    const DWORD pause = a.Ms(1);
    for (int k = 1; k <= n; ++k) {
        // The clock is read before the line is formatted and flushed, so the stamp is never later
        // than the moment the row reaches the console.
        std::printf("stamp %d %llu\n", k, ClockUs());
        std::fflush(stdout);
        // Even Sleep(0) may give up the rest of the time slice, so with MS of 0 it is not called
        // and the lines follow each other as closely as possible.
        if (pause > 0) Sleep(pause);
    }
}

// Nothing is flushed here; main's flush after the action brings the unfinished line out.
void NoLineBreak(const Args& a) { std::fputs(a[0], stdout); }

void Attribute(const Args& a) {
    // The colour applies to characters as they reach the console, so text still in the buffer
    // would be drawn in the new one.
    std::fflush(stdout);
    // The low four bits are the text colour and the next four the background: "1f" is bright white
    // on blue.
    SetConsoleTextAttribute(Out(), static_cast<WORD>(std::strtoul(a[0], nullptr, 16)));
}

void ClearScreen(const Args&) {
    std::fflush(stdout);
    const HANDLE out = Out();
    CONSOLE_SCREEN_BUFFER_INFO info;
    // Fails when standard output is not a console, and then nothing is cleared.
    if (GetConsoleScreenBufferInfo(out, &info)) {
        DWORD done = 0;
        // Counts the whole buffer, including rows scrolled out of the window. One fill runs on
        // from row to row, so a single call from the top left corner covers it all.
        const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        FillConsoleOutputCharacterA(out, ' ', cells, COORD{0, 0}, &done);
        // Filling characters leaves the old colours in place, so the attributes are reset
        // separately, to the current ones.
        FillConsoleOutputAttribute(out, info.wAttributes, cells, COORD{0, 0}, &done);
        SetConsoleCursorPosition(out, COORD{0, 0});
    }
}

// A log region of 10 rows above a status row, each new row brought in by scrolling the region up one
// row (ScrollConsoleScreenBuffer); the cursor stays below the status row.
void Region(const Args& a) {
    const int n = a.Int(0);
    const DWORD pause = a.Ms(1);
    const char* prefix = a[2];
    // Makes room for the ten log rows and the status row, with the cursor below them. Starting at
    // row 0 the cursor ends on row 12, the status row is 11 and the region is rows 1 to 10.
    // Reading the cursor afterwards also gives the right rows when these line breaks scrolled the
    // buffer.
    for (int k = 0; k < 12; ++k) std::printf("\n");
    std::fflush(stdout);
    const HANDLE out = Out();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info)) return;
    const SHORT status = static_cast<SHORT>(info.dwCursorPosition.Y - 1);
    const SHORT bottom = static_cast<SHORT>(status - 1);
    const SHORT top = static_cast<SHORT>(bottom - 9);
    const SMALL_RECT region = {0, top, static_cast<SHORT>(info.dwSize.X - 1), bottom};
    CHAR_INFO blank;
    blank.Char.AsciiChar = ' ';
    blank.Attributes = info.wAttributes;
    for (int k = 1; k <= n; ++k) {
        const SMALL_RECT moved = {0, static_cast<SHORT>(top + 1), static_cast<SHORT>(info.dwSize.X - 1), bottom};
        // Moves all rows of the region but the first up by one, over the oldest row, and fills the
        // freed bottom row with blank. The clip rectangle keeps the status row and everything else
        // outside the region untouched.
        ScrollConsoleScreenBufferA(out, &moved, &region, COORD{0, top}, &blank);
        char row[64];
        const int length = std::snprintf(row, sizeof row, "%s%d", prefix, k);
        DWORD done = 0;
        FillConsoleOutputCharacterA(out, ' ', static_cast<DWORD>(info.dwSize.X), COORD{0, bottom}, &done);
        // Writes into the cells directly, without moving the cursor or scrolling the buffer, so
        // the rows worked out before the loop stay right throughout.
        WriteConsoleOutputCharacterA(out, row, static_cast<DWORD>(length), COORD{0, bottom}, &done);
        const int status_length = std::snprintf(row, sizeof row, "status %d of %d", k, n);
        FillConsoleOutputCharacterA(out, ' ', static_cast<DWORD>(info.dwSize.X), COORD{0, status}, &done);
        WriteConsoleOutputCharacterA(out, row, static_cast<DWORD>(status_length), COORD{0, status}, &done);
        Sleep(pause);
    }
}

// Another screen buffer made the active one for MS milliseconds, N lines printed to it.
void OtherBuffer(const Args& a) {
    const int n = a.Int(0);
    const DWORD pause = a.Ms(1);
    std::fflush(stdout);
    const HANDLE original = Out();
    const HANDLE other = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                   nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (other == INVALID_HANDLE_VALUE) return;
    // Only changes which buffer is shown. Standard output still refers to the original one, so the
    // lines below are written through the new handle and never enter the original buffer.
    SetConsoleActiveScreenBuffer(other);
    for (int k = 1; k <= n; ++k) {
        char row[32];
        const int length = std::snprintf(row, sizeof row, "hidden %d\n", k);
        DWORD done = 0;
        WriteConsoleA(other, row, static_cast<DWORD>(length), &done, nullptr);
    }
    Sleep(pause);
    // The original buffer is shown again before the other one's handle is closed.
    SetConsoleActiveScreenBuffer(original);
    CloseHandle(other);
}

// Operating-system commands ended by BEL, which the console does not store.
void Osc(const Args&) {
    std::fflush(stdout);
    const char rows[] = "\x1b]0;building\x07main.c:3: error: x\n\x1b]9;4;1;50\x07main.c:4: error: y\n";
    // sizeof counts the terminating zero, which must not be written.
    WriteBytes(Out(), rows, sizeof rows - 1);
}

void Fan(const Args& a) {
    const int n = a.Int(0);
    const std::string pause = a[1];
    const std::string prefix = a[2];
    for (int k = 1; k <= n; ++k) {
        // "fan 2 100 x" starts one child with "sleep 100 text x1" and one with "sleep 100 text
        // x2". They wait side by side, so their rows may appear in either order. MS and PREFIX go
        // in without quotes, so each has to be a single word without spaces.
        Start("\"" + std::string(a.self) + "\" sleep " + pause + " text " + prefix + std::to_string(k), 0);
    }
}

void Inherited(const Args& a) {
    const char* name = a[0];
    char value[32] = {};
    // Gives the length without the terminating zero when the value fits, the size needed when it
    // does not, and 0 when the variable is missing or empty. The range check on n below therefore
    // accepts just a complete value.
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    const HANDLE handle =
        n > 0 && n < sizeof value ? reinterpret_cast<HANDLE>(std::strtoul(value, nullptr, 10)) : nullptr;
    DWORD flags = 0;
    // The number may mean nothing in this process, or name some other kind of object here, so it
    // has to be an open handle and a pipe as well.
    const bool open =
        handle != nullptr && GetHandleInformation(handle, &flags) && GetFileType(handle) == FILE_TYPE_PIPE;
    std::printf("%s %s\n", name, open ? "inherited" : "not inherited");
}

void Ask(const Args&) {
    char line[256] = {};
    // Takes at most 255 characters; the rest of a longer line stays in standard input for the next
    // read.
    if (std::fgets(line, sizeof line, stdin) != nullptr) {
        // strcspn gives the full length when there is no line break, so the zero always lands
        // inside the array.
        line[std::strcspn(line, "\r\n")] = '\0';
        std::printf("answer %s\n", line);
    } else {
        std::printf("answer at its end\n");
    }
}

void Key(const Args&) {
    // _getch blocks until a key is pressed, so earlier output has to be out before it.
    std::fflush(stdout);
    const int key = _getch();
    std::printf("key %d\n", key);
}

void Burst(const Args& a) {
    const int n = a.Int(0);
    const std::string prefix = a[1];
    std::string text;
    // All rows are collected first so that the console gets them in a single WriteFile: "burst 2
    // x" writes "x1\nx2\n".
    for (int k = 1; k <= n; ++k) text += prefix + std::to_string(k) + "\n";
    std::fflush(stdout);
    WriteBytes(Out(), text);
}

void Repeat(const Args& a) {
    const int n = a.Int(0);
    const char* text = a[1];
    for (int k = 1; k <= n; ++k) {
        std::printf("%s\n", text);
        std::fflush(stdout);
    }
}

void Chunked(const Args& a) {
    const int n = a.Int(0);
    const std::size_t length = static_cast<std::size_t>(a.Int(1));
    // A chunk of 0 would keep the write loop below from ever advancing.
    const std::size_t chunk = static_cast<std::size_t>(std::max(1, a.Int(2)));
    const std::string prefix = a[3];
    std::string text;
    for (int k = 1; k <= n; ++k) {
        const std::string number = std::to_string(k);
        text += prefix;
        // LENGTH leaves out the "\r\n". For PREFIX "r", LENGTH 6 and k of 12, 6 - 1 - 2 gives
        // three zeros and the row "r00012". The comparison comes first because the sizes are
        // unsigned and the subtraction would wrap around; a row already too long goes without
        // padding.
        if (prefix.size() + number.size() < length) text.append(length - prefix.size() - number.size(), '0');
        text += number + "\r\n";
    }
    std::fflush(stdout);
    const HANDLE out = Out();
    for (std::size_t at = 0; at < text.size(); at += chunk) {
        // The last write takes what is left. Two rows of 6 characters with their line ends are 16
        // bytes, and a CHUNK of 6 cuts them into 6, 6 and 4, so the second row starts inside the
        // second write.
        WriteBytes(out, text.data() + at, std::min(chunk, text.size() - at));
    }
}

void MoveCursor(const Args& a, int direction) {
    const int n = a.Int(0);
    // Pending text would itself move the cursor, so it goes out before the position is read.
    std::fflush(stdout);
    const HANDLE out = Out();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(out, &info)) {
        const int row = info.dwCursorPosition.Y + direction * n;
        // Stops at the top row: from row 3, "up 5" gives -2 and so row 0. A row below the buffer's
        // end is refused by the console, and the cursor stays where it was.
        SetConsoleCursorPosition(out, COORD{0, static_cast<SHORT>(row < 0 ? 0 : row)});
    }
}
void Up(const Args& a) { MoveCursor(a, -1); }
void Down(const Args& a) { MoveCursor(a, 1); }

void PrintPeriodic(const Args& a, bool one_write) {
    const long from = std::atol(a[0]);
    const long n = std::atol(a[1]);
    // At least 1, since the period is a divisor below.
    const long period = std::max(1L, std::atol(a[2]));
    std::fflush(stdout);
    std::string text;
    const HANDLE out = Out();
    for (long k = from; k < from + n; ++k) {
        // With a PERIOD of 7, row 99 is "tick 99" and row 100 is "file 2.c". The tick rows carry
        // the full number, so they stay distinct while the rows between them repeat.
        text += k % 100 == 99 ? "tick " + std::to_string(k) + "\n" : "file " + std::to_string(k % period) + ".c\n";
        if (!one_write) {
            WriteBytes(out, text);
            text.clear();
        }
    }
    // Writes the collected rows of the burst form. When rows are written one at a time text is
    // already empty here.
    if (!text.empty()) WriteBytes(out, text);
}
void Periodic(const Args& a) { PrintPeriodic(a, false); }
void PeriodicBurst(const Args& a) { PrintPeriodic(a, true); }

void Screen(const Args& a) {
    const int n = a.Int(0);
    const DWORD pause = a.Ms(1);
    const char* prefix = a[2];
    std::fflush(stdout);
    const HANDLE out = Out();
    CONSOLE_SCREEN_BUFFER_INFO info;
    // Without a console to save, the action ends before printing any line.
    if (!GetConsoleScreenBufferInfo(out, &info)) return;
    // Read and written back in bands of rows, each well inside what one call may move.
    const SHORT width = info.dwSize.X;
    const SHORT height = info.dwSize.Y;
    const SHORT band = 32;
    // One cell after another, row by row, so a band that starts at row top begins at top * width.
    std::vector<CHAR_INFO> saved(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (SHORT top = 0; top < height; top = static_cast<SHORT>(top + band)) {
        // The last band may be shorter: a height of 300 leaves 12 rows after nine bands of 32.
        const SHORT rows = static_cast<SHORT>(std::min<int>(band, height - top));
        SMALL_RECT rect = {0, top, static_cast<SHORT>(width - 1), static_cast<SHORT>(top + rows - 1)};
        ReadConsoleOutputA(out, saved.data() + static_cast<std::size_t>(top) * static_cast<std::size_t>(width),
                           COORD{width, rows}, COORD{0, 0}, &rect);
    }
    for (int k = 1; k <= n; ++k) {
        std::printf("%s%d\n", prefix, k);
        std::fflush(stdout);
    }
    Sleep(pause);
    for (SHORT top = 0; top < height; top = static_cast<SHORT>(top + band)) {
        const SHORT rows = static_cast<SHORT>(std::min<int>(band, height - top));
        SMALL_RECT rect = {0, top, static_cast<SHORT>(width - 1), static_cast<SHORT>(top + rows - 1)};
        // The whole buffer is put back by position, so rows that the printed lines overwrote or
        // scrolled away return as well.
        WriteConsoleOutputA(out, saved.data() + static_cast<std::size_t>(top) * static_cast<std::size_t>(width),
                            COORD{width, rows}, COORD{0, 0}, &rect);
    }
    // The position was read before the lines were printed, so later output continues where it
    // would have without them.
    SetConsoleCursorPosition(out, info.dwCursorPosition);
}

void Progress(const Args& a) {
    const int n = a.Int(0);
    const DWORD pause = a.Ms(1);
    const char* prefix = a[2];
    std::fflush(stdout);
    const HANDLE out = Out();
    DWORD mode = 0;
    // The other mode flags are kept, and the mode stays changed after the action. When standard
    // output is not a console nothing is set, and the sequences below go out as plain bytes.
    if (GetConsoleMode(out, &mode)) SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | 0x0004);  // VT processing
    std::printf("%s0%%\n", prefix);
    std::fflush(stdout);
    for (int k = 1; k <= n; ++k) {
        if (pause > 0) Sleep(pause);
        // Each line ends with a line break, so the cursor waits at the start of the row below.
        // ESC[1A goes back up to the progress row and ESC[K erases it before the new text. The
        // number is k itself, not a share of n: N of 3 ends at 3%.
        std::printf("\x1b[1A\x1b[K%s%d%%\n", prefix, k);
        std::fflush(stdout);
    }
}

void Utf8(const Args& a) {
    const int n = a.Int(0);
    std::fflush(stdout);
    // Written past the C runtime, so the two-byte characters reach the console whole and
    // unconverted, each row in one write.
    for (int k = 1; k <= n; ++k) WriteBytes(Out(), "gr\xc3\xbcn caf\xc3\xa9 " + std::to_string(k) + "\n");
}

void Resize(const Args& a) {
    const SHORT columns = static_cast<SHORT>(a.Int(0));
    const SHORT rows = static_cast<SHORT>(a.Int(1));
    std::fflush(stdout);
    // The console refuses some sizes, such as one smaller than its window. The size is therefore
    // read back, and the printed one is what the buffer really has.
    SetConsoleScreenBufferSize(Out(), COORD{columns, rows});
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(Out(), &info)) std::printf("size %dx%d\n", info.dwSize.X, info.dwSize.Y);
}

// Takes over the stream: it is closed here unless it is stdout. A null one is accepted, so SizeTo
// can pass on the result of fopen unchecked. When the size cannot be read, the file is still
// created but stays empty.
void PrintSize(FILE* to) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (to != nullptr && GetConsoleScreenBufferInfo(Out(), &info)) {
        std::fprintf(to, "size %dx%d\n", info.dwSize.X, info.dwSize.Y);
    }
    if (to != nullptr && to != stdout) std::fclose(to);
}
void Size(const Args&) { PrintSize(stdout); }
void SizeTo(const Args& a) { PrintSize(std::fopen(a[0], "w")); }

void Steady(const Args& a) {
    const int n = a.Int(0);
    const ULONGLONG span = static_cast<ULONGLONG>(a.Int(1));
    const char* prefix = a[2];
    const ULONGLONG start = GetTickCount64();
    for (int k = 1; k <= n; ++k) {
        // Reckoned from the start, not from the previous line, so delays do not add up and a late
        // line is followed by the next without waiting. Five lines over 1000 ms are due at 0, 200,
        // 400, 600 and 800. Multiplying before dividing keeps the fractions, and n is at least 1
        // inside the loop.
        const ULONGLONG due = start + span * static_cast<ULONGLONG>(k - 1) / static_cast<ULONGLONG>(n);
        while (GetTickCount64() < due) Sleep(1);
        std::printf("%s%d\n", prefix, k);
        std::fflush(stdout);
    }
}

// Ends emit with 3 when no file BASE.k can be made.
void Indexed(const Args& a) {
    const int n = a.Int(0);
    const DWORD pause = a.Ms(1);
    const std::string base = a[2];
    HANDLE index = INVALID_HANDLE_VALUE;
    int k = 0;
    while (index == INVALID_HANDLE_VALUE && k < 100000) {
        const std::string name = base + "." + std::to_string(++k);
        // CREATE_NEW checks and creates in one step, so several emits running at once with the
        // same BASE each get a number of their own. Others may read the file while it is still
        // being written.
        index = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr);
        // Only a name already taken leads to the next number. Any other error, such as a missing
        // directory, would repeat for every name, so the search ends.
        if (index == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (index == INVALID_HANDLE_VALUE) std::exit(3);
    WriteBytes(index, "start " + std::to_string(ClockUs()) + "\n");
    for (int r = 1; r <= n; ++r) {
        std::printf("b%d-row%d\n", k, r);
        std::fflush(stdout);
        // Must come after the flush: a number in the file is the sign that its row has already
        // been printed.
        WriteBytes(index, std::to_string(r) + "\n");
        if (pause > 0) Sleep(pause);
    }
    WriteBytes(index, "end " + std::to_string(ClockUs()) + "\n");
    CloseHandle(index);
}

// An action's argument count that takes every word up to "--" (which goes too) or the end.
constexpr int kUpToDashes = -1;

// A row of the command table. run may read only as many words as arguments declares, or up to
// args.count for kUpToDashes.
struct Action {
    const char* name;
    int arguments;      // how many words after the name it takes, or kUpToDashes
    const char* usage;  // its arguments and what it does
    void (*run)(const Args&);
};

// Names have to be unique, since FindAction returns the first match.
constexpr Action kActions[] = {
    {"lines", 1, "N: print N lines \"line <i>\" (i from 1)", Lines},
    {"named", 2, "N PREFIX: print N lines \"PREFIX<i>\"", Named},
    {"text", 1, "STRING: print STRING and a line break", Text},
    {"long", 1, "N: print one line of N characters", Long},
    {"longs", 2, "N LENGTH: print N lines of LENGTH characters, \"<i>:\" and then letters from 'a' on", Longs},
    {"bytes", 0, "print a line holding bytes 1-31 (but 10 and 13) and 128-255", Bytes},
    {"file", 1, "PATH: print the lines of a text file", File},
    {"raw", 1,
     "PATH: the same, each line one WriteFile of its bytes to the standard output, past the C runtime (Wine's "
     "converts the bytes of a console stream as Latin-1 characters, which loses 0x80-0x9F of code page 1252; a "
     "program on Windows writes the bytes)",
     Raw},
    {"sleep", 1, "MS: wait", Wait},
    {"pidfile", 1, "PATH: write this process's id to PATH", PidFile},
    {"stamp", 1, "PATH: write the system clock, in microseconds since 1601, to PATH", Stamp},
    {"spawn", kUpToDashes, "ARG... [--]: start \"emit ARG...\" as a child and go on", Spawn},
    {"detach", kUpToDashes, "ARG... [--]: the same, but the child runs outside this console (no console of its own)",
     Detach},
    {"breakaway", kUpToDashes,
     "ARG... [--]: the same as spawn, asking to leave the job (CREATE_BREAKAWAY_FROM_JOB), and print "
     "\"breakaway started\" or \"breakaway refused <error>\"",
     Breakaway},
    {"paced", 3, "N MS PREFIX: print N lines \"PREFIX<i>\", each followed by a pause of MS", Paced},
    {"stamped", 2, "N MS: print N lines \"stamp <i> <us>\", <us> the system clock when printed, MS apart", Stamped},
    {"nonl", 1, "STRING: print STRING without a line break", NoLineBreak},
    {"attr", 1, "HEX: set the colour of what is printed next (SetConsoleTextAttribute)", Attribute},
    {"cls", 0, "clear the buffer and put the cursor home, as cmd's `cls` does", ClearScreen},
    {"region", 3,
     "N MS PREFIX: print N lines \"PREFIX<i>\" MS apart into a region of 10 rows above a status row, scrolling the "
     "region up one row with ScrollConsoleScreenBuffer for each",
     Region},
    {"otherbuffer", 2, "N MS: make another screen buffer the active one for MS, N lines printed to it", OtherBuffer},
    {"osc", 0, "print two rows that start with an operating-system command ended by BEL", Osc},
    {"fan", 3,
     "N MS PREFIX: start N children in this console, each waiting MS and then printing \"PREFIX<i>\", and go on "
     "without waiting for them",
     Fan},
    {"inherited", 1,
     "NAME: print \"NAME inherited\" when the handle whose value the environment variable NAME holds is an open "
     "pipe in this process, else \"NAME not inherited\"",
     Inherited},
    {"ask", 0, "read one line from standard input and print \"answer <line>\" (\"answer at its end\" at its end)", Ask},
    {"getch", 0, "read one key from the console itself (_getch, not standard input), then print \"key <code>\"", Key},
    {"burst", 2, "N PREFIX: print N lines \"PREFIX<i>\" in one write (as `make -O` flushes a target, or `type`)",
     Burst},
    {"repeat", 2, "N TEXT: print N lines TEXT, one write each, as fast as it can", Repeat},
    {"chunked", 4,
     "N LENGTH CHUNK PREFIX: print N lines of LENGTH characters, \"PREFIX\" and then <i> padded with zeros to "
     "fill it, each ended by \"\\r\\n\", in writes of CHUNK bytes back to back (rows cut across writes), as "
     "`make -O` copies a target's held output",
     Chunked},
    {"up", 1, "N: move the cursor N rows up (to the row's start), printing nothing", Up},
    {"down", 1, "N: move the cursor N rows down (to the row's start), printing nothing", Down},
    {"periodic", 3,
     "FROM N PERIOD: print rows FROM .. FROM+N-1, one write each: row i is \"tick <i>\" when i ends in 99, else "
     "\"file <i mod PERIOD>.c\" (text that repeats with the period)",
     Periodic},
    {"periodicburst", 3, "FROM N PERIOD: the same rows in one write", PeriodicBurst},
    {"screen", 3,
     "N MS PREFIX: save the buffer and the cursor, print N lines \"PREFIX<i>\", wait MS, put the buffer and the "
     "cursor back (as a full-screen program does when it ends)",
     Screen},
    {"progress", 3,
     "N MS PREFIX: print \"PREFIX0%\", then N times, MS apart, ESC[1A ESC[K and \"PREFIX<i>%\" on the row above "
     "the cursor (a progress line redrawn in place; the console's terminal sequences are turned on first)",
     Progress},
    {"utf8", 1, "N: print N lines \"gr\\xc3\\xbcn caf\\xc3\\xa9 <i>\" as raw UTF-8 bytes", Utf8},
    {"resize", 2,
     "COLUMNS ROWS: make the console's buffer this size (what `mode con` does), then print its size as "
     "\"size <columns>x<rows>\"",
     Resize},
    {"size", 0, "print the console's buffer size as \"size <columns>x<rows>\"", Size},
    {"sizeto", 1, "PATH: write it to PATH instead (for a console whose rows nobody reads)", SizeTo},
    {"steady", 3, "N MS PREFIX: print N lines \"PREFIX<i>\" spread evenly over MS milliseconds", Steady},
    {"indexed", 3,
     "N MS BASE: take the first of BASE.1, BASE.2, ... not there yet (say BASE.k), then print N lines "
     "\"b<k>-row<i>\", MS apart, and after each one append \"<i>\" and a line break to BASE.k: whatever the file "
     "holds had been printed when it was written. The file starts with \"start <us>\" and ends with \"end <us>\" "
     "(the system clock in microseconds since 1601, before the first row and after the last)",
     Indexed},
};

// Compares whole names, with case. The pointer refers to the constant table and stays valid for
// the whole run; null means the word names no action.
const Action* FindAction(std::string_view name) {
    for (const Action& action : kActions) {
        if (name == action.name) return &action;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    // One write per line, as compilers print: a C runtime may otherwise send an unbuffered console
    // stream out a character at a time (Wine's does), or a whole buffer of lines at once.
    static char buffer[1 << 16];
    // Has to come before any output. The buffer is static because the runtime still uses it when
    // it flushes stdout at exit, after main has returned.
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    for (int i = 1; i < argc; ++i) {
        const Action* action = FindAction(argv[i]);
        const int left = argc - i - 1;  // the words after this one
        // kUpToDashes is negative, so such an action passes this test even with no words left.
        if (action != nullptr && action->arguments <= left) {
            Args args = {argv + i + 1, action->arguments, argv[0]};
            if (action->arguments == kUpToDashes) {
                args.count = 0;
                while (args.count < left && std::strcmp(args[args.count], "--") != 0) ++args.count;
            }
            action->run(args);
            // Steps over the arguments and the "--"; the loop's own step passes the last of them.
            // In "emit spawn text x -- text y", i is 1 and count 2, so i becomes 4, the "--", and
            // the loop goes on at the second "text". Without a "--" i ends beyond argc and the
            // loop stops. The first "--" ends the outermost action, so a nested spawn cannot have
            // one of its own.
            i += args.count + (action->arguments == kUpToDashes ? 1 : 0);
        }
        // Several actions do not flush by themselves, so this is what puts their output before
        // anything the next action does, such as starting a child.
        std::fflush(stdout);
    }
    return 0;
}
