// Reads make's directory lines, compiler error lines and the user's error pattern out of output text.
#include "errors/recognise.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "text/text.h"

namespace zivrel {
namespace {

constexpr char kEntering[] = "Entering directory ";  // the trailing space belongs to the marker
constexpr std::size_t kEnteringLength = sizeof kEntering - 1;

// The setting and the line are read through fixed working buffers of these sizes; only the first
// kSettingUsed characters of the setting count.
constexpr std::size_t kSettingBuffer = 256;
constexpr std::size_t kSettingUsed = 115;
constexpr std::size_t kLineBuffer = 512;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// ASCII only: the C classification functions depend on the locale and reject negative chars.
bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The line as the text routines see it: a zero byte ends it.
std::string TerminatedText(std::string_view line) {
    std::string text(line);
    text.resize(TextLength(text.c_str()));
    return text;
}

// "name(line)" or "name(line,col)" ending text[0, end), trailing spaces ignored; name is non-empty.
std::optional<ErrorReference> ReadParenthesisedForm(const std::string& text, std::size_t end) {
    while (end > 0 && text[end - 1] == ' ') --end;
    if (end == 0 || text[end - 1] != ')') return std::nullopt;
    const std::size_t close = end - 1;
    std::size_t first = close;
    while (first > 0 && IsDigit(text[first - 1])) --first;
    if (first == close) return std::nullopt;
    if (first > 0 && text[first - 1] == ',') {
        const std::size_t comma = first - 1;
        first = comma;
        while (first > 0 && IsDigit(text[first - 1])) --first;
        if (first == comma) return std::nullopt;
    }
    if (first < 2 || text[first - 1] != '(') return std::nullopt;  // "(" needs a name before it
    return ErrorReference{text.substr(0, first - 1), ParseLineNumber(text.c_str() + first)};
}

// True when the number after the colon at c starts right there, as in "name:12" or "name:-3".
bool NumberFollows(const std::string& text, std::size_t c) {
    const char next = text[c + 1];
    return IsDigit(next) || (next == '-' && IsDigit(text[c + 2]));
}

// "name:line" (or "name:line:col") ending at the colon nearest before the ": error" marker; without
// such a colon (npos) the whole line names the file and its start is read as the number.
ErrorReference ReadColonForm(const std::string& text, std::size_t colon) {
    std::size_t file_end = text.size();
    std::int32_t number = 0;
    if (colon == std::string::npos) {
        number = ParseLineNumber(text.c_str());
    } else {
        file_end = colon;
        number = ParseLineNumber(text.c_str() + colon + 1);
        // "name:line:col": the colon found ends the column; the line number stands before it.
        const std::size_t before = colon == 0 ? std::string::npos : text.rfind(':', colon - 1);
        if (before != std::string::npos && before + 1 < colon) {
            std::size_t i = before + 1;
            while (i < colon && IsDigit(text[i])) ++i;
            if (i == colon) {
                number = ParseLineNumber(text.c_str() + before + 1);
                file_end = before;
            }
        }
    }

    // The file name starts after the last ":\" in the file part, or at its drive letter.
    std::size_t start = 0;
    for (std::size_t k = file_end >= 2 ? file_end - 2 : 0; k >= 1; --k) {
        if (text[k] == ':' && text[k + 1] == '\\') {
            start = IsAsciiLetter(text[k - 1]) ? k - 1 : k + 2;
            break;
        }
    }
    return ErrorReference{text.substr(start, file_end - start), number};
}

// Reads up to count tokens; the last one read stays in token. Past the line's end every further token
// is empty, so a huge count stops there instead of spinning.
void ReadTokens(const char*& cursor, char* token, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        NextToken(cursor, token);
        if (token[0] == '\0') break;
    }
}

}  // namespace

MakeLine RecogniseMakeLine(std::string_view line) {
    const std::string text = TerminatedText(line);
    MakeLine result;

    DirectoryLine directory = RecogniseDirectoryLine(text);
    result.directory = std::move(directory.directory);
    if (directory.kind == DirectoryLine::Kind::kEntering) {
        result.entering = true;
        return result;
    }
    result.leaving = directory.kind == DirectoryLine::Kind::kLeaving;

    const int marker = FindTextNoCase(text.c_str(), ": error");
    if (marker < 0) return result;
    const std::size_t e = static_cast<std::size_t>(marker);
    result.before_marker = text.substr(0, e);

    const std::size_t colon = e == 0 ? std::string::npos : text.rfind(':', e - 1);
    const bool colon_number = colon != std::string::npos && NumberFollows(text, colon);
    if (!colon_number) {
        result.error = ReadParenthesisedForm(text, e);
        if (result.error) return result;
    }
    result.error = ReadColonForm(text, colon);
    return result;
}

// ---------------------------------------------------------------- make's directory lines

namespace {

constexpr char kLeaving[] = "Leaving directory";
constexpr std::size_t kLeavingLength = sizeof kLeaving - 1;

// The directory named from position `from` on: blanks skipped when skip_blanks, then one quote at each
// end removed.
std::string NamedDirectory(const std::string& text, std::size_t from, bool skip_blanks) {
    if (skip_blanks) {
        while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) ++from;
    }
    std::string directory = text.substr(from);
    StripQuotes(directory.data());
    directory.resize(TextLength(directory.c_str()));
    return directory;
}

}  // namespace

DirectoryLine RecogniseDirectoryLine(std::string_view line) {
    const std::string text = TerminatedText(line);
    DirectoryLine result;
    if (const int entering = FindTextNoCase(text.c_str(), kEntering); entering >= 0) {
        result.kind = DirectoryLine::Kind::kEntering;
        result.directory = NamedDirectory(text, static_cast<std::size_t>(entering) + kEnteringLength, false);
    } else if (const int leaving = FindTextNoCase(text.c_str(), kLeaving); leaving >= 0) {
        result.kind = DirectoryLine::Kind::kLeaving;
        result.directory = NamedDirectory(text, static_cast<std::size_t>(leaving) + kLeavingLength, true);
    }
    return result;
}

// ---------------------------------------------------------------- the error-pattern setting

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// TakeNumberField with the blanks before the number skipped: " 1" is 1, not 0. Only blanks left: the
// field is missing.
std::int32_t TakeNumberFieldSkippingBlanks(char* s, std::int32_t fallback) {
    std::size_t blanks = 0;
    while (IsBlank(s[blanks])) ++blanks;
    if (blanks > 0) std::memmove(s, s + blanks, TextLength(s + blanks) + 1);
    return TakeNumberField(s, fallback);
}

// The marker without its leading and trailing blanks, for comparing with a token, which holds none.
void TrimBlanks(char* s) {
    std::size_t end = TextLength(s);
    while (end > 0 && IsBlank(s[end - 1])) --end;
    s[end] = '\0';
    std::size_t start = 0;
    while (IsBlank(s[start])) ++start;
    if (start > 0) std::memmove(s, s + start, end - start + 1);
}

}  // namespace

std::optional<PatternMatch> MatchErrorPattern(std::string_view setting, std::string_view line) {
    char work[kSettingBuffer];
    CopyBounded(work, TerminatedText(setting.substr(0, kSettingUsed)).c_str(), kSettingUsed + 1);
    char text[kLineBuffer];
    CopyBounded(text, TerminatedText(line.substr(0, kLineBuffer - 1)).c_str(), kLineBuffer);

    const std::int32_t a = TakeNumberFieldSkippingBlanks(work, 1);
    char marker[kSettingBuffer];
    TakeTextField(work, "", marker, sizeof marker);
    if (a < 0) return std::nullopt;
    if (a > 0) TrimBlanks(marker);  // with a = 0 the marker is searched for exactly as written

    char token[kTokenSize] = "";
    const char* cursor = text;
    if (a > 0) {
        ReadTokens(cursor, token, a);
        if (CompareExact(token, marker) != 0) return std::nullopt;
    } else if (FindTextNoCase(text, marker) == -1) {
        return std::nullopt;
    }

    const std::int32_t b = TakeNumberFieldSkippingBlanks(work, 1);
    if (b < 0) return std::nullopt;
    cursor = text;
    ReadTokens(cursor, token, b);  // b = 0 keeps the token the marker was compared with
    while (*cursor != '\0' && !IsDigit(*cursor)) ++cursor;
    return PatternMatch{token, ParseLineNumber(cursor)};
}

}  // namespace zivrel
