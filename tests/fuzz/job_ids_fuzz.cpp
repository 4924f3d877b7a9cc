// The readers of the system's process lists against plain references: the job's id list from the bytes
// a call stored (in a heap block of exactly that size, so that a read past it is reported), and a list
// the system stores only when it fits, from a fake call whose list changes from one call to the next.
// Input: byte 0 picks the id size (0-9; 4 and 8 are the real ones), the rest is the stored bytes; the
// same bytes, read as a sequence of list lengths (0 a failure), drive the fake call.
#include "fuzz_support.h"
#include "build/process_lists.h"

#include <optional>

using namespace zivrel;
using namespace zivrel::fuzz;

namespace {

// Byte by byte, from the largest one down.
std::uint64_t Number(const std::vector<unsigned char>& bytes, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t k = size; k-- > 0;) value = value * 256 + bytes[at + k];
    return value;
}

std::optional<JobIdList> ReferenceJobIds(const std::vector<unsigned char>& bytes, std::size_t id_size) {
    if (bytes.size() < 8 || id_size < 1 || id_size > 8) return std::nullopt;
    JobIdList list;
    list.assigned = static_cast<std::uint32_t>(Number(bytes, 0, 4));
    const std::uint64_t count = Number(bytes, 4, 4);
    if (8 + count * id_size > bytes.size()) return std::nullopt;  // count < 2^32, id_size <= 8: no overflow
    for (std::uint64_t i = 0; i < count; ++i) {
        list.ids.push_back(
            static_cast<std::uint32_t>(Number(bytes, 8 + static_cast<std::size_t>(i) * id_size, id_size)));
    }
    return list;
}

void CheckJobIds(const std::vector<unsigned char>& bytes, std::size_t id_size) {
    auto exact = std::make_unique<unsigned char[]>(bytes.size());
    if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
    const std::optional<JobIdList> got = ReadJobIdList(bytes.empty() ? nullptr : exact.get(), bytes.size(), id_size);
    const std::optional<JobIdList> expected = ReferenceJobIds(bytes, id_size);
    FUZZ_CHECK(got.has_value() == expected.has_value());
    if (!got) return;
    FUZZ_CHECK(got->assigned == expected->assigned);
    FUZZ_CHECK(got->ids == expected->ids);
    FUZZ_CHECK(got->complete() == (expected->ids.size() >= expected->assigned));
}

// The fake system: the list's length at each call comes from the input (0: the call fails); it stores
// the list, ids 1000 + call * 100 + i, only when it fits. Checked: the list returned is that of the
// one call that fitted, and the last call; every call before it was told too little room and reported
// a count; each call after one that did not fit has room for the count it reported; a failed call ends
// the reading with no list, and so do 8 calls that never fit.
void CheckFittingList(const std::vector<unsigned char>& bytes) {
    struct Call {
        std::size_t length;
        std::size_t capacity;
    };
    std::vector<Call> calls;
    const auto call = [&](std::uint32_t* data, std::size_t capacity) -> std::size_t {
        const std::size_t k = calls.size();
        const std::size_t n = k < bytes.size() ? bytes[k] : 3;  // past the input, a list of 3
        calls.push_back({n, capacity});
        if (n != 0 && n <= capacity) {
            for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint32_t>(1000 + k * 100 + i);
        }
        return n;
    };
    const std::size_t first_capacity = bytes.empty() ? 64 : 1 + bytes[0] % 8;
    const std::optional<std::vector<std::uint32_t>> got = ReadFittingList<std::uint32_t>(call, first_capacity);

    FUZZ_CHECK(!calls.empty() && calls.size() <= 8);
    FUZZ_CHECK(calls[0].capacity == first_capacity);
    for (std::size_t k = 0; k + 1 < calls.size(); ++k) {
        FUZZ_CHECK(calls[k].length != 0 && calls[k].length > calls[k].capacity);
        FUZZ_CHECK(calls[k + 1].capacity >= calls[k].length);
    }
    const std::size_t last = calls.size() - 1;
    const bool fitted = calls[last].length != 0 && calls[last].length <= calls[last].capacity;
    FUZZ_CHECK(got.has_value() == fitted);
    if (!fitted) {
        FUZZ_CHECK(calls[last].length == 0 || calls.size() == 8);
        return;
    }
    FUZZ_CHECK(got->size() == calls[last].length);
    for (std::size_t i = 0; i < got->size(); ++i) FUZZ_CHECK((*got)[i] == 1000 + last * 100 + i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t id_size = data[0] % 10;
    const std::vector<unsigned char> bytes(data + 1, data + size);
    CheckJobIds(bytes, id_size);
    CheckFittingList(bytes);
    return 0;
}
