// The builds' console: its helper program, the attachment, and reading and writing its cells.
#include "build/console.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "build/processes.h"
#include "host/system_calls.h"
#include "text/text.h"

namespace zivrel {
namespace {

constexpr char kHelperName[] = "Make_Zivrel_console.exe";
constexpr DWORD kAttachPatienceMs = 2000;

BOOL WINAPI IgnoreConsoleEvent(DWORD) { return TRUE; }

const DWORD kStandardHandles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

// The helper's path: beside this library (the module this function is in).
bool HelperPath(char* path, std::size_t size) {
    HMODULE library = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&HelperPath), &library)) {
        return false;
    }
    const DWORD n = GetModuleFileNameA(library, path, static_cast<DWORD>(size));
    if (n == 0 || n >= size) return false;
    CutLastComponent(path);
    return AppendBounded(path, "\\", size) && AppendBounded(path, kHelperName, size);
}

}  // namespace

ConsoleSession::ConsoleSession() {
    for (int i = 0; i < 3; ++i) saved_[i] = GetStdHandle(kStandardHandles[i]);
    SetConsoleCtrlHandler(IgnoreConsoleEvent, TRUE);
}

ConsoleSession::~ConsoleSession() {
    const DWORD saved_error = GetLastError();
    output_.Reset();
    if (attached_) FreeConsole();
    for (int i = 0; i < 3; ++i) SetStdHandle(kStandardHandles[i], saved_[i]);
    SetConsoleCtrlHandler(IgnoreConsoleEvent, FALSE);
    SetLastError(saved_error);
}

bool ConsoleSession::Attach(DWORD process_id, HANDLE owner, HANDLE ready, HANDLE escape_event, Step& step) {
    step = Step::kAttach;
    const ULONGLONG until = GetTickCount64() + kAttachPatienceMs;
    if (ready != nullptr) {
        // The console program says when its console is ready; its end, an Escape or the patience end
        // the wait too, and the attach below then tells which.
        HANDLE waited[3] = {ready, owner, escape_event};
        const DWORD count = escape_event != nullptr ? 3 : 2;
        if (WaitForMultipleObjects(count, waited, FALSE, kAttachPatienceMs) == WAIT_OBJECT_0 + 2) {
            step = Step::kEscape;
            return false;
        }
    }
    while (!System().attach_console(process_id)) {
        // Error 6: the console is still being made (a console program that gave no signal). Error 5:
        // this process has a console of its own already (the IDE or another add-in made one), which is
        // not ours to free. Anything else, an owner that is gone or an Escape is final.
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED) step = Step::kOwnConsole;
        if (error != ERROR_INVALID_HANDLE || GetTickCount64() >= until ||
            WaitForSingleObject(owner, 0) == WAIT_OBJECT_0) {
            SetLastError(error);
            return false;
        }
        if (escape_event != nullptr && WaitForSingleObject(escape_event, 2) == WAIT_OBJECT_0) {
            step = Step::kEscape;
            return false;
        }
        if (escape_event == nullptr) Sleep(2);
    }
    attached_ = true;
    step = Step::kOutput;
    // Not inheritable: the build gets it through its handle list, and no other process the IDE starts
    // meanwhile may take it along.
    output_.Reset(System().open_console_output());
    return output_.Valid();
}

AttachedConsole::AttachedConsole(HANDLE output) : output_(output) {
    CONSOLE_FONT_INFOEX font = {};
    font.cbSize = sizeof font;
    compacts_ = GetCurrentConsoleFontEx(output_, FALSE, &font) && (font.FontFamily & TMPF_TRUETYPE) == 0;
}

bool AttachedConsole::AnotherBufferActive() {
    const ULONGLONG now = GetTickCount64();
    if (now - buffer_checked_at_ < 500) return false;
    buffer_checked_at_ = now;
    const UniqueFileHandle active(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!active.Valid()) return false;
    CONSOLE_SCREEN_BUFFER_INFO ours = {};
    CONSOLE_SCREEN_BUFFER_INFO theirs = {};
    CONSOLE_SCREEN_BUFFER_INFO ours_after = {};
    if (!GetConsoleScreenBufferInfo(output_, &ours) || !GetConsoleScreenBufferInfo(active.Get(), &theirs) ||
        !GetConsoleScreenBufferInfo(output_, &ours_after)) {
        return false;
    }
    const auto same = [](COORD a, COORD b) { return a.X == b.X && a.Y == b.Y; };
    if (!same(ours.dwSize, ours_after.dwSize)) return false;  // resized meanwhile: ask again later
    if (!same(ours.dwSize, theirs.dwSize)) return true;
    return same(ours.dwCursorPosition, ours_after.dwCursorPosition) &&
           !same(ours.dwCursorPosition, theirs.dwCursorPosition);
}

bool AttachedConsole::ReadGeometry(ConsoleGeometry& geometry) {
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (!System().get_console_screen_buffer_info(output_, &info)) return false;
    geometry = {info.dwSize.X, info.dwSize.Y, info.dwCursorPosition.X, info.dwCursorPosition.Y};
    return true;
}

bool AttachedConsole::ReadCells(int first, int count, int width, ConsoleCells& out) {
    return ReadRowsApart(
        [&](int from, int rows, ConsoleCells& cells) { return ReadRectangle(from, rows, width, cells); }, first, count,
        compacts_, out);
}

bool AttachedConsole::ReadRectangle(int first, int count, int width, ConsoleCells& out) {
    out.first = first;
    out.width = width;
    out.rows.clear();
    out.attributes.clear();
    if (count <= 0 || width <= 0 || first < 0 || first + count > 0x7FFF || width > 0x7FFF) return true;
    cells_.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(width));
    SMALL_RECT region = {0, static_cast<SHORT>(first), static_cast<SHORT>(width - 1),
                         static_cast<SHORT>(first + count - 1)};
    if (!System().read_console_output(output_, cells_.data(),
                                      COORD{static_cast<SHORT>(width), static_cast<SHORT>(count)}, COORD{0, 0},
                                      &region)) {
        return false;
    }
    // The rectangle comes back cut to the buffer: a buffer made smaller meanwhile gives fewer rows or columns.
    const int rows = region.Bottom >= region.Top ? std::min(count, region.Bottom - region.Top + 1) : 0;
    const int columns = region.Right >= region.Left ? std::min(width, region.Right - region.Left + 1) : 0;
    out.rows.resize(static_cast<std::size_t>(rows));
    out.attributes.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(width), 0);
    std::string bytes;
    for (int r = 0; r < rows; ++r) {
        const CHAR_INFO* row = cells_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
        std::uint16_t* attributes =
            out.attributes.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
        wide_.clear();
        for (int c = 0; c < columns; ++c) attributes[c] = row[c].Attributes;
        std::size_t text_end = 0;  // the characters up to the last that is not a blank
        for (int c = 0; c < columns; ++c) {
            // A double-width character fills two cells; its second half is no character of its own.
            if (IsTrailingHalf(attributes, c)) continue;
            const WCHAR character = row[c].Char.UnicodeChar;
            wide_.push_back(character == L'\0' ? L' ' : character);
            if (wide_.back() != L' ') text_end = wide_.size();
        }
        // Best fit, and the code page's default character (`?`) for what has no ANSI character. Only
        // the row's text goes through the conversion: most of a wide console's row is blanks, a blank
        // byte in every ANSI code page, and a flood's look converts a whole buffer of rows.
        std::string& converted = out.rows[static_cast<std::size_t>(r)];
        bytes.resize(text_end * 4 + 1);
        const int n = text_end == 0
                          ? 0
                          : WideCharToMultiByte(CP_ACP, 0, wide_.data(), static_cast<int>(text_end), bytes.data(),
                                                static_cast<int>(bytes.size()), nullptr, nullptr);
        converted.assign(bytes.data(), static_cast<std::size_t>(std::max(n, 0)));
        converted.append(wide_.size() - text_end, ' ');
    }
    return true;
}

bool AttachedConsole::WriteAttributes(int row, int column, const std::uint16_t* attributes, int count) {
    DWORD written = 0;
    return count > 0 &&
           System().write_console_attributes(output_, attributes, static_cast<DWORD>(count),
                                             COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)}, &written) &&
           written == static_cast<DWORD>(count);
}

bool BuildConsole::EnsureHelper() {
    if (helper_ && WaitForSingleObject(helper_.Get(), 0) == WAIT_TIMEOUT) return true;
    return StartHelper();
}

bool BuildConsole::StartHelper() {
    helper_.Reset();
    helper_id_ = 0;
    fresh_ = false;
    // Set by the helper once its console is ready; not inheritable (the helper takes a copy of it).
    ready_.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    char path[MAX_PATH];
    if (!HelperPath(path, sizeof path)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    char command[MAX_PATH + 64];
    CopyBounded(command, "\"", sizeof command);
    AppendBounded(command, path, sizeof command);
    AppendBounded(command, "\" ", sizeof command);
    // This process, the event to set when the console is ready, and the code page the builds' bytes
    // are decoded with (this process's ANSI one, which a manifest may make another than the system's).
    // Without an event, only this process: the console is then prepared by each build, and attaching
    // is tried until the console is there.
    char arguments[48];
    if (ready_) {
        std::snprintf(arguments, sizeof arguments, "%lu %lu %u", GetCurrentProcessId(),
                      static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(ready_.Get())), GetACP());
    } else {
        std::snprintf(arguments, sizeof arguments, "%lu", GetCurrentProcessId());
    }
    AppendBounded(command, arguments, sizeof command);
    // Its folder is the library's, so that it holds no project folder open.
    char folder[MAX_PATH];
    CopyBounded(folder, path, sizeof folder);
    CutLastComponent(folder);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USECOUNTCHARS;
    startup.dwXCountChars = kConsoleColumns;
    startup.dwYCountChars = kConsoleRows;
    char title[] = "-=Make=-";
    startup.lpTitle = title;
    PROCESS_INFORMATION info = {};
    // No handles inherited: the helper holds nothing of the IDE's. No window: nothing ever flashes.
    if (!CreateProcessA(path, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, folder, &startup, &info)) {
        return false;
    }
    CloseHandle(info.hThread);
    helper_.Reset(info.hProcess);
    helper_id_ = info.dwProcessId;
    fresh_ = ready_.Valid();
    return true;
}

BuildConsole::Opening BuildConsole::Open(ConsoleSession& session, HANDLE escape_event) {
    Opening opening;
    const auto fail = [&opening](Opened outcome) {
        opening.outcome = outcome;
        opening.error = GetLastError();
        return opening;
    };
    if (!EnsureHelper()) return fail(Opened::kNoHelper);
    ConsoleSession::Step step;
    if (!session.Attach(helper_id_, helper_.Get(), ready_.Get(), escape_event, step)) {
        switch (step) {
            case ConsoleSession::Step::kEscape:
                return fail(Opened::kEscape);
            case ConsoleSession::Step::kOwnConsole:
                return fail(Opened::kOwnConsole);
            case ConsoleSession::Step::kAttach:
                return fail(Opened::kNotAttached);
            case ConsoleSession::Step::kOutput:
                return fail(Opened::kNoOutput);
        }
        return fail(Opened::kNotAttached);
    }
    const bool fresh = std::exchange(fresh_, false);
    const HANDLE output = session.output();
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (!System().get_console_screen_buffer_info(output, &info)) return fail(Opened::kNoBufferInfo);
    if (fresh && info.dwSize.X == kConsoleColumns && info.dwSize.Y == kConsoleRows) {
        // The console program has made it ready (title, code page, size) and no build has run in it:
        // every cell is blank and no process is left in it. Only the cursor goes to row 1.
        if (System().set_console_cursor(output, COORD{0, 1})) return opening;
        // Where the cursor cannot be placed, the full preparation below tries the clear again and says
        // it when that fails too.
    }
    // What an earlier build may have changed (`mode`, `chcp`, `title`) is set again each time. The
    // code page comes first: bytes are decoded as they are written, with the page of that moment.
    SetConsoleOutputCP(GetACP());
    SetConsoleTitleA("-=Make=-");
    if (info.dwSize.X != kConsoleColumns || info.dwSize.Y != kConsoleRows) {
        if (!System().set_console_size(output, COORD{kConsoleColumns, kConsoleRows})) {
            // The build runs in the console as it is; a small one loses rows to a fast build.
            opening.size_kept = SizeKept{GetLastError(), info.dwSize.X, info.dwSize.Y};
        }
        if (!System().get_console_screen_buffer_info(output, &info)) return fail(Opened::kNoBufferInfo);
    }
    // What an earlier build left in the console (a console program it left running).
    EndConsoleClients(ConsoleClients(helper_id_).value_or(std::vector<std::uint32_t>{}), 0, helper_id_);
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD characters = 0;
    DWORD attributes = 0;
    const bool cleared = System().fill_console_characters(output, ' ', cells, COORD{0, 0}, &characters) &&
                         characters == cells &&
                         System().fill_console_attributes(output, info.wAttributes, cells, COORD{0, 0}, &attributes) &&
                         attributes == cells && System().set_console_cursor(output, COORD{0, 1});
    // The follower starts on a cleared console: what is left there would be read as this build's.
    if (!cleared) return fail(Opened::kNotCleared);
    return opening;
}

void BuildConsole::EndHelper() {
    if (!helper_) return;
    TerminateProcess(helper_.Get(), 0);
    WaitForSingleObject(helper_.Get(), 1000);
    helper_.Reset();
    helper_id_ = 0;
}

}  // namespace zivrel
