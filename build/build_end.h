// Decides when a build is over, from what each look at the console and the build's job saw. Portable:
// the capture loop (build/capture.cpp) gathers the observations, everything here only reasons on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zivrel {

// How a build ended, as the capture saw it.
enum class BuildEnd {
    kRunning,     // not over yet (only DecideEnd answers this)
    kNoneLeft,    // the build's process has ended and none of its processes is left in the console
    kTimeUp,      // the build's process ended, its job settled, nothing changed in the console for a
                  // second, and some of its processes are still there
    kEscape,      // Escape was pressed
    kUnreadable,  // the console stayed unreadable (only the capture loop answers this)
};

// The end's name, for messages and test failures.
const char* BuildEndName(BuildEnd end);

// A console program the build has just started may be in the job before it shows in the console's
// process list. A process of the job outside the console counts as settled once it has been seen for
// this long, or at once when its image is a GUI program (which gets no console of its own).
inline constexpr std::uint64_t kJoinGraceMs = 2000;
// How long a build whose process has ended and whose job has settled may still end by itself while
// nothing changes in the console.
inline constexpr std::uint64_t kTimeUpMs = 1000;

// What one look saw.
struct EndSnapshot {
    bool escaped = false;        // Escape came before the look
    bool process_ended = false;  // the build's own process (the command launched) has ended
    bool have_job = false;       // the build's processes are known from its job
    // The build's processes in the console, sorted: the job's, or without a job the console's
    // clients that came after the launch. Other processes in the console never hold the end.
    std::vector<std::uint32_t> clients;
    bool job_settled = false;  // see JobSettled; true without a job
    // The cursor's row as read, and the cursor's column in it: a change of either is a change the
    // look saw (a row printed without a line break, a cursor moved to another row).
    std::string cursor_text;
    int cursor_column = 0;
    bool new_rows = false;      // the look copied rows (new ones, or rows rewritten since they were copied)
    std::uint64_t now_ms = 0;   // a clock that never steps backwards
};

// What the looks before this one established; starts empty.
struct EndHistory {
    bool looked = false;  // a look came before
    std::string cursor_text;
    int cursor_column = 0;
    std::uint64_t changed_ms = 0;  // the last look that saw a change
    bool settled_seen = false;     // the last look saw the process ended and the job settled
    std::uint64_t settled_since_ms = 0;
    bool still_printing_said = false;
};

struct EndDecision {
    BuildEnd end = BuildEnd::kRunning;
    // Once per build, when the time-out would have ended the build but the console still changes:
    // the capture says in one line that a program the build started is still printing.
    bool say_still_printing = false;
    EndHistory history;  // to hand to the next look
};

// The end rule. In order: Escape ends the build; a build whose process has ended, whose job has
// settled and of whose processes none is left in the console is over (kNoneLeft); a build whose
// process has ended and whose job has settled, with some of its processes still in the console, is
// timed out (kTimeUp) once kTimeUpMs have passed since the later of the job's settling and the last
// change a look saw (new or rewritten rows, the cursor's row or column). So a program left printing
// holds the build until it stops; once the plain time-out has passed, say_still_printing comes once.
// Anything else: kRunning.
//
// No rule ends a build at a prompt: every interpreter of the build starts with its input at end of
// file, and such an interpreter never waits at its prompt but ends; the cursor after a `>` proves
// nothing (cmd busy in a loop or a `copy` leaves it there, with nothing moving).
EndDecision DecideEnd(const EndHistory& before, const EndSnapshot& now);

// A process of the build's job as the capture knows it.
struct JobMember {
    std::uint32_t id = 0;
    std::uint64_t first_seen_ms = 0;  // when a look first found it in the job
    bool windowed = false;            // its image is a GUI program
};

// True when every member of the job is in the console (`console_clients`, sorted), runs a GUI
// program, or was first seen at least kJoinGraceMs before now_ms.
bool JobSettled(const std::vector<JobMember>& members, const std::vector<std::uint32_t>& console_clients,
                std::uint64_t now_ms);

// The subsystem an executable image names in its header.
enum class ImageSubsystem { kOther, kWindows, kConsole };

// Reads the subsystem from the first `size` bytes of an executable file (the DOS header, the PE
// signature and the optional header, 32- or 64-bit). None when the bytes are no such image or end
// before the field; nothing is read past `size`.
std::optional<ImageSubsystem> ReadImageSubsystem(const unsigned char* bytes, std::size_t size);

// The build's processes among the console's clients (both sorted): those in `job_ids` (sorted) when
// the build has a job, else those not in `before_launch` (sorted), the clients the console had when the
// build was launched.
std::vector<std::uint32_t> BuildClients(const std::vector<std::uint32_t>& console_clients,
                                        const std::optional<std::vector<std::uint32_t>>& job_ids,
                                        const std::vector<std::uint32_t>& before_launch);

// A job's process id list as the system stores it: a 32-bit count of the processes assigned, a 32-bit
// count of the ids in the list, then the ids, each `id_size` bytes (pointer-sized), little endian.
struct JobIdList {
    std::uint32_t assigned = 0;       // processes in the job when the list was made
    std::vector<std::uint32_t> ids;   // the ids stored, in list order
    bool complete() const { return ids.size() >= assigned; }
};

// Reads such a list from the `stored` bytes a call filled. None when even the counts are missing or
// the list claims more ids than `stored` holds: nothing is read past `stored`.
std::optional<JobIdList> ReadJobIdList(const unsigned char* bytes, std::size_t stored, std::size_t id_size);

// Reads a list the system stores only when it fits (the console's process list): `call(data, capacity)`
// returns how many entries there are, 0 on failure, and has stored them only when that is at most
// capacity. Asks again with room for that many and a few more (the list may grow meanwhile), a few
// times. The entries stored; none when the call failed or the list never fitted. Nothing past what a
// successful call stored is read.
template <typename T, typename Call>
std::optional<std::vector<T>> ReadFittingList(Call call, std::size_t capacity = 64) {
    std::vector<T> entries;
    for (int attempt = 0; attempt < 8; ++attempt) {
        entries.assign(capacity, T{});
        const std::size_t count = static_cast<std::size_t>(call(entries.data(), capacity));
        if (count == 0) return std::nullopt;
        if (count <= capacity) {
            entries.resize(count);
            return entries;
        }
        capacity = count + 16;
    }
    return std::nullopt;
}

}  // namespace zivrel
