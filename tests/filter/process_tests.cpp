// The real pagefeed binary under a CUPS-like harness (see harness.cpp): every way a job ends,
// bad input, and SIGTERM at random moments, for both builds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "raster_fixture.h"

namespace fs = std::filesystem;

namespace {

using Texts = std::vector<std::string>;

struct Build {
    const char* name;
    const char* filter;
    const char* ppd;
    bool net;
    const char* logName;
    const char* converter;
};
// Test names show the build, not the bytes of the parameter.
void PrintTo(const Build& build, std::ostream* os) { *os << build.name; }

const Build kUsb = {"usb", VELQOR_FILTER_USB, VELQOR_PPD_USB, false, "tb7350d_print_log", VELQOR_CONVERTER_USB};
const Build kNet = {"net", VELQOR_FILTER_NET, VELQOR_PPD_NET, true, "tb7350dn_print_log", VELQOR_CONVERTER_NET};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Texts readLines(const fs::path& path) {
    Texts lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct JobRun {
    std::map<std::string, std::string> result;
    Texts commands;
    std::string messages;  // the filter's standard error
    std::string log;
    Texts spool;
    std::string stream;  // with --save-stream

    bool cleanExit() const { return result.count("exited") && result.at("exited") == "1" && result.at("exit") == "0"; }
    bool ipcGone() const { return result.at("sem") == "absent" && result.at("shm") == "absent"; }
    bool sent(const std::string& command) const {
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    }
    bool says(const std::string& text) const { return messages.find(text) != std::string::npos; }
    // Status lines only (no debug lines), in order.
    Texts statusLines() const {
        Texts out;
        std::istringstream in(messages);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("INFO:") || line.starts_with("STATE:") || line.starts_with("WARNING:") ||
                line.starts_with("ERROR:"))
                out.push_back(line);
        return out;
    }
};

std::string quote(const std::string& s) { return "'" + s + "'"; }

// The harness leaves its files in a run folder of its own; the folder goes when the run has been
// read, whatever the outcome, and the shared parent with it when no other run is using it.
struct RunFolder {
    fs::path path;
    explicit RunFolder(const std::string& name) : path(fs::temp_directory_path() / "pagefeed-process" / name) {}
    ~RunFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
        fs::remove(path.parent_path(), ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
};

JobRun runJob(const Build& build, const std::string& name, const Texts& args) {
    JobRun run;
    const RunFolder folder(std::string(build.name) + "-" + name + "-" + std::to_string(getpid()));
    const fs::path& dir = folder.path;
    fs::remove_all(dir);
    std::string cmd = std::string(VELQOR_HARNESS) + " " + build.filter + " " + build.ppd + " " + dir.string();
    for (const std::string& a : args)
        cmd += " " + quote(a);
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd << "\n" << readFile(dir / "converter.txt");
    for (const std::string& line : readLines(dir / "result.txt")) {
        auto eq = line.find('=');
        run.result[line.substr(0, eq)] = line.substr(eq + 1);
    }
    run.commands = readLines(dir / "commands.txt");
    run.messages = readFile(dir / "stderr.txt");
    run.log = readFile(dir / "print_log.txt");
    run.spool = readLines(dir / "spool.txt");
    run.stream = readFile(dir / "stream.bin");
    return run;
}

// The expected command stream, built from the job's pieces.
struct Stream {
    bool net;
    Texts texts;

    Stream& add(const std::string& t) {
        texts.push_back(t.starts_with("<") ? t : (net ? "NET." : "") + t);
        return *this;
    }
    Stream& lockAndStart() {
        for (const char* t : {"LockPrinter?", "OSVersion=Linux;", "Event=StartOfJob0;", "HostName=\\\\tester;",
                              "ExtendArea=0;", "IgnorePaper=0;", "AutoContinue=0;"})
            add(t);
        return *this;
    }
    Stream& header() {
        for (const char* t : {"Resolution=600x600;", "MediaSize=na_a4_210x297mm;", "MediaType=plain;",
                              "MediaInputTrayCheck=auto;", "Copies=1;", "PrintMode=TRUE;", "Sides=OneSided;",
                              "Origin.Top=+50;", "Origin.Left=+50;", "RasterObject.Compression=JBIG;",
                              "RasterObject.Width=4960;", "RasterObject.Height=7016;",
                              "RasterObject.Planes=000000,1P0000;", "RasterObject.BitsPerPixel=1;"})
            add(t);
        return *this;
    }
    Stream& blackPlane() { return add("RasterObject.Data#1000=<1000 bytes>;").add("Event=EndofPlane;"); }
    Stream& redPlane() {
        return add("RasterObject.RedData#1000=<1000 bytes>;").add("NumberOfDots=1740;").add("Event=EndOfPage;");
    }
    Stream& page() { return blackPlane().add("Status?").redPlane().add("Status?"); }
    Stream& firstPageWait() { return add("Status?").add("Status?"); }
    Stream& end() { return add("Event=EndOfJob;").add("UnlockPrinter?"); }
};

const std::regex kNormalRecord(
    "PageNum=(\\d+);\nPaperSize=A4;\nResolution=600dpi;\nEndTime:[A-Z][a-z]{2} [A-Z][a-z]{2} [ \\d]\\d "
    "\\d\\d:\\d\\d:\\d\\d \\d{4}\n={34}\n\n");
const std::regex kCancelRecord(
    "PageNum=(\\d+);\nPaperSize=A4;\nResolution=600dpi;\nCopies\\(Actual\\)=1;\nEndTime:[^\n]+\n"
    "(This Job has been canceled;\n)?(Lost the connection to the printer, and the Job has been canceled;\n)?"
    "={26}\n\n");

struct Record {
    bool cancelled;      // a cancellation record (else a normal one)
    int pages;
    bool jobCancelled;   // "This Job has been canceled;"
    bool lost;           // the lost-connection line
};

void expectRecord(const JobRun& run, const Record& want) {
    std::smatch m;
    if (!want.cancelled) {
        ASSERT_TRUE(std::regex_match(run.log, m, kNormalRecord)) << run.log;
    } else {
        ASSERT_TRUE(std::regex_match(run.log, m, kCancelRecord)) << run.log;
        EXPECT_EQ(m[2].matched, want.jobCancelled) << run.log;
        EXPECT_EQ(m[3].matched, want.lost) << run.log;
    }
    EXPECT_EQ(std::stoi(m[1].str()), want.pages);
}

std::string lastInfo(const JobRun& run) {
    std::string last;
    for (const std::string& line : run.statusLines())
        if (line.starts_with("INFO:"))
            last = line;
    return last;
}

struct WayToEnd {
    const char* name;
    Texts args;
    std::function<void(Stream&)> stream;
    Record record;
    Texts spool;  // .jbg files left
};

class JobEnds : public ::testing::TestWithParam<std::tuple<Build, int>> {};

const std::vector<WayToEnd>& waysToEnd() {
    static const std::vector<WayToEnd> ways = {
        {"two pages then convert-end",
         {},
         [](Stream& s) { s.lockAndStart().header().firstPageWait().page().header().page().header().end(); },
         {false, 2, false, false},
         {}},
        {"converter marker gone while a page is missing",
         {"--pages=3", "--marker-gone-after=1"},
         [](Stream& s) { s.lockAndStart().header().firstPageWait().page().header().end(); },
         {false, 1, false, false},
         {}},
        {"red plane file missing",
         {"--pages=1", "--missing-red=1"},
         [](Stream& s) { s.lockAndStart().header().firstPageWait().blackPlane().add("Status?").end(); },
         {false, 1, false, false},
         {"outredelsejbg1.jbg"}},
        {"printer deletes the job in the first-page wait",
         {"--pages=0", "--no-end", "--script=Status?=0004"},
         [](Stream& s) { s.lockAndStart().header().add("Status?").add("CancelJob?").end(); },
         {true, 0, true, false},
         {}},
        {"printer deletes the job at end of plane",
         {"--script=Event=EndofPlane;=0004"},
         [](Stream& s) {
             s.lockAndStart().header().firstPageWait().blackPlane().add("CancelJob?").add("UnlockPrinter?");
         },
         {true, 0, true, false},
         {"outredelsejbg1.jbg", "outredelsejbg2.jbg", "outredjbg1.jbg", "outredjbg2.jbg"}},
        {"printer deletes the job at end of page",
         {"--script=Event=EndOfPage;=0004"},
         [](Stream& s) {
             s.lockAndStart().header().firstPageWait().blackPlane().add("Status?").redPlane();
             s.add("CancelJob?").add("Status?").end();
         },
         {false, 1, false, false},
         {"outredelsejbg2.jbg", "outredjbg2.jbg"}},
        {"memory full repeats the page",
         {"--pages=1", "--arm=Event=EndofPlane;>Status?=3038,0001"},
         [](Stream& s) {
             s.lockAndStart().header().firstPageWait().blackPlane().add("Status?").add("Status?").redPlane();
             s.add("Status?").header().page().header().end();
         },
         {false, 2, false, false},
         {}},
        {"printer silent after the lock",
         {"--pages=1", "--script=Status?=-,-,-,-", "--script=CancelJob?=-"},
         [](Stream& s) {
             s.lockAndStart().header();
             for (int i = 0; i < 4; ++i)
                 s.add("Status?").add("<filler 7>").add("<filler 7>").add("<filler 7>");
             s.add("CancelJob?");
             for (int i = 0; i < 4; ++i)
                 s.add("<filler 7>");
             s.end();
         },
         {true, 0, true, true},
         {"outredelsejbg1.jbg", "outredjbg1.jbg"}},
    };
    return ways;
}

TEST_P(JobEnds, AsTheDriverSays) {
    const auto& [build, index] = GetParam();
    const WayToEnd& way = waysToEnd()[static_cast<std::size_t>(index)];
    SCOPED_TRACE(way.name);
    JobRun run = runJob(build, "way" + std::to_string(index), way.args);
    EXPECT_TRUE(run.cleanExit()) << run.messages;
    EXPECT_TRUE(run.ipcGone());
    Stream expected{build.net, {}};
    way.stream(expected);
    EXPECT_EQ(run.commands, expected.texts);
    expectRecord(run, way.record);
    Texts jbg;
    for (const auto& f : run.spool)
        if (f.ends_with(".jbg"))
            jbg.push_back(f);
    EXPECT_EQ(jbg, way.spool);
    EXPECT_EQ(lastInfo(run), "INFO:打印机就绪");
    const Texts lines = run.statusLines();
    EXPECT_EQ(lines.back(), "INFO:打印机就绪");
    if (way.record.cancelled) {
        EXPECT_TRUE(run.says("This Job has been canceled;\n"));
        EXPECT_TRUE(run.says("[VELQOR-TB7350D][pagefeed]cupsCancelJob int = 0\n"));
    } else {
        EXPECT_TRUE(run.says("Program End!"));
    }
}

std::string wayName(const ::testing::TestParamInfo<std::tuple<Build, int>>& info) {
    std::string name = std::string(std::get<0>(info.param).name) + "_" + waysToEnd()[std::get<1>(info.param)].name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Ways, JobEnds,
                         ::testing::Combine(::testing::Values(kUsb, kNet),
                                            ::testing::Range(0, static_cast<int>(waysToEnd().size()))),
                         wayName);

class Builds : public ::testing::TestWithParam<Build> {};

TEST_P(Builds, LockRefusedSixTimesThenUnlockAndCancel) {
    const Build& build = GetParam();
    JobRun run = runJob(build, "lockfail", {"--script=LockPrinter?=6018,6018,6018,6018,6018,6018"});
    EXPECT_TRUE(run.cleanExit());
    EXPECT_TRUE(run.ipcGone());  // the converter's channel of a job that never attached
    Stream expected{build.net, {}};
    for (int i = 0; i < 6; ++i)
        expected.add("LockPrinter?");
    expected.add("UnlockPrinter?").add("CancelJob?");
    EXPECT_EQ(run.commands, expected.texts);
    // The printer confirms the cancel after unlock: the job ends as cancelled, never attached.
    expectRecord(run, {true, 0, true, false});
    EXPECT_FALSE(run.says("Event=EndOfJob"));
}

TEST_P(Builds, SigtermDuringPrinting) {
    const Build& build = GetParam();
    JobRun run = runJob(build, "sigterm", {"--kill-at=Event=EndofPlane;", "--plane=100000"});
    EXPECT_TRUE(run.cleanExit());
    EXPECT_TRUE(run.ipcGone());
    EXPECT_FALSE(run.sent(std::string(build.net ? "NET." : "") + "Event=EndOfJob;"));
    EXPECT_FALSE(run.sent(std::string(build.net ? "NET." : "") + "UnlockPrinter?"));
    expectRecord(run, {true, 0, false, true});
    EXPECT_TRUE(run.says("STATE: +打印机连接失败\n"));
    EXPECT_TRUE(run.says("[VELQOR-TB7350D][pagefeed]signal SIGTERM int = 15\n"));
    EXPECT_TRUE(run.says("[VELQOR-TB7350D][pagefeed]cupsCancelJob int = 0\n"));
    EXPECT_EQ(run.statusLines().back(), "INFO:打印机就绪");
    EXPECT_EQ(run.spool.size(), 4u);  // both pages' files stay
}

// Blocked on the hand-off semaphores (the converter is still at work and announces nothing):
// SIGTERM still ends the job at once.
TEST_P(Builds, SigtermWhileWaitingForTheConverter) {
    const Build& build = GetParam();
    const long killAt = build.net ? 7000 : 2500;  // well after page 1, waiting for page 2
    JobRun run = runJob(build, "blocked", {"--pages=1", "--no-end", "--kill-after=" + std::to_string(killAt)});
    EXPECT_TRUE(run.cleanExit());
    EXPECT_TRUE(run.ipcGone());
    EXPECT_LT(std::stol(run.result.at("elapsed_ms")), killAt + 1000);
    EXPECT_TRUE(run.says("Send JBIG Data,Package 1"));
    expectRecord(run, {true, 1, false, true});
}

// The filter's standard error with the clock readings blanked: two runs of one job differ only there.
std::string withoutClock(const std::string& messages) {
    static const std::regex clock("(StartTime:|tv_sec:|tv_usec:)[^\n]*");
    return std::regex_replace(messages, clock, "$1*");
}

// The first line that starts with `head`, and the lines after it that start with `body`.
std::string lineStarting(const std::string& messages, const std::string& head, const std::string& body = {}) {
    const std::size_t from = messages.find(head);
    if (from == std::string::npos)
        return {};
    std::size_t end = messages.find('\n', from) + 1;
    while (!body.empty() && messages.compare(end, body.size(), body) == 0)
        end = messages.find('\n', end) + 1;
    return messages.substr(from, end - from);
}

// SIGTERM while the filter is blocked inside a raster package (a stalled printer), at every
// full package of a two-page job: its standard error is, byte for byte, the uninterrupted job's
// up to the line that announced that package, then the cancellation's lines. Nothing kept at the
// signal is lost, nothing is written twice or out of order. Every other point also gets a second
// SIGTERM while the cancellation keeps its first lines (blocked opening a print log that is a
// FIFO): those lines are written before the process ends, and nothing after them.
TEST_P(Builds, SigtermDuringABurstLosesNothing) {
    const Build& build = GetParam();
    const Texts job = {"--pages=2", "--plane=100000"};
    Texts withStream = job;
    withStream.push_back("--save-stream");
    const JobRun whole = runJob(build, "burst-whole", withStream);
    ASSERT_TRUE(whole.cleanExit());
    const std::string reference = withoutClock(whole.messages);

    const std::string debug = "DEBUG:[VELQOR-TB7350D][pagefeed]";
    // The network build also says it as an INFO line.
    const std::string first = std::string(build.net ? "INFO: 打印机连接失败\n" : "") +
                              "STATE: +打印机连接失败\nSTATE: +offline-report\n[VELQOR-TB7350D][pagefeed]signal SIGTERM int = 15\n";
    const std::string logOpened = lineStarting(reference, debug + "open file OK:");
    const std::string clearStatus = lineStarting(reference, "DEBUG[pagefeed]:ClearStatus() Entry.\n", "STATE: -");
    ASSERT_FALSE(logOpened.empty());
    ASSERT_FALSE(clearStatus.empty());
    const std::string cancellation = first + logOpened + clearStatus + "INFO:打印机就绪\n" +
                                     "[VELQOR-TB7350D][pagefeed]cupsCancelJob int = 0\n";
    const std::string lastError = "[VELQOR-TB7350D][pagefeed]cupsCancelJoblasterror = ";

    // Every package in the stream, and the line that announced each in the transcript.
    const std::regex package("RasterObject\\.(Red)?Data#(\\d+)=");
    const std::regex announced(".*RasterObject\\.(Red)?Data#\\d+=(\\.\\.\\.)?\\n");
    std::vector<std::pair<long, std::size_t>> packages;  // offset in the stream, its size
    for (auto it = std::sregex_iterator(whole.stream.begin(), whole.stream.end(), package);
         it != std::sregex_iterator(); ++it)
        packages.emplace_back(it->position(), std::stoul((*it)[2]));
    std::vector<std::size_t> announcedEnds;  // end of each announcing line
    for (auto it = std::sregex_iterator(reference.begin(), reference.end(), announced);
         it != std::sregex_iterator(); ++it)
        announcedEnds.push_back(static_cast<std::size_t>(it->position() + it->length()));
    ASSERT_EQ(packages.size(), 16u);
    ASSERT_EQ(announcedEnds.size(), packages.size());

    // The points run side by side: each blocks on its own stalled pipe, whatever the timing.
    struct Point {
        std::size_t package;
        bool twice;
        std::future<JobRun> run;
    };
    std::vector<Point> points;
    for (std::size_t n = 0; n < packages.size(); ++n) {
        const auto [offset, size] = packages[n];
        if (size < 32768)
            continue;  // a short last package fits in the pipe: the filter would block later
        const bool twice = points.size() % 2 == 1;
        Texts args = job;
        args.push_back("--stall-after=" + std::to_string(offset + 100));
        if (twice)
            args.push_back("--second-sigterm");
        points.push_back({n, twice, std::async(std::launch::async, [&build, n, args] {
                              return runJob(build, "burst" + std::to_string(n), args);
                          })});
    }
    for (Point& point : points) {
        const std::size_t n = point.package;
        SCOPED_TRACE("package " + std::to_string(n + 1) + (point.twice ? ", two SIGTERMs" : ""));
        const JobRun run = point.run.get();
        EXPECT_TRUE(run.cleanExit());
        EXPECT_TRUE(run.ipcGone());
        const std::string before = reference.substr(0, announcedEnds[n]);
        const std::string messages = withoutClock(run.messages);
        EXPECT_EQ(messages.substr(0, before.size()), before);
        const std::string after = messages.substr(std::min(messages.size(), before.size()));
        if (point.twice) {
            EXPECT_EQ(after, first);
            EXPECT_TRUE(run.log.empty());
            continue;
        }
        EXPECT_EQ(after.substr(0, cancellation.size()), cancellation);
        const std::string rest = after.substr(std::min(after.size(), cancellation.size()));
        EXPECT_TRUE(rest.starts_with(lastError) && rest.find('\n') == rest.size() - 1) << rest;
        // The count goes up at the end of each black plane.
        expectRecord(run, {true, static_cast<int>((n / 4 + 1) / 2), false, true});
    }
    EXPECT_EQ(points.size(), 12u);
}

// More pages than the hand-off ring has slots: the converter announces them as they are taken.
TEST(LongJob, AThousandPages) {
    JobRun run = runJob(kUsb, "long", {"--pages=1000", "--sink", "--limit=240000"});
    EXPECT_TRUE(run.cleanExit());
    EXPECT_TRUE(run.ipcGone());
    EXPECT_EQ(std::count(run.commands.begin(), run.commands.end(), "Event=EndOfPage;"), 1000);
    expectRecord(run, {false, 1000, false, false});
    EXPECT_TRUE(std::none_of(run.spool.begin(), run.spool.end(), [](const std::string& f) { return f.ends_with(".jbg"); }));
}

// A late answer stays in the CUPS back channel; it must not be taken for the answer to a
// later command.
TEST_P(Builds, LateAnswerInBackChannelIsDiscarded) {
    const Build& build = GetParam();
    JobRun run = runJob(build, "late", {"--pages=1", "--script=Status?=+4500:3004"});
    EXPECT_TRUE(run.cleanExit());
    const std::string prefix = build.net ? "NET." : "";
    ASSERT_GE(run.commands.size(), 26u);
    EXPECT_EQ(Texts(run.commands.begin() + 21, run.commands.begin() + 26),
              (Texts{prefix + "Status?", "<filler 7>", "<filler 7>", "<filler 7>", prefix + "Status?"}));
    EXPECT_TRUE(run.says("discarded 4 stale answer bytes before the command: 3004")) << run.messages;
    EXPECT_FALSE(run.says("INFO: cover-open"));
    expectRecord(run, {false, 1, false, false});
}

TEST_P(Builds, BadInputEndsWithErrorAndSendsNothing) {
    const Build& build = GetParam();
    struct Case {
        const char* name;
        Texts args;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"five arguments", {"--argc=5"}, "ERROR: Usage:"},
        {"no PPD", {"--no-ppd"}, "ERROR: No PPD file"},
        {"unreadable PPD", {"--ppd-missing"}, "ERROR: Unable to open PPD file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRun run;
        if (std::string(c.args[0]) == "--ppd-missing") {
            Build missing = build;
            missing.ppd = "/nonexistent/TB7350DN.ppd";
            run = runJob(missing, "badppd", {});
        } else {
            run = runJob(build, "bad", c.args);
        }
        EXPECT_EQ(run.result.at("exit"), "1");
        EXPECT_TRUE(run.commands.empty());
        EXPECT_TRUE(run.says(c.error)) << run.messages;
        EXPECT_TRUE(run.log.empty());
    }
    Build noSize = build;
    noSize.ppd = VELQOR_TEST_DATA "/no-pagesize.ppd";
    JobRun run = runJob(noSize, "nosize", {});
    EXPECT_EQ(run.result.at("exit"), "1");
    EXPECT_TRUE(run.commands.empty());
    EXPECT_TRUE(run.says("ERROR: The PPD file")) << run.messages;
}

// SIGTERM at random moments of many short jobs, run side by side: every run exits 0 within
// seconds, leaves no channel object, and leaves a well-formed record whenever it left one.
TEST_P(Builds, SigtermAtRandomMoments) {
    const Build& build = GetParam();
    constexpr int kJobs = 120;  // per build: 240 in all
    constexpr int kParallel = 8;
    std::mt19937 random(20261212u + (build.net ? 1u : 0u));
    // USB jobs last about 1.1 s, network jobs about 4 s: kill across the whole job.
    std::uniform_int_distribution<int> moment(0, build.net ? 4500 : 1300);
    std::vector<int> moments(kJobs);
    for (int& m : moments)
        m = moment(random);

    struct Slot {
        pid_t pid;
        int job;
    };
    std::vector<Slot> running;
    int next = 0;
    int records = 0;
    int earlyKills = 0;
    auto nameOf = [&](int job) {
        return std::string(build.name) + "-stress-" + std::to_string(getpid()) + "-" + std::to_string(job);
    };
    auto check = [&](int job) {
        const RunFolder folder(nameOf(job));
        const fs::path& dir = folder.path;
        std::map<std::string, std::string> result;
        for (const std::string& line : readLines(dir / "result.txt")) {
            auto eq = line.find('=');
            result[line.substr(0, eq)] = line.substr(eq + 1);
        }
        SCOPED_TRACE("job " + std::to_string(job) + " killed at " + std::to_string(moments[job]) + " ms");
        const std::string messages = readFile(dir / "stderr.txt");
        if (result["signal"] == "15") {
            // Only a SIGTERM before the handlers are installed (while the process loads) may
            // end it the default way; the handlers go in before the start time is read.
            EXPECT_EQ(messages.find("StartTime:"), std::string::npos) << messages;
            ++earlyKills;
            return;
        }
        ASSERT_EQ(result["exited"], "1") << messages;
        EXPECT_EQ(result["exit"], "0");
        EXPECT_LT(std::stol(result["elapsed_ms"]), moments[job] + 6000);
        EXPECT_EQ(result["sem"], "absent");
        EXPECT_EQ(result["shm"], "absent");
        const std::string log = readFile(dir / "print_log.txt");
        std::smatch m;
        if (!log.empty()) {
            ++records;
            EXPECT_TRUE(std::regex_match(log, m, kCancelRecord) || std::regex_match(log, m, kNormalRecord)) << log;
        }
    };
    while (next < kJobs || !running.empty()) {
        while (next < kJobs && static_cast<int>(running.size()) < kParallel) {
            const std::string out = (fs::temp_directory_path() / "pagefeed-process" / nameOf(next)).string();
            const std::string kill = "--kill-after=" + std::to_string(moments[next]);
            const pid_t pid = fork();
            if (pid == 0) {
                execl(VELQOR_HARNESS, VELQOR_HARNESS, build.filter, build.ppd, out.c_str(), kill.c_str(),
                      "--limit=20000", static_cast<char*>(nullptr));
                _exit(127);
            }
            running.push_back({pid, next++});
        }
        int status = 0;
        const pid_t done = wait(&status);
        for (auto it = running.begin(); it != running.end(); ++it) {
            if (it->pid != done)
                continue;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            check(it->job);
            running.erase(it);
            break;
        }
    }
    // Kills land before and after the record exists; most runs leave one.
    EXPECT_GT(records, kJobs / 2);
    EXPECT_LT(earlyKills, kJobs / 10);
}

INSTANTIATE_TEST_SUITE_P(Both, Builds, ::testing::Values(kUsb, kNet),
                         [](const auto& p) { return std::string(p.param.name); });

// Every line on standard error is one CUPS reads as the filter meant it: a status line of a
// known kind or a debug line (the signal lines, without "DEBUG:", CUPS takes as debug lines).
bool knownLine(const std::string& line) {
    for (const char* head : {"DEBUG", "INFO:", "STATE:", "WARNING:", "ERROR:", "[VELQOR-TB7350D][pagefeed]"})
        if (line.starts_with(head))
            return true;
    return line.empty();
}

// Any user can write a hand-off slot, the job's title and user are the submitter's, and the
// printer's answer is the printer's: none of them ever begins a line of its own, so CUPS never
// acts on an "ERROR:", "PPD:", "ATTR:" or "STATE:" line they carry.
TEST_P(Builds, TextFromOutsideNeverBeginsALine) {
    const Build& build = GetParam();
    JobRun run = runJob(build, "inject",
                        {"--pages=1", "--inject=\nERROR: slot-injected\nPPD: *DefaultX: Y",
                         "--title=t\nATTR: job-impressions=9\nSTATE: +title-injected",
                         "--user=u\nPPD: *DefaultUser: Z", "--script=Status?=0001\nSTATE: +answer-injected"});
    EXPECT_TRUE(run.cleanExit()) << run.messages;
    EXPECT_TRUE(run.ipcGone());
    std::istringstream lines(run.messages);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(knownLine(line)) << line;
    // Each text did reach a debug line, shown safe.
    EXPECT_TRUE(run.says("file name = .ERROR: slot-injected.PPD: *DefaultX: Y\n")) << run.messages;
    EXPECT_TRUE(run.says("t.ATTR: job-impressions=9.STATE: +title-injected;"));
    EXPECT_TRUE(run.says("u.PPD: *DefaultUser: Z;"));
    EXPECT_TRUE(run.says("0001.STATE: +answer-injected"));
    expectRecord(run, {false, 1, false, false});
}

// Another user holds key 102 with a segment that is not the channel: the filter tries for a
// bounded time, paced, then ends the job with an error line, a record and the normal end, and
// leaves the other user's segment alone.
TEST_P(Builds, ForeignSegmentUnderTheKeyEndsTheJobInBoundedTime) {
    const Build& build = GetParam();
    JobRun run = runJob(build, "foreign", {"--foreign-segment=100"});
    EXPECT_TRUE(run.cleanExit()) << run.messages;
    const long elapsed = std::stol(run.result.at("elapsed_ms"));
    EXPECT_GT(elapsed, 9000);
    EXPECT_LT(elapsed, 20000);
    EXPECT_EQ(run.result.at("sem"), "absent");  // the set the filter made for itself
    EXPECT_EQ(run.result.at("shm_creator"), "65534");
    Stream expected{build.net, {}};
    expected.lockAndStart().end();
    EXPECT_EQ(run.commands, expected.texts);
    expectRecord(run, {false, 0, false, false});
    EXPECT_TRUE(run.statusLines().back().starts_with(
        "ERROR: Cannot open the hand-off channel from the converter (IPC key 102): its shared memory segment is "
        "not usable (Invalid argument)"))
        << run.statusLines().back();
    EXPECT_LT(std::count(run.messages.begin(), run.messages.end(), '\n'), 400) << run.messages;
    const std::string report = "shmget(createshm) error";
    const std::size_t first = run.messages.find(report);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(run.messages.find(report, first + 1), std::string::npos) << "one report, not one per try";
}

// A plane that is not a regular file in the spool (a link to elsewhere, a FIFO) is never sent:
// the job ends through the end of job with an error line, nothing outside the spool reaches the
// printer, and a FIFO does not hold the job.
TEST_P(Builds, PlaneThatIsNoRegularFileIsNotSent) {
    const Build& build = GetParam();
    struct Case {
        const char* name;
        Texts args;
        std::function<void(Stream&)> stream;
        const char* plane;
        int pages;
    };
    const std::vector<Case> cases = {
        {"black plane links out of the spool", {"--link-black=1"},
         [](Stream& s) { s.lockAndStart().header().firstPageWait().end(); }, "outredelsejbg1.jbg", 0},
        {"red plane is a FIFO", {"--fifo-red=1"},
         [](Stream& s) { s.lockAndStart().header().firstPageWait().blackPlane().add("Status?").end(); },
         "outredjbg1.jbg", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texts args = {"--pages=1", "--save-stream", "--limit=20000"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        JobRun run = runJob(build, "notregular", args);
        EXPECT_TRUE(run.cleanExit()) << run.messages;
        EXPECT_TRUE(run.ipcGone());
        Stream expected{build.net, {}};
        c.stream(expected);
        EXPECT_EQ(run.commands, expected.texts);
        EXPECT_EQ(run.stream.find("OUTSIDE-THE-SPOOL"), std::string::npos);
        EXPECT_EQ(run.statusLines().back(), std::string("ERROR: The page file /var/opt/velqor/tb7350dn/") +
                                                (build.net ? "net/" : "usb/") + c.plane +
                                                " is not a regular file; the job ends without it");
        expectRecord(run, {false, c.pages, false, false});
    }
}

// The real converter beside the filter. Whenever it fails, before page 1 (no marker file, no
// plane written) or later, the filter still ends the job by itself: the pages handed over are
// printed, the last status line says the converter failed, and no page file, marker or channel
// object is left.
TEST_P(Builds, RealConverterFailureEndsTheJob) {
    const Build& build = GetParam();
    rasterfixture::Page page = rasterfixture::paperPage("A4", 100, 100);
    rasterfixture::Page truncated = page;
    truncated.rowsToWrite = 100;
    struct Case {
        const char* name;
        std::vector<rasterfixture::Page> pages;
        Texts args;
        int printed;
        bool fails;
    };
    const std::vector<Case> cases = {
        {"all pages converted", {page, page}, {}, 2, false},
        {"page 2 ends early", {page, truncated}, {}, 1, true},
        {"no spool folder for the marker", {page}, {"--no-spool"}, 0, true},
        {"planes cannot be written", {page}, {"--file-limit=1"}, 0, true},
    };
    const fs::path raster = fs::temp_directory_path() / ("pagefeed-raster-" + std::to_string(getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = open(raster.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_TRUE(rasterfixture::writeRaster(fd, c.pages));
        close(fd);
        Texts args = {std::string("--converter=") + build.converter, "--raster=" + raster.string(), "--limit=40000"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        JobRun run = runJob(build, "converter", args);
        EXPECT_TRUE(run.cleanExit()) << run.messages;
        EXPECT_EQ(run.result.at("converter_exit"), c.fails ? "1" : "0");
        EXPECT_LT(std::stol(run.result.at("elapsed_ms")), 30000);
        EXPECT_TRUE(run.ipcGone());
        EXPECT_TRUE(std::none_of(run.spool.begin(), run.spool.end(), [](const std::string& f) {
            return f.ends_with(".jbg") || f == "pagepack";
        })) << ::testing::PrintToString(run.spool);
        EXPECT_EQ(std::count(run.commands.begin(), run.commands.end(), std::string(build.net ? "NET." : "") +
                                                                          "Event=EndOfPage;"),
                  c.printed);
        expectRecord(run, {false, c.printed, false, false});
        const std::string last = run.statusLines().back();
        if (c.fails)
            EXPECT_EQ(last, "ERROR: The converter pagepack failed after " + std::to_string(c.printed) +
                                " page(s); the job ends with them (the converter's error says why)");
        else
            EXPECT_EQ(last, "INFO:打印机就绪");
    }
    fs::remove(raster);
}

// The real converter on the filter's standard input, as CUPS chains them: it makes the job a
// channel and page folder of its own and names them there. Whether it ends the job or is killed
// at any point (before it runs, before the copy count, inside page 2, after the last page but
// before its end), the filter ends the job by itself: the pages handed over are printed, the
// printer is unlocked, the record is written, and no object of any key, folder or file is left.
TEST_P(Builds, ConverterOnItsPipe) {
    const Build& build = GetParam();
    const rasterfixture::Page page = rasterfixture::paperPage("A4", 100, 100);
    rasterfixture::Page truncated = page;
    truncated.rowsToWrite = 100;
    const fs::path raster = fs::temp_directory_path() / ("pagefeed-pipe-raster-" + std::to_string(getpid()));
    const auto rasterBytes = [&](const std::vector<rasterfixture::Page>& pages) {
        const int fd = open(raster.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_TRUE(rasterfixture::writeRaster(fd, pages));
        close(fd);
        return static_cast<long>(fs::file_size(raster));
    };
    const long onePage = rasterBytes({page});
    const long twoPages = rasterBytes({page, page});
    const std::string stopped = " page(s) without ending the job; the job ends with them";
    struct Case {
        const char* name;
        std::vector<rasterfixture::Page> pages;
        Texts args;
        int printed;
        std::string last;
        const char* converterExit;
    };
    const std::vector<Case> cases = {
        {"all pages converted", {page, page}, {}, 2, "INFO:打印机就绪", "0"},
        {"page 2 ends early", {page, truncated}, {}, 1,
         "ERROR: The converter pagepack failed after 1 page(s); the job ends with them (the converter's error says why)",
         "1"},
        {"killed before it runs", {page, page}, {"--kill-converter=start"}, 0,
         "ERROR: The converter pagepack stopped after 0" + stopped, "137"},
        {"killed before the copy count", {page, page}, {"--raster-hold=0", "--kill-converter=AutoContinue=0;"}, 0,
         "ERROR: The converter pagepack stopped after 0" + stopped, "137"},
        {"killed inside page 2", {page, page},
         {"--raster-hold=" + std::to_string(onePage + (twoPages - onePage) / 2), "--kill-converter=Event=EndOfPage;#1"},
         1, "ERROR: The converter pagepack stopped after 1" + stopped, "137"},
        {"killed after the last page, before its end", {page, page},
         {"--raster-hold=" + std::to_string(twoPages), "--kill-converter=Event=EndOfPage;#2"}, 2,
         "ERROR: The converter pagepack stopped after 2" + stopped, "137"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rasterBytes(c.pages);
        Texts args = {std::string("--converter=") + build.converter, "--raster=" + raster.string(), "--pipe",
                      "--limit=40000"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        JobRun run = runJob(build, "pipe", args);
        EXPECT_TRUE(run.cleanExit()) << run.messages;
        EXPECT_EQ(run.result.at("converter_exit"), c.converterExit);
        EXPECT_LT(std::stol(run.result.at("elapsed_ms")), 30000);
        EXPECT_EQ(run.result.at("ipc_objects"), "0");
        EXPECT_TRUE(run.spool.empty()) << ::testing::PrintToString(run.spool);
        EXPECT_EQ(std::count(run.commands.begin(), run.commands.end(),
                             std::string(build.net ? "NET." : "") + "Event=EndOfPage;"),
                  c.printed);
        EXPECT_TRUE(run.sent(std::string(build.net ? "NET." : "") + "UnlockPrinter?"));
        expectRecord(run, {false, c.printed, false, false});
        EXPECT_EQ(run.statusLines().back(), c.last);
    }
    fs::remove(raster);
}

}  // namespace
