// Obtaining the printer for the job and giving it back: lock, job start, status poll,
// cancel, job end, unlock.
#include <cups/cups.h>

#include "pagefeed.h"

namespace {

// LockPrinter counts kCodeLocked and kCodeLiftFinger alike as a granted lock.
constexpr unsigned kCodeLocked = 2;
constexpr unsigned kCodeJobDeleted = 4;
constexpr unsigned kCodeNotLocked = 1002;
constexpr unsigned kCodeLiftFinger = 6244;
// Reported through Response_status when CheckLockPrinter gives up after its sixth unanswered lock
// request.
constexpr unsigned kCodeConnectionFailed = 8;

// These are the codes that LockPrinter returns as FingerRefused, and CheckLockPrinter counts them
// toward its refusal limit.
bool isFingerRefusal(unsigned code) {
    return code == 6018 || code == 6021 || code == 6033 || code == 6035 || code == 6245;
}

// Pauses for sleep_time (30 ms) after a handshake exchange, in the network build only.
void netSleepTime() {
    if (kNetBuild)
        linkPause(sleep_time);
}

}  // namespace

// sendCommand writes, flushes and drains each command before the next. resolutionChoice goes in as
// a bare number, so 1 gives Event=StartOfJob1;. HostName carries the CUPS user name after two
// backslashes.
void StartOfJob() {
    char command[512];
    sendCommand("OSVersion=Linux;", "OSVersion=Linux;");
    std::snprintf(command, sizeof command, "Event=StartOfJob%d;", resolutionChoice);
    sendCommand(command, command);
    std::snprintf(command, sizeof command, "HostName=\\\\%s;", cupsUser());
    sendCommand(command, command);
    sendCommand("ExtendArea=0;", "ExtendArea=0;");
    sendCommand("IgnorePaper=0;", "IgnorePaper=0;");
    sendCommand("AutoContinue=0;", "AutoContinue=0;");
}

// The order of the tests matters: granted codes come first, then refusals, then kCodeNotLocked.
// Any other answered code is Other.
LockResult LockPrinter() {
    if (kNetBuild) {
        debugLog("LockPrinter() Entry.");
        debugLog("send->NET.LockPrinter?");
    } else {
        debugLog("LockPrinter?");
    }
    char answer[kAnswerSize + 1];
    unsigned code = 0;
    if (!exchange(kLockExchange, answer, &code))
        return LockResult::NoAnswer;
    debugLog("TKL_Response_strs(LockPrinter?)=%u", code);
    if (kNetBuild)
        debugLog("TKL_Response_Num=%u ", code);
    if (code == kCodeLocked || code == kCodeLiftFinger)
        return LockResult::Granted;
    if (isFingerRefusal(code))
        return LockResult::FingerRefused;
    // The network build takes kCodeNotLocked as granted at once. The USB build first runs
    // CheckStatus, which may set Flag_Lock or cancel the job, and then returns NotLocked, which
    // CheckLockPrinter retries without limit.
    if (code == kCodeNotLocked) {
        if (kNetBuild) {
            debugLog("1002 == TKL_Response_Num,mIncCheckStatus=%d", 0);
            return LockResult::Granted;
        }
        CheckStatus();
        return LockResult::NotLocked;
    }
    return LockResult::Other;
}

// Returns 0 with Flag_Lock set once the lock is granted, and 1 when a limit ends the tries.
// Refusals and silences are counted apart and are never reset. NotLocked and Other retry without
// limit. Every failed try also waits kLockRetrySleep, so a refusal costs 3 s plus 2 s.
int CheckLockPrinter() {
    int refusals = 0;
    int silences = 0;
    for (;;) {
        const LockResult result = LockPrinter();
        netSleepTime();
        if (result == LockResult::Granted) {
            debugLog("LockPrinter OK!");
            ClearStatus();
            Flag_Lock = 1;
            return 0;
        }
        if (result == LockResult::FingerRefused) {
            linkPause(kFingerRefusalSleep);
            // The count is tested before it grows: refusals 0 to 4 pass, so the sixth refusal
            // returns 1.
            if (refusals > kLockRefusalLimit) {
                debugLog("mInc>=5,break;");
                return 1;
            }
            debugLog("mInc++;");
            ++refusals;
        } else if (result == LockResult::NoAnswer) {
            // Silences 1 to 5 retry, and the sixth missing answer gives up.
            if (++silences > kLockSilenceLimit) {
                Response_status(kCodeConnectionFailed);
                Flag_communication = 1;
                return 1;
            }
        }
        debugLog("LockPrinter FAILED!");
        Flag_Lock = 0;
        linkPause(kLockRetrySleep);
    }
}

// pollExchange also sets Flag_communication. An answered code is mapped through its level, and
// StatusLevel::Other becomes PollResult::Other.
PollResult Status() {
    debugLog(kNetBuild ? "send->Net.Status?" : "Status?");
    char answer[kAnswerSize + 1];
    unsigned code = 0;
    if (!pollExchange(kStatusExchange, answer, &code))
        return PollResult::NoAnswer;
    switch (Response_status_lever(code)) {
    case StatusLevel::Error:
        return PollResult::Error;
    case StatusLevel::Printing:
        return PollResult::Printing;
    case StatusLevel::Ready:
        return PollResult::Ready;
    case StatusLevel::JobDeleted:
        return PollResult::JobDeleted;
    case StatusLevel::MemoryFull:
        return PollResult::MemoryFull;
    case StatusLevel::Other:
        break;
    }
    return PollResult::Other;
}

// Polls until the printer is ready, printing (which also sets Flag_Lock) or at the Other level, or
// until a cancellation is confirmed. The status is cleared before each return. Error and
// MemoryFull wait a second, reset the silence count and poll again.
void CheckStatus() {
    int silences = 0;
    for (;;) {
        const PollResult a = Status();
        netSleepTime();
        switch (a) {
        case PollResult::Other:
            debugLog("CheckStatus,a=0,break;");
            ClearStatus();
            return;
        case PollResult::Printing:
            Flag_Lock = 1;
            ClearStatus();
            return;
        case PollResult::Ready:
            ClearStatus();
            return;
        case PollResult::JobDeleted:
            debugLog("CheckStatus,a=8,break,return the 0004 job canceled;");
            // If the cancel is not confirmed, the loop polls again, and a later JobDeleted sends
            // another cancel.
            if (CancelJobOK() == CancelResult::Cancelled) {
                debugLog("OKFlag=%d;", 0);
                Flag_CancelJob = 1;
                ClearStatus();
                return;
            }
            break;
        case PollResult::NoAnswer:
            // Silences 1 to 3 only poll again. The count is not reset here, so each later silence
            // tries a cancel, and CancelJobOK counts its own missing answer as Cancelled.
            if (++silences <= kPollSilenceLimit) {
                debugLog("send Status? can not receive data and send 3 [_] times:%d;", silences);
                break;
            }
            debugLog("CheckStatus,a=6,break can not communicate;");
            {
                const CancelResult result = CancelJobOK();
                netSleepTime();
                debugLog("CheckStatus--CancelJobOK;");
                if (result == CancelResult::Cancelled) {
                    debugLog("OKFlag=%d;", 0);
                    Flag_CancelJob = 1;
                    ClearStatus();
                    return;
                }
            }
            break;
        case PollResult::MemoryFull:
            silences = 0;
            debugLog("CheckStatus,a=7;");
            Flag_OOM = 1;
            linkPause(kOneSecond);
            debugLog("Flag_OOM=%d;a=%d;", Flag_OOM, static_cast<int>(a));
            break;
        case PollResult::Error:
            silences = 0;
            debugLog("CheckStatus,a=5,error,sleep 1s;");
            linkPause(kOneSecond);
            break;
        }
    }
}

// A missing answer and code 4 both give Cancelled and set Flag_CancelJob. A missing answer also
// sets Flag_communication and reports the deleted-job status. Any other code changes no flag.
CancelResult CancelJobOK() {
    debugLog("CALL CancelJobOK()");
    debugLog("sendCmd:CancelJob?");
    char answer[kAnswerSize + 1];
    unsigned code = 0;
    if (!exchange(kCancelExchange, answer, &code)) {
        Flag_CancelJob = 1;
        Flag_communication = 1;
        Response_status(kCodeJobDeleted);
        return CancelResult::Cancelled;
    }
    if (code == kCodeJobDeleted) {
        Flag_CancelJob = 1;
        return CancelResult::Cancelled;
    }
    return CancelResult::NotCancelled;
}

void EndOfJob() {
    const int status = sendCommand("Event=EndOfJob;", "Event=EndOfJob;");
    debugLog("EndOfJob;status=%d;", status);
}

// A missing answer sets Flag_communication. The Ready level means unlocked, and the Printing,
// MemoryFull and Other levels all become Other.
UnlockResult UnlockPrinter() {
    char answer[kAnswerSize + 1];
    unsigned code = 0;
    if (!exchange(kUnlockExchange, answer, &code)) {
        Flag_communication = 1;
        return UnlockResult::NoAnswer;
    }
    const StatusLevel level = Response_status_lever(code);
    debugLog("Unlock_TKL_Response_Num=%u", code);
    if (level == StatusLevel::Error)
        return UnlockResult::Error;
    if (level == StatusLevel::Ready)
        return UnlockResult::Unlocked;
    if (level == StatusLevel::JobDeleted)
        return UnlockResult::JobDeleted;
    return UnlockResult::Other;
}

// Returns 1 once unlocked or once a cancel is confirmed. Returns 0 on an Error or Other answer
// while Flag_CancelJob is already set, and otherwise retries. A non-zero cancelAfterUnlock sends a
// cancel after the unlock and ignores its result.
int CheckUnlockPrinter(int cancelAfterUnlock) {
    int silences = 0;
    for (;;) {
        const UnlockResult a = UnlockPrinter();
        // Waits a full second after every try, not sleep_time.
        if (kNetBuild)
            linkPause(kOneSecond);
        debugLog("Unlock?,a=%d;", static_cast<int>(a));
        switch (a) {
        case UnlockResult::Unlocked:
            debugLog("Unlocked!,a=%d;", static_cast<int>(a));
            ClearStatus();
            if (cancelAfterUnlock != 0)
                CancelJobOK();
            return 1;
        case UnlockResult::NoAnswer:
            // As in CheckStatus, silences 1 to 3 retry and each later one tries a cancel. Only an
            // Error answer resets the count.
            if (++silences <= kPollSilenceLimit) {
                debugLog("send UnlockPrinter can not receive data and send 3 [_] times:%d;", silences);
                break;
            }
            debugLog("Unlock?,cancelJob,a=%d;", static_cast<int>(a));
            if (CancelJobOK() == CancelResult::Cancelled) {
                debugLog("job cancelled, Flag=0  can not communicate to printer;");
                Flag_CancelJob = 1;
                return 1;
            }
            break;
        case UnlockResult::JobDeleted:
            debugLog("Unlock?,cancelJob,a=%d;", static_cast<int>(a));
            if (CancelJobOK() == CancelResult::Cancelled) {
                debugLog("job cancelled, Flag=0 receiv;");
                Flag_CancelJob = 1;
                return 1;
            }
            break;
        case UnlockResult::Error:
            silences = 0;
            linkPause(kOneSecond);
            if (Flag_CancelJob != 0)
                return 0;
            break;
        case UnlockResult::Other:
            debugLog("not Unlocked,a=%d;", static_cast<int>(a));
            debugLog("break CheckStatus(unlock?);");
            linkPause(kOneSecond);
            if (Flag_CancelJob == 1)
                return 0;
            break;
        }
    }
}
