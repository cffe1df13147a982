// The job driver: lock, job start, hand-off, first-page wait, the converter's pages for the page
// loop, end of job, unlock, print log. The end of the job is shared with the printer application.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "handoff.h"
#include "pagefeed.h"

int printPage = 0;
std::uint32_t PageInc = 0;
std::string jobError;

namespace {

constexpr unsigned kHandoffRetryPause = 100000;  // µs after a failed hand-off wait
constexpr unsigned kFirstPagePollPause = sleep_time;  // µs between polls while page 1 is not there
constexpr int kAttachTries = 20;
constexpr unsigned kAttachRetryPause = kHalfSecond;  // µs between tries: all tries take 9.5 s
constexpr int kCodeReady = 0;
constexpr int kSigterm = 15;


// A received text that carries a value: present, not empty, not " " and not "0".
bool usable(const char* text) {
    return text && *text && std::strcmp(text, " ") != 0 && std::strcmp(text, "0") != 0;
}

// One receive from the converter. A SIGTERM during the wait ends it (see cancel.cpp).
const char* receiveHandoff(int kind) {
    handoffWaiting = 1;
    checkTermination();
    const char* text = consume(semid, kind, debuginfo);
    handoffWaiting = 0;
    checkTermination();
    if (!text)
        linkPause(kHandoffRetryPause);
    return text;
}

bool fileExists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

int countPageFiles() {
    struct dirent** names = nullptr;
    const int n = scandir(jobFolder.c_str(), &names, selectfile, alphasort);
    for (int i = 0; i < n; ++i)
        std::free(names[i]);
    std::free(names);
    return n;
}

const char* channelObject(int initResult) {
    return initResult == -1 ? "semaphore set" : "shared memory segment";
}

// The converter ended without ending the job: the pages it announced are printed, no more.
void converterStoppedAfter(std::uint32_t pages) {
    debugLog(" the converter has ended without ending the job");
    jobError = "The converter pagepack stopped after " + std::to_string(pages) +
               " page(s) without ending the job; the job ends with them";
}

// False when the converter ended before it sent the count.
bool receiveCopies() {
    const char* text = nullptr;
    for (;;) {
        debugLog(" consume ");
        text = receiveHandoff(KIND_COPIES);
        debugLog(" consume string= %s ", lineSafe(text).c_str());
        if (usable(text))
            break;
        if (!text && converterStopped()) {
            converterStoppedAfter(0);
            return false;
        }
        debugLog("can not find copies size=%s ! ", lineSafe(text).c_str());
    }
    debugLog("find size successfully copies=%s!", text);
    debugLog(" receive copies=%s", text);
    setField(Copies, sizeof Copies, text);
    debugLog("find copies ok!");
    debugLog("PrinterName=%s,JobID=%s, copies=%s ", PrinterName, JobID, Copies);
    return true;
}

// Returns false when the job was cancelled while waiting.
bool waitForFirstPageFiles() {
    int remembered = -1;
    for (;;) {
        CheckStatus();
        if (kNetBuild)
            linkPause(sleep_time);
        if (Flag_CancelJob == 1)
            return false;
        const int count = countPageFiles();
        // No page file but a text waiting in the ring: the converter ended before page 1
        // ("convert-end" or "convert-failed"), and the page loop reads how; or the converter
        // has gone without a word, which the page loop learns too.
        if (count <= 0 && (pathsReady(semid) > 0 || converterStopped()))
            return true;
        if (count <= 0) {
            debugLog("scandir error! no .jbg file");
            // Not back to back: each poll is a whole exchange and its lines.
            linkPause(kNetBuild ? kOneSecond : kFirstPagePollPause);
            continue;
        }
        if (remembered >= 0 && (count == remembered || count > 1))
            return true;
        remembered = count;
        linkPause(kOneSecond);
    }
}

// The converter's marker opens: it is still at work. Not blocking, so that a FIFO in the
// marker's place cannot hold the job.
bool converterAtWork() {
    const std::string marker = jobFolder + printchain::paths::kConverterMarkerName;
    const int fd = open(marker.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Waits until the converter announces the page's black plane. False: no more pages.
bool waitForAnnouncement(const std::string& black) {
    for (;;) {
        const char* text = receiveHandoff(KIND_FILEPATH);
        if (!text && converterStopped()) {
            converterStoppedAfter(PageInc - 1);
            return false;
        }
        if (!usable(text)) {
            debugLog("can not find file name =%s!", lineSafe(text).c_str());
            continue;
        }
        debugLog("find size successfully file=%s!", lineSafe(text).c_str());
        if (black == text)
            return true;
        if (std::strcmp(text, CONVERT_END) == 0)
            return false;
        if (std::strcmp(text, CONVERT_FAILED) == 0) {
            jobError = "The converter pagepack failed after " + std::to_string(PageInc - 1) +
                       " page(s); the job ends with them (the converter's error says why)";
            return false;
        }
        debugLog("(black)Jbig is here!;");
        if (fileExists(black))
            continue;
        debugLog("cannot open redelse jbg file;");
        if (converterAtWork()) {
            debugLog("pagepack is exist!it will continue");
            linkPause(kHalfSecond);
            continue;
        }
        debugLog("pagepack is not exist!goto LoopEndOfPage.");
        return false;
    }
}

void loopEndOfPage() {
    debugLog(" in LoopEndOfPage start remove msgid");
    removeHandoff();
    debugBanner("GOTO: LoopEndOfPage;");
    EndOfJob();
}

void loopUnlockPrinter(int lockResult) {
    debugBanner("GOTO: LoopUnlockPrinter;");
    CheckUnlockPrinter(lockResult);
    cupsFreeOptions(num_options, options);
    num_options = 0;
    options = nullptr;
    statusLine("STATE: -打印任务已删除");
    ClearStatus();
}

std::int32_t logPageCount() {
    if (!kNetBuild)
        return printPage;
    const auto copies = static_cast<std::uint32_t>(std::strtoul(Copies, nullptr, 10));
    if (copies == 0)
        return 0;
    return static_cast<std::int32_t>((PageInc - 1u) / copies);
}

// The converter's pages: in the job's folder, each announced on the hand-off channel.
class AnnouncedPages : public PageSource {
public:
    std::string folder() const override { return jobFolder; }
    bool next(const PagePlanes& page) override { return waitForAnnouncement(page.black); }
};

}  // namespace

bool attachHandoff() {
    debugLog(" initreceiver ");
    switch (findChannel()) {
    case ChannelFound::Job:
        if (attachOwnChannel()) {
            debugLog(" initreceiver ok");
            return true;
        }
        jobError = "The converter pagepack named a hand-off channel that is not its job's own; the job ends";
        return false;
    case ChannelFound::None:
        converterStoppedAfter(0);
        return false;
    case ChannelFound::Fixed:
        break;
    }
    if (initreceiver(&semid, &shmid, debuginfo) == 1 || initsender(&semid, &shmid, debuginfo) == 1) {
        debugLog(" initreceiver ok");
        return true;
    }
    // Another user may hold the key with an object that is not the channel: the tries are
    // paced and bounded, and quiet after the first, whose lines said why.
    int result = 0;
    int err = 0;
    for (int tries = 1; tries < kAttachTries; ++tries) {
        linkPause(kAttachRetryPause);
        result = initsender(&semid, &shmid, nullptr);
        if (result == 1) {
            debugLog(" initreceiver ok after %d tries", tries + 1);
            return true;
        }
        err = errno;
    }
    debugLog(" gave up the hand-off channel after %d tries", kAttachTries);
    jobError = std::string("Cannot open the hand-off channel from the converter (IPC key 102): its ") +
               channelObject(result) + " is not usable (" + std::strerror(err) +
               "); another program may hold the key";
    return false;
}

void debugBanner(const char* text) {
    debugLog("++++++++++++++++++++++++++++++++++++++++");
    debugLog("%s", text);
    debugLog("++++++++++++++++++++++++++++++++++++++++");
}

void finishJob(int lockResult, std::int32_t pageCount) {
    loopUnlockPrinter(lockResult);
    pPrintLog->cPageNum = pageCount;
    dumpPrintLog();
    if (Flag_CancelJob == 1) {
        statusLine("This Job has been canceled;");
        cancel_job(Flag_communication == 1 ? kSigterm : 0);
    }
    writeNormalRecord();
    Response_status(kCodeReady);
    // Last, so that it is what the queue shows for the job.
    if (!jobError.empty())
        statusLine("ERROR: %s", jobError.c_str());
}

void runJob(int argc, char* argv[]) {
    (void)argc;
    watchConverter();
    startPrintLog(argv[0], argv[1], argv[2], argv[3], argv[4]);
    checkTermination();

    const int lockResult = CheckLockPrinter();
    if (lockResult == 0) {
        StartOfJob();
        LoopExit exit = LoopExit::EndOfJob;
        if (attachHandoff() && receiveCopies()) {
            StartPageHeader(Copies, size->name);
            AnnouncedPages pages;
            exit = waitForFirstPageFiles() ? runPageLoop(pages) : LoopExit::EndOfJob;
        }
        if (exit == LoopExit::EndOfJob)
            loopEndOfPage();
    } else {
        // Never attached: the converter's channel would otherwise feed this job's pages to
        // the next job.
        removeUnattachedHandoff();
    }
    finishJob(lockResult, logPageCount());
    debugBanner("        Program End!");
    std::exit(0);
}
