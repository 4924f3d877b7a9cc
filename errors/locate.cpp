// The locating of printed names: the check of a name's text, make's directories, the files an error
// names, and what was refused or not opened.
#include "errors/locate.h"

#include <utility>

#include "errors/source_path.h"
#include "text/ascii.h"
#include "text/text.h"

namespace zivrel {
namespace {

using ascii::IsSeparator;

// Windows drops trailing blanks and dots from a name; a colon after a device name still names it.
bool IsDroppedAtEnd(char c) { return c == ' ' || c == '.' || c == ':'; }
bool IsSpace(char c) { return c == ' '; }

// ¹, ² and ³ in code page 1252, which Windows accepts as the digit of COM and LPT.
bool IsSuperscriptDigit(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == 0xB9 || u == 0xB2 || u == 0xB3;
}

bool IsReservedStem(std::string_view stem) {
    if (stem.size() == 3) {
        for (std::string_view name : {"CON", "PRN", "AUX", "NUL"}) {
            if (EqualNoCase(stem, name)) return true;
        }
        return false;
    }
    if (stem.size() == 4 && (StartsWithNoCase(stem, "COM") || StartsWithNoCase(stem, "LPT"))) {
        return ascii::IsDigit(stem[3]) || IsSuperscriptDigit(stem[3]);
    }
    return EqualNoCase(stem, "CONIN$") || EqualNoCase(stem, "CONOUT$") || EqualNoCase(stem, "CLOCK$");
}

enum class Part { kPlain, kReserved, kReservedWithExtension };

Part CheckPart(std::string_view part) {
    const std::string_view whole = TrimEnd(part, IsDroppedAtEnd);
    if (IsReservedStem(whole)) return Part::kReserved;
    const std::size_t cut = whole.find_first_of(".:");
    if (cut == std::string_view::npos) return Part::kPlain;
    return IsReservedStem(TrimEnd(whole.substr(0, cut), IsSpace)) ? Part::kReservedWithExtension : Part::kPlain;
}

bool TwoSeparators(std::string_view name) { return name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1]); }

// True when name continues at i with c alone as a part: c, then a separator or the end.
bool PartAt(std::string_view name, std::size_t i, std::string_view part) {
    return name.size() >= i + part.size() && EqualNoCase(name.substr(i, part.size()), part) &&
           (name.size() == i + part.size() || IsSeparator(name[i + part.size()]));
}

// The text from position `from` up to the next separator.
std::string_view PartFrom(std::string_view name, std::size_t from) {
    if (from >= name.size()) return {};
    std::size_t end = from;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    return name.substr(from, end - from);
}

// The reserved names among name's parts from `from` on: kDevice for an exact one anywhere, or
// kFileIfNotDevice for one with an extension as the last part.
NameKind CheckParts(std::string_view name, std::size_t from) {
    NameKind kind = NameKind::kFile;
    std::size_t i = from;
    while (i < name.size()) {
        while (i < name.size() && IsSeparator(name[i])) ++i;
        const std::string_view part = PartFrom(name, i);
        if (part.empty()) break;
        i += part.size();
        const Part checked = CheckPart(part);
        if (checked == Part::kReserved) return NameKind::kDevice;
        bool last = true;
        for (std::size_t k = i; k < name.size(); ++k) last = last && IsSeparator(name[k]);
        if (checked == Part::kReservedWithExtension && last) kind = NameKind::kFileIfNotDevice;
    }
    return kind;
}

std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = ascii::ToLower(c);
    return folded;
}

std::string Counted(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

// ---------------------------------------------------------------- the check of a name's text

std::optional<std::string_view> NetworkServer(std::string_view name) {
    if (!TwoSeparators(name)) return std::nullopt;
    if (PartAt(name, 2, "?")) {
        if (!PartAt(name, 4, "UNC")) return std::nullopt;
        return PartFrom(name, 8);
    }
    if (PartAt(name, 2, ".")) return std::nullopt;
    return PartFrom(name, 2);
}

void NamedServers::AddFromPath(std::string_view path) {
    const std::optional<std::string_view> server = NetworkServer(path);
    // "." and "?" name this computer's devices, never a server.
    if (!server || server->empty() || *server == "." || *server == "?" || Holds(*server)) return;
    servers_.emplace_back(*server);
}

void NamedServers::AddFromText(std::string_view text) {
    constexpr std::string_view kEndsAName = " \t\"'<>|&;,=()";
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (!IsSeparator(text[i]) || !IsSeparator(text[i + 1]) || (i > 0 && IsSeparator(text[i - 1]))) continue;
        std::string_view rest = text.substr(i);
        rest = rest.substr(0, rest.find_first_of(kEndsAName));
        AddFromPath(rest);
    }
}

bool NamedServers::Holds(std::string_view server) const {
    for (const std::string& named : servers_) {
        if (EqualNoCase(named, server)) return true;
    }
    return false;
}

NameKind CheckName(std::string_view name, const NamedServers& servers) {
    // "\??\": the system's own object names.
    if (name.size() >= 3 && IsSeparator(name[0]) && name[1] == '?' && name[2] == '?' &&
        (name.size() == 3 || IsSeparator(name[3]))) {
        return NameKind::kDevice;
    }
    if (!TwoSeparators(name)) return CheckParts(name, 0);
    if (PartAt(name, 2, ".")) return NameKind::kDevice;  // "\\.\": devices, pipes, mailslots
    std::size_t server_at = 2;
    if (PartAt(name, 2, "?")) {
        // "\\?\X:\..." and "\\?\UNC\..." are files' names without the system's normalisation; the
        // rest ("\\?\GLOBALROOT\", "\\?\Volume{...}\", "\\?\pipe\") reach devices.
        const std::string_view rest = name.substr(name.size() > 4 ? 4 : name.size());
        if (rest.size() >= 2 && ascii::IsLetter(rest[0]) && rest[1] == ':' &&
            (rest.size() == 2 || IsSeparator(rest[2]))) {
            return CheckParts(rest, 2);
        }
        if (!PartAt(name, 4, "UNC")) return NameKind::kDevice;
        server_at = 8;
    }
    const std::string_view server = PartFrom(name, server_at);
    if (server.empty() || !servers.Holds(server)) return NameKind::kOtherComputer;
    const std::size_t share_at = server_at + server.size() + 1;
    const std::string_view share = TrimEnd(PartFrom(name, share_at), IsDroppedAtEnd);
    if (EqualNoCase(share, "pipe") || EqualNoCase(share, "mailslot") || EqualNoCase(share, "IPC$")) {
        return NameKind::kPipe;
    }
    return CheckParts(name, share_at);
}

// ---------------------------------------------------------------- the locating

Locator::Locator(FileSystem& files, std::string start, NamedServers servers)
    : files_(files), start_(std::move(start)), current_(start_), servers_(std::move(servers)), drives_(files.Drives()) {
    // The folder the build started in is the user's own: its computer is one the user named.
    servers_.AddFromPath(start_);
    directories_.Start(start_);
    // An earlier build may have left the process elsewhere (its way back failed): this scan puts it
    // back too.
    const std::string now = files_.CurrentDirectory();
    moved_ = !start_.empty() && (now.empty() || !SamePath(now, start_));
}

bool Locator::InsideUnentered() const {
    const DirectoryStack::Entry* top = directories_.Top();
    return top != nullptr && !top->entered;
}

// The name make printed as this process reads it: without a long-path prefix, MSYS and Cygwin drive
// names mapped; inside a directory that could not be entered, a root-relative name on that directory's
// drive (never on the drive of the folder the scan is still in).
std::string Locator::Resolve(const std::string& printed) const {
    std::string name = MapPosixDrivePath(WithoutLongPathPrefix(printed), drives_);
    if (InsideUnentered() && IsRootRelative(name)) name = ComposeSourcePath(directories_.Top()->path, name);
    return name;
}

// A directory line's name as a path: a relative one starts in make's own directory, also when that is
// one the scan could not enter.
std::string Locator::DirectoryName(const std::string& printed) const {
    const std::string name = Resolve(printed);
    if (name.empty() || IsAbsolutePath(name)) return name;  // an empty name is no folder at all
    const std::string& base = InsideUnentered() ? directories_.Top()->path : current_;
    if (base.empty()) return name;
    if (IsRootRelative(name)) return ComposeSourcePath(base, name);
    return base + '\\' + name;
}

std::optional<Locator::Refusal> Locator::RefusalOf(const std::string& name) const {
    switch (CheckName(name, servers_)) {
        case NameKind::kDevice:
            return Refusal::kDevice;
        case NameKind::kPipe:
            return Refusal::kPipe;
        case NameKind::kOtherComputer:
            return Refusal::kOtherComputer;
        case NameKind::kFile:
        case NameKind::kFileIfNotDevice:
            return std::nullopt;
    }
    return std::nullopt;
}

void Locator::NoteRefused(const std::string& printed, Refusal why, bool directory) {
    if (!refused_keys_.insert(Folded(printed)).second) return;
    if (refused_.size() < kRefusalsNamed) refused_.push_back(Refused{printed, why, directory});
}

void Locator::Enter(const std::string& printed, int level) {
    const std::string name = DirectoryName(printed);
    std::optional<Refusal> refused = RefusalOf(Resolve(printed));
    if (!refused) refused = RefusalOf(name);
    std::string full;
    if (!refused) {
        full = files_.FullPath(name);  // before entering: composing it opens nothing
        if (full.empty()) full = name;
        refused = RefusalOf(full);
    }
    if (refused) {
        NoteRefused(printed, *refused, true);
        directories_.Enter(name, false, level);
        return;
    }
    const std::optional<std::uint32_t> error = files_.ChangeDirectory(full);
    if (!error) {
        moved_ = true;
        current_ = full;
        directories_.Enter(full, true, level);
        return;
    }
    if (!unentered_error_) unentered_error_ = *error;
    bool known = false;
    for (const Unentered& directory : unentered_) known = known || SamePath(directory.full_path, full);
    if (!known) unentered_.push_back(Unentered{full, printed});
    directories_.Enter(full, false, level);
}

void Locator::Leave(const std::string& printed) {
    const std::string name = DirectoryName(printed);
    std::string path = name;
    if (!RefusalOf(Resolve(printed)) && !RefusalOf(name)) {
        const std::string full = files_.FullPath(name);
        if (!full.empty() && !RefusalOf(full)) path = full;
    }
    directories_.Leave(path);
    const DirectoryStack::Entry* top = directories_.Top();
    // Back in a directory that could not be entered: the process stays where it is, and relative names
    // link nothing until that directory is left too.
    if (top != nullptr && !top->entered) return;
    const std::string back = top != nullptr ? top->path : start_;
    if (back.empty()) return;
    // Names go on resolving where make is, whether or not the process could follow.
    current_ = back;
    if (!files_.ChangeDirectory(back).has_value()) moved_ = true;
}

// True when a relative name is a file in two directories make is in at once that are not nested in
// one another (make -j without -O interleaves their lines): which one the error is in cannot be told.
// The name is then noted, once, for the line after the scan.
bool Locator::InSiblings(const std::string& printed, const std::string& name) {
    if (IsAbsolutePath(name) || IsRootRelative(name)) return false;
    const bool ambiguous = directories_.HeldBySiblings([this, &name](const std::string& directory) {
        // Composed with another folder than make's own, the name is checked again: a leading ".."
        // takes that folder's last part away.
        const std::string path = ComposeSourcePath(directory, name);
        return !RefusalOf(path) && files_.Find(path) == FileSystem::Entry::kFile;
    });
    if (!ambiguous) return false;
    bool known = false;
    for (const std::string& noted : ambiguous_) known = known || SamePath(noted, printed);
    if (!known) ambiguous_.push_back(printed);
    return true;
}

Locator::Verdict Locator::Judge(const std::string& printed) {
    Verdict verdict;
    const std::string name = Resolve(printed);
    if ((verdict.refused = RefusalOf(name))) return verdict;
    // Inside a directory that could not be entered, only absolute names count.
    if (InsideUnentered() && !IsAbsolutePath(name)) return verdict;
    std::string composed = name;
    if (!IsAbsolutePath(name)) {
        if (current_.empty()) return verdict;
        composed = ComposeSourcePath(current_, name);
        if ((verdict.refused = RefusalOf(composed))) return verdict;
    }
    const std::string full = files_.FullPath(composed);
    if (full.empty()) return verdict;
    // The system's own word on a device name with an extension ("aux.c" is "\\.\aux" where it treats it
    // as the device).
    if ((verdict.refused = RefusalOf(full))) return verdict;
    if (InSiblings(printed, name)) {
        verdict.kind = Location::Kind::kAmbiguous;
        return verdict;
    }
    if (files_.Find(full) != FileSystem::Entry::kFile) return verdict;
    verdict.kind = Location::Kind::kFile;
    verdict.path = full;
    return verdict;
}

Location Locator::Locate(std::span<const std::string> candidates) {
    std::optional<std::pair<std::size_t, Refusal>> first_refused;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i].empty()) continue;
        bool seen = false;
        for (std::size_t k = 0; k < i; ++k) seen = seen || candidates[k] == candidates[i];
        if (seen) continue;
        Verdict verdict = Judge(candidates[i]);
        if (verdict.kind != Location::Kind::kNothing) return Location{verdict.kind, i, std::move(verdict.path)};
        if (verdict.refused && !first_refused) first_refused.emplace(i, *verdict.refused);
    }
    // The line is read as its first refused name ("CON" of "CON:1: error"), not as every later reading.
    if (first_refused) NoteRefused(candidates[first_refused->first], first_refused->second, false);
    return Location{};
}

LineTarget Locator::LocateLine(const MakeLine& line) {
    LineTarget target;
    target.linked = line.directory.kind != DirectoryLine::Kind::kNone;
    if (line.directory.kind == DirectoryLine::Kind::kEntering) Enter(line.directory.name, line.directory.level);
    if (line.directory.kind == DirectoryLine::Kind::kLeaving) Leave(line.directory.name);
    const std::vector<FileCandidate> readings = ErrorFileCandidates(line);
    if (readings.empty()) return target;
    std::vector<std::string> names;
    names.reserve(readings.size());
    for (const FileCandidate& reading : readings) names.push_back(reading.name);
    Location found = Locate(names);
    if (found.kind == Location::Kind::kNothing) return target;
    target.linked = true;
    if (found.kind != Location::Kind::kFile) return target;
    // A line number of 0 or below is no line: the error is marked without a link.
    const std::int32_t number = readings[found.candidate].with_line ? line.error->line_number : 0;
    target.error = LineTarget::Error{std::move(found.path), number > 0 ? number - 1 : -1};
    return target;
}

bool Locator::KeptClosed(const std::string& path) {
    const auto known = unopened_index_.find(Folded(path));
    if (known == unopened_index_.end()) return false;
    ++unopened_[known->second].errors;
    return true;
}

OpenOutcome Locator::Open(const std::string& path, bool list_full) {
    if (KeptClosed(path)) return OpenOutcome::kNotOpened;
    const std::string key = Folded(path);
    const auto keep_closed = [&](bool unreadable) {
        unopened_index_.emplace(key, unopened_.size());
        unopened_.push_back(Unopened{path, unreadable, 1});
        return OpenOutcome::kNotOpened;
    };
    if (files_opened_ >= kMaxFilesOpened || list_full) return keep_closed(false);
    if (!files_.Readable(path)) return keep_closed(true);
    if (!files_.Open(path)) return OpenOutcome::kNoService;
    ++files_opened_;
    return OpenOutcome::kOpened;
}

bool Locator::ReturnToStart() {
    if (!moved_ || start_.empty()) return true;
    if (!files_.ChangeDirectory(start_).has_value()) {
        moved_ = false;
        return true;
    }
    left_in_ = files_.CurrentDirectory();
    if (!left_in_.empty() && SamePath(left_in_, start_)) return true;
    return false;
}

std::vector<std::string> Locator::Notes() const {
    std::vector<std::string> lines;
    for (const Unentered& directory : unentered_) {
        lines.push_back("Make: directory '" + directory.as_printed +
                        "' could not be entered; names relative to it were not linked.");
    }
    for (const std::string& name : ambiguous_) {
        lines.push_back("Make: '" + name + "' is in more than one folder that make was in at once; not linked.");
    }
    for (const Refused& refused : refused_) {
        std::string line = refused.directory ? "Make: directory '" : "Make: '";
        line += refused.printed + "' ";
        const char* thing = refused.directory ? "folder" : "file";
        switch (refused.why) {
            case Refusal::kDevice:
                line += std::string("is a device, not a ") + thing;
                break;
            case Refusal::kPipe:
                line += std::string("is a pipe or mailslot, not a ") + thing;
                break;
            case Refusal::kOtherComputer:
                line += "is on another computer";
                break;
        }
        line += refused.directory ? "; not entered, names relative to it were not linked." : "; not opened.";
        lines.push_back(std::move(line));
    }
    if (const std::size_t more = refused_keys_.size() - refused_.size(); more > 0) {
        lines.push_back("Make: " + Counted(more, "more name was", "more names were") +
                        " devices, pipes or on other computers; not opened.");
    }
    std::size_t errors = 0;
    std::size_t past_files = 0;
    std::size_t unreadable_files = 0;
    for (const Unopened& file : unopened_) {
        errors += file.errors;
        ++(file.unreadable ? unreadable_files : past_files);
    }
    if (!unopened_.empty()) {
        std::string line = "Make: " + Counted(errors, "error", "errors") + " in " +
                           Counted(unopened_.size(), "file", "files") + (errors == 1 ? " was" : " were") +
                           " not opened: ";
        if (past_files > 0) {
            line += Counted(past_files, "file", "files") +
                    " past what the error list can show (a build opens at most " + std::to_string(kMaxFilesOpened) +
                    " files, none once the list is full)";
        }
        if (past_files > 0 && unreadable_files > 0) line += "; ";
        if (unreadable_files > 0) {
            line += Counted(unreadable_files, "file", "files") + " that could not be read (another program holds " +
                    (unreadable_files == 1 ? "it" : "them") + " without sharing)";
        }
        lines.push_back(line + ".");
    }
    return lines;
}

}  // namespace zivrel
