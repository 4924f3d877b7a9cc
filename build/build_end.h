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
    kPrompt,      // a command interpreter waits at its prompt, and nothing else of the build runs
    kNoneLeft,    // the build's process has ended and none of its processes is left in the console
    kTimeUp,      // the build's process ended, its job settled a second ago, and neither of the above came
    kEscape,      // Escape was pressed
    kUnreadable,  // the console could not be read (only the capture loop answers this)
};

// A console program the build has just started may be in the job before it shows in the console's
// process list. A process of the job outside the console counts as settled once it has been seen for
// this long (a program started outside the console, such as a GUI program, stays out for good).
inline constexpr std::uint64_t kJoinGraceMs = 2000;
// Without a job: how long the same interpreters must wait at a prompt before the build counts as over.
inline constexpr std::uint64_t kPromptSettleMs = 150;
// How long after the job settled with the build's process ended the build may still end by itself.
inline constexpr std::uint64_t kTimeUpMs = 1000;

// What one look saw.
struct EndSnapshot {
    bool escaped = false;        // Escape came before the look
    bool process_ended = false;  // the build's own process (the command launched) has ended
    bool have_job = false;       // the build's processes are known from its job
    // The build's processes in the console, sorted: the job's, or without a job the console's
    // clients that came after the launch. Other processes in the console never hold the end.
    std::vector<std::uint32_t> clients;
    bool interpreters_only = false;  // every one of `clients` is a command interpreter
    bool at_prompt = false;          // the cursor's row reads as a prompt, the cursor after it
    bool job_settled = false;        // see JobSettled; true without a job
    // The cursor's row as read, and the cursor's column in it. With no rows copied in between, an
    // unchanged row and column mean the cursor has not moved on.
    std::string cursor_text;
    int cursor_column = 0;
    bool new_rows = false;           // the look copied rows
    std::uint64_t now_ms = 0;        // a clock that never steps backwards
};

// What the looks before this one established; starts empty.
struct EndHistory {
    bool prompt_seen = false;  // the last look saw the interpreters at a prompt
    std::uint64_t prompt_since_ms = 0;
    std::vector<std::uint32_t> prompt_clients;
    std::string prompt_text;
    int prompt_column = 0;
    bool settled_seen = false;  // the last look saw the process ended and the job settled
    std::uint64_t settled_since_ms = 0;
};

struct EndDecision {
    BuildEnd end = BuildEnd::kRunning;
    EndHistory history;  // to hand to the next look
};

// The end rule. In order: Escape ends the build; a build whose process has ended, whose job has
// settled and of whose processes none is left in the console is over (kNoneLeft); interpreters only at
// a prompt, the same ones as at the look before, is over (kPrompt) when
//  - with a job: the job has settled, and this look and the one before saw the cursor at the same place
//    and this one copied no rows (the cursor's row and
//    column unchanged). The job holds a console program the build has just started from its
//    creation, so nothing needs to wait for the console's process list to show it;
//  - without a job: the same has held for kPromptSettleMs, at least two looks (the time a console
//    program just started gets to join the console);
// the process ended and the job settled for kTimeUpMs, with some of the build's processes still in the
// console, is kTimeUp. Anything else: kRunning.
//
// With its input at end of file, `cmd /k` ends by itself right after its prompt, so the first rule ends
// such a build before the prompt rule can: the prompt rule ends an interpreter that does not end (one
// that reads the console itself).
EndDecision DecideEnd(const EndHistory& before, const EndSnapshot& now);

// A process of the build's job as the capture knows it.
struct JobMember {
    std::uint32_t id = 0;
    std::uint64_t first_seen_ms = 0;  // when a look first found it in the job
};

// True when every member of the job is in the console (`console_clients`, sorted) or was first seen
// at least kJoinGraceMs before now_ms.
bool JobSettled(const std::vector<JobMember>& members, const std::vector<std::uint32_t>& console_clients,
                std::uint64_t now_ms);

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
