// The editor control: line storage, the editor messages and the painting.
#include "testhost/editor.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "host/host_interface.h"
#include "testhost/activity.h"
#include "testhost/handles.h"
#include "testhost/host.h"

namespace testhost {
namespace {

namespace ed = zivrel::host::editor;

// Starts at 1 because 0 means "no link" in a line. One counter serves every LineStore, so a number
// taken in one editor can be set on a line of another without clashing with that editor's own.
// Atomic, since each store locks only its own mutex.
std::atomic<std::uint32_t> g_next_link{1};

// Guards g_unhandled, which the window procedure fills and UnhandledEditorMessages copies.
std::mutex g_unhandled_mutex;
std::map<UINT, long> g_unhandled;

constexpr int kGutterChars = 6;
// Longer lines are stored whole; only their first 1024 characters are drawn.
constexpr int kMaxPaintedChars = 1024;
constexpr COLORREF kMarkedLine = RGB(255, 200, 200);
constexpr COLORREF kLinkedLine = RGB(255, 245, 190);
constexpr COLORREF kGutter = RGB(232, 232, 232);
constexpr COLORREF kFlaggedGutter = RGB(200, 60, 60);

}  // namespace

// ------------------------------------------------------------------------------------ LineStore

void LineStore::Replace(std::string_view text) {
    std::lock_guard lock(mutex_);
    // One empty line is left rather than none, because AppendLocked writes into lines_.back().
    // Clearing pending_cr_ matters too: a "\n" that opens the new text must not be taken for the
    // second half of an old "\r\n".
    lines_.assign(1, EditorLine{});
    pending_cr_ = false;
    text_.clear();
    AppendLocked(text);
}

void LineStore::Append(std::string_view text) {
    std::lock_guard lock(mutex_);
    AppendLocked(text);
}

// Applies to text appended from now on; lines already stored are not wrapped again. A width of 0
// turns wrapping off.
void LineStore::SetWrapWidth(std::size_t width) {
    std::lock_guard lock(mutex_);
    wrap_ = width;
}

// The caller holds mutex_. The raw text goes to text_ unchanged, while lines_ receives it split at
// "\r", "\n" or "\r\n". The last line stays open: "ab" followed by "c\r\nd" gives "abc" and an
// open "d". Lines completed by one append all carry the same time.
void LineStore::AppendLocked(std::string_view text) {
    const long long now = SystemClockUs();
    text_.append(text);
    while (!text.empty()) {
        const std::size_t stop = text.find_first_of("\r\n");
        std::string_view run = text.substr(0, stop);
        // Once other text has followed the "\r", a later "\n" is a line break of its own.
        if (!run.empty()) pending_cr_ = false;
        while (!run.empty()) {
            std::size_t room = run.size();
            if (wrap_ > 0) {
                // A full line is left only when more text arrives. With a width of 5, "abcdefgh"
                // becomes "abcde" and "fgh", but "abcde\r\n" makes no extra empty line before its
                // break. Testing with >= also covers a line already longer than a newly set width,
                // which would make the subtraction below wrap around.
                if (lines_.back().text.size() >= wrap_) lines_.emplace_back();  // wrapped: no break in the text
                room = std::min(room, wrap_ - lines_.back().text.size());
            }
            lines_.back().text.append(run.substr(0, room));
            run.remove_prefix(room);
        }
        if (stop == std::string_view::npos) break;
        if (text[stop] == '\r') {
            lines_.back().completed_us = now;
            lines_.emplace_back();
            pending_cr_ = true;
        } else if (pending_cr_) {
            pending_cr_ = false;  // the "\n" of a "\r\n" split between two appends
        } else {
            lines_.back().completed_us = now;
            lines_.emplace_back();
        }
        text.remove_prefix(stop + 1);
    }
}

std::size_t LineStore::Count() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

// Built from the stored lines, so each break comes out as "\r\n" and wrapped pieces appear as
// separate lines. Text() returns the characters as they were appended.
std::string LineStore::Joined() const {
    std::lock_guard lock(mutex_);
    std::string joined;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) joined += "\r\n";
        joined += lines_[i].text;
    }
    return joined;
}

std::string LineStore::Text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

std::size_t LineStore::TextLength() const {
    std::lock_guard lock(mutex_);
    return text_.size();
}

// visit runs while the lock is held, so a slow visitor holds up appends and painting. The string
// it receives must not be kept by reference, since the last line still grows in place.
void LineStore::VisitLines(const std::function<void(const std::string&)>& visit) const {
    std::lock_guard lock(mutex_);
    for (const EditorLine& line : lines_) visit(line.text);
}

std::optional<std::string> LineStore::Line(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= lines_.size()) return std::nullopt;
    return lines_[index].text;
}

bool LineStore::SetMark(std::size_t index, int mark) {
    std::lock_guard lock(mutex_);
    if (index >= lines_.size()) return false;
    lines_[index].mark = mark;
    return true;
}

bool LineStore::SetFlag(std::size_t index, int flag) {
    std::lock_guard lock(mutex_);
    if (index >= lines_.size()) return false;
    lines_[index].flag = flag;
    return true;
}

bool LineStore::SetLink(std::size_t index, std::uint32_t link) {
    std::lock_guard lock(mutex_);
    if (index >= lines_.size()) return false;
    lines_[index].link = link;
    return true;
}

// 0 stands both for a line without a link and for an index past the end.
std::uint32_t LineStore::Link(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return index < lines_.size() ? lines_[index].link : 0;
}

// Asking twice for the same line returns the same number; a new one is drawn only while the line
// has none.
std::uint32_t LineStore::TakeLink(std::size_t index) {
    std::lock_guard lock(mutex_);
    if (index >= lines_.size()) return 0;
    if (lines_[index].link == 0) lines_[index].link = g_next_link++;
    return lines_[index].link;
}

std::optional<std::size_t> LineStore::FirstLinkedLine() const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].link != 0) return i;
    }
    return std::nullopt;
}

std::vector<EditorLine> LineStore::Slice(std::size_t first, std::size_t count) const {
    std::lock_guard lock(mutex_);
    if (first >= lines_.size()) return {};
    const std::size_t last = std::min(lines_.size(), first + count);
    return std::vector<EditorLine>(lines_.begin() + static_cast<std::ptrdiff_t>(first),
                                   lines_.begin() + static_cast<std::ptrdiff_t>(last));
}

std::vector<EditorLine> LineStore::Snapshot() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

// ------------------------------------------------------------------------------------ the window

namespace {

// One per editor window, reached through GWLP_USERDATA. The lines are shared with the code that
// created the editor and can outlive the window. top is the index of the first painted line;
// repaint_pending is true while the repaint timer is running.
struct EditorView {
    std::shared_ptr<LineStore> lines;
    bool follows_end = false;
    std::size_t top = 0;
    bool repaint_pending = false;
};

// Content changes repaint at most this often: a build appends thousands of lines one by one, and
// a repaint per line would cost more than the build.
constexpr UINT kRepaintTimer = 1;
constexpr UINT kRepaintIntervalMs = 40;

// Lives on CreateEditor's stack. That is long enough, because WM_NCCREATE reads it before
// CreateWindowExA returns.
struct CreateParams {
    std::shared_ptr<LineStore> lines;
    bool follows_end;
};

HFONT EditorFont() {
    // Made once and shared by all editors. The negative height asks for 13 units of character
    // height, without the internal leading. If creation fails, a stock fixed font is used.
    static const UniqueGdi<HFONT> font(CreateFontA(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                                   FIXED_PITCH | FF_MODERN, "Courier New"));
    return font ? font.Get() : static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
}

struct FontMetrics {
    int line_height;
    int char_width;
};

FontMetrics Metrics(HDC dc) {
    Selection font(dc, EditorFont());
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    // At least 1 each, because the line height is used as a divisor.
    return {std::max<int>(1, metrics.tmHeight), std::max<int>(1, metrics.tmAveCharWidth)};
}

FontMetrics WindowMetrics(HWND window) {
    static FontMetrics cached = {0, 0};
    if (cached.line_height == 0) {
        WindowDc dc(window, false);
        if (dc.Get() != nullptr) cached = Metrics(dc.Get());
    }
    return cached.line_height != 0 ? cached : FontMetrics{16, 8};
}

EditorView* View(HWND window) { return reinterpret_cast<EditorView*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

std::size_t VisibleLines(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    const int rows = (client.bottom - client.top) / WindowMetrics(window).line_height;
    // Counts whole rows only: 205 pixels at 16 per line give 12. The minimum of 1 keeps paging
    // moving in a window lower than one line.
    return static_cast<std::size_t>(std::max(1, rows));
}

// The largest top that still fills the window: 100 lines with 30 visible give 70, and text that
// fits entirely gives 0.
std::size_t LastTop(HWND window, const EditorView& view) {
    const std::size_t count = view.lines->Count();
    const std::size_t visible = VisibleLines(window);
    return count > visible ? count - visible : 0;
}

void UpdateScrollBar(HWND window, const EditorView& view) {
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    // DISABLENOSCROLL greys the bar instead of hiding it when all lines fit, so the text area
    // keeps its width.
    info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    // nMax is the last line's index, not the count. Windows limits the position to nMax - nPage +
    // 1, which agrees with LastTop: 99 - 30 + 1 = 70 for 100 lines with 30 visible.
    info.nMax = static_cast<int>(view.lines->Count()) - 1;
    info.nPage = static_cast<UINT>(VisibleLines(window));
    info.nPos = static_cast<int>(view.top);
    SetScrollInfo(window, SB_VERT, &info, TRUE);
}

// Clamps top at the end of the text, so callers may pass a value that is too large, but not one
// that went below zero. Unlike ContentChanged, it updates the bar and asks for the repaint at
// once.
void ScrollTo(HWND window, EditorView& view, std::size_t top) {
    view.top = std::min(top, LastTop(window, view));
    UpdateScrollBar(window, view);
    InvalidateRect(window, nullptr, FALSE);
}

void ContentChanged(HWND window, EditorView& view) {
    // A running timer already covers this change. It is not restarted, so a steady stream of
    // appends still repaints about every 40 ms instead of putting the repaint off until the stream
    // ends.
    if (view.repaint_pending) return;
    view.repaint_pending = SetTimer(window, kRepaintTimer, kRepaintIntervalMs, nullptr) != 0;
    // Without a timer nothing would trigger the repaint later, so it is asked for now.
    if (!view.repaint_pending) InvalidateRect(window, nullptr, FALSE);
}

// Moves the top only; the scroll bar and the repaint follow from the ContentChanged call after it.
// Call it after the text has changed, since LastTop counts the lines present.
void SetTop(EditorView& view, HWND window, std::size_t top) { view.top = std::min(top, LastTop(window, view)); }

void PaintLines(HWND window, const EditorView& view, HDC target) {
    RECT client = {};
    GetClientRect(window, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return;

    // Drawn off screen and copied in one go, so that a busy output window does not flicker.
    UniqueMemoryDc dc(CreateCompatibleDC(target));
    // Made from target, not from dc: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would have no colours.
    UniqueGdi<HBITMAP> bitmap(CreateCompatibleBitmap(target, width, height));
    if (!dc || !bitmap) return;
    Selection bitmap_selected(dc.Get(), bitmap.Get());
    Selection font_selected(dc.Get(), EditorFont());
    const FontMetrics metrics = WindowMetrics(window);
    // Room for the five-digit link number and a margin: 54 pixels when a character is 8 wide.
    const int gutter = metrics.char_width * kGutterChars + 6;

    UniqueGdi<HBRUSH> white(CreateSolidBrush(RGB(255, 255, 255)));
    UniqueGdi<HBRUSH> marked(CreateSolidBrush(kMarkedLine));
    UniqueGdi<HBRUSH> linked(CreateSolidBrush(kLinkedLine));
    UniqueGdi<HBRUSH> gutter_brush(CreateSolidBrush(kGutter));
    UniqueGdi<HBRUSH> flagged(CreateSolidBrush(kFlaggedGutter));
    RECT text_area = {gutter, 0, width, height};
    RECT gutter_area = {0, 0, gutter, height};
    FillRect(dc.Get(), &text_area, white.Get());
    FillRect(dc.Get(), &gutter_area, gutter_brush.Get());
    SetBkMode(dc.Get(), TRANSPARENT);

    // One more than the whole rows, so that a line cut off by the bottom edge is painted too.
    const std::size_t rows = static_cast<std::size_t>(height / metrics.line_height + 1);
    // A copy taken under the store's lock, so the drawing below does not hold up appends from
    // other threads.
    const std::vector<EditorLine> lines = view.lines->Slice(view.top, rows);
    for (std::size_t row = 0; row < lines.size(); ++row) {
        const EditorLine& line = lines[row];
        const int y = static_cast<int>(row) * metrics.line_height;
        if (line.mark != 0 || line.link != 0) {
            RECT band = {gutter, y, width, y + metrics.line_height};
            // A mark wins over a link when a line has both.
            FillRect(dc.Get(), &band, line.mark != 0 ? marked.Get() : linked.Get());
        }
        if (line.flag != 0) {
            RECT band = {0, y, gutter - 2, y + metrics.line_height};
            FillRect(dc.Get(), &band, flagged.Get());
        }
        if (line.link != 0) {
            char id[16];
            const int length = snprintf(id, sizeof id, "%5u", static_cast<unsigned>(line.link));
            // White stays readable on the red band of a flagged line; otherwise the number is dark
            // blue on grey.
            SetTextColor(dc.Get(), line.flag != 0 ? RGB(255, 255, 255) : RGB(0, 0, 160));
            TextOutA(dc.Get(), 2, y, id, std::clamp(length, 0, static_cast<int>(sizeof id) - 1));
        }
        SetTextColor(dc.Get(), RGB(0, 0, 0));
        const int shown = static_cast<int>(std::min<std::size_t>(line.text.size(), kMaxPaintedChars));
        // The last argument is the origin of the tab stops. Set to the text's own start, it keeps
        // columns aligned whatever the gutter's width. With no stops given, they fall every eight
        // average character widths.
        TabbedTextOutA(dc.Get(), gutter + 4, y, line.text.data(), shown, 0, nullptr, gutter + 4);
    }
    BitBlt(target, 0, 0, width, height, dc.Get(), 0, 0, SRCCOPY);
}

void NoteUnhandled(UINT message) {
    std::lock_guard lock(g_unhandled_mutex);
    ++g_unhandled[message];
}

std::size_t LineArgument(WPARAM wparam) { return static_cast<std::size_t>(wparam); }

// Adds the wall time of one editor message (its painting included) to the request's editor time.
struct EditorTime {
    long long started = SystemClockUs();
    ~EditorTime() {
        // The flag is read when the message ends, so a message counts in full if a request is
        // running at that moment.
        if (g_request_running.load()) g_editor_us_during_request += SystemClockUs() - started;
    }
};

// The text messages of an edit control: the whole text, its lines, appending at the caret.
std::optional<LRESULT> OnTextMessage(HWND window, EditorView& view, UINT message, WPARAM wparam, LPARAM lparam) {
    LineStore& lines = *view.lines;
    switch (message) {
        case WM_SETTEXT:
            lines.Replace(lparam != 0 ? reinterpret_cast<const char*>(lparam) : "");
            // An editor that follows its end shows the last lines of the new text; others go back
            // to the first line.
            SetTop(view, window, view.follows_end ? LastTop(window, view) : 0);
            ContentChanged(window, view);
            return TRUE;
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(lines.TextLength());
        case WM_GETTEXT: {
            // wparam is the buffer's size including the terminator. A size of 0 has to be refused
            // here, as wparam - 1 would wrap to a huge count; a size of 10 copies at most 9
            // characters.
            if (wparam == 0 || lparam == 0) return 0;
            const std::string text = lines.Text();
            const std::size_t copied = std::min<std::size_t>(text.size(), wparam - 1);
            char* buffer = reinterpret_cast<char*>(lparam);
            std::memcpy(buffer, text.data(), copied);
            buffer[copied] = '\0';
            return static_cast<LRESULT>(copied);
        }
        case EM_GETLINECOUNT:
            // A line count query on the output window is taken as the start of a scan: its time is
            // kept in g_host, and the scan watch is told once the host's lock is released.
            if (window == g_host.output) {
                std::lock_guard lock(g_host.mutex);
                g_host.line_count_query_us = SystemClockUs();
            }
            if (window == g_host.output) NoteScanStart();
            return static_cast<LRESULT>(lines.Count());
        case EM_GETLINE: {
            const std::optional<std::string> line = lines.Line(LineArgument(wparam));
            // The caller cannot tell a line that does not exist from an empty one: both return 0.
            if (!line || lparam == 0) return 0;
            // API oddity: the buffer's first 16-bit word holds its capacity in characters, and the
            // copy carries no terminator.
            WORD capacity = 0;
            std::memcpy(&capacity, reinterpret_cast<const void*>(lparam), sizeof capacity);
            const std::size_t copied = std::min<std::size_t>(line->size(), capacity);
            std::memcpy(reinterpret_cast<void*>(lparam), line->data(), copied);
            return static_cast<LRESULT>(copied);
        }
        case EM_REPLACESEL:
            // The caret always stands at the end: a replaced selection is an append.
            if (lparam != 0) lines.Append(reinterpret_cast<const char*>(lparam));
            // Comes after the append, so that LastTop already includes the new lines.
            if (view.follows_end) SetTop(view, window, LastTop(window, view));
            ContentChanged(window, view);
            return 0;
        case EM_SCROLLCARET:
            SetTop(view, window, LastTop(window, view));
            ContentChanged(window, view);
            return 0;
        default:
            return std::nullopt;
    }
}

// The editor control's own messages: line marks, flags and the links between lines.
std::optional<LRESULT> OnLineLinkMessage(HWND window, EditorView& view, UINT message, WPARAM wparam, LPARAM lparam) {
    LineStore& lines = *view.lines;
    switch (message) {
        case ed::kSetMark: {
            const bool done = lines.SetMark(LineArgument(wparam), static_cast<int>(lparam));
            ContentChanged(window, view);
            return done ? 1 : 0;
        }
        case ed::kSetFlag: {
            const bool done = lines.SetFlag(LineArgument(wparam), static_cast<int>(lparam));
            ContentChanged(window, view);
            return done ? 1 : 0;
        }
        case ed::kTakeLink: {
            const std::uint32_t link = lines.TakeLink(LineArgument(wparam));
            ContentChanged(window, view);
            return static_cast<LRESULT>(link);
        }
        case ed::kGetLink:
            return static_cast<LRESULT>(lines.Link(LineArgument(wparam)));
        // Both messages do the same work, because the window they are sent to decides which store
        // is changed. A value of 0 removes the link.
        case ed::kSetSourceLink:
        case ed::kSetOutputLink: {
            const bool done = lines.SetLink(LineArgument(wparam), static_cast<std::uint32_t>(lparam));
            ContentChanged(window, view);
            return done ? 1 : 0;
        }
        case kEditorShowFirstLink: {
            const std::optional<std::size_t> first = lines.FirstLinkedLine();
            if (!first) return 0;
            const std::size_t context = VisibleLines(window) / 3;
            ScrollTo(window, view, *first > context ? *first - context : 0);
            return 1;
        }
        default:
            return std::nullopt;
    }
}

// The scroll bar, the wheel and a new size.
std::optional<LRESULT> OnScrolling(HWND window, EditorView& view, UINT message, WPARAM wparam) {
    switch (message) {
        case WM_SIZE:
            // A taller window lowers LastTop, so a following editor is moved to its new end and
            // ScrollTo clamps the others.
            if (view.follows_end) view.top = LastTop(window, view);
            ScrollTo(window, view, view.top);
            return 0;
        case WM_VSCROLL: {
            const std::size_t page = VisibleLines(window);
            std::size_t top = view.top;
            switch (LOWORD(wparam)) {
                case SB_LINEUP:
                    // The upward steps check for 0 themselves because top is unsigned; the
                    // downward steps leave the limit to ScrollTo.
                    top = top > 0 ? top - 1 : 0;
                    break;
                case SB_LINEDOWN:
                    top = top + 1;
                    break;
                case SB_PAGEUP:
                    top = top > page ? top - page : 0;
                    break;
                case SB_PAGEDOWN:
                    top = top + page;
                    break;
                case SB_TOP:
                    top = 0;
                    break;
                case SB_BOTTOM:
                    top = LastTop(window, view);
                    break;
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION: {
                    SCROLLINFO info = {};
                    info.cbSize = sizeof info;
                    // The position is asked for here because the message carries only 16 bits of
                    // it, too few for a text of more than 65535 lines.
                    info.fMask = SIF_TRACKPOS;
                    GetScrollInfo(window, SB_VERT, &info);
                    top = static_cast<std::size_t>(std::max(0, info.nTrackPos));
                    break;
                }
                default:
                    break;
            }
            ScrollTo(window, view, top);
            return 0;
        }
        case WM_MOUSEWHEEL: {
            const int notches = GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA;
            // Three lines a notch, with a positive wheel delta scrolling up. The sum is signed so
            // that top 2 and one notch up give -1, which becomes 0 below.
            const long long top = static_cast<long long>(view.top) - 3LL * notches;
            ScrollTo(window, view, static_cast<std::size_t>(std::max(0LL, top)));
            return 0;
        }
        default:
            return std::nullopt;
    }
}

// Drawing: the deferred repaint, the paint itself and printing into a given DC.
std::optional<LRESULT> OnPainting(HWND window, EditorView& view, UINT message, WPARAM wparam) {
    switch (message) {
        case WM_TIMER:
            if (wparam != kRepaintTimer) return std::nullopt;
            // SetTimer repeats until killed, so this makes it fire once per batch of changes. With
            // the flag cleared, the next change starts a new timer.
            KillTimer(window, kRepaintTimer);
            view.repaint_pending = false;
            // The bar is brought up to date here, once per batch, as appends change the line count
            // and the top without touching it.
            UpdateScrollBar(window, view);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint covers every pixel
        case WM_PAINT: {
            NotePaint();
            const long long started = SystemClockUs();
            PAINTSTRUCT paint;
            // BeginPaint also marks the window as up to date; without it and EndPaint, WM_PAINT
            // would keep coming. Both are therefore called even when no DC is available.
            const HDC dc = BeginPaint(window, &paint);
            if (dc != nullptr) PaintLines(window, view, dc);
            EndPaint(window, &paint);
            if (g_request_running.load()) g_paint_us_during_request += SystemClockUs() - started;
            return 0;
        }
        case WM_PRINTCLIENT:
            PaintLines(window, view, reinterpret_cast<HDC>(wparam));
            return 0;
        default:
            return std::nullopt;
    }
}

// Each handler returns nullopt for messages that are not its own, so a message passes from one to
// the next until one answers it, and ends at DefWindowProcA. timed is declared first so that its
// destructor measures every way out.
LRESULT CALLBACK EditorProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const EditorTime timed;
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        const auto* params = static_cast<const CreateParams*>(create->lpCreateParams);
        auto view = std::make_unique<EditorView>();
        view->lines = params->lines;
        view->follows_end = params->follows_end;
        // The window owns the view from here until WM_NCDESTROY deletes it.
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view.release()));
        return DefWindowProcA(window, message, wparam, lparam);
    }
    EditorView* view = View(window);
    // Messages that arrive before WM_NCCREATE or after WM_NCDESTROY find no view and get the
    // default handling.
    if (view == nullptr) return DefWindowProcA(window, message, wparam, lparam);
    if (message == WM_NCDESTROY) {
        // Cleared before the delete, so that View never returns a pointer to a freed object.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        delete view;
        return 0;
    }
    if (const std::optional<LRESULT> handled = OnTextMessage(window, *view, message, wparam, lparam)) return *handled;
    if (const std::optional<LRESULT> handled = OnLineLinkMessage(window, *view, message, wparam, lparam)) {
        return *handled;
    }
    if (const std::optional<LRESULT> handled = OnScrolling(window, *view, message, wparam)) return *handled;
    if (const std::optional<LRESULT> handled = OnPainting(window, *view, message, wparam)) return *handled;
    // Counts the edit control messages and private messages that no handler answered, so that a
    // caller relying on one shows up in UnhandledEditorMessages. They still get the default
    // handling.
    if ((message >= EM_GETSEL && message <= EM_GETIMESTATUS) || (message >= WM_USER && message < WM_APP)) {
        NoteUnhandled(message);
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

bool RegisterEditorClass(HINSTANCE instance) {
    // No background brush is set, because the paint covers the whole client area. Registering
    // through the ANSI call makes text arrive as char strings, which the casts in OnTextMessage
    // rely on.
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = EditorProc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_IBEAM));
    window_class.lpszClassName = kEditorClass;
    return RegisterClassA(&window_class) != 0;
}

// The class must be registered first. For a child window the menu argument carries the control's
// id. The 10 by 10 size is only a start; WM_SIZE adjusts the view to whatever size the window gets
// later.
HWND CreateEditor(HWND parent, int control_id, std::shared_ptr<LineStore> lines, bool follows_end) {
    CreateParams params{std::move(lines), follows_end};
    return CreateWindowExA(WS_EX_CLIENTEDGE, kEditorClass, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 10, 10, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id)),
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE)), &params);
}

// Returns a copy made under the lock, so the caller can read it while editors go on counting.
std::map<UINT, long> UnhandledEditorMessages() {
    std::lock_guard lock(g_unhandled_mutex);
    return g_unhandled;
}

}  // namespace testhost
