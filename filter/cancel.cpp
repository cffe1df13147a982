// Signals, the cancellation, the print log and the spool scan filter.
//
// SIGTERM only records the request (and, while the main flow is blocked on the hand-off
// semaphores, removes the semaphore set so that the wait ends). The cancellation itself runs
// from the main flow: every wait of the filter is bounded or interruptible and is followed by
// checkTermination(). A second SIGTERM during the cancellation ends the process at once.
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "handoff.h"
#include "pagefeed.h"

PrintLog* pPrintLog = nullptr;
volatile sig_atomic_t cancel_job_flag = 0;
volatile sig_atomic_t terminationRequested = 0;
volatile sig_atomic_t handoffWaiting = 0;

namespace {

constexpr int kSigterm = 15;
constexpr int kCodeReady = 0;
constexpr int kCodeConnectionFailed = 8;

// "<tag>signal <name> int = <n>\n" with async-signal-safe calls only.
void writeSignalLine(const char* name, int sig) {
    char line[96];
    std::size_t n = 0;
    auto put = [&](const char* s) {
        while (*s && n < sizeof line - 1)
            line[n++] = *s++;
    };
    put(kPagefeedTag);
    put("signal ");
    put(name);
    put(" int = ");
    char digits[12];
    int d = 0;
    unsigned v = static_cast<unsigned>(sig);
    do {
        digits[d++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && d < 11);
    while (d > 0 && n < sizeof line - 1)
        line[n++] = digits[--d];
    line[n++] = '\n';
    signalLine(line, n);
}

void pipeSig(int sig) { writeSignalLine("SIGPIPE", sig); }
void hold(int sig) { writeSignalLine("SIGCHLD", sig); }
void continuei(int sig) { writeSignalLine("SIGCONT", sig); }
void hangup(int sig) { writeSignalLine("SIGHUP", sig); }

// Removes one object of the job, writing the failure line; nothing for an object the job never
// had, and another user's stays.
void removeJobObject(int id, bool own, int (*remove)(int), const char* failure) {
    if (id < 0)
        return;
    if (!own) {
        debugLog(" left object %d under the channel's key in place: another user made it", id);
        return;
    }
    if (remove(id) < 0)
        debugLog(failure, errno, std::strerror(errno));
}

void onSigterm(int) {
    if (cancel_job_flag)
        exitFromSignal(0);
    terminationRequested = 1;
    if (handoffWaiting && semid >= 0 && semMadeHere(semid))
        semctl(semid, 0, IPC_RMID);
}

FILE* openPrintLog() {
    FILE* log = std::fopen(kPrintLogPath, "a");
    if (!log)
        debugLog("open file error:%s ", kPrintLogPath);
    return log;
}

const char* endTime() {
    const time_t now = std::time(nullptr);
    return std::ctime(&now);
}

void writeCancelRecord(int sig) {
    FILE* log = openPrintLog();
    if (!log)
        return;
    if (!pPrintLog) {
        std::fclose(log);
        return;
    }
    debugLog("open file OK:%s ", kPrintLogPath);
    std::fprintf(log, "PageNum=%d;\n", printPage);
    std::fprintf(log, "PaperSize=%s;\n", pPrintLog->cPaperSize);
    std::fprintf(log, "Resolution=%s;\n", pPrintLog->cResolution);
    std::fprintf(log, "Copies(Actual)=%s;\n", Copies);
    std::fprintf(log, "EndTime:%s", endTime());
    if (Flag_CancelJob)
        std::fprintf(log, "This Job has been canceled;\n");
    if (sig == kSigterm)
        std::fprintf(log, "Lost the connection to the printer, and the Job has been canceled;\n");
    std::fprintf(log, "==========================\n\n");
    std::fclose(log);
}

}  // namespace

void installSignalHandlers() {
    signal(SIGPIPE, pipeSig);
    signal(SIGCHLD, hold);
    signal(SIGCONT, continuei);
    signal(SIGHUP, hangup);
    // No SA_RESTART: a blocked write or wait returns so that the main flow sees the request.
    struct sigaction term{};
    term.sa_handler = onSigterm;
    sigemptyset(&term.sa_mask);
    sigaction(SIGTERM, &term, nullptr);
}

void checkTermination() {
    if (terminationRequested && !cancel_job_flag)
        cancel_job(kSigterm);
}

void removeUnattachedHandoff() {
    removeJobChannel();
    if (ownChannel)
        return;
    const int set = semget(HANDOFF_KEY, 0, 0);
    const int segment = shmget(HANDOFF_KEY, 0, 0);
    if (set >= 0 && semMadeHere(set) && deleteSem(set) == 0)
        debugLog(" removed the converter's semaphore set of a job that never attached");
    if (segment >= 0 && shmMadeHere(segment) && deleteshm(segment) == 0)
        debugLog(" removed the converter's segment of a job that never attached");
}

void removeHandoff() {
    // A job stopped before it attached still removes the channel the converter made for it,
    // so that the next job does not read this job's copies and pages.
    if (semid < 0 && shmid < 0) {
        removeUnattachedHandoff();
        return;
    }
    if (unlinkshm() < 0)
        debugLog(" unlinkshm Sem error error number=%d, reason:%s", errno, std::strerror(errno));
    removeJobObject(semid, semMadeHere(semid), deleteSem, " delete Sem error error number=%d, reason:%s");
    removeJobObject(shmid, shmMadeHere(shmid), deleteshm, " delete deleteshm error error number=%d, reason:%s");
    removeJobChannel();
}

void cancel_job(int sig) {
    flushMessages();
    removeHandoff();
    if (cancel_job_flag) {
        cancel_job_flag = 0;
        flushMessages();
        std::_Exit(0);
    }
    cancel_job_flag = 1;
    if (sig == kSigterm)
        Response_status(kCodeConnectionFailed);
    statusLine("%ssignal SIGTERM int = %d", kPagefeedTag, sig);
    writeCancelRecord(sig);
    ClearStatus();
    Response_status(kCodeReady);
    flushMessages();
    const int result = cupsCancelJob(PrinterName, std::atoi(JobID));
    statusLine("%scupsCancelJob int = %d", kPagefeedTag, result);
    statusLine("%scupsCancelJoblasterror = %s", kPagefeedTag, cupsLastErrorString());
    flushMessages();
    std::_Exit(0);
}

int selectfile(const struct dirent* entry) { return std::strstr(entry->d_name, kPlaneSuffix) ? 1 : 0; }

void setField(char* field, std::size_t width, const char* text) {
    // strncpy's result, zero-filled, without its warning for the cut that is meant here.
    const char* from = text ? text : "";
    const std::size_t n = strnlen(from, width - 1);
    std::memcpy(field, from, n);
    std::memset(field + n, 0, width - n);
}

void startPrintLog(const char* printer, const char* job, const char* user, const char* file, const char* copies) {
    pPrintLog = static_cast<PrintLog*>(std::calloc(1, sizeof(PrintLog)));
    setField(pPrintLog->cPrintName, sizeof pPrintLog->cPrintName, printer);
    setField(pPrintLog->cJobID, sizeof pPrintLog->cJobID, job);
    setField(pPrintLog->cUserName, sizeof pPrintLog->cUserName, user);
    setField(pPrintLog->cFileName, sizeof pPrintLog->cFileName, file);
    setField(pPrintLog->cCopies, sizeof pPrintLog->cCopies, copies);
    setField(pPrintLog->cPaperSize, sizeof pPrintLog->cPaperSize, size->name);
    setField(pPrintLog->cResolution, sizeof pPrintLog->cResolution, resolution);
    debugLog("(char *)malloc(%d)", static_cast<int>(sizeof(PrintLog)));
}

void writeNormalRecord() {
    FILE* log = openPrintLog();
    if (!log)
        return;
    debugLog("open file OK:%s ", kPrintLogPath);
    std::fprintf(log, "PageNum=%d;\n", printPage);
    std::fprintf(log, "PaperSize=%s;\n", pPrintLog->cPaperSize);
    std::fprintf(log, "Resolution=%s;\n", pPrintLog->cResolution);
    std::fprintf(log, "EndTime:%s", endTime());
    std::fprintf(log, "==================================\n\n");
    std::fclose(log);
}

// The job's title and user are the submitter's texts: shown line-safe, like every field.
void dumpPrintLog() {
    debugLog("[PrintLog]pPrintLog->cCopies=%s;", lineSafe(pPrintLog->cCopies).c_str());
    debugLog("[PrintLog]pPrintLog->cFileName=%s;", lineSafe(pPrintLog->cFileName).c_str());
    debugLog("[PrintLog]pPrintLog->cJobID=%s;", lineSafe(pPrintLog->cJobID).c_str());
    debugLog("[PrintLog]pPrintLog->cPageNum=%d;", pPrintLog->cPageNum);
    debugLog("[PrintLog]pPrintLog->cPaperSize=%s;", lineSafe(pPrintLog->cPaperSize).c_str());
    debugLog("[PrintLog]pPrintLog->cPrintName=%s;", lineSafe(pPrintLog->cPrintName).c_str());
    debugLog("[PrintLog]pPrintLog->cResolution=%s;", lineSafe(pPrintLog->cResolution).c_str());
    debugLog("[PrintLog]pPrintLog->cUserName=%s;", lineSafe(pPrintLog->cUserName).c_str());
}
