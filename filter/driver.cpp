// The job driver: lock, job start, hand-off, first-page wait, the converter's pages for the page
// loop, end of job, unlock, print log. The end of the job is shared with the printer application.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "handoff.h"
#include "pagefeed.h"

int printPage = 0;
std::uint32_t PageInc = 0;

namespace {

constexpr unsigned kHandoffRetryPause = 100000;  // µs after a failed hand-off wait
constexpr unsigned kFirstPagePollPause = sleep_time;  // µs between polls while page 1 is not there
constexpr int kCodeReady = 0;
constexpr int kSigterm = 15;

const char* shown(const char* text) { return text ? text : "(null)"; }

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
    const int n = scandir(kSpoolDir, &names, selectfile, alphasort);
    for (int i = 0; i < n; ++i)
        std::free(names[i]);
    std::free(names);
    return n;
}

void attachHandoff() {
    debugLog(" initreceiver ");
    int result = initreceiver(&semid, &shmid, debuginfo);
    while (result != 1) {
        checkTermination();
        result = initsender(&semid, &shmid, debuginfo);
    }
    debugLog(" initreceiver ok");
}

void receiveCopies() {
    const char* text = nullptr;
    for (;;) {
        debugLog(" consume ");
        text = receiveHandoff(KIND_COPIES);
        debugLog(" consume string= %s ", shown(text));
        if (usable(text))
            break;
        debugLog("can not find copies size=%s ! ", shown(text));
    }
    debugLog("find size successfully copies=%s!", text);
    debugLog(" receive copies=%s", text);
    setField(Copies, sizeof Copies, text);
    debugLog("find copies ok!");
    debugLog("PrinterName=%s,JobID=%s, copies=%s ", PrinterName, JobID, Copies);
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

// Waits until the converter announces the page's black plane. False: no more pages.
bool waitForAnnouncement(const std::string& black) {
    for (;;) {
        const char* text = receiveHandoff(KIND_FILEPATH);
        if (!usable(text)) {
            debugLog("can not find file name =%s!", shown(text));
            continue;
        }
        debugLog("find size successfully file=%s!", text);
        if (black == text)
            return true;
        if (std::strcmp(text, CONVERT_END) == 0)
            return false;
        debugLog("(black)Jbig is here!;");
        if (fileExists(black))
            continue;
        debugLog("cannot open redelse jbg file;");
        if (FILE* marker = std::fopen(kConverterMarker, "r")) {
            debugLog("pagepack is exist!it will continue");
            std::fclose(marker);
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

// The converter's pages: in the spool folder, each announced on the hand-off channel.
class AnnouncedPages : public PageSource {
public:
    std::string folder() const override { return kSpoolDir; }
    bool next(const PagePlanes& page) override { return waitForAnnouncement(page.black); }
};

}  // namespace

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
}

void runJob(int argc, char* argv[]) {
    (void)argc;
    startPrintLog(argv[0], argv[1], argv[2], argv[3], argv[4]);
    checkTermination();

    const int lockResult = CheckLockPrinter();
    if (lockResult == 0) {
        StartOfJob();
        attachHandoff();
        receiveCopies();
        StartPageHeader(Copies, size->name);
        AnnouncedPages pages;
        const LoopExit exit = waitForFirstPageFiles() ? runPageLoop(pages) : LoopExit::EndOfJob;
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
