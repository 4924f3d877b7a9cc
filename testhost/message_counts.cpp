// Counting the add-in's messages at its import table.
#include "testhost/message_counts.h"

#include <cstring>
#include <mutex>

#include <commctrl.h>

#include "host/host_interface.h"
#include "testhost/activity.h"
#include "testhost/host.h"
#include "testhost/scan_watch.h"

namespace testhost {
namespace {

// Guards the counts, totals and triggers below, which calls on the add-in's threads update through
// Count while the host resets, replaces or reads them. It is held for container work only and
// released before a message is posted or sent.
std::mutex g_mutex;
// Keyed by raw window handle, so counting needs no name lookup. MessageCounts turns handles into
// names when it is called, so an editor no longer in g_host.editors by then is reported under
// "other".
std::map<HWND, std::map<UINT, long>> g_counts;
std::map<UINT, long> g_sent;  // per message, whatever the window: for the post triggers
std::vector<PostTrigger> g_triggers;

// Each counted wrapper runs this before its real call, so a due post is queued before the trigger
// message reaches its window.
void Count(HWND window, UINT message) {
    // Outside a request nothing is counted, and triggers make no progress towards their nth
    // either.
    if (!g_request_running.load()) return;
    // Due triggers are copied out under the lock and posted after it is released, so
    // SetPostTriggers may replace g_triggers meanwhile without harming this loop.
    std::vector<PostTrigger> due;
    {
        std::lock_guard lock(g_mutex);
        ++g_counts[window][message];
        // The total runs across windows: one EM_GETLINE to each of two editors leaves 1 in each
        // window's count but makes n 2 here.
        const long n = ++g_sent[message];
        for (const PostTrigger& trigger : g_triggers) {
            // Equality makes a trigger fire once: n passes each value a single time until
            // ResetMessageCounts. With nth 2, the second send fires it and the third does not.
            if (trigger.trigger == message && trigger.nth == n) due.push_back(trigger);
        }
    }
    for (const PostTrigger& trigger : due) {
        PostMessageA(trigger.to_recorder ? g_host.notice_first : g_host.main, trigger.message, trigger.wparam,
                     trigger.lparam);
    }
}

// The add-in calls this straight through its import slot, so the parameters and the WINAPI calling
// convention must stay exactly those of SendMessageA. The same holds for the other replacements.
LRESULT WINAPI CountedSendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Count(window, message);
    // Zero doubles as "not timed", so the clock is read only during a scan. The decision is made
    // once, before the send: a call that outlasts the scan is still noted, with the window
    // procedure's time included.
    const long long start = ScanRunning() ? SystemClockUs() : 0;
    const LRESULT result = SendMessageA(window, message, wparam, lparam);
    if (start != 0) NoteHostCall(start, SystemClockUs());
    return result;
}

BOOL WINAPI CountedPostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Count(window, message);
    return PostMessageA(window, message, wparam, lparam);
}

BOOL WINAPI CountedSendNotifyMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Count(window, message);
    return SendNotifyMessageA(window, message, wparam, lparam);
}

LRESULT WINAPI CountedSendMessageTimeoutA(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT flags,
                                          UINT timeout, PDWORD_PTR result) {
    Count(window, message);
    return SendMessageTimeoutA(window, message, wparam, lparam, flags, timeout, result);
}

// Points module's import of dll!function at replacement; false when it has no such import.
bool PatchImport(HMODULE module, const char* dll, const char* function, void* replacement) {
    // A module handle is the address where the image is loaded, so the relative addresses in its
    // headers become pointers by adding base.
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return false;
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return false;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name != 0;
         ++entry) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        // The loader has overwritten the FirstThunk slots with function addresses, so the names
        // are read from OriginalFirstThunk. Both tables run in parallel: the slot to patch has the
        // same index as the name.
        const DWORD names_at = entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + names_at);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal has no name record; its value must not be followed as an
            // address.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) continue;
            DWORD protection = 0;
            // The import table may be mapped read-only, and writing to it would then fault. If the
            // protection can't be changed, the slot is left as it was.
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection)) {
                return false;
            }
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            // VirtualProtect fails without a place for the old protection, so the same variable is
            // passed again to receive it.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return true;
        }
    }
    return false;
}

// Goes by the number alone, without the window it was sent to. The result is a key in
// MessageCounts, so an unlisted message appears as decimal text, such as "1024" for 0x400.
std::string MessageName(UINT message) {
    namespace ed = zivrel::host::editor;
    switch (message) {
        case WM_SETTEXT:
            return "WM_SETTEXT";
        case WM_GETTEXT:
            return "WM_GETTEXT";
        case WM_GETTEXTLENGTH:
            return "WM_GETTEXTLENGTH";
        case WM_CLOSE:
            return "WM_CLOSE";
        case WM_MDIACTIVATE:
            return "WM_MDIACTIVATE";
        case WM_MDIGETACTIVE:
            return "WM_MDIGETACTIVE";
        case EM_GETLINECOUNT:
            return "EM_GETLINECOUNT";
        case EM_GETLINE:
            return "EM_GETLINE";
        case EM_LINELENGTH:
            return "EM_LINELENGTH";
        case EM_LINEINDEX:
            return "EM_LINEINDEX";
        case EM_REPLACESEL:
            return "EM_REPLACESEL";
        case EM_SCROLLCARET:
            return "EM_SCROLLCARET";
        case CB_GETCURSEL:
            return "CB_GETCURSEL";
        case TCM_GETITEMCOUNT:
            return "TCM_GETITEMCOUNT";
        case TCM_GETITEMA:
            return "TCM_GETITEMA";
        case TCM_GETCURSEL:
            return "TCM_GETCURSEL";
        case TCM_SETCURSEL:
            return "TCM_SETCURSEL";
        case zivrel::host::kFileActivatedNotice:
            return "fileActivated";
        case zivrel::host::kProjectFileActivatedNotice:
            return "projectFileActivated";
        case ed::kSetMark:
            return "setMark";
        case ed::kSetFlag:
            return "setFlag";
        case ed::kTakeLink:
            return "takeLink";
        case ed::kGetLink:
            return "getLink";
        case ed::kSetSourceLink:
            return "setSourceLink";
        case ed::kSetOutputLink:
            return "setOutputLink";
        default:
            return std::to_string(message);
    }
}

}  // namespace

bool CountAddinMessages(HMODULE addin) {
    // The |= operator evaluates its right side each time; with || the patching would stop at the
    // first import found.
    bool any = false;
    any |= PatchImport(addin, "user32.dll", "SendMessageA", reinterpret_cast<void*>(&CountedSendMessageA));
    any |= PatchImport(addin, "user32.dll", "PostMessageA", reinterpret_cast<void*>(&CountedPostMessageA));
    any |= PatchImport(addin, "user32.dll", "SendNotifyMessageA", reinterpret_cast<void*>(&CountedSendNotifyMessageA));
    any |=
        PatchImport(addin, "user32.dll", "SendMessageTimeoutA", reinterpret_cast<void*>(&CountedSendMessageTimeoutA));
    // Not a message to the host's windows: watched for when the add-in serves the host's queue.
    PatchImport(addin, "user32.dll", "PeekMessageA", reinterpret_cast<void*>(&WatchedPeekMessageA));
    PatchImport(addin, "user32.dll", "DispatchMessageA", reinterpret_cast<void*>(&WatchedDispatchMessageA));
    return any;
}

// The triggers themselves stay, so one with nth 3 fires again at the third send after the reset.
void ResetMessageCounts() {
    std::lock_guard lock(g_mutex);
    g_counts.clear();
    g_sent.clear();
}

// Replaces the whole list but leaves the totals in g_sent: a trigger whose nth has already been
// passed waits for a reset before it can fire.
void SetPostTriggers(std::vector<PostTrigger> triggers) {
    std::lock_guard lock(g_mutex);
    g_triggers = std::move(triggers);
}

std::map<std::string, std::map<std::string, long>> MessageCounts() {
    std::map<HWND, std::string> names = {
        {g_host.main, "main"},           {g_host.mdi_client, "mdiClient"},  {g_host.tabs, "tabs"},
        {g_host.output, "output"},       {g_host.notice_first, "notice60"}, {g_host.notice_second, "notice64"},
        {g_host.build_type, "buildType"}};
    {
        // This lock ends with its block, before g_mutex is taken. The two are never held together
        // here, so no lock order between them has to be kept.
        std::lock_guard lock(g_host.mutex);
        for (const auto& editor : g_host.editors) {
            names.emplace(editor->edit, "editor " + editor->path);
            names.emplace(editor->child, "child " + editor->path);
        }
    }
    std::map<std::string, std::map<std::string, long>> counts;
    std::lock_guard lock(g_mutex);
    for (const auto& [window, messages] : g_counts) {
        const auto named = names.find(window);
        auto& into = counts[named != names.end() ? named->second : "other"];
        // Adds instead of assigning because several windows can share a name: two unknown windows
        // with 2 and 3 WM_GETTEXT give 5 under "other".
        for (const auto& [message, count] : messages) into[MessageName(message)] += count;
    }
    return counts;
}

}  // namespace testhost
