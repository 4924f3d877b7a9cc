// The build's processes as the system lists them, read and reasoned on without the system: the job's
// id list and the console's process list from the bytes a call stored, the one grow-and-retry loop of
// such lists, an executable's subsystem from its header, which processes are the build's and when its
// job has settled. Portable: build/processes.cpp makes the calls and hands the answers here.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zivrel {

// A console program the build has just started may be in the job before it shows in the console's
// process list. A process of the job outside the console counts as settled once it has been seen for
// this long, or at once when its image is a GUI program (which gets no console of its own).
inline constexpr std::uint64_t kJoinGraceMs = 2000;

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

// The build's processes among the console's clients (both sorted): those in `job_ids` (sorted) when
// the build has a job, else those not in `before_launch` (sorted), the clients the console had when the
// build was launched.
std::vector<std::uint32_t> BuildClients(const std::vector<std::uint32_t>& console_clients,
                                        const std::optional<std::vector<std::uint32_t>>& job_ids,
                                        const std::vector<std::uint32_t>& before_launch);

// The subsystem an executable image names in its header.
enum class ImageSubsystem { kOther, kWindows, kConsole };

// Reads the subsystem from the first `size` bytes of an executable file (the DOS header, the PE
// signature and the optional header, 32- or 64-bit). None when the bytes are no such image or end
// before the field; nothing is read past `size`.
std::optional<ImageSubsystem> ReadImageSubsystem(const unsigned char* bytes, std::size_t size);

// A job's process id list as the system stores it: a 32-bit count of the processes assigned, a 32-bit
// count of the ids in the list, then the ids, each `id_size` bytes (pointer-sized), little endian.
struct JobIdList {
    std::uint32_t assigned = 0;      // processes in the job when the list was made
    std::vector<std::uint32_t> ids;  // the ids stored, in list order
    bool complete() const { return ids.size() >= assigned; }
};

// Reads such a list from the `stored` bytes a call filled. None when even the counts are missing or
// the list claims more ids than `stored` holds: nothing is read past `stored`.
std::optional<JobIdList> ReadJobIdList(const unsigned char* bytes, std::size_t stored, std::size_t id_size);

// What one try of a list read gave, with room for a number of entries: the whole list, or the room it
// asks for (the entries there are), or a failure.
template <typename T>
struct ListTry {
    std::optional<std::vector<T>> whole;
    std::size_t needed = 0;  // without `whole`: the entries the list holds; 0 with `failed`
    bool failed = false;

    static ListTry Read(std::vector<T> entries) { return {std::move(entries), 0, false}; }
    static ListTry Short(std::size_t needed) { return {std::nullopt, needed, false}; }
    static ListTry Failed() { return {std::nullopt, 0, true}; }
};

// The grow-and-retry loop of every list the system stores only when it has room: `attempt(room)` tries
// with room for `room` entries. Asked again with room for at least twice as many, and for what the last
// try needed and a few more (the list may grow meanwhile), at most 8 tries. The list of the try that
// read it whole; none when a try failed or the list never fitted.
template <typename T, typename Attempt>
std::optional<std::vector<T>> ReadGrowingList(Attempt attempt, std::size_t room = 64) {
    for (int tries = 0; tries < 8; ++tries) {
        ListTry<T> got = attempt(room);
        if (got.whole) return std::move(got.whole);
        if (got.failed) return std::nullopt;
        room = std::max<std::size_t>(room * 2, got.needed + 16);
    }
    return std::nullopt;
}

// Reads a list the system stores only when it fits (the console's process list): `call(data, capacity)`
// returns how many entries there are, 0 on failure, and has stored them only when that is at most
// capacity. Asked again by ReadGrowingList's rule. The entries stored; none when the call failed or the
// list never fitted. Nothing past what a successful call stored is read.
template <typename T, typename Call>
std::optional<std::vector<T>> ReadFittingList(Call call, std::size_t capacity = 64) {
    return ReadGrowingList<T>(
        [&call](std::size_t room) {
            std::vector<T> entries(room, T{});
            const std::size_t count = static_cast<std::size_t>(call(entries.data(), room));
            if (count == 0) return ListTry<T>::Failed();
            if (count > room) return ListTry<T>::Short(count);
            entries.resize(count);
            return ListTry<T>::Read(std::move(entries));
        },
        capacity);
}

}  // namespace zivrel
