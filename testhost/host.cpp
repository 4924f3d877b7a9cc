// The stand-in host's windows, its service table and the records of what the add-in asked of them.
#include "testhost/host.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>

#include "testhost/activity.h"
#include "testhost/convert.h"
#include "testhost/scan_watch.h"

namespace testhost {

// Creates the main frame, its controls and the document children, and answers the add-in through
// two channels: queries sent to the frame, which return block addresses, and direct calls through
// the service table. All state sits in g_host; service functions and window procedures record each
// event there under its mutex for the report. Opening a file runs from ServiceOpenFile through a
// message to FrameProc, then OpenEditorWindow, then DocumentProc, which builds the editor and
// keeps the active-child words current. CreateHostWindows must come first, because the rest sends
// messages to the handles it stores. The mutex is not recursive, so no code here sends a window
// message while holding it.
Host g_host;

// FILETIME counts 100 ns ticks split over two 32-bit halves. They are joined as unsigned and then
// divided by 10, which drops a partial microsecond: 25 ticks give 2.
long long SystemClockUs() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    return static_cast<long long>((static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10;
}

namespace {

namespace hi = zivrel::host;
namespace ws = zivrel::host::window_set;

// The add-in reads a tab record by raw byte offsets, so moving or resizing a field of TabRecord
// has to fail the build here, not at run time.
static_assert(offsetof(TabRecord, mdi_child) == hi::tab_record::kMdiChild);
static_assert(offsetof(TabRecord, edit) == hi::tab_record::kEdit);
static_assert(offsetof(TabRecord, path) == hi::tab_record::kPath);
static_assert(sizeof(void*) == 4, "the host's blocks hold 32-bit addresses");

constexpr char kFrameClass[] = "ZivrelHostFrame";
constexpr char kDocumentClass[] = "ZivrelDocument";
constexpr char kRecorderClass[] = "ZivrelNoticeRecorder";
constexpr int kMainWidth = 1200;
constexpr int kMainHeight = 800;
constexpr int kOutputId = 3;
constexpr int kOtherEditorId = 2;
constexpr int kBuildTypeId = 4;
constexpr int kTabsId = 5;
constexpr int kLabelId = 6;
constexpr int kExitCommand = 40001;
// The longest text read from a pointer the add-in passes; a bound for a missing terminator.
constexpr std::size_t kMaxPassedText = 1 << 20;

// Used by CreateHostWindows and Layout alone; unlike the other controls, the label has no word in
// the window set.
HWND g_label = nullptr;

std::string PassedText(const char* text) {
    if (text == nullptr) return {};
    const void* end = std::memchr(text, '\0', kMaxPassedText);
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : kMaxPassedText;
    return std::string(text, length);
}

std::string ReadWholeFile(const std::string& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    // Set right after opening, so an empty file still counts as found. Binary mode keeps the line
    // ends as they are on disk.
    found = static_cast<bool>(in);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ------------------------------------------------------------------------------------ services

int __stdcall ServiceOpenFile(const char* path, int) {
    const std::string text = PassedText(path);
    {
        std::lock_guard lock(g_host.mutex);
        g_host.opened.push_back(text);
    }
    // Windows belong to the host's thread: the add-in may call this from a worker.
    const long long start = SystemClockUs();
    const int opened =
        static_cast<int>(SendMessageA(g_host.main, kHostOpenFile, 0, reinterpret_cast<LPARAM>(text.c_str())));
    NoteHostCall(start, SystemClockUs());
    return opened;
}

int __stdcall ServiceOutputFirst(int) {
    std::lock_guard lock(g_host.mutex);
    ++g_host.output_counts.first;
    // This flag and preamble_second are used up by the next append, so each append needs a fresh
    // call of both entries.
    g_host.preamble_first = true;
    return 0;
}

int __stdcall ServiceOutputSecond(int) {
    std::lock_guard lock(g_host.mutex);
    ++g_host.output_counts.second;
    g_host.preamble_second = true;
    return 0;
}

int __stdcall ServiceAppendOutput(const char* text) {
    std::string inject;
    {
        std::lock_guard lock(g_host.mutex);
        ++g_host.output_counts.append;
        // The sequence first, second, append, append counts one append without preamble: the first
        // append clears both flags, and the second finds them down.
        if (!g_host.preamble_first || !g_host.preamble_second) ++g_host.output_counts.appends_without_preamble;
        g_host.preamble_first = g_host.preamble_second = false;
        // The count restarts with each request. Append 2 picks up the injected text, which
        // therefore lands between appends 2 and 3, and append 3 is timed as the first row. Times
        // are taken before the text reaches the window.
        const int n = ++g_host.appends_this_request;
        const long long now = SystemClockUs();
        if (n == 3) g_host.first_row_append_us = now;
        g_host.last_append_us = now;
        if (n == 2) inject = g_host.inject_output;
    }
    // Sent with the lock released: when a worker calls, the send waits for the host's thread,
    // which may itself need the mutex in a window procedure.
    SendMessageA(g_host.output, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
    if (!inject.empty()) SendMessageA(g_host.output, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(inject.c_str()));
    return 0;
}

int __stdcall ServiceAction(int action, int argument) {
    std::lock_guard lock(g_host.mutex);
    g_host.actions.emplace_back(action, argument);
    return 0;
}

// The entries the add-in has no business calling. Their real signatures are unknown; two 32-bit
// arguments is a guess, so a call here may also upset the caller's stack.
template <int Entry>
int __stdcall ServiceUnexpected(int, int) {
    {
        std::lock_guard lock(g_host.mutex);
        // A call through the table carries no slot number, so each slot has its own instantiation
        // with the number built in.
        g_host.unexpected_entries.push_back(Entry);
    }
    Complain("the add-in called service entry " + std::to_string(Entry) + ", which it should not use");
    return 0;
}

// The narrowing loses nothing because the static_assert above holds pointers to 4 bytes.
template <typename Function>
std::uint32_t Address(Function* function) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(function));
}

// The slot order is the interface: the add-in calls by position, so entries must not be reordered.
// Slots 4 to 9 report their use as a complaint, and the other five do or record what was asked.
void FillServiceTable() {
    std::uint32_t* table = g_host.service_table;
    table[0] = Address(&ServiceOpenFile);
    table[1] = Address(&ServiceOutputFirst);
    table[2] = Address(&ServiceOutputSecond);
    table[3] = Address(&ServiceAppendOutput);
    table[4] = Address(&ServiceUnexpected<4>);
    table[5] = Address(&ServiceUnexpected<5>);
    table[6] = Address(&ServiceUnexpected<6>);
    table[7] = Address(&ServiceUnexpected<7>);
    table[8] = Address(&ServiceUnexpected<8>);
    table[9] = Address(&ServiceUnexpected<9>);
    table[10] = Address(&ServiceAction);
}

// ------------------------------------------------------------------------------------ windows

void Layout(int width, int height) {
    const int bar = 30;
    const int tab_height = 26;
    const int output_height = std::max(120, height * 30 / 100);
    const int mdi_top = bar + tab_height;
    const int mdi_height = std::max(40, height - mdi_top - output_height - 4);
    MoveWindow(g_label, 6, 8, 80, 18, TRUE);
    // For a combo box the height includes the dropped list, so 220 is the room for the open list
    // and not the height of the closed control.
    MoveWindow(g_host.build_type, 90, 4, 360, 220, TRUE);
    MoveWindow(g_host.tabs, 0, bar, width, tab_height, TRUE);
    MoveWindow(g_host.mdi_client, 0, mdi_top, width, mdi_height, TRUE);
    MoveWindow(g_host.output, 0, height - output_height, width, output_height, TRUE);
}

void RecordQuery(UINT message) {
    std::lock_guard lock(g_host.mutex);
    g_host.queries.push_back(message);
}

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case hi::kQueryWindowSet:
            RecordQuery(message);
            return reinterpret_cast<LRESULT>(g_host.window_set);
        case hi::kQueryServiceTable:
            RecordQuery(message);
            return reinterpret_cast<LRESULT>(g_host.service_table);
        case hi::kQueryStateBlock:
            RecordQuery(message);
            return reinterpret_cast<LRESULT>(g_host.state_block.get());
        case hi::kQueryMenuId:
            RecordQuery(message);
            return static_cast<LRESULT>(g_host.menu_id);
        case kHostOpenFile:
            return OpenEditorWindow(reinterpret_cast<const char*>(lparam), true) != nullptr ? 1 : 0;
        case kHostRunRequest:
            if (g_host.on_run_request) g_host.on_run_request();
            return 0;
        case kHostSecondRequest:
            if (g_host.on_second_request) g_host.on_second_request();
            return 0;
        case kHostUnload:
            if (g_host.on_unload) g_host.on_unload();
            return 0;
        case kHostCloseFirstTab: {
            TCITEMA item = {};
            item.mask = TCIF_PARAM;
            if (!SendMessageA(g_host.tabs, TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return 0;
            const HWND child = reinterpret_cast<const TabRecord*>(item.lParam)->mdi_child;
            SendMessageA(g_host.mdi_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
            return 0;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP: {
            std::lock_guard lock(g_host.mutex);
            ++g_host.keys_and_clicks;
            break;
        }
        case WM_SIZE:
            // Not passed on: the frame's default would stretch the MDI client over the whole window.
            Layout(LOWORD(lparam), HIWORD(lparam));
            return 0;
        case WM_CLOSE: {
            // The run decides when the host ends; a close request is only counted.
            std::lock_guard lock(g_host.mutex);
            ++g_host.close_requests;
            if (g_request_running.load()) ++g_host.close_requests_during_request;
            return 0;
        }
        case WM_PAINT:
            NotePaint();
            break;
        case WM_TIMER:
            NoteWindowTimer(wparam);
            return 0;
        default:
            if (message >= WM_USER && message < WM_APP) {
                RecordQuery(message);
                return 0;
            }
            break;
    }
    return DefFrameProcA(window, g_host.mdi_client, message, wparam, lparam);
}

// Null until WM_CREATE has stored the pointer, so callers test it. The window does not own the
// editor; g_host.editors does, and closed editors stay in that list.
OpenEditor* EditorOf(HWND child) { return reinterpret_cast<OpenEditor*>(GetWindowLongPtrA(child, GWLP_USERDATA)); }

// Searches by the record's address because tab indexes shift when an earlier tab is deleted. If no
// tab carries the record, nothing happens.
void RemoveTab(const TabRecord* record) {
    const int count = static_cast<int>(SendMessageA(g_host.tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TCITEMA item = {};
        item.mask = TCIF_PARAM;
        if (SendMessageA(g_host.tabs, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)) &&
            item.lParam == reinterpret_cast<LPARAM>(record)) {
            SendMessageA(g_host.tabs, TCM_DELETEITEM, static_cast<WPARAM>(i), 0);
            return;
        }
    }
}

LRESULT CALLBACK DocumentProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
            const auto* mdi = static_cast<const MDICREATESTRUCTA*>(create->lpCreateParams);
            auto* editor = reinterpret_cast<OpenEditor*>(mdi->lParam);
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(editor));
            // Made here, before the MDI client activates the child, so that the window set never
            // names a child without its editor.
            editor->child = window;
            editor->edit =
                CreateEditor(window, editor->code ? hi::editor::kCodeEditorId : kOtherEditorId, editor->lines, false);
            if (editor->edit == nullptr) return -1;
            break;
        }
        case WM_SIZE:
            if (OpenEditor* editor = EditorOf(window)) {
                MoveWindow(editor->edit, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
            }
            break;
        case WM_MDIACTIVATE: {
            const HWND activated = reinterpret_cast<HWND>(lparam);
            if (activated == window) {
                OpenEditor* editor = EditorOf(window);
                SetWindowSetWord(ws::kActiveChild, reinterpret_cast<std::uintptr_t>(window));
                SetWindowSetWord(ws::kActiveEdit, reinterpret_cast<std::uintptr_t>(editor ? editor->edit : nullptr));
            } else if (activated == nullptr && reinterpret_cast<HWND>(wparam) == window) {
                SetWindowSetWord(ws::kActiveChild, 0);
                SetWindowSetWord(ws::kActiveEdit, 0);
            }
            break;
        }
        case WM_DESTROY:
            if (OpenEditor* editor = EditorOf(window)) {
                RemoveTab(editor->record.get());
                std::lock_guard lock(g_host.mutex);
                editor->closed = true;
            }
            if (WindowSetWord(ws::kActiveChild) == reinterpret_cast<std::uintptr_t>(window)) {
                SetWindowSetWord(ws::kActiveChild, 0);
                SetWindowSetWord(ws::kActiveEdit, 0);
            }
            break;
        case WM_PAINT:
            NotePaint();
            break;
        default:
            break;
    }
    return DefMDIChildProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK RecorderProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        // Counted as the main window's are; the window stays.
        std::lock_guard lock(g_host.mutex);
        ++g_host.close_requests;
        if (g_request_running.load()) ++g_host.close_requests_during_request;
        return 0;
    }
    if (message >= WM_USER) {
        FileNotice notice;
        notice.window = static_cast<int>(GetWindowLongPtrA(window, GWLP_USERDATA));
        notice.message = message;
        notice.wparam = wparam;
        if (message == hi::kFileActivatedNotice || message == hi::kProjectFileActivatedNotice) {
            notice.path = PassedText(reinterpret_cast<const char*>(lparam));
        }
        std::lock_guard lock(g_host.mutex);
        g_host.notices.push_back(std::move(notice));
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

bool Register(const char* name, WNDPROC procedure, HBRUSH background, std::string& error) {
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = g_host.instance;
    window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    window_class.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    window_class.hbrBackground = background;
    window_class.lpszClassName = name;
    if (RegisterClassA(&window_class) != 0) return true;
    error = std::string("cannot register window class ") + name + ": " + ErrorText(GetLastError());
    return false;
}

// Each submenu belongs to the menu it is attached to, and the bar to the main window, so
// destroying the window frees them all.
HMENU CreateMainMenu() {
    const HMENU bar = CreateMenu();
    const HMENU file = CreatePopupMenu();
    const HMENU project = CreatePopupMenu();
    const HMENU tools = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, kExitCommand, "E&xit");
    AppendMenuA(tools, MF_STRING, kRunMenuCommand, "&Run");
    AppendMenuA(project, MF_STRING, kBuildMenuCommand, "&Build");
    // API oddity: a popup item's id is its submenu handle unless set through MENUITEMINFO; the add-in
    // finds the submenu by the id 10043.
    MENUITEMINFOA parent = {};
    parent.cbSize = sizeof parent;
    parent.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    parent.wID = hi::kMakeParentItem;
    parent.hSubMenu = tools;
    // A writable array, because dwTypeData is not a pointer to const.
    char caption[] = "&Tools";
    parent.dwTypeData = caption;
    // TRUE makes the second argument a position; passing the item count appends the submenu after
    // Build.
    InsertMenuItemA(project, GetMenuItemCount(project), TRUE, &parent);
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(project), "&Project");
    return bar;
}

}  // namespace

// The offset is in bytes and the array in 32-bit words, so offset 8 writes element 2. It must be a
// multiple of 4 inside the block; it is not checked.
void SetWindowSetWord(std::size_t offset, std::uintptr_t value) {
    InterlockedExchange(reinterpret_cast<LONG volatile*>(&g_host.window_set[offset / 4]), static_cast<LONG>(value));
}

std::uint32_t WindowSetWord(std::size_t offset) {
    // Exchanging 0 for 0 never changes the word, which makes this an atomic read.
    return static_cast<std::uint32_t>(
        InterlockedCompareExchange(reinterpret_cast<LONG volatile*>(&g_host.window_set[offset / 4]), 0, 0));
}

// Takes g_host.mutex itself, so a caller must not hold it.
void Warn(const std::string& text) {
    Complain(text);
    std::lock_guard lock(g_host.mutex);
    g_host.warnings.push_back(text);
}

bool CreateHostWindows(HINSTANCE instance, UINT menu_id, std::string& error) {
    g_host.instance = instance;
    g_host.menu_id = menu_id;
    FillServiceTable();

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    if (!Register(kFrameClass, FrameProc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), error) ||
        !Register(kDocumentClass, DocumentProc, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), error) ||
        !Register(kRecorderClass, RecorderProc, nullptr, error)) {
        return false;
    }
    if (!RegisterEditorClass(instance)) {
        error = "cannot register the editor class: " + ErrorText(GetLastError());
        return false;
    }

    g_host.menu = CreateMainMenu();
    g_host.main = CreateWindowExA(0, kFrameClass, "Zivrel host stand-in", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                                  kMainWidth, kMainHeight, nullptr, g_host.menu, instance, nullptr);
    if (g_host.main == nullptr) {
        DestroyMenu(g_host.menu);
        error = "cannot create the main window: " + ErrorText(GetLastError());
        return false;
    }

    CLIENTCREATESTRUCT client = {};
    client.idFirstChild = 50000;
    // No scroll bars: the children fill the client exactly.
    g_host.mdi_client = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                        0, 0, 10, 10, g_host.main, nullptr, instance, &client);
    g_host.tabs = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 10, 10,
                                  g_host.main, reinterpret_cast<HMENU>(kTabsId), instance, nullptr);
    g_host.build_type =
        CreateWindowExA(0, WC_COMBOBOXA, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 0, 10, 10,
                        g_host.main, reinterpret_cast<HMENU>(kBuildTypeId), instance, nullptr);
    g_label = CreateWindowExA(0, WC_STATICA, "Build type:", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, g_host.main,
                              reinterpret_cast<HMENU>(kLabelId), instance, nullptr);
    g_host.output = CreateEditor(g_host.main, kOutputId, g_host.output_lines, true);
    g_host.notice_first =
        CreateWindowExA(0, kRecorderClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    g_host.notice_second =
        CreateWindowExA(0, kRecorderClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!g_host.mdi_client || !g_host.tabs || !g_host.build_type || !g_label || !g_host.output ||
        !g_host.notice_first || !g_host.notice_second) {
        error = "cannot create the host's windows: " + ErrorText(GetLastError());
        return false;
    }
    SetWindowLongPtrA(g_host.notice_first, GWLP_USERDATA, ws::kFileNoticeFirst);
    SetWindowLongPtrA(g_host.notice_second, GWLP_USERDATA, ws::kFileNoticeSecond);
    const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageA(g_host.tabs, WM_SETFONT, font, FALSE);
    SendMessageA(g_host.build_type, WM_SETFONT, font, FALSE);
    SendMessageA(g_label, WM_SETFONT, font, FALSE);

    const auto word = [](HWND window) { return reinterpret_cast<std::uintptr_t>(window); };
    SetWindowSetWord(ws::kMdiClient, word(g_host.mdi_client));
    SetWindowSetWord(ws::kMainMenu, reinterpret_cast<std::uintptr_t>(g_host.menu));
    SetWindowSetWord(ws::kFileNoticeFirst, word(g_host.notice_first));
    SetWindowSetWord(ws::kFileNoticeSecond, word(g_host.notice_second));
    SetWindowSetWord(ws::kOutput, word(g_host.output));
    SetWindowSetWord(ws::kFileTabs, word(g_host.tabs));
    SetWindowSetWord(ws::kBuildType, word(g_host.build_type));

    RECT client_area = {};
    GetClientRect(g_host.main, &client_area);
    Layout(client_area.right, client_area.bottom);
    ShowWindow(g_host.main, SW_SHOW);
    UpdateWindow(g_host.main);
    return true;
}

// The list is not sorted, so an item's index is its position in items and selection can be used as
// it is.
void SetBuildTypes(const std::vector<std::string>& items, int selection) {
    SendMessageA(g_host.build_type, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) {
        SendMessageA(g_host.build_type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    SendMessageA(g_host.build_type, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

// Prepares the record and text first, then creates the child, then the tab. A file that cannot be
// read still gets an editor, with exists false and no text. Null is returned only when the child
// window cannot be made.
OpenEditor* OpenEditorWindow(const std::string& path, bool code) {
    auto owned = std::make_unique<OpenEditor>();
    OpenEditor* editor = owned.get();
    editor->path = path;
    editor->code = code;
    editor->lines->Replace(ReadWholeFile(path, editor->exists));

    const std::size_t capacity = sizeof editor->record->path;
    if (path.size() >= capacity) Warn("the path " + path + " is cut to fit the tab record");
    // One byte is kept for the terminator. With a capacity of 8, a path of 8 characters would keep
    // 7 and be warned about, while one of 7 would fit whole.
    const std::size_t kept = std::min(path.size(), capacity - 1);
    std::memcpy(editor->record->path, path.data(), kept);
    editor->record->path[kept] = '\0';
    {
        std::lock_guard lock(g_host.mutex);
        // Stored before the window exists, so the pointer the window keeps refers to an object
        // that outlives it. Moving the unique_ptr leaves the object, and so editor, where it was.
        g_host.editors.push_back(std::move(owned));
    }

    RECT area = {};
    GetClientRect(g_host.mdi_client, &area);
    const std::string title = FileNameOf(path);
    MDICREATESTRUCTA create = {};
    create.szClass = kDocumentClass;
    create.szTitle = title.c_str();
    create.hOwner = g_host.instance;
    create.x = 0;
    create.y = 0;
    create.cx = area.right;
    create.cy = area.bottom;
    create.lParam = reinterpret_cast<LPARAM>(editor);
    // The send returns after DocumentProc has handled WM_CREATE, so editor->edit is already set
    // when the record is filled below.
    const HWND child =
        reinterpret_cast<HWND>(SendMessageA(g_host.mdi_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
    if (child == nullptr) {
        Warn("cannot open an editor for " + path + ": " + ErrorText(GetLastError()));
        std::lock_guard lock(g_host.mutex);
        // The entry stays in the list but is marked closed, so later passes over the editors skip
        // it.
        editor->closed = true;
        return nullptr;
    }
    // Filled before the tab is inserted, so a record reached through a tab already has both
    // handles.
    editor->record->mdi_child = child;
    editor->record->edit = editor->edit;

    std::string tab_text = title;
    TCITEMA item = {};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = tab_text.data();
    item.lParam = reinterpret_cast<LPARAM>(editor->record.get());
    // Inserting at the current count puts the tab last, which keeps the tabs in opening order.
    const auto count = static_cast<WPARAM>(SendMessageA(g_host.tabs, TCM_GETITEMCOUNT, 0, 0));
    const LRESULT index = SendMessageA(g_host.tabs, TCM_INSERTITEMA, count, reinterpret_cast<LPARAM>(&item));
    SendMessageA(g_host.tabs, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(g_host.mdi_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
    return editor;
}

}  // namespace testhost
