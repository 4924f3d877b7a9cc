// The host's service procedures.
#include "host/services.h"

#include <cstdint>

#include "host/host_interface.h"
#include "host/state_fields.h"

namespace zivrel {
namespace {

using OpenFileService = int(__stdcall*)(const char*, int);
using OutputService = int(__stdcall*)(int);
using AppendService = int(__stdcall*)(const char*);
using ActionService = int(__stdcall*)(int, int);

// The procedure at entry `entry` of a service table, or null.
template <typename Procedure>
Procedure Service(const std::uint8_t* table, int entry) {
    if (table == nullptr) return nullptr;
    // Entries are 4-byte addresses packed without gaps, so entry 10 is read at byte 40, the last
    // word of the 44-byte table. Entry numbers are not range-checked here; a zero word becomes a
    // null procedure, which callers must test.
    const std::uint32_t address = FieldWord(table, 4 * static_cast<std::size_t>(entry));
    return reinterpret_cast<Procedure>(static_cast<std::uintptr_t>(address));
}

}  // namespace

bool OpenFile(const HostView& host, const char* path) {
    const auto open = Service<OpenFileService>(host.service_table, host::service::kOpenFile);
    if (open == nullptr) return false;
    // The host's result is dropped, so true means the request was made, not that the file opened.
    open(path, 0);
    return true;
}

void WriteOutput(const HostView& host, const char* text) {
    const std::uint8_t* table = host.live_service_table;
    if (table == nullptr) return;
    // All three entries are fetched before the first call, and a missing one skips only its own
    // step.
    const auto first = Service<OutputService>(table, host::service::kOutputFirst);
    const auto second = Service<OutputService>(table, host::service::kOutputSecond);
    const auto append = Service<AppendService>(table, host::service::kOutputAppend);
    if (first != nullptr) first(0);
    if (second != nullptr) second(1);
    if (append != nullptr) append(text);
}

void CallServiceAction(const HostView& host, int action, int argument) {
    // Before install the copy is all zeros, so the lookup gives null and the action is silently
    // skipped.
    const auto call = Service<ActionService>(host.service_table, host::service::kAction);
    if (call != nullptr) call(action, argument);
}

}  // namespace zivrel
