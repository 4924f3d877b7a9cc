// Parsing the stand-in host's command line: a table of its options, each with its value as the usage
// shows it and the handler that reads it; the usage line is made from the same table.
#include "testhost/options.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "testhost/convert.h"

namespace testhost {

namespace {

// A decimal or 0x-prefixed hexadecimal number that fits 32 bits.
unsigned long ParseNumber(const std::string& text, const std::string& option) {
    // "0x" alone is too short to count as hexadecimal; it is then read as decimal, stops at the x
    // and is rejected. Without the prefix the base is fixed at 10, so "010" is 10, not octal 8.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = text.c_str() + (hex ? 2 : 0);
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    const unsigned long long value = std::strtoull(digits, &end, hex ? 16 : 10);
    // strtoull accepts a minus sign and wraps the value, hence the test for '-'. The end test
    // rejects trailing text such as "12a", and the range test catches 4294967296, which fits the
    // 64-bit result without an error.
    if (text.empty() || *digits == '\0' || *digits == '-' || *end != '\0' || errno != 0 || value > 0xFFFFFFFFULL) {
        throw UsageError(option + ": '" + text + "' is not a number");
    }
    return static_cast<unsigned long>(value);
}

std::string CurrentDirectory() {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    // When the buffer is too small, the call returns the size it needs, which is not below sizeof
    // buffer; that case and a failure (0) both fall back to ".".
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string(".");
}

Notification ParseNotification(const std::string& text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) throw UsageError("--notify: '" + text + "' is not MSG,WPARAM");
    Notification notification;
    notification.message = static_cast<UINT>(ParseNumber(text.substr(0, comma), "--notify"));
    // Only the first comma splits, so in "5,6,7" the parameter is "6,7", which ParseNumber
    // rejects.
    const std::string param = text.substr(comma + 1);
    if (param == "menu") {
        notification.param = Notification::Param::kMainMenu;
    } else if (param == "id") {
        notification.param = Notification::Param::kMenuId;
    } else if (param == "rebuilt") {
        notification.param = Notification::Param::kRebuiltMenu;
    } else {
        notification.value = static_cast<WPARAM>(ParseNumber(param, "--notify"));
    }
    return notification;
}

// Gives one part more than there are commas and keeps empty ones: "5,,7" becomes "5", "" and "7",
// and an empty text gives one empty part. Callers can therefore check the count first and leave
// empty parts to ParseNumber, which throws on them.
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

// For example, "0x0C,2,0x10,0" posts WM_CLOSE at the second WM_SETTEXT of a request. to_recorder
// is not set here, so the post goes to the main window.
PostTrigger ParsePostTrigger(const std::string& text) {
    const std::vector<std::string> parts = CommaParts(text);
    if (parts.size() < 4 || parts.size() > 5) {
        throw UsageError("--post-on-sent: '" + text + "' is not TRIGGER,N,MSG,WPARAM[,LPARAM]");
    }
    PostTrigger trigger;
    trigger.trigger = static_cast<UINT>(ParseNumber(parts[0], "--post-on-sent"));
    trigger.nth = static_cast<long>(ParseNumber(parts[1], "--post-on-sent"));
    // Count compares nth with a total that is already 1 at the first send, so 0 could never match.
    // Since long has 32 bits on Windows, a value such as 0x80000000 turns negative in the cast and
    // is refused here too.
    if (trigger.nth < 1) throw UsageError("--post-on-sent: N counts from 1");
    trigger.message = static_cast<UINT>(ParseNumber(parts[2], "--post-on-sent"));
    trigger.wparam = static_cast<WPARAM>(ParseNumber(parts[3], "--post-on-sent"));
    if (parts.size() == 5) trigger.lparam = static_cast<LPARAM>(ParseNumber(parts[4], "--post-on-sent"));
    return trigger;
}

DelayedPost ParseDelayedPost(const std::string& text) {
    const std::vector<std::string> parts = CommaParts(text);
    if (parts.size() < 3 || parts.size() > 4) {
        throw UsageError("--post-after: '" + text + "' is not MS,MSG,WPARAM[,LPARAM]");
    }
    DelayedPost post;
    post.delay_ms = ParseNumber(parts[0], "--post-after");
    post.message = static_cast<UINT>(ParseNumber(parts[1], "--post-after"));
    post.wparam = static_cast<WPARAM>(ParseNumber(parts[2], "--post-after"));
    // Without a fourth part, lparam keeps its default of 0.
    if (parts.size() == 4) post.lparam = static_cast<LPARAM>(ParseNumber(parts[3], "--post-after"));
    return post;
}

// The words of one option on the command line: its name, and the value after it for one that takes one.
class OptionWords {
public:
    // The index is held by reference: it is the loop variable of ParseOptions, so a value taken
    // here is skipped by that loop. The directory is a reference as well and must outlive this
    // object.
    OptionWords(int argc, char** argv, int& at, const std::string& here)
        : argc_(argc), argv_(argv), at_(at), name_(argv[at]), here_(here) {}

    const std::string& Name() const { return name_; }
    // The next word, taken.
    std::string Text() {
        // The next word is taken whatever it looks like: in "--repeat --via-menu" the second word
        // becomes the value, and ReadRepeat fails on it as a number.
        if (at_ + 1 >= argc_) throw UsageError(name_ + " needs a value");
        return argv_[++at_];
    }
    // A path (Windows or Linux; a relative one from the current directory) as a Windows path.
    std::string Path() { return ToWindowsPath(Text(), here_); }
    unsigned long Number() { return ParseNumber(Text(), name_); }

private:
    int argc_;
    char** argv_;
    int& at_;
    // Copied at construction, because at_ points to the value once Text has run, while error
    // messages still need the option's name.
    const std::string name_;
    const std::string& here_;
};

void ReadEscapeDelays(OptionWords& words, Options& options) {
    const std::string list = words.Text();
    // Clearing first makes a repeated option replace the earlier list instead of extending it.
    options.press_escape_each.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        // For the last part comma is npos; the huge length that gives is cut by substr to the rest
        // of the text.
        options.press_escape_each.push_back(ParseNumber(list.substr(start, comma - start), words.Name()));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The loop has stored at least one delay by now, so front() is valid. "100,200,300" gives all
    // three in press_escape_each and 100 here.
    options.press_escape_after = options.press_escape_each.front();
}

// Only the delay and the message are read; wparam and lparam stay 0. A third part is an error,
// since "1,2" after the first comma is not a number.
void ReadThreadPost(OptionWords& words, Options& options) {
    const std::string text = words.Text();
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) throw UsageError("--post-thread-after: '" + text + "' is not MS,MSG");
    DelayedPost post;
    post.delay_ms = ParseNumber(text.substr(0, comma), words.Name());
    post.message = static_cast<UINT>(ParseNumber(text.substr(comma + 1), words.Name()));
    options.thread_posts.push_back(post);
}

void ReadStartAfter(OptionWords& words, Options& options) {
    const std::string text = words.Text();
    const std::size_t comma = text.find(',');
    // Splitting at the first comma lets the command contain commas itself: "500,cmd /c echo a,b"
    // waits 500 ms and keeps "cmd /c echo a,b" whole. An empty command is refused.
    if (comma == std::string::npos || comma + 1 == text.size()) {
        throw UsageError("--start-after: '" + text + "' is not MS,COMMAND");
    }
    options.start_after = DelayedStart{ParseNumber(text.substr(0, comma), words.Name()), text.substr(comma + 1)};
}

void ReadThreadTimer(OptionWords& words, Options& options) {
    const std::vector<std::string> parts = CommaParts(words.Text());
    if (parts.size() != 2 || (parts[1] != "callback" && parts[1] != "message")) {
        throw UsageError("--thread-timer: not MS,callback or MS,message");
    }
    options.thread_timer_ms = ParseNumber(parts[0], words.Name());
    // The check above lets only two words through, so false here means "message".
    options.thread_timer_callback = parts[1] == "callback";
}

void ReadRepeat(OptionWords& words, Options& options) {
    const unsigned long repeat = words.Number();
    // The number is checked while still unsigned; the upper limit also keeps the cast to int in
    // range.
    if (repeat < 1 || repeat > 10000) throw UsageError("--repeat must be between 1 and 10000");
    options.repeat = static_cast<int>(repeat);
}

void ReadMenuId(OptionWords& words, Options& options) {
    const unsigned long id = words.Number();
    // A menu command's identifier arrives in the low 16 bits of WM_COMMAND's wParam, so a larger
    // one would not come back whole.
    if (id == 0 || id > 0xFFFF) throw UsageError("--menu-id must be between 1 and 65535");
    options.menu_id = static_cast<UINT>(id);
}

// How an option appears in the usage: as it is, in brackets, or in brackets and followed by "...".
enum class Presence { kRequired, kOptional, kRepeatable };

// One row drives both the parser and the usage line. value and presence only shape the usage text;
// what is really consumed or demanded is decided by the handler and by ParseOptions, so they have
// to be kept in step by hand.
struct OptionAction {
    const char* name;
    const char* value;  // its value as the usage shows it; nullptr for a switch, which takes none
    Presence presence;
    // A plain function pointer, so a lambda in the table can't capture anything and its results
    // must go into options. A handler must take a word exactly when value is set, or the parser
    // would treat the value as an option, or an option as the value.
    void (*read)(OptionWords& words, Options& options);
};

// Short names for the table's handlers.
using W = OptionWords;
using O = Options;

// Every option, in the usage's order (README.md says what each does).
const OptionAction kOptionActions[] = {
    {"--addin", "DLL", Presence::kRequired, [](W& w, O& o) { o.addin = w.Path(); }},
    {"--project", "PROJECT.json", Presence::kRequired, [](W& w, O& o) { o.project = w.Path(); }},
    {"--report", "REPORT.json", Presence::kRequired, [](W& w, O& o) { o.report = w.Path(); }},
    {"--press-escape-after", "MS[,MS]...", Presence::kOptional, ReadEscapeDelays},
    {"--press-escape-on-file", "FILE", Presence::kOptional, [](W& w, O& o) { o.press_escape_on_file = w.Path(); }},
    {"--escape-waits-for", "EVENT", Presence::kOptional, [](W& w, O& o) { o.escape_event = w.Text(); }},
    {"--notify", "MSG,WPARAM", Presence::kRepeatable,
     [](W& w, O& o) { o.notifications.push_back(ParseNotification(w.Text())); }},
    {"--via-menu", nullptr, Presence::kOptional, [](W&, O& o) { o.via_menu = true; }},
    {"--request-again-after", "MS", Presence::kOptional, [](W& w, O& o) { o.request_again_after = w.Number(); }},
    {"--post-quit-after", "MS", Presence::kOptional, [](W& w, O& o) { o.post_quit_after = w.Number(); }},
    {"--repeat", "N", Presence::kOptional, ReadRepeat},
    {"--check-rows", "PREFIX", Presence::kOptional,
     [](W& w, O& o) {
         o.check_rows = w.Text();
         // An empty prefix would look the same as the option not being given, so it is refused
         // instead of silently checking nothing.
         if (o.check_rows.empty()) throw UsageError("--check-rows needs a prefix");
     }},
    {"--last-records-only", nullptr, Presence::kOptional, [](W&, O& o) { o.last_records_only = true; }},
    {"--screenshot", "FILE.bmp", Presence::kOptional, [](W& w, O& o) { o.screenshot = w.Path(); }},
    {"--timeout", "MS", Presence::kOptional, [](W& w, O& o) { o.timeout = w.Number(); }},
    {"--menu-id", "N", Presence::kOptional, ReadMenuId},
    {"--post-after", "MS,MSG,WPARAM[,LPARAM]", Presence::kRepeatable,
     [](W& w, O& o) { o.posts.push_back(ParseDelayedPost(w.Text())); }},
    {"--post-on-sent", "TRIGGER,N,MSG,WPARAM[,LPARAM]", Presence::kRepeatable,
     [](W& w, O& o) { o.post_on_sent.push_back(ParsePostTrigger(w.Text())); }},
    {"--hide-queue-during-scan", nullptr, Presence::kOptional, [](W&, O& o) { o.hide_queue_during_scan = true; }},
    {"--wrap-output", "N", Presence::kOptional, [](W& w, O& o) { o.wrap_output = w.Number(); }},
    {"--post-thread-after", "MS,MSG", Presence::kRepeatable, ReadThreadPost},
    {"--start-after", "MS,COMMAND", Presence::kOptional, ReadStartAfter},
    {"--inheritable-pipe", "NAME", Presence::kOptional, [](W& w, O& o) { o.inheritable_pipe = w.Text(); }},
    {"--alloc-console", nullptr, Presence::kOptional, [](W&, O& o) { o.alloc_console = true; }},
    {"--unload-after", "MS", Presence::kOptional, [](W& w, O& o) { o.unload_after = w.Number(); }},
    {"--first-request-after", "MS", Presence::kOptional, [](W& w, O& o) { o.first_request_after = w.Number(); }},
    {"--thread-timer", "MS,callback|message", Presence::kOptional, ReadThreadTimer},
    {"--window-timer", "MS", Presence::kOptional, [](W& w, O& o) { o.window_timer_ms = w.Number(); }},
};

// Matches the whole word, case included, so "--repeat=3" is unknown. The returned pointer refers
// to the static table and stays valid; nullptr means no such option.
const OptionAction* FindOption(const std::string& name) {
    for (const OptionAction& action : kOptionActions) {
        if (name == action.name) return &action;
    }
    return nullptr;
}

}  // namespace

std::string Usage() {
    std::string usage = "usage: testhost.exe";
    for (const OptionAction& action : kOptionActions) {
        std::string form = action.name;
        if (action.value != nullptr) form = form + " " + action.value;
        // The brackets go on before the dots, so a repeatable option reads "[--notify
        // MSG,WPARAM]..." with the dots outside.
        if (action.presence != Presence::kRequired) form = "[" + form + "]";
        if (action.presence == Presence::kRepeatable) form += "...";
        usage += " " + form;
    }
    return usage;
}

// Runs each option's handler in command-line order on one Options object. Options that fill a
// single field keep the last value given, while the repeatable ones add an entry each time. The
// first error throws, so a partly filled result is never returned.
Options ParseOptions(int argc, char** argv) {
    Options options;
    // Read once, so relative paths in all options resolve against the same directory. It is
    // declared outside the loop because each OptionWords refers to it.
    const std::string here = CurrentDirectory();
    // Starts past the program name. Handlers move i too: for "--repeat 3" it goes from the option
    // to the 3 inside the handler, and ++i then reaches the next option.
    for (int i = 1; i < argc; ++i) {
        const OptionAction* action = FindOption(argv[i]);
        if (action == nullptr) throw UsageError("unknown option '" + std::string(argv[i]) + "'");
        OptionWords words(argc, argv, i, here);
        action->read(words, options);
    }
    // Checked after the loop, since options may come in any order. The three are named here by
    // hand, not taken from Presence::kRequired, so a new required option needs a test here as
    // well.
    if (options.addin.empty() || options.project.empty() || options.report.empty()) {
        throw UsageError("--addin, --project and --report are required");
    }
    return options;
}

}  // namespace testhost
