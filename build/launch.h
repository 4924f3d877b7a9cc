// The build's launch: its job, its standard input at end of file, the only handles it may inherit, and
// the command started suspended in the console this process is attached to. Says nothing to the user:
// what failed comes back, and the runner tells it.
#pragma once

#include <windows.h>

#include <vector>

#include "host/owners.h"

namespace zivrel {

// A job for everything the build starts. Closing it ends what is still in it, unless ReleaseJob said
// otherwise first. A program that asks to leave it (CREATE_BREAKAWAY_FROM_JOB, as a compiler server
// meant to outlive the build does) may: refused, its start would fail. Null with the last error set
// when the job cannot be made.
UniqueHandle CreateBuildJob();

// Lets what is left in the job (programs the build started outside its console) outlive it. A job whose
// kill-on-close cannot be lifted goes to `kept`: closing it would end those programs, so it stays open
// until the IDE ends.
void ReleaseJob(UniqueHandle& job, std::vector<UniqueHandle>& kept);

// A build started suspended, or why it was not.
struct LaunchedBuild {
    // The step that failed; kStarted: the build's process and its thread are there.
    enum class Failed { kStarted, kNul, kHandleList, kProcess };
    Failed failed = Failed::kStarted;
    DWORD error = ERROR_SUCCESS;  // the system's error code of the step that failed
    UniqueHandle process;
    UniqueHandle thread;  // the primary thread, suspended until the caller resumes it
    // The job the process is in; null when none could be had or the process could not be put in it
    // (the IDE runs in a job that forbids nesting), job_error then telling why.
    UniqueHandle job;
    DWORD job_error = ERROR_SUCCESS;
};

// Starts command_line (blanks in front skipped: an empty tool prefix leaves its separating space) in
// `folder` (null: this process's) suspended, in a job of its own, hidden, titled "-=Make=-", with the
// console's output handle as its standard output and error and NUL as its input; those two handles
// are the only ones it inherits.
LaunchedBuild LaunchSuspended(char* command_line, const char* folder, HANDLE console_output);

}  // namespace zivrel
