// Obtaining the printer for the job and giving it back: lock, job start, status poll,
// cancel, job end, unlock.
#include <cups/cups.h>

#include "pagefeed.h"

namespace {

constexpr unsigned kCodeLocked = 2;
constexpr unsigned kCodeJobDeleted = 4;
constexpr unsigned kCodeNotLocked = 1002;
constexpr unsigned kCodeLiftFinger = 6244;
constexpr unsigned kCodeConnectionFailed = 8;

constexpr int kLockOk = 0;
constexpr int kLockNoAnswer = 6;
constexpr int kLockOther = 1;
constexpr int kLockNotLockedUsb = 2;

bool isFingerRefusal(unsigned code) {
    return code == 6018 || code == 6021 || code == 6033 || code == 6035 || code == 6245;
}

void netSleepTime() {
    if (kNetBuild)
        linkPause(sleep_time);
}

}  // namespace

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

int LockPrinter() {
    if (kNetBuild) {
        debugLog("LockPrinter() Entry.");
        debugLog("send->NET.LockPrinter?");
    } else {
        debugLog("LockPrinter?");
    }
    char answer[kAnswerSize + 1];
    unsigned code = 0;
    if (!exchange(kLockExchange, answer, &code))
        return kLockNoAnswer;
    debugLog("TKL_Response_strs(LockPrinter?)=%u", code);
    if (kNetBuild)
        debugLog("TKL_Response_Num=%u ", code);
    if (code == kCodeLocked || code == kCodeLiftFinger)
        return kLockOk;
    if (isFingerRefusal(code))
        return static_cast<int>(code);
    if (code == kCodeNotLocked) {
        if (kNetBuild) {
            debugLog("1002 == TKL_Response_Num,mIncCheckStatus=%d", 0);
            return kLockOk;
        }
        CheckStatus();
        return kLockNotLockedUsb;
    }
    return kLockOther;
}

int CheckLockPrinter() {
    int refusals = 0;
    int silences = 0;
    for (;;) {
        const int result = LockPrinter();
        netSleepTime();
        if (result == kLockOk) {
            debugLog("LockPrinter OK!");
            ClearStatus();
            Flag_Lock = 1;
            return 0;
        }
        if (isFingerRefusal(static_cast<unsigned>(result))) {
            linkPause(kFingerRefusalSleep);
            if (refusals > kLockRefusalLimit) {
                debugLog("mInc>=5,break;");
                return 1;
            }
            debugLog("mInc++;");
            ++refusals;
        } else if (result == kLockNoAnswer) {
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

int Status() {
    debugLog(kNetBuild ? "send->Net.Status?" : "Status?");
    char answer[kAnswerSize + 1];
    unsigned code = 0;
    if (!exchange(kStatusExchange, answer, &code)) {
        Flag_communication = 1;
        return 6;
    }
    Flag_communication = 0;
    switch (Response_status_lever(code)) {
    case 5:
        return 5;
    case 2:
        return 2;
    case 3:
        return 3;
    case 6:
        return 8;
    case 7:
        return 7;
    default:
        return 0;
    }
}

void CheckStatus() {
    int silences = 0;
    for (;;) {
        const int a = Status();
        netSleepTime();
        switch (a) {
        case 0:
            debugLog("CheckStatus,a=0,break;");
            ClearStatus();
            return;
        case 2:
            Flag_Lock = 1;
            ClearStatus();
            return;
        case 3:
            ClearStatus();
            return;
        case 8:
            debugLog("CheckStatus,a=8,break,return the 0004 job canceled;");
            if (CancelJobOK() == 0) {
                debugLog("OKFlag=%d;", 0);
                Flag_CancelJob = 1;
                ClearStatus();
                return;
            }
            break;
        case 6:
            if (++silences <= kPollSilenceLimit) {
                debugLog("send Status? can not receive data and send 3 [_] times:%d;", silences);
                break;
            }
            debugLog("CheckStatus,a=6,break can not communicate;");
            {
                const int ok = CancelJobOK();
                netSleepTime();
                debugLog("CheckStatus--CancelJobOK;");
                if (ok == 0) {
                    debugLog("OKFlag=%d;", 0);
                    Flag_CancelJob = 1;
                    ClearStatus();
                    return;
                }
            }
            break;
        case 7:
            silences = 0;
            debugLog("CheckStatus,a=7;");
            Flag_OOM = 1;
            linkPause(kOneSecond);
            debugLog("Flag_OOM=%d;a=%d;", Flag_OOM, a);
            break;
        default:
            silences = 0;
            debugLog("CheckStatus,a=5,error,sleep 1s;");
            linkPause(kOneSecond);
            break;
        }
    }
}

int CancelJobOK() {
    debugLog("CALL CancelJobOK()");
    debugLog("sendCmd:CancelJob?");
    char answer[kAnswerSize + 1];
    unsigned code = 0;
    if (!exchange(kCancelExchange, answer, &code)) {
        Flag_CancelJob = 1;
        Flag_communication = 1;
        Response_status(kCodeJobDeleted);
        return 0;
    }
    if (code == kCodeJobDeleted) {
        Flag_CancelJob = 1;
        return 0;
    }
    return 1;
}

void EndOfJob() {
    const int status = sendCommand("Event=EndOfJob;", "Event=EndOfJob;");
    debugLog("EndOfJob;status=%d;", status);
}

int UnlockPrinter() {
    char answer[kAnswerSize + 1];
    unsigned code = 0;
    if (!exchange(kUnlockExchange, answer, &code)) {
        Flag_communication = 1;
        return 2;
    }
    const int level = Response_status_lever(code);
    debugLog("Unlock_TKL_Response_Num=%u", code);
    if (level == 5)
        return 5;
    if (level == 3)
        return 3;
    if (level == 6)
        return 4;
    return 0;
}

int CheckUnlockPrinter(int cancelAfterUnlock) {
    int silences = 0;
    for (;;) {
        const int a = UnlockPrinter();
        if (kNetBuild)
            linkPause(kOneSecond);
        debugLog("Unlock?,a=%d;", a);
        switch (a) {
        case 3:
            debugLog("Unlocked!,a=%d;", a);
            ClearStatus();
            if (cancelAfterUnlock != 0)
                CancelJobOK();
            return 1;
        case 2:
            if (++silences <= kPollSilenceLimit) {
                debugLog("send UnlockPrinter can not receive data and send 3 [_] times:%d;", silences);
                break;
            }
            debugLog("Unlock?,cancelJob,a=%d;", a);
            if (CancelJobOK() == 0) {
                debugLog("job cancelled, Flag=0  can not communicate to printer;");
                Flag_CancelJob = 1;
                return 1;
            }
            break;
        case 4:
            debugLog("Unlock?,cancelJob,a=%d;", a);
            if (CancelJobOK() == 0) {
                debugLog("job cancelled, Flag=0 receiv;");
                Flag_CancelJob = 1;
                return 1;
            }
            break;
        case 5:
            silences = 0;
            linkPause(kOneSecond);
            if (Flag_CancelJob != 0)
                return 0;
            break;
        default:
            debugLog("not Unlocked,a=%d;", a);
            debugLog("break CheckStatus(unlock?);");
            linkPause(kOneSecond);
            if (Flag_CancelJob == 1)
                return 0;
            break;
        }
    }
}
