// Build execution: the host's thread composes the command and waits in a message loop while a
// worker thread launches the command in a hidden console, captures it and scans the output.
//
// Notes: the ways a build ends, each tagged where it is handled.
//  [too-long]     the composed command or output name does not fit its buffer: one line says so,
//                 nothing runs.
//  [not-started]  the worker thread cannot be created: the wait ends at once, nothing runs, no box.
//  [launch]       CreateProcessA fails: the 425 box on the worker thread; nothing captured or scanned.
//  [prompt]       the capture sees the prompt and copies the console; the build's job is ended with 0.
//  [time-up]      the build's process ended and four polls saw no prompt: the time-out text.
//  [escape]       Escape while the build's job is open ends it with 1234 (once the capture has let go
//                 of the console) and the capture ends with the time-out text.
//  In every case the worker releases the job, the process and its thread before it ends, and the
//  host's thread leaves its loop the moment the worker's handle is signalled.
#include "build/runner.h"

#include <windows.h>

#include <string>

#include "build/capture.h"
#include "build/command.h"
#include "errors/scan.h"
#include "host/host_interface.h"
#include "host/module_state.h"
#include "host/state_fields.h"
#include "host/system_calls.h"
#include "host/win32_support.h"
#include "text/text.h"

namespace zivrel {
namespace {

using OutputService = int(__stdcall*)(int);
using AppendService = int(__stdcall*)(const char*);

constexpr DWORD kEscapeExitCode = 1234;
constexpr DWORD kLaunchSettleMs = 1111;
// The console the build gets: wide enough for any line the output scan reads whole, tall enough for a
// long build's output.
constexpr DWORD kConsoleColumns = 511;
constexpr DWORD kConsoleRows = 9999;

// The build that Escape may end. Written by the worker, read by the host's thread; the lock makes sure
// Escape never reaches a handle the worker has closed.
//
// Load bearing: the build must not be ended while this process is attached to its console. Ending the
// job ends the console too, and every process still attached to a console that goes away is sent the
// close event, whose default handling ends the process: the host would go with the build. So while the
// capture is attached, Escape only signals it; the capture detaches and the worker ends the build.
struct EscapeTarget {
    SRWLOCK lock = SRWLOCK_INIT;
    HANDLE job = nullptr;      // the build's job, or null
    HANDLE process = nullptr;  // used when the job could not be set up
    bool attached = false;     // the capture is attached to the build's console
    bool requested = false;    // Escape came while it was
    ULONGLONG requested_at = 0;
    bool ended_by_escape = false;  // Escape ended the build before the capture attached
};

// How long Escape waits for a capture that does not let go of the console (a console read that never
// returns) before it ends the build all the same.
constexpr ULONGLONG kEscapeGraceMs = 3000;
EscapeTarget g_escape_target;

// Ends the build's process with exit_code, then everything else in its job.
void EndBuild(HANDLE job, HANDLE process, DWORD exit_code) {
    // The process first: ending the job first may take its console away before the process is
    // reached, and the process would end on its own with another code.
    if (process != nullptr) TerminateProcess(process, exit_code);
    if (job != nullptr) TerminateJobObject(job, exit_code);
}

void PublishEscapeTarget(HANDLE job, HANDLE process) {
    ExclusiveLock hold(g_escape_target.lock);
    g_escape_target.job = job;
    g_escape_target.process = process;
    g_escape_target.attached = false;
    g_escape_target.requested = false;
    g_escape_target.ended_by_escape = false;
}

// [escape]
void EndBuildOnEscape(HANDLE escape_event) {
    ExclusiveLock hold(g_escape_target.lock);
    if (g_escape_target.job == nullptr && g_escape_target.process == nullptr) return;
    if (g_escape_target.attached) {
        if (!g_escape_target.requested) g_escape_target.requested_at = GetTickCount64();
        g_escape_target.requested = true;
        SetEvent(escape_event);
    } else {
        EndBuild(g_escape_target.job, g_escape_target.process, kEscapeExitCode);
        g_escape_target.ended_by_escape = true;
    }
}

// True when Escape ended the build before the capture began: there is no console left to attach to.
bool EndedByEscape() {
    ExclusiveLock hold(g_escape_target.lock);
    return g_escape_target.ended_by_escape;
}

// Ends the build when Escape has waited too long for the capture; true while it is still waiting.
bool EndOverdueEscape() {
    ExclusiveLock hold(g_escape_target.lock);
    if (!g_escape_target.attached || !g_escape_target.requested) return false;
    if (GetTickCount64() - g_escape_target.requested_at < kEscapeGraceMs) return true;
    g_escape_target.requested = false;
    EndBuild(g_escape_target.job, g_escape_target.process, kEscapeExitCode);
    return false;
}

// Tells Escape whether the capture is attached. On leaving, carries out an Escape that came meanwhile.
void SetCaptureAttached(bool attached) {
    ExclusiveLock hold(g_escape_target.lock);
    g_escape_target.attached = attached;
    if (!attached && g_escape_target.requested) {
        g_escape_target.requested = false;
        EndBuild(g_escape_target.job, g_escape_target.process, kEscapeExitCode);
    }
}

// The event Escape signals to a capture that is attached; one per build.
UniqueHandle g_escape_event;

// A job that ends everything the build starts, also when its last handle is closed.
UniqueHandle CreateBuildJob() {
    UniqueHandle job(CreateJobObjectA(nullptr, nullptr));
    if (!job) return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        job.Reset();
    }
    return job;
}

DWORD WINAPI BuildWorker(void*) {
    STARTUPINFOA startup = {};
    GetStartupInfoA(&startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USECOUNTCHARS;
    startup.wShowWindow = SW_HIDE;
    startup.dwXCountChars = kConsoleColumns;
    startup.dwYCountChars = kConsoleRows;
    char title[] = "-=Make=-";
    startup.lpTitle = title;

    UniqueHandle job = CreateBuildJob();
    PROCESS_INFORMATION info = {};
    // Started suspended so that it is in the job before it can start children of its own.
    // An empty tool prefix leaves the command starting with its separating space, which would read as
    // a program with an empty name.
    char* command = g_addin.CommandLine;
    while (*command == ' ') ++command;
    if (!System().create_process(nullptr, command, nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                                 &startup, &info)) {
        ReportSystemError("Error: File='MAKE_ZIVREL'; Line='425'");  // [launch]
        return 0;
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle primary_thread(info.hThread);
    if (job && !AssignProcessToJobObject(job.Get(), process.Get())) {
        job.Reset();  // e.g. the host runs in a job that forbids nesting: end the process alone
    }
    PublishEscapeTarget(job.Get(), process.Get());
    ResumeThread(primary_thread.Get());

    Sleep(kLaunchSettleMs);
    if (EndedByEscape()) {
        // [escape] before the capture: attaching would only fail with a box about a console that is gone.
        WriteOutput("Unknown error: Time up.");
    } else {
        SetCaptureAttached(true);
        CaptureConsole(info.dwProcessId, process.Get(), g_escape_event.Get());  // [prompt] [time-up]
        SetCaptureAttached(false);
    }

    EndBuild(job.Get(), process.Get(), 0);
    ScanBuildOutput();
    PublishEscapeTarget(nullptr, nullptr);
    return 1;
}

bool IsUserInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK) ||
           (message >= WM_NCXBUTTONDOWN && message <= WM_NCXBUTTONDBLCLK) || message == WM_MOUSEHOVER ||
           message == WM_MOUSELEAVE || message == WM_NCMOUSEHOVER || message == WM_NCMOUSELEAVE;
}

// What arrived during the build that must wait until it is over.
struct DeferredMessages {
    bool quit = false;
    WPARAM quit_code = 0;
    HWND close_window = nullptr;
};

// Handles every message in the queue: Escape ends the build, other input is dropped (a click must not
// start a second command on the host while this one runs), a close request waits for the end of the
// build, everything else (paint, timers, the host's own messages) is dispatched.
void DrainMessages(DeferredMessages& deferred) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            deferred.quit = true;
            deferred.quit_code = msg.wParam;
        } else if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            EndBuildOnEscape(g_escape_event.Get());
        } else if (msg.message == WM_CLOSE ||
                   (msg.message == WM_SYSCOMMAND && (msg.wParam & 0xFFF0) == SC_CLOSE)) {
            // The system menu's Close reaches the close handler through DefWindowProc, past this loop.
            deferred.close_window = msg.hwnd;
        } else if (!IsUserInput(msg.message)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    }
}

void WaitForWorker(HANDLE worker) {
    DeferredMessages deferred;
    for (;;) {
        // Wakes for the worker's end and for every message, sent ones included: the worker's
        // SendMessage calls to the host's windows are carried out in DrainMessages.
        const DWORD wait = EndOverdueEscape() ? 250 : INFINITE;
        const DWORD woke = MsgWaitForMultipleObjects(1, &worker, FALSE, wait, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
        if (woke == WAIT_TIMEOUT) continue;
        DrainMessages(deferred);
    }
    if (deferred.close_window != nullptr) PostMessageA(deferred.close_window, WM_CLOSE, 0, 0);
    if (deferred.quit) PostQuitMessage(static_cast<int>(deferred.quit_code));
}

// Hands the scan's error list to the host's block and to our copy, on the host's thread.
void PublishErrorList() {
    namespace sb = host::state_block;
    const std::size_t first = sb::kErrorCount;
    const std::size_t size = sb::kMarkerList + 4 * (sb::kMarkerListMax + 1) - first;
    std::memcpy(g_addin.state_block + first, g_addin.build_state_block + first, size);
    if (g_addin.live_state_block != nullptr) {
        std::memcpy(g_addin.live_state_block + first, g_addin.build_state_block + first, size);
    }
}

class BuildRunningFlag {
public:
    BuildRunningFlag() { g_addin.build_running = true; }
    BuildRunningFlag(const BuildRunningFlag&) = delete;
    BuildRunningFlag& operator=(const BuildRunningFlag&) = delete;
    ~BuildRunningFlag() { g_addin.build_running = false; }
};

}  // namespace

void WriteOutput(const char* text) {
    if (g_addin.live_service_table == nullptr) return;
    std::uint32_t entries[4];
    std::memcpy(entries, g_addin.live_service_table, sizeof entries);
    const auto first = reinterpret_cast<OutputService>(static_cast<std::uintptr_t>(entries[host::service::kOutputFirst]));
    const auto second = reinterpret_cast<OutputService>(static_cast<std::uintptr_t>(entries[host::service::kOutputSecond]));
    const auto append = reinterpret_cast<AppendService>(static_cast<std::uintptr_t>(entries[host::service::kOutputAppend]));
    if (first != nullptr) first(0);
    if (second != nullptr) second(1);
    if (append != nullptr) append(text);
}

void RunBuild() {
    BuildRunningFlag running;
    const HWND build_type = WindowAt(g_addin.window_set, host::window_set::kBuildType);
    const int selection = static_cast<int>(SendMessageA(build_type, CB_GETCURSEL, 0, 0));
    const ComposedCommand composed = ComposeBuildCommand(ReadBuildSettings(g_addin.state_block, selection));

    if (g_addin.live_window_set != nullptr) {
        const HWND output = WindowAt(g_addin.live_window_set, host::window_set::kOutput);
        SendMessageA(output, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("It's Zivrel3\r\n"));
        SendMessageA(output, EM_SCROLLCARET, 0, 0);
    }
    WriteOutput(composed.command_line.c_str());
    WriteOutput("\r\n");
    if (composed.status != ComposeStatus::kOk) {  // [too-long]
        WriteOutput((DescribeComposeFailure(composed) + "\r\n").c_str());
        return;
    }
    CopyBounded(g_addin.CommandLine, composed.command_line.c_str(), sizeof g_addin.CommandLine);
    CopyBounded(g_addin.OutputName, composed.output_name.c_str(), sizeof g_addin.OutputName);
    std::memcpy(g_addin.build_state_block, g_addin.state_block, sizeof g_addin.build_state_block);

    g_escape_event.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle worker(CreateThread(nullptr, 0, BuildWorker, nullptr, 0, nullptr));
    if (!worker) return;  // [not-started]
    WaitForWorker(worker.Get());
    PublishErrorList();
}

}  // namespace zivrel
