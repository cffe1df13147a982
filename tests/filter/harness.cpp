// pagefeed_harness: runs the real pagefeed binary the way CUPS does and plays everything
// around it, for one job:
//   - isolation: its own IPC namespace (key 102) and mount namespace with a tmpfs over
//     /var/opt/velqor, so the host's channel, spool and print log are never touched;
//   - the converter: creates the hand-off channel and sends the copy count before the filter
//     starts, then writes each page's spool files and announces it through velqor_handoff's
//     producer side as the filter consumes the pages (a few ahead), so jobs of any length run;
//   - the backend: the filter's standard output goes to a virtual printer, fd 3 is the
//     (non-blocking) back channel carrying the printer's answers, fd 4 the side channel that
//     answers each drain request once everything written so far has been read;
//   - the scheduler: SIGTERM at a given moment, and a hard time limit.
// Results go to OUTDIR: commands.txt (one command text per line), stderr.txt, result.txt
// (exit status, IPC objects left, timings, the filter's peak RSS and CPU time), print_log.txt
// and spool.txt.
//
// Usage: pagefeed_harness FILTER PPD OUTDIR [--name=value ...], options:
//   --options=TEXT       job options (argument 5)           default ""
//   --copies=TEXT        copy count sent by the converter   default "1"
//   --pages=N            pages written and announced        default 2
//   --plane=BYTES        size of each plane file            default 1000
//   --no-end             no "convert-end" (the marker stays)
//   --marker-gone-after=N  after page N: remove the marker, announce page N+2 instead
//   --missing-red=N      page N's red plane file is not written
//   --script=TRIGGER=STEPS   answers for a trigger; STEPS comma-separated: text, "-" for
//                        silence, "+MS:text" for an answer after MS ms
//   --arm=WHEN>TRIGGER=STEPS the same, added when the printer first receives WHEN
//   --kill-at=TRIGGER    SIGTERM once the printer has received TRIGGER
//   --kill-after=MS      SIGTERM MS ms after the start
//   --stall-after=BYTES  stop reading the filter's output after BYTES bytes, through a pipe one
//                        page small so the filter blocks inside its write, and send SIGTERM
//                        kStallKillMs later
//   --second-sigterm     the print log is a FIFO that nobody reads: after the first SIGTERM the
//                        cancellation blocks opening it, its first lines kept, and gets a
//                        second SIGTERM there
//   --limit=MS           SIGKILL after MS ms (default 60000)
//   --save-stream        also write the raw byte stream to stream.bin
//   --sink               the printer keeps no raster bytes, only their counts
//   --baseline=FILE      no filter: copy FILE through the same pipe into the same printer
//   --argc=N             pass only the first N arguments   default 6
//   --no-ppd             leave PPD unset
//   --user=TEXT, --title=TEXT  the job's user and title (arguments 2 and 3)
//   --inject=TEXT        announce TEXT as a page path before page 1 (any user can write a slot)
//   --link-black=N       page N's black plane is a symbolic link to a file outside the spool
//   --fifo-red=N         page N's red plane is a FIFO nobody writes
//   --foreign-segment=BYTES  another user (nobody) holds key 102 with a segment of that size;
//                        no converter runs
//   --converter=PAGEPACK  the real converter instead of the harness's, started beside the
//                        filter on --raster=FILE, its messages in converter.txt
//   --no-spool           the spool folder does not exist
//   --file-limit=BYTES   the converter may write files of at most BYTES (RLIMIT_FSIZE)
//   --pipe               the real converter's standard output is the filter's standard input,
//                        as CUPS chains them (otherwise both are /dev/null)
//   --raster-hold=BYTES  the converter's raster comes through a pipe that carries only the
//                        file's first BYTES bytes and is never closed: it waits there
//   --kill-converter=WHEN  SIGKILL to the converter: "start" (before it runs at all) or once
//                        the printer has received a command text, "TEXT" or "TEXT#N" (N-th time)
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "handoff.h"
#include "printchain/paths.h"
#include "vprinter/printer.h"

namespace fs = std::filesystem;

namespace {

// The product's variable data (spool folders, print logs) lives below here.
constexpr const char* kVarRoot = "/var/opt/velqor";
constexpr const char* kTag = "DEBUG:[converter]";
constexpr int kBackChannelFd = 3;
constexpr int kSideChannelFd = 4;
constexpr std::size_t kChunk = 64 * 1024;
constexpr long kStallKillMs = 300;
constexpr int kSmallPipe = 4096;
// What a linked plane points at: not the job's, and never to reach the printer.
constexpr const char* kOutsideFile = "/var/opt/velqor/outside-the-spool.txt";
constexpr const char* kOutsideText = "OUTSIDE-THE-SPOOL";
constexpr uid_t kNobody = 65534;

struct Options {
    std::string filter, ppd, out;
    std::string jobOptions;
    std::string copies = "1";
    int pages = 2;
    std::size_t plane = 1000;
    bool convertEnd = true;
    int markerGoneAfter = 0;
    int missingRed = 0;
    std::vector<std::pair<std::string, std::string>> scripts;
    std::vector<std::tuple<std::string, std::string, std::string>> arms;  // when, trigger, steps
    std::string killAt;
    long killAfterMs = -1;
    long limitMs = 60000;
    long stallAfter = -1;
    bool saveStream = false;
    bool sink = false;
    std::string baseline;
    int argCount = 6;
    bool noPpd = false;
    bool secondSigterm = false;
    std::string user = "tester";
    std::string title = "report.pdf";
    std::string inject;
    int linkBlack = 0;
    int fifoRed = 0;
    long foreignSegment = -1;
    std::string converter;
    std::string raster;
    bool noSpool = false;
    long fileLimit = -1;
    bool pipe = false;
    long rasterHold = -1;
    std::string killConverter;
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "pagefeed_harness: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(2);
}

Options parse(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: pagefeed_harness FILTER PPD OUTDIR [--name=value ...]\n");
        std::exit(2);
    }
    Options o;
    o.filter = argv[1];
    o.ppd = argv[2];
    o.out = argv[3];
    for (int i = 4; i < argc; ++i) {
        std::string a = argv[i];
        auto eq = a.find('=');
        std::string name = a.substr(0, eq);
        std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
        if (name == "--options") o.jobOptions = value;
        else if (name == "--copies") o.copies = value;
        else if (name == "--pages") o.pages = std::stoi(value);
        else if (name == "--plane") o.plane = std::stoul(value);
        else if (name == "--no-end") o.convertEnd = false;
        else if (name == "--marker-gone-after") o.markerGoneAfter = std::stoi(value);
        else if (name == "--missing-red") o.missingRed = std::stoi(value);
        else if (name == "--script") {
            auto e = value.rfind('=');
            o.scripts.emplace_back(value.substr(0, e), value.substr(e + 1));
        } else if (name == "--arm") {
            auto gt = value.find('>');
            auto e = value.rfind('=');
            o.arms.emplace_back(value.substr(0, gt), value.substr(gt + 1, e - gt - 1), value.substr(e + 1));
        } else if (name == "--kill-at") o.killAt = value;
        else if (name == "--kill-after") o.killAfterMs = std::stol(value);
        else if (name == "--limit") o.limitMs = std::stol(value);
        else if (name == "--stall-after") o.stallAfter = std::stol(value);
        else if (name == "--save-stream") o.saveStream = true;
        else if (name == "--sink") o.sink = true;
        else if (name == "--baseline") o.baseline = value;
        else if (name == "--argc") o.argCount = std::stoi(value);
        else if (name == "--no-ppd") o.noPpd = true;
        else if (name == "--second-sigterm") o.secondSigterm = true;
        else if (name == "--user") o.user = value;
        else if (name == "--title") o.title = value;
        else if (name == "--inject") o.inject = value;
        else if (name == "--link-black") o.linkBlack = std::stoi(value);
        else if (name == "--fifo-red") o.fifoRed = std::stoi(value);
        else if (name == "--foreign-segment") o.foreignSegment = std::stol(value);
        else if (name == "--converter") o.converter = value;
        else if (name == "--raster") o.raster = value;
        else if (name == "--no-spool") o.noSpool = true;
        else if (name == "--file-limit") o.fileLimit = std::stol(value);
        else if (name == "--pipe") o.pipe = true;
        else if (name == "--raster-hold") o.rasterHold = std::stol(value);
        else if (name == "--kill-converter") o.killConverter = value;
        else {
            std::fprintf(stderr, "pagefeed_harness: unknown option %s\n", a.c_str());
            std::exit(2);
        }
    }
    return o;
}

// Triggers ("Status?") end with '?' or ';', so the '=' that separates the steps is the last one.
void addSteps(vprinter::Script& script, const std::string& steps) {
    std::size_t start = 0;
    while (start <= steps.size()) {
        std::size_t comma = steps.find(',', start);
        std::string step = steps.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (step == "-") {
            script.silence();
        } else if (!step.empty() && step[0] == '+') {
            auto colon = step.find(':');
            script.after(vprinter::Millis(std::stol(step.substr(1, colon - 1))), step.substr(colon + 1));
        } else {
            script.answer(step);
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

void isolate() {
    if (unshare(CLONE_NEWIPC | CLONE_NEWNS) != 0)
        fail("unshare");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail("mount private");
    // Mount over /var/opt/velqor, or over /var/opt when the host has no /var/opt/velqor, so
    // that nothing is ever created on the host's file system.
    const char* target = fs::exists(kVarRoot) ? kVarRoot : "/var/opt";
    if (mount("tmpfs", target, "tmpfs", 0, "size=1g,mode=0755") != 0)
        fail("mount tmpfs");
    for (const bool net : {false, true}) {
        fs::create_directories(printchain::paths::queue(net).spoolDir);
        fs::create_directories(fs::path(printchain::paths::queue(net).printLog).parent_path());
    }
}

std::string printLogPath(bool net) { return printchain::paths::queue(net).printLog; }

// True while the process is inside an openat() that has not returned (a FIFO open waits there).
bool blockedInOpen(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return in >> number && number == SYS_openat;
}

std::string spoolDir(bool net) { return printchain::paths::queue(net).spoolDir; }

// Byte i of a plane is (31 i + seed) mod 251. A plane is written from one pattern made once,
// starting where 31 j = seed (mod 251), so that long jobs cost the converter no more than a copy.
void writePlane(const std::string& path, std::size_t bytes, int seed) {
    constexpr std::size_t kPeriod = 251;
    constexpr std::size_t kInverse31 = 81;  // 31 * 81 = 1 (mod 251)
    static std::string pattern;
    if (pattern.size() < bytes + kPeriod) {
        pattern.resize(bytes + kPeriod);
        for (std::size_t j = 0; j < pattern.size(); ++j)
            pattern[j] = static_cast<char>(j * 31 % kPeriod);
    }
    const std::size_t start = static_cast<std::size_t>(seed) * kInverse31 % kPeriod;
    std::ofstream(path, std::ios::binary).write(pattern.data() + start, static_cast<std::streamsize>(bytes));
}

// The converter: the copy count before the filter starts, then each page's files written and
// announced while the filter has fewer than kLookahead announced pages waiting, as the filter
// consumes them. The ring's 99 slots never fill, so a job of any length runs, and only a few
// pages' files exist at a time.
class Converter {
public:
    Converter(const Options& o, bool net) : o_(o), dir_(spoolDir(net)), marker_(dir_ + "pagepack") {}

    void start() {
        std::ofstream(marker_) << "";
        produce(semid, o_.copies.c_str(), KIND_COPIES, kTag);
        if (!o_.inject.empty())
            produce(semid, o_.inject.c_str(), KIND_FILEPATH, kTag);
    }

    void announce() {
        while (!done_) {
            const int waiting = semctl(semid, SEM_PATH_READY, GETVAL);
            if (waiting < 0) {  // the filter removed the channel
                done_ = true;
                return;
            }
            if (waiting >= kLookahead)
                return;
            announceNext();
        }
    }

private:
    static constexpr int kLookahead = 3;

    void announceNext() {
        if (page_ >= o_.pages) {
            if (o_.convertEnd) {
                produce(semid, CONVERT_END, KIND_FILEPATH, kTag);
                fs::remove(marker_);
            }
            done_ = true;
            return;
        }
        const int page = ++page_;
        const std::string black = dir_ + "outredelsejbg" + std::to_string(page) + ".jbg";
        const std::string red = dir_ + "outredjbg" + std::to_string(page) + ".jbg";
        if (page == o_.linkBlack)
            fs::create_symlink(kOutsideFile, black);
        else
            writePlane(black, o_.plane, page);
        if (page == o_.fifoRed)
            mkfifo(red.c_str(), 0644);
        else if (page != o_.missingRed)
            writePlane(red, o_.plane, page + 100);
        produce(semid, black.c_str(), KIND_FILEPATH, kTag);
        if (page == o_.markerGoneAfter) {
            fs::remove(marker_);
            const std::string later = dir_ + "outredelsejbg" + std::to_string(page + 2) + ".jbg";
            produce(semid, later.c_str(), KIND_FILEPATH, kTag);
            done_ = true;
        }
    }

    const Options& o_;
    const std::string dir_;
    const std::string marker_;
    int page_ = 0;
    bool done_ = false;
};

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

long elapsedUs(std::chrono::steady_clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - since).count());
}

long elapsedMs(std::chrono::steady_clock::time_point since) { return elapsedUs(since) / 1000; }

struct Backend {
    vprinter::Printer printer{vprinter::systemClock()};
    int out = -1;   // filter's standard output, read end
    int back = -1;  // back channel, write end
    int side = -1;  // side channel, harness end
    std::string raw;
    bool saveRaw = false;
    long firstRasterUs = -1;
    long lastPageUs = -1;
    std::chrono::steady_clock::time_point start;
    std::vector<std::tuple<std::string, std::string, std::string>> arms;
    std::string killAt;
    bool killDue = false;
    std::string killConverterAt;  // a command text
    int killConverterCount = 1;   // its N-th arrival
    bool killConverterDue = false;
    std::size_t seen = 0;
    long stallAfter = -1;  // bytes, then nothing more is read
    long received = 0;
    long stalledAtMs = -1;

    bool stalled() const { return stalledAtMs >= 0; }

    // Reads what the filter has written; false at end of file.
    bool pump() {
        char buf[kChunk];
        for (;;) {
            std::size_t want = sizeof buf;
            if (stallAfter >= 0) {
                if (received >= stallAfter) {
                    if (!stalled())
                        stalledAtMs = elapsedMs(start);
                    return true;
                }
                want = std::min(want, static_cast<std::size_t>(stallAfter - received));
            }
            ssize_t n = read(out, buf, want);
            if (n > 0) {
                received += n;
                if (saveRaw)
                    raw.append(buf, static_cast<std::size_t>(n));
                printer.receive(std::string_view(buf, static_cast<std::size_t>(n)));
                watch();
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 && errno == EAGAIN;  // all read for now; false at end of file
        }
    }

    void watch() {
        const auto& rec = printer.record();
        for (; seen < rec.size(); ++seen) {
            const vprinter::Command& c = rec[seen];
            if (c.kind == vprinter::Kind::Raster && firstRasterUs < 0)
                firstRasterUs = elapsedUs(start);
            const std::string text = c.text();
            if (text == "Event=EndOfPage;")
                lastPageUs = elapsedUs(start);
            for (auto& [when, trigger, steps] : arms) {
                if (!when.empty() && text == when) {
                    addSteps(printer.script(trigger), steps);
                    when.clear();
                }
            }
            if (!killAt.empty() && text == killAt)
                killDue = true;
            if (!killConverterAt.empty() && text == killConverterAt && --killConverterCount == 0)
                killConverterDue = true;
        }
    }

    void deliverAnswers() {
        const std::string answers = printer.takeAnswers(printer.clock().now());
        if (!answers.empty() && back >= 0 && write(back, answers.data(), answers.size()) < 0) {
            // The filter closed its end: the answer has nobody to go to.
        }
    }

    // One side-channel request: answer a drain once everything written so far is read.
    void serveSideChannel() {
        unsigned char msg[4 + 65540];
        ssize_t n = read(side, msg, sizeof msg);
        if (n < 4)
            return;
        pump();
        deliverAnswers();
        constexpr unsigned char kStatusOk = 1;
        const unsigned char reply[4] = {msg[0], kStatusOk, 0, 0};
        if (write(side, reply, sizeof reply) < 0) {
            // The filter is gone.
        }
    }
};

std::vector<std::string> texts(const vprinter::Printer& p) { return p.commandTexts(); }

// Another user holds the channel's key with a segment that is not the channel.
void holdKeyAsNobody(long bytes) {
    const pid_t child = fork();
    if (child == 0) {
        const bool made = setresgid(kNobody, kNobody, kNobody) == 0 && setresuid(kNobody, kNobody, kNobody) == 0 &&
                          shmget(HANDOFF_KEY, static_cast<std::size_t>(bytes), IPC_CREAT | IPC_EXCL | 0666) != -1;
        _exit(made ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("foreign segment");
}

// The real converter, started beside the filter as CUPS does, on the raster file; its messages
// go where the harness's go (converter.txt).
// Its standard output is `out` (the filter's pipe, or /dev/null); its raster is the file, or
// `rasterIn` when the harness holds the raster back.
pid_t startConverter(const Options& o, int out, int rasterIn) {
    const pid_t child = fork();
    if (child != 0)
        return child;
    if (o.killConverter == "start")
        raise(SIGSTOP);  // killed here, before it has done anything
    const int in = rasterIn >= 0 ? rasterIn : open(o.raster.c_str(), O_RDONLY);
    if (in < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0)
        _exit(127);
    for (int fd = STDERR_FILENO + 1; fd < 64; ++fd)
        close(fd);
    if (o.fileLimit >= 0) {
        // The write past the limit fails with EFBIG rather than killing the converter.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(o.fileLimit), static_cast<rlim_t>(o.fileLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (!o.noPpd)
        setenv("PPD", o.ppd.c_str(), 1);
    execl(o.converter.c_str(), "TB7350DN", "42", o.user.c_str(), o.title.c_str(), o.copies.c_str(),
          o.jobOptions.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// The raster's first o.rasterHold bytes through a pipe, written by a feeder process that then
// holds the pipe open: the converter reads them and waits for more. Returns the feeder.
pid_t holdRaster(const Options& o, int* readEnd) {
    int fds[2];
    if (pipe(fds) != 0)
        fail("raster pipe");
    const pid_t feeder = fork();
    if (feeder < 0)
        fail("fork feeder");
    if (feeder == 0) {
        // Only the raster's write end: any other pipe it kept open would never end for its reader.
        for (int fd = STDERR_FILENO + 1; fd < 64; ++fd)
            if (fd != fds[1])
                close(fd);
        std::ifstream in(o.raster, std::ios::binary);
        std::vector<char> chunk(kChunk);
        for (long left = o.rasterHold; left > 0 && in;) {
            in.read(chunk.data(), std::min<long>(left, static_cast<long>(chunk.size())));
            const std::streamsize n = in.gcount();
            for (std::streamsize done = 0; done < n;) {
                const ssize_t w = write(fds[1], chunk.data() + done, static_cast<std::size_t>(n - done));
                if (w <= 0)
                    _exit(1);
                done += w;
            }
            left -= n;
        }
        for (;;)
            pause();
    }
    close(fds[1]);
    *readEnd = fds[0];
    return feeder;
}

// System V objects left in this IPC namespace, under any key.
int ipcObjects() {
    int count = 0;
    for (const char* table : {"/proc/sysvipc/sem", "/proc/sysvipc/shm"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line))
            ++count;
    }
    return count;
}

// The converter's exit status once it has ended (SIGKILL at the harness's time limit).
int waitConverter(pid_t converter, std::chrono::steady_clock::time_point start, long limitMs) {
    int status = 0;
    while (waitpid(converter, &status, WNOHANG) == 0) {
        if (elapsedMs(start) >= limitMs)
            kill(converter, SIGKILL);
        usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void writeResults(const Options& o, Backend& b, int status, const rusage& usage, long elapsed, bool net,
                  int converterExit) {
    std::ofstream commands(o.out + "/commands.txt");
    for (const std::string& t : texts(b.printer))
        commands << t << "\n";
    if (o.saveStream)
        std::ofstream(o.out + "/stream.bin", std::ios::binary) << b.raw;
    const bool semLeft = semget(HANDOFF_KEY, 0, 0) != -1;
    const int segment = shmget(HANDOFF_KEY, 0, 0);
    const bool shmLeft = segment != -1;
    shmid_ds segmentInfo{};
    const bool segmentKnown = shmLeft && shmctl(segment, IPC_STAT, &segmentInfo) == 0;
    std::ofstream result(o.out + "/result.txt");
    result << "exited=" << (WIFEXITED(status) ? 1 : 0) << "\n"
           << "exit=" << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << "\n"
           << "signal=" << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
           << "sem=" << (semLeft ? "present" : "absent") << "\n"
           << "shm=" << (shmLeft ? "present" : "absent") << "\n"
           << "shm_creator=" << (segmentKnown ? std::to_string(segmentInfo.shm_perm.cuid) : "none") << "\n"
           << "converter_exit=" << converterExit << "\n"
           << "ipc_objects=" << ipcObjects() << "\n"
           << "elapsed_ms=" << elapsed << "\n"
           << "first_raster_us=" << b.firstRasterUs << "\n"
           << "last_page_us=" << b.lastPageUs << "\n"
           << "maxrss_kb=" << usage.ru_maxrss << "\n"
           << "cpu_us=" << (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec +
                               usage.ru_stime.tv_usec
           << "\n";
    const std::string log = printLogPath(net);
    if (fs::is_regular_file(log))
        fs::copy_file(log, o.out + "/print_log.txt", fs::copy_options::overwrite_existing);
    std::ofstream spool(o.out + "/spool.txt");
    std::vector<std::string> names;
    std::error_code noSpool;
    for (const auto& e : fs::directory_iterator(spoolDir(net), noSpool))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const auto& n : names)
        spool << n << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    // The network build names its queue's PPD (and is started from a .../net/ directory).
    const bool net = o.filter.find("/net/") != std::string::npos;
    fs::create_directories(o.out);
    // The converter's channel messages and any harness failure.
    if (!std::freopen((o.out + "/converter.txt").c_str(), "w", stderr))
        fail("converter.txt");
    isolate();
    if (o.secondSigterm && mkfifo(printLogPath(net).c_str(), 0644) != 0)
        fail("print log FIFO");
    if (o.noSpool)
        fs::remove_all(spoolDir(net));
    std::ofstream(kOutsideFile) << kOutsideText;
    if (o.foreignSegment >= 0)
        holdKeyAsNobody(o.foreignSegment);

    Converter converter(o, net);
    const bool converting = o.baseline.empty() && o.converter.empty() && o.foreignSegment < 0;
    if (converting) {
        if (initsender(&semid, &shmid, kTag) != 1)
            fail("initsender");
        converter.start();
        converter.announce();
    }

    // The converter's output: the filter's standard input (--pipe), else nobody's.
    int converterOut[2] = {-1, -1};
    if (o.pipe && pipe(converterOut) != 0)
        fail("converter pipe");
    const int devnull = open("/dev/null", O_RDWR);
    int heldRaster[2] = {-1, -1};
    const pid_t feeder = o.rasterHold >= 0 ? holdRaster(o, &heldRaster[0]) : -1;
    const auto converterStart = std::chrono::steady_clock::now();
    const pid_t pagepack =
        o.converter.empty() ? -1 : startConverter(o, o.pipe ? converterOut[1] : devnull, heldRaster[0]);
    if (pagepack < 0 && !o.converter.empty())
        fail("fork converter");
    if (pagepack > 0 && o.killConverter == "start") {
        int stopped = 0;
        waitpid(pagepack, &stopped, WUNTRACED);
        kill(pagepack, SIGKILL);
    }

    int outPipe[2], backPipe[2], side[2];
    if (pipe(outPipe) != 0 || pipe(backPipe) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, side) != 0)
        fail("pipes");
    if (o.stallAfter >= 0 && fcntl(outPipe[1], F_SETPIPE_SZ, kSmallPipe) < 0)
        fail("pipe size");

    Backend b;
    b.start = std::chrono::steady_clock::now();
    b.saveRaw = o.saveStream;
    b.arms = o.arms;
    b.killAt = o.killAt;
    if (!o.killConverter.empty() && o.killConverter != "start") {
        const auto hash = o.killConverter.rfind('#');
        b.killConverterAt = o.killConverter.substr(0, hash);
        if (hash != std::string::npos)
            b.killConverterCount = std::stoi(o.killConverter.substr(hash + 1));
    }
    b.stallAfter = o.stallAfter;
    b.printer.keepRasterData(!o.sink);
    for (const auto& [trigger, steps] : o.scripts)
        addSteps(b.printer.script(trigger), steps);

    const pid_t child = fork();
    if (child < 0)
        fail("fork");
    if (child == 0) {
        const int err = open((o.out + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        dup2(o.pipe ? converterOut[0] : devnull, STDIN_FILENO);
        dup2(backPipe[0], kBackChannelFd);
        dup2(side[1], kSideChannelFd);
        setNonBlocking(kBackChannelFd);
        setNonBlocking(kSideChannelFd);
        for (int fd = kSideChannelFd + 1; fd < 64; ++fd)
            close(fd);
        if (!o.baseline.empty()) {
            // A plain copy of the same bytes into the same pipe.
            const int in = open(o.baseline.c_str(), O_RDONLY);
            char buf[kChunk];
            for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;)
                for (ssize_t done = 0; done < n;) {
                    ssize_t w = write(STDOUT_FILENO, buf + done, static_cast<std::size_t>(n - done));
                    if (w <= 0)
                        _exit(1);
                    done += w;
                }
            _exit(0);
        }
        if (!o.noPpd)
            setenv("PPD", o.ppd.c_str(), 1);
        setenv("CUPS_SERVER", "/nonexistent/pagefeed-harness/cups.sock", 1);
        setenv("CUPS_USER", "tester", 1);
        std::string copiesArg = o.copies;
        char* args[] = {const_cast<char*>("TB7350DN"), const_cast<char*>("42"), const_cast<char*>(o.user.c_str()),
                        const_cast<char*>(o.title.c_str()), copiesArg.data(), const_cast<char*>(o.jobOptions.c_str()),
                        nullptr};
        args[std::clamp(o.argCount, 0, 6)] = nullptr;
        execv(o.filter.c_str(), args);
        _exit(127);
    }
    close(outPipe[1]);
    close(backPipe[0]);
    close(side[1]);
    // Only the converter writes the filter's input and only the filter reads it, so each sees
    // the other's end.
    for (int fd : {converterOut[0], converterOut[1], heldRaster[0]})
        if (fd >= 0)
            close(fd);
    b.out = outPipe[0];
    b.back = backPipe[1];
    b.side = side[0];
    setNonBlocking(b.out);
    setNonBlocking(b.back);
    signal(SIGPIPE, SIG_IGN);

    bool killed = false;
    bool killedTwice = false;
    bool streaming = true;
    int status = 0;
    rusage usage{};
    for (;;) {
        const long elapsed = elapsedMs(b.start);
        const bool stallKill = b.stalled() && elapsed >= b.stalledAtMs + kStallKillMs;
        if (!killed && (b.killDue || stallKill || (o.killAfterMs >= 0 && elapsed >= o.killAfterMs))) {
            kill(child, SIGTERM);
            killed = true;
        }
        if (killed && o.secondSigterm && !killedTwice && blockedInOpen(child)) {
            kill(child, SIGTERM);
            killedTwice = true;
        }
        if (elapsed >= o.limitMs)
            kill(child, SIGKILL);
        if (converting)
            converter.announce();
        if (b.killConverterDue && pagepack > 0) {
            kill(pagepack, SIGKILL);
            b.killConverterDue = false;
        }
        b.deliverAnswers();
        int timeout = 20;
        if (auto due = b.printer.nextAnswerDue())
            timeout = static_cast<int>(std::clamp<long long>((*due - b.printer.clock().now()).count(), 0, 20));
        pollfd fds[2] = {{b.out, POLLIN, 0}, {b.side, POLLIN, 0}};
        const bool reading = streaming && !b.stalled();
        const int nfds = reading ? 2 : 1;
        pollfd* first = reading ? fds : fds + 1;
        if (poll(first, static_cast<nfds_t>(nfds), timeout) > 0) {
            if (reading && (fds[0].revents & (POLLIN | POLLHUP)))
                streaming = b.pump();
            if (fds[1].revents & POLLIN)
                b.serveSideChannel();
        }
        if (wait4(child, &status, WNOHANG, &usage) == child)
            break;
    }
    b.stallAfter = -1;
    while (streaming)
        streaming = b.pump();
    if (converting)
        unlinkshm();
    const long elapsed = elapsedMs(b.start);
    const int converterExit = pagepack > 0 ? waitConverter(pagepack, converterStart, o.limitMs) : -1;
    if (feeder > 0) {
        kill(feeder, SIGKILL);
        waitpid(feeder, nullptr, 0);
    }
    writeResults(o, b, status, usage, elapsed, net, converterExit);
    return 0;
}
