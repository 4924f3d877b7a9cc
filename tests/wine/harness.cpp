// The integration tests' harness: project files in, stand-in host runs, reports out.
#include "tests/wine/harness.h"

#include "host/owners.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <stdexcept>
#include <type_traits>

namespace {

using nlohmann::json;

// Search handles from FindFirstFile, released with FindClose.
struct FindHandleTraits {
    // FindFirstFile reports failure as INVALID_HANDLE_VALUE rather than null, so that is the value
    // that has to stand for "no handle" here.
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Release(HANDLE h) { FindClose(h); }
};
using UniqueFindHandle = zivrel::Owned<HANDLE, FindHandleTraits>;

// Slack beyond the host's own time limit: it needs a moment to write its report after that.
constexpr DWORD kWaitSlackMs = 30000;

// True for a drive path such as "Z:\a" and for anything that starts with a backslash; false for
// "/a" and for an empty string. WinPath uses this to tell which paths it has to convert.
bool IsWindowsPath(const std::string& path) {
    return (path.size() >= 2 && path[1] == ':') || (!path.empty() && path[0] == '\\');
}

// Creates each folder on the path from the top down, because CreateDirectoryA makes only the last
// component. For "Z:\a\b" the first backslash found is at index 4, so "Z:\a" is made first and
// then the whole path.
void CreateFolders(const std::string& path) {
    std::size_t at = path.find('\\', 3);  // past "Z:\"
    while (true) {
        const std::string part = path.substr(0, at);
        // A folder that already exists counts as success, so the same path can be asked for again,
        // as ScratchDir does with the test's own folder.
        if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            throw std::runtime_error("cannot create " + part);
        }
        // Tested after the creation, not before: the last component has no backslash behind it and
        // would otherwise be left out.
        if (at == std::string::npos) return;
        at = path.find('\\', at + 1);
    }
}

// Deletes everything below the folder, depth first, but keeps the folder itself. A folder that
// cannot be searched is left as it is.
void EmptyFolder(const std::string& path) {
    WIN32_FIND_DATAA found;
    const UniqueFindHandle search(FindFirstFileA((path + "\\*").c_str(), &found));
    if (!search) return;
    do {
        const std::string name = found.cFileName;
        // Every ordinary folder listing holds these two; following them would search this folder
        // again without end, or climb to the parent and delete there.
        if (name == "." || name == "..") continue;
        const std::string child = path + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            EmptyFolder(child);
            // RemoveDirectoryA takes only an empty folder, so the recursive call has to come
            // first.
            RemoveDirectoryA(child.c_str());
        } else {
            // DeleteFileA refuses a read-only file, so the attributes are reset before it.
            SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(child.c_str());
        }
    } while (FindNextFileA(search.Get(), &found));
}

// One argument as the C runtime will split it again: quoted when needed, backslashes before a quote
// doubled.
std::string Quoted(const std::string& argument) {
    // An empty argument must be quoted too, or it would vanish from the command line. Backslashes
    // alone need no quoting, since they are special only in front of a quote.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Pending backslashes are written once the next character is known. Before a quote, n of
        // them become 2n + 1, so one backslash and a quote turn into three backslashes and a
        // quote; before any other character they stay as they were.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

using zivrel::test::Upper;

// This process's environment with changes, as a block for CreateProcessA.
std::string EnvironmentBlock(const std::map<std::string, std::string>& changes) {
    // Windows ignores case in variable names, so the upper-case key lets a change to "PATH"
    // replace an inherited "Path" instead of adding a second entry. The map also keeps the block
    // sorted by name, the order Windows expects.
    std::map<std::string, std::string> by_name;  // upper-case name -> "Name=value"
    const std::unique_ptr<char, decltype(&FreeEnvironmentStringsA)> strings(GetEnvironmentStringsA(),
                                                                            &FreeEnvironmentStringsA);
    // The block is a run of NUL-terminated strings ended by an empty one, so each step skips the
    // text and its terminator.
    for (const char* entry = strings.get(); entry != nullptr && *entry != '\0'; entry += std::strlen(entry) + 1) {
        const std::string text = entry;
        // Names starting with '=' are the per-drive current directories: the '=' after them is the
        // second one.
        const std::size_t equals = text.find('=', 1);
        // For "=C:=C:\dir" the search from index 1 finds the '=' at index 3, which gives the key
        // "=C:". A search from 0 would give every such entry the same empty key.
        by_name[Upper(text.substr(0, equals))] = text;
    }
    // Applied after the inherited entries so that the changes win; the entry keeps the spelling of
    // the name given in the change.
    for (const auto& [name, value] : changes) by_name[Upper(name)] = name + "=" + value;
    std::string block;
    for (const auto& [name, entry] : by_name) {
        block += entry;
        block += '\0';
    }
    // The extra NUL forms the empty string that ends the block; without it CreateProcessA would
    // read on past the last entry.
    block += '\0';
    return block;
}

// The results of the AddinProc calls with this message (and wParam, when given); -1 for a call that
// had not returned.
std::vector<int> ResultsOfCalls(const json& report, unsigned message, std::optional<unsigned long long> wparam) {
    std::vector<int> results;
    // A run without a report passes null here, for which contains() is false, so the caller gets
    // an empty list instead of an exception.
    if (!report.contains("results")) return results;
    for (const json& call : report["results"]["calls"]) {
        if (call["message"] == message && (!wparam || call["wParam"] == *wparam)) {
            results.push_back(call["result"].is_null() ? -1 : call["result"].get<int>());
        }
    }
    return results;
}

// Makes a test or folder name fit for one path component by replacing the characters Windows
// forbids. The parameterized "Suite/Case.Name/0" becomes "Suite_Case.Name_0" and so does not
// create nested folders.
std::string SafeName(std::string name) {
    for (char& c : name) {
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    }
    return name;
}

}  // namespace

namespace zivrel::test {

// "/home/x/" becomes "Z:\home\x": trailing backslashes are dropped so that callers can append
// "\\name". The root "/" stays "Z:\", because the trimming stops at three characters.
std::string WinPath(const std::string& linux_path) {
    // Empty and Windows paths come back unchanged, so converting a path twice does no harm.
    if (linux_path.empty() || IsWindowsPath(linux_path)) return linux_path;
    std::string path = "Z:" + linux_path;
    std::replace(path.begin(), path.end(), '/', '\\');
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

std::string BinDir() { return WinPath(ZIVREL_BIN_DIR); }
std::string SourceDir() { return WinPath(ZIVREL_SOURCE_DIR); }

std::string ScratchRoot() {
    char value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("ZIVREL_SCRATCH", value, sizeof value);
    // The call returns 0 when the variable is missing or empty, and the size it needs when the
    // buffer is too small. Both cases fall through to the default folder.
    if (length > 0 && length < sizeof value) return WinPath(value);
    return BinDir() + "\\scratch";
}

std::string TestScratchDir() {
    // GoogleTest returns null here when no test is running; the path then stays the scratch root.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string path = ScratchRoot();
    if (test != nullptr) path += "\\" + SafeName(std::string(test->test_suite_name()) + "." + test->name());
    CreateFolders(path);
    return path;
}

// The folder is created first and emptied second, so one left by an earlier run and a new one end
// up alike.
std::string ScratchDir(const std::string& name) {
    const std::string path = TestScratchDir() + "\\" + SafeName(name);
    CreateFolders(path);
    EmptyFolder(path);
    return path;
}

void WriteTextFile(const std::string& path, const std::string& text) {
    // Binary mode keeps '\n' from being written as "\r\n", so the bytes on disk match the text
    // exactly.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush pushes buffered text out before the check, so a failed write shows here and not
    // unnoticed in the destructor. A file that could not be opened is caught by the same test.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// Windows has no direct conversion between two code pages, so the text goes through UTF-16. Each
// step calls the function twice: once for the size, once to fill the buffer.
std::string Utf8FromAnsi(const std::string& ansi) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered before it.
    if (ansi.empty()) return {};
    const int size = static_cast<int>(ansi.size());
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, wide.data(), static_cast<int>(wide.size()));
    const int wide_size = static_cast<int>(wide.size());
    std::string utf8(
        static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, utf8.data(), static_cast<int>(utf8.size()), nullptr,
                        nullptr);
    return utf8;
}

std::string SourceLines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "source line " + std::to_string(i) + "\n";
    return text;
}

std::string Upper(std::string text) {
    // toupper is defined only for unsigned char values and EOF; the lambda's parameter type keeps
    // bytes above 127 from reaching it as negative numbers.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string Slashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string ToolchainProgram(const std::string& name) { return SourceDir() + "\\out\\toolchain\\bin\\" + name; }

std::string ReplaceAll(std::string text, const std::string& field, const std::string& value) {
    // The search goes on behind the inserted value, so a value that contains the field is not
    // replaced again: "a" to "aa" in "a" gives "aa" and stops.
    for (std::size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size())) {
        text.replace(at, field.size(), value);
    }
    return text;
}

json BuildOption(const std::string& command) { return {{"command", command}, {"output", ""}}; }

json CommandProject(const ProjectFields& fields) {
    // json::array is written out so that the single build option stays a list of one element,
    // whatever the braces alone would be taken for.
    json project = {{"type", "Zivrel3"},
                    {"toolPrefix", fields.prefix},
                    {"argsText", fields.args},
                    {"buildOptions", json::array({BuildOption(fields.command)})}};
    if (!fields.dir.empty()) project["directory"] = fields.dir;
    return project;
}

// The folder must exist already, since WriteTextFile creates none. The path goes into the
// arguments unquoted.
json LogProject(const std::string& dir, const std::string& log) {
    WriteTextFile(dir + "\\build.log", log);
    return CommandProject({.args = Emit() + " file " + dir + "\\build.log", .dir = dir});
}

// A missing or unreadable file gives an empty string, not an error; RunHost relies on this for a
// host that wrote no report.
std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Failures of the host are returned, not thrown: exit_code stays -1, report stays null and log
// says why. Only preparing the folder and the project file can throw from the harness's own
// checks.
HostRun RunHost(const json& project, const std::vector<std::string>& extra_args, const RunOptions& options) {
    HostRun run;
    const std::string dir = options.dir.empty() ? TestScratchDir() : options.dir;
    const std::string project_path = dir + "\\project.json";
    const std::string log_path = dir + "\\testhost.log";
    run.report_path = dir + "\\report.json";
    WriteTextFile(project_path, project.dump(2));
    // Removes the report of an earlier run in the same folder; otherwise a host that died before
    // writing would seem to have produced it.
    DeleteFileA(run.report_path.c_str());

    const std::string dll =
        options.dll.find_first_of("\\/") == std::string::npos ? BinDir() + "\\" + options.dll : WinPath(options.dll);
    std::string command = Quoted(BinDir() + "\\testhost.exe") + " --addin " + Quoted(dll) + " --project " +
                          Quoted(project_path) + " --report " + Quoted(run.report_path) + " --timeout " +
                          std::to_string(options.timeout_ms);
    for (const std::string& argument : extra_args) command += " " + Quoted(argument);

    // The TRUE makes the log handle inheritable. The host receives it only because CreateProcessA
    // is also told to inherit handles.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    // Sharing lets ReadTextFile open the log later even if some process that inherited the handle
    // still has it open.
    zivrel::UniqueFileHandle log(CreateFileA(log_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // Without a log file the host still runs, only with no redirected output and no inherited
    // handles.
    if (log) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = log.Get();
        startup.hStdError = log.Get();
    }
    std::string environment = EnvironmentBlock(options.environment);
    // CreateProcessA takes a writable buffer for the command line, so it gets a copy with its own
    // terminator.
    std::vector<char> command_line(command.begin(), command.end());
    command_line.push_back('\0');
    PROCESS_INFORMATION process = {};
    // DETACHED_PROCESS: the host must own no console, or the build would share it instead of
    // getting its own.
    if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, log ? TRUE : FALSE, DETACHED_PROCESS,
                        environment.data(), dir.c_str(), &startup, &process)) {
        run.log = "cannot start " + command + ": error " + std::to_string(GetLastError());
        return run;
    }
    // Both handles belong to the caller after a successful start; the owners close them on return.
    const zivrel::UniqueHandle process_handle(process.hProcess);
    const zivrel::UniqueHandle thread_handle(process.hThread);
    // The host has its own inherited copy by now, so this process gives up its handle before
    // waiting.
    log.Reset();

    // With the default of 120000 ms the wait is 150000 ms, so the host's own timeout comes first
    // and can still be reported.
    const DWORD limit = static_cast<DWORD>(options.timeout_ms) + kWaitSlackMs;
    if (WaitForSingleObject(process.hProcess, limit) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 0xDEAD);
        // TerminateProcess only starts the ending. This wait gives the process up to five seconds
        // to be gone before its files are read; exit_code keeps its -1.
        WaitForSingleObject(process.hProcess, 5000);
        run.log = "the host did not end within " + std::to_string(limit) + " ms\n";
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        run.exit_code = static_cast<int>(code);
    }
    // Appended, so that a timeout message set above stays in front of what the host wrote.
    run.log += ReadTextFile(log_path);

    const std::string report = ReadTextFile(run.report_path);
    if (!report.empty()) {
        // With exceptions turned off, broken JSON comes back as a discarded value. It is turned
        // into null below, so the readers treat it like a missing report.
        run.report = json::parse(report, nullptr, false);
        if (run.report.is_discarded()) {
            run.report = nullptr;
            run.log += "\nthe report is not valid JSON";
        }
    }
    return run;
}

EscapeGate::EscapeGate() {
    // Shared by all gates of this process. Together with the process id it keeps names apart both
    // within one test program and between programs running at the same time.
    static LONG next = 0;
    name_ =
        "zivrel-escape-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(InterlockedIncrement(&next));
    // Manual reset and closed at first: once Open has set the event it stays set, so it does not
    // matter whether the host begins to wait before or after that.
    event_.Reset(CreateEventA(nullptr, TRUE, FALSE, name_.c_str()));
    if (!event_) throw std::runtime_error("cannot create the event " + name_);
}

// The host is a separate process, so it is given the event's name and not the handle.
std::vector<std::string> EscapeGate::Arguments(int after_ms) const {
    return {"--press-escape-after", std::to_string(after_ms), "--escape-waits-for", name_};
}

void EscapeGate::Open() const { SetEvent(event_.Get()); }

std::string Describe(const HostRun& run) {
    return "testhost exit code " + std::to_string(run.exit_code) + (run.log.empty() ? "" : ", stderr:\n" + run.log);
}

std::vector<std::string> OutputLines(const json& report) {
    std::vector<std::string> lines;
    // Also true for the null report of a failed run, which therefore reads as no output. The other
    // list readers below do the same.
    if (!report.contains("output")) return lines;
    for (const json& line : report["output"]) lines.push_back(line.value("text", ""));
    return lines;
}

std::vector<int> CallResults(const json& report, unsigned message) {
    return ResultsOfCalls(report, message, std::nullopt);
}

std::vector<int> CallResults(const json& report, unsigned message, unsigned long long wparam) {
    return ResultsOfCalls(report, message, wparam);
}

std::vector<std::pair<int, int>> Actions(const json& report) {
    std::vector<std::pair<int, int>> actions;
    if (!report.contains("actions")) return actions;
    for (const json& action : report["actions"]) actions.emplace_back(action[0].get<int>(), action[1].get<int>());
    return actions;
}

std::vector<json> MenuItemsWithId(const json& report, unsigned id) {
    std::vector<json> items;
    if (!report.contains("menu")) return items;
    for (const json& item : report["menu"]) {
        if (item["id"] == id) items.push_back(item);
    }
    return items;
}

std::vector<unsigned> Queries(const json& report) {
    std::vector<unsigned> queries;
    if (!report.contains("queries")) return queries;
    for (const json& query : report["queries"]) queries.push_back(query.get<unsigned>());
    return queries;
}

// A window or message without an entry counts as 0. The build itself must hold "messages", as
// reading a const object does not add a missing key.
long MessagesSent(const json& build, const std::string& window, const std::string& message) {
    const json& messages = build["messages"];
    if (!messages.contains(window) || !messages[window].contains(message)) return 0;
    return messages[window][message].get<long>();
}

std::string Emit() { return BinDir() + "\\emit.exe"; }

int OutputLineOf(const json& report, const std::string& text) {
    const std::vector<std::string> lines = OutputLines(report);
    const auto found = std::find(lines.begin(), lines.end(), text);
    return found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
}

void ExpectLinked(const json& report, const std::string& text, const std::string& path, int line) {
    const int at = OutputLineOf(report, text);
    // A failed ASSERT returns from this function only, which keeps -1 from being used as an index
    // below; the calling test goes on.
    ASSERT_GE(at, 0) << "no output line " << text;
    const int link = LinkOfOutputLine(report, at);
    EXPECT_NE(link, 0) << text;
    // Both sides must carry the same link id, not just some link. The failure text adds 1 to show
    // the line as editors count it.
    EXPECT_EQ(LinkInEditor(report, path, line), link) << text << " -> " << path << ":" << line + 1;
}

int LinkInEditor(const json& report, const std::string& path, int line) {
    const json* last = nullptr;
    for (const json& editor : report["editors"]) {
        // No break here: a later match replaces an earlier one, which leaves the editor opened
        // last. Only letter case is ignored, so the path needs the same kind of slashes as the
        // report.
        if (lstrcmpiA(editor["path"].get<std::string>().c_str(), path.c_str()) == 0) last = &editor;
    }
    if (last == nullptr) return 0;
    for (const json& link : (*last)["links"]) {
        if (link["line"] == line) return link["link"].get<int>();
    }
    return 0;
}

// The index must be that of an existing output line; callers check for the -1 of OutputLineOf
// first.
int LinkOfOutputLine(const json& report, int line) { return report["output"][line]["link"].get<int>(); }

// "Z:\dir>" is a prompt, but "Z:\dir>echo" is not, since '>' must be the last character; a row
// with trailing blanks does not match either. The size test comes first because row[1] needs it.
bool IsPrompt(const std::string& row) { return row.size() >= 2 && row[1] == ':' && row.back() == '>'; }

}  // namespace zivrel::test
