// Runs one build: composes the command, runs it in a hidden console on a worker thread while the
// host's thread waits, captures the console and scans the output.
#pragma once

namespace zivrel {

// Runs one build from start to end on the host's thread; returns when the worker has ended.
void RunBuild();

// True while RunBuild runs: a request then starts nothing.
bool BuildRunning();

}  // namespace zivrel
