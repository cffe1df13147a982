// Printer answers as the filter reads them from the back channel: the response code, the
// status report and its level, answers holding several responses (splitCmds), and whole
// handshakes (lock, status poll, unlock, end of plane and page, cancel) in which each read,
// the look for stale answers before a command included, takes the input's next piece.
#include <string>

#include "fuzz_link.h"

namespace {

void runHandshake(unsigned which, unsigned option)
{
    switch (which % 6) {
    case 0: CheckLockPrinter(); break;
    case 1: CheckStatus(); break;
    case 2: CheckUnlockPrinter(static_cast<int>(option & 1)); break;
    case 3: CheckEndofPlane(); break;
    case 4: CheckEndOfPage(); break;
    default: CancelJobOK(); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length)
{
    // The whole input as one answer text, as the vocabulary reads it.
    const std::string text(reinterpret_cast<const char*>(data), length);
    static FuzzLink link;
    startFuzzJob(link, nullptr);
    const unsigned code = responseCode(text.c_str());
    Response_status(code);
    Response_status_lever(code);
    splitCmds(text.c_str());

    // The same bytes as a printer playing a handshake.
    FuzzInput input(data, length);
    const unsigned which = input.byte();
    const unsigned option = input.byte();
    startFuzzJob(link, &input);
    Flag_Lock = static_cast<int>(option >> 1 & 1);
    runHandshake(which, option);
    return 0;
}
