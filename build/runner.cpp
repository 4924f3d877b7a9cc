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
//  (build/launch.h), the capture and the scan return why they failed, and say nothing themselves (the
//  scan returns its lines about the names and the folder, and they are written here after it). What
//  the capture writes is the console's rows and the follower's lines among them, where rows may be
//  missing, and the one line that a leftover is still printing: they belong at their place among
//  the rows, and none of them ends the build.
//  What lasts from one build to the next is the Build the entry owns and hands to RunBuild; one
//  build's own data is a OneBuild on the host's thread, handed to the worker as its parameter.
#include "build/runner.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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
#include "errors/current_directory.h"
#include "errors/directory_stack.h"
#include "errors/row_join.h"
#include "errors/scan.h"
#include "host/ansi_encoder.h"
#include "host/error_box.h"
#include "host/host_interface.h"
#include "host/owners.h"
#include "host/services.h"
#include "host/state_fields.h"
#include "host/system_calls.h"
#include "text/text.h"
#include "text/utf8_row.h"

namespace zivrel {
namespace {

// The worker's exit code when the output is to be scanned: the scan runs on the host's thread, where
// every message it sends to the host's windows is a call instead of a round trip between threads.
constexpr DWORD kScanDue = 1;

// One build's own data, from the command to the scan. RunBuild makes it on the host's thread and hands
// it to the worker as the worker's parameter; it reads it again once the worker has ended.
struct OneBuild {
    OneBuild(const HostView& view, Build& kept) : host(view), build(kept) {}
    OneBuild(const OneBuild&) = delete;
    OneBuild& operator=(const OneBuild&) = delete;

    HostView host;
    Build& build;
    // The composed command; CreateProcessA may write into it.
    std::string command_line;
    // How rows printed in UTF-8 reach the window in the ANSI code page.
    AnsiEncoder encoder = nullptr;
    // The state block as it was when the build started: notifications that arrive during the build
    // refresh the host binding's copy, and the scan must not read a block that is being rewritten.
    std::uint8_t state_block[host::kStateBlockSize] = {};
    // Where this build runs and make starts, and the computers the user named for it.
    ScanStart start;
    // The console's rows as the capture appended them, and those that filled the console's width
    // followed by the row below it (ConsoleFollower::full_width_rows), for the scan. The worker's
    // until it ends.
    CapturedRows captured;
};

// The one line for a build that runs without a job, `error` the reason.
void SayNoJob(const HostView& host, DWORD error) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "Make: the build runs without a job object (error %lu); Escape and its end stop only what "
                  "runs in the console.\r\n",
                  error);
    WriteOutput(host, line);
}

// The error box `box` for the system's error code `error`.
void SayInBox(const HostView& host, ErrorBox box, DWORD error) {
    SetLastError(error);
    ReportSystemError(host, box);
}

// What follows the console part of a build: nothing more (the command could not be started), the
// scan, or the time-out text or the unreadable console's line and then the scan.
enum class AfterConsole { kNothing, kScan, kTimeUpThenScan, kUnreadableThenScan };

// Tells what the console's preparation came to: the line of a console whose size could not be set,
// and the box or line of the way it failed. None when the console is ready, else what follows.
std::optional<AfterConsole> SayConsoleOpened(const HostView& host, const BuildConsole::Opening& opening) {
    if (opening.size_kept) {
        // The build runs in the console as it is; a small one loses rows to a fast build.
        const BuildConsole::SizeKept& kept = *opening.size_kept;
        char line[160];
        std::snprintf(line, sizeof line,
                      "Make: the console could not be made %d x %d (error %lu); it stays %d x %d.\r\n", kConsoleColumns,
                      kConsoleRows, kept.error, kept.columns, kept.rows);
        WriteOutput(host, line);
    }
    using Opened = BuildConsole::Opened;
    switch (opening.outcome) {
        case Opened::kReady:
            return std::nullopt;
        case Opened::kNoHelper:
        case Opened::kNotAttached:
            SayInBox(host, ErrorBox::kAttach, opening.error);  // [no-console]
            return AfterConsole::kScan;
        case Opened::kNoOutput:
            SayInBox(host, ErrorBox::kConsoleOutput, opening.error);  // [no-console]
            return AfterConsole::kScan;
        case Opened::kNoBufferInfo:
            SayInBox(host, ErrorBox::kScreenBufferInfo, opening.error);  // [no-console]
            return AfterConsole::kScan;
        case Opened::kOwnConsole:  // [own-console]
            WriteOutput(host,
                        "Make: this IDE has a console of its own already, so the build cannot run in "
                        "the add-in's hidden console; nothing was run.\r\n");
            return AfterConsole::kNothing;
        case Opened::kNotCleared: {  // [not-cleared]
            char line[160];
            std::snprintf(line, sizeof line,
                          "Make: the console could not be cleared for the build (error %lu); nothing was run.\r\n",
                          opening.error);
            WriteOutput(host, line);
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
    explicit BuildInConsole(BuildControl& control) : withdraw{control} {}

    LaunchedBuild launched;
    struct Withdraw {
        BuildControl& control;
        ~Withdraw() { control.Finish(); }
    } withdraw;
    ConsoleSession session;
    std::optional<AttachedConsole> surface;
    std::optional<ConsoleFollower> follower;
    std::optional<BuildProcesses> processes;
};

// The launch: the console prepared, the follower begun on it, the command started suspended in its
// job and resumed once Escape can reach it. None when the build runs; else what follows.
std::optional<AfterConsole> Launch(OneBuild& one, BuildInConsole& in_console) {
    const HostView& host = one.host;
    BuildControl& control = one.build.control;
    BuildConsole& console = one.build.console;
    if (const std::optional<AfterConsole> refused =
            SayConsoleOpened(host, console.Open(in_console.session, control.escape_event()))) {
        return refused;
    }
    in_console.surface.emplace(in_console.session.output());
    in_console.follower.emplace(
        *in_console.surface, [] { return static_cast<std::uint64_t>(GetTickCount64()); }, one.encoder);
    if (!in_console.follower->Begin()) {
        ReportSystemError(host, ErrorBox::kScreenBufferInfo);  // [no-console]
        return AfterConsole::kScan;
    }
    if (control.Escaped()) return AfterConsole::kTimeUpThenScan;  // [escape] before the launch
    in_console.processes.emplace(console.helper_id());
    const char* folder = one.start.folder.empty() ? nullptr : one.start.folder.c_str();
    in_console.launched = LaunchSuspended(one.command_line.data(), folder, in_console.session.output());
    LaunchedBuild& launched = in_console.launched;
    if (launched.failed != LaunchedBuild::Failed::kStarted) {
        SayInBox(host, ErrorBox::kLaunch, launched.error);  // [launch]
        return AfterConsole::kNothing;
    }
    if (!launched.job) SayNoJob(host, launched.job_error);  // [no-job]
    in_console.processes->Launched(launched.job.Get());
    // [escape] during the launch
    if (!control.Run(launched.job.Get(), launched.process.Get())) return AfterConsole::kTimeUpThenScan;
    ResumeThread(launched.thread.Get());
    return std::nullopt;
}

// The capture: the console's rows copied to the output window until the build is over, and kept for
// the scan.
BuildEnd Capture(OneBuild& one, BuildInConsole& in_console) {
    ConsoleFollower& follower = *in_console.follower;
    BuildControl& control = one.build.control;
    const BuildEnd end = CaptureConsole(
        one.host, follower, *in_console.processes, in_console.launched.process.Get(), control.escape_event(),
        [&control] { return control.Conclude(); }, one.host.OutputNow());
    // Only the time-out text can follow the follower's lines in the window, on a line of its own.
    one.captured.lines = follower.lines();
    one.captured.full_width = follower.full_width_rows();
    return end;
}

// The end: what is left of the build ended, or let go where it ended by itself; what follows.
AfterConsole EndBuild(OneBuild& one, BuildInConsole& in_console, BuildEnd end) {
    LaunchedBuild& launched = in_console.launched;
    BuildProcesses& processes = *in_console.processes;
    const std::vector<std::uint32_t> left = processes.LeftInConsole();
    switch (end) {
        case BuildEnd::kNoneLeft:  // [none-left]
            processes.EndInConsole(left, 0);
            ReleaseJob(launched.job, one.build.kept_jobs);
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
AfterConsole RunCommandInConsole(OneBuild& one) {
    BuildInConsole in_console(one.build.control);
    if (const std::optional<AfterConsole> refused = Launch(one, in_console)) return *refused;
    const BuildEnd end = Capture(one, in_console);
    return EndBuild(one, in_console, end);
}

// Returns kScanDue when the output is to be scanned, 0 when nothing more is to be done. parameter:
// the OneBuild, which outlives the worker.
DWORD WINAPI BuildWorker(void* parameter) {
    OneBuild& one = *static_cast<OneBuild*>(parameter);
    DWORD result = 0;
    try {
        const AfterConsole after = RunCommandInConsole(one);
        // The one place the time-out text is written: after the rows, once the build has been ended.
        if (after == AfterConsole::kTimeUpThenScan) WriteOutput(one.host, "Unknown error: Time up.");
        if (after == AfterConsole::kUnreadableThenScan) {
            WriteOutput(one.host, "Make: the console could not be read for a second; the build was ended.\r\n");
        }
        if (after != AfterConsole::kNothing) result = kScanDue;
    } catch (...) {
        result = 0;  // [exception]: the job's handle closed on the way out, which ended the build
    }
    return result;
}

// Waits for the worker, serving the host's messages: an Escape key press ends the build.
void WaitForWorker(HANDLE worker, DeferredMessages& deferred, BuildControl& control) {
    for (;;) {
        // Wakes for the worker's end and for every message, sent ones included: the worker's
        // SendMessage calls to the host's windows are carried out while the queue is served.
        const DWORD woke = MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) break;
        if (woke == WAIT_FAILED) {
            // Never leave while the worker runs: a second build could start beside it.
            if (WaitForSingleObject(worker, 10) == WAIT_OBJECT_0) break;
        }
        ServeHostMessages(deferred, [&control] { control.Escape(); });
    }
}

// The scan's outcome: the error list for the host's block (none when the scan failed) and the error
// code for the 588 box, when one is due.
struct Scanned {
    std::optional<std::vector<std::uint32_t>> error_list;
    std::optional<std::uint32_t> unentered_error;
};

// The scan on the host's thread, its pumps serving the host's messages by the wait loop's rules; an
// Escape key press stops it.
Scanned ScanOnHostThread(OneBuild& one, DeferredMessages& deferred) {
    ScanPump pump(deferred);
    Scanned scanned;
    try {
        ScanResult result = ScanBuildOutput(
            one.host, one.build.navigation, one.state_block, one.captured,
            [&pump] {
                const bool served = pump.ServeIfDue();
                if (pump.Stopped()) return Served::kStop;  // [scan-stopped]
                return served ? Served::kMessages : Served::kNothing;
            },
            one.start);
        // After everything else in the window, the lines about the scan.
        if (!result.closing_lines.empty()) WriteOutput(one.host, result.closing_lines.c_str());
        scanned.error_list = std::move(result.listed);
        scanned.unentered_error = result.unentered_error;
    } catch (...) {
        scanned.error_list.reset();  // [exception]
    }
    return scanned;
}

// Keeps this library mapped until the IDE ends, from its first build on. A host may unload it from
// inside a message the wait loop dispatches (a close, the end of the session), while the worker and
// the wait loop still run its code; a reference the worker held would not cover the host's thread,
// which is back in the wait loop when the worker ends.
void PinModule(bool& pinned) {
    if (pinned) return;
    HMODULE module = nullptr;
    pinned = GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                reinterpret_cast<LPCSTR>(&PinModule), &module) != FALSE;
}

// Hands the scan's error list to the host's block and to our copy, on the host's thread: the error
// counter (0), the listed ids and their terminating 0.
void PublishErrorList(const HostView& host, const std::vector<std::uint32_t>& ids) {
    namespace sb = host::state_block;
    for (std::uint8_t* block : {host.state_block, host.live_state_block}) {
        if (block == nullptr) continue;
        SetFieldWord(block, sb::kErrorCount, 0);
        for (std::size_t i = 0; i < ids.size(); ++i) SetFieldWord(block, sb::kMarkerList + 4 * i, ids[i]);
        SetFieldWord(block, sb::kMarkerList + 4 * ids.size(), 0);
    }
}

// The folder this build starts in: the process's current directory, unless an earlier build could not
// put it back and the IDE is still where that build left it; then the folder it should have gone back
// to (tried once more). A folder the host chose meanwhile is the host's.
std::string StartFolder(std::optional<Build::FolderLeft>& folder_left) {
    const std::string now = CurrentDirectory();
    if (!folder_left) return now;
    const Build::FolderLeft left = *folder_left;
    folder_left.reset();
    if (now.empty() || !SamePath(now, left.left_in)) return now;
    if (!System().set_current_directory(left.return_to.c_str())) folder_left = left;
    return left.return_to;
}

// After a build: when the IDE is not in the folder the build started in (the scan's way back failed,
// or an exception cut it short), the next build starts there all the same.
void NoteFolderLeft(const std::string& start, std::optional<Build::FolderLeft>& folder_left) {
    const std::string now = CurrentDirectory();
    if (start.empty() || now.empty() || SamePath(now, start)) {
        folder_left.reset();
        return;
    }
    folder_left = Build::FolderLeft{start, now};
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
    explicit BuildRunningFlag(bool& running) : running_(running) { running_ = true; }
    BuildRunningFlag(const BuildRunningFlag&) = delete;
    BuildRunningFlag& operator=(const BuildRunningFlag&) = delete;
    ~BuildRunningFlag() { running_ = false; }

private:
    bool& running_;
};

}  // namespace

bool BuildRunning(const Build& build) { return build.running; }

void RunBuild(const HostView& host, Build& build) {
    BuildRunningFlag running(build.running);
    PinModule(build.pinned);
    const HWND build_type = host.WindowAtInstall(host::window_set::kBuildType);
    const int selection = static_cast<int>(SendMessageA(build_type, CB_GETCURSEL, 0, 0));
    const BuildSettings settings = ReadBuildSettings(host.state_block, selection);
    const ComposedCommand composed = ComposeBuildCommand(settings);
    OneBuild one(host, build);
    one.start = ScanStart{StartFolder(build.folder_left), ServersNamedIn(settings)};

    if (host.live_window_set != nullptr) {
        const HWND output = host.OutputNow();
        SendMessageA(output, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("It's Zivrel3\r\n"));
        SendMessageA(output, EM_SCROLLCARET, 0, 0);
    }
    WriteOutput(host, composed.command_line.c_str());
    WriteOutput(host, "\r\n");
    if (composed.status != ComposeStatus::kOk) {  // [too-long], [no-command]
        WriteOutput(host, (DescribeComposeFailure(composed) + "\r\n").c_str());
        return;
    }
    // The output name has done its work in the composition ($O, and the length check above); nothing
    // after it reads the name, so the build keeps only the command.
    one.command_line = composed.command_line;
    one.encoder = ProcessAnsiEncoder();  // rows printed in UTF-8 reach the window in the ANSI code page
    if (host.state_block != nullptr) std::memcpy(one.state_block, host.state_block, sizeof one.state_block);

    if (!build.control.Prepare()) return;  // [not-started]
    UniqueHandle worker(CreateThread(nullptr, 0, BuildWorker, &one, 0, nullptr));
    if (!worker) return;  // [not-started]
    // Close requests and a quit wait until the build is over, the scan included; they are posted
    // again when this goes, on every way out.
    DeferredMessages deferred;
    WaitForWorker(worker.Get(), deferred, build.control);
    DWORD worker_result = 0;
    Scanned scanned;
    if (GetExitCodeThread(worker.Get(), &worker_result) && worker_result == kScanDue) {
        scanned = ScanOnHostThread(one, deferred);
    }
    NoteFolderLeft(one.start.folder, build.folder_left);
    DropQueuedInput();  // also what came after the scan's last pump
    if (scanned.error_list) PublishErrorList(host, *scanned.error_list);
    // Once, after the scan: the box's own message loop lets the user at the host's windows.
    if (scanned.unentered_error) SayInBox(host, ErrorBox::kDirectory, *scanned.unentered_error);
}

}  // namespace zivrel
