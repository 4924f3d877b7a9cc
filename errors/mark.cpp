// Error marking: brings the source file's editor forward and links the output line with the source
// line through the host editor control's link ids.
#include "errors/mark.h"

#include <commctrl.h>

#include <cstring>
#include <string>

#include "errors/source_path.h"
#include "host/host_interface.h"
#include "host/module_state.h"
#include "host/state_fields.h"
#include "text/text.h"

namespace zivrel {
namespace {

namespace sb = host::state_block;
namespace ed = host::editor;

constexpr DWORD kPathSize = 260;
const HWND kNoTab = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

HWND Window(std::size_t offset) { return WindowAt(g_addin.window_set, offset); }

// The host's record behind tab `index`, or null when the tab cannot be read.
const std::uint8_t* TabRecord(HWND tabs, int index) {
    TCITEMA item = {};
    item.mask = TCIF_PARAM;
    if (!SendMessageA(tabs, TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item))) return nullptr;
    return reinterpret_cast<const std::uint8_t*>(item.lParam);
}

std::string RecordPath(const std::uint8_t* record) {
    return std::string(FieldText(record, host::tab_record::kPath + host::tab_record::kPathCapacity,
                                 host::tab_record::kPath, host::tab_record::kPathCapacity));
}

HWND RecordWindow(const std::uint8_t* record, std::size_t offset) { return WindowAt(record, offset); }

// The path of name as one canonical text: drive, backslashes, no "." or ".." steps, no doubled
// separators. Empty when it would not fit a path.
std::string CanonicalPath(const char* name) {
    char current[kPathSize] = {};
    const DWORD length = GetCurrentDirectoryA(kPathSize, current);
    if (length == 0 || length >= kPathSize) return {};
    const std::string composed = ComposeSourcePath(current, name);
    char full[kPathSize];
    const DWORD full_length = GetFullPathNameA(composed.c_str(), kPathSize, full, nullptr);
    if (full_length == 0 || full_length >= kPathSize) return {};
    return full;
}

}  // namespace

void ActivateSelectedTab() {
    const HWND tabs = Window(host::window_set::kFileTabs);
    const int selected = static_cast<int>(SendMessageA(tabs, TCM_GETCURSEL, 0, 0));
    const std::uint8_t* record = selected >= 0 ? TabRecord(tabs, selected) : nullptr;
    if (record == nullptr) return;
    const std::string path = RecordPath(record);
    g_addin.active_editor.mdi_child = RecordWindow(record, host::tab_record::kMdiChild);
    g_addin.active_editor.edit = RecordWindow(record, host::tab_record::kEdit);

    std::uint8_t* block = g_addin.build_state_block;
    CopyBounded(reinterpret_cast<char*>(block + sb::kActiveFile), path.c_str(), sb::kActiveFileCapacity);
    SetFieldWord(block, sb::kActiveFileSet, 1);

    const LPARAM text = reinterpret_cast<LPARAM>(path.c_str());
    SendMessageA(Window(host::window_set::kFileNoticeFirst), host::kFileActivatedNotice, 0, text);
    if (FieldWord(block, sb::kProjectOpen) != 0) {
        SendMessageA(Window(host::window_set::kFileNoticeSecond), host::kProjectFileActivatedNotice, 0, text);
    }
    SendMessageA(Window(host::window_set::kMdiClient), WM_MDIACTIVATE,
                 reinterpret_cast<WPARAM>(g_addin.active_editor.mdi_child), 0);
}

HWND ActivateFileTab(const char* path) {
    const HWND tabs = Window(host::window_set::kFileTabs);
    const int count = static_cast<int>(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = count - 1; i >= 0; --i) {
        const std::uint8_t* record = TabRecord(tabs, i);
        if (record == nullptr) continue;
        if (lstrcmpiA(path, RecordPath(record).c_str()) != 0) continue;
        SendMessageA(tabs, TCM_SETCURSEL, static_cast<WPARAM>(i), 0);
        ActivateSelectedTab();
        return RecordWindow(record, host::tab_record::kMdiChild);
    }
    return kNoTab;
}

bool MarkError(const char* name, int source_line, int output_line) {
    const std::string path = CanonicalPath(name);
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;

    if (ActivateFileTab(path.c_str()) == kNoTab) {
        std::uint32_t address;
        std::memcpy(&address, g_addin.service_table + 4 * host::service::kOpenFile, sizeof address);
        if (address == 0) return true;
        using OpenFile = int(__stdcall*)(const char*, int);
        reinterpret_cast<OpenFile>(static_cast<std::uintptr_t>(address))(path.c_str(), 0);
        // The host's new editor is marked, not the one that was active before: find its tab.
        if (ActivateFileTab(path.c_str()) == kNoTab) return true;
    }
    // No line of the file to link: it is brought forward, and that is all.
    if (source_line < 0) return true;

    const ActiveEditor editor = g_addin.active_editor;
    if (editor.mdi_child == nullptr || GetWindowLongA(editor.edit, GWL_ID) != ed::kCodeEditorId) return true;
    // A line past the file's end can carry no link: the output line would lead nowhere. An editor that
    // does not tell its line count (0) is taken at its word.
    const LRESULT source_lines = SendMessageA(editor.edit, EM_GETLINECOUNT, 0, 0);
    if (source_lines > 0 && source_line >= source_lines) return true;

    const HWND output = Window(host::window_set::kOutput);
    const WPARAM out_line = static_cast<WPARAM>(output_line);
    const WPARAM src_line = static_cast<WPARAM>(source_line);
    SendMessageA(output, ed::kSetMark, out_line, ed::kErrorMark);
    SendMessageA(output, ed::kSetFlag, out_line, ed::kErrorFlag);
    const LRESULT link = SendMessageA(output, ed::kTakeLink, out_line, 0);
    const LRESULT existing = SendMessageA(editor.edit, ed::kGetLink, src_line, 0);
    if (existing == 0) {
        SendMessageA(editor.edit, ed::kSetSourceLink, src_line, link);
        if (g_addin.marker_count < sb::kMarkerListMax) {
            SetFieldWord(g_addin.build_state_block, sb::kMarkerList + 4 * static_cast<std::size_t>(g_addin.marker_count),
                         static_cast<std::uint32_t>(link));
            ++g_addin.marker_count;
        }
    } else {
        SendMessageA(output, ed::kSetOutputLink, out_line, existing);
    }
    return true;
}

}  // namespace zivrel
