// The build's launch: the job, NUL, the handles it inherits, the suspended start.
#include "build/launch.h"

#include <utility>

#include "host/system_calls.h"

namespace zivrel {
namespace {

// Standard input at end of file: nothing can be typed into a hidden console, so a build that asks
// (`pause`, a question, an interpreter with echo off) gets its answer at once instead of waiting.
UniqueFileHandle OpenNul() {
    return UniqueFileHandle(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
}

// Makes handles inheritable for the moment of one launch, and not inheritable again afterwards, so that
// no other process the IDE starts meanwhile takes them along.
class InheritableForLaunch {
public:
    explicit InheritableForLaunch(const std::vector<HANDLE>& handles) : handles_(handles) {
        for (const HANDLE h : handles_) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    InheritableForLaunch(const InheritableForLaunch&) = delete;
    InheritableForLaunch& operator=(const InheritableForLaunch&) = delete;
    ~InheritableForLaunch() {
        const DWORD saved = GetLastError();
        for (const HANDLE h : handles_) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
        SetLastError(saved);
    }

private:
    std::vector<HANDLE> handles_;
};

// A process attribute list naming the only handles a launch may pass on.
class HandleListAttribute {
public:
    // handles: no duplicates, each inheritable at the launch. Valid() is false when the list cannot be
    // made.
    explicit HandleListAttribute(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);  // API oddity: fails, and says the size
        if (size == 0) return;
        storage_.assign(size, 0);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            list_ = nullptr;
            return;
        }
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            DeleteProcThreadAttributeList(list_);
            list_ = nullptr;
        }
    }
    HandleListAttribute(const HandleListAttribute&) = delete;
    HandleListAttribute& operator=(const HandleListAttribute&) = delete;
    ~HandleListAttribute() {
        if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
    }
    bool Valid() const { return list_ != nullptr; }
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list_; }

private:
    std::vector<HANDLE> handles_;  // the list points into this; it must outlive the launch
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The start-up of a hidden build whose standard handles are `input` and `output`.
STARTUPINFOEXA HiddenStartup(HANDLE input, HANDLE output, char* title) {
    STARTUPINFOEXA startup = {};
    GetStartupInfoA(&startup.StartupInfo);
    startup.StartupInfo.cb = sizeof startup;
    // Of the IDE's own start-up only what concerns a window is passed on: not its desktop, and not a
    // C runtime's table of inherited descriptors, whose handles the build does not get.
    startup.StartupInfo.lpDesktop = nullptr;
    startup.StartupInfo.lpReserved = nullptr;
    startup.StartupInfo.lpReserved2 = nullptr;
    startup.StartupInfo.cbReserved2 = 0;
    // The build's standard handles are the console's, whatever the IDE's own are (a log file, nothing);
    // its input is at end of file.
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = output;
    startup.StartupInfo.lpTitle = title;
    return startup;
}

}  // namespace

UniqueHandle CreateBuildJob() {
    UniqueHandle job(CreateJobObjectA(nullptr, nullptr));
    if (!job) return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    if (!SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        const DWORD error = GetLastError();
        job.Reset();
        SetLastError(error);
    }
    return job;
}

void ReleaseJob(UniqueHandle& job, std::vector<UniqueHandle>& kept) {
    if (!job) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    if (!SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        kept.push_back(std::move(job));
    }
}

LaunchedBuild LaunchSuspended(char* command_line, const char* folder, HANDLE console_output) {
    LaunchedBuild launched;
    const auto fail = [&launched](LaunchedBuild::Failed step) {
        launched.failed = step;
        launched.error = GetLastError();
        launched.job.Reset();
        return std::move(launched);
    };
    launched.job = CreateBuildJob();
    if (!launched.job) launched.job_error = GetLastError();
    const UniqueFileHandle nul = OpenNul();
    if (!nul) return fail(LaunchedBuild::Failed::kNul);
    char title[] = "-=Make=-";
    STARTUPINFOEXA startup = HiddenStartup(nul.Get(), console_output, title);
    // An empty tool prefix leaves the command starting with its separating space, which would read as
    // a program with an empty name.
    char* command = command_line;
    while (*command == ' ') ++command;
    PROCESS_INFORMATION info = {};
    {
        // Only these two handles pass to the build (output and error are one handle: a list holds
        // each once), inheritable for the launch alone; the IDE's other inheritable handles stay its
        // own.
        const std::vector<HANDLE> passed = {nul.Get(), console_output};
        const InheritableForLaunch inheritable(passed);
        const HandleListAttribute handle_list(passed);
        if (!handle_list.Valid()) return fail(LaunchedBuild::Failed::kHandleList);
        startup.lpAttributeList = handle_list.Get();
        // Suspended, so that it is in the job before it can start children of its own. No new
        // console: it inherits the one this process holds.
        if (!System().create_process(nullptr, command, nullptr, nullptr, TRUE,
                                     CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, folder,
                                     &startup.StartupInfo, &info)) {
            return fail(LaunchedBuild::Failed::kProcess);
        }
    }
    launched.process.Reset(info.hProcess);
    launched.thread.Reset(info.hThread);
    if (launched.job && !System().assign_to_job(launched.job.Get(), launched.process.Get())) {
        launched.job_error = GetLastError();  // e.g. the host runs in a job that forbids nesting
        launched.job.Reset();
    }
    return launched;
}

}  // namespace zivrel
