// The real pagepack binaries with real System V IPC and spool directories. CTest runs this
// in its own IPC and mount namespaces with a tmpfs over /var/opt, so the host's /var/opt/velqor and
// key 102 are never touched.
#include "handoff.h"
#include "handoff_test_support.h"
#include "printchain/paths.h"
#include "raster_fixture.h"
#include "vprinter/jbig_plane.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// isolated() compares this statfs f_type with /var/opt's to recognise a tmpfs there.
constexpr long kTmpfsMagic = 0x01021994;
const char* const TAG = "DEBUG:[test]";
// Each build's spool folder. The expected page paths are built by appending file names to these.
const std::string kUsbSpool = printchain::paths::kUsbQueue.spoolDir;
const std::string kNetSpool = printchain::paths::kNetQueue.spoolDir;

// Own IPC namespace, and a tmpfs over /var/opt (so the spool folders are ours too).
bool isolated()
{
    struct statfs opt {};
    // Both conditions must hold. Otherwise SetUp skips, because the tests delete IPC objects and
    // folders under /var/opt.
    return handofftest::inPrivateIpcNamespace() && statfs("/var/opt", &opt) == 0 && opt.f_type == kTmpfsMagic;
}

// The names are sorted, so comparing them with expected vectors does not depend on directory
// order.
std::vector<std::string> spoolFiles(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

struct Outcome {
    int status = -1;
    std::string err;
    // A child killed by a signal never counts as having exited with a code.
    bool exitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

struct Child {
    pid_t pid = -1;
    int errFd = -1;
};

// Starts pagepack with stdin from `inputFd` and standard CUPS arguments.
Child start(const std::string& build, int inputFd, const char* copies)
{
    // O_CLOEXEC closes the parent's pipe ends in the exec'd program. The dup2 copies onto fds 0
    // and 2 do not carry the flag, so they survive exec. If pipe2 fails, the returned Child has
    // pid -1.
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        return {};
    const std::string program = std::string(PAGEPACK_BUILD_DIR) + "/" + build + "/pagepack";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(inputFd, 0);
        dup2(err[1], 2);
        // No filter at the other end of standard output: the converter uses the fixed channel.
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        unsetenv("PPD");
        // The arguments follow a CUPS filter: job id, user, title, copies and empty options. With
        // no file argument, the raster is read from standard input.
        execl(program.c_str(), "pagepack", "42", "tester", "title", copies, "", static_cast<char*>(nullptr));
        // This runs only if exec fails. Status 127 then fails every exitedWith(0) or exitedWith(1)
        // check.
        _exit(127);
    }
    // The parent must drop its write end. Otherwise finish() would never see end of file on the
    // stderr pipe.
    close(err[1]);
    return {pid, err[0]};
}

Outcome finish(Child child)
{
    Outcome run;
    char chunk[4096];
    // All of stderr is drained before waitpid, so the child cannot block on a full pipe while the
    // parent waits for it.
    for (ssize_t n; (n = read(child.errFd, chunk, sizeof chunk)) > 0;)
        run.err.append(chunk, static_cast<std::size_t>(n));
    close(child.errFd);
    waitpid(child.pid, &run.status, 0);
    return run;
}

std::string rasterFile(const std::vector<rasterfixture::Page>& pages)
{
    char path[] = "/tmp/pagepack-raster-XXXXXX";
    const int fd = mkstemp(path);
    rasterfixture::writeRaster(fd, pages);
    close(fd);
    return path;
}

Outcome runOn(const std::string& build, const std::vector<rasterfixture::Page>& pages, const char* copies = "3")
{
    // An empty page list feeds /dev/null, an empty raster stream. Only a temporary raster file is
    // unlinked afterwards.
    const std::string path = pages.empty() ? "/dev/null" : rasterFile(pages);
    const int fd = open(path.c_str(), O_RDONLY);
    Outcome run = finish(start(build, fd, copies));
    close(fd);
    if (!pages.empty())
        unlink(path.c_str());
    return run;
}

// Receives as the filter does: copies, then paths until "convert-end" or "convert-failed".
std::vector<std::string> receiveJob()
{
    std::vector<std::string> got;
    int set = -1;
    int segment = -1;
    // A result other than 1 leaves `got` empty, so every equality check against an expected job
    // fails.
    if (initreceiver(&set, &segment, TAG) != 1)
        return got;
    const char* copies = consume(set, KIND_COPIES, TAG);
    got.push_back(std::string("copies=") + (copies ? copies : "<null>"));
    // The receive loop is bounded at 100 paths.
    for (int i = 0; i < 100; ++i) {
        const char* path = consume(set, KIND_FILEPATH, TAG);
        got.push_back(path ? path : "<null>");
        // A null path also ends the loop, after being recorded as "<null>".
        if (path == nullptr || std::strcmp(path, CONVERT_END) == 0 || std::strcmp(path, CONVERT_FAILED) == 0)
            break;
    }
    return got;
}

rasterfixture::Page a4Colour()
{
    return rasterfixture::paperPage("A4", 200, 200);
}

class PagepackProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!isolated())
            GTEST_SKIP() << "run under unshare --ipc --mount with a tmpfs over /var/opt";
        // Every test starts with no handoff objects and empty spool folders for both builds.
        handofftest::removeHandoffObjects();
        fs::remove_all("/var/opt/velqor");
        fs::create_directories(kUsbSpool);
        fs::create_directories(kNetSpool);
    }
    void TearDown() override
    {
        // A skipped test runs on the host, so its IPC objects are left alone.
        if (!IsSkipped())
            handofftest::removeHandoffObjects();
    }
};

TEST_F(PagepackProcess, ColourJobIsHandedToTheFilterPageByPage)
{
    // Both builds run in one test. Handoff objects are removed before each run and the spool is
    // recreated after it, so the second build starts clean.
    for (const auto& [build, spool] : {std::pair{"usb", kUsbSpool}, std::pair{"net", kNetSpool}}) {
        SCOPED_TRACE(build);
        handofftest::removeHandoffObjects();
        const Outcome run = runOn(build, {a4Colour(), a4Colour()});
        EXPECT_TRUE(run.exitedWith(0)) << run.err;
        // The second number in each PAGE line is runOn's default copy count of 3.
        EXPECT_NE(run.err.find("PAGE: 1 3\n"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("PAGE: 2 3\n"), std::string::npos) << run.err;
        // The filter is sent one path per page, the outredelsejbg file, followed by CONVERT_END.
        EXPECT_EQ(receiveJob(), (std::vector<std::string>{"copies=3", spool + "outredelsejbg1.jbg",
                                                          spool + "outredelsejbg2.jbg", CONVERT_END}));
        // Each page leaves two plane files. The marker named "pagepack" must be gone.
        EXPECT_EQ(spoolFiles(spool), (std::vector<std::string>{"outredelsejbg1.jbg", "outredelsejbg2.jbg",
                                                               "outredjbg1.jbg", "outredjbg2.jbg"}))
            << "marker removed, page files complete";
        for (const char* name : {"outredelsejbg2.jbg", "outredjbg2.jbg"}) {
            jbigplane::Bitmap plane;
            std::string error;
            EXPECT_TRUE(jbigplane::decodePlane(readFile(spool + name), 1632, 2268, &plane, &error)) << name << error;
        }
        fs::remove_all(spool);
        fs::create_directories(spool);
    }
}

TEST_F(PagepackProcess, CopyCountIsAlwaysOneTheFilterTakes)
{
    // Each of "0", "x" and "-2" must reach the filter as copies=1.
    for (const char* copies : {"0", "x", "-2"}) {
        handofftest::removeHandoffObjects();
        const Outcome run = runOn("usb", {a4Colour()}, copies);
        EXPECT_TRUE(run.exitedWith(0)) << run.err;
        EXPECT_EQ(receiveJob().front(), "copies=1") << copies;
    }
}

TEST_F(PagepackProcess, BadInputEndsWithErrorAndLeavesNothing)
{
    rasterfixture::Page truncated = a4Colour();
    // rowsToWrite = 100 makes the stream end inside the page.
    truncated.rowsToWrite = 100;
    rasterfixture::Page a3 = rasterfixture::paperPage("A3", 200, 200);
    rasterfixture::Page cmyk = a4Colour();
    cmyk.space = CUPS_CSPACE_CMYK;
    cmyk.bitsPerPixel = 32;
    struct Case {
        const char* what;
        std::vector<rasterfixture::Page> pages;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"empty raster stream", {}, "ERROR: pagepack: the job's raster stream holds no page\n"},
        {"truncated page", {truncated}, "ERROR: pagepack: page 1: the raster stream ends inside the page\n"},
        {"page larger than any paper", {a3}, "ERROR: pagepack: page 1: the page is 842x1191 points, larger than any"},
        {"unsupported colour space", {cmyk}, "ERROR: pagepack: page 1: raster colour space 6 at 32 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = runOn("usb", c.pages);
        EXPECT_TRUE(run.exitedWith(1)) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        // A failed job leaves nothing in the spool, not even the marker.
        EXPECT_EQ(spoolFiles(kUsbSpool), std::vector<std::string>{});
        // The filter is told, so that it does not wait for pages that never come.
        EXPECT_EQ(receiveJob(), (std::vector<std::string>{"copies=3", CONVERT_FAILED}));
        // The handoff objects are reset so the next case's receiveJob sees only that case's
        // messages.
        handofftest::removeHandoffObjects();
    }
}

// Before page 1 too: the spool folder is missing (no marker file can be made).
TEST_F(PagepackProcess, MarkerThatCannotBeMadeStillEndsTheFiltersWait)
{
    // Without the spool folder, the marker file cannot be created.
    fs::remove_all(kUsbSpool);
    const Outcome run = runOn("usb", {a4Colour()});
    EXPECT_TRUE(run.exitedWith(1)) << run.err;
    EXPECT_NE(run.err.find("ERROR: pagepack: cannot create " + kUsbSpool + "pagepack"), std::string::npos) << run.err;
    EXPECT_EQ(receiveJob(), (std::vector<std::string>{"copies=3", CONVERT_FAILED}));
}

// Names in the spool that are links (to files elsewhere) are replaced, never written through.
TEST_F(PagepackProcess, LinksInTheSpoolAreNeverFollowed)
{
    // Each name the converter writes is first made a symlink to a file outside the spool folder.
    const std::vector<std::string> names = {"pagepack", "outredelsejbg1.jbg", "outredjbg1.jbg"};
    for (const std::string& name : names) {
        std::ofstream("/var/opt/velqor/victim-" + name) << "victim";
        fs::create_symlink("/var/opt/velqor/victim-" + name, kUsbSpool + name);
    }
    const Outcome run = runOn("usb", {a4Colour()});
    EXPECT_TRUE(run.exitedWith(0)) << run.err;
    for (const std::string& name : names)
        EXPECT_EQ(readFile("/var/opt/velqor/victim-" + name), "victim") << name;
    for (const char* plane : {"outredelsejbg1.jbg", "outredjbg1.jbg"}) {
        // symlink_status does not follow links, so a name that were still a link would not pass as
        // a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kUsbSpool + plane))) << plane;
        EXPECT_GT(fs::file_size(kUsbSpool + plane), 20u) << plane;
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(kUsbSpool + "pagepack"))) << "the marker went at the end";
}

TEST_F(PagepackProcess, FailureAfterAnnouncedPagesEndsTheJobForTheFilter)
{
    rasterfixture::Page truncated = a4Colour();
    truncated.rowsToWrite = 100;
    // Page 2 is cut short only after page 1 has been handed over.
    const Outcome run = runOn("usb", {a4Colour(), truncated});
    EXPECT_TRUE(run.exitedWith(1)) << run.err;
    EXPECT_NE(run.err.find("ERROR: pagepack: page 2: the raster stream ends inside the page"), std::string::npos);
    // Page 1 belongs to the filter now; the broken page 2 is gone and the filter is told
    // that no more pages come because the converter failed.
    EXPECT_EQ(receiveJob(), (std::vector<std::string>{"copies=3", kUsbSpool + "outredelsejbg1.jbg", CONVERT_FAILED}));
    // Page 1's two plane files remain for the filter. Page 2 leaves no files.
    EXPECT_EQ(spoolFiles(kUsbSpool), (std::vector<std::string>{"outredelsejbg1.jbg", "outredjbg1.jbg"}));
}

TEST_F(PagepackProcess, SigtermMidPageRemovesThatPage)
{
    // A two-page stream is built on disk, then fed through a pipe so that the test controls how
    // much reaches the converter.
    const std::string full = rasterFile({a4Colour(), a4Colour()});
    const std::string data = readFile(full);
    unlink(full.c_str());
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    Child child = start("usb", input[0], "1");
    close(input[0]);
    // Page 1 whole and a little of page 2, then the stream stalls.
    std::thread writer([&] {
        // That is half the stream plus 10000 bytes.
        const std::size_t part = data.size() / 2 + 10000;
        for (std::size_t done = 0; done < part;) {
            // The write blocks while the pipe is full, so it runs on its own thread while the main
            // thread polls.
            const ssize_t n = write(input[1], data.data() + done, part - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
    });
    bool announced = false;
    // Polls for up to about five seconds (500 × 10 ms) until SEM_PATH_READY reads 1. That is how
    // page 1's announcement is seen.
    for (int i = 0; i < 500 && !announced; ++i) {
        const int set = semget(HANDOFF_KEY, 0, 0);
        announced = set != -1 && semctl(set, SEM_PATH_READY, GETVAL) == 1;
        if (!announced)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Joining first means the whole part has been written into the pipe before SIGTERM arrives.
    writer.join();
    ASSERT_TRUE(announced) << "page 1 was never announced";
    kill(child.pid, SIGTERM);
    // Closing the write end means no more input can arrive after the signal.
    close(input[1]);  // CUPS stops the filter before us as well
    const Outcome run = finish(child);
    EXPECT_TRUE(run.exitedWith(0)) << run.err;
    EXPECT_NE(run.err.find("INFO: pagepack cancelled after 1 page(s)"), std::string::npos) << run.err;
    EXPECT_EQ(spoolFiles(kUsbSpool), (std::vector<std::string>{"outredelsejbg1.jbg", "outredjbg1.jbg"}));
    const int set = semget(HANDOFF_KEY, 0, 0);
    // This reads the same semaphore as the polling loop. The test never consumes page 1's
    // announcement, so it must still read 1.
    EXPECT_EQ(semctl(set, SEM_PATH_READY, GETVAL), 1) << "no convert-end after a cancellation";
}

}  // namespace
