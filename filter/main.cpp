// pagefeed: sends the converter's JBIG pages to the TB7350DN in TKL and reports the printer's
// state to CUPS. Started by CUPS as the last filter of the queue.
#include <cstdio>

#include "pagefeed.h"

int main(int argc, char* argv[]) {
    Flag_Lock = 0;
    debugLog("set buffer of stderr null.");
    std::setbuf(stderr, nullptr);
    // Lines leave in bursts, one write each, rather than one write per line.
    startMessageBursts();
    debugLog("main() entry.");
    installSignalHandlers();
    const int settings = readJobSettings(argc, argv);
    if (settings != kSettingsOk)
        return settings;
    runJob(argc, argv);
}
