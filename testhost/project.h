// The project file: a JSON description of the host's state for one run (which files are open, the
// build options, the fields of the state block). Keys and defaults are listed in README.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testhost {

struct OpenFileEntry {
    std::string path;  // Windows path, ANSI
    bool code = true;  // a code editor (control id 1) or another editor (id 2)
};

struct BuildOptionEntry {
    std::string name;  // the build-type combo box's item text
    std::string command;
    std::string output;
};

// Bytes written into the state block after every other field.
struct RawField {
    std::size_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// Every text is in the ANSI code page; every path is a Windows path.
struct Project {
    std::string file;    // the project file's full path
    std::string folder;  // the folder it is in: relative paths start here
    std::string type = "Zivrel3";
    bool project_open = true;
    std::string main_file;
    std::string active_file;
    std::string args_text;
    std::string tool_prefix;
    std::vector<BuildOptionEntry> build_options;
    int selection = 0;
    std::uint8_t run_gate = 0;
    std::string error_pattern;
    std::string directory;  // the host's current directory
    std::vector<OpenFileEntry> open_files;
    bool build = true;
    std::vector<RawField> fields;
    // Benchmarks only: a text file appended to the output window right after the add-in's head lines,
    // so that the scan reads more lines than a console holds.
    std::string inject_output;
};

// A project file that cannot be used; key names the offending key ("" for the file as a whole).
class ProjectError : public std::runtime_error {
public:
    ProjectError(std::string key, const std::string& message) : std::runtime_error(message), key_(std::move(key)) {}
    const std::string& key() const { return key_; }

private:
    std::string key_;
};

// Reads and checks the project file at path (a Windows path). Throws ProjectError.
Project LoadProject(const std::string& path);

// Writes the project's fields into a zeroed state block of zivrel::host::kStateBlockSize bytes.
// A text longer than its field is cut to fit, terminator included, and warn is told.
void FillStateBlock(const Project& project, std::uint8_t* block, const std::function<void(const std::string&)>& warn);

}  // namespace testhost
