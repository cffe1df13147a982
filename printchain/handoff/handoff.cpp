#include "handoff.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

#include "messages.h"

int semid = -1;
int shmid = -1;
char* shm_send_receve = nullptr;
char buffer[BUFSIZE];

namespace {

constexpr int IPC_MODE = 0666;
constexpr int JOB_IPC_MODE = 0600;
constexpr const char* JOB_CHANNEL_WORD = "velqor-handoff";
constexpr int JOB_CHANNEL_VERSION = 1;
constexpr timespec WAIT_SLICE{0, 200'000'000};

WaitGuard waitGuard = nullptr;

// The caller defines semctl's argument (sys/sem.h does not).
union semun {
    int val;
    semid_ds* buf;
    unsigned short* array;
};
constexpr std::size_t LINE_SIZE = 2048;

// A message line of an operation; a null tag keeps the operation quiet.
__attribute__((format(printf, 2, 3))) void say(const char* tag, const char* format, ...)
{
    if (tag == nullptr)
        return;
    char line[LINE_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    statusLine("%s", line);
}

struct KindSems {
    int free;
    int ready;
};

bool kindSems(int kind, KindSems* sems)
{
    switch (kind) {
    case KIND_PAGESIZE: *sems = {SEM_SIZE_FREE, SEM_SIZE_READY}; return true;
    case KIND_COPIES: *sems = {SEM_COPIES_FREE, SEM_COPIES_READY}; return true;
    case KIND_FILEPATH: *sems = {SEM_PATH_FREE, SEM_PATH_READY}; return true;
    default: return false;
    }
}

HandoffSegment* segment()
{
    return reinterpret_cast<HandoffSegment*>(shm_send_receve);
}

// The ring turns over slots 1, 2, ..., 98, 0, 1, ... An index outside the ring (the segment
// is writable by any user) restarts it at 0 rather than leading outside the slots.
std::int32_t nextSlot(std::int32_t index)
{
    return index < 0 || index >= RING_SLOTS - 1 ? 0 : index + 1;
}

// A field of the segment, read exactly once: any user can write the segment meanwhile.
std::int32_t readOnce(const std::int32_t& field)
{
    return *static_cast<const volatile std::int32_t*>(&field);
}

std::int32_t previousSlot(std::int32_t index)
{
    return index <= 0 ? RING_SLOTS - 1 : index - 1;
}

// The text's leading decimal digits, 0 when there are none or they do not fit.
std::int32_t leadingNumber(const char* text)
{
    const char* end = text;
    while (*end >= '0' && *end <= '9')
        ++end;
    std::int32_t value = 0;
    if (std::from_chars(text, end, value).ec != std::errc{})
        return 0;
    return value;
}

int semop1(int set, int index, short delta)
{
    sembuf op{};
    op.sem_num = static_cast<unsigned short>(index);
    op.sem_op = delta;
    op.sem_flg = 0;
    return semop(set, &op, 1);
}

// Takes one unit; with a guard, in slices between which the guard may end the wait.
int takeUnit(int set, int index)
{
    if (waitGuard == nullptr)
        return semop1(set, index, -1);
    sembuf op{};
    op.sem_num = static_cast<unsigned short>(index);
    op.sem_op = -1;
    for (;;) {
        if (semtimedop(set, &op, 1, &WAIT_SLICE) == 0)
            return 0;
        if (errno != EAGAIN)
            return -1;
        if (!waitGuard()) {
            errno = ECANCELED;
            return -1;
        }
    }
}

// Attaches the segment as shm_send_receve, dropping an earlier attachment of this process.
bool attach(int segmentId)
{
    void* address = shmat(segmentId, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1))
        return false;
    if (shm_send_receve != nullptr)
        shmdt(shm_send_receve);
    shm_send_receve = static_cast<char*>(address);
    return true;
}

// Writes the failure line; errno stays the failure's, for the caller.
void reportInitFailure(const char* tag, const char* what)
{
    const int err = errno;
    say(tag, "%s the %s error, errno = %d, reason:%s", tag, what, err, std::strerror(err));
    errno = err;
}

// A set under the key with fewer semaphores than the channel's is not the channel (another
// program's): every wait on it would fail.
bool holdsChannelSems(int set)
{
    semid_ds info{};
    semun arg{};
    arg.buf = &info;
    if (semctl(set, 0, IPC_STAT, arg) == -1)
        return false;
    if (info.sem_nsems >= static_cast<unsigned long>(HANDOFF_NSEMS))
        return true;
    errno = EINVAL;
    return false;
}

// Sets up both objects for the side given; initsender and initreceiver differ in how the set
// is had and whether the channel is reset, initJobSender in making new private objects.
int attachChannel(int* semId, int* shmId, bool asSender, key_t key, const char* tag)
{
    const bool job = key == IPC_PRIVATE;
    int set = -1;
    if (job)
        set = semget(IPC_PRIVATE, HANDOFF_NSEMS, IPC_CREAT | JOB_IPC_MODE);
    else
        set = asSender ? createsem(key, HANDOFF_NSEMS, tag) : opensem(key, tag);
    if (set == -1 || !holdsChannelSems(set)) {
        reportInitFailure(tag, "sem get");
        return -1;
    }
    *semId = set;
    if (asSender) {
        // The free-slot count is the ring's 99 slots (not the segment's 100), so a producer
        // running ahead never writes into a slot that has not been read yet.
        setsem(set, SEM_PATH_FREE, RING_SLOTS, tag);
        setsem(set, SEM_PATH_READY, 0, tag);
        setsem(set, SEM_COPIES_FREE, 1, tag);
        setsem(set, SEM_COPIES_READY, 0, tag);
        setsem(set, SEM_SIZE_FREE, 1, tag);
        setsem(set, SEM_SIZE_READY, 0, tag);
        setsem(set, SEM_LOCK, 1, tag);
    }
    const int seg = job ? shmget(IPC_PRIVATE, HANDOFF_SHM_SIZE, IPC_CREAT | JOB_IPC_MODE)
                        : createshm(key, HANDOFF_SHM_SIZE, tag);
    if (seg == -1) {
        reportInitFailure(tag, "shm get");
        return -2;
    }
    *shmId = seg;
    if (!attach(seg)) {
        reportInitFailure(tag, "shmat");
        return -3;
    }
    if (asSender)
        std::memset(shm_send_receve, 0, HANDOFF_SHM_SIZE);
    return 1;
}

void clearBuffer()
{
    std::memset(buffer, 0, sizeof buffer);
}

// Kinds 1 and 2: the number in the field, taken once; 0 is a useless value.
char* receiveNumber(std::int32_t* field, const char* valueMessage, const char* uselessMessage,
                    const char* tag)
{
    if (tag != nullptr)
        statusLine(valueMessage, tag, static_cast<int>(*field));
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(*field));
    if (*field != 0) {
        *field = 0;
        return buffer;
    }
    if (tag != nullptr)
        statusLine(uselessMessage, tag);
    clearBuffer();
    return buffer;
}

} // namespace

int createsem(key_t key, int count, const char* tag)
{
    const int id = semget(key, count, IPC_CREAT | IPC_MODE);
    if (id == -1) {
        const int err = errno;
        say(tag, "%s semget(createsem) error, the errno=%d, the info: %s", tag, err, std::strerror(err));
    }
    return id;
}

int opensem(key_t key, const char* tag)
{
    const int id = semget(key, 0, IPC_MODE);
    if (id == -1) {
        const int err = errno;
        say(tag, "%s semget(opensem) error, the errno=%d, the info: %s", tag, err, std::strerror(err));
    }
    return id;
}

int setsem(int set, int index, int value, const char* tag)
{
    if (semctl(set, index, SETVAL, value) == -1) {
        const int err = errno;
        say(tag, "%s semctl(setsem) error, the errno=%d, the info: %s", tag, err, std::strerror(err));
        return -1;
    }
    return 1;
}

int waitSem(int set, int index, const char* tag)
{
    flushMessages(); // the wait may be long: what was said so far goes out first
    if (takeUnit(set, index) == -1) {
        const int err = errno;
        say(tag, "%s semop(waitSem) error, the errno=%d, the info: %s", tag, err, std::strerror(err));
        errno = err;
        return -1;
    }
    return 0;
}

int sigSem(int set, int index, const char* tag)
{
    if (semop1(set, index, 1) == -1) {
        const int err = errno;
        say(tag, "%s semop(sigSem) error, the errno=%d, the info: %s", tag, err, std::strerror(err));
        errno = err;
        return -1;
    }
    return 0;
}

int createshm(key_t key, std::size_t size, const char* tag)
{
    const int id = shmget(key, size, IPC_CREAT | IPC_MODE);
    if (id == -1) {
        const int err = errno;
        say(tag, "%s shmget(createshm) error, the errno=%d, the info: %s", tag, err, std::strerror(err));
    }
    return id;
}

int deleteSem(int set)
{
    return semctl(set, 0, IPC_RMID);
}

int deleteshm(int segmentId)
{
    return shmctl(segmentId, IPC_RMID, nullptr);
}

bool semMadeHere(int set)
{
    semid_ds info{};
    semun arg{};
    arg.buf = &info;
    return semctl(set, 0, IPC_STAT, arg) == 0 && info.sem_perm.cuid == geteuid();
}

bool shmMadeHere(int segmentId)
{
    shmid_ds info{};
    return shmctl(segmentId, IPC_STAT, &info) == 0 && info.shm_perm.cuid == geteuid();
}

int unLinkShm(const void* address)
{
    return shmdt(address);
}

int unlinkshm()
{
    const int result = unLinkShm(shm_send_receve);
    if (result == 0)
        shm_send_receve = nullptr;
    return result;
}

int initsender(int* semId, int* shmId, const char* tag)
{
    return attachChannel(semId, shmId, true, HANDOFF_KEY, tag);
}

int initreceiver(int* semId, int* shmId, const char* tag)
{
    return attachChannel(semId, shmId, false, HANDOFF_KEY, tag);
}

int initJobSender(int* semId, int* shmId, const char* tag)
{
    const int result = attachChannel(semId, shmId, true, IPC_PRIVATE, tag);
    // A half-made channel is nobody's: it goes at once.
    if (result == -2 || result == -3)
        deleteSem(*semId);
    if (result == -3)
        deleteshm(*shmId);
    return result;
}

void setWaitGuard(WaitGuard guard)
{
    waitGuard = guard;
}

int attachJobChannel(int semId, int shmId, const char* tag)
{
    // Only a private object of this user, never one under a key that anyone can find: the line
    // naming it comes from outside this process.
    const auto ownPrivate = [](const ipc_perm& perm) {
        return perm.__key == IPC_PRIVATE && perm.cuid == geteuid() && perm.uid == geteuid() &&
               (perm.mode & 0777) == JOB_IPC_MODE;
    };
    semid_ds setInfo{};
    semun arg{};
    arg.buf = &setInfo;
    const bool setUsable = semctl(semId, 0, IPC_STAT, arg) == 0;
    if (!setUsable || !ownPrivate(setInfo.sem_perm) || setInfo.sem_nsems != static_cast<unsigned long>(HANDOFF_NSEMS)) {
        if (setUsable)
            errno = EINVAL;
        reportInitFailure(tag, "sem get");
        return -1;
    }
    shmid_ds segInfo{};
    const bool segmentUsable = shmctl(shmId, IPC_STAT, &segInfo) == 0;
    if (!segmentUsable || !ownPrivate(segInfo.shm_perm) || segInfo.shm_segsz != HANDOFF_SHM_SIZE) {
        if (segmentUsable)
            errno = EINVAL;
        reportInitFailure(tag, "shm get");
        return -2;
    }
    if (!attach(shmId)) {
        reportInitFailure(tag, "shmat");
        return -3;
    }
    return 1;
}

std::string jobChannelLine(const JobChannel& channel)
{
    return std::string(JOB_CHANNEL_WORD) + " " + std::to_string(JOB_CHANNEL_VERSION) + " " +
           std::to_string(channel.semId) + " " + std::to_string(channel.shmId) + " " + channel.folder + "\n";
}

bool parseJobChannelLine(const std::string& line, JobChannel* channel)
{
    std::istringstream in(line);
    std::string word;
    int version = 0;
    JobChannel parsed;
    if (!(in >> word >> version >> parsed.semId >> parsed.shmId >> parsed.folder) || word != JOB_CHANNEL_WORD ||
        version != JOB_CHANNEL_VERSION || parsed.semId < 0 || parsed.shmId < 0)
        return false;
    std::string rest;
    if (in >> rest)
        return false;
    // An absolute folder path of its own, nothing that climbs out of where it names.
    if (parsed.folder.front() != '/' || parsed.folder.back() != '/' || parsed.folder.find("/../") != std::string::npos ||
        parsed.folder.find("/./") != std::string::npos)
        return false;
    *channel = parsed;
    return true;
}

int pathsReady(int set)
{
    return semctl(set, SEM_PATH_READY, GETVAL);
}

int produce(int set, const char* text, int kind, const char* tag)
{
    KindSems sems{};
    if (!kindSems(kind, &sems))
        return kind;
    if (text == nullptr)
        text = "";
    switch (kind) {
    case KIND_PAGESIZE: say(tag, "%s write size = %s, to the shared memroy:", tag, text); break;
    case KIND_COPIES: say(tag, "%s write copies = %s, to the shared memroy:", tag, text); break;
    default: say(tag, "%s write filepth = %s, to the shared memroy:", tag, text); break;
    }
    if (kind == KIND_FILEPATH && std::strlen(text) > static_cast<std::size_t>(MAX_PATH_LEN)) {
        say(tag, "%s the file path is too long (%zu bytes, a slot holds %d), not sent: %s", tag,
                     std::strlen(text), MAX_PATH_LEN, text);
        return -1;
    }
    if (waitSem(set, sems.free, tag) == -1)
        return -1;
    if (waitSem(set, SEM_LOCK, tag) == -1) {
        sigSem(set, sems.free, tag); // give back the unit taken above
        return -1;
    }
    produce_send(text, kind, tag);
    sigSem(set, SEM_LOCK, tag);
    return sigSem(set, sems.ready, tag);
}

void produce_send(const char* text, int kind, const char* tag)
{
    HandoffSegment* shm = segment();
    switch (kind) {
    case KIND_PAGESIZE:
        shm->pageSize = leadingNumber(text);
        say(tag, "%s the shme pagesize=%s", tag, text);
        break;
    case KIND_COPIES:
        shm->copies = leadingNumber(text);
        say(tag, "%s the shme copies=%s", tag, text);
        break;
    case KIND_FILEPATH: {
        const std::int32_t index = nextSlot(readOnce(shm->writeIndex));
        shm->writeIndex = index;
        char* slot = shm->slots[index];
        std::memset(slot, 0, BUFSIZE);
        std::strncpy(slot, text, MAX_PATH_LEN);
        say(tag, "%s the shme fileConvert=%s", tag, text);
        break;
    }
    default:
        break;
    }
}

char* consume(int set, int kind, const char* tag)
{
    KindSems sems{};
    if (!kindSems(kind, &sems))
        return nullptr;
    if (waitSem(set, sems.ready, tag) == -1)
        return nullptr;
    if (waitSem(set, SEM_LOCK, tag) == -1) {
        sigSem(set, sems.ready, tag); // the value stays for the next receive
        return nullptr;
    }
    char* value = consume_receive(set, kind, tag);
    sigSem(set, SEM_LOCK, tag);
    // A useless path went back to the ring with its ready unit; its slot is still taken.
    const bool pathReturned = kind == KIND_FILEPATH && value[0] == '\0';
    if (!pathReturned)
        sigSem(set, sems.free, tag);
    return value;
}

char* consume_receive(int set, int kind, const char* tag)
{
    HandoffSegment* shm = segment();
    switch (kind) {
    case KIND_COPIES:
        return receiveNumber(&shm->copies, "%s the receive consumer copies = %d",
                             "%s get the useless value, return the goods to the store", tag);
    case KIND_PAGESIZE:
        return receiveNumber(&shm->pageSize, "%s the receive consumer size = %d",
                             "%s consumer get the useless value, return the goods to the store", tag);
    case KIND_FILEPATH: {
        // The slot's text is cut to the buffer and shown line-safe: any user can write it.
        const std::int32_t index = nextSlot(readOnce(shm->readIndex));
        shm->readIndex = index;
        char* slot = shm->slots[index];
        std::memcpy(buffer, slot, BUFSIZE);
        buffer[BUFSIZE - 1] = '\0';
        say(tag, "%s the receive consumer file name = %s", tag, lineSafe(buffer).c_str());
        if (std::strlen(buffer) > 1) {
            std::memset(slot, 0, BUFSIZE);
            return buffer;
        }
        // Useless: leave the entry where it is, to be read again by the next receive. Its
        // ready unit goes back here; consume keeps the free unit it would otherwise give.
        // (Taking a free unit back here instead would block for good on a full ring.)
        say(tag, "%s get the useless value, return the goods to the store", tag);
        shm->readIndex = previousSlot(index);
        sigSem(set, SEM_PATH_READY, tag);
        clearBuffer();
        return buffer;
    }
    default:
        clearBuffer();
        return buffer;
    }
}
