// Error marking: brings the source file's editor forward and links the output line with the source
// line through the host editor control's link ids.
#include "errors/mark.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "errors/locate.h"
#include "host/host_interface.h"
#include "host/state_fields.h"
#include "text/text.h"

namespace zivrel {
namespace {

namespace sb = host::state_block;
namespace ed = host::editor;
namespace tr = host::tab_record;

const HWND kNoTab = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

// The host's record behind tab `index`, or null when the tab cannot be read.
const std::uint8_t* TabRecord(HWND tabs, int index) {
    TCITEMA item = {};
    item.mask = TCIF_PARAM;
    if (!SendMessageA(tabs, TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item))) return nullptr;
    return reinterpret_cast<const std::uint8_t*>(item.lParam);
}

std::string RecordPath(const std::uint8_t* record) {
    return std::string(FieldText(record, tr::kPath + tr::kPathCapacity, tr::kPath, tr::kPathCapacity));
}

HWND RecordWindow(const std::uint8_t* record, std::size_t offset) { return WindowAt(record, offset); }

}  // namespace

ErrorMarking::ErrorMarking(const HostView& host, ActiveEditor& editor, std::uint8_t* state_block, Locator& locator)
    : host_(host),
      editor_(editor),
      state_block_(state_block),
      locator_(locator),
      tabs_window_(host.WindowAtInstall(host::window_set::kFileTabs)) {}

void ErrorMarking::ReadTabs() {
    const int count = static_cast<int>(SendMessageA(tabs_window_, TCM_GETITEMCOUNT, 0, 0));
    tabs_.assign(static_cast<std::size_t>(std::max(count, 0)), Tab{});
    for (int i = 0; i < count; ++i) {
        Tab& tab = tabs_[static_cast<std::size_t>(i)];
        tab.record = TabRecord(tabs_window_, i);
        if (tab.record != nullptr) tab.path = RecordPath(tab.record);
        tab.generation = generation_;
    }
    tabs_read_ = true;
}

void ErrorMarking::ActivateSelectedTab() {
    const int selected = static_cast<int>(SendMessageA(tabs_window_, TCM_GETCURSEL, 0, 0));
    if (selected < 0) return;
    const bool known = tabs_read_ && static_cast<std::size_t>(selected) < tabs_.size() &&
                       tabs_[static_cast<std::size_t>(selected)].generation == generation_;
    const std::uint8_t* record =
        known ? tabs_[static_cast<std::size_t>(selected)].record : TabRecord(tabs_window_, selected);
    if (record == nullptr) return;
    const std::string path = known ? tabs_[static_cast<std::size_t>(selected)].path : RecordPath(record);
    editor_.mdi_child = RecordWindow(record, tr::kMdiChild);
    editor_.edit = RecordWindow(record, tr::kEdit);
    active_tab_ = known ? selected : -1;

    CopyBounded(reinterpret_cast<char*>(state_block_ + sb::kActiveFile), path.c_str(), sb::kActiveFileCapacity);
    SetFieldWord(state_block_, sb::kActiveFileSet, 1);

    // The host is told of the file by its record's own path, which it may keep; a record whose path
    // has no terminator is passed as read instead.
    const char* own = reinterpret_cast<const char*>(record + tr::kPath);
    const bool terminated = std::memchr(own, '\0', tr::kPathCapacity) != nullptr;
    const LPARAM text = reinterpret_cast<LPARAM>(terminated ? own : path.c_str());
    SendMessageA(Window(host::window_set::kFileNoticeFirst), host::kFileActivatedNotice, 0, text);
    if (FieldWord(state_block_, sb::kProjectOpen) != 0) {
        SendMessageA(Window(host::window_set::kFileNoticeSecond), host::kProjectFileActivatedNotice, 0, text);
    }
    SendMessageA(Window(host::window_set::kMdiClient), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(editor_.mdi_child), 0);
}

bool ErrorMarking::TabInPlace(int index) {
    Tab& tab = tabs_[static_cast<std::size_t>(index)];
    if (tab.generation == generation_) return true;
    if (TabRecord(tabs_window_, index) != tab.record) return false;
    tab.generation = generation_;
    return true;
}

HWND ErrorMarking::ActivateFileTab(const char* path) {
    if (!tabs_read_) ReadTabs();
    for (int i = static_cast<int>(tabs_.size()) - 1; i >= 0; --i) {
        const Tab& tab = tabs_[static_cast<std::size_t>(i)];
        // The one comparison that is not the core's ASCII folding: a tab's path names a file, and file
        // names match as the system matches them, letters past ASCII included (an accented capital
        // and its small letter), which lstrcmpiA's folding gives.
        if (tab.record == nullptr || lstrcmpiA(path, tab.path.c_str()) != 0) continue;
        // The host may have closed or moved tabs since they were read: then they are read afresh and
        // the search starts again.
        if (!TabInPlace(i)) {
            ReadTabs();
            i = static_cast<int>(tabs_.size());
            continue;
        }
        const HWND child = RecordWindow(tab.record, tr::kMdiChild);
        // A tab whose editor is gone (the host closed it inside a call of ours) counts as not found.
        if (child != nullptr && !IsWindow(child)) continue;
        // Already the editor this scan activated, and nothing has selected another tab since.
        if (i == active_tab_ && editor_.mdi_child == child) return child;
        SendMessageA(tabs_window_, TCM_SETCURSEL, static_cast<WPARAM>(i), 0);
        ActivateSelectedTab();
        return child;
    }
    return kNoTab;
}

const ErrorMarking::EditorFacts& ErrorMarking::Facts(HWND edit) {
    for (const EditorFacts& facts : editors_) {
        if (facts.edit == edit) return facts;
    }
    EditorFacts facts;
    facts.edit = edit;
    facts.code = GetWindowLongA(edit, GWL_ID) == ed::kCodeEditorId;
    if (facts.code) facts.line_count = SendMessageA(edit, EM_GETLINECOUNT, 0, 0);
    editors_.push_back(facts);
    return editors_.back();
}

void ErrorMarking::List(std::uint32_t id) {
    if (id == 0 || listed_.size() >= static_cast<std::size_t>(sb::kMarkerListMax)) return;
    if (std::find(listed_.begin(), listed_.end(), id) != listed_.end()) return;
    listed_.push_back(id);
}

void ErrorMarking::MarkError(const std::string& path, int source_line, int output_line) {
    // A file this scan did not open (past the bound) had no tab then and gets none: its later errors
    // are only counted, without searching the tabs for each.
    if (locator_.KeptClosed(path)) return;
    if (ActivateFileTab(path.c_str()) == kNoTab) {
        const bool list_full = listed_.size() >= static_cast<std::size_t>(sb::kMarkerListMax);
        const OpenOutcome opened = locator_.Open(path, list_full);
        if (opened != OpenOutcome::kOpened) return;
        // The host has a new tab and may have selected it: read the tabs afresh, and find the new
        // editor, so that it is marked rather than the one that was active before.
        tabs_read_ = false;
        active_tab_ = -1;
        if (ActivateFileTab(path.c_str()) == kNoTab) return;
    }
    if (editor_.mdi_child == nullptr) return;
    // Checked again after every call above, any of which may have let the host close windows.
    if (!IsWindow(editor_.mdi_child) || !IsWindow(editor_.edit)) {
        editor_ = ActiveEditor{};
        return;
    }
    const HWND output = host_.OutputAtInstall();
    if (!IsWindow(output)) return;
    const EditorFacts& facts = Facts(editor_.edit);
    if (!facts.code) return;

    const WPARAM out_line = static_cast<WPARAM>(output_line);
    SendMessageA(output, ed::kSetMark, out_line, ed::kErrorMark);
    SendMessageA(output, ed::kSetFlag, out_line, ed::kErrorFlag);
    // An error with no line of the file to link (none given, or past the file's end) is still an error
    // the user must see: its output line is marked, but carries no link and is not listed, as it would
    // lead nowhere. An editor that does not tell its line count (0) is taken at its word.
    if (source_line < 0 || (facts.line_count > 0 && source_line >= facts.line_count)) return;

    const WPARAM src_line = static_cast<WPARAM>(source_line);
    const auto link = static_cast<std::uint32_t>(SendMessageA(output, ed::kTakeLink, out_line, 0));
    const auto existing = static_cast<std::uint32_t>(SendMessageA(editor_.edit, ed::kGetLink, src_line, 0));
    if (existing == 0) {
        SendMessageA(editor_.edit, ed::kSetSourceLink, src_line, static_cast<LPARAM>(link));
        List(link);
    } else {
        // The source line keeps the id an earlier error (of this build or one before) gave it; the
        // error list names it all the same, once.
        SendMessageA(output, ed::kSetOutputLink, out_line, static_cast<LPARAM>(existing));
        List(existing);
    }
}

}  // namespace zivrel
