// Collecting and writing the run's report.
#include "testhost/report.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "host/host_interface.h"
#include "testhost/activity.h"
#include "testhost/box_watcher.h"
#include "testhost/convert.h"
#include "testhost/editor.h"
#include "testhost/host.h"

namespace testhost {
namespace {

using nlohmann::json;
namespace hi = zivrel::host;
namespace sb = zivrel::host::state_block;

// Gathers what a run left behind into one JSON object and writes it to disk. CollectReport fills
// the object section by section: results from RunState, recorded calls and notices from g_host,
// and window contents asked through a single WindowQueries. Because that one is shared, the first
// failed query turns off the later ones, and the helpers fall back on what the host keeps itself
// or on null and empty values. Window messages are sent only while g_host.mutex is not held here.
// WriteReport turns such an object into a file.
constexpr UINT kQueryTimeoutMs = 2000;

// Messages to the host's windows, given up for good once the host's thread fails to answer one.
class WindowQueries {
public:
    // With live false, Send returns nothing from the start, so no message goes to the host's
    // windows.
    explicit WindowQueries(bool live) : live_(live) {}
    bool live() const { return live_; }

    // An empty result means no answer: queries are off, the window is null or the send failed. A
    // null window leaves live_ as it is, so queries to other windows go on. Zero and negative
    // results are answers, which callers have to check.
    std::optional<LRESULT> Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (!live_ || window == nullptr) return std::nullopt;
        DWORD_PTR result = 0;
        // A zero return covers a timeout, a hung thread and other failures; the message's own
        // answer is in result. Clearing live_ keeps a stuck thread from costing the time limit
        // again for each later query: twenty of them wait about 2 seconds together, not 40.
        if (!SendMessageTimeoutA(window, message, wparam, lparam, SMTO_BLOCK | SMTO_ABORTIFHUNG, kQueryTimeoutMs,
                                 &result)) {
            live_ = false;
            return std::nullopt;
        }
        // The cast brings back the sign: CB_ERR arrives as all ones in the unsigned result and
        // leaves as -1, which the callers' tests for negative values need.
        return static_cast<LRESULT>(result);
    }

private:
    bool live_;
};

// JSON text has to be UTF-8, so ANSI text is converted here on its way into the report.
std::string Utf8(const std::string& ansi) { return AnsiToUtf8(ansi); }

json Lines(const std::vector<EditorLine>& lines) {
    // An explicit array prints as [] when it stays empty, where a default json would print null.
    json out = json::array();
    for (const EditorLine& line : lines) {
        out.push_back({{"text", Utf8(line.text)},
                       {"mark", line.mark},
                       {"flag", line.flag},
                       {"link", line.link},
                       {"completedUs", line.completed_us}});
    }
    return out;
}

json MenuItems() {
    json items = json::array();
    if (g_host.menu == nullptr) return items;
    MENUITEMINFOA parent = {};
    parent.cbSize = sizeof parent;
    parent.fMask = MIIM_SUBMENU;
    // FALSE looks the item up by its command id; the loop below passes TRUE and goes by position,
    // so items that share an id are each seen.
    if (!GetMenuItemInfoA(g_host.menu, hi::kMakeParentItem, FALSE, &parent) || parent.hSubMenu == nullptr) {
        return items;
    }
    // GetMenuItemCount gives -1 on failure, and the loop then does not run.
    const int count = GetMenuItemCount(parent.hSubMenu);
    for (int i = 0; i < count; ++i) {
        char caption[256] = {};
        MENUITEMINFOA item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_STRING | MIIM_SUBMENU | MIIM_BITMAP;
        item.dwTypeData = caption;
        // The call overwrites cch, so item is built anew for each position. At most 255 of the 256
        // zeroed bytes are offered, which leaves room for the terminator.
        item.cch = sizeof caption - 1;
        if (!GetMenuItemInfoA(parent.hSubMenu, static_cast<UINT>(i), TRUE, &item)) continue;
        // MFT_STRING is 0, so the equality holds only when no type flag is set; a separator has
        // one and is not plain. A disabled item can still be plain, as enabled reports that
        // separately.
        const bool plain = item.fType == MFT_STRING && item.hSubMenu == nullptr && item.hbmpItem == nullptr &&
                           (item.fState & (MFS_CHECKED | MFS_DEFAULT)) == 0;
        items.push_back({{"caption", Utf8(caption)},
                         {"id", item.wID},
                         {"enabled", (item.fState & MFS_DISABLED) == 0},
                         {"plain", plain},
                         {"type", item.fType},
                         {"state", item.fState}});
    }
    return items;
}

// Asks for the length, makes a buffer of that size plus the terminator, then asks for the text. If
// either query fails, the text kept in fallback is used.
std::string TextOf(WindowQueries& queries, HWND window, const LineStore& fallback) {
    const std::optional<LRESULT> length = queries.Send(window, WM_GETTEXTLENGTH, 0, 0);
    if (length && *length >= 0) {
        std::vector<char> buffer(static_cast<std::size_t>(*length) + 1, '\0');
        const std::optional<LRESULT> copied =
            queries.Send(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
        // WM_GETTEXT counts the characters copied without the terminator. For a length of 5 the
        // buffer holds 6, and at most 5 are taken whatever count comes back.
        if (copied && *copied >= 0) return std::string(buffer.data(), std::min<std::size_t>(*copied, *length));
    }
    return fallback.Text();
}

json Editors(WindowQueries& queries) {
    // Asked before the mutex is taken, so that g_host.mutex is not held during the wait for the
    // host's thread.
    const std::optional<LRESULT> asked = queries.Send(g_host.mdi_client, WM_MDIGETACTIVE, 0, 0);
    const std::uintptr_t remembered = WindowSetWord(hi::window_set::kActiveChild);
    // A null answer, meaning no active child, still counts as an answer; the remembered word is
    // used only when none came.
    const auto active = asked ? reinterpret_cast<HWND>(*asked) : reinterpret_cast<HWND>(remembered);
    json editors = json::array();
    std::lock_guard lock(g_host.mutex);
    for (const auto& editor : g_host.editors) {
        json links = json::array();
        json marks = json::array();
        json flags = json::array();
        const std::vector<EditorLine> lines = editor->lines->Snapshot();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].link != 0) links.push_back({{"line", i}, {"link", lines[i].link}});
            if (lines[i].mark != 0) marks.push_back({{"line", i}, {"mark", lines[i].mark}});
            if (lines[i].flag != 0) flags.push_back({{"line", i}, {"flag", lines[i].flag}});
        }
        // The null test on child keeps an editor without a window from counting as active when
        // active is null too.
        editors.push_back({{"path", Utf8(editor->path)},
                           {"code", editor->code},
                           {"exists", editor->exists},
                           {"closed", editor->closed},
                           {"active", !editor->closed && editor->child != nullptr && editor->child == active},
                           {"lineCount", lines.size()},
                           {"links", links},
                           {"marks", marks},
                           {"flags", flags}});
    }
    return editors;
}

std::string RecordPath(const TabRecord* record) {
    const void* end = std::memchr(record->path, '\0', sizeof record->path);
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - record->path) : sizeof record->path;
    return std::string(record->path, length);
}

// Lists the tabs in the control's order, or the open editors in g_host's order when the control
// does not answer.
void AddTabs(WindowQueries& queries, json& report) {
    json tabs = json::array();
    std::vector<const TabRecord*> ours;
    {
        // The mutex covers only the collecting of pointers and is released before the first
        // message to the tab control.
        std::lock_guard lock(g_host.mutex);
        for (const auto& editor : g_host.editors) {
            if (!editor->closed) ours.push_back(editor->record.get());
        }
    }
    const std::optional<LRESULT> count = queries.Send(g_host.tabs, TCM_GETITEMCOUNT, 0, 0);
    if (count) {
        for (LRESULT i = 0; i < *count; ++i) {
            TCITEMA item = {};
            item.mask = TCIF_PARAM;
            const std::optional<LRESULT> got =
                queries.Send(g_host.tabs, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            const auto* record = reinterpret_cast<const TabRecord*>(item.lParam);
            // Only records the host made are read: the add-in could have put anything there.
            if (got && *got && std::find(ours.begin(), ours.end(), record) != ours.end()) {
                tabs.push_back({{"path", Utf8(RecordPath(record))}});
            } else {
                // A tab without a known record, or without an answer, still takes its place, so
                // that selectedTab stays an index into this list.
                tabs.push_back({{"path", nullptr}});
            }
        }
        const std::optional<LRESULT> selected = queries.Send(g_host.tabs, TCM_GETCURSEL, 0, 0);
        // TCM_GETCURSEL answers -1 when no tab is selected; null means that no answer came.
        report["selectedTab"] = selected ? json(static_cast<int>(*selected)) : json(nullptr);
    } else {
        for (const TabRecord* record : ours) tabs.push_back({{"path", Utf8(RecordPath(record))}});
        report["selectedTab"] = nullptr;
    }
    report["tabs"] = tabs;
}

json BuildTypes(WindowQueries& queries) {
    json items = json::array();
    const std::optional<LRESULT> count = queries.Send(g_host.build_type, CB_GETCOUNT, 0, 0);
    // An unanswered CB_GETCOUNT gives an empty list, and so does an answer of CB_ERR, which is -1.
    for (LRESULT i = 0; count && i < *count; ++i) {
        const std::optional<LRESULT> length = queries.Send(g_host.build_type, CB_GETLBTEXTLEN, i, 0);
        // Stopping here, rather than skipping the item, keeps the listed items at their own
        // indexes, which selection refers to.
        if (!length || *length < 0) break;
        // Filled with zeros, so that an unanswered CB_GETLBTEXT gives an empty string.
        std::vector<char> text(static_cast<std::size_t>(*length) + 1, '\0');
        queries.Send(g_host.build_type, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        items.push_back(Utf8(text.data()));
    }
    const std::optional<LRESULT> selection = queries.Send(g_host.build_type, CB_GETCURSEL, 0, 0);
    return {{"items", items}, {"selection", selection ? json(static_cast<int>(*selection)) : json(nullptr)}};
}

// offset must leave four bytes inside the block. memcpy does not need the address to be aligned.
std::uint32_t BlockWord(std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, g_host.state_block.get() + offset, sizeof value);
    return value;
}

std::string CurrentDirectory() {
    // Without a buffer the call returns the size needed, terminator included; the second call
    // returns the length without it. For C:\src that is 7, then 6 in a buffer of 8. If the
    // directory's path has outgrown the buffer in between, the second call returns the larger size
    // needed, and the result is empty, as after a failure.
    const DWORD needed = GetCurrentDirectoryA(0, nullptr);
    std::vector<char> buffer(needed + 1, '\0');
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    return length > 0 && length < buffer.size() ? std::string(buffer.data(), length) : std::string();
}

void AddRunState(const RunState& state, json& report) {
    std::lock_guard lock(state.mutex);
    json calls = json::array();
    {
        std::lock_guard host_lock(g_host.mutex);
        for (const AddinCall& call : g_host.calls) {
            calls.push_back({{"message", call.message},
                             {"wParam", call.wparam},
                             {"result", call.result ? json(*call.result) : json(nullptr)}});
        }
    }
    report["results"] = {{"mask", state.mask ? json(*state.mask) : json(nullptr)}, {"calls", calls}};
    json builds = json::array();
    for (const BuildRecord& build : state.builds) {
        json messages = json::object();
        for (const auto& [window, counts] : build.messages) messages[Utf8(window)] = counts;
        builds.push_back({{"result", build.result},
                          {"handles", build.handles},
                          {"privateBytes", build.private_bytes},
                          {"heapBytes", build.heap_bytes},
                          {"outputText", Utf8(build.output_text)},
                          {"rows", build.rows},
                          {"rowsFault", Utf8(build.rows_fault)},
                          {"requestMs", build.request_ms},
                          {"hostThreadCpuMs", build.host_thread_cpu_ms},
                          {"paintsDuringBuild", build.paints_during_build},
                          {"paintMsDuringBuild", build.paint_ms_during_build},
                          {"editorMsDuringBuild", build.editor_ms_during_build},
                          {"escapePosted", build.escape_posted},
                          {"firstRowAppendUs", build.first_row_append_us},
                          {"lastAppendUs", build.last_append_us},
                          {"scanStartUs", build.scan_start_us},
                          {"requestEndUs", build.request_end_us},
                          {"scanPumps", build.scan_pumps},
                          {"scanPumpMs", build.scan_pump_ms},
                          {"longestScanGapMs", build.longest_scan_gap_ms},
                          {"longestScanGapOutsideCallsMs", build.longest_scan_gap_outside_calls_ms},
                          {"longestHostCallMs", build.longest_host_call_ms},
                          {"paintsDuringScan", build.paints_during_scan},
                          {"windowTimerTicks", build.window_ticks},
                          {"windowTimerTicksDuringScan", build.window_ticks_during_scan},
                          {"threadTimerCalls", build.thread_timer_calls},
                          {"quitPosted", build.quit_posted},
                          {"postedMessages", build.posted_messages},
                          {"errorCount", build.error_count},
                          {"markerList", build.marker_list},
                          {"messages", messages}});
    }
    report["builds"] = builds;
    if (state.second_request) {
        const SecondRequestRecord& second = *state.second_request;
        report["secondRequest"] = {{"called", second.called},
                                   {"result", second.called ? json(second.result) : json(nullptr)},
                                   {"calledAtMs", second.called_at_ms},
                                   {"returnedAtMs", second.returned_at_ms},
                                   {"firstReturnedAtMs", second.first_returned_at_ms},
                                   {"returnedWhileBuilding", second.returned_while_building}};
    }
    report["quitReceivedAfterBuild"] = state.quit_received_after_build;
    report["timedOut"] = state.timed_out;
    if (state.timed_out) report["timedOutPhase"] = state.timed_out_phase;
    report["consoleAtStart"] = state.console_at_start;
    report["childrenAfterInstall"] = state.children_after_install;
    if (state.started_program) {
        report["startedProgram"] = {{"pid", state.started_program->pid},
                                    {"error", state.started_program->error},
                                    {"runningAfterRequest", state.started_program->running_after_request}};
    }
    json thread_messages = json::array();
    for (const ThreadMessageRecord& record : state.thread_messages) {
        thread_messages.push_back({{"message", record.message}, {"duringRequest", record.during_request}});
    }
    report["threadMessages"] = thread_messages;
    report["threadTimerCallsAfterRequests"] = g_thread_timer_calls_after_request.load();
    if (state.unload_freed) {
        report["unload"] = {{"freed", *state.unload_freed}, {"mappedAfterRequest", state.module_mapped_after_request}};
    }
    if (!state.screenshot_error.empty()) report["screenshotError"] = state.screenshot_error;
    if (state.crash_code) report["crashCode"] = *state.crash_code;
}

// One lock covers all these lists and counters, so they fit together. The calls were copied
// earlier under a separate lock and may be slightly older.
void AddRecords(json& report) {
    std::lock_guard lock(g_host.mutex);
    report["queries"] = g_host.queries;
    json opened = json::array();
    for (const std::string& path : g_host.opened) opened.push_back(Utf8(path));
    report["opened"] = opened;
    json actions = json::array();
    // As actions is an array, the braces add one two-element array, not a key with its value.
    for (const auto& [action, argument] : g_host.actions) actions.push_back({action, argument});
    report["actions"] = actions;
    const OutputCounts& counts = g_host.output_counts;
    report["outputCalls"] = {counts.first, counts.second, counts.append};
    report["appendsWithoutPreamble"] = counts.appends_without_preamble;
    report["unexpectedServiceCalls"] = g_host.unexpected_entries;
    json notices = json::array();
    for (const FileNotice& notice : g_host.notices) {
        notices.push_back({{"window", notice.window},
                           {"message", notice.message},
                           {"wParam", notice.wparam},
                           {"path", notice.path ? json(Utf8(*notice.path)) : json(nullptr)}});
    }
    report["fileNotices"] = notices;
    report["closeRequests"] = g_host.close_requests;
    report["closeRequestsDuringRequest"] = g_host.close_requests_during_request;
    report["keysAndClicks"] = g_host.keys_and_clicks;
    json warnings = json::array();
    for (const std::string& warning : g_host.warnings) warnings.push_back(Utf8(warning));
    report["warnings"] = warnings;
}

}  // namespace

json CollectReport(const RunState& state, const BoxWatcher* boxes, bool live) {
    WindowQueries queries(live);
    json report = json::object();
    AddRunState(state, report);
    AddRecords(report);
    report["menuId"] = g_host.menu_id;
    report["menu"] = MenuItems();
    report["output"] = Lines(g_host.output_lines->Snapshot());
    report["outputText"] = Utf8(TextOf(queries, g_host.output, *g_host.output_lines));
    report["editors"] = Editors(queries);
    AddTabs(queries, report);
    report["buildType"] = BuildTypes(queries);

    json box_list = json::array();
    if (boxes != nullptr) {
        for (const MessageBoxRecord& box : boxes->Boxes()) {
            box_list.push_back({{"caption", Utf8(box.caption)},
                                {"text", Utf8(box.text)},
                                {"atMs", box.at_ms},
                                {"outputMarks", box.output_marks}});
        }
    }
    report["messageBoxes"] = box_list;
    report["currentDirectory"] = Utf8(CurrentDirectory());

    json markers = json::array();
    for (int i = 0; i < sb::kMarkerListMax; ++i) {
        const std::uint32_t id = BlockWord(sb::kMarkerList + 4 * static_cast<std::size_t>(i));
        if (id == 0) break;
        markers.push_back(id);
    }
    report["markerList"] = markers;
    report["errorCount"] = static_cast<std::int32_t>(BlockWord(sb::kErrorCount));

    json unhandled = json::array();
    for (const auto& [message, count] : UnhandledEditorMessages()) {
        unhandled.push_back({{"message", message}, {"count", count}});
    }
    report["unhandledEditorMessages"] = unhandled;
    report["windowsAnswered"] = queries.live();
    return report;
}

// The file at path is replaced only by the last step, so a failed write leaves an earlier report
// in place. The temporary file can remain after a failure.
bool WriteReport(const std::string& path, const json& report) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // Bytes that are not valid UTF-8 become the replacement character; the default handler
        // would throw instead.
        out << report.dump(1, ' ', false, json::error_handler_t::replace) << '\n';
        // A failed open or write shows up here too, as the stream keeps its error state. The block
        // then closes the file before it is renamed.
        if (!out.flush()) {
            Complain("cannot write the report " + temporary);
            return false;
        }
    }
    if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        Complain("cannot write the report " + path + ": " + ErrorText(GetLastError()));
        return false;
    }
    return true;
}

}  // namespace testhost
