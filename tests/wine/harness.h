// Drives the stand-in host (testhost.exe) for the integration tests: writes a project file, runs the
// host with the add-in under test and reads back the report it writes.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/owners.h"

namespace zivrel::test {

// "/a/b" -> "Z:\a\b": how Wine names a Linux path.
std::string WinPath(const std::string& linux_path);

// The windows build folder and the source tree, as Windows paths.
std::string BinDir();
std::string SourceDir();

// The test tool the builds run (tests/tools/emit.cpp), unquoted: cmd /k takes a command line that starts
// with a quote and holds more quotes apart.
std::string Emit();

// Where the tests' folders go: ZIVREL_SCRATCH (a Linux or a Windows path) when it is set, so that each
// run of the tests has folders of its own (scripts/test sets it); else BinDir()\scratch.
std::string ScratchRoot();
// The running test's own folder, ScratchRoot()\<Suite.Test> ('/' in names made '_'), created when
// missing. Outside a test: ScratchRoot().
std::string TestScratchDir();
// A fresh, empty folder `name` in the running test's folder; emptied first if it is there.
std::string ScratchDir(const std::string& name);

// Writes text to path as it is (no newline translation), replacing what was there; throws when the
// file cannot be written, which fails the running test.
void WriteTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);

// n lines "source line 1" ... "source line n", each ended by '\n': a file errors can point into.
std::string SourceLines(int n);
// Text in the ANSI code page as the project file and the report hold it: UTF-8.
std::string Utf8FromAnsi(const std::string& ansi);
// text with its ASCII letters in upper case.
std::string Upper(std::string text);
// path with every backslash made a forward slash, as make prints directories.
std::string Slashes(std::string path);

// A program of the toolchain that scripts/toolchain builds (make.exe, tcc.exe), by its full path.
std::string ToolchainProgram(const std::string& name);
// text with every `field` in it replaced by `value`.
std::string ReplaceAll(std::string text, const std::string& field, const std::string& value);

// What the tests vary in a project of one build option; the rest is as every Zivrel3 project has it.
struct ProjectFields {
    std::string prefix = "cmd /k";  // toolPrefix
    std::string args;               // argsText: what "$A" stands for
    std::string command = "$A";     // the build option's command template; its output name is empty
    std::string dir;                // directory, where the build runs; empty: left out (the project file's folder)
};
// A Zivrel3 project file of those fields; a test adds any other key to it.
nlohmann::json CommandProject(const ProjectFields& fields);
// One entry of a project's buildOptions: `command`, with an empty output name.
nlohmann::json BuildOption(const std::string& command);
// A project whose build prints `log` (written to dir\build.log) in a console through the test tool,
// then leaves the prompt; the build runs in dir.
nlohmann::json LogProject(const std::string& dir, const std::string& log);

struct RunOptions {
    std::string dll = "Make_Zivrel.dll";             // a bare name is looked up in BinDir()
    std::map<std::string, std::string> environment;  // set for the host only
    int timeout_ms = 120000;                         // the host's own --timeout; the harness waits 30 s longer
    std::string dir;  // where project.json, report.json and testhost.log go; default TestScratchDir()
};

struct HostRun {
    int exit_code = -1;     // -1: the host could not be started or did not end in time
    nlohmann::json report;  // null when no readable report was written
    std::string report_path;
    std::string log;  // what the host wrote to stderr
};

// Runs testhost.exe on project (written as project.json) with extra_args after the standard ones.
// The host runs detached from this program's console, so that the add-in can give the build one of
// its own.
HostRun RunHost(const nlohmann::json& project, const std::vector<std::string>& extra_args = {},
                const RunOptions& options = {});

// A named event for the stand-in's --escape-waits-for: a test that must see the build's processes
// before the Escape sets it when it has them, so that nothing hangs on how fast the machine starts them.
class EscapeGate {
public:
    EscapeGate();  // a name no other test uses
    EscapeGate(const EscapeGate&) = delete;
    EscapeGate& operator=(const EscapeGate&) = delete;
    // The stand-in's arguments: Escape `after_ms` after the request starts, once the gate is open.
    std::vector<std::string> Arguments(int after_ms) const;
    void Open() const;

private:
    std::string name_;
    zivrel::UniqueHandle event_;
};

// One line for a failed expectation: the exit code and the host's stderr.
std::string Describe(const HostRun& run);

// --- Reading the report.

// The output window's lines, in order.
std::vector<std::string> OutputLines(const nlohmann::json& report);
// Results of the AddinProc calls with this message (and wParam, when given), in call order.
std::vector<int> CallResults(const nlohmann::json& report, unsigned message);
std::vector<int> CallResults(const nlohmann::json& report, unsigned message, unsigned long long wparam);
// The service entry 10 calls as (action, argument) pairs.
std::vector<std::pair<int, int>> Actions(const nlohmann::json& report);
// The items of the submenu of 10043 whose id is id.
std::vector<nlohmann::json> MenuItemsWithId(const nlohmann::json& report, unsigned id);
// The first output line whose text is `text`; -1 when none.
int OutputLineOf(const nlohmann::json& report, const std::string& text);
// The link id on source line `line` (0-based) of the editor of `path` (letter case ignored); of several
// editors of one file, the one opened last, which is the one the add-in marks. 0 when none.
int LinkInEditor(const nlohmann::json& report, const std::string& path, int line);
// Expects the output line `text` to carry a link, and that link on line `line` (0-based) of the editor
// of `path`.
void ExpectLinked(const nlohmann::json& report, const std::string& text, const std::string& path, int line);
// The link id of output line `line` (0-based), as OutputLineOf gives it.
int LinkOfOutputLine(const nlohmann::json& report, int line);
// A console row that is cmd's prompt: a drive, a colon, ending in '>' ("Z:\\dir>").
bool IsPrompt(const std::string& row);
// The install queries, in order.
std::vector<unsigned> Queries(const nlohmann::json& report);
// How often the add-in sent or posted `message` to `window` (names of the stand-in's message counts)
// during the request of `build`, one of the report's builds.
long MessagesSent(const nlohmann::json& build, const std::string& window, const std::string& message);

}  // namespace zivrel::test
