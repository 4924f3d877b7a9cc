// Parsing the stand-in host's command line.
#include "testhost/options.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "testhost/convert.h"

namespace testhost {

const char kUsage[] =
    "usage: testhost.exe --addin DLL --project PROJECT.json --report REPORT.json [--press-escape-after MS[,MS]...] "
    "[--press-escape-on-file FILE] [--escape-waits-for EVENT] "
    "[--notify MSG,WPARAM]... [--via-menu] [--request-again-after MS] [--post-quit-after MS] [--repeat N] "
    "[--check-rows PREFIX] [--last-records-only] [--screenshot FILE.bmp] [--timeout MS] [--menu-id N] "
    "[--post-after MS,MSG,WPARAM[,LPARAM]]... [--post-on-sent TRIGGER,N,MSG,WPARAM[,LPARAM]]... "
    "[--hide-queue-during-scan] [--wrap-output N] [--post-thread-after MS,MSG]... "
    "[--start-after MS,COMMAND] [--inheritable-pipe NAME] [--alloc-console] [--unload-after MS] "
    "[--first-request-after MS] [--thread-timer MS,callback|message] [--window-timer MS]";

namespace {

// A decimal or 0x-prefixed hexadecimal number that fits 32 bits.
unsigned long Number(const std::string& text, const std::string& option) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = text.c_str() + (hex ? 2 : 0);
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(digits, &end, hex ? 16 : 10);
    if (text.empty() || *digits == '\0' || *digits == '-' || *end != '\0' || errno != 0 || value > 0xFFFFFFFFULL) {
        throw UsageError(option + ": '" + text + "' is not a number");
    }
    return static_cast<unsigned long>(value);
}

std::string CurrentDirectory() {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string(".");
}

Notification ParseNotification(const std::string& text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) throw UsageError("--notify: '" + text + "' is not MSG,WPARAM");
    Notification notification;
    notification.message = static_cast<UINT>(Number(text.substr(0, comma), "--notify"));
    const std::string param = text.substr(comma + 1);
    if (param == "menu") {
        notification.param = Notification::Param::kMainMenu;
    } else if (param == "id") {
        notification.param = Notification::Param::kMenuId;
    } else if (param == "rebuilt") {
        notification.param = Notification::Param::kRebuiltMenu;
    } else {
        notification.value = static_cast<WPARAM>(Number(param, "--notify"));
    }
    return notification;
}

std::vector<std::string> CommaParts(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

PostTrigger ParsePostTrigger(const std::string& text) {
    const std::vector<std::string> parts = CommaParts(text);
    if (parts.size() < 4 || parts.size() > 5) {
        throw UsageError("--post-on-sent: '" + text + "' is not TRIGGER,N,MSG,WPARAM[,LPARAM]");
    }
    PostTrigger trigger;
    trigger.trigger = static_cast<UINT>(Number(parts[0], "--post-on-sent"));
    trigger.nth = static_cast<long>(Number(parts[1], "--post-on-sent"));
    if (trigger.nth < 1) throw UsageError("--post-on-sent: N counts from 1");
    trigger.message = static_cast<UINT>(Number(parts[2], "--post-on-sent"));
    trigger.wparam = static_cast<WPARAM>(Number(parts[3], "--post-on-sent"));
    if (parts.size() == 5) trigger.lparam = static_cast<LPARAM>(Number(parts[4], "--post-on-sent"));
    return trigger;
}

DelayedPost ParseDelayedPost(const std::string& text) {
    const std::vector<std::string> parts = CommaParts(text);
    if (parts.size() < 3 || parts.size() > 4) {
        throw UsageError("--post-after: '" + text + "' is not MS,MSG,WPARAM[,LPARAM]");
    }
    DelayedPost post;
    post.delay_ms = Number(parts[0], "--post-after");
    post.message = static_cast<UINT>(Number(parts[1], "--post-after"));
    post.wparam = static_cast<WPARAM>(Number(parts[2], "--post-after"));
    if (parts.size() == 4) post.lparam = static_cast<LPARAM>(Number(parts[3], "--post-after"));
    return post;
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
    Options options;
    const std::string here = CurrentDirectory();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError(option + " needs a value");
            return argv[++i];
        };
        const auto path = [&]() { return ToWindowsPath(value(), here); };
        if (option == "--addin") {
            options.addin = path();
        } else if (option == "--project") {
            options.project = path();
        } else if (option == "--report") {
            options.report = path();
        } else if (option == "--screenshot") {
            options.screenshot = path();
        } else if (option == "--press-escape-on-file") {
            options.press_escape_on_file = path();
        } else if (option == "--press-escape-after") {
            const std::string list = value();
            options.press_escape_each.clear();
            std::size_t start = 0;
            for (;;) {
                const std::size_t comma = list.find(',', start);
                options.press_escape_each.push_back(Number(list.substr(start, comma - start), option));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            options.press_escape_after = options.press_escape_each.front();
        } else if (option == "--last-records-only") {
            options.last_records_only = true;
        } else if (option == "--check-rows") {
            options.check_rows = value();
            if (options.check_rows.empty()) throw UsageError("--check-rows needs a prefix");
        } else if (option == "--escape-waits-for") {
            options.escape_event = value();
        } else if (option == "--request-again-after") {
            options.request_again_after = Number(value(), option);
        } else if (option == "--post-quit-after") {
            options.post_quit_after = Number(value(), option);
        } else if (option == "--notify") {
            options.notifications.push_back(ParseNotification(value()));
        } else if (option == "--post-after") {
            options.posts.push_back(ParseDelayedPost(value()));
        } else if (option == "--post-thread-after") {
            const std::string text = value();
            const std::size_t comma = text.find(',');
            if (comma == std::string::npos) throw UsageError("--post-thread-after: '" + text + "' is not MS,MSG");
            DelayedPost post;
            post.delay_ms = Number(text.substr(0, comma), option);
            post.message = static_cast<UINT>(Number(text.substr(comma + 1), option));
            options.thread_posts.push_back(post);
        } else if (option == "--start-after") {
            const std::string text = value();
            const std::size_t comma = text.find(',');
            if (comma == std::string::npos || comma + 1 == text.size()) {
                throw UsageError("--start-after: '" + text + "' is not MS,COMMAND");
            }
            options.start_after = DelayedStart{Number(text.substr(0, comma), option), text.substr(comma + 1)};
        } else if (option == "--inheritable-pipe") {
            options.inheritable_pipe = value();
        } else if (option == "--alloc-console") {
            options.alloc_console = true;
        } else if (option == "--first-request-after") {
            options.first_request_after = Number(value(), option);
        } else if (option == "--thread-timer") {
            const std::vector<std::string> parts = CommaParts(value());
            if (parts.size() != 2 || (parts[1] != "callback" && parts[1] != "message")) {
                throw UsageError("--thread-timer: not MS,callback or MS,message");
            }
            options.thread_timer_ms = Number(parts[0], option);
            options.thread_timer_callback = parts[1] == "callback";
        } else if (option == "--window-timer") {
            options.window_timer_ms = Number(value(), option);
        } else if (option == "--unload-after") {
            options.unload_after = Number(value(), option);
        } else if (option == "--post-on-sent") {
            options.post_on_sent.push_back(ParsePostTrigger(value()));
        } else if (option == "--hide-queue-during-scan") {
            options.hide_queue_during_scan = true;
        } else if (option == "--via-menu") {
            options.via_menu = true;
        } else if (option == "--repeat") {
            const unsigned long repeat = Number(value(), option);
            if (repeat < 1 || repeat > 10000) throw UsageError("--repeat must be between 1 and 10000");
            options.repeat = static_cast<int>(repeat);
        } else if (option == "--wrap-output") {
            options.wrap_output = Number(value(), option);
        } else if (option == "--timeout") {
            options.timeout = Number(value(), option);
        } else if (option == "--menu-id") {
            const unsigned long id = Number(value(), option);
            if (id == 0 || id > 0xFFFF) throw UsageError("--menu-id must be between 1 and 65535");
            options.menu_id = static_cast<UINT>(id);
        } else {
            throw UsageError("unknown option '" + option + "'");
        }
    }
    if (options.addin.empty() || options.project.empty() || options.report.empty()) {
        throw UsageError("--addin, --project and --report are required");
    }
    return options;
}

}  // namespace testhost
