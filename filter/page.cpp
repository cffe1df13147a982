// Page header, plane transfer in counted packages, end of plane and end of page.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pagefeed.h"

namespace {

// Indexed by resolutionChoice, 0 to 3. StartPageHeader uses index 2 for any value outside that
// range.
constexpr const char* kResolutionCommands[] = {
    "Resolution=600x600;", "Resolution=1200x600;", "Resolution=300x300;", "Resolution=200x200;"};

constexpr const char* kMediaA4 = "MediaSize=na_a4_210x297mm;";
constexpr const char* kMediaB5 = "MediaSize=na_b5_182x257mm;";
constexpr const char* kMedia16K = "MediaSize=na_c16k_195x270mm;";
// A custom size from markedPageSize with exactly this name is also sent as the 16K paper.
constexpr const char* kCustom16KName = "Custom.595.28x841.89";

// The names must match exactly, case included. Any other name, such as "Letter", falls back to the
// A4 command.
const char* mediaSizeCommand(const char* paperName) {
    if (std::strcmp(paperName, "A4") == 0)
        return kMediaA4;
    if (std::strcmp(paperName, "B5") == 0)
        return kMediaB5;
    if (std::strcmp(paperName, "C16K") == 0 || std::strcmp(paperName, kCustom16KName) == 0)
        return kMedia16K;
    return kMediaA4;
}

// Width or height command, or only the flush and drain of the step for papers without one.
void sendGeometryCommand(const char* key, bool known, int value) {
    char command[64];
    if (known) {
        std::snprintf(command, sizeof command, "RasterObject.%s=%d;", key, value);
        sendCommand(command, command);
        return;
    }
    linkFlush();
    const int status = linkDrain(kDrainTimeout);
    debugLog("RasterObject.%s (none for this paper) send return of status= %d", key, status);
    if (kNetBuild)
        linkPause(sleep_time);
}

// Holds one set of log texts and the data command head per plane, so sendPlane runs the same loop
// for black and red. Each format must take the arguments sendPlane passes: shortRead two longs,
// packageLog one long and sentLog one int.
struct PlaneTexts {
    const char* start;
    const char* head;          // "" or "(Red)"
    const char* noMemory;
    const char* shortRead;
    const char* packageHead;   // command head, count follows
    const char* packageLog;
    const char* shortWrite;
    const char* sentLog;
};

constexpr PlaneTexts kBlackTexts = {
    "(black)start send black jbig!", "", "Sorry, not enough memory available(2)!",
    "read !=JbigData_Read, error! fred_num=%ld; JbigData_Read=%ld;", "RasterObject.Data#",
    "RasterObject.Data#%ld=...", "write !=JbigData_Read, error", "Send JBIG Data,Package %d"};
constexpr PlaneTexts kRedTexts = {
    "(Red)start send red jbig!", "(Red)", "(Red)Sorry, not enough memory available!",
    "(Red)read !=RedJbigData_Read, error! fred_num=%ld; JbigData_Read=%ld;", "RasterObject.RedData#",
    "(Red)RasterObject.RedData#%ld=", "(Red)write !=RedJbigData_Read, error", "(Red)Send Red JBIG Data,Package %d"};

// Ends a plane or a page: the exchange and its classification.
EndResult endExchange(const ExchangeParams& params, const char* logHead) {
    // Any answered code whose level is not JobDeleted counts as Accepted, an Error level included.
    // pollExchange also sets Flag_communication.
    char answer[kAnswerSize + 1];
    unsigned code = 0;
    if (!pollExchange(params, answer, &code))
        return EndResult::NoAnswer;
    debugLog("%s_TKL_Response_strs=%u;", logHead, code);
    return Response_status_lever(code) == StatusLevel::JobDeleted ? EndResult::JobDeleted : EndResult::Accepted;
}

// Answers the printer's deletion with a cancel exchange. When the cancel is not confirmed, nothing
// is flagged and the caller's job goes on.
void confirmDeletion(const char* head) {
    debugLog("%s--CancelJob for received CancelJob;", head);
    const CancelResult result = CancelJobOK();
    debugLog("%s--CancelJobOK;", head);
    if (result == CancelResult::Cancelled) {
        debugLog("OKFlag=%d;", 0);
        Flag_CancelJob = 1;
    }
}

// Opens a plane file: never through a symbolic link, never blocking on a FIFO, and only a
// regular file, so that nothing but a page file in the spool reaches the printer. nullptr when
// it cannot be opened; one that is there but no regular file also sets the job's error.
FILE* openPlane(const char* path, long* length) {
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, which falls through to the error below so
    // that it is reported. Any other failure, such as a missing file, returns nullptr quietly.
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno != ELOOP)
        return nullptr;
    struct stat st{};
    // fstat checks the object actually opened rather than the path a second time. It also gives
    // the length used for the package count.
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        *length = static_cast<long>(st.st_size);
        // On success the stream owns the descriptor; when fdopen fails, the descriptor is closed
        // here.
        FILE* file = fdopen(fd, "rb");
        if (!file)
            close(fd);
        return file;
    }
    if (fd >= 0)
        close(fd);
    debugLog("%s is no regular file (a link, FIFO or device): not sent", path);
    jobError = std::string("The page file ") + path + " is not a regular file; the job ends without it";
    return nullptr;
}

}  // namespace

void StartPageHeader(const char* copies, const char* paperName) {
    statusLine("DEBUG:*************************************\n");
    debugLog("StartPageHeader() entry.");
    // For example, resolutionChoice 7 sends Resolution=300x300;, and the geometry lookup below
    // also gets 2, so the two agree.
    const int choice = resolutionChoice >= 0 && resolutionChoice <= 3 ? resolutionChoice : 2;
    sendCommand(kResolutionCommands[choice], kResolutionCommands[choice]);
    const char* media = mediaSizeCommand(paperName);
    sendCommand(media, media);
    sendCommand("MediaType=plain;", "MediaType=plain;");
    sendCommand("MediaInputTrayCheck=auto;", "MediaInputTrayCheck=auto;");
    char command[128];
    // The copies text goes in unchecked, and snprintf cuts it to fit 128 bytes.
    std::snprintf(command, sizeof command, "Copies=%s;", copies);
    sendCommand(command, command);
    sendCommand("PrintMode=TRUE;", "PrintMode=TRUE;");
    sendCommand("Sides=OneSided;", "Sides=OneSided;");
    sendCommand("Origin.Top=+50;", "Origin.Top=+50;");
    sendCommand("Origin.Left=+50;", "Origin.Left=+50;");
    sendCommand("RasterObject.Compression=JBIG;", "RasterObject.Compression=JBIG;");
    int width = 0;
    int height = 0;
    // When the paper has no geometry, neither command is sent; only the flush and drain happen.
    const bool known = rasterGeometry(paperName, choice, &width, &height);
    sendGeometryCommand("Width", known, width);
    sendGeometryCommand("Height", known, height);
    sendCommand("RasterObject.Planes=000000,1P0000;", "RasterObject.Planes=000000,1P0000;");
    sendCommand("RasterObject.BitsPerPixel=1;", "RasterObject.BitsPerPixel=1;");
    debugLog("StartPageHeader() leave.\n\n");
}

int sendPlane(const char* path, Plane plane) {
    const PlaneTexts& t = plane == Plane::Black ? kBlackTexts : kRedTexts;
    debugLog("**************************************");
    debugLog("%s", t.start);
    long length = 0;
    FILE* file = openPlane(path, &length);
    if (!file)
        return -1;
    // For 70000 bytes, full is 2 and last is 4464, giving packages of 32768, 32768 and 4464. For
    // an exact multiple such as 65536, the third package is empty but is still sent as a
    // zero-length data command. An empty file sends one such package.
    const long full = length / static_cast<long>(kPackageSize);
    const long last = length % static_cast<long>(kPackageSize);
    debugLog("%sJbigDataLenth=%ld", t.head, length);
    debugLog("%sPackageNum=%ld", t.head, full + 1);
    debugLog("%sLast_PackageSize=%ld", t.head, last);

    for (long j = 0; j <= full; ++j) {
        const long packageSize = j < full ? static_cast<long>(kPackageSize) : last;
        if (j == full)
            debugLog(plane == Plane::Black ? "Full_PackageNum=%ld;" : "(Red)Last_Package i=%ld;", j);
        // One byte more than the package keeps an empty last package a real allocation.
        char* data = static_cast<char*>(std::malloc(static_cast<std::size_t>(packageSize) + 1));
        if (!data) {
            debugLog("%s", t.noMemory);
            std::fclose(file);
            return -2;
        }
        debugLog(plane == Plane::Black ? "JbigData_Read:malloc(%ld)" : "(Red)malloc(JbigData_Read),JbigData_Read=%ld;",
                 packageSize);
        // A short read, such as from a file that shrank after fstat, ends the plane with -2 before
        // anything of this package is written.
        const std::size_t got = std::fread(data, 1, static_cast<std::size_t>(packageSize), file);
        if (got != static_cast<std::size_t>(packageSize)) {
            debugLog(t.shortRead, static_cast<long>(got), packageSize);
            std::free(data);
            std::fclose(file);
            return -2;
        }
        // The head and count, with the build's prefix, go onto the link unflushed, and the raw
        // bytes follow directly. EndOfCmd then closes the command.
        writeCommand("%s%ld=", t.packageHead, packageSize);
        debugLog(t.packageLog, packageSize);
        // A zero-length package writes nothing and matches a got of 0, so it passes.
        if (linkWrite(data, got) != got) {
            debugLog("%s", t.shortWrite);
            std::free(data);
            std::fclose(file);
            return -2;
        }
        // In the network build only, waits 150 ms (five times sleep_time) after each black
        // package. Red packages go on at once.
        if (kNetBuild && plane == Plane::Black)
            linkPause(kBlackPackagePause);
        EndOfCmd();
        debugLog(t.sentLog, static_cast<int>(j + 1));
        std::free(data);
    }
    std::fclose(file);
    return 0;
}

EndResult EndOfPlane() {
    debugLog("EndofPlane;");
    return endExchange(kEndOfPlaneExchange, "Event=EndofPlane;");
}

// There is no retry. A missing answer is only logged, with a fixed count of 1, and the job goes
// on. An accepted end needs nothing more.
void CheckEndofPlane() {
    debugLog("CheckEndofPlane() entry.");
    const EndResult result = EndOfPlane();
    if (kNetBuild)
        linkPause(sleep_time);
    if (result == EndResult::NoAnswer)
        debugLog("send EndofPlane can not receive data and send 3 [_] times:%d;", 1);
    else if (result == EndResult::JobDeleted)
        confirmDeletion("EndofPlane");
}

EndResult EndOfPage() {
    // Sent as an answerless command, with the same value, before every end of page.
    sendCommand("NumberOfDots=1740;", "NumberOfDots=1740;");
    debugLog("EndOfPage;");
    return endExchange(kEndOfPageExchange, "EndOfPage?");
}

// Handles the result as CheckEndofPlane does, except that the network pause comes after the
// deletion handling rather than before it.
void CheckEndOfPage() {
    const EndResult result = EndOfPage();
    if (result == EndResult::NoAnswer)
        debugLog("send EndOfPage can not receive data and send 3 [_] times:%d;", 1);
    else if (result == EndResult::JobDeleted)
        confirmDeletion("EndOfPage");
    if (kNetBuild)
        linkPause(sleep_time);
}
