// Runs one build: composes the command, runs it in a hidden console on a worker thread while the
// host's thread waits, captures the console and scans the output.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "build/build_control.h"
#include "build/console.h"
#include "errors/scan.h"
#include "host/host_view.h"
#include "host/owners.h"

namespace zivrel {

// Everything the build side keeps from one build to the next. The library's entry owns the one
// instance and hands it to RunBuild; one build's own data (its command, its rows, where it started)
// lives in RunBuild and goes to the worker through the worker's parameter.
struct Build {
    // The build Escape may end, shared by the host's thread and the worker.
    BuildControl control;
    // The console program that holds the builds' console, kept from one build to the next.
    BuildConsole console;
    // Jobs whose kill-on-close could not be lifted: closing one would end the programs the build left
    // running outside its console, so each stays open until the IDE ends.
    std::vector<UniqueHandle> kept_jobs;
    // On the host's thread, for the whole of RunBuild: a request then starts nothing.
    bool running = false;
    // The library is pinned (kept mapped until the IDE ends), from its first build on.
    bool pinned = false;
    // A build that could not put the IDE's folder back: where it should have gone, and where the IDE
    // was left. The next build starts where it should have gone, while the IDE is still there.
    struct FolderLeft {
        std::string return_to;
        std::string left_in;
    };
    std::optional<FolderLeft> folder_left;
    // What the error navigation keeps from one scan to the next (the active editor).
    Navigation navigation;
};

// Runs one build from start to end on the host's thread; returns when the worker has ended.
void RunBuild(const HostView& host, Build& build);

// True while RunBuild runs: a request then starts nothing.
bool BuildRunning(const Build& build);

}  // namespace zivrel
