// Text and path conversions for the stand-in host.
#include "testhost/convert.h"

#include <vector>

namespace testhost {
namespace {

// Two calls: the first only measures, the second fills a string of that size. Empty text returns
// early because MultiByteToWideChar treats a length of 0 as an error. The length is passed
// explicitly, so the text needs no terminator and the result holds none.
std::wstring Widen(std::string_view text, UINT code_page) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int count = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    if (count > 0) MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), count);
    return wide;
}

std::string Narrow(const std::wstring& wide, UINT code_page) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int count = WideCharToMultiByte(code_page, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(count), '\0');
    if (count > 0) WideCharToMultiByte(code_page, 0, wide.data(), size, narrow.data(), count, nullptr, nullptr);
    return narrow;
}

bool IsAsciiOnly(std::string_view text) {
    for (const char c : text) {
        // Without the cast, a byte such as 0xE9 is negative where char is signed and would pass as
        // ASCII.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

std::string Backslashed(std::string_view path) {
    std::string result(path);
    for (char& c : result) {
        if (c == '/') c = '\\';
    }
    return result;
}

bool IsAbsoluteWindowsPath(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') return true;
    // One leading backslash is enough, which covers both "\dir" and "\\server\share".
    return !path.empty() && (path[0] == '\\');
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
    // Plain ASCII reads the same in both encodings, so the round trip through UTF-16 is skipped.
    if (IsAsciiOnly(ansi)) return std::string(ansi);
    return Narrow(Widen(ansi, CP_ACP), CP_UTF8);
}

std::string Utf8ToAnsi(std::string_view utf8) {
    if (IsAsciiOnly(utf8)) return std::string(utf8);
    return Narrow(Widen(utf8, CP_UTF8), CP_ACP);
}

std::string ToWindowsPath(std::string_view path, const std::string& base_folder) {
    if (path.empty()) return {};
    // Tested before the Windows forms: IsAbsoluteWindowsPath knows only the backslash, so "/a/b"
    // would otherwise be joined to base_folder.
    if (path[0] == '/') return "Z:" + Backslashed(path);
    if (IsAbsoluteWindowsPath(path)) return Backslashed(path);
    const std::string joined = base_folder + "\\" + Backslashed(path);
    // GetFullPathNameA folds "." and ".." steps but keeps every name's letter case as written.
    const DWORD needed = GetFullPathNameA(joined.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return joined;
    std::vector<char> full(needed + 1, '\0');
    const DWORD length = GetFullPathNameA(joined.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // On success the length excludes the terminator; a length that reaches the buffer's size means
    // the path did not fit. Either failure falls back to the joined path with its "." and ".."
    // steps still in it.
    if (length == 0 || length >= full.size()) return joined;
    return std::string(full.data(), length);
}

std::string FolderOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    // A bare file name lies in the current folder, so "f.json" gives ".".
    if (cut == std::string::npos) return ".";
    if (cut == 2 && path[1] == ':') return path.substr(0, 3);  // "C:\" keeps its backslash
    return path.substr(0, cut);
}

std::string FileNameOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ErrorText(DWORD code) {
    char* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
    // pointer argument, hence the cast of &buffer and the LocalFree below. A code without a
    // message leaves length 0 and yields just "error N".
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length > 0 ? std::string(buffer, length) : std::string();
    if (buffer != nullptr) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return "error " + std::to_string(code) + (text.empty() ? "" : " (" + text + ")");
}

void Complain(std::string_view text) {
    const std::string line = "testhost: " + std::string(text) + "\r\n";
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    // A process without a standard error gets a null handle here; the line then goes to the
    // debugger output, as it does when the write fails.
    if (err == nullptr || err == INVALID_HANDLE_VALUE ||
        !WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
        OutputDebugStringA(line.c_str());
    }
}

}  // namespace testhost
