// TKL framing and the back-channel exchange, over the printer link.
#include <cups/sidechannel.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>

#include "pagefeed.h"

namespace {

constexpr std::size_t kCommandBufferSize = 1024;
constexpr int kMaxStaleReads = 8;
constexpr char kBlanks[] = "       ";
// libcups resumes its back-channel wait after a signal, so a long read is taken in slices
// to notice a SIGTERM within a fraction of a second.
constexpr double kReadSliceSeconds = 0.2;

// Standard output to the backend, the CUPS side channel for drains, the back channel for answers.
class CupsLink : public PrinterLink {
public:
    CupsLink() { pending_.reserve(kStdoutBufferSize); }
    std::size_t write(const void* data, std::size_t length) override {
        pending_.append(static_cast<const char*>(data), length);
        return length;
    }
    // Each package leaves in one write while the backend keeps up. A backend that stops
    // reading must not hide a SIGTERM: stdio would go on writing after an interrupted partial
    // write, so the bytes are written here and the rest is dropped once the job is cancelled.
    int flush() override {
        std::size_t done = 0;
        int result = 0;
        while (done < pending_.size()) {
            const ssize_t n = ::write(STDOUT_FILENO, pending_.data() + done, pending_.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else if (n == 0 || errno != EINTR)
                result = -1;
            if (result != 0 || (terminationRequested && done < pending_.size())) {
                result = -1;
                break;
            }
        }
        pending_.clear();
        return result;
    }
    int drain(int timeoutSeconds) override {
        char data[kAnswerSize];
        int datalen = static_cast<int>(kAnswerSize);
        return cupsSideChannelDoRequest(CUPS_SC_CMD_DRAIN_OUTPUT, data, &datalen, timeoutSeconds);
    }
    long read(char* data, std::size_t length, double timeoutSeconds) override {
        double left = timeoutSeconds;
        for (;;) {
            const double slice = std::min(left, kReadSliceSeconds);
            const long n = static_cast<long>(cupsBackChannelRead(data, length, slice));
            left -= slice;
            if (n > 0 || terminationRequested || left <= 0)
                return n;
        }
    }
    void pause(unsigned microseconds) override { sleepUnlessTerminated(microseconds); }

private:
    std::string pending_;
};

void netPause(unsigned pauses, unsigned which) {
    if (kNetBuild && (pauses & which))
        linkPause(sleep_time);
}

// Drops what a previous exchange's late answer left in the back channel, so that it is not
// taken for the answer to the next command.
void discardStaleAnswers(const char* debugHead) {
    char stale[kAnswerSize + 1];
    for (int i = 0; i < kMaxStaleReads; ++i) {
        std::memset(stale, 0, sizeof stale);
        const long n = linkRead(stale, kAnswerSize, 0);
        if (n <= 0)
            return;
        debugLog("%s discarded %ld stale answer bytes before the command: %s", debugHead, n,
                 lineSafe(stale).c_str());
    }
}

}  // namespace

void sleepUnlessTerminated(unsigned microseconds) {
    timespec left{static_cast<time_t>(microseconds / kOneSecond),
                  static_cast<long>(microseconds % kOneSecond) * 1000L};
    // Other signals only interrupt the sleep; SIGTERM ends it for the cancellation.
    while (nanosleep(&left, &left) != 0 && errno == EINTR && !terminationRequested) {
    }
}

PrinterLink& cupsPrinterLink() {
    static CupsLink link;
    return link;
}
PrinterLink* printerLink = &cupsPrinterLink();

std::size_t linkWrite(const void* data, std::size_t length) {
    const std::size_t n = printerLink->write(data, length);
    checkTermination();
    return n;
}

int linkFlush() {
    const int status = printerLink->flush();
    checkTermination();
    return status;
}

int linkDrain(int timeoutSeconds) {
    flushMessages();
    const int status = printerLink->drain(timeoutSeconds);
    checkTermination();
    return status;
}

long linkRead(char* data, std::size_t length, double timeoutSeconds) {
    // A look at what is already there does not wait.
    if (timeoutSeconds > 0)
        flushMessages();
    const long n = printerLink->read(data, length, timeoutSeconds);
    checkTermination();
    return n;
}

void linkPause(unsigned microseconds) {
    flushMessages();
    printerLink->pause(microseconds);
    checkTermination();
}

void writeCommand(const char* format, ...) {
    char text[kCommandBufferSize];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return;
    linkWrite(kCommandPrefix, std::strlen(kCommandPrefix));
    linkWrite(text, std::strlen(text));
}

int sendCommand(const char* command, const char* debugText) {
    writeCommand("%s", command);
    linkFlush();
    const int status = linkDrain(kDrainTimeout);
    debugLog("%s send return of status= %d", debugText, status);
    if (kNetBuild)
        linkPause(sleep_time);
    return status;
}

void EndOfCmd() {
    linkWrite(";", 1);
    linkFlush();
    const int status = linkDrain(kDrainTimeout);
    if (kNetBuild)
        linkPause(sleep_time);
    debugLog("command end ';';status=%d;", status);
}

int CalNumLen(long n) {
    if (n < 10)
        return 1;
    if (n < 100)
        return 2;
    if (n < 1000)
        return 3;
    if (n < 10000)
        return 4;
    return 5;
}

int EndOfCmdLast(long n) {
    const int lenStr = CalNumLen(n);
    const long dataLenP = n + lenStr + 20;
    debugLog("N=%ld;LenStr=%d;DataLenP=%ld;", n, lenStr, dataLenP);
    if (dataLenP % 64 == 0) {
        linkWrite("; ", 2);
        debugLog("Size=64xn; N=%ld;", n);
        debugLog("command end ';[_]';");
        return 1;
    }
    linkWrite(";", 1);
    debugLog("Size!=64xn;");
    debugLog("command end ';';");
    return 0;
}

const ExchangeParams kLockExchange = {
    "LockPrinter?", "LockPrinter?", kLockDrainTimeout, kNetBuild ? kLockDrainTimeout : 1, 4, kFillerLength,
    kNoPause, kPauseAfterDrain, false,
    "mInc=%d; can not receive data from printer return 6 in Lock printer function;"};
const ExchangeParams kStatusExchange = {
    "Status?", "Status?", 1, 1, 3, kFillerLength,
    kPauseAfterRead, kPauseAfterDrain, false, "Status? mInc=%d;return 0;"};
const ExchangeParams kCancelExchange = {
    "CancelJob?", "CancelJob?", 1, 1, 4, kFillerLength,
    kPauseAfterDrain, kPauseAfterDrain, true, "mInc=%d;return 0;"};
const ExchangeParams kUnlockExchange = {
    "UnlockPrinter?", "UnLockPrinter?", 1, 1, 3, kFillerLength,
    kPauseAfterFlush | kPauseAfterDrain | kPauseAfterRead, kPauseAfterRead, false, "mInc=%d;return 0;"};
const ExchangeParams kEndOfPlaneExchange = {
    "Event=EndofPlane;", "EndofPlane?", 1, 1, 3, kEndOfPlaneFillerLength,
    kPauseAfterDrain, kPauseAfterRead, false, "mInc=%d;return 0;"};
const ExchangeParams kEndOfPageExchange = {
    "Event=EndOfPage;", "EndOfPage?", 1, 1, 3, kFillerLength,
    kPauseAfterDrain, kPauseAfterDrain, false, "mInc=%d;return 0;"};

int exchange(const ExchangeParams& params, char* answer, unsigned* code) {
    discardStaleAnswers(params.debugHead);
    std::memset(answer, 0, kAnswerSize + 1);

    writeCommand("%s", params.command);
    linkFlush();
    netPause(params.firstTryPauses, kPauseAfterFlush);
    int status = linkDrain(params.timeout);
    debugLog("%s send return of status= %d", params.debugHead, status);
    netPause(params.firstTryPauses, kPauseAfterDrain);
    long bytes = linkRead(answer, kAnswerSize, params.timeout);
    debugLog("%s recevied bytes= %ld", params.debugHead, bytes);
    netPause(params.firstTryPauses, kPauseAfterRead);

    int mInc = 0;
    while (bytes <= 0) {
        if (mInc >= params.resendLimit) {
            debugLog("mInc=%d;break for;", mInc);
            break;
        }
        if (params.cancelNotes)
            debugLog("bytes<=0,send a blank space.");
        linkWrite(kBlanks, static_cast<std::size_t>(params.fillerLength));
        linkFlush();
        debugLog("%sread baytes = -1 then send [_______]", params.debugHead);
        status = linkDrain(params.retryTimeout);
        debugLog("%ssend [_______] return_status= %d", params.debugHead, status);
        netPause(params.resendPauses, kPauseAfterDrain);
        std::memset(answer, 0, kAnswerSize + 1);
        bytes = linkRead(answer, kAnswerSize, params.retryTimeout);
        debugLog("%s send [_______] and recevied bytes= %ld", params.debugHead, bytes);
        netPause(params.resendPauses, kPauseAfterRead);
        ++mInc;
    }
    debugLog("mInc=%d;", mInc);
    if (bytes <= 0) {
        debugLog(params.noAnswerText, mInc);
        return 0;
    }
    // An answer that came on the read after the last filler is still the printer's answer:
    // it is classified like any other rather than dropped and reported as silence.
    *code = responseCode(answer);
    debugLog("%s recevied data= %s;TKL_Response_Num=%u;", params.debugHead, lineSafe(answer).c_str(), *code);
    Response_status(*code);
    return 1;
}

bool pollExchange(const ExchangeParams& params, char* answer, unsigned* code) {
    const bool answered = exchange(params, answer, code) != 0;
    Flag_communication = answered ? 0 : 1;
    return answered;
}
