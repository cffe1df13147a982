// The job's hand-off channel and its converter. CUPS starts the converter beside the filter,
// its standard output on the filter's standard input. A converter that makes its job a channel
// of its own names it there in its first line; one that knows only the fixed channel (key 102)
// writes nothing there. Either way the end of that pipe says that the converter has ended, so
// that a converter that dies never leaves the job waiting.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "handoff.h"
#include "pagefeed.h"

std::string jobFolder = kSpoolDir;
bool ownChannel = false;

namespace {

constexpr int kWatchSliceMs = 200;
constexpr int kRemoveTries = 3;

bool watching = false;    // standard input is the converter's pipe
bool stopped = false;     // and its end has been read
bool lineDone = false;    // the first line is complete (or too long to be one)
bool named = false;       // and it named a job channel
std::string firstLine;
JobChannel channel;

// Takes what the converter wrote, waiting at most timeoutMs for it. After its first line the
// converter writes nothing; anything more is dropped.
void takeConverterOutput(int timeoutMs) {
    if (!watching || stopped)
        return;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, timeoutMs) <= 0)
        return;
    char bytes[JOB_CHANNEL_LINE_MAX];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        stopped = true;
        return;
    }
    for (ssize_t i = 0; i < n && !lineDone; ++i) {
        if (bytes[i] == '\n' || firstLine.size() >= JOB_CHANNEL_LINE_MAX) {
            lineDone = true;
            named = parseJobChannelLine(firstLine, &channel);
        } else {
            firstLine += bytes[i];
        }
    }
}

bool converterStillThere() {
    takeConverterOutput(0);
    return !stopped;
}

// A converter that knows only the fixed channel has started: this user's set under the key,
// and its marker in the fixed spool folder.
bool fixedChannelStarted() {
    const int set = semget(HANDOFF_KEY, 0, 0);
    if (set < 0 || !semMadeHere(set))
        return false;
    struct stat st{};
    return stat(kConverterMarker, &st) == 0;
}

bool fixedChannelExists() {
    const int set = semget(HANDOFF_KEY, 0, 0);
    return set >= 0 && semMadeHere(set);
}

// The named folder must be one folder of this user directly inside the queue's spool folder.
bool usableFolder(const std::string& folder) {
    const std::string spool = kSpoolDir;
    if (folder.size() <= spool.size() + 1 || folder.compare(0, spool.size(), spool) != 0)
        return false;
    if (folder.find('/', spool.size()) != folder.size() - 1)
        return false;
    struct stat st{};
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// Every file of the job's folder, then the folder. The converter may add a file while it is
// being emptied (it is being cancelled too): a few tries.
void removeJobFolder(const std::string& folder) {
    for (int tries = 0; tries < kRemoveTries; ++tries) {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return;
        DIR* dir = fdopendir(fd);
        if (!dir) {
            close(fd);
            return;
        }
        while (const dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                unlinkat(fd, entry->d_name, 0);
        closedir(dir);
        if (rmdir(folder.c_str()) == 0 || errno != ENOTEMPTY)
            return;
    }
    debugLog(" could not remove the job folder %s: %s", folder.c_str(), std::strerror(errno));
}

void removeNamedObjects() {
    if (semMadeHere(channel.semId))
        deleteSem(channel.semId);
    if (shmMadeHere(channel.shmId))
        deleteshm(channel.shmId);
}

}  // namespace

void watchConverter() {
    struct stat st{};
    watching = fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    if (watching) {
        fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        setWaitGuard(converterStillThere);
    }
}

bool converterStopped() {
    takeConverterOutput(0);
    return stopped;
}

ChannelFound findChannel() {
    if (!watching)
        return ChannelFound::Fixed;
    for (;;) {
        flushMessages();
        takeConverterOutput(kWatchSliceMs);
        checkTermination();
        if (named)
            return ChannelFound::Job;
        if (fixedChannelStarted())
            return ChannelFound::Fixed;
        if (stopped)
            return fixedChannelExists() ? ChannelFound::Fixed : ChannelFound::None;
    }
}

bool attachOwnChannel() {
    if (!usableFolder(channel.folder)) {
        debugLog(" the converter named a folder that is not a job folder of this queue: %s",
                 lineSafe(channel.folder.c_str()).c_str());
        return false;
    }
    // From here on the job's objects and folder are this job's to remove, attached or not.
    ownChannel = true;
    jobFolder = channel.folder;
    if (attachJobChannel(channel.semId, channel.shmId, debuginfo) != 1)
        return false;
    semid = channel.semId;
    shmid = channel.shmId;
    debugLog(" job channel semid=%d shmid=%d folder=%s", semid, shmid, jobFolder.c_str());
    return true;
}

void removeJobChannel() {
    if (!ownChannel && watching && !named) {
        // Stopped before attaching: the converter may have named its channel meanwhile.
        takeConverterOutput(0);
        if (named && usableFolder(channel.folder)) {
            ownChannel = true;
            jobFolder = channel.folder;
        }
    }
    if (!ownChannel)
        return;
    removeNamedObjects();
    removeJobFolder(jobFolder);
}
