// pagefeed_floor: the least a filter must do to send a job in TKL, as the benchmark's floor.
// The same commands and packages as pagefeed for an A4 600 dpi job of one copy, each written,
// flushed and drained on its own; the back-channel read of each exchange; pages taken from the
// hand-off channel and their files read in packages and removed. No message lines, no answer
// classification, no print log, no resends (the benchmark's printer always answers).
//   Started like pagefeed, by pagefeed_harness.
#include <cups/cups.h>
#include <cups/sidechannel.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "handoff.h"
#include "messages.h"
#include "printchain/paths.h"

namespace {

constexpr std::size_t kPackageSize = 32768;
constexpr std::size_t kAnswerSize = 512;
constexpr int kDrainTimeout = 1;      // s
constexpr int kLockTimeout = 5;       // s
constexpr unsigned kFirstPageWait = 1000000;  // µs, as pagefeed's first look at the spool

void drain(int timeout) {
    char data[kAnswerSize];
    int length = static_cast<int>(sizeof data);
    cupsSideChannelDoRequest(CUPS_SC_CMD_DRAIN_OUTPUT, data, &length, timeout);
}

void send(const std::string& command) {
    std::fwrite(command.data(), 1, command.size(), stdout);
    std::fflush(stdout);
    drain(kDrainTimeout);
}

void ask(const std::string& command, int timeout = kDrainTimeout) {
    std::fwrite(command.data(), 1, command.size(), stdout);
    std::fflush(stdout);
    drain(timeout);
    char answer[kAnswerSize];
    cupsBackChannelRead(answer, sizeof answer, timeout);
}

void header() {
    for (const char* command : {"Resolution=600x600;", "MediaSize=na_a4_210x297mm;", "MediaType=plain;",
                                "MediaInputTrayCheck=auto;", "Copies=1;", "PrintMode=TRUE;", "Sides=OneSided;",
                                "Origin.Top=+50;", "Origin.Left=+50;", "RasterObject.Compression=JBIG;",
                                "RasterObject.Width=4960;", "RasterObject.Height=7016;",
                                "RasterObject.Planes=000000,1P0000;", "RasterObject.BitsPerPixel=1;"})
        send(command);
}

void sendPlane(const std::string& path, const char* head) {
    static char package[kPackageSize];
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return;
    std::size_t n;
    do {
        n = std::fread(package, 1, sizeof package, file);
        std::fprintf(stdout, "%s%zu=", head, n);
        std::fwrite(package, 1, n, stdout);
        std::fputc(';', stdout);
        std::fflush(stdout);
        drain(kDrainTimeout);
    } while (n == sizeof package);
    std::fclose(file);
}

const char* receive(int kind) {
    const char* text = nullptr;
    while (!text || !*text)
        text = consume(semid, kind, "");
    return text;
}

}  // namespace

int main() {
    static char stdoutBuffer[2 * kPackageSize];
    std::setvbuf(stdout, stdoutBuffer, _IOFBF, sizeof stdoutBuffer);
    messageOut = std::fopen("/dev/null", "w");

    ask("LockPrinter?", kLockTimeout);
    for (const char* command : {"OSVersion=Linux;", "Event=StartOfJob0;", "HostName=\\\\tester;", "ExtendArea=0;",
                                "IgnorePaper=0;", "AutoContinue=0;"})
        send(command);
    if (initreceiver(&semid, &shmid, "") != 1)
        return 1;
    receive(KIND_COPIES);
    header();
    ask("Status?");
    usleep(kFirstPageWait);
    ask("Status?");

    for (int page = 1;; ++page) {
        const std::string black = receive(KIND_FILEPATH);
        if (black == CONVERT_END)
            break;
        if (page > 1)
            header();
        const std::string red = std::string(printchain::paths::kUsbQueue.spoolDir) + printchain::paths::kRedPlaneName +
                                std::to_string(page) + printchain::paths::kPlaneSuffix;
        sendPlane(black, "RasterObject.Data#");
        ask("Event=EndofPlane;");
        ask("Status?");
        sendPlane(red, "RasterObject.RedData#");
        send("NumberOfDots=1740;");
        ask("Event=EndOfPage;");
        ask("Status?");
        std::remove(black.c_str());
        std::remove(red.c_str());
    }
    header();
    send("Event=EndOfJob;");
    ask("UnlockPrinter?");
    unlinkshm();
    deleteSem(semid);
    deleteshm(shmid);
    return 0;
}
