// The readers of the system's process lists and the reasoning on the build's processes.
#include "build/process_lists.h"

#include <algorithm>
#include <iterator>

namespace zivrel {

// An empty job counts as settled, since all_of is true for no members. The caller must pass
// console_clients sorted, or the binary search can miss a process that is there.
bool JobSettled(const std::vector<JobMember>& members, const std::vector<std::uint32_t>& console_clients,
                std::uint64_t now_ms) {
    return std::all_of(members.begin(), members.end(), [&](const JobMember& member) {
        // The subtraction is unsigned, so now_ms must not be earlier than first_seen_ms. Seen at
        // 10000, a member still holds the build at 11999 (1999 ms) and lets go at 12000.
        return member.windowed || std::binary_search(console_clients.begin(), console_clients.end(), member.id) ||
               now_ms - member.first_seen_ms >= kJoinGraceMs;
    });
}

// An empty job list differs from none: it yields no build processes, while none falls back to
// before_launch. With clients {4, 8, 12}, the job {8, 20} gives {8}; without a job, before_launch
// {4} gives {8, 12}.
std::vector<std::uint32_t> BuildClients(const std::vector<std::uint32_t>& console_clients,
                                        const std::optional<std::vector<std::uint32_t>>& job_ids,
                                        const std::vector<std::uint32_t>& before_launch) {
    std::vector<std::uint32_t> build;
    if (job_ids) {
        std::set_intersection(console_clients.begin(), console_clients.end(), job_ids->begin(), job_ids->end(),
                              std::back_inserter(build));
    } else {
        std::set_difference(console_clients.begin(), console_clients.end(), before_launch.begin(), before_launch.end(),
                            std::back_inserter(build));
    }
    return build;
}

namespace {

// Goes from the highest byte down, so 0B 02 becomes 0x02, then 0x20B. The caller checks the bounds
// and keeps size within 8.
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
    // The first test keeps size - pe from wrapping. The field ends 94 bytes (24 + 68 + 2) past pe,
    // so of 4096 bytes read, pe may be at most 4002.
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
    // May exceed the ids stored; JobIds then asks again with more room.
    list.assigned = static_cast<std::uint32_t>(LittleEndian(bytes, 4));
    const std::uint64_t in_list = LittleEndian(bytes + 4, 4);
    // Dividing avoids an overflowing product and bounds the reserve below: 40 stored bytes hold at
    // most (40 - 8) / 8 = 4 ids.
    if (in_list > (stored - kHeader) / id_size) return std::nullopt;
    list.ids.reserve(static_cast<std::size_t>(in_list));
    for (std::size_t i = 0; i < in_list; ++i) {
        list.ids.push_back(static_cast<std::uint32_t>(LittleEndian(bytes + kHeader + i * id_size, id_size)));
    }
    return list;
}

}  // namespace zivrel
