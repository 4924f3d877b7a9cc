// Build execution: the host's thread composes the command and waits in a message loop while a
// worker thread prepares the console, launches the command in it and copies its rows as they come;
// then the host's thread scans the output, serving the host's messages as it goes.
//
// Notes: the ways a build ends, each tagged where it is handled.
//  [too-long]     the composed command or output name does not fit its buffer: one line says so,
//                 nothing runs.
//  [no-command]   the composed command holds nothing but blanks: one line says so, nothing runs, no
//                 scan, no box.
//  [not-started]  the worker thread cannot be created: the wait ends at once, nothing runs, no box.
//  [no-console]   the console cannot be had (392, 297, 304 box): nothing is launched; the scan runs.
//  [own-console]  the IDE has a console of its own: one line says so, nothing is launched or scanned.
//  [launch]       NUL, the handle list or CreateProcessA fails: the 425 box on the worker thread;
//                 nothing captured or scanned.
//  [not-cleared]  the console cannot be cleared for the build: one line says so, nothing is launched
//                 or scanned.
//  [no-job]       no job can be had for the build (the IDE runs in a job that forbids nesting): one
//                 line says so, and the build runs; its end and Escape then end what the console
//                 holds, not what the build started outside it.
//  [none-left]    the build's process ended, its job settled (a GUI program it started counts as
//                 settled at once), and none of its processes is left in the console: the rows down
//                 to the last one (a `cmd /k` build's prompt) are in the window; programs it started
//                 outside the console are left running. No interpreter ever ends a build at its
//                 prompt: each starts with its input at end of file and ends by itself.
//  [time-up]      the build's process ended, its job settled, some of its processes are still in the
//                 console, and nothing changed there for a second: the rows, then the time-out text;
//                 everything the build started is ended. A leftover that keeps printing holds the
//                 build (one line says so, once) until it stops or Escape. A process of the console
//                 that is not the build's (one the IDE started meanwhile) neither holds the end nor
//                 is ended.
//  [escape]       Escape at any moment of the build: before the launch nothing starts; after it, the
//                 host's thread ends everything the build started with 1234 at once, then the rows
//                 printed until then, then the time-out text.
//  [unreadable]   the console stays unreadable (every look fails for a second, five looks at least;
//                 a look that fails once is tried again): what was read stays, the build is ended,
//                 and one line says that the console could not be read.
//  [exception]    anything thrown on the worker: the build is ended, the worker ends with 0 and
//                 nothing is scanned. Thrown in the scan: what it marked stays, nothing is listed.
//  [scan-stopped] Escape while the host's thread scans: the scan stops between two lines; what it
//                 marked stays linked and listed; no time-out text.
//  In every case the worker detaches from the console and releases the job, the process and its
//  thread before it ends, and the host's thread leaves its loop the moment the worker's handle is
//  signalled; it then scans, unless the command could not be started or the worker failed. The
//  console belongs to the add-in's helper, never to the build's job, so ending the job while attached
//  is safe; the attachment is still released first wherever the worker ends the job.
//  Every box and every line for a failure is raised here: the console (build/console.h), the launch
//  (build/launch.h) and the capture return why they failed, and say nothing themselves.
#include "build/runner.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "build/capture.h"
#include "build/command.h"
#include "build/console.h"
#include "build/console_follow.h"
#include "build/launch.h"
#include "build/message_pump.h"
#include "build/processes.h"
#include "errors/row_join.h"
#include "errors/current_directory.h"
#include "errors/directory_stack.h"
#include "errors/scan.h"
#include "host/ansi_encoder.h"
#include "host/error_box.h"
#include "host/host_interface.h"
#include "host/module_state.h"
#include "host/owners.h"
#include "host/services.h"
#include "host/state_fields.h"
#include "host/system_calls.h"
#include "text/text.h"

namespace zivrel {
namespace {

constexpr DWORD kEscapeExitCode = 1234;
// The worker's exit code when the output is to be scanned: the scan runs on the host's thread, where
// every message it sends to the host's windows is a call instead of a round trip between threads.
constexpr DWORD kScanDue = 1;

// The build Escape may end, shared by the host's thread (Escape) and the worker (launch, end). Its
// phase changes in one place, under its lock, so Escape never reaches a handle the worker has closed
// and never misses a build that is being launched.
class BuildControl {
public:
    enum class Phase { kIdle, kPreparing, kRunning, kEnded };

    // Host's thread, before the worker starts: a new build, nothing launched yet.
    bool Prepare() {
        ExclusiveLock hold(lock_);
        event_.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        phase_ = Phase::kPreparing;
        escape_ = false;
        job_ = process_ = nullptr;
        return event_.Valid();
    }

    // Host's thread: an Escape key press during the build. Ends a launched build at once.
    void Escape() {
        ExclusiveLock hold(lock_);
        if (phase_ != Phase::kPreparing && phase_ != Phase::kRunning) return;
        escape_ = true;
        if (phase_ == Phase::kRunning) EndJobAndProcess(job_, process_, kEscapeExitCode);
        SetEvent(event_.Get());
    }

    // Worker: true when Escape came before the launch.
    bool Escaped() {
        ExclusiveLock hold(lock_);
        return escape_;
    }

    // Worker, after the suspended launch: from now on Escape ends this build. False when Escape came
    // meanwhile; the build has then been ended and must not be resumed.
    bool Run(HANDLE job, HANDLE process) {
        ExclusiveLock hold(lock_);
        job_ = job;
        process_ = process;
        phase_ = Phase::kRunning;
        if (!escape_) return true;
        EndJobAndProcess(job_, process_, kEscapeExitCode);
        return false;
    }

    // Worker: the build has ended by itself; Escape changes nothing from now on. False when Escape
    // came first (it may be what ended the build's processes).
    bool Conclude() {
        ExclusiveLock hold(lock_);
        if (escape_) return false;
        phase_ = Phase::kEnded;
        return true;
    }

    // Worker: the build is over; its handles are about to close.
    void Finish() {
        ExclusiveLock hold(lock_);
        job_ = process_ = nullptr;
        phase_ = Phase::kEnded;
    }

    HANDLE escape_event() const { return event_.Get(); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    Phase phase_ = Phase::kIdle;
    bool escape_ = false;
    HANDLE job_ = nullptr;
    HANDLE process_ = nullptr;
    UniqueHandle event_;
};

BuildControl g_control;

// The build's own state. The host's thread sets it up before the worker starts and reads it after the
// worker has ended; in between it is the worker's.
struct BuildState {
    bool running = false;  // on the host's thread, for the whole of RunBuild
    char CommandLine[kCommandLineSize] = {};
    // The state block as it was when the build started: notifications that arrive during the build
    // refresh the host binding's copy, and the worker must not read a block that is being rewritten.
    std::uint8_t state_block[host::kStateBlockSize] = {};
    // The scan's error list; none when no scan ran or it failed.
    std::optional<std::vector<std::uint32_t>> error_list;
    // The console's rows as the capture appended them, and those that filled the console's width
    // followed by the row below it (ConsoleFollower::full_width_rows), for the scan.
    CapturedRows captured;
    // Where this build runs and make starts, and the computers the user named for it.
    ScanStart start;
    // A build that could not put the IDE's folder back: where it should have gone, and where the IDE
    // was left. The next build starts where it should have gone, while the IDE is still there.
    struct FolderLeft {
        std::string return_to;
        std::string left_in;
    };
    std::optional<FolderLeft> folder_left;
};

BuildState g_build;

bool ConcludeBuild() { return g_control.Conclude(); }

// The one line for a build that runs without a job, `error` the reason.
void SayNoJob(DWORD error) {
    char line[200];
    wsprintfA(line, "Make: the build runs without a job object (error %lu); Escape and its end stop only what "
                    "runs in the console.\r\n", error);
    WriteOutput(line);
}

// The error box `box` for the system's error code `error`.
void SayInBox(ErrorBox box, DWORD error) {
    SetLastError(error);
    ReportSystemError(box);
}

// Jobs whose kill-on-close could not be lifted: closing one would end the programs the build left
// running outside its console, so it stays open until the IDE ends.
std::vector<UniqueHandle>& KeptJobs() {
    static std::vector<UniqueHandle> jobs;
    return jobs;
}

// What follows the console part of a build: nothing more (the command could not be started), the
// scan, or the time-out text or the unreadable console's line and then the scan.
enum class AfterConsole { kNothing, kScan, kTimeUpThenScan, kUnreadableThenScan };

// Tells what the console's preparation came to: the line of a console whose size could not be set,
// and the box or line of the way it failed. None when the console is ready, else what follows.
std::optional<AfterConsole> SayConsoleOpened(const BuildConsole::Opening& opening) {
    if (opening.size_kept) {
        // The build runs in the console as it is; a small one loses rows to a fast build.
        const BuildConsole::SizeKept& kept = *opening.size_kept;
        char line[160];
        wsprintfA(line, "Make: the console could not be made %d x %d (error %lu); it stays %d x %d.\r\n",
                  kConsoleColumns, kConsoleRows, kept.error, kept.columns, kept.rows);
        WriteOutput(line);
    }
    using Opened = BuildConsole::Opened;
    switch (opening.outcome) {
        case Opened::kReady:
            return std::nullopt;
        case Opened::kNoHelper:
        case Opened::kNotAttached:
            SayInBox(ErrorBox::kAttach, opening.error);  // [no-console]
            return AfterConsole::kScan;
        case Opened::kNoOutput:
            SayInBox(ErrorBox::kConsoleOutput, opening.error);  // [no-console]
            return AfterConsole::kScan;
        case Opened::kNoBufferInfo:
            SayInBox(ErrorBox::kScreenBufferInfo, opening.error);  // [no-console]
            return AfterConsole::kScan;
        case Opened::kOwnConsole:  // [own-console]
            WriteOutput("Make: this IDE has a console of its own already, so the build cannot run in "
                        "the add-in's hidden console; nothing was run.\r\n");
            return AfterConsole::kNothing;
        case Opened::kNotCleared: {  // [not-cleared]
            char line[160];
            wsprintfA(line, "Make: the console could not be cleared for the build (error %lu); nothing was run.\r\n",
                      opening.error);
            WriteOutput(line);
            return AfterConsole::kNothing;
        }
        case Opened::kEscape:
            return AfterConsole::kTimeUpThenScan;  // [escape] before the launch
    }
    return AfterConsole::kNothing;
}

// One build in the console. Its members go in the reverse order: the job's process list, the
// follower, the attachment to the console; then Escape stops reaching the build; then the build's
// thread, process and job close (closing the job ends what is still in it, unless it was released).
// The console belongs to the add-in's helper, so the attachment is released first wherever the job
// ends.
struct BuildInConsole {
    LaunchedBuild launched;
    struct Withdraw {
        ~Withdraw() { g_control.Finish(); }
    } withdraw;
    ConsoleSession session;
    std::optional<AttachedConsole> surface;
    std::optional<ConsoleFollower> follower;
    std::optional<BuildProcesses> processes;
};

// The launch: the console prepared, the follower begun on it, the command started suspended in its
// job and resumed once Escape can reach it. None when the build runs; else what follows.
std::optional<AfterConsole> Launch(BuildInConsole& build) {
    BuildConsole& console = TheBuildConsole();
    if (const std::optional<AfterConsole> refused = SayConsoleOpened(console.Open(build.session, g_control.escape_event()))) {
        return refused;
    }
    build.surface.emplace(build.session.output());
    build.follower.emplace(*build.surface, [] { return static_cast<std::uint64_t>(GetTickCount64()); });
    if (!build.follower->Begin()) {
        ReportSystemError(ErrorBox::kScreenBufferInfo);  // [no-console]
        return AfterConsole::kScan;
    }
    if (g_control.Escaped()) return AfterConsole::kTimeUpThenScan;  // [escape] before the launch
    build.processes.emplace(console.helper_id());
    const char* folder = g_build.start.folder.empty() ? nullptr : g_build.start.folder.c_str();
    build.launched = LaunchSuspended(g_build.CommandLine, folder, build.session.output());
    LaunchedBuild& launched = build.launched;
    if (launched.failed != LaunchedBuild::Failed::kStarted) {
        SayInBox(ErrorBox::kLaunch, launched.error);  // [launch]
        return AfterConsole::kNothing;
    }
    if (!launched.job) SayNoJob(launched.job_error);  // [no-job]
    build.processes->Launched(launched.job.Get());
    // [escape] during the launch
    if (!g_control.Run(launched.job.Get(), launched.process.Get())) return AfterConsole::kTimeUpThenScan;
    ResumeThread(launched.thread.Get());
    return std::nullopt;
}

// The capture: the console's rows copied to the output window until the build is over, and kept for
// the scan.
BuildEnd Capture(BuildInConsole& build) {
    ConsoleFollower& follower = *build.follower;
    const BuildEnd end = CaptureConsole(follower, *build.processes, build.launched.process.Get(),
                                        g_control.escape_event(), ConcludeBuild, OutputWindowNow());
    // Only the time-out text can follow the follower's lines in the window, on a line of its own.
    g_build.captured.lines = follower.lines();
    for (const ConsoleFollower::FullWidthRow& row : follower.full_width_rows()) {
        g_build.captured.full_width.push_back(StraddledRow{row.line, row.length, row.next_length});
    }
    return end;
}

// The end: what is left of the build ended, or let go where it ended by itself; what follows.
AfterConsole EndBuild(BuildInConsole& build, BuildEnd end) {
    LaunchedBuild& launched = build.launched;
    BuildProcesses& processes = *build.processes;
    const std::vector<std::uint32_t> left = processes.LeftInConsole();
    switch (end) {
        case BuildEnd::kNoneLeft:  // [none-left]
            processes.EndInConsole(left, 0);
            ReleaseJob(launched.job, KeptJobs());
            return AfterConsole::kScan;
        case BuildEnd::kEscape:      // [escape]: ended by the host's thread already
        case BuildEnd::kTimeUp:      // [time-up]
        case BuildEnd::kUnreadable:  // [unreadable]
            EndJobAndProcess(launched.job.Get(), launched.process.Get(), 0);
            // Without a job only the console tells what else the build started.
            if (!launched.job) processes.EndInConsole(left, end == BuildEnd::kEscape ? kEscapeExitCode : 0);
            return end == BuildEnd::kEscape || end == BuildEnd::kTimeUp ? AfterConsole::kTimeUpThenScan
                                                                         : AfterConsole::kUnreadableThenScan;
    }
    return AfterConsole::kUnreadableThenScan;
}

// The build from the console's preparation to its end; the time-out text follows in BuildWorker,
// the scan on the host's thread.
AfterConsole RunCommandInConsole() {
    BuildInConsole build;
    if (const std::optional<AfterConsole> refused = Launch(build)) return *refused;
    const BuildEnd end = Capture(build);
    return EndBuild(build, end);
}

// The last text of a build that did not end by itself.
void WriteTimeUp() { WriteOutput("Unknown error: Time up."); }

// In the time-out text's place: the console stayed unreadable and the build was ended.
void WriteUnreadable() {
    WriteOutput("Make: the console could not be read for a second; the build was ended.\r\n");
}

// Returns kScanDue when the output is to be scanned, 0 when nothing more is to be done.
DWORD WINAPI BuildWorker(void*) {
    DWORD result = 0;
    try {
        const AfterConsole after = RunCommandInConsole();
        // The one place the time-out text is written: after the rows, once the build has been ended.
        if (after == AfterConsole::kTimeUpThenScan) WriteTimeUp();
        if (after == AfterConsole::kUnreadableThenScan) WriteUnreadable();
        if (after != AfterConsole::kNothing) result = kScanDue;
    } catch (...) {
        result = 0;  // [exception]: the job's handle closed on the way out, which ended the build
    }
    return result;
}

// Waits for the worker, serving the host's messages: an Escape key press ends the build.
void WaitForWorker(HANDLE worker, DeferredMessages& deferred) {
    for (;;) {
        // Wakes for the worker's end and for every message, sent ones included: the worker's
        // SendMessage calls to the host's windows are carried out while the queue is served.
        const DWORD woke = MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) break;
        if (woke == WAIT_FAILED) {
            // Never leave while the worker runs: a second build could start beside it.
            if (WaitForSingleObject(worker, 10) == WAIT_OBJECT_0) break;
        }
        ServeHostMessages(deferred, [] { g_control.Escape(); });
    }
}

// The scan on the host's thread, its pumps serving the host's messages by the wait loop's rules; an
// Escape key press stops it. Returns the error code for the 588 box, when one is due.
std::optional<std::uint32_t> ScanOnHostThread(DeferredMessages& deferred) {
    ScanPump pump(deferred);
    std::optional<std::uint32_t> unentered_error;
    try {
        ScanResult result = ScanBuildOutput(
            g_build.state_block, g_build.captured,
            [&pump] {
                const bool served = pump.ServeIfDue();
                if (pump.Stopped()) return Served::kStop;  // [scan-stopped]
                return served ? Served::kMessages : Served::kNothing;
            },
            g_build.start);
        g_build.error_list = std::move(result.listed);
        unentered_error = result.unentered_error;
    } catch (...) {
        g_build.error_list.reset();  // [exception]
    }
    return unentered_error;
}

// Keeps this library mapped until the IDE ends, from its first build on. A host may unload it from
// inside a message the wait loop dispatches (a close, the end of the session), while the worker and
// the wait loop still run its code; a reference the worker held would not cover the host's thread,
// which is back in the wait loop when the worker ends.
void PinModule() {
    static bool pinned = false;
    if (pinned) return;
    HMODULE module = nullptr;
    pinned = GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                reinterpret_cast<LPCSTR>(&PinModule), &module) != FALSE;
}

// Hands the scan's error list to the host's block and to our copy, on the host's thread: the error
// counter (0), the listed ids and their terminating 0. Nothing when no scan ran.
void PublishErrorList() {
    namespace sb = host::state_block;
    if (!g_build.error_list) return;
    const std::vector<std::uint32_t>& ids = *g_build.error_list;
    for (std::uint8_t* block : {g_binding.state_block, g_binding.live_state_block}) {
        if (block == nullptr) continue;
        SetFieldWord(block, sb::kErrorCount, 0);
        for (std::size_t i = 0; i < ids.size(); ++i) SetFieldWord(block, sb::kMarkerList + 4 * i, ids[i]);
        SetFieldWord(block, sb::kMarkerList + 4 * ids.size(), 0);
    }
}

// The folder this build starts in: the process's current directory, unless an earlier build could not
// put it back and the IDE is still where that build left it; then the folder it should have gone back
// to (tried once more). A folder the host chose meanwhile is the host's.
std::string StartFolder() {
    const std::string now = CurrentDirectory();
    if (!g_build.folder_left) return now;
    const BuildState::FolderLeft left = *g_build.folder_left;
    g_build.folder_left.reset();
    if (now.empty() || !SamePath(now, left.left_in)) return now;
    if (!System().set_current_directory(left.return_to.c_str())) g_build.folder_left = left;
    return left.return_to;
}

// After a build: when the IDE is not in the folder the build started in (the scan's way back failed,
// or an exception cut it short), the next build starts there all the same.
void NoteFolderLeft() {
    const std::string now = CurrentDirectory();
    const std::string& start = g_build.start.folder;
    if (start.empty() || now.empty() || SamePath(now, start)) {
        g_build.folder_left.reset();
        return;
    }
    g_build.folder_left = BuildState::FolderLeft{start, now};
}

// The computers the user named in the build's settings: the main and the active file's, and any in the
// tool prefix or the command template. The start folder's the scan adds itself.
NamedServers ServersNamedIn(const BuildSettings& settings) {
    NamedServers servers;
    servers.AddFromPath(settings.main_file);
    servers.AddFromPath(settings.active_file);
    servers.AddFromText(settings.tool_prefix);
    servers.AddFromText(settings.command_template);
    return servers;
}

class BuildRunningFlag {
public:
    BuildRunningFlag() { g_build.running = true; }
    BuildRunningFlag(const BuildRunningFlag&) = delete;
    BuildRunningFlag& operator=(const BuildRunningFlag&) = delete;
    ~BuildRunningFlag() { g_build.running = false; }
};

}  // namespace

bool BuildRunning() { return g_build.running; }

void RunBuild() {
    BuildRunningFlag running;
    PinModule();
    SetRowEncoder(ProcessAnsiEncoder());  // rows printed in UTF-8 reach the window in the ANSI code page
    g_build.error_list.reset();
    g_build.captured = CapturedRows{};
    const HWND build_type = WindowAt(g_binding.window_set, host::window_set::kBuildType);
    const int selection = static_cast<int>(SendMessageA(build_type, CB_GETCURSEL, 0, 0));
    const BuildSettings settings = ReadBuildSettings(g_binding.state_block, selection);
    const ComposedCommand composed = ComposeBuildCommand(settings);
    g_build.start = ScanStart{StartFolder(), ServersNamedIn(settings)};

    if (g_binding.live_window_set != nullptr) {
        const HWND output = OutputWindowNow();
        SendMessageA(output, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("It's Zivrel3\r\n"));
        SendMessageA(output, EM_SCROLLCARET, 0, 0);
    }
    WriteOutput(composed.command_line.c_str());
    WriteOutput("\r\n");
    if (composed.status != ComposeStatus::kOk) {  // [too-long], [no-command]
        WriteOutput((DescribeComposeFailure(composed) + "\r\n").c_str());
        return;
    }
    CopyBounded(g_build.CommandLine, composed.command_line.c_str(), sizeof g_build.CommandLine);
    // The output name has done its work in the composition ($O, and the length check above); nothing
    // after it reads the name, so the build keeps only the command.
    std::memcpy(g_build.state_block, g_binding.state_block, sizeof g_build.state_block);

    if (!g_control.Prepare()) return;  // [not-started]
    UniqueHandle worker(CreateThread(nullptr, 0, BuildWorker, nullptr, 0, nullptr));
    if (!worker) return;  // [not-started]
    // Close requests and a quit wait until the build is over, the scan included; they are posted
    // again when this goes, on every way out.
    DeferredMessages deferred;
    WaitForWorker(worker.Get(), deferred);
    DWORD worker_result = 0;
    std::optional<std::uint32_t> unentered_error;
    if (GetExitCodeThread(worker.Get(), &worker_result) && worker_result == kScanDue) {
        unentered_error = ScanOnHostThread(deferred);
    }
    NoteFolderLeft();
    DropQueuedInput();  // also what came after the scan's last pump
    PublishErrorList();
    // Once, after the scan: the box's own message loop lets the user at the host's windows.
    if (unentered_error) {
        SetLastError(*unentered_error);
        ReportSystemError(ErrorBox::kDirectory);
    }
}

}  // namespace zivrel
