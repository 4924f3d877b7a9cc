// The stand-in host: loads the add-in, lends it the host's windows and blocks, makes the requests the
// command line asks for from inside its message loop, and writes a report of what the add-in did.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "host/host_interface.h"
#include "testhost/activity.h"
#include "testhost/box_watcher.h"
#include "testhost/convert.h"
#include "testhost/handles.h"
#include "testhost/host.h"
#include "testhost/message_counts.h"
#include "testhost/options.h"
#include "testhost/process_metrics.h"
#include "testhost/project.h"
#include "testhost/report.h"
#include "testhost/run_state.h"
#include "testhost/scan_watch.h"
#include "testhost/screenshot.h"
#include "testhost/timers.h"

#include <tlhelp32.h>  // after windows.h (testhost/win.h)

namespace testhost {
namespace {

namespace hi = zivrel::host;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitProject = 2;
constexpr int kExitTimedOut = 3;
constexpr int kExitAddin = 4;
constexpr int kExitWindows = 5;

// A nested request that returns this much before the first one counts as having returned while the
// build still ran: the two return one after the other on the host's thread.
constexpr double kWhileBuildingMarginMs = 50;
// Longest time spent handing out what the add-in left in the queue after the last request.
constexpr ULONGLONG kDrainMs = 2000;

using InstallAddinProc = void*(__stdcall*)(HWND);
using AddinProcProc = int(__stdcall*)(HWND, UINT, WPARAM, LPARAM);

// The error list as the add-in left it in the host's block: the counter, then ids up to their 0.
void ReadErrorList(BuildRecord& build) {
    const std::uint8_t* block = g_host.state_block.get();
    std::memcpy(&build.error_count, block + hi::state_block::kErrorCount, sizeof build.error_count);
    for (int i = 0; i < hi::state_block::kMarkerListMax; ++i) {
        std::uint32_t id = 0;
        std::memcpy(&id, block + hi::state_block::kMarkerList + 4 * static_cast<std::size_t>(i), sizeof id);
        if (id == 0) break;
        build.marker_list.push_back(id);
    }
}

// The rows "<prefix><n>" of the output window (n digits only; other lines are passed over) must be
// prefix1, prefix2, ... in order, each once. Sets build.rows and build.rows_fault.
void CheckRows(const LineStore& lines, const std::string& prefix, BuildRecord& build) {
    long next = 1;
    lines.VisitLines([&](const std::string& line) {
        if (line.size() <= prefix.size() || line.compare(0, prefix.size(), prefix) != 0) return;
        long n = 0;
        for (std::size_t i = prefix.size(); i < line.size(); ++i) {
            if (line[i] < '0' || line[i] > '9' || n > 100000000) return;
            n = n * 10 + (line[i] - '0');
        }
        if (n != next && build.rows_fault.empty()) {
            build.rows_fault = "row " + line + " where " + prefix + std::to_string(next) + " was due";
        }
        if (n == next) ++next;
    });
    build.rows = next - 1;
}

// The executable names of this process's running children.
std::vector<std::string> ChildProcessNames() {
    std::vector<std::string> names;
    const UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return names;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry)) {
        if (entry.th32ParentProcessID == self) names.push_back(entry.szExeFile);
    }
    return names;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double ThreadCpuMs() {
    FILETIME creation, exit, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user)) return 0;
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;  // 100 ns units
}

VOID CALLBACK ThreadTimerTick(HWND, UINT, UINT_PTR, DWORD) {
    ++(g_request_running.load() ? g_thread_timer_calls_during_request : g_thread_timer_calls_after_request);
}

class Run {
public:
    explicit Run(Options options) : options_(std::move(options)) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    int Execute();
    // For the crash filter: the report as far as it can be made without the host's windows.
    void WriteCrashReport(DWORD code);

private:
    // What a request schedules to happen while it runs, each on a timer of its own; all stopped
    // once it returns.
    struct RequestTimers {
        std::vector<std::unique_ptr<DelayedAction>> posts;  // --post-after, --post-thread-after
        std::unique_ptr<DelayedAction> start_program, unload, escape, quit, again;
        UniqueHandle escape_gate;  // before gated_escape, which waits on it
        std::unique_ptr<GatedAction> gated_escape;
    };

    int Fail(int code, const std::string& message, const std::string& key = {});
    int LoadAddin();
    // The host's windows and blocks filled from the project, its current directory the project's.
    int SetUpHost();
    // What the host's process lends the builds it starts: the inheritable pipe, a console.
    int SetUpProcess();
    void Install();
    // Hands the host's own messages (a build request, a second request, unload) to this run.
    void ServeHostRequests();
    void WaitBeforeFirstRequest();  // --first-request-after
    int CallAddin(UINT message, WPARAM wparam);

    // One build request, made from the message loop: its records made ready, its timers started, the
    // call made and measured, the timers stopped, the build recorded, and the next request posted.
    void RunRequest();
    void PrepareRecords(bool first);
    RequestTimers ScheduleTimers(bool first);
    void ScheduleEscape(RequestTimers& timers) const;
    std::optional<DWORD> EscapeDelay() const;  // for this request; none: no Escape on a timer
    void StartProgram();                       // --start-after, on its timer's thread
    BuildRecord MakeRequest(bool first);
    void ResetRequestFigures();
    static void ReadRequestFigures(const ScanFigures& scan, BuildRecord& build);
    // Stops every timer and records in build (and the run's state) what they did.
    void StopTimers(RequestTimers& timers, BuildRecord& build);
    void RecordBuild(bool first, BuildRecord build);
    static void ShowFirstLinks();  // each open code editor scrolls to its first link
    void SecondRequest();
    void MessageLoop();
    void DrainAfterLastRequest();
    void Dispatch(MSG& message);
    void OnTimeout(const std::string& phase);
    int Finish();

    Options options_;
    Project project_;
    RunState state_;
    std::unique_ptr<BoxWatcher> boxes_;
    UniqueModule module_;
    UniqueHandle pipe_read_, pipe_write_;  // --inheritable-pipe
    UniqueHandle started_program_;         // --start-after
    InstallAddinProc install_ = nullptr;
    AddinProcProc addin_proc_ = nullptr;
    std::unique_ptr<Watchdog> watchdog_;
    DWORD main_thread_ = GetCurrentThreadId();
    int requests_made_ = 0;
    bool requests_over_ = false;
    Clock::time_point first_request_start_;

    std::mutex report_mutex_;  // one writer of the report at a time
    std::optional<json> final_report_;
};

Run* g_run = nullptr;

// Writes what it can and ends the process with the exception's code: the system's own handling
// would show a crash dialog that nobody closes.
LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (g_run != nullptr) g_run->WriteCrashReport(code);
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

int Run::Fail(int code, const std::string& message, const std::string& key) {
    Complain(message);
    json report = {{"error", AnsiToUtf8(message)}, {"exitCode", code}, {"timedOut", false}};
    if (!key.empty()) report["errorKey"] = key;
    WriteReport(options_.report, report);
    return code;
}

int Run::Execute() {
    state_.console_at_start = AttachedToConsole();
    try {
        project_ = LoadProject(options_.project);
    } catch (const ProjectError& error) {
        return Fail(kExitProject, "project file " + options_.project + ": " + error.what(), error.key());
    }
    boxes_ = std::make_unique<BoxWatcher>();
    if (const int code = LoadAddin(); code != kExitOk) return code;
    if (const int code = SetUpHost(); code != kExitOk) return code;
    if (const int code = SetUpProcess(); code != kExitOk) return code;

    watchdog_ = std::make_unique<Watchdog>([this](const std::string& phase) { OnTimeout(phase); });
    Install();
    {
        std::vector<std::string> children = ChildProcessNames();
        std::lock_guard lock(state_.mutex);
        state_.children_after_install = std::move(children);
    }
    ServeHostRequests();
    if (project_.build) {
        WaitBeforeFirstRequest();
        PostMessageA(g_host.main, kHostRunRequest, 0, 0);
    } else {
        requests_over_ = true;
    }
    MessageLoop();
    return Finish();
}

int Run::SetUpHost() {
    std::string error;
    g_host.output_lines->SetWrapWidth(options_.wrap_output);
    if (!CreateHostWindows(GetModuleHandleA(nullptr), options_.menu_id, error)) return Fail(kExitWindows, error);
    FillStateBlock(project_, g_host.state_block.get(), Warn);
    std::vector<std::string> build_types;
    for (const BuildOptionEntry& option : project_.build_options) build_types.push_back(option.name);
    SetBuildTypes(build_types, project_.selection);
    for (const OpenFileEntry& file : project_.open_files) OpenEditorWindow(file.path, file.code);
    if (!project_.inject_output.empty()) {
        std::ifstream in(project_.inject_output, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::lock_guard lock(g_host.mutex);
        g_host.inject_output = text.str();
    }
    if (!SetCurrentDirectoryA(project_.directory.c_str())) {
        Warn("cannot make " + project_.directory + " the current directory: " + ErrorText(GetLastError()));
    }
    return kExitOk;
}

int Run::SetUpProcess() {
    if (!options_.inheritable_pipe.empty()) {
        // A handle of the host's own that every process it starts with inheritance on would get.
        SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
        HANDLE read = nullptr, write = nullptr;
        if (!CreatePipe(&read, &write, &inheritable, 0)) return Fail(kExitWindows, "cannot make the inheritable pipe");
        pipe_read_ = UniqueHandle(read);
        pipe_write_ = UniqueHandle(write);
        SetEnvironmentVariableA(options_.inheritable_pipe.c_str(),
                                std::to_string(reinterpret_cast<std::uintptr_t>(write)).c_str());
    }
    if (options_.alloc_console && !AllocConsole()) Warn("--alloc-console: " + ErrorText(GetLastError()));
    return kExitOk;
}

void Run::ServeHostRequests() {
    SetPostTriggers(options_.post_on_sent);
    g_host.on_run_request = [this] { RunRequest(); };
    g_host.on_second_request = [this] { SecondRequest(); };
    g_host.on_unload = [this] {
        // The host's own reference goes; the add-in decides whether its code stays mapped.
        if (!module_) return;
        const bool freed = FreeLibrary(module_.Release()) != FALSE;
        std::lock_guard lock(state_.mutex);
        state_.unload_freed = freed;
    };
}

void Run::WaitBeforeFirstRequest() {
    if (options_.first_request_after <= 0) return;
    // Waited here, in the message loop's place: the host is idle after install, as a user is.
    const ULONGLONG until = GetTickCount64() + options_.first_request_after;
    MSG message;
    while (GetTickCount64() < until) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(until - GetTickCount64()), QS_ALLINPUT);
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) Dispatch(message);
    }
}

int Run::LoadAddin() {
    module_.Reset(LoadLibraryA(options_.addin.c_str()));
    if (!module_) {
        return Fail(kExitAddin, "cannot load the add-in " + options_.addin + ": " + ErrorText(GetLastError()));
    }
    const auto address = [this](const char* name) {
        return reinterpret_cast<void*>(GetProcAddress(module_.Get(), name));
    };
    if (!CountAddinMessages(module_.Get())) Warn("the add-in imports no message call to count");
    install_ = reinterpret_cast<InstallAddinProc>(address("InstallAddin"));
    addin_proc_ = reinterpret_cast<AddinProcProc>(address("AddinProc"));
    if (install_ == nullptr || addin_proc_ == nullptr) {
        return Fail(kExitAddin, "the add-in " + options_.addin + " does not export " +
                                    (install_ == nullptr ? "InstallAddin" : "AddinProc"));
    }
    return kExitOk;
}

void Run::Install() {
    const auto timeout = std::chrono::milliseconds(options_.timeout);
    watchdog_->Arm(timeout, "install");
    const auto* mask = static_cast<const std::uint32_t*>(install_(g_host.main));
    {
        std::lock_guard lock(state_.mutex);
        state_.installed = true;
        if (mask != nullptr) state_.mask = std::array<std::uint32_t, 4>{mask[0], mask[1], mask[2], mask[3]};
    }
    watchdog_->Arm(timeout, "notify");
    CallAddin(hi::kNotifyMenusBuilt, reinterpret_cast<WPARAM>(g_host.menu));
    CallAddin(hi::kNotifyMenuItemState, hi::kMakeParentItem);
    for (const Notification& notification : options_.notifications) {
        WPARAM wparam = notification.value;
        if (notification.param == Notification::Param::kRebuiltMenu) {
            while (DeleteMenu(g_host.menu, options_.menu_id, MF_BYCOMMAND)) {
            }
            wparam = reinterpret_cast<WPARAM>(g_host.menu);
        }
        if (notification.param == Notification::Param::kMainMenu) wparam = reinterpret_cast<WPARAM>(g_host.menu);
        if (notification.param == Notification::Param::kMenuId) wparam = options_.menu_id;
        CallAddin(notification.message, wparam);
    }
    watchdog_->Disarm();
}

int Run::CallAddin(UINT message, WPARAM wparam) {
    std::size_t index;
    {
        std::lock_guard lock(g_host.mutex);
        index = g_host.calls.size();
        g_host.calls.push_back({message, wparam, std::nullopt});
    }
    const int result = addin_proc_(g_host.main, message, wparam, 0);
    std::lock_guard lock(g_host.mutex);
    g_host.calls[index].result = result;
    return result;
}

void Run::RunRequest() {
    const bool first = requests_made_++ == 0;
    PrepareRecords(first);
    RequestTimers timers = ScheduleTimers(first);
    BuildRecord build = MakeRequest(first);
    StopTimers(timers, build);
    RecordBuild(first, std::move(build));
    ShowFirstLinks();
    if (requests_made_ < options_.repeat) {
        PostMessageA(g_host.main, kHostRunRequest, 0, 0);
    } else {
        requests_over_ = true;
    }
}

void Run::PrepareRecords(bool first) {
    if (first) {
        // Every build's record in place before the first build: a long run's memory then moves only
        // by what the add-in does.
        std::lock_guard lock(state_.mutex);
        state_.builds.reserve(static_cast<std::size_t>(options_.repeat));
        std::lock_guard host_lock(g_host.mutex);
        g_host.calls.reserve(g_host.calls.size() + static_cast<std::size_t>(options_.repeat) + 16);
    }
    if (!first && options_.last_records_only) {
        {
            std::lock_guard lock(g_host.mutex);
            g_host.queries.clear();
            g_host.opened.clear();
            g_host.actions.clear();
            g_host.notices.clear();
        }
        // The message counts are the largest part of a build's record: only the last build keeps them.
        std::lock_guard lock(state_.mutex);
        if (!state_.builds.empty()) state_.builds.back().messages.clear();
    }
}

std::optional<DWORD> Run::EscapeDelay() const {
    if (options_.press_escape_each.empty()) return options_.press_escape_after;
    const std::size_t index =
        std::min(static_cast<std::size_t>(requests_made_ - 1), options_.press_escape_each.size() - 1);
    return options_.press_escape_each[index];
}

Run::RequestTimers Run::ScheduleTimers(bool first) {
    const HWND main = g_host.main;
    using std::chrono::milliseconds;
    RequestTimers timers;
    for (const DelayedPost& post : options_.posts) {
        timers.posts.push_back(std::make_unique<DelayedAction>(
            milliseconds(post.delay_ms), [main, post] { PostMessageA(main, post.message, post.wparam, post.lparam); }));
    }
    const DWORD host_thread = main_thread_;
    for (const DelayedPost& post : options_.thread_posts) {
        timers.posts.push_back(std::make_unique<DelayedAction>(milliseconds(post.delay_ms), [host_thread, post] {
            PostThreadMessageA(host_thread, post.message, post.wparam, post.lparam);
        }));
    }
    if (first && options_.start_after) {
        timers.start_program =
            std::make_unique<DelayedAction>(milliseconds(options_.start_after->delay_ms), [this] { StartProgram(); });
    }
    if (first && options_.unload_after) {
        timers.unload = std::make_unique<DelayedAction>(milliseconds(*options_.unload_after),
                                                        [main] { PostMessageA(main, kHostUnload, 0, 0); });
    }
    ScheduleEscape(timers);
    if (first && options_.post_quit_after) {
        timers.quit = std::make_unique<DelayedAction>(
            milliseconds(*options_.post_quit_after), [host_thread] { PostThreadMessageA(host_thread, WM_QUIT, 0, 0); });
    }
    if (first && options_.request_again_after) {
        {
            std::lock_guard lock(state_.mutex);
            state_.second_request = SecondRequestRecord{};
        }
        // Sent, not posted: a wait loop that only serves sent messages still gets it.
        timers.again = std::make_unique<DelayedAction>(milliseconds(*options_.request_again_after),
                                                       [main] { SendNotifyMessageA(main, kHostSecondRequest, 0, 0); });
    }
    return timers;
}

void Run::ScheduleEscape(RequestTimers& timers) const {
    const std::optional<DWORD> after = EscapeDelay();
    const HWND main = g_host.main;
    const auto press_escape = [main] {
        PostMessageA(main, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        PostMessageA(main, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001u));
    };
    using std::chrono::milliseconds;
    if (!options_.press_escape_on_file.empty()) {
        const std::string file = options_.press_escape_on_file;
        timers.escape = std::make_unique<DelayedAction>(
            milliseconds(after.value_or(0)),
            [file] { return GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES; }, press_escape);
    } else if (after && !options_.escape_event.empty()) {
        timers.escape_gate =
            UniqueHandle(OpenEventA(SYNCHRONIZE, FALSE, options_.escape_event.c_str()));  // checked at start
        timers.gated_escape = std::make_unique<GatedAction>(*after, timers.escape_gate.Get(), press_escape);
    } else if (after) {
        timers.escape = std::make_unique<DelayedAction>(milliseconds(*after), press_escape);
    }
}

void Run::StartProgram() {
    // Started from another thread of the host while the request runs: without a console of its
    // own, it joins whatever console the host is attached to then.
    std::string command = options_.start_after->command;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    StartedProgramRecord record;
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        CloseHandle(info.hThread);
        started_program_ = UniqueHandle(info.hProcess);
        record.pid = info.dwProcessId;
    } else {
        record.error = GetLastError();
    }
    std::lock_guard lock(state_.mutex);
    state_.started_program = record;
}

BuildRecord Run::MakeRequest(bool first) {
    const UINT message = options_.via_menu ? hi::kNotifyMenuCommand : hi::kNotifyCommandRequest;
    const WPARAM wparam = options_.via_menu ? options_.menu_id : hi::kBuildCommand;
    watchdog_->Arm(std::chrono::milliseconds(options_.timeout), "request");
    const Clock::time_point start = Clock::now();
    if (first) first_request_start_ = start;
    const double cpu_before = ThreadCpuMs();
    ResetRequestFigures();
    g_request_running = true;
    // Killed when the request returns: whatever timer message reaches the loop after it was held.
    const UINT_PTR thread_timer = options_.thread_timer_ms
                                      ? SetTimer(nullptr, 0, *options_.thread_timer_ms,
                                                 options_.thread_timer_callback ? ThreadTimerTick : nullptr)
                                      : 0;
    if (options_.window_timer_ms) SetTimer(g_host.main, kRequestWindowTimer, *options_.window_timer_ms, nullptr);
    const int result = CallAddin(message, wparam);
    const long long request_end_us = SystemClockUs();
    const ScanFigures scan = EndScanWatch(request_end_us);
    g_request_running = false;
    if (thread_timer != 0) KillTimer(nullptr, thread_timer);
    if (options_.window_timer_ms) KillTimer(g_host.main, kRequestWindowTimer);
    BuildRecord build;
    build.result = result;
    build.request_ms = MsSince(start);
    build.host_thread_cpu_ms = ThreadCpuMs() - cpu_before;
    build.request_end_us = request_end_us;
    ReadRequestFigures(scan, build);
    watchdog_->Disarm();
    return build;
}

void Run::ResetRequestFigures() {
    g_paints_during_request = 0;
    g_window_ticks_during_request = 0;
    g_window_ticks_during_scan = 0;
    g_thread_timer_calls_during_request = 0;
    g_paint_us_during_request = 0;
    g_editor_us_during_request = 0;
    {
        std::lock_guard lock(g_host.mutex);
        g_host.appends_this_request = 0;
        g_host.first_row_append_us = g_host.last_append_us = g_host.line_count_query_us = 0;
    }
    ResetMessageCounts();
    ResetScanWatch(main_thread_, options_.hide_queue_during_scan);
}

void Run::ReadRequestFigures(const ScanFigures& scan, BuildRecord& build) {
    build.messages = MessageCounts();
    build.scan_pumps = scan.pumps;
    build.scan_pump_ms = scan.pump_ms;
    build.longest_scan_gap_ms = scan.longest_gap_ms;
    build.longest_scan_gap_outside_calls_ms = scan.longest_gap_outside_calls_ms;
    build.longest_host_call_ms = scan.longest_host_call_ms;
    build.paints_during_scan = scan.paints;
    {
        std::lock_guard lock(g_host.mutex);
        build.first_row_append_us = g_host.first_row_append_us;
        build.last_append_us = g_host.last_append_us;
        build.scan_start_us = g_host.line_count_query_us;
    }
    build.paints_during_build = g_paints_during_request.load();
    build.window_ticks = g_window_ticks_during_request.load();
    build.window_ticks_during_scan = g_window_ticks_during_scan.load();
    build.thread_timer_calls = g_thread_timer_calls_during_request.load();
    build.paint_ms_during_build = static_cast<double>(g_paint_us_during_request.load()) / 1000.0;
    build.editor_ms_during_build = static_cast<double>(g_editor_us_during_request.load()) / 1000.0;
}

void Run::StopTimers(RequestTimers& timers, BuildRecord& build) {
    for (const auto& timer : {timers.escape.get(), timers.quit.get(), timers.again.get(), timers.start_program.get(),
                              timers.unload.get()}) {
        if (timer != nullptr) timer->Cancel();
    }
    if (timers.start_program) {
        std::lock_guard lock(state_.mutex);
        if (state_.started_program && started_program_) {
            state_.started_program->running_after_request =
                WaitForSingleObject(started_program_.Get(), 0) == WAIT_TIMEOUT;
        }
    }
    if (timers.unload) {
        HMODULE mapped = nullptr;
        const bool still =
            GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCSTR>(addin_proc_), &mapped) != FALSE;
        std::lock_guard lock(state_.mutex);
        state_.module_mapped_after_request = still;
    }
    for (const auto& post : timers.posts) {
        post->Cancel();
        if (post->Fired()) ++build.posted_messages;
    }
    if (timers.gated_escape) timers.gated_escape->Cancel();
    timers.escape_gate.Reset();
    build.escape_posted =
        (timers.escape && timers.escape->Fired()) || (timers.gated_escape && timers.gated_escape->Fired());
    build.quit_posted = timers.quit && timers.quit->Fired();
}

void Run::RecordBuild(bool first, BuildRecord build) {
    ReadErrorList(build);
    build.handles = ProcessHandleCount();
    build.private_bytes = ProcessPrivateBytes();
    if (options_.check_rows.empty()) {
        build.output_text = g_host.output_lines->Joined();
    } else {
        CheckRows(*g_host.output_lines, options_.check_rows, build);
    }
    // Last, so that what this record holds is in it; the records themselves had their room made.
    build.heap_bytes = ProcessHeapBytes();
    std::lock_guard lock(state_.mutex);
    if (first && state_.second_request && state_.second_request->called) {
        SecondRequestRecord& second = *state_.second_request;
        second.first_returned_at_ms = build.request_ms;
        second.returned_while_building = build.request_ms - second.returned_at_ms > kWhileBuildingMarginMs;
    }
    state_.builds.push_back(std::move(build));
}

void Run::ShowFirstLinks() {
    std::vector<HWND> code_editors;
    {
        std::lock_guard lock(g_host.mutex);
        for (const auto& editor : g_host.editors) {
            if (editor->code && !editor->closed) code_editors.push_back(editor->edit);
        }
    }
    for (const HWND editor : code_editors) SendMessageA(editor, kEditorShowFirstLink, 0, 0);
}

void Run::SecondRequest() {
    // Only while the first request runs: made later, it would be a build of its own.
    if (!g_request_running) return;
    const double called_at = MsSince(first_request_start_);
    const int result = CallAddin(hi::kNotifyCommandRequest, hi::kBuildCommand);
    std::lock_guard lock(state_.mutex);
    SecondRequestRecord& second = state_.second_request.emplace();
    second.called = true;
    second.result = result;
    second.called_at_ms = called_at;
    second.returned_at_ms = MsSince(first_request_start_);
}

void Run::Dispatch(MSG& message) {
    if (message.hwnd == nullptr) {
        std::lock_guard lock(state_.mutex);
        state_.thread_messages.push_back({message.message, g_request_running.load()});
    }
    if (!TranslateMDISysAccel(g_host.mdi_client, &message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void Run::MessageLoop() {
    MSG message;
    while (!requests_over_) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == -1) return;
        if (got == 0) {
            // A quit between repeated requests ends the run like the host would end.
            std::lock_guard lock(state_.mutex);
            if (!state_.builds.empty()) state_.quit_received_after_build = true;
            return;
        }
        Dispatch(message);
    }
    DrainAfterLastRequest();
}

void Run::DrainAfterLastRequest() {
    // API oddity: a quit posted with PostQuitMessage comes out of the queue only once no posted
    // message is ahead of it, so the queue is emptied before deciding that none came.
    const ULONGLONG until = GetTickCount64() + kDrainMs;
    MSG message;
    while (GetTickCount64() < until && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            std::lock_guard lock(state_.mutex);
            state_.quit_received_after_build = true;
            return;
        }
        Dispatch(message);
    }
}

void Run::OnTimeout(const std::string& phase) {
    std::lock_guard lock(report_mutex_);
    Complain("timed out after " + std::to_string(options_.timeout) + " ms (" + phase + ")");
    json report;
    if (final_report_) {
        report = *final_report_;
    } else {
        {
            std::lock_guard state_lock(state_.mutex);
            state_.timed_out = true;
            state_.timed_out_phase = phase;
        }
        report = CollectReport(state_, boxes_.get(), true);
    }
    report["timedOut"] = true;
    report["timedOutPhase"] = phase;
    WriteReport(options_.report, report);
    // Not ExitProcess: the add-in's detach code would run on a thread that may hold its locks.
    TerminateProcess(GetCurrentProcess(), kExitTimedOut);
}

void Run::WriteCrashReport(DWORD code) {
    if (!report_mutex_.try_lock()) return;
    std::lock_guard lock(report_mutex_, std::adopt_lock);
    {
        std::lock_guard state_lock(state_.mutex);
        state_.crash_code = code;
    }
    json report = CollectReport(state_, boxes_.get(), false);
    WriteReport(options_.report, report);
    char text[64];
    snprintf(text, sizeof text, "crashed with exception 0x%08lX", static_cast<unsigned long>(code));
    Complain(text);
}

int Run::Finish() {
    if (!options_.screenshot.empty()) {
        std::string error;
        if (!SaveScreenshot(g_host.main, options_.screenshot, error)) {
            Warn("screenshot: " + error);
            std::lock_guard lock(state_.mutex);
            state_.screenshot_error = error;
        }
    }
    {
        std::lock_guard lock(report_mutex_);
        final_report_ = CollectReport(state_, boxes_.get(), true);
        WriteReport(options_.report, *final_report_);
    }
    if (started_program_) TerminateProcess(started_program_.Get(), 99);  // never left behind
    // Shutting down runs the add-in's detach code: a hang there is a time-out too.
    watchdog_->Arm(std::chrono::milliseconds(options_.timeout), "shutdown");
    DestroyWindow(g_host.main);
    module_.Reset();
    watchdog_->Disarm();
    return kExitOk;
}

}  // namespace
}  // namespace testhost

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using namespace testhost;
    Options options;
    try {
        options = ParseOptions(__argc, __argv);
        if (!options.escape_event.empty() &&
            !UniqueHandle(OpenEventA(SYNCHRONIZE, FALSE, options.escape_event.c_str()))) {
            throw UsageError("--escape-waits-for: no event named " + options.escape_event);
        }
    } catch (const UsageError& error) {
        Complain(error.what());
        Complain(Usage());
        return kExitUsage;
    }
    Run run(std::move(options));
    g_run = &run;
    SetUnhandledExceptionFilter(CrashFilter);
    const int code = run.Execute();
    g_run = nullptr;
    return code;
}
