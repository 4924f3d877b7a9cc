// Text and path conversions between the project file (UTF-8, Linux or Windows paths), the host's
// blocks (ANSI code page, Windows paths) and the report (UTF-8).
#pragma once

#include <string>
#include <string_view>

#include "testhost/win.h"

namespace testhost {

// Text in the ANSI code page as UTF-8; bytes the code page cannot map come out as replacement marks.
std::string AnsiToUtf8(std::string_view ansi);
// UTF-8 text in the ANSI code page; characters the code page lacks become '?'.
std::string Utf8ToAnsi(std::string_view utf8);

// A path from the project file as the host stores it. "" stays "". A Linux path ("/a/b") becomes
// "Z:\a\b"; an absolute Windows path only has its slashes turned into backslashes; a relative path
// is joined to base_folder and freed of "." and ".." steps. Letter case is never changed.
std::string ToWindowsPath(std::string_view path, const std::string& base_folder);

// The folder part of a Windows path, without the final backslash ("C:\p\f.json" -> "C:\p").
std::string FolderOf(const std::string& path);

// The text after the last slash or backslash.
std::string FileNameOf(const std::string& path);

// The system's message for an error code, on one line.
std::string ErrorText(DWORD code);

// One line on the standard error of the host ("testhost: " + text), unbuffered.
void Complain(std::string_view text);

}  // namespace testhost
