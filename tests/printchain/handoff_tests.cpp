// The hand-off channel over real System V IPC. Run inside a private IPC namespace
// (unshare --ipc), so key 102 here is never the host's.
#include "handoff.h"
#include "handoff_test_support.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Prefix of every diagnostic line the channel writes to stderr; the expected messages below begin
// with it.
const char* const TAG = "DEBUG:[test]";

// Reads the current count of one semaphore in the global set semid, as set up by initsender.
int semValue(int index)
{
    return semctl(semid, index, GETVAL);
}

// Views the attached segment as its struct, so tests can read and overwrite the indices and slots
// directly.
HandoffSegment* seg()
{
    return reinterpret_cast<HandoffSegment*>(shm_send_receve);
}

// Each n gives a distinct path within MAX_PATH_LEN, so order and slot contents can be checked per
// path.
std::string pagePath(int n)
{
    return "/opt/velqor/tb7350dn/bin/tmp/printfiles/outredelsejbg" + std::to_string(n) + ".jbg";
}

// Maps a null result to "<null>" so it never compares equal to an empty string and shows up in
// failure messages.
std::string received(const char* value)
{
    return value == nullptr ? std::string("<null>") : std::string(value);
}

class IpcNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Outside a private namespace the fixed key could reach real objects on the host, so the
        // tests skip instead.
        if (!handofftest::inPrivateIpcNamespace())
            GTEST_SKIP() << "run under unshare --ipc";
    }
};

class HandoffInit : public IpcNamespaceTest {};

class HandoffChannel : public IpcNamespaceTest {
protected:
    void SetUp() override
    {
        IpcNamespaceTest::SetUp();
        // GTEST_SKIP in the base SetUp only returns from that function; without this check the IPC
        // objects would still be created.
        if (IsSkipped())
            return;
        // Removes leftovers so initsender creates the set with fresh initial counts.
        handofftest::removeHandoffObjects();
        ASSERT_EQ(initsender(&semid, &shmid, TAG), 1);
    }
    void TearDown() override
    {
        if (!IsSkipped())
            handofftest::removeHandoffObjects();
    }
};

TEST_F(HandoffInit, ReceiverWithoutSetFailsAndCreatesNothing)
{
    handofftest::removeHandoffObjects();
    int set = -1;
    int segment = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(initreceiver(&set, &segment, TAG), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    // errno 2 is ENOENT: the receiver only opens the existing set and segment, and the next two
    // checks show it creates neither.
    EXPECT_NE(err.find("DEBUG:[test] semget(opensem) error, the errno=2"), std::string::npos) << err;
    EXPECT_NE(err.find("DEBUG:[test] the sem get error, errno = 2"), std::string::npos) << err;
    EXPECT_EQ(semget(HANDOFF_KEY, 0, 0), -1);
    EXPECT_EQ(shmget(HANDOFF_KEY, 0, 0), -1);
}

TEST_F(HandoffInit, SenderSetsInitialValuesAndReceiverChangesNothing)
{
    handofftest::removeHandoffObjects();
    ASSERT_EQ(initsender(&semid, &shmid, TAG), 1);
    // Values right after initsender: the first semaphore holds one free unit per ring slot; the
    // others start at 0 or 1 as listed.
    const int expected[HANDOFF_NSEMS] = {RING_SLOTS, 0, 1, 1, 0, 1, 0};
    for (int i = 0; i < HANDOFF_NSEMS; ++i)
        EXPECT_EQ(semValue(i), expected[i]) << "semaphore " << i;
    // Sent before the receiver attaches, so the ready count of 1 checked below shows initreceiver
    // resets no values.
    ASSERT_EQ(produce(semid, "2", KIND_COPIES, TAG), 0);

    int set = -1;
    int segment = -1;
    ASSERT_EQ(initreceiver(&set, &segment, TAG), 1);
    EXPECT_EQ(set, semid);
    EXPECT_EQ(segment, shmid);
    EXPECT_EQ(semValue(SEM_COPIES_READY), 1);
    EXPECT_EQ(received(consume(set, KIND_COPIES, TAG)), "2");
    handofftest::removeHandoffObjects();
}

TEST_F(HandoffChannel, RingUsesSlotsOneToNinetyEightThenZero)
{
    // Slot of the n-th path written and read: 1..98, 0, 1.
    for (int n = 1; n <= 100; ++n) {
        // The write index advances before writing, so the first path goes to slot 1; with
        // RING_SLOTS at 99, path 99 goes to slot 0 and path 100 to slot 1.
        const int slot = n % RING_SLOTS;
        const std::string path = pagePath(n);
        ASSERT_EQ(produce(semid, path.c_str(), KIND_FILEPATH, TAG), 0);
        EXPECT_EQ(seg()->writeIndex, slot) << "path " << n;
        EXPECT_STREQ(seg()->slots[slot], path.c_str());
        EXPECT_EQ(received(consume(semid, KIND_FILEPATH, TAG)), path);
        EXPECT_EQ(seg()->readIndex, slot);
        EXPECT_EQ(seg()->slots[slot][0], '\0') << "slot is cleared after reading";
    }
    // The ring uses only slots 0..RING_SLOTS−1, so the last buffer slot is never written.
    EXPECT_EQ(seg()->slots[N_BUFFER - 1][0], '\0');
}

TEST_F(HandoffChannel, ProducerStaysWithinTheRing)
{
    // 99 unread paths fill the ring: no free unit is left for a 100th, which would have had
    // to overwrite the unread first one.
    for (int n = 1; n <= RING_SLOTS; ++n)
        ASSERT_EQ(produce(semid, pagePath(n).c_str(), KIND_FILEPATH, TAG), 0);
    // Every free unit is taken; a 100th produce would block in its wait, so it is not called here.
    EXPECT_EQ(semValue(SEM_PATH_FREE), 0);
    EXPECT_EQ(semValue(SEM_PATH_READY), RING_SLOTS);
    for (int n = 1; n <= RING_SLOTS; ++n)
        ASSERT_EQ(received(consume(semid, KIND_FILEPATH, TAG)), pagePath(n));
    EXPECT_EQ(semValue(SEM_PATH_FREE), RING_SLOTS);
}

TEST_F(HandoffChannel, PathLengthIsBoundedBySlot)
{
    const std::string longest(MAX_PATH_LEN, 'a');
    // A path of exactly MAX_PATH_LEN characters still fits its slot and comes back whole.
    ASSERT_EQ(produce(semid, longest.c_str(), KIND_FILEPATH, TAG), 0);
    EXPECT_EQ(received(consume(semid, KIND_FILEPATH, TAG)), longest);

    const std::string tooLong(MAX_PATH_LEN + 1, 'b');
    testing::internal::CaptureStderr();
    // The oversized path is refused before any semaphore or slot is touched: counts keep their
    // start values, the write index stays at slot 1 from the accepted path, and slot 2, where it
    // would have gone, stays empty.
    EXPECT_EQ(produce(semid, tooLong.c_str(), KIND_FILEPATH, TAG), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("DEBUG:[test] the file path is too long (70 bytes, a slot holds 69)"), std::string::npos) << err;
    EXPECT_EQ(semValue(SEM_PATH_FREE), RING_SLOTS);
    EXPECT_EQ(semValue(SEM_PATH_READY), 0);
    EXPECT_EQ(seg()->writeIndex, 1);
    EXPECT_EQ(seg()->slots[2][0], '\0');
    EXPECT_EQ(seg()->slots[2 + 1][0], '\0') << "nothing spilled into the next slot";
}

// Any user can write the segment: indices outside the ring restart it at slot 0 instead of
// leading outside the slots, a slot without its NUL is cut to the buffer, and its text never
// begins a message line of its own.
TEST_F(HandoffChannel, SlotsWrittenByAnyoneStayInBoundsAndLineSafe)
{
    // Indices below 0, at or past RING_SLOTS, and at both int32 extremes all lead produce and
    // consume to slot 0.
    for (const std::int32_t index : {-1, -1000000, 99, 1000000, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(index);
        seg()->writeIndex = index;
        ASSERT_EQ(produce(semid, pagePath(1).c_str(), KIND_FILEPATH, TAG), 0);
        EXPECT_EQ(seg()->writeIndex, 0);
        // The slot is refilled with no NUL anywhere and text starting with a newline, so the read
        // must stop at MAX_PATH_LEN on its own.
        std::memset(seg()->slots[0], 'x', BUFSIZE);  // overwritten, without a NUL
        std::memcpy(seg()->slots[0], "\nPPD: *DefaultX: Y\n", 19);
        seg()->readIndex = index;
        testing::internal::CaptureStderr();
        const std::string got = received(consume(semid, KIND_FILEPATH, TAG));
        const std::string err = testing::internal::GetCapturedStderr();
        // 19 bytes of text followed by MAX_PATH_LEN − 19 'x' bytes: the value comes back cut at
        // the slot's limit.
        EXPECT_EQ(got, "\nPPD: *DefaultX: Y\n" + std::string(MAX_PATH_LEN - 19, 'x'));
        EXPECT_EQ(seg()->readIndex, 0);
        // The log shows each newline as '.', so no stderr line begins with the slot's text.
        EXPECT_NE(err.find("DEBUG:[test] the receive consumer file name = .PPD: *DefaultX: Y.xxx"), std::string::npos)
            << err;
        EXPECT_EQ(err.find("\nPPD:"), std::string::npos) << err;
    }
}

TEST_F(HandoffChannel, UselessNumbersReadEmptyAndProducerCanSendAgain)
{
    struct Case {
        int kind;
        const char* sent;
        const char* read;
    };
    // Copies and page size keep only a positive leading number: "12x" reads "12", while 0,
    // non-digits, empty text, a leading space and a value too large all read "".
    const Case cases[] = {
        {KIND_COPIES, "0", ""},   {KIND_COPIES, "abc", ""},  {KIND_COPIES, "", ""},
        {KIND_COPIES, "3", "3"},  {KIND_COPIES, "12x", "12"}, {KIND_COPIES, " 5", ""},
        {KIND_PAGESIZE, "0", ""}, {KIND_PAGESIZE, "9", "9"},  {KIND_COPIES, "99999999999", ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(produce(semid, c.sent, c.kind, TAG), 0) << c.sent;
        EXPECT_EQ(received(consume(semid, c.kind, TAG)), c.read) << "kind " << c.kind << " sent '" << c.sent << "'";
        const int freeSem = c.kind == KIND_COPIES ? SEM_COPIES_FREE : SEM_SIZE_FREE;
        // freeSem + 1 is the ready semaphore of the same kind; a useless value still hands back
        // its free unit and uses up its ready one.
        EXPECT_EQ(semValue(freeSem), 1) << "producer may send again";
        EXPECT_EQ(semValue(freeSem + 1), 0) << "a second read would wait for a new value";
    }
}

TEST_F(HandoffChannel, UselessPathReadsEmptyAndStaysInTheRing)
{
    // Each case starts from fresh objects, so the useless path lands in slot 1 and a real path
    // follows it in slot 2.
    for (const char* useless : {" ", "0", ""}) {
        SCOPED_TRACE(std::string("path '") + useless + "'");
        handofftest::removeHandoffObjects();
        ASSERT_EQ(initsender(&semid, &shmid, TAG), 1);
        ASSERT_EQ(produce(semid, useless, KIND_FILEPATH, TAG), 0);
        ASSERT_EQ(produce(semid, pagePath(1).c_str(), KIND_FILEPATH, TAG), 0);
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Each attempt returns "" without advancing the read index or taking a ready unit, and
            // releases the lock, so the real path behind it is not reached.
            EXPECT_EQ(received(consume(semid, KIND_FILEPATH, TAG)), "");
            EXPECT_EQ(seg()->readIndex, 0);
            EXPECT_EQ(semValue(SEM_PATH_FREE), RING_SLOTS - 2);
            EXPECT_EQ(semValue(SEM_PATH_READY), 2);
            EXPECT_EQ(semValue(SEM_LOCK), 1);
        }
        // The useless text stays unread in its slot.
        EXPECT_STREQ(seg()->slots[1], useless);
    }
}

TEST_F(HandoffChannel, UselessPathOnFullRingDoesNotBlock)
{
    // The useless path fills slot 1 and the real paths fill the rest, so no free unit is left.
    ASSERT_EQ(produce(semid, " ", KIND_FILEPATH, TAG), 0);
    for (int n = 2; n <= RING_SLOTS; ++n)
        ASSERT_EQ(produce(semid, pagePath(n).c_str(), KIND_FILEPATH, TAG), 0);
    ASSERT_EQ(semValue(SEM_PATH_FREE), 0);
    // Reading the useless path returns at once on the full ring and gives back no free unit.
    EXPECT_EQ(received(consume(semid, KIND_FILEPATH, TAG)), "");
    EXPECT_EQ(semValue(SEM_PATH_FREE), 0);
    EXPECT_EQ(semValue(SEM_PATH_READY), RING_SLOTS);
}

TEST_F(HandoffChannel, UnknownKindDoesNothing)
{
    // Kind 4 is none of the known kinds: produce returns it unchanged, consume returns null, and
    // no count or field moves.
    EXPECT_EQ(produce(semid, "7", 4, TAG), 4);
    EXPECT_EQ(consume(semid, 4, TAG), nullptr);
    const int expected[HANDOFF_NSEMS] = {RING_SLOTS, 0, 1, 1, 0, 1, 0};
    for (int i = 0; i < HANDOFF_NSEMS; ++i)
        EXPECT_EQ(semValue(i), expected[i]) << "semaphore " << i;
    EXPECT_EQ(seg()->copies, 0);
    EXPECT_EQ(seg()->pageSize, 0);
}

TEST_F(HandoffChannel, RemovedSetGivesNoValue)
{
    const int set = semid;
    // With the set removed, both calls fail in their first wait and give nothing.
    ASSERT_EQ(deleteSem(set), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(consume(set, KIND_COPIES, TAG), nullptr);
    EXPECT_EQ(produce(set, "1", KIND_COPIES, TAG), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("semop(waitSem) error"), std::string::npos) << err;
}

// ---- Interrupted waits -------------------------------------------------------------------

void onSignal(int) {}

// Sends SIGUSR1 to the calling thread until the blocking call under test returns.
class Interrupter {
public:
    Interrupter() : target_(pthread_self())
    {
        struct sigaction sa {};
        // SIGUSR1 would end the process by default; the empty handler makes it only interrupt the
        // blocking wait.
        sa.sa_handler = onSignal;
        sa.sa_flags = SA_RESTART; // semop is interrupted even so
        sigemptyset(&sa.sa_mask);
        sigaction(SIGUSR1, &sa, &previous_);
        // Signals every 20 ms while the call is blocked; the destructor joins this thread before
        // restoring the old handler, so each signal sent meets onSignal.
        thread_ = std::thread([this] {
            while (!done_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (!done_)
                    pthread_kill(target_, SIGUSR1);
            }
        });
    }
    ~Interrupter()
    {
        done_ = true;
        thread_.join();
        sigaction(SIGUSR1, &previous_, nullptr);
    }

private:
    // The constructing thread, which is the one that then blocks in the call under test.
    pthread_t target_;
    struct sigaction previous_ {};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST_F(HandoffChannel, InterruptedWaitsGiveNoValueAndKeepCounts)
{
    struct Case {
        const char* name;
        bool holdLock;      // the test holds the segment lock, so the lock wait blocks
        bool fillRing;      // the producer's free wait blocks
        bool consumer;
        int kind;
    };
    const Case cases[] = {
        {"consume waiting for copies", false, false, true, KIND_COPIES},
        {"consume waiting for a path", false, false, true, KIND_FILEPATH},
        {"consume waiting for the lock", true, false, true, KIND_FILEPATH},
        {"produce waiting for a free slot", false, true, false, KIND_FILEPATH},
        {"produce waiting for the lock", true, false, false, KIND_COPIES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handofftest::removeHandoffObjects();
        ASSERT_EQ(initsender(&semid, &shmid, TAG), 1);
        // With every free unit taken, produce blocks in its wait for a free slot.
        if (c.fillRing) {
            for (int n = 1; n <= RING_SLOTS; ++n)
                ASSERT_EQ(produce(semid, pagePath(n).c_str(), KIND_FILEPATH, TAG), 0);
        }
        // A ready path lets the consumer pass its wait for a path and block on the held lock.
        if (c.holdLock && c.consumer) {
            ASSERT_EQ(produce(semid, pagePath(1).c_str(), KIND_FILEPATH, TAG), 0);
        }
        // Counts are taken before the test takes the lock and compared after it gives it back, so
        // any unit the interrupted call took or gave shows up as a difference.
        std::vector<int> before;
        for (int i = 0; i < HANDOFF_NSEMS; ++i)
            before.push_back(semValue(i));
        if (c.holdLock) {
            ASSERT_EQ(waitSem(semid, SEM_LOCK, TAG), 0);
        }

        testing::internal::CaptureStderr();
        {
            Interrupter interrupter;
            if (c.consumer)
                EXPECT_EQ(consume(semid, c.kind, TAG), nullptr);
            else
                EXPECT_EQ(produce(semid, "/tmp/x.jbg", c.kind, TAG), -1);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        // errno 4 is EINTR: the wait ended by the signal, and the call gave up instead of
        // retrying.
        EXPECT_NE(err.find("semop(waitSem) error, the errno=4"), std::string::npos) << err;

        if (c.holdLock) {
            ASSERT_EQ(sigSem(semid, SEM_LOCK, TAG), 0);
        }
        for (int i = 0; i < HANDOFF_NSEMS; ++i)
            EXPECT_EQ(semValue(i), before[i]) << "semaphore " << i;
        if (c.holdLock && c.consumer) {
            // The interrupted consume took nothing, so the path it was waiting on is still
            // delivered.
            EXPECT_EQ(received(consume(semid, KIND_FILEPATH, TAG)), pagePath(1)) << "value kept for next receive";
        }
    }
}

// ---- Two processes -------------------------------------------------------------------------

TEST_F(HandoffChannel, TwoProcessesExchange500PathsInOrder)
{
    // 500 paths is far more than the 99 slots, so the producer keeps blocking on free units and
    // the ring wraps many times across the two processes.
    constexpr int PAGES = 500;
    int lines[2];
    ASSERT_EQ(pipe(lines), 0);
    // Flushes stdio before fork, so buffered output is not written twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The filter's side: attach as receiver, take the copies, then paths until the end.
        close(lines[0]);
        int set = -1;
        int segment = -1;
        if (initreceiver(&set, &segment, TAG) != 1)
            _exit(2);
        FILE* out = fdopen(lines[1], "w");
        const char* copies = nullptr;
        // Null (an interrupted wait) and "" (a useless value) are retried until real copies
        // arrive.
        while (copies == nullptr || copies[0] == '\0')
            copies = consume(set, KIND_COPIES, TAG);
        std::fprintf(out, "copies=%s\n", copies);
        for (;;) {
            const char* path = consume(set, KIND_FILEPATH, TAG);
            if (path == nullptr || path[0] == '\0')
                continue;
            std::fprintf(out, "%s\n", path);
            if (std::strcmp(path, CONVERT_END) == 0)
                break;
        }
        std::fclose(out);
        // _exit leaves the child without running gtest teardown or atexit handlers inherited from
        // the parent.
        _exit(0);
    }
    // The parent closes its copy of the write end, or the read loop below would never see end of
    // file after the child closes its own.
    close(lines[1]);
    EXPECT_EQ(produce(semid, "2", KIND_COPIES, TAG), 0);
    // The parent reads only after producing everything, so the child's roughly 30 KB of lines must
    // fit in the pipe; otherwise the child blocks writing, stops consuming, and the parent blocks
    // on a full ring.
    for (int n = 1; n <= PAGES; ++n)
        ASSERT_EQ(produce(semid, pagePath(n).c_str(), KIND_FILEPATH, TAG), 0);
    EXPECT_EQ(produce(semid, CONVERT_END, KIND_FILEPATH, TAG), 0);

    std::string got;
    char chunk[4096];
    for (ssize_t n; (n = read(lines[0], chunk, sizeof chunk)) > 0;)
        got.append(chunk, static_cast<std::size_t>(n));
    close(lines[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::string expected = "copies=2\n";
    for (int n = 1; n <= PAGES; ++n)
        expected += pagePath(n) + "\n";
    expected += std::string(CONVERT_END) + "\n";
    // Copies first, then all 500 paths in the order sent, then the end marker.
    EXPECT_EQ(got, expected);
}

} // namespace
