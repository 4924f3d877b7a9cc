// Reads make's directory lines, compiler error lines and the user's error pattern out of output text.
#include "errors/recognise.h"

#include <cstddef>
#include <utility>

#include "errors/source_path.h"
#include "text/ascii.h"
#include "text/text.h"

namespace zivrel {
namespace {

constexpr std::string_view kEntering = "Entering directory ";  // the trailing space belongs to the marker

// Only the first kSettingUsed characters of the setting count, and the first kLineUsed of a line.
constexpr std::size_t kSettingUsed = 115;
constexpr std::size_t kLineUsed = 511;

using ascii::IsBlank;
using ascii::IsDigit;

// ": error" and its wider kin. Only the plain marker also reads a line that names no location
// (ReadUnlocatedForm); the others count only with a file and a line number in front of them.
enum class Marker {
    kPlainError,  // ": error", exactly one blank
    kError,       // ":  error" (more blanks), ": fatal error", ": catastrophic error"
    kLinker,      // ": undefined reference to ", ": multiple definition of "
    kMake,        // ": *** ", make's own errors about a makefile line
};

struct FoundMarker {
    std::size_t at = std::string_view::npos;  // the marker's colon
    Marker kind = Marker::kPlainError;
};

// True when text continues at i with word, ASCII letter case ignored.
bool HasWordAt(std::string_view text, std::size_t i, std::string_view word) {
    return StartsWithNoCase(text.substr(i), word);
}

// The kind of marker that starts at the colon at c, if any.
std::optional<Marker> MarkerAt(std::string_view text, std::size_t c) {
    std::size_t i = c + 1;
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t blanks = i - c - 1;
    if (blanks == 0) return std::nullopt;
    if (HasWordAt(text, i, "ERROR")) return blanks == 1 ? Marker::kPlainError : Marker::kError;
    if (blanks != 1) return std::nullopt;
    if (HasWordAt(text, i, "FATAL ERROR") || HasWordAt(text, i, "CATASTROPHIC ERROR")) return Marker::kError;
    if (HasWordAt(text, i, "UNDEFINED REFERENCE TO ") || HasWordAt(text, i, "MULTIPLE DEFINITION OF ")) {
        return Marker::kLinker;
    }
    if (text.compare(i, 4, "*** ") == 0) return Marker::kMake;
    return std::nullopt;
}

// The first marker in the line: the error the line reports stands in front of it.
FoundMarker FindMarker(std::string_view text) {
    for (std::size_t c = text.find(':'); c != std::string_view::npos; c = text.find(':', c + 1)) {
        if (const std::optional<Marker> kind = MarkerAt(text, c)) return FoundMarker{c, *kind};
    }
    return FoundMarker{};
}

// Where the name holding the drive letter at `letter` starts: at the long-path prefix "\\?\" when one
// stands right before the letter, else at the letter.
std::size_t WithLongPathPrefix(std::string_view text, std::size_t start, std::size_t letter) {
    constexpr std::string_view kPrefix = "\\\\?\\";
    if (letter >= start + kPrefix.size() && text.substr(letter - kPrefix.size(), kPrefix.size()) == kPrefix) {
        return letter - kPrefix.size();
    }
    return letter;
}

// Where a file name ending at end starts, past what tools put in front of it: leading blanks, a
// numeric project prefix "2>", a bracketed tag "[cc] ", everything up to the last ": " (a tool's name,
// "ld: "), with linker lines an object file "obj/a.o:" or "lib.a(a.o):", and before a drive letter.
// A drive letter counts only as a whole token; nullopt when ":\" follows a letter inside a word.
std::optional<std::size_t> FileStart(std::string_view text, std::size_t end, bool linker) {
    std::size_t start = 0;
    while (start < end && IsBlank(text[start])) ++start;
    std::size_t i = start;
    while (i < end && IsDigit(text[i])) ++i;
    if (i > start && i < end && text[i] == '>') start = i + 1;
    if (start < end && text[start] == '[') {
        const std::size_t close = text.find(']', start);
        if (close != std::string_view::npos && close + 1 < end && IsBlank(text[close + 1])) start = close + 1;
    }
    for (std::size_t k = end; k > start + 1; --k) {
        if (text[k - 2] == ':' && IsBlank(text[k - 1])) {
            start = k;
            break;
        }
    }
    while (start < end && IsBlank(text[start])) ++start;
    if (linker) {
        for (std::size_t k = end; k > start + 1; --k) {
            const std::size_t colon = k - 1;
            if (text[colon] != ':') continue;
            const std::string_view before(text.data() + start, colon - start);
            if (before.ends_with(".o") || before.ends_with(".obj") || before.ends_with(".O") ||
                before.ends_with(".OBJ") || before.ends_with(")")) {
                start = k;
                break;
            }
        }
    }

    // The file name starts after the last ":\" in it, or at its drive letter.
    for (std::size_t k = end >= 2 ? end - 2 : 0; k > start; --k) {
        if (text[k] != ':' || text[k + 1] != '\\') continue;
        if (!ascii::IsLetter(text[k - 1])) return k + 2;
        const std::size_t letter = WithLongPathPrefix(text, start, k - 1);
        if (letter == start) return letter;
        const char before = text[letter - 1];
        if (IsBlank(before) || before == '"' || before == '\'' || before == '(' || before == '[' || before == '<') {
            return letter;
        }
        return std::nullopt;
    }
    return start;
}

// The file name in text[0, end), or nullopt when none can be read.
std::optional<std::string> FileBefore(std::string_view text, std::size_t end, bool linker) {
    const std::optional<std::size_t> start = FileStart(text, end, linker);
    if (!start || *start >= end) return std::nullopt;
    return std::string(text.substr(*start, end - *start));
}

// "name(line)", "name(line,col)" or "name(line:col)" ending text[0, end), trailing blanks ignored.
std::optional<ErrorReference> ReadParenthesisedForm(std::string_view text, std::size_t end) {
    while (end > 0 && IsBlank(text[end - 1])) --end;
    if (end == 0 || text[end - 1] != ')') return std::nullopt;
    const std::size_t close = end - 1;
    std::size_t first = close;
    while (first > 0 && IsDigit(text[first - 1])) --first;
    if (first == close) return std::nullopt;
    if (first > 0 && (text[first - 1] == ',' || text[first - 1] == ':')) {
        const std::size_t separator = first - 1;
        first = separator;
        while (first > 0 && IsDigit(text[first - 1])) --first;
        if (first == separator) return std::nullopt;
    }
    if (first < 2 || text[first - 1] != '(') return std::nullopt;  // "(" needs a name before it
    std::optional<std::string> file = FileBefore(text, first - 1, false);
    if (!file) return std::nullopt;
    return ErrorReference{std::move(*file), ParseLineNumber(text.substr(first))};
}

// The quoted name and line of front ends that print "\"name\", line 7" ending text[0, end).
std::optional<ErrorReference> ReadQuotedLineForm(std::string_view text, std::size_t end) {
    std::size_t first = end;
    while (first > 0 && IsDigit(text[first - 1])) --first;
    constexpr std::string_view kLine = "\", line ";
    if (first == end || first < kLine.size() + 1) return std::nullopt;
    const std::size_t quote = first - kLine.size();
    if (text.substr(quote, kLine.size()) != kLine) return std::nullopt;
    const std::size_t open = text.rfind('"', quote - 1);
    if (open == std::string_view::npos || open + 1 == quote) return std::nullopt;
    return ErrorReference{std::string(text.substr(open + 1, quote - open - 1)), ParseLineNumber(text.substr(first)),
                          ErrorReference::Source::kQuoted};
}

// The form "\"name\",line  Error[code]:" (also "Fatal Error[code]:", any letter case), anywhere in the
// line. Warnings and remarks in this form ("Warning[...]:", "Remark[...]:") are no errors.
struct QuotedCommaForm {
    std::size_t marker = 0;  // the marker's first letter
    ErrorReference error;
};

std::optional<QuotedCommaForm> FindQuotedCommaForm(std::string_view text) {
    for (std::size_t q = text.find("\","); q != std::string_view::npos; q = text.find("\",", q + 1)) {
        if (q == 0) continue;  // no opening quote before it
        std::size_t i = q + 2;
        const std::size_t digits = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        if (i == digits) continue;
        const std::size_t digits_end = i;
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i == digits_end) continue;
        const std::size_t marker = i;
        if (HasWordAt(text, i, "FATAL ERROR[")) {
            i += 12;
        } else if (HasWordAt(text, i, "ERROR[")) {
            i += 6;
        } else {
            continue;
        }
        const std::size_t code = i;
        while (i < text.size() && text[i] != ']' && !IsBlank(text[i])) ++i;
        if (i == code || text.compare(i, 2, "]:") != 0) continue;
        const std::size_t open = text.rfind('"', q - 1);
        if (open == std::string_view::npos || open + 1 == q) continue;
        return QuotedCommaForm{marker, ErrorReference{std::string(text.substr(open + 1, q - open - 1)),
                                                      ParseLineNumber(text.substr(digits, digits_end - digits)),
                                                      ErrorReference::Source::kQuoted}};
    }
    return std::nullopt;
}

// True when the number after the colon at c starts right there, as in "name:12" or "name:-3".
bool NumberFollows(std::string_view text, std::size_t c) {
    const char next = text[c + 1];
    return IsDigit(next) || (next == '-' && IsDigit(text[c + 2]));
}

// True when text[from, to) holds only digits, at least one.
bool OnlyDigits(std::string_view text, std::size_t from, std::size_t to) {
    if (from >= to) return false;
    for (std::size_t i = from; i < to; ++i) {
        if (!IsDigit(text[i])) return false;
    }
    return true;
}

// "name:line" or "name:line:col" ending at the marker e, with colon the nearest colon before it. The
// column reading needs digits on both sides of that colon: in "main.c:12: note: error here" the line
// number is not followed by the marker.
std::optional<ErrorReference> ReadLocatedColonForm(std::string_view text, std::size_t colon, std::size_t e,
                                                   bool linker) {
    std::size_t file_end = colon;
    std::int32_t number = ParseLineNumber(text.substr(colon + 1));
    std::size_t digits_end = colon + 1;
    while (digits_end < e && IsDigit(text[digits_end])) ++digits_end;
    std::size_t rest = digits_end;
    while (rest < e && IsBlank(text[rest])) ++rest;
    if (rest == e && OnlyDigits(text, colon + 1, digits_end) && colon > 0) {
        const std::size_t before = text.rfind(':', colon - 1);
        if (before != std::string_view::npos && OnlyDigits(text, before + 1, colon)) {
            number = ParseLineNumber(text.substr(before + 1));
            file_end = before;
        }
    }
    std::optional<std::string> file = FileBefore(text, file_end, linker);
    if (!file) return std::nullopt;
    return ErrorReference{std::move(*file), number};
}

// The plain marker's reading of a line whose colon before the marker is followed by no number, or that
// has no colon before it at all (npos): the text before that colon, or the whole line, names the file,
// from its last drive on, and the number is 0, or that of the line's start when there is no colon.
ErrorReference ReadUnlocatedForm(std::string_view text, std::size_t colon) {
    const std::size_t file_end = colon == std::string_view::npos ? text.size() : colon;
    const std::int32_t number = colon == std::string_view::npos ? ParseLineNumber(text) : 0;
    std::size_t start = 0;
    for (std::size_t k = file_end >= 2 ? file_end - 2 : 0; k >= 1; --k) {
        if (text[k] == ':' && text[k + 1] == '\\') {
            start = ascii::IsLetter(text[k - 1]) ? WithLongPathPrefix(text, 0, k - 1) : k + 2;
            break;
        }
    }
    return ErrorReference{
        std::string(text.substr(start, file_end - start)), number,
        colon == std::string_view::npos ? ErrorReference::Source::kWholeLine : ErrorReference::Source::kFilePart};
}

// Reads up to count tokens; the last one read stays in token. Past the line's end every further token
// is empty, so a huge count stops there instead of spinning.
void ReadTokens(std::string_view& cursor, std::string_view& token, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        token = TakeToken(cursor);
        if (token.empty()) break;
    }
}

// make's reading of the error in a line: sets result's error and the text before its marker.
void ReadMakeError(std::string_view text, MakeLine& result) {
    const FoundMarker marker = FindMarker(text);
    // The quoted name is the whole name: nothing before it is tried as a file.
    if (std::optional<QuotedCommaForm> quoted = FindQuotedCommaForm(text);
        quoted && (marker.at == std::string_view::npos || quoted->marker < marker.at)) {
        result.error = std::move(quoted->error);
        return;
    }
    if (marker.at == std::string_view::npos) return;
    const std::size_t e = marker.at;
    const bool linker = marker.kind == Marker::kLinker;
    result.before_marker = std::string(text.substr(0, e));

    result.error = ReadQuotedLineForm(text, e);
    if (result.error) return;

    // A colon inside "name(line:col)" belongs to the parenthesised form.
    const std::size_t colon = e == 0 ? std::string_view::npos : text.rfind(':', e - 1);
    const std::size_t open = colon == std::string_view::npos ? std::string_view::npos : text.rfind('(', colon);
    const bool in_parentheses = open != std::string_view::npos && text.find(')', colon) < e;
    const bool colon_number = colon != std::string_view::npos && NumberFollows(text, colon) && !in_parentheses;
    if (colon_number) {
        result.error = ReadLocatedColonForm(text, colon, e, linker);
        return;
    }
    result.error = ReadParenthesisedForm(text, e);
    if (result.error || marker.kind != Marker::kPlainError) return;
    result.error = ReadUnlocatedForm(text, colon);
}

}  // namespace

MakeLine RecogniseMakeLine(std::string_view line, std::string_view pattern) {
    const std::string_view text = UpToZero(line);
    MakeLine result;
    result.directory = RecogniseDirectoryLine(text);
    if (result.directory.kind == DirectoryLine::Kind::kEntering) return result;
    if (pattern.empty()) {
        ReadMakeError(text, result);
    } else if (std::optional<PatternMatch> match = MatchErrorPattern(pattern, line)) {
        result.error = ErrorReference{std::move(match->file), match->line_number, ErrorReference::Source::kPattern};
    }
    return result;
}

std::vector<FileCandidate> ErrorFileCandidates(const MakeLine& line) {
    std::vector<FileCandidate> candidates;
    if (!line.error) return candidates;
    using Source = ErrorReference::Source;
    const Source source = line.error->source;
    for (std::string& name : FileCandidates(line.error->file, source != Source::kFilePart)) {
        candidates.push_back(FileCandidate{std::move(name), true});
    }
    // A quoted name stands inside the text before the marker too: its last word is no name.
    for (std::string& name : FileCandidates(line.before_marker, source == Source::kQuoted)) {
        candidates.push_back(FileCandidate{std::move(name), false});
    }
    return candidates;
}

// ---------------------------------------------------------------- make's directory lines

namespace {

constexpr std::string_view kLeaving = "Leaving directory";

// The directory named from position `from` on: blanks skipped when skip_blanks, then one quote at each
// end removed.
std::string NamedDirectory(std::string_view text, std::size_t from, bool skip_blanks) {
    if (skip_blanks) {
        while (from < text.size() && IsBlank(text[from])) ++from;
    }
    return std::string(WithoutQuotes(text.substr(from)));
}

// The N of "tool[N]:" ending text[0, marker), blanks before the marker allowed; 0 without one.
int MakeLevel(std::string_view text, std::size_t marker) {
    std::size_t end = marker;
    while (end > 0 && IsBlank(text[end - 1])) --end;
    if (end < 4 || text[end - 1] != ':' || text[end - 2] != ']') return 0;
    const std::size_t close = end - 2;
    std::size_t open = close;
    while (open > 0 && IsDigit(text[open - 1])) --open;
    if (open == close || open < 2 || text[open - 1] != '[' || close - open > 6) return 0;
    int level = 0;
    for (std::size_t i = open; i < close; ++i) level = level * 10 + (text[i] - '0');
    return level;
}

}  // namespace

DirectoryLine RecogniseDirectoryLine(std::string_view line) {
    const std::string_view text = UpToZero(line);
    DirectoryLine result;
    if (const std::size_t entering = FindNoCase(text, kEntering); entering != std::string_view::npos) {
        result.kind = DirectoryLine::Kind::kEntering;
        result.name = NamedDirectory(text, entering + kEntering.size(), false);
        result.level = MakeLevel(text, entering);
    } else if (const std::size_t leaving = FindNoCase(text, kLeaving); leaving != std::string_view::npos) {
        result.kind = DirectoryLine::Kind::kLeaving;
        result.name = NamedDirectory(text, leaving + kLeaving.size(), true);
        result.level = MakeLevel(text, leaving);
    }
    return result;
}

// ---------------------------------------------------------------- the error-pattern setting

namespace {

// TakeNumberField with the blanks before the number skipped: " 1" is 1, not 0. Only blanks left: the
// field is missing.
std::int32_t TakeNumberFieldSkippingBlanks(std::string_view& s, std::int32_t fallback) {
    s = TrimStart(s, IsBlank);
    return TakeNumberField(s, fallback);
}

}  // namespace

std::optional<PatternMatch> MatchErrorPattern(std::string_view setting, std::string_view line) {
    std::string_view fields = UpToZero(setting.substr(0, kSettingUsed));
    const std::string_view text = UpToZero(line.substr(0, kLineUsed));

    const std::int32_t a = TakeNumberFieldSkippingBlanks(fields, 1);
    std::string_view marker = TakeField(fields);
    if (a < 0) return std::nullopt;
    // The marker without its leading and trailing blanks, for comparing with a token, which holds
    // none; with a = 0 it is searched for exactly as written.
    if (a > 0) marker = TrimEnd(TrimStart(marker, IsBlank), IsBlank);

    std::string_view token;
    std::string_view cursor = text;
    if (a > 0) {
        ReadTokens(cursor, token, a);
        if (token != marker) return std::nullopt;
    } else if (FindNoCase(text, marker) == std::string_view::npos) {
        return std::nullopt;
    }

    const std::int32_t b = TakeNumberFieldSkippingBlanks(fields, 1);
    if (b < 0) return std::nullopt;
    cursor = text;
    ReadTokens(cursor, token, b);  // b = 0 keeps the token the marker was compared with
    while (!cursor.empty() && !IsDigit(cursor.front())) cursor.remove_prefix(1);
    return PatternMatch{std::string(token), ParseLineNumber(cursor)};
}

}  // namespace zivrel
