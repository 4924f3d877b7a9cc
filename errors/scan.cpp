// The output scan: follows make's directories through the output window's lines and hands each
// recognised error to the marking.
#include "errors/scan.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/file_system.h"
#include "errors/locate.h"
#include "errors/mark.h"
#include "errors/output_window.h"
#include "errors/recognise.h"
#include "errors/row_join.h"
#include "host/host_interface.h"
#include "host/host_view.h"
#include "host/state_fields.h"
#include "text/text.h"

namespace zivrel {
namespace {

namespace sb = host::state_block;

// The editor the marking marks, the active editor the host named at install until a scan makes
// another one active.
ActiveEditor& ActiveEditorOf(const HostView& host, Navigation& navigation) {
    if (!navigation.started) {
        navigation.active_editor.mdi_child = host.WindowAtInstall(host::window_set::kActiveChild);
        navigation.active_editor.edit = host.WindowAtInstall(host::window_set::kActiveEdit);
        navigation.started = true;
    }
    return navigation.active_editor;
}

// One scan of the output window: its lines through the recognisers, their names through the locator,
// the errors to the marking.
class OutputScan {
public:
    OutputScan(const HostView& host, Navigation& navigation, std::string pattern, std::uint8_t* state_block,
               ScanStart start)
        : pattern_(std::move(pattern)),
          files_(host),
          locator_(files_, std::move(start.folder), std::move(start.servers)),
          marking_(host, ActiveEditorOf(host, navigation), state_block, locator_) {}
    OutputScan(const OutputScan&) = delete;
    OutputScan& operator=(const OutputScan&) = delete;
    // On every way out (an exception too) the start folder is made current again. Nothing may leave a
    // destructor: what the way back could throw (reading where it was left) is dropped; the runner
    // still sees where the IDE is and starts the next build in the right folder.
    ~OutputScan() {
        if (returned_) return;
        try {
            locator_.ReturnToStart();
        } catch (...) {
        }
    }

    // Line `output_line` of the output window: its directory followed and its error marked. True when
    // it is a directory line or its error names a file (LineTarget::linked).
    bool Line(std::string_view line, int output_line) {
        const LineTarget target = locator_.LocateLine(RecogniseMakeLine(line, pattern_));
        if (target.error) marking_.MarkError(target.error->path, target.error->source_line, output_line);
        return target.linked;
    }

    // Whether two output lines that link nothing alone may be read as one (WidthJoin): only make's
    // own recogniser reads past the line buffer's 511 characters.
    bool JoinsRows() const { return pattern_.empty(); }

    // Puts the start folder back; returns the lines about the scan, to go after everything else in
    // the window: the locator's notes, then a failed return with the folder the IDE is left in.
    std::string Finish(bool output_ends_in_blank_line) {
        returned_ = true;
        std::vector<std::string> lines = locator_.Notes();
        if (!locator_.ReturnToStart()) {
            const std::string& left = locator_.LeftIn();
            lines.push_back("Make: could not go back to folder '" + locator_.StartFolder() + "'; the IDE is left in " +
                            (left.empty() ? std::string("another folder") : "'" + left + "'") +
                            ". The next build starts in '" + locator_.StartFolder() + "'.");
        }
        if (lines.empty()) return {};
        std::string text = output_ends_in_blank_line ? "" : "\r\n";
        for (const std::string& line : lines) text += line + "\r\n";
        return text;
    }

    const std::vector<std::uint32_t>& Listed() const { return marking_.Listed(); }
    std::optional<std::uint32_t> UnenteredError() const { return locator_.UnenteredError(); }
    void HostMayHaveChanged() { marking_.HostMayHaveChanged(); }

private:
    std::string pattern_;
    SystemFileSystem files_;
    Locator locator_;
    ErrorMarking marking_;
    bool returned_ = false;
};

}  // namespace

ScanResult ScanBuildOutput(const HostView& host, Navigation& navigation, std::uint8_t* block,
                           const CapturedRows& captured, const ServeHost& serve, ScanStart start) {
    const HWND output = host.OutputAtInstall();
    const int count = static_cast<int>(SendMessageA(output, EM_GETLINECOUNT, 0, 0));
    OutputScan scan(host, navigation,
                    std::string(FieldText(block, host::kStateBlockSize, sb::kErrorPattern, sb::kErrorPatternCapacity)),
                    block, std::move(start));

    ScanResult result;
    WidthJoin rows(scan.JoinsRows() ? captured : CapturedRows{}, count,
                   [&scan](std::string_view text, int at) { return scan.Line(text, at); });
    const OutputRead read = VisitOutputLines(output, count, [&](std::string_view line, int index) {
        // The host's messages are served here, between two lines' calls to its windows; an output
        // window that is gone meanwhile ends the scan.
        const Served served = serve ? serve() : Served::kNothing;
        if (served != Served::kNothing) scan.HostMayHaveChanged();
        if (served == Served::kStop || !IsWindow(output)) {
            result.stopped = true;
            return false;
        }
        rows.Line(line, index);
        return true;
    });
    // Stopped during line reads, the last line is unknown: the names start on a line of their own.
    result.closing_lines = scan.Finish(read.whole && read.last_line_blank);
    result.listed = scan.Listed();
    result.unentered_error = scan.UnenteredError();
    return result;
}

}  // namespace zivrel
