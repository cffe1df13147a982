// pagefeed: the last filter of the TB7350DN queues. Process-wide job state, constants and the
// operations of each concern; one source file per concern:
//   settings.cpp   entry arguments, options, PPD, job settings
//   status.cpp     printer status vocabulary (response codes -> CUPS status lines, levels)
//   messages.h     status and debug lines on standard error, written in bursts (printchain/)
//   exchange.cpp   TKL framing, the printer link and the back-channel exchange
//   handshake.cpp  lock, job start, status poll, cancel, job end, unlock
//   page.cpp       page header, plane transfer, end of plane / page
//   cancel.cpp     signals, cancellation, print log, spool scan filter
//   pageloop.cpp   the page loop, also the printer application's
//   channel.cpp    which hand-off channel the job has, and whether its converter still runs
//   driver.cpp     the job driver
// The USB build and the network build ("NET." prefix and pauses) come from the same sources,
// chosen by VELQOR_NET_BUILD.
#pragma once

#include <cups/cups.h>
#include <cups/ppd.h>
#include <dirent.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "jobformat.h"
#include "messages.h"
#include "printchain/paths.h"

#ifndef VELQOR_NET_BUILD
#define VELQOR_NET_BUILD 0
#endif

inline constexpr bool kNetBuild = VELQOR_NET_BUILD != 0;

// ---- Names and places ---------------------------------------------------------------------

inline constexpr const char* kCommandPrefix = kNetBuild ? "NET." : "";
inline constexpr const char* kSpoolDir = printchain::paths::queue(kNetBuild).spoolDir;
inline constexpr const char* kConverterMarker = printchain::paths::queue(kNetBuild).converterMarker;
inline constexpr const char* kPrintLogPath = printchain::paths::queue(kNetBuild).printLog;
using printchain::paths::kBlackPlaneName;
using printchain::paths::kPlaneSuffix;
using printchain::paths::kRedPlaneName;

// ---- Timing and sizes ---------------------------------------------------------------------

inline constexpr unsigned sleep_time = 30000;                  // µs, network build's pause
inline constexpr unsigned kBlackPackagePause = 5 * sleep_time; // network build, per black package
inline constexpr unsigned kOneSecond = 1000000;
inline constexpr unsigned kHalfSecond = 500000;
inline constexpr std::size_t kAnswerSize = 512;
inline constexpr std::size_t kPackageSize = 32768;
inline constexpr std::size_t kStdoutBufferSize = 2 * kPackageSize;  // a package, its head and end
inline constexpr std::size_t kMessageLineSize = 2048;
inline constexpr int kDrainTimeout = 1;      // s
inline constexpr int kLockDrainTimeout = 5;  // s

// ---- Job flags and settings (process-wide) ------------------------------------------------

extern int Flag_Lock;
extern int Flag_CancelJob;
extern int Flag_OOM;
extern int Flag_communication;
extern int printPage;
extern std::uint32_t PageInc;

extern ppd_file_t* ppd;
extern ppd_size_t* size;
extern char media_type[64];
extern char WatermarkOptions[64];
extern int waterMark;
extern char ColorMode[64];
extern int isColor;
extern char resolution[64];
extern int resolutionChoice;  // 0 600x600, 1 1200x600, 2 300x300, 3 200x200

extern const char* PrinterName;
extern const char* JobID;
extern char Copies[64];
extern int num_options;
extern cups_option_t* options;

// ---- settings.cpp -------------------------------------------------------------------------

inline constexpr int kMinArguments = 6;
inline constexpr int kSettingsOk = -1;
// Start-up steps 3 to 8: arguments, option lists, PPD, page size, job settings. Returns
// kSettingsOk to go on, else the exit status: 0 for an unparseable option text, 1 (the CUPS
// convention for a failed filter) after an "ERROR:" line for bad arguments or a bad PPD.
int readJobSettings(int argc, char* argv[]);
// Job settings from the marked PPD choices, and the resolution rule.
void deriveJobSettings();
// The marked page size. libcups names every custom size just "Custom"; it is renamed
// "Custom.WIDTHxHEIGHT" (points, as the job asked for it) so the page header can tell them apart.
ppd_size_t* markedPageSize(ppd_file_t* file);

// ---- status.cpp ---------------------------------------------------------------------------

// The level of a response code, on which the command logic branches.
enum class StatusLevel : int { Other = 0, Printing = 2, Ready = 3, Error = 5, JobDeleted = 6, MemoryFull = 7 };

void Response_status(unsigned code);
StatusLevel Response_status_lever(unsigned code);
void ClearStatus();
int splitCmds(const char* text);
// The response code of an answer: its first blank-delimited token, cut to 4 characters, read
// as a decimal number (0 when it does not begin with a digit).
unsigned responseCode(const char* answer);

// ---- exchange.cpp: the printer link seam --------------------------------------------------

// Everything the filter does with the printer and with time. Production writes standard
// output and uses the CUPS side and back channels; tests put a virtual printer behind it.
struct PrinterLink {
    virtual ~PrinterLink() = default;
    virtual std::size_t write(const void* data, std::size_t length) = 0;  // buffered
    virtual int flush() = 0;                                              // 0 ok, -1 error
    virtual int drain(int timeoutSeconds) = 0;                            // side-channel status
    // Up to length bytes of answer; timeoutSeconds 0 only takes what is already there.
    // Result: bytes read, 0 or -1 when nothing came.
    virtual long read(char* data, std::size_t length, double timeoutSeconds) = 0;
    virtual void pause(unsigned microseconds) = 0;
};
PrinterLink& cupsPrinterLink();
extern PrinterLink* printerLink;

// SIGTERM only records the request; every wait of the filter returns within a bounded time,
// and these checks then run the cancellation from the main flow.
extern volatile sig_atomic_t terminationRequested;
void checkTermination();
// A link's pause: other signals only interrupt the sleep, SIGTERM ends it.
void sleepUnlessTerminated(unsigned microseconds);

// Link operations with the termination check.
std::size_t linkWrite(const void* data, std::size_t length);
int linkFlush();
int linkDrain(int timeoutSeconds);
long linkRead(char* data, std::size_t length, double timeoutSeconds);
void linkPause(unsigned microseconds);

// Formats a command with the build's prefix onto the link (not flushed).
void writeCommand(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A command without answer: write, flush, drain (1 s), log "<debugText> send return of
// status= %d", and the network build's pause. Returns the drain status.
int sendCommand(const char* command, const char* debugText);
void EndOfCmd();
int EndOfCmdLast(long n);
int CalNumLen(long n);

// Network-build pauses around one try of an exchange.
enum NetPause : unsigned {
    kNoPause = 0,
    kPauseAfterFlush = 1u << 0,
    kPauseAfterDrain = 1u << 1,  // between the drain and the read
    kPauseAfterRead = 1u << 2,
};

struct ExchangeParams {
    const char* command;      // USB form, e.g. "Status?"
    const char* debugHead;    // e.g. "Status?"
    int timeout;              // s, first try
    int retryTimeout;         // s, resends
    int resendLimit;
    int fillerLength;         // 7, or 6 for the USB build's end of plane
    unsigned firstTryPauses;  // NetPause bits (network build only)
    unsigned resendPauses;
    bool cancelNotes;         // the cancel exchange's extra filler note
    const char* noAnswerText; // debug line when no answer came, with the resend count
};

inline constexpr int kFillerLength = 7;
inline constexpr int kEndOfPlaneFillerLength = kNetBuild ? 7 : 6;

// The exchange: command, read, fillers while no answer comes. Returns 1 with the answer in
// `answer` (kAnswerSize + 1 bytes, zero-filled) and its code in *code, or 0 when no answer came
// after all resends. An answer on the read after the last filler still counts as an answer.
int exchange(const ExchangeParams& params, char* answer, unsigned* code);
// The exchange of a poll, whose answer or silence also sets Flag_communication.
bool pollExchange(const ExchangeParams& params, char* answer, unsigned* code);

extern const ExchangeParams kLockExchange;
extern const ExchangeParams kStatusExchange;
extern const ExchangeParams kCancelExchange;
extern const ExchangeParams kUnlockExchange;
extern const ExchangeParams kEndOfPlaneExchange;
extern const ExchangeParams kEndOfPageExchange;

// ---- handshake.cpp ------------------------------------------------------------------------

inline constexpr int kLockRefusalLimit = 4;    // refusal counter "already greater than 4"
inline constexpr int kLockSilenceLimit = 5;    // missing answers "greater than 5"
inline constexpr int kPollSilenceLimit = 3;
inline constexpr unsigned kFingerRefusalSleep = 3 * kOneSecond;
inline constexpr unsigned kLockRetrySleep = 2 * kOneSecond;

// The outcome of each exchange of the handshake. The values are those the debug lines show.
enum class LockResult : int { Granted = 0, Other = 1, NotLocked = 2, FingerRefused = 3, NoAnswer = 6 };
enum class PollResult : int { Other = 0, Printing = 2, Ready = 3, Error = 5, NoAnswer = 6, MemoryFull = 7, JobDeleted = 8 };
enum class CancelResult : int { Cancelled = 0, NotCancelled = 1 };
enum class UnlockResult : int { Other = 0, NoAnswer = 2, Unlocked = 3, JobDeleted = 4, Error = 5 };

void StartOfJob();
LockResult LockPrinter();
int CheckLockPrinter();
PollResult Status();
void CheckStatus();
CancelResult CancelJobOK();
void EndOfJob();
UnlockResult UnlockPrinter();
int CheckUnlockPrinter(int cancelAfterUnlock);

// ---- page.cpp -----------------------------------------------------------------------------

enum class Plane { Black, Red };
void StartPageHeader(const char* copies, const char* paperName);
// Width and height of the raster for a paper and resolution; false when the paper has none.
// Sends one plane file in packages. Returns 0 complete, -1 the file cannot be opened or is no
// regular file (a link is never followed), -2 any other failure (message written).
int sendPlane(const char* path, Plane plane);
// The outcome of the end-of-plane and end-of-page exchanges.
enum class EndResult : int { Accepted = 0, JobDeleted = 6, NoAnswer = 7 };
EndResult EndOfPlane();
void CheckEndofPlane();
EndResult EndOfPage();
void CheckEndOfPage();

// ---- cancel.cpp ---------------------------------------------------------------------------

struct PrintLog {
    char cPrintName[50];
    char cJobID[10];
    char cUserName[50];
    char cFileName[254];
    char cCopies[5];
    char cResolution[10];
    char cPaperSize[5];
    std::int32_t cPageNum;
};
extern PrintLog* pPrintLog;
extern volatile sig_atomic_t cancel_job_flag;

void installSignalHandlers();
// The cancellation: never returns, the process ends with status 0.
[[noreturn]] void cancel_job(int sig);
int selectfile(const struct dirent* entry);
// Copies text into a record field, cut to the field's width less one.
void setField(char* field, std::size_t width, const char* text);
// The job's print-log record, with the paper and resolution of the job settings.
void startPrintLog(const char* printer, const char* job, const char* user, const char* file, const char* copies);
// Appends the normal record of the job to the print log.
void writeNormalRecord();
void dumpPrintLog();
// Removes the hand-off objects, writing a debug line for each failure, and the job's own
// folder; before the job has attached, removes the job channel its converter named, or else
// whatever the converter created under the fixed channel's key. An object that another user
// made under the key is never removed.
void removeHandoff();
void removeUnattachedHandoff();
// Records that the main flow is inside a hand-off wait, so that SIGTERM can end it.
extern volatile sig_atomic_t handoffWaiting;

// ---- channel.cpp --------------------------------------------------------------------------

// The folder of the job's page files, ending with '/': the queue's spool folder, or the job's
// own folder inside it when the converter made the job a channel of its own.
extern std::string jobFolder;
// The job has its own channel and folder, which it removes at its end.
extern bool ownChannel;
// Watches standard input when it is the converter's pipe; every hand-off wait then also ends
// when the converter has ended.
void watchConverter();
// The converter's pipe has reached its end (never true when standard input is not its pipe).
bool converterStopped();
enum class ChannelFound { Job, Fixed, None };
// Waits until the converter names its job channel, or starts the fixed one, or ends (None when
// it ended without either). Fixed at once when standard input is not the converter's pipe.
ChannelFound findChannel();
// Attaches the job channel the converter named; false (with a debug line) when it is not one.
bool attachOwnChannel();
// Removes the job's own objects and folder, whatever is in it; nothing for the fixed channel.
void removeJobChannel();

// ---- pageloop.cpp -------------------------------------------------------------------------

// A page's two plane files.
struct PagePlanes {
    std::string black;
    std::string red;
};

// Where the page loop's pages come from: the filter waits for the converter to announce them,
// the printer application converts them itself.
class PageSource {
public:
    virtual ~PageSource() = default;
    // The folder of the plane files, ending with '/'.
    virtual std::string folder() const = 0;
    // Readies the plane files of page PageInc; false when the job has no more pages.
    virtual bool next(const PagePlanes& page) = 0;
};

enum class LoopExit { EndOfJob, Unlock };  // what the job does next: end the job, or only unlock
// The pages of a job, from page 1 (its header already sent) to the last.
LoopExit runPageLoop(PageSource& pages);

// ---- driver.cpp ---------------------------------------------------------------------------

// A debug line between two rules of '+'.
void debugBanner(const char* text);
// After the job: unlock, the print log with pageCount pages, the cancellation's end (which
// does not return) or the normal record and the ready status.
void finishJob(int lockResult, std::int32_t pageCount);
// Steps 9 to 21 of the job; ends the process.
[[noreturn]] void runJob(int argc, char* argv[]);
// Attaches to the converter's hand-off channel: the job channel it names on standard input, or
// else the fixed one, created when the converter has not yet made it. While the fixed key holds
// objects that are not the channel, tries again every 500 ms, 20 tries in all. False, with the
// reason in jobError, when it cannot attach or the converter ended without a channel.
bool attachHandoff();
// Why the job could not print everything, "" when nothing failed; written as the job's last
// "ERROR:" line, after the printer's ready status, so that it is what the queue shows.
extern std::string jobError;
