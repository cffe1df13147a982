// Hand-off channel between the converter (pagepack, producer) and the filter (pagefeed,
// consumer): one System V semaphore set of seven semaphores and one shared segment. The
// converter hands over the copy count, the page size and the path of each finished
// black-plane file; the filter reads them in order.
//
// Two kinds of channel share this layout and these operations:
//   - the fixed channel under key 102, which every job of the machine would meet: kept for a
//     converter that knows only it, one job at a time;
//   - a job channel: private objects (IPC_PRIVATE, mode 0600) that one converter makes for its
//     job, with a private page folder, and names to its filter in one line on the pipe CUPS
//     puts between them (its standard output, the filter's standard input). Jobs running at
//     once never meet.
//
// Every operation takes a tag as its last argument and writes it at the head of each message
// line (messages.h, so a capture of the filter's messages sees them too); the filter passes its
// debug tag so that the lines reach the CUPS log as debug lines; a null tag keeps the operation
// quiet (a caller's retries). A wait writes out the lines kept so far before it blocks.
//
// Not thread-safe: the module state below is process-wide, as the filter and converter are
// single-threaded processes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// ---- Keys, sizes, semaphores, kinds -------------------------------------------------------

inline constexpr key_t HANDOFF_KEY = 102;   // semaphore set and segment
inline constexpr int HANDOFF_NSEMS = 7;
inline constexpr int BUFSIZE = 70;          // one path slot, NUL included
inline constexpr int N_BUFFER = 100;        // path slots in the segment
inline constexpr int RING_SLOTS = 99;       // slots the ring turns over (1..98, 0); slot 99 is never used
inline constexpr int MAX_PATH_LEN = BUFSIZE - 1;

// Semaphore indices.
inline constexpr int SEM_PATH_FREE = 0;      // free path slots, starts at RING_SLOTS
inline constexpr int SEM_PATH_READY = 1;     // paths ready to read
inline constexpr int SEM_LOCK = 2;           // lock over the whole segment
inline constexpr int SEM_COPIES_FREE = 3;
inline constexpr int SEM_COPIES_READY = 4;
inline constexpr int SEM_SIZE_FREE = 5;
inline constexpr int SEM_SIZE_READY = 6;

// Message kinds for produce/consume.
inline constexpr int KIND_PAGESIZE = 1;
inline constexpr int KIND_COPIES = 2;
inline constexpr int KIND_FILEPATH = 3;

// The texts that end a job's page announcements (sent with KIND_FILEPATH): all pages
// converted, or the converter failed (the pages announced before it are still the job's).
inline constexpr const char* CONVERT_END = "convert-end";
inline constexpr const char* CONVERT_FAILED = "convert-failed";

// Segment layout, native byte order.
struct HandoffSegment {
    std::int32_t writeIndex;            // slot last written by the producer
    std::int32_t readIndex;             // slot last read by the consumer
    std::int32_t copies;                // 0 = no value
    std::int32_t pageSize;              // 0 = no value
    char slots[N_BUFFER][BUFSIZE];      // NUL-terminated paths, all zero when empty
};
static_assert(sizeof(HandoffSegment) == 7016);
inline constexpr std::size_t HANDOFF_SHM_SIZE = sizeof(HandoffSegment);

// ---- Process-wide state -------------------------------------------------------------------

extern int semid;                 // semaphore set identifier
extern int shmid;                 // segment identifier
extern char* shm_send_receve;     // attached segment, nullptr when not attached
extern char buffer[BUFSIZE];      // every receive writes its result here

// ---- Semaphore and segment primitives -----------------------------------------------------

// Create or open the set (IPC_CREAT, 0666). Result: identifier, or -1.
int createsem(key_t key, int count, const char* tag);
// Open an existing set. Result: identifier, or -1 (creates nothing).
int opensem(key_t key, const char* tag);
// SETVAL. Result: 1, or -1.
int setsem(int set, int index, int value, const char* tag);
// Take one unit, blocking. Result: 0, or -1 (EINTR when a signal arrived, EIDRM when the
// set was removed, ...); the unit is not taken on -1.
int waitSem(int set, int index, const char* tag);
// Give one unit. Result: 0, or -1.
int sigSem(int set, int index, const char* tag);
// Create or open the segment (IPC_CREAT, 0666). Result: identifier, or -1.
int createshm(key_t key, std::size_t size, const char* tag);
// IPC_RMID of the set / segment; shmdt of an address / of shm_send_receve.
// Result: the system call's result (0 or -1 with errno).
int deleteSem(int set);
int deleteshm(int segment);
// Whether this process's user made the set / segment: another user's object under the key is
// not a job's own and is never removed.
bool semMadeHere(int set);
bool shmMadeHere(int segment);
int unLinkShm(const void* address);
int unlinkshm();

// Every blocking wait of this process asks the guard, a few times a second, whether to go on
// waiting; when it says no, the wait gives up (-1, errno ECANCELED). No guard: waits block
// until a unit comes, a signal arrives or the set is removed. The filter stops waiting for a
// converter that has ended, the converter for a filter that has ended.
using WaitGuard = bool (*)();
void setWaitGuard(WaitGuard guard);

// ---- Channel operations -------------------------------------------------------------------

// Producer's initialisation: create or open both objects, set all seven semaphores and clear
// the segment. Fills *semId and *shmId and attaches shm_send_receve.
// Result: 1 ok, -1 set not had, -2 segment not had, -3 segment not attached.
int initsender(int* semId, int* shmId, const char* tag);

// Consumer's attachment: open the existing set, create or open the segment and attach it;
// changes nothing. Result as initsender; -1 when no set exists (then nothing is created).
// Both refuse a set with fewer than HANDOFF_NSEMS semaphores (-1, errno EINVAL).
int initreceiver(int* semId, int* shmId, const char* tag);

// A job channel: the converter's initialisation, as initsender but on new private objects
// (IPC_PRIVATE, mode 0600) that no other job can find. Result as initsender.
int initJobSender(int* semId, int* shmId, const char* tag);

// The filter's attachment to the job channel its converter named: the set and segment must be
// private objects of this user with the channel's size; then the segment is attached and
// nothing is changed. Result as initreceiver (-1 set not usable, -2 segment not usable, -3 not
// attached), errno set.
int attachJobChannel(int semId, int shmId, const char* tag);

// The line the converter writes on its standard output to name its job channel:
// "velqor-handoff 1 SEMID SHMID FOLDER\n", FOLDER the job's page folder ending with '/'.
struct JobChannel {
    int semId = -1;
    int shmId = -1;
    std::string folder;
};
inline constexpr std::size_t JOB_CHANNEL_LINE_MAX = 512;
std::string jobChannelLine(const JobChannel& channel);
// Parses one line (without its newline); false for anything else, the channel unchanged.
bool parseJobChannelLine(const std::string& line, JobChannel* channel);

// Paths sent and not yet received (the value of SEM_PATH_READY), without waiting; -1 on error.
int pathsReady(int set);

// Producer's send of one value of the given kind; blocks while the kind's field (or the
// ring) is full. Kinds 1 and 2 store the text's leading decimal digits (0 if none).
// Result: 0 sent; -1 not sent (a wait failed or was interrupted, a signal failed, or a path
// longer than MAX_PATH_LEN bytes was refused); any other kind returns the kind unchanged.
int produce(int set, const char* text, int kind, const char* tag);

// The store step of produce, called with the lock held. Other kinds: nothing.
void produce_send(const char* text, int kind, const char* tag);

// Consumer's receive of one value of the given kind; blocks until one is ready.
// Result:
//   buffer holding the value    - a value was taken;
//   buffer holding ""           - a useless value (copies or page size 0; an empty or
//                                 one-character path, which stays in the ring and is read
//                                 again by the next receive, the counts unchanged);
//   nullptr                     - a wait failed or was interrupted (EINTR); nothing was
//                                 taken and the counts are as before; or kind is unknown.
// The caller asks again after "" or nullptr.
char* consume(int set, int kind, const char* tag);

// The fetch step of consume, called with the lock held. Result: buffer.
char* consume_receive(int set, int kind, const char* tag);
