// The end rule of a build, and the bookkeeping of the build's processes it rests on.
#include "build/build_end.h"

#include <algorithm>

namespace zivrel {

const char* BuildEndName(BuildEnd end) {
    switch (end) {
        case BuildEnd::kRunning:
            return "running";
        case BuildEnd::kNoneLeft:
            return "none left";
        case BuildEnd::kTimeUp:
            return "time up";
        case BuildEnd::kEscape:
            return "Escape";
        case BuildEnd::kUnreadable:
            return "unreadable";
    }
    return "unknown";
}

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

    const bool changed = !before.looked || now.new_rows || now.cursor_text != before.cursor_text ||
                         now.cursor_column != before.cursor_column;
    next.looked = true;
    next.cursor_text = now.cursor_text;
    next.cursor_column = now.cursor_column;
    next.changed_ms = changed ? now.now_ms : before.changed_ms;
    next.still_printing_said = before.still_printing_said;

    // The time-out counts from the moment the job settled: a program the build started a moment ago
    // gets its grace first, and a process that joins the job meanwhile starts the count again. A
    // change in the console after that moment starts it again too.
    if (now.process_ended && settled) {
        next.settled_seen = true;
        next.settled_since_ms = before.settled_seen ? before.settled_since_ms : now.now_ms;
        const std::uint64_t quiet_since = std::max(next.settled_since_ms, next.changed_ms);
        if (now.now_ms - quiet_since >= kTimeUpMs) {
            decision.end = BuildEnd::kTimeUp;
        } else if (now.now_ms - next.settled_since_ms >= kTimeUpMs && !next.still_printing_said) {
            decision.say_still_printing = true;
            next.still_printing_said = true;
        }
    }
    return decision;
}

bool JobSettled(const std::vector<JobMember>& members, const std::vector<std::uint32_t>& console_clients,
                std::uint64_t now_ms) {
    return std::all_of(members.begin(), members.end(), [&](const JobMember& member) {
        return member.windowed || std::binary_search(console_clients.begin(), console_clients.end(), member.id) ||
               now_ms - member.first_seen_ms >= kJoinGraceMs;
    });
}

std::vector<std::uint32_t> BuildClients(const std::vector<std::uint32_t>& console_clients,
                                        const std::optional<std::vector<std::uint32_t>>& job_ids,
                                        const std::vector<std::uint32_t>& before_launch) {
    std::vector<std::uint32_t> build;
    if (job_ids) {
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
    for (std::size_t i = size; i > 0; --i) value = (value << 8) | bytes[i - 1];
    return value;
}

}  // namespace

std::optional<ImageSubsystem> ReadImageSubsystem(const unsigned char* bytes, std::size_t size) {
    // The DOS header's "MZ" and, at 0x3C, where the PE header starts; there "PE\0\0", the 20-byte file
    // header, then the optional header: its magic (0x10B 32-bit, 0x20B 64-bit) and, at the same
    // offset 68 in both forms, the subsystem.
    constexpr std::size_t kPeOffsetAt = 0x3C;
    constexpr std::size_t kOptionalHeaderAt = 4 + 20;
    constexpr std::size_t kSubsystemAt = 68;
    if (bytes == nullptr || size < kPeOffsetAt + 4 || bytes[0] != 'M' || bytes[1] != 'Z') return std::nullopt;
    const std::uint64_t pe = LittleEndian(bytes + kPeOffsetAt, 4);
    if (pe > size || size - pe < kOptionalHeaderAt + kSubsystemAt + 2) return std::nullopt;
    const unsigned char* header = bytes + pe;
    if (header[0] != 'P' || header[1] != 'E' || header[2] != 0 || header[3] != 0) return std::nullopt;
    const std::uint64_t magic = LittleEndian(header + kOptionalHeaderAt, 2);
    if (magic != 0x10B && magic != 0x20B) return std::nullopt;
    switch (LittleEndian(header + kOptionalHeaderAt + kSubsystemAt, 2)) {
        case 2:  // IMAGE_SUBSYSTEM_WINDOWS_GUI
            return ImageSubsystem::kWindows;
        case 3:  // IMAGE_SUBSYSTEM_WINDOWS_CUI
            return ImageSubsystem::kConsole;
        default:
            return ImageSubsystem::kOther;
    }
}

std::optional<JobIdList> ReadJobIdList(const unsigned char* bytes, std::size_t stored, std::size_t id_size) {
    constexpr std::size_t kHeader = 8;
    if (bytes == nullptr || stored < kHeader || id_size == 0 || id_size > 8) return std::nullopt;
    JobIdList list;
    list.assigned = static_cast<std::uint32_t>(LittleEndian(bytes, 4));
    const std::uint64_t in_list = LittleEndian(bytes + 4, 4);
    if (in_list > (stored - kHeader) / id_size) return std::nullopt;
    list.ids.reserve(static_cast<std::size_t>(in_list));
    for (std::size_t i = 0; i < in_list; ++i) {
        list.ids.push_back(static_cast<std::uint32_t>(LittleEndian(bytes + kHeader + i * id_size, id_size)));
    }
    return list;
}

}  // namespace zivrel
