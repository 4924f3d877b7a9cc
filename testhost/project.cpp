// Reading the project file and laying its fields out in the host's state block.
#include "testhost/project.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/host_interface.h"
#include "testhost/convert.h"

namespace testhost {
namespace {

using nlohmann::json;
namespace sb = zivrel::host::state_block;

// Reads a JSON project file into a Project and later copies part of it into the host's
// fixed-layout state block. LoadProject parses the file and passes the values to small readers,
// which check the JSON type before converting and report a bad value through Fail, so the
// resulting ProjectError names the key. FillStateBlock runs afterwards on the loaded Project and
// relies on the checks already made, above all on raw fields lying inside the block. Texts too
// long for their field do not stop the run: they are cut and reported through warn.
[[noreturn]] void Fail(const std::string& key, const std::string& what) {
    throw ProjectError(key, "key '" + key + "': " + what);
}

// The type is checked first because get would otherwise throw the JSON library's own exception,
// which does not carry the key. The result is in ANSI bytes, which is what PutText measures
// against a field's capacity.
std::string Text(const json& value, const std::string& key) {
    if (!value.is_string()) Fail(key, "must be a string");
    return Utf8ToAnsi(value.get<std::string>());
}

std::string Path(const json& value, const std::string& key, const std::string& folder) {
    return ToWindowsPath(Text(value, key), folder);
}

// Any nonzero integer counts as true. A number written with a fraction, such as 1.0, is not an
// integer to the JSON library and is refused. No return is needed at the end because Fail is
// marked noreturn.
bool Flag(const json& value, const std::string& key) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<long long>() != 0;
    Fail(key, "must be true or false");
}

// Both bounds are inclusive. Callers choose them to fit the type they cast the result to, so the
// casts after this call lose nothing.
long long Integer(const json& value, const std::string& key, long long low, long long high) {
    if (!value.is_number_integer()) Fail(key, "must be an integer");
    const long long number = value.get<long long>();
    if (number < low || number > high) {
        Fail(key, "must be between " + std::to_string(low) + " and " + std::to_string(high));
    }
    return number;
}

std::vector<BuildOptionEntry> BuildOptions(const json& value) {
    if (!value.is_array()) Fail("buildOptions", "must be an array of {command, output}");
    std::vector<BuildOptionEntry> options;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string key = "buildOptions[" + std::to_string(i) + "]";
        const json& entry = value[i];
        if (!entry.is_object()) Fail(key, "must be an object with command and output");
        BuildOptionEntry option;
        bool named = false;
        for (const auto& [name, field] : entry.items()) {
            if (name == "command") {
                option.command = Text(field, key + ".command");
            } else if (name == "output") {
                option.output = Text(field, key + ".output");
            } else if (name == "name") {
                option.name = Text(field, key + ".name");
                named = true;
            } else {
                Fail(key + "." + name, "unknown key");
            }
        }
        // Filled in after the loop, once the command is known whatever order the keys come in. The
        // flag, instead of a test for an empty name, keeps an explicit "name": "" empty.
        if (!named) option.name = option.command;
        options.push_back(std::move(option));
    }
    return options;
}

std::vector<OpenFileEntry> OpenFiles(const json& value, const std::string& folder) {
    if (!value.is_array()) Fail("openFiles", "must be an array of paths or {path, code}");
    std::vector<OpenFileEntry> files;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string key = "openFiles[" + std::to_string(i) + "]";
        const json& entry = value[i];
        OpenFileEntry file;
        if (entry.is_string()) {
            file.path = Path(entry, key, folder);
        } else if (entry.is_object()) {
            // Checked before the loop so that an object without a path is reported as a missing
            // key, not as an empty path.
            if (!entry.contains("path")) Fail(key + ".path", "missing");
            for (const auto& [name, field] : entry.items()) {
                if (name == "path") {
                    file.path = Path(field, key + ".path", folder);
                } else if (name == "code") {
                    file.code = Flag(field, key + ".code");
                } else {
                    Fail(key + "." + name, "unknown key");
                }
            }
        } else {
            Fail(key, "must be a path or an object {path, code}");
        }
        // Covers both forms of an entry, the plain string and the object, since it tests the
        // converted path.
        if (file.path.empty()) Fail(key, "the path is empty");
        files.push_back(std::move(file));
    }
    return files;
}

std::vector<RawField> Fields(const json& value) {
    if (!value.is_array()) Fail("fields", "must be an array of {offset, text|bytes|word}");
    std::vector<RawField> fields;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string key = "fields[" + std::to_string(i) + "]";
        const json& entry = value[i];
        if (!entry.is_object() || !entry.contains("offset")) Fail(key, "must be an object with an offset");
        RawField field;
        field.offset = static_cast<std::size_t>(
            Integer(entry["offset"], key + ".offset", 0, static_cast<long long>(zivrel::host::kStateBlockSize) - 1));
        int contents = 0;
        for (const auto& [name, part] : entry.items()) {
            if (name == "offset") continue;
            ++contents;
            if (name == "text") {
                const std::string text = Text(part, key + ".text");
                field.bytes.assign(text.begin(), text.end());
            } else if (name == "bytes") {
                if (!part.is_array()) Fail(key + ".bytes", "must be an array of integers 0..255");
                for (std::size_t b = 0; b < part.size(); ++b) {
                    field.bytes.push_back(
                        static_cast<std::uint8_t>(Integer(part[b], key + ".bytes[" + std::to_string(b) + "]", 0, 255)));
                }
            } else if (name == "word") {
                const auto word = static_cast<std::uint32_t>(Integer(part, key + ".word", -2147483648LL, 4294967295LL));
                field.bytes.resize(sizeof word);
                std::memcpy(field.bytes.data(), &word, sizeof word);
            } else {
                Fail(key + "." + name, "unknown key");
            }
        }
        if (contents != 1) Fail(key, "needs exactly one of text, bytes or word");
        if (field.offset + field.bytes.size() > zivrel::host::kStateBlockSize) {
            Fail(key,
                 "runs past the end of the state block (" + std::to_string(zivrel::host::kStateBlockSize) + " bytes)");
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

// A text as long as the capacity is already too long, because the terminator needs a byte: with a
// capacity of 8, a text of 8 characters is cut to 7. The capacity must be at least 1. Bytes after
// the terminator are left as they are, which is why the block has to arrive zeroed.
void PutText(std::uint8_t* block, std::size_t offset, std::size_t capacity, const std::string& text,
             const std::string& key, const std::function<void(const std::string&)>& warn) {
    std::size_t length = text.size();
    if (length >= capacity) {
        length = capacity - 1;
        warn("key '" + key + "': " + std::to_string(text.size()) + " characters do not fit in " +
             std::to_string(capacity) + " bytes; cut to " + std::to_string(length));
    }
    std::memcpy(block + offset, text.data(), length);
    block[offset + length] = 0;
}

void PutWord(std::uint8_t* block, std::size_t offset, std::uint32_t value) {
    // Copied bytewise, so the offset need not be aligned for a 32-bit value.
    std::memcpy(block + offset, &value, sizeof value);
}

}  // namespace

// Keys missing from the file keep the defaults set in Project. An unknown key is an error, so a
// misspelt one is reported instead of quietly leaving its default in place.
Project LoadProject(const std::string& path) {
    Project project;
    project.file = path;
    project.folder = FolderOf(path);
    // The default for a file without a directory key, set before the keys are read so that the key
    // can replace it.
    project.directory = project.folder;

    std::ifstream in(path, std::ios::binary);
    if (!in) throw ProjectError("", "cannot read the project file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    json root;
    try {
        root = json::parse(text.str());
    } catch (const json::parse_error& error) {
        throw ProjectError("", std::string("the project file is not valid JSON: ") + error.what());
    }
    // Valid JSON may also be an array or a bare value, and the loop below needs named keys.
    if (!root.is_object()) throw ProjectError("", "the project file must hold one JSON object");

    const std::string& folder = project.folder;
    for (const auto& [key, value] : root.items()) {
        if (key == "type") {
            project.type = Text(value, key);
        } else if (key == "projectOpen") {
            project.project_open = Flag(value, key);
        } else if (key == "mainFile") {
            project.main_file = Path(value, key, folder);
        } else if (key == "activeFile") {
            project.active_file = Path(value, key, folder);
        } else if (key == "argsText") {
            project.args_text = Text(value, key);
        } else if (key == "toolPrefix") {
            project.tool_prefix = Text(value, key);
        } else if (key == "buildOptions") {
            project.build_options = BuildOptions(value);
        } else if (key == "selection") {
            project.selection = static_cast<int>(Integer(value, key, -1, 0x7FFFFFFF));
        } else if (key == "runGate") {
            // Flag would reduce a number to true or false; here the number itself is kept, so 7
            // stays 7 while true becomes 1. The limit of 255 is what the single byte in the state
            // block can hold.
            project.run_gate = static_cast<std::uint8_t>(value.is_boolean() ? (value.get<bool>() ? 1 : 0)
                                                                            : Integer(value, key, 0, 255));
        } else if (key == "errorPattern") {
            project.error_pattern = Text(value, key);
        } else if (key == "directory") {
            project.directory = Path(value, key, folder);
            if (project.directory.empty()) Fail(key, "must not be empty");
        } else if (key == "openFiles") {
            project.open_files = OpenFiles(value, folder);
        } else if (key == "build") {
            // Stricter than Flag, which projectOpen uses: 0 and 1 are refused here.
            if (!value.is_boolean()) Fail(key, "must be true or false");
            project.build = value.get<bool>();
        } else if (key == "fields") {
            project.fields = Fields(value);
        } else if (key == "injectOutput") {
            project.inject_output = Path(value, key, folder);
        } else {
            Fail(key, "unknown key");
        }
    }
    return project;
}

// The block must be zeroed and kStateBlockSize bytes long. Only some of the project goes into it:
// the selection, the open files, the directory and the names of the build options, among others,
// are not written here.
void FillStateBlock(const Project& project, std::uint8_t* block, const std::function<void(const std::string&)>& warn) {
    PutText(block, sb::kProjectType, sb::kProjectTypeCapacity, project.type, "type", warn);
    PutWord(block, sb::kProjectOpen, project.project_open ? 1 : 0);
    PutText(block, sb::kMainFile, sb::kMainFileCapacity, project.main_file, "mainFile", warn);
    PutText(block, sb::kActiveFile, sb::kActiveFileCapacity, project.active_file, "activeFile", warn);
    PutText(block, sb::kArgsText, sb::kArgsTextCapacity, project.args_text, "argsText", warn);
    PutText(block, sb::kToolPrefix, sb::kToolPrefixCapacity, project.tool_prefix, "toolPrefix", warn);

    // The table has a fixed number of entries, and writing past them would overwrite whatever
    // follows it in the block. If it held 4 and the project listed 6, the first 4 would be written
    // and the warning would give both numbers.
    const std::size_t stored = std::min<std::size_t>(project.build_options.size(), sb::kBuildOptionCount);
    if (stored < project.build_options.size()) {
        warn("key 'buildOptions': " + std::to_string(project.build_options.size()) + " options, the table holds " +
             std::to_string(stored) + "; the rest are only in the build-type list");
    }
    for (std::size_t i = 0; i < stored; ++i) {
        // Entries lie one after another, kBuildOptionSize bytes apart, and the option offsets
        // below count from the start of the entry, not of the block.
        const std::size_t entry = sb::kBuildOptions + i * sb::kBuildOptionSize;
        const std::string key = "buildOptions[" + std::to_string(i) + "]";
        const BuildOptionEntry& option = project.build_options[i];
        PutText(block, entry + sb::kOptionCommand, sb::kOptionCommandCapacity, option.command, key + ".command", warn);
        PutText(block, entry + sb::kOptionOutput, sb::kOptionOutputCapacity, option.output, key + ".output", warn);
    }
    block[sb::kRunGate] = project.run_gate;
    PutText(block, sb::kErrorPattern, sb::kErrorPatternCapacity, project.error_pattern, "errorPattern", warn);

    // Must stay last: raw fields may overwrite anything written above, terminators included. Where
    // two of them overlap, the later one in the file wins.
    for (const RawField& field : project.fields) {
        std::memcpy(block + field.offset, field.bytes.data(), field.bytes.size());
    }
}

}  // namespace testhost
