// The job process. The filter keeps its job in process-wide state, so every job gets a fresh
// process, forked from PAPPL's job thread: it reads the CUPS raster stream of the job from a
// pipe, converts each page with the converter's code into the two JBIG planes, and sends them
// with the filter's commands, in the filter's order, through a link on PAPPL's device I/O.
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "handoff.h"
#include "pagefeed.h"
#include "pagepack.h"
#include "printchain/paths.h"
#include "printerapp.h"

namespace printerapp {

namespace {

constexpr int kCodeReady = 0;

// The printer behind PAPPL's device: writes go through PAPPL's buffer, a drain is a flush.
// PAPPL reads wait at most its own time-out (seconds) for the first byte; a read that may
// not wait takes nothing, so an exchange is never held up by a check for stale answers.
class DeviceLink : public PrinterLink {
public:
    explicit DeviceLink(pappl_device_t* device) : device_(device) {}
    std::size_t write(const void* data, std::size_t length) override {
        const ssize_t n = papplDeviceWrite(device_, data, length);
        return n < 0 ? 0 : static_cast<std::size_t>(n);
    }
    int flush() override {
        papplDeviceFlush(device_);
        return 0;
    }
    int drain(int) override { return flush(); }
    long read(char* data, std::size_t length, double timeoutSeconds) override {
        if (timeoutSeconds <= 0)
            return 0;
        return static_cast<long>(papplDeviceRead(device_, data, length));
    }
    void pause(unsigned microseconds) override { sleepUnlessTerminated(microseconds); }

private:
    pappl_device_t* device_;
};

// Raster input that gives up once the job is cancelled.
ssize_t readRaster(void* context, unsigned char* data, std::size_t length) {
    const int fd = *static_cast<int*>(context);
    for (;;) {
        const ssize_t n = ::read(fd, data, length);
        if (n >= 0 || errno != EINTR || terminationRequested)
            return n;
    }
}

// The filter's messages go to the parent, one line at a time.
void connectMessages(int statusFd) {
    messageOut = fdopen(statusFd, "w");
    if (!messageOut)
        _exit(1);
    std::setvbuf(messageOut, nullptr, _IOLBF, 0);
}

// The filter's cancellation removes the hand-off channel it thinks it has and cancels the job
// at the scheduler. This job has neither: it is handed a private semaphore set and segment
// (never the shared key), and libcups is pointed at a scheduler that does not exist.
void isolateFromCups(const JobOrder& order) {
    semid = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
    shmid = shmget(IPC_PRIVATE, HANDOFF_SHM_SIZE, IPC_CREAT | 0600);
    cupsSetServer((order.spoolDir + "no-scheduler").c_str());
}

void releasePrivateChannel() {
    if (semid >= 0)
        deleteSem(semid);
    if (shmid >= 0)
        deleteshm(shmid);
    semid = shmid = -1;
}

void setJobSettings(const JobOrder& order) {
    static ppd_size_t paper{};
    setField(paper.name, sizeof paper.name, order.paperName.c_str());
    size = &paper;
    resolutionChoice = order.resolutionChoice;
    isColor = order.color ? 1 : 0;
    setField(ColorMode, sizeof ColorMode, order.color ? "Color" : "Black");
    setField(resolution, sizeof resolution, resolutionChoice == kResolution300 ? "300dpi" : "600dpi");
    setField(Copies, sizeof Copies, std::to_string(order.copies).c_str());
    PrinterName = order.printerName.c_str();
    JobID = order.jobId.c_str();

    startPrintLog(PrinterName, JobID, order.userName.c_str(), order.fileName.c_str(), Copies);
}

// The filter's wait for the first page: two status polls a second apart.
void pollBeforeFirstPage() {
    for (int poll = 0; poll < 2; ++poll) {
        CheckStatus();
        if (kNetBuild)
            linkPause(sleep_time);
        if (Flag_CancelJob == 1 || poll == 1)
            return;
        linkPause(kOneSecond);
    }
}

// Where the watermark tool of this build leaves its results, as for this build's PPD queue.
pagepack::WatermarkPlace watermarkPlace() {
    const printchain::paths::Queue& queue = printchain::paths::queue(kNetBuild);
    return {queue.watermarkDir, queue.watermarkSuffix};
}

// The job's pages, converted from its raster stream into the job's own folder.
class RasterPages : public PageSource {
public:
    RasterPages(const JobOrder& order, int rasterFd) : order_(order), fd_(rasterFd) {
        raster_ = cupsRasterOpenIO(readRaster, &fd_, CUPS_RASTER_READ);
        settings_.paperName = order.paperName;
        settings_.resolutionChoice = order.resolutionChoice;
        settings_.color = order.color;
        settings_.darkness = order.darkness;
        settings_.watermark = order.watermark;
    }
    ~RasterPages() override {
        if (raster_)
            cupsRasterClose(raster_);
    }

    std::string folder() const override { return order_.spoolDir; }

    // False also when the page cannot be converted (after an "ERROR:" line), and when the job
    // is cancelled in the polls before the first page, which the filter makes while it waits
    // for the converter's first page.
    bool next(const PagePlanes& page) override {
        if (!convert(page))
            return false;
        if (PageInc > 1)
            return true;
        pollBeforeFirstPage();
        return Flag_CancelJob != 1;
    }

private:
    bool convert(const PagePlanes& page) {
        cups_page_header2_t header;
        if (!raster_ || !cupsRasterReadHeader2(raster_, &header)) {
            checkTermination();
            return false;
        }
        const std::string reason = pagepack::checkPage(header);
        if (!reason.empty()) {
            statusLine("ERROR: page %u: %s", PageInc, reason.c_str());
            return false;
        }
        std::FILE* blackFile = std::fopen(page.black.c_str(), "wb");
        std::FILE* redFile = blackFile ? std::fopen(page.red.c_str(), "wb") : nullptr;
        if (!redFile) {
            statusLine("ERROR: cannot create the page files in %s: %s", order_.spoolDir.c_str(), std::strerror(errno));
            if (blackFile)
                std::fclose(blackFile);
            return false;
        }
        // The watermark is read once, at the first page's plane size, as the converter does.
        if (!watermarkRead_) {
            watermarkRead_ = true;
            watermark_ = pagepack::jobWatermark(settings_, watermarkPlace(), pagepack::planeGeometry(settings_, header),
                                                messageOut);
        }
        const pagepack::PageResult result = pagepack::convertPage(raster_, header, settings_, blackFile, redFile,
                                                                  &terminationRequested,
                                                                  watermark_.empty() ? nullptr : &watermark_);
        const bool closed = std::fclose(blackFile) == 0 && std::fclose(redFile) == 0;
        checkTermination();
        if (result == pagepack::PageResult::Ok && closed)
            return true;
        statusLine("ERROR: page %u cannot be converted (%s)", PageInc,
                   result == pagepack::PageResult::Truncated ? "the raster ends inside the page" : "write failed");
        return false;
    }

    const JobOrder& order_;
    int fd_;
    cups_raster_t* raster_ = nullptr;
    pagepack::JobSettings settings_;
    pagepack::Watermark watermark_;
    bool watermarkRead_ = false;
};

void startProcess(const JobOrder& order, int statusFd, pappl_device_t* device) {
    connectMessages(statusFd);
    installSignalHandlers();
    // Every write to a printer that has gone raised SIGPIPE, and the filter's handler wrote a
    // line for each on the application's standard error. The write's failure (EPIPE) is what
    // the exchange acts on, as with the filter's backend; the signal says nothing more.
    signal(SIGPIPE, SIG_IGN);
    // The application blocks SIGTERM in its threads; the job takes it, as the filter does.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
    static DeviceLink link(device);
    printerLink = &link;
    isolateFromCups(order);
}

}  // namespace

void runJobProcess(const JobOrder& order, int rasterFd, int statusFd, pappl_device_t* device) {
    startProcess(order, statusFd, device);
    setJobSettings(order);
    RasterPages pages(order, rasterFd);

    const int lockResult = CheckLockPrinter();
    if (lockResult == 0) {
        StartOfJob();
        StartPageHeader(Copies, size->name);
        if (runPageLoop(pages) == LoopExit::EndOfJob)
            EndOfJob();
    }
    finishJob(lockResult, printPage);
    releasePrivateChannel();
    std::fflush(messageOut);
    _exit(0);
}

void runUnlockProcess(int statusFd, pappl_device_t* device) {
    JobOrder none;
    none.spoolDir = "/nonexistent/";
    startProcess(none, statusFd, device);
    releasePrivateChannel();
    CheckUnlockPrinter(0);
    ClearStatus();
    Response_status(kCodeReady);
    std::fflush(messageOut);
    _exit(0);
}

}  // namespace printerapp
