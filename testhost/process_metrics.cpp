// Handle count, private memory and console attachment of the current process.
#include "testhost/process_metrics.h"

#include <psapi.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "testhost/handles.h"

namespace testhost {
namespace {

// SystemHandleInformation's layout: one entry per open handle in the whole system.
struct SystemHandleEntry {
    USHORT process;
    USHORT creator_back_trace;
    UCHAR object_type;
    UCHAR attributes;
    USHORT handle;
    PVOID object;
    ULONG access;
};
struct SystemHandles {
    ULONG count;
    SystemHandleEntry entries[1];
};
constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004L);

using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// Counts this process's entries in the system's handle table.
DWORD CountHandlesInSystemTable() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (ntdll == nullptr) return 0;
    const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")));
    if (query == nullptr) return 0;
    std::vector<unsigned char> buffer(1 << 16);
    for (int attempt = 0; attempt < 12; ++attempt) {
        ULONG length = 0;
        const LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &length);
        if (status == kInfoLengthMismatch) {
            buffer.resize(std::max<std::size_t>(buffer.size() * 2, length + 4096));
            continue;
        }
        if (status < 0) return 0;
        const auto* table = reinterpret_cast<const SystemHandles*>(buffer.data());
        const std::size_t room = (buffer.size() - offsetof(SystemHandles, entries)) / sizeof(SystemHandleEntry);
        const std::size_t count = std::min<std::size_t>(table->count, room);
        // API oddity: the table names processes by the low 16 bits of their id.
        const auto self = static_cast<USHORT>(GetCurrentProcessId() & 0xFFFF);
        DWORD mine = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (table->entries[i].process == self) ++mine;
        }
        return mine;
    }
    return 0;
}

}  // namespace

DWORD ProcessHandleCount() {
    DWORD count = 0;
    // API oddity: under Wine GetProcessHandleCount succeeds with a count of 0.
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) return count;
    return CountHandlesInSystemTable();
}

unsigned long long ProcessPrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    auto* counters = reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), counters, sizeof memory)) return 0;
    // API oddity: Wine leaves PrivateUsage at 0; PagefileUsage is the same commit charge.
    return memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
}

bool AttachedToConsole() {
    if (GetConsoleWindow() != nullptr) return true;
    // A console without a window (Wine's headless ones) still opens as CONOUT$.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    UniqueHandle console =
        OwnHandle(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr));
    return console != nullptr;
}

}  // namespace testhost
