// Hand-off slot texts as the filter's consumer takes them: the input is the shared segment as
// whatever wrote it left it (indices, copy count, page size, path slots with any bytes), read
// through the consumer's fetch step for each kind, the path ring turned several times; the
// copy count then goes into the page header as the filter sends it.
//
// The fetch step is called without the semaphores: the channel's real objects live under the
// host's key 102, which must not be touched. Its semaphore calls get no set (-1) and fail,
// which the consumer reports and survives.
#include <algorithm>
#include <cstring>

#include "fuzz_link.h"
#include "handoff.h"

namespace {

constexpr int kNoSet = -1;
constexpr int kPathReceives = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length)
{
    static FuzzLink link;
    startFuzzJob(link, nullptr);
    HandoffSegment segment{};
    std::memcpy(&segment, data, std::min(length, sizeof segment));
    shm_send_receve = reinterpret_cast<char*>(&segment);

    const char* copies = consume_receive(kNoSet, KIND_COPIES, debuginfo);
    setField(Copies, sizeof Copies, copies);
    consume_receive(kNoSet, KIND_PAGESIZE, debuginfo);
    for (int i = 0; i < kPathReceives; ++i) {
        const char* path = consume_receive(kNoSet, KIND_FILEPATH, debuginfo);
        if (std::strcmp(path, CONVERT_END) == 0)
            break;
    }
    StartPageHeader(Copies, "A4");
    shm_send_receve = nullptr;
    return 0;
}
