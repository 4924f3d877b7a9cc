// Copies the build console's rows into the output window while the build runs, until it is over.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "build/build_end.h"
#include "build/console.h"
#include "build/console_follow.h"
#include "host/owners.h"

namespace zivrel {

// The build's processes: those of its job (a process of the job is held open while the build runs,
// so that its id cannot pass to another process), or where no job could be had, the console's clients
// that were not there at the launch. Only these hold the end of a build or are ended by the add-in.
class BuildProcesses {
public:
    // job may be null; before_launch: the console's clients just before the launch.
    BuildProcesses(HANDLE job, std::vector<std::uint32_t> before_launch);

    // Reads the job's process list; a process new to it counts as seen from `now`.
    void Look(ULONGLONG now);
    const std::vector<std::uint32_t>& before_launch() const { return before_launch_; }
    // True when the last Look could read the job's list.
    bool have_job() const { return job_ids_.has_value(); }
    // The build's processes among console_clients (sorted), as of the last Look.
    std::vector<std::uint32_t> Clients(const std::vector<std::uint32_t>& console_clients) const;
    // True when every process of the job (at the last Look) is one of console_clients, runs a GUI
    // program (read from its image once, when first needed) or was first seen kJoinGraceMs ago; true
    // without a job.
    bool Settled(const std::vector<std::uint32_t>& console_clients, ULONGLONG now);

private:
    struct Member {
        UniqueHandle process;
        ULONGLONG first_seen_ms = 0;
        std::optional<bool> windowed;  // its image is a GUI program; none until asked
    };
    std::optional<std::vector<std::uint32_t>> JobIds();

    HANDLE job_;
    std::vector<std::uint32_t> before_launch_;
    std::optional<std::vector<std::uint32_t>> job_ids_;
    std::map<std::uint32_t, Member> members_;
    std::vector<unsigned char> list_;
};

// Follows the console from the build's launch to its end: every look appends the rows finished since
// the last one to the output window, in one text, each row followed by "\r", and scrolls the window to
// its end, a gap line where rows were lost. At the end the rest follows, down to the cursor's row (the
// prompt, or whatever the build left there). `follower` has begun on the
// prepared console, `process` is the build's process, `processes` knows the rest of the build; the end
// is DecideEnd's (build/build_end.h); a look that fails is tried again, and only a console that stays
// unreadable ends the build (kUnreadable). Before a build is taken as over by itself (kNoneLeft),
// `conclude` is asked: false means that Escape came first (and may be what ended the build's
// processes), and the end is then kEscape.
BuildEnd CaptureConsole(BuildConsole& console, ConsoleFollower& follower, BuildProcesses& processes,
                        HANDLE process, HANDLE escape_event, bool (*conclude)(), HWND output_window);

// Writes "Unknown error: Time up.", the last text of a build that did not end by itself.
void WriteTimeUp();
// Writes the line that says the console stayed unreadable and the build was ended, in the time-out
// text's place.
void WriteUnreadable();

}  // namespace zivrel
