// The host's editor control: the output window and every source editor are windows of this class.
// Lines are kept with a mark, a flag and a link id each; the add-in links output lines to source
// lines through the link messages in host_interface.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testhost/win.h"

namespace testhost {

inline constexpr char kEditorClass[] = "ZivrelEditor";
// Private: scrolls a source editor so that its first linked line is in view. Answers 1 when the
// editor has a linked line.
inline constexpr UINT kEditorShowFirstLink = WM_APP + 40;

struct EditorLine {
    std::string text;
    int mark = 0;
    int flag = 0;
    std::uint32_t link = 0;
    long long completed_us = 0;  // when its line break arrived (system clock, us since 1601); 0 while open
};

// The lines of one editor. The host's thread changes them; the report may read them from the
// watchdog's thread while the host's thread is stuck, hence the lock.
class LineStore {
public:
    LineStore() : lines_(1) {}

    // Replaces all text; marks, flags and links go with the old lines.
    void Replace(std::string_view text);
    // Appends text at the end. Lines break at "\r\n", "\r" and "\n"; a "\r" that ends one append and
    // a "\n" that starts the next make one break.
    void Append(std::string_view text);

    // From now on a line longer than width characters is numbered as several lines of width (the last
    // shorter), as a word-wrapping control numbers them; 0: lines are not wrapped. Set before any text.
    void SetWrapWidth(std::size_t width);

    std::size_t Count() const;
    // The lines joined with "\r\n", whatever breaks they came with.
    std::string Joined() const;
    // The text exactly as it was set and appended, line breaks as they came.
    std::string Text() const;
    std::size_t TextLength() const;
    std::optional<std::string> Line(std::size_t index) const;
    // Calls visit with each line's text, in order, under the lock; nothing is copied.
    void VisitLines(const std::function<void(const std::string&)>& visit) const;

    // Each answers false (or 0) for a line out of range, changing nothing.
    bool SetMark(std::size_t index, int mark);
    bool SetFlag(std::size_t index, int flag);
    bool SetLink(std::size_t index, std::uint32_t link);
    std::uint32_t Link(std::size_t index) const;
    // The line's link id, given a fresh one from the counter shared by all editors when it has none.
    std::uint32_t TakeLink(std::size_t index);

    std::optional<std::size_t> FirstLinkedLine() const;
    std::vector<EditorLine> Slice(std::size_t first, std::size_t count) const;
    std::vector<EditorLine> Snapshot() const;

private:
    void AppendLocked(std::string_view text);

    mutable std::mutex mutex_;
    std::vector<EditorLine> lines_;
    bool pending_cr_ = false;  // the last append ended with "\r"
    std::string text_;         // as set and appended
    std::size_t wrap_ = 0;
};

bool RegisterEditorClass(HINSTANCE instance);

// An editor child window showing lines. follows_end: appends keep the last line in view.
HWND CreateEditor(HWND parent, int control_id, std::shared_ptr<LineStore> lines, bool follows_end);

// Messages in the edit-control and application ranges that an editor received but does not
// handle, with how often each came: the add-in asking for something the host stand-in lacks.
std::map<UINT, long> UnhandledEditorMessages();

}  // namespace testhost
