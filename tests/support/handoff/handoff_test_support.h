// Shared by the tests that use the real hand-off channel: key 102 is the host's real channel,
// so these tests only touch it in an IPC namespace of their own.
#pragma once

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "handoff.h"

namespace handofftest {

// True when this process has another IPC namespace than its parent (ctest, in the host's).
inline bool inPrivateIpcNamespace()
{
    struct stat self {};
    struct stat parent {};
    return stat("/proc/self/ns/ipc", &self) == 0 &&
           stat(("/proc/" + std::to_string(getppid()) + "/ns/ipc").c_str(), &parent) == 0 &&
           self.st_ino != parent.st_ino;
}

// Detaches this process and removes the semaphore set and the segment, whoever made them.
inline void removeHandoffObjects()
{
    if (shm_send_receve != nullptr)
        unlinkshm();
    const int set = semget(HANDOFF_KEY, 0, 0);
    if (set != -1)
        semctl(set, 0, IPC_RMID);
    const int segment = shmget(HANDOFF_KEY, 0, 0);
    if (segment != -1)
        shmctl(segment, IPC_RMID, nullptr);
}

}  // namespace handofftest
