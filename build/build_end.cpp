// The end rule of a build, and the bookkeeping of the build's processes it rests on.
#include "build/build_end.h"

#include <algorithm>

namespace zivrel {

// The returned history starts blank on every call, so a look that sees no prompt, or a job no
// longer settled, drops that count and the next one starts afresh.
EndDecision DecideEnd(const EndHistory& before, const EndSnapshot& now) {
    EndDecision decision;
    EndHistory& next = decision.history;
    if (now.escaped) {
        decision.end = BuildEnd::kEscape;
        return decision;
    }
    const bool settled = !now.have_job || now.job_settled;
    if (now.process_ended && settled && now.clients.empty()) {
        decision.end = BuildEnd::kNoneLeft;
        return decision;
    }

    // With no clients left there is no interpreter to wait for, so an empty list never counts as a
    // prompt.
    const bool prompt = now.at_prompt && now.interpreters_only && !now.clients.empty() && settled;
    if (prompt) {
        // The lists compare element by element, which works as a set comparison only because both
        // are sorted.
        const bool same = before.prompt_seen && before.prompt_clients == now.clients;
        next.prompt_seen = true;
        next.prompt_clients = now.clients;
        next.prompt_text = now.cursor_text;
        next.prompt_column = now.cursor_column;
        // Without a job, a prompt first seen at 1000 keeps that start while the clients match: a
        // look at 1100 goes on, one at 1150 ends the build.
        next.prompt_since_ms = same ? before.prompt_since_ms : now.now_ms;
        const bool over =
            now.have_job ? same && !now.new_rows && before.prompt_text == now.cursor_text &&
                               before.prompt_column == now.cursor_column
                         : same && now.now_ms - before.prompt_since_ms >= kPromptSettleMs;
        if (over) {
            decision.end = BuildEnd::kPrompt;
            return decision;
        }
    }

    // The time-out counts from the moment the job settled: a program the build started a moment ago
    // gets its grace first, and a process that joins the job meanwhile starts the count again.
    if (now.process_ended && settled) {
        next.settled_seen = true;
        // Settled first at 5000, the difference is 0 on that look and reaches kTimeUpMs at 6000.
        next.settled_since_ms = before.settled_seen ? before.settled_since_ms : now.now_ms;
        if (now.now_ms - next.settled_since_ms >= kTimeUpMs) decision.end = BuildEnd::kTimeUp;
    }
    return decision;
}

bool JobSettled(const std::vector<JobMember>& members, const std::vector<std::uint32_t>& console_clients,
                std::uint64_t now_ms) {
    // A job with no members counts as settled.
    return std::all_of(members.begin(), members.end(), [&](const JobMember& member) {
        return std::binary_search(console_clients.begin(), console_clients.end(), member.id) ||
               now_ms - member.first_seen_ms >= kJoinGraceMs;
    });
}

std::vector<std::uint32_t> BuildClients(const std::vector<std::uint32_t>& console_clients,
                                        const std::optional<std::vector<std::uint32_t>>& job_ids,
                                        const std::vector<std::uint32_t>& before_launch) {
    std::vector<std::uint32_t> build;
    if (job_ids) {
        // Both set operations need sorted input and give sorted output, which DecideEnd's
        // comparison of clients relies on.
        std::set_intersection(console_clients.begin(), console_clients.end(), job_ids->begin(), job_ids->end(),
                              std::back_inserter(build));
    } else {
        std::set_difference(console_clients.begin(), console_clients.end(), before_launch.begin(),
                            before_launch.end(), std::back_inserter(build));
    }
    return build;
}

namespace {

std::uint64_t LittleEndian(const unsigned char* bytes, std::size_t size) {
    std::uint64_t value = 0;
    // Goes from the highest byte down: 40 01 (hex) gives 0x01, then 0x0140.
    for (std::size_t i = size; i > 0; --i) value = (value << 8) | bytes[i - 1];
    return value;
}

}  // namespace

std::optional<JobIdList> ReadJobIdList(const unsigned char* bytes, std::size_t stored, std::size_t id_size) {
    constexpr std::size_t kHeader = 8;
    // A zero id_size would divide by zero below, and more than 8 bytes would not fit the 64-bit
    // value.
    if (bytes == nullptr || stored < kHeader || id_size == 0 || id_size > 8) return std::nullopt;
    JobIdList list;
    list.assigned = static_cast<std::uint32_t>(LittleEndian(bytes, 4));
    const std::uint64_t in_list = LittleEndian(bytes + 4, 4);
    // Dividing avoids an overflowing product: 32 bytes stored with 8-byte ids leave room for 3, so
    // a count of 4 is refused.
    if (in_list > (stored - kHeader) / id_size) return std::nullopt;
    list.ids.reserve(static_cast<std::size_t>(in_list));
    for (std::size_t i = 0; i < in_list; ++i) {
        list.ids.push_back(static_cast<std::uint32_t>(LittleEndian(bytes + kHeader + i * id_size, id_size)));
    }
    return list;
}

}  // namespace zivrel
