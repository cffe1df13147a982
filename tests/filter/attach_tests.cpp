// The filter's attachment to the hand-off channel over real System V IPC, with the printer
// link's clock: its pauses between tries cost no time. CTest runs this in an IPC namespace of its
// own (unshare --ipc), so key 102 here is never the host's.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "handoff.h"
#include "handoff_test_support.h"
#include "virtual_link.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr unsigned kTryPause = 500000;

// Makes an object under the channel's key as another user, as an attacker on the machine would.
void asNobody(const std::function<bool()>& make) {
    const pid_t child = fork();
    if (child == 0)
        _exit(setresgid(kNobody, kNobody, kNobody) == 0 && setresuid(kNobody, kNobody, kNobody) == 0 && make() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Goes away when the link has paused a given number of times: the other program ended.
struct ClearingLink : VirtualLink {
    std::size_t clearAfter = 0;
    void pause(unsigned microseconds) override {
        VirtualLink::pause(microseconds);
        if (pauses.size() == clearAfter)
            handofftest::removeHandoffObjects();
    }
};

class Attach : public FilterTest {
protected:
    void SetUp() override {
        if (!handofftest::inPrivateIpcNamespace())
            GTEST_SKIP() << "run under unshare --ipc";
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to act as another user";
        FilterTest::SetUp();
        handofftest::removeHandoffObjects();
        semid = shmid = -1;
        jobError.clear();
    }
    void TearDown() override {
        if (IsSkipped())
            return;
        handofftest::removeHandoffObjects();
        FilterTest::TearDown();
    }
    std::size_t lines() {
        const std::string text = messages();
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
};

struct Foreign {
    const char* name;
    std::function<bool()> make;
    const char* object;
};

const Foreign kForeignObjects[] = {
    {"a segment too small for the channel",
     [] { return shmget(HANDOFF_KEY, 100, IPC_CREAT | IPC_EXCL | 0666) != -1; }, "shared memory segment"},
    {"a semaphore set of one semaphore",
     [] { return semget(HANDOFF_KEY, 1, IPC_CREAT | IPC_EXCL | 0666) != -1; }, "semaphore set"},
};

// Twenty tries, 500 ms apart, quiet after the first; then the reason for the queue, and the
// job's clean-up removes what the filter made but never the other user's object.
TEST_F(Attach, ForeignObjectUnderTheKeyIsTriedForABoundedTime) {
    for (const Foreign& foreign : kForeignObjects) {
        SCOPED_TRACE(foreign.name);
        handofftest::removeHandoffObjects();
        semid = shmid = -1;
        jobError.clear();
        reset();
        clearMessages();
        asNobody(foreign.make);

        EXPECT_FALSE(attachHandoff());
        EXPECT_EQ(link->pauses, std::vector<unsigned>(19, kTryPause));
        EXPECT_NE(jobError.find(std::string("its ") + foreign.object + " is not usable"), std::string::npos)
            << jobError;
        EXPECT_LE(lines(), 8u) << messages();

        removeHandoff();
        const int left = std::string(foreign.object) == "semaphore set" ? semget(HANDOFF_KEY, 0, 0)
                                                                         : shmget(HANDOFF_KEY, 0, 0);
        EXPECT_NE(left, -1) << "the other user's object stays";
        EXPECT_EQ(std::string(foreign.object) == "semaphore set" ? shmget(HANDOFF_KEY, 0, 0) : semget(HANDOFF_KEY, 0, 0),
                  -1)
            << "what the filter made itself goes";
    }
}

// Once the other program's object is gone, the next try attaches.
TEST_F(Attach, AttachesOnceTheKeyIsFree) {
    ClearingLink clearing;
    clearing.clearAfter = 3;
    printerLink = &clearing;
    asNobody(kForeignObjects[0].make);
    EXPECT_TRUE(attachHandoff());
    EXPECT_EQ(clearing.pauses, std::vector<unsigned>(3, kTryPause));
    EXPECT_TRUE(jobError.empty());
    EXPECT_NE(shm_send_receve, nullptr);
}

// The converter's channel (or none yet) attaches at once, without a pause.
TEST_F(Attach, ChannelOrNoObjectAttachesAtOnce) {
    EXPECT_TRUE(attachHandoff());
    EXPECT_TRUE(link->pauses.empty());
    unlinkshm();
    EXPECT_TRUE(attachHandoff());
    EXPECT_TRUE(link->pauses.empty());
    EXPECT_TRUE(jobError.empty());
}

}  // namespace
