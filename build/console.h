// The hidden console the builds run in. A small program of the add-in's own, started once with no
// window and kept for the library's lifetime, owns it; the add-in attaches to it only while a build
// runs, and the build inherits it. So the console exists before the build's first byte, with its title,
// size and code page set, and it never belongs to the build's job: ending the build cannot take the
// console, or the IDE attached to it, along.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "build/console_follow.h"
#include "host/owners.h"

namespace zivrel {

// The console's size: wide enough that most compiler lines stay one row, tall enough that a build
// printing as fast as the console scrolls cannot outrun the looks. A full buffer scrolls more slowly
// the more cells it has.
inline constexpr SHORT kConsoleColumns = 511;
inline constexpr SHORT kConsoleRows = 2000;

// One build's attachment to the console. Saves the process's standard handles when made and puts
// them back when destroyed (attaching sets them, detaching leaves them stale); while attached, the
// console's control events (a Ctrl+C raised in it, its close) are kept from the IDE.
class ConsoleSession {
public:
    ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;
    ~ConsoleSession();

    // Attaches to the console of process_id, first waiting for `ready` (may be null: no wait), the
    // console program's signal that its console is ready, until `owner` ends or until escape_event
    // (may be null) is set; then trying again while the console is not there yet (error 6), all for up
    // to 2 s. Then opens the console's output, not inheritable. False with the thread's last error set
    // when it cannot; `step` tells which call failed: kOwnConsole when this process has a console
    // already (error 5; nothing was attached, and nothing will be freed), kEscape when Escape ended
    // the wait.
    enum class Step { kAttach, kOutput, kOwnConsole, kEscape };
    bool Attach(DWORD process_id, HANDLE owner, HANDLE ready, HANDLE escape_event, Step& step);

    HANDLE output() const { return output_.Get(); }

private:
    HANDLE saved_[3];
    bool attached_ = false;
    UniqueFileHandle output_;
};

// The console's cells through the attached console's output handle.
class AttachedConsole : public ConsoleSurface {
public:
    // Finds out whether the console's font is TrueType: a console whose font is not compacts the
    // rectangle reads of double-width text, and is then read a row per call from its first such row.
    // API oddity: the face is not changed to a TrueType one instead; SetCurrentConsoleFontEx on the
    // window-less console never returned under Wine.
    explicit AttachedConsole(HANDLE output);
    bool ReadGeometry(ConsoleGeometry& geometry) override;
    // One rectangle read of characters and attributes (the W form, whatever the console's output code
    // page), each row's characters converted to the ANSI code page here.
    bool ReadCells(int first, int count, int width, ConsoleCells& out) override;
    bool WriteAttributes(int row, int column, const std::uint16_t* attributes, int count) override;
    // At most every half second: "CONOUT$" opened now is the active screen buffer; another size than
    // ours, or another cursor while ours stood still, is another buffer.
    bool AnotherBufferActive() override;

private:
    bool ReadRectangle(int first, int count, int width, ConsoleCells& out);

    HANDLE output_;
    bool compacts_ = false;
    ULONGLONG buffer_checked_at_ = 0;
    std::vector<CHAR_INFO> cells_;
    std::wstring wide_;
};

// The helper that owns the console, and the console's preparation for each build.
class BuildConsole {
public:
    // Starts the helper when it does not run. False with the last error set when it cannot.
    bool EnsureHelper();

    // How Open came out. kReady: the console is ready for the build. kNoHelper: the helper could not be
    // started; kNotAttached: not attached to its console; kNoOutput: the console's output could not be
    // opened; kNoBufferInfo: its screen-buffer information could not be read. kOwnConsole: this process
    // has a console already. kNotCleared: the cells could not be cleared or the cursor placed (what an
    // earlier build left would be taken for this one's). kEscape: an Escape ended the wait for the
    // console.
    enum class Opened { kReady, kNoHelper, kNotAttached, kNoOutput, kNoBufferInfo, kOwnConsole, kNotCleared, kEscape };
    // The console's size could not be set: the build runs in the console as it is.
    struct SizeKept {
        DWORD error;
        int columns;
        int rows;
    };
    struct Opening {
        Opened outcome = Opened::kReady;
        DWORD error = ERROR_SUCCESS;        // the system's error code of the step that failed
        std::optional<SizeKept> size_kept;  // with any outcome that came after the size was tried
    };

    // Attaches session to the builds' console, starting the helper when it does not run, and makes
    // the console ready for a build: the title "-=Make=-", its size (kept as it is when it cannot be
    // set), the ANSI code page, no processes left from an earlier build, every cell blank, the cursor
    // at the start of row 1 (row 0 is the follower's). escape_event (may be null) ends the wait for
    // the console. Says nothing to the user: the runner tells what came back.
    Opening Open(ConsoleSession& session, HANDLE escape_event);

    // The helper's process id: the console's own program, never one of the build's.
    DWORD helper_id() const { return helper_id_; }

    // Ends the helper; only while no build is attached. Used when the library is unloaded.
    void EndHelper();

private:
    bool StartHelper();

    UniqueHandle helper_;
    DWORD helper_id_ = 0;
    UniqueHandle ready_;  // set by the helper once it has made its console ready
    bool fresh_ = false;  // no build has attached to the helper's console yet
};

}  // namespace zivrel
