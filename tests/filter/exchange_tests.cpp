// The exchanges and the job handshake against the virtual printer in virtual time: what is
// sent, how often the filler is resent, how long the filter sleeps, and what each outcome sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "virtual_link.h"

namespace {

using Texts = std::vector<std::string>;
using vprinter::Millis;

// Microseconds in one second, the unit of link->pauses; 2 * kSec is a 2,000,000 µs pause.
constexpr unsigned kSec = 1000000;

// The text link->commands() records for a filler of the given length; filler(7) gives "<filler
// 7>".
std::string filler(int n) { return "<filler " + std::to_string(n) + ">"; }

// Expected command list for one exchange: the command as net() renders it, then `fillers` fillers
// of one length. withFillers("Status?", 3) gives {net("Status?"), "<filler 7>", "<filler 7>",
// "<filler 7>"}.
Texts withFillers(const std::string& command, int fillers, int length = 7) {
    Texts t{net(command)};
    for (int i = 0; i < fillers; ++i)
        t.push_back(filler(length));
    return t;
}

// An exchange's outcome as the number its debug lines show.
template <auto exchangeOnce>
int asInt() { return static_cast<int>(exchangeOnce()); }

// The pauses of the filter, without the network build's sleep_time pacing.
std::vector<unsigned> sleeps(const std::vector<unsigned>& pauses) {
    std::vector<unsigned> out;
    // Order is kept, so the result compares entry by entry with a case's expected sleeps.
    for (unsigned p : pauses)
        if (p != sleep_time)
            out.push_back(p);
    return out;
}

class Exchange : public FilterTest {};

// noAnswer is the int each exchange returns when the printer stays silent. It differs per
// exchange: 6 for lock and status, 0 for cancel, 2 for unlock, 7 for plane and page. fillers is
// how many times the filler was resent before giving up.
TEST_F(Exchange, SilenceSendsFillersUpToEachLimit) {
    struct Case {
        const char* name;
        std::function<int()> run;
        std::string command;
        int fillers;
        int fillerLength;
        int noAnswer;
    };
    // The end-of-plane filler is 7 bytes in the network build and 6 otherwise; every other
    // exchange uses 7.
    const std::vector<Case> cases = {
        {"lock", asInt<LockPrinter>, "LockPrinter?", 4, 7, 6},
        {"status", asInt<Status>, "Status?", 3, 7, 6},
        {"cancel", asInt<CancelJobOK>, "CancelJob?", 4, 7, 0},
        {"unlock", asInt<UnlockPrinter>, "UnlockPrinter?", 3, 7, 2},
        {"end of plane", asInt<EndOfPlane>, "Event=EndofPlane;", 3, kNetBuild ? 7 : 6, 7},
        {"end of page", asInt<EndOfPage>, "Event=EndOfPage;", 3, 7, 7},
    };
    for (const Case& c : cases) {
        link->printer.clearRecord();
        // Both flags are zeroed per case because each case sets them and the next one checks them.
        Flag_communication = 0;
        Flag_CancelJob = 0;
        // Silence for the command; any further default answer would hide a resent command.
        link->printer.script(c.command).silence(2);
        EXPECT_EQ(c.run(), c.noAnswer) << c.name;
        Texts expected = withFillers(c.command, c.fillers, c.fillerLength);
        // The end-of-page exchange sends NumberOfDots=1740; before its event, so that text leads
        // the expected list.
        if (c.command == "Event=EndOfPage;")
            expected.insert(expected.begin(), net("NumberOfDots=1740;"));
        EXPECT_EQ(link->commands(), expected) << c.name;
        // Only the lock exchange leaves the communication flag alone; a silent cancel also
        // marks the job cancelled.
        EXPECT_EQ(Flag_communication, c.command == "LockPrinter?" ? 0 : 1) << c.name;
        EXPECT_EQ(Flag_CancelJob, c.command == "CancelJob?" ? 1 : 0) << c.name;
        // Gives the command an empty script again, so no silence step queued here is left for the
        // rest of the loop.
        link->printer.script(c.command) = vprinter::Script();
    }
}

// A silent lock exchange makes six reads: 0 ms first, 5000 ms for the command, then one per filler
// at 5000 ms (network build) or 1000 ms. Each of the five texts sent (the command and four
// fillers) is followed by one drain, 5 s for the command and 5 or 1 for each filler.
TEST_F(Exchange, TimeOutsPerExchange) {
    link->printer.script("LockPrinter?").silence();
    LockPrinter();
    const long resend = kNetBuild ? 5000 : 1000;
    EXPECT_EQ(link->readTimeoutsMs, (std::vector<long>{0, 5000, resend, resend, resend, resend}));
    EXPECT_EQ(link->drainTimeouts, (std::vector<int>{5, kNetBuild ? 5 : 1, kNetBuild ? 5 : 1, kNetBuild ? 5 : 1,
                                                    kNetBuild ? 5 : 1}));
}

TEST_F(Exchange, AnswerAfterTheLastFillerIsClassified) {
    // Three fillers at 1 s each: the answer lands on the fourth and last read.
    link->printer.script("Status?").after(Millis{3500}, "3004");
    EXPECT_EQ(Status(), PollResult::Error);
    EXPECT_EQ(Flag_communication, 0);
    EXPECT_EQ(link->commands(), withFillers("Status?", 3));
    EXPECT_NE(messages().find("STATE: +cover-open"), std::string::npos);
}

// The 0004 answer is due after Status() has already given up (NoAnswer). Advancing the clock 1 s
// makes it arrive, so the next poll must discard those 4 bytes before sending rather than read
// them as its answer.
TEST_F(Exchange, StaleLateAnswerIsDiscardedBeforeTheNextCommand) {
    link->printer.script("Status?").after(Millis{4500}, "0004");
    EXPECT_EQ(Status(), PollResult::NoAnswer);
    link->clock.advance(Millis{1000});
    link->printer.script("Status?").answer("0003");
    EXPECT_EQ(Status(), PollResult::Ready);
    EXPECT_NE(messages().find("discarded 4 stale answer bytes before the command: 0004"), std::string::npos);
    // The stale 0004 must not be reported as a deleted job.
    EXPECT_EQ(messages().find("STATE:+打印任务已删除"), std::string::npos);
}

// The binary case is built with an explicit length of 13, which keeps the bytes after the embedded
// NUL. Its "ERROR:" follows a newline, so it would start a CUPS line if echoed raw. Leading spaces
// before 0003 still give Ready, while 512 spaces give Other.
TEST_F(Exchange, OversizedUnterminatedOrBinaryAnswersAreReadSafely) {
    struct Case {
        std::string answer;
        PollResult result;
    };
    const std::vector<Case> cases = {
        {"3004" + std::string(600, 'x'), PollResult::Error},  // more than one read's worth, no terminator
        {std::string("\x01\x02\nERROR: x\0\xff", 13), PollResult::Other},
        {"      0003", PollResult::Ready},
        {std::string(512, ' '), PollResult::Other},
    };
    for (const Case& c : cases) {
        clearMessages();
        link->printer.script("Status?").answer(c.answer);
        EXPECT_EQ(Status(), c.result);
        // Nothing from the answer may start a line of its own in the CUPS messages.
        for (const std::string& line : statusLines())
            EXPECT_FALSE(line.starts_with("ERROR:")) << line;
        link->clock.advance(Millis{10});
    }
}

class Lock : public FilterTest {};

// Codes other than the two refusals are retried after 2 s. A refusal (6018, 6245) costs 3 s then 2
// s before the next try. Six refusals give five retries (ten sleeps) plus one final 3 s sleep,
// eleven in all. Six silences give five 2 s sleeps and the result 1. 6244 counts as granted.
TEST_F(Lock, OutcomesAndPacing) {
    struct Case {
        const char* name;
        std::vector<const char*> answers;  // nullptr: silence
        int result;
        int attempts;
        std::vector<unsigned> sleeps;
    };
    // Six answers each, the number of lock attempts before CheckLockPrinter gives up.
    std::vector<const char*> refusals(6, "6018");
    std::vector<const char*> silences(6, nullptr);
    const std::vector<Case> cases = {
        {"granted", {"0002"}, 0, 1, {}},
        {"lift finger", {"6244"}, 0, 1, {}},
        {"other codes retried", {"0001", "0003", "3004", "0002"}, 0, 4, {2 * kSec, 2 * kSec, 2 * kSec}},
        {"six fingerprint refusals",
         refusals,
         1,
         6,
         {3 * kSec, 2 * kSec, 3 * kSec, 2 * kSec, 3 * kSec, 2 * kSec, 3 * kSec, 2 * kSec, 3 * kSec, 2 * kSec, 3 * kSec}},
        {"refusal then granted", {"6245", "0002"}, 0, 2, {3 * kSec, 2 * kSec}},
        {"six silences", silences, 1, 6, {2 * kSec, 2 * kSec, 2 * kSec, 2 * kSec, 2 * kSec}},
    };
    for (const Case& c : cases) {
        reset();
        for (const char* a : c.answers)
            a ? link->printer.script("LockPrinter?").answer(a) : link->printer.script("LockPrinter?").silence();
        EXPECT_EQ(CheckLockPrinter(), c.result) << c.name;
        const Texts cmds = link->commands();
        EXPECT_EQ(std::count(cmds.begin(), cmds.end(), net("LockPrinter?")), c.attempts) << c.name;
        EXPECT_EQ(sleeps(link->pauses), c.sleeps) << c.name;
        EXPECT_EQ(Flag_Lock, c.result == 0 ? 1 : 0) << c.name;
    }
    // Checked after the loop, so the flag reflects the last case, six silences.
    EXPECT_EQ(Flag_communication, 1);
    EXPECT_NE(messages().find("STATE: +打印机连接失败"), std::string::npos);
}

// For 1002 the network build accepts after a single lock. The other build asks Status? and, after
// a 2 s pause, locks again.
TEST_F(Lock, NotLockedAnswerPerBuild) {
    link->printer.script("LockPrinter?").answer("1002");
    EXPECT_EQ(CheckLockPrinter(), 0);
    if (kNetBuild) {
        // net() prefixes "NET." in the network build, as this literal shows.
        EXPECT_EQ(link->commands(), Texts{"NET.LockPrinter?"});
    } else {
        EXPECT_EQ(link->commands(), (Texts{"LockPrinter?", "Status?", "LockPrinter?"}));
        EXPECT_EQ(link->pauses, std::vector<unsigned>{2 * kSec});
    }
}

class StatusPoll : public FilterTest {};

// Error answers are polled again 1 s apart, and 3038 also sets Flag_OOM. 0004 sends CancelJob?,
// and only a confirming 0004 sets Flag_CancelJob. Four silent polls in a row also lead to a
// cancel, with no sleeps between them. An answered error restarts that count: three silences,
// 3004, one silence, then 0003 is six polls, one 1 s sleep and no cancel.
TEST_F(StatusPoll, HoldsCancelsOrReturns) {
    struct Case {
        const char* name;
        std::vector<const char*> status;  // nullptr: silence
        std::vector<const char*> cancel;
        int commandsStatus;
        int commandsCancel;
        int cancelled;
        int oom;
        std::vector<unsigned> sleeps;
    };
    const std::vector<Case> cases = {
        {"ready", {"0003"}, {}, 1, 0, 0, 0, {}},
        {"printing", {"0002"}, {}, 1, 0, 0, 0, {}},
        {"errors hold a second apart", {"3004", "3070", "0001"}, {}, 3, 0, 0, 0, {kSec, kSec}},
        {"memory full", {"3038", "3038", "0001"}, {}, 3, 0, 0, 1, {kSec, kSec}},
        {"deletion confirmed", {"0004"}, {"0004"}, 1, 1, 1, 0, {}},
        {"deletion not confirmed", {"0004", "0003"}, {"0001"}, 2, 1, 0, 0, {}},
        {"four silent polls cancel", {nullptr, nullptr, nullptr, nullptr}, {"0004"}, 4, 1, 1, 0, {}},
        {"silent cancel refused then ready", {nullptr, nullptr, nullptr, nullptr, "0003"}, {"0001"}, 5, 1, 0, 0, {}},
        {"error resets the silence count", {nullptr, nullptr, nullptr, "3004", nullptr, "0003"}, {}, 6, 0, 0, 0, {kSec}},
    };
    for (const Case& c : cases) {
        reset();
        for (const char* a : c.status)
            a ? link->printer.script("Status?").answer(a) : link->printer.script("Status?").silence();
        // Cancel answers are queued separately and consumed only if CancelJob? is actually sent.
        for (const char* a : c.cancel)
            link->printer.script("CancelJob?").answer(a);
        CheckStatus();
        const Texts cmds = link->commands();
        EXPECT_EQ(std::count(cmds.begin(), cmds.end(), net("Status?")), c.commandsStatus) << c.name;
        EXPECT_EQ(std::count(cmds.begin(), cmds.end(), net("CancelJob?")), c.commandsCancel) << c.name;
        EXPECT_EQ(Flag_CancelJob, c.cancelled) << c.name;
        EXPECT_EQ(Flag_OOM, c.oom) << c.name;
        EXPECT_EQ(sleeps(link->pauses), c.sleeps) << c.name;
    }
}

class Unlock : public FilterTest {};

// cancelAfterUnlock = 1 adds CancelJob? after a successful unlock, and its 0001 leaves the job
// uncancelled. 0002 resends the unlock. 0004 cancels, and a confirmed cancel sets the flag. An
// error on an already cancelled job returns 0 with no further commands.
TEST_F(Unlock, OutcomesAndCancelAfterFailedLock) {
    struct Case {
        const char* name;
        int cancelAfterUnlock;
        bool alreadyCancelled;
        std::vector<const char*> unlock;
        std::vector<const char*> cancel;
        int result;
        Texts commands;
        int cancelled;
    };
    const std::vector<Case> cases = {
        {"unlocked", 0, false, {"0003"}, {}, 1, {"UnlockPrinter?"}, 0},
        {"after failed lock", 1, false, {"0003"}, {"0001"}, 1, {"UnlockPrinter?", "CancelJob?"}, 0},
        {"busy then unlocked", 0, false, {"0002", "0003"}, {}, 1, {"UnlockPrinter?", "UnlockPrinter?"}, 0},
        {"deleted and confirmed", 0, false, {"0004"}, {"0004"}, 1, {"UnlockPrinter?", "CancelJob?"}, 1},
        {"error on a cancelled job gives up", 0, true, {"3004"}, {}, 0, {"UnlockPrinter?"}, 1},
    };
    for (const Case& c : cases) {
        reset();
        // Preset per case, because the last case needs an already cancelled job and the others
        // need none.
        Flag_CancelJob = c.alreadyCancelled ? 1 : 0;
        for (const char* a : c.unlock)
            link->printer.script("UnlockPrinter?").answer(a);
        for (const char* a : c.cancel)
            link->printer.script("CancelJob?").answer(a);
        EXPECT_EQ(CheckUnlockPrinter(c.cancelAfterUnlock), c.result) << c.name;
        Texts expected;
        for (const auto& t : c.commands)
            expected.push_back(net(t));
        EXPECT_EQ(link->commands(), expected) << c.name;
        EXPECT_EQ(Flag_CancelJob, c.cancelled) << c.name;
    }
}

// Eight silences are scripted but only four unlocks go out. The silent cancel after them marks the
// job cancelled, and the call still returns 1.
TEST_F(Unlock, FourSilencesThenCancelNoAnswerCancelsJob) {
    link->printer.script("UnlockPrinter?").silence(8);
    link->printer.script("CancelJob?").silence();
    EXPECT_EQ(CheckUnlockPrinter(0), 1);
    EXPECT_EQ(Flag_CancelJob, 1);
    EXPECT_EQ(Flag_communication, 1);
    const Texts cmds = link->commands();
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), net("UnlockPrinter?")), 4);
}

class JobStart : public FilterTest {};

// resolutionChoice 3 appears as StartOfJob3, and CUPS_USER as HostName with two leading
// backslashes.
TEST_F(JobStart, SixCommandsWithUserAndResolution) {
    setenv("CUPS_USER", "alice", 1);
    resolutionChoice = 3;
    StartOfJob();
    EXPECT_EQ(link->commands(), (Texts{net("OSVersion=Linux;"), net("Event=StartOfJob3;"),
                                      net("HostName=\\\\alice;"), net("ExtendArea=0;"), net("IgnorePaper=0;"),
                                      net("AutoContinue=0;")}));
    // The network build paces each of the six commands with one sleep_time pause; the other build
    // does not pause.
    EXPECT_EQ(link->pauses, std::vector<unsigned>(kNetBuild ? 6 : 0, sleep_time));
    EndOfJob();
    EXPECT_EQ(link->commands().back(), net("Event=EndOfJob;"));
}

}  // namespace
