// The virtual printer a person can look at: the JBIG plane codec, page pictures, scripted
// answers, the TCP front-end vprinterd and the stream decoder tkldecode.
#include "script_book.h"
#include "printchain/jbig_plane_writer.h"
#include "vprinter/jbig_plane.h"
#include "vprinter/page_image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using jbigplane::Bitmap;

// A plane with a pattern that exercises the coder: a frame, a diagonal and noise.
Bitmap testBitmap(unsigned long width, unsigned long height, unsigned seed)
{
    // A new bitmap starts all clear. The frame and diagonal are set always, and roughly one pixel
    // in 17 is set by the seeded generator, so a given seed always gives the same plane.
    Bitmap bitmap(width, height);
    std::mt19937 random(seed);
    for (unsigned long y = 0; y < height; ++y)
        for (unsigned long x = 0; x < width; ++x)
            if (x == 0 || y == 0 || x + 1 == width || y + 1 == height || x == y || random() % 17 == 0)
                bitmap.set(x, y);
    return bitmap;
}

// Runs the bitmap through the filter's JBIG writer, one row at a time, into a temporary file, then
// reads the file back whole as the byte stream a page carries.
std::string encode(const Bitmap& bitmap)
{
    std::FILE* file = std::tmpfile();
    printchain::JbigPlaneWriter writer(file, bitmap.width, bitmap.height);
    for (unsigned long y = 0; y < bitmap.height; ++y) {
        unsigned char* line = writer.nextLine();
        // A row is `bpl` packed bytes starting at y*bpl. It is copied into the writer's line
        // buffer before the commit.
        std::copy_n(bitmap.bits.data() + y * bitmap.bpl, bitmap.bpl, line);
        writer.commitLine();
    }
    // This is EXPECT, not ASSERT, because the helper returns a value. A failed finish is reported,
    // and whatever was written is still returned.
    EXPECT_TRUE(writer.finish());
    std::string data;
    // The writer leaves the file position at the end, so it is rewound before reading.
    std::rewind(file);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        data.append(chunk, n);
    std::fclose(file);
    return data;
}

// The widths 1, 7 and 1001 are not multiples of 8, so the unused bits at the end of each row's
// last byte take part in the comparison too.
TEST(JbigPlane, RoundTripThroughTheT85Codec)
{
    for (const auto& [width, height] : {std::pair{1UL, 1UL}, {7UL, 3UL}, {1001UL, 300UL}, {64UL, 129UL}}) {
        // Seeding with the width gives each size its own noise.
        const Bitmap original = testBitmap(width, height, static_cast<unsigned>(width));
        const std::string data = encode(original);
        std::string error;
        const std::optional<jbigplane::Bih> bih = jbigplane::readBih(data, &error);
        ASSERT_TRUE(bih) << error;
        // The stripe height in the stream header must be the one the writer uses.
        EXPECT_EQ(bih->stripeLines, printchain::kJbigStripeLines);
        Bitmap decoded;
        ASSERT_TRUE(jbigplane::decodePlane(data, width, height, &decoded, &error)) << width << "x" << height << " " << error;
        // The whole packed buffer is compared, padding included, so any lost bit fails.
        EXPECT_EQ(decoded.bits, original.bits) << width << "x" << height;
    }
}

TEST(JbigPlane, StreamsThatDisagreeWithThePageHeaderAreRefused)
{
    const std::string good = encode(testBitmap(100, 50, 1));
    std::string wrongPlanes = good;
    // Byte 2 is overwritten with 3; the case below expects the decoder to reject this as more than
    // one plane.
    wrongPlanes[2] = 3;
    std::string hugeHeader = good;
    // Bytes 4 to 11 are replaced so that the header announces 2147483647x2147483647, as the
    // expected message shows.
    hugeHeader.replace(4, 8, std::string("\x7f\xff\xff\xff\x7f\xff\xff\xff", 8));
    struct Case {
        const char* what;
        std::string data;
        unsigned long width, height;
        const char* error;
    };
    // Each case gives the page header's size separately from the stream, so a valid stream still
    // fails when the two disagree. The first 12 bytes are too few for a header, and a stream cut
    // in half fails while decoding.
    const Case cases[] = {
        {"width differs", good, 101, 50, "announces 100x50, page header 101x50"},
        {"height differs", good, 100, 49, "announces 100x50, page header 100x49"},
        {"huge size in the stream", hugeHeader, 100, 50, "announces 2147483647x2147483647"},
        {"three planes", wrongPlanes, 100, 50, "expected one single-layer plane"},
        {"no header", good.substr(0, 12), 100, 50, "has no JBIG header"},
        {"cut short", good.substr(0, good.size() / 2), 100, 50, "JBIG data"},
        {"empty", "", 100, 50, "has no JBIG header"},
    };
    for (const Case& c : cases) {
        Bitmap decoded;
        std::string error;
        EXPECT_FALSE(jbigplane::decodePlane(c.data, c.width, c.height, &decoded, &error)) << c.what;
        // Only a fragment of the message must appear, so the wording around it can change.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

// ---- Page pictures ------------------------------------------------------------------------

struct Rgb {
    unsigned char r, g, b;
    // The defaulted == lets EXPECT_EQ compare and print pixels.
    bool operator==(const Rgb&) const = default;
};

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Rgb at(unsigned x, unsigned y) const
    {
        // Three bytes per pixel in rows of `width` pixels with no padding. For example, (1,1) in a
        // 37-wide picture starts at 3*(1*37+1) = 114.
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Uses libpng's simplified reader to convert any PNG to 8-bit RGB. On any failure the width and
// height stay 0, so size assertions fail before pixels are read.
Picture readPng(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return picture;
    image.format = PNG_FORMAT_RGB;
    // The size is computed after the format is set, giving 3 bytes per pixel. A row stride of 0
    // below means tightly packed rows, which matches at().
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        picture.width = image.width;
        picture.height = image.height;
    }
    return picture;
}

fs::path freshDir(const std::string& name)
{
    // The process id in the name keeps parallel runs apart. Removing the directory first means
    // leftovers from an earlier run cannot satisfy the checks.
    const fs::path dir = fs::temp_directory_path() / ("vprinter-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// With withSize false the page has no RasterObject size, so the renderer must take the size from
// the stream. A red bitmap of width 0 produces a page with no red plane.
vprinter::Page pageOf(const Bitmap& black, const Bitmap& red, bool withSize)
{
    vprinter::Page page;
    if (withSize) {
        page.settings["RasterObject.Width"] = std::to_string(black.width);
        page.settings["RasterObject.Height"] = std::to_string(black.height);
    }
    page.black = encode(black);
    page.red = red.width == 0 ? "" : encode(red);
    return page;
}

// Black is drawn over red, and red over white paper.
TEST(PagePicture, BlackOverRedOverPaper)
{
    const fs::path dir = freshDir("picture");
    Bitmap black(37, 20);
    Bitmap red(37, 20);
    black.set(1, 1);
    black.set(36, 19);
    red.set(36, 19);  // under black: black wins
    red.set(5, 10);
    // Page number 3 names the file page-3.png in `dir`.
    const vprinter::PageReport report = vprinter::renderPage(pageOf(black, red, true), 3, dir.string());
    ASSERT_EQ(report.error, "");
    EXPECT_EQ(report.png, (dir / "page-3.png").string());
    // Both black bits count. The red count is also 2 because it includes the bit hidden under
    // black at (36,19).
    EXPECT_EQ(report.blackDots, 2u);
    EXPECT_EQ(report.redDots, 2u);
    const Picture picture = readPng(report.png);
    ASSERT_EQ(picture.width, 37u);
    ASSERT_EQ(picture.height, 20u);
    EXPECT_EQ(picture.at(1, 1), (Rgb{0, 0, 0}));
    EXPECT_EQ(picture.at(36, 19), (Rgb{0, 0, 0}));
    // A red-only pixel is drawn as 220,0,0.
    EXPECT_EQ(picture.at(5, 10), (Rgb{220, 0, 0}));
    EXPECT_EQ(picture.at(0, 0), (Rgb{255, 255, 255}));
    fs::remove_all(dir);
}

TEST(PagePicture, PlaneSizeComesFromThePageHeader)
{
    const Bitmap black = testBitmap(40, 30, 2);
    const Bitmap none;
    struct Case {
        const char* what;
        vprinter::Page page;
        const char* error;  // "" = decoded
    };
    // The same 40x30 black plane is used throughout; each case breaks one thing in the page around
    // it.
    vprinter::Page lying = pageOf(black, none, true);
    lying.settings["RasterObject.Width"] = "41";
    vprinter::Page hugeNoSize = pageOf(black, none, false);
    hugeNoSize.black.replace(4, 8, std::string("\x00\x00\x4e\x20\x00\x00\x4e\x20", 8));  // 20000 x 20000
    vprinter::Page redDiffers = pageOf(black, testBitmap(40, 31, 3), true);
    vprinter::Page notANumber = pageOf(black, none, true);
    // "30x" does not parse as a height and ends up as 0, as the expected "40x0" message shows.
    notANumber.settings["RasterObject.Height"] = "30x";
    const Case cases[] = {
        {"header size", pageOf(black, none, true), ""},
        {"no header size (C16K): the stream's within bounds", pageOf(black, none, false), ""},
        {"header disagrees", lying, "black plane: JBIG header announces 40x30, page header 41x30"},
        {"no header size, stream too large", hugeNoSize, "plane size 20000x20000 out of bounds"},
        {"red plane of another size", redDiffers, "red plane: JBIG header announces 40x31"},
        {"height not a number", notANumber, "plane size 40x0 out of bounds"},
    };
    for (const Case& c : cases) {
        // No output directory is given, so pages are decoded but never drawn, and `png` stays
        // empty in every case.
        const vprinter::PageReport report = vprinter::renderPage(c.page, 1, "");
        // An empty expected error marks a case that must decode.
        if (c.error[0] == '\0') {
            EXPECT_EQ(report.error, "") << c.what;
            EXPECT_EQ(report.width, 40u) << c.what;
        } else {
            EXPECT_NE(report.error.find(c.error), std::string::npos) << c.what << ": " << report.error;
        }
        EXPECT_EQ(report.png, "") << c.what;
    }
}

// ---- Scripted answers ---------------------------------------------------------------------

TEST(ScriptBook, SpecsAndFiles)
{
    vprinter::ScriptBook book;
    std::string error;
    // A spec is a command, '=', and comma-separated steps. "silence" gives no answer, and "@200"
    // makes that answer due at 200 ms on the clock.
    ASSERT_TRUE(book.addEntry("Status?=3004,silence,0001@200", &error)) << error;
    // The command may itself hold '=' and ';', as it does here.
    ASSERT_TRUE(book.addEntry("Event=EndOfPage;=0004", &error)) << error;
    const fs::path dir = freshDir("script");
    // In a file, '#' lines and blank lines are skipped. A space separates the command from its
    // answer, so answers may contain commas.
    std::ofstream(dir / "script") << "# monitor answers hold commas\n\nmonitor? redtopclip:12,redleftclip:3\n";
    ASSERT_TRUE(book.addFile((dir / "script").string(), &error)) << error;

    vprinter::VirtualClock clock;
    vprinter::Printer printer(clock);
    book.loadInto(printer);
    // Trace: NET.Status? matches the bare Status? script. The first takes 3004, the second takes
    // the silence, and the third takes the late 0001. At 0 ms the answers are therefore 3004, the
    // fourth query's default 0001, 0004 and the monitor line.
    printer.receive("NET.Status?NET.Status?Status?Status?Event=EndOfPage;monitor?");
    // The fourth Status? finds the script used up and gets the default at once.
    EXPECT_EQ(printer.takeAnswers(vprinter::Millis{0}), "300400010004redtopclip:12,redleftclip:3");
    // Nothing else is due before 200 ms.
    EXPECT_EQ(printer.takeAnswers(vprinter::Millis{199}), "");
    EXPECT_EQ(printer.takeAnswers(vprinter::Millis{200}), "0001") << "the late answer";

    // Rejected specs: no '=', an empty command, an empty answer, a trailing empty step, a
    // non-numeric delay, and a delay with no answer.
    for (const char* bad : {"Status?", "=3004", "Status?=", "Status?=3004,", "Status?=0001@x", "Status?=@5"})
        EXPECT_FALSE(book.addEntry(bad, &error)) << bad;
    std::ofstream(dir / "bad") << "Status?\n";
    EXPECT_FALSE(book.addFile((dir / "bad").string(), &error));
    // File errors name the file and line, as in "bad:1:".
    EXPECT_NE(error.find("bad:1: expected"), std::string::npos) << error;
    fs::remove_all(dir);
}

// Steps a printer used are dropped when keepUnused takes back the rest. The second printer gets
// the last 3004 and then the default 0001, which leaves the book empty.
TEST(ScriptBook, StepsTakenByOneJobAreGoneForTheNext)
{
    vprinter::ScriptBook book;
    std::string error;
    ASSERT_TRUE(book.addEntry("Status?=3004,3004,3004", &error));
    vprinter::VirtualClock clock;
    {
        vprinter::Printer first(clock);
        book.loadInto(first);
        first.receive("Status?Status?");
        EXPECT_EQ(first.takeAnswers(clock.now()), "30043004");
        // Called while `first` still exists, so only the one unused step returns to the book.
        book.keepUnused(first);
    }
    vprinter::Printer second(clock);
    book.loadInto(second);
    second.receive("Status?Status?");
    EXPECT_EQ(second.takeAnswers(clock.now()), "30040001");
    book.keepUnused(second);
    EXPECT_TRUE(book.empty());
}

// ---- The front-end and the decoder as programs ---------------------------------------------

constexpr std::size_t kPackage = 32768;

// One job as the network build of the filter sends it, with the given planes per page.
std::string jobStream(const std::vector<std::pair<Bitmap, Bitmap>>& pages)
{
    // The job opens with the lock query and the start event, followed by six spaces of filler,
    // which the transcript shows as "<filler 6>".
    std::string s = "NET.LockPrinter?NET.Event=StartOfJob1;      ";
    for (const auto& [black, red] : pages) {
        s += "NET.Resolution=600x600;NET.MediaSize=na_a4_210x297mm;NET.Copies=1;NET.RasterObject.Compression=JBIG;";
        s += "NET.RasterObject.Width=" + std::to_string(black.width) + ";NET.RasterObject.Height=" +
             std::to_string(black.height) + ";";
        // Each plane is encoded and sent in packages of at most kPackage bytes, each written as
        // key, byte count, '=', bytes, ';'.
        for (const auto& [plane, key] : {std::pair{&black, "RasterObject.Data#"}, std::pair{&red, "RasterObject.RedData#"}}) {
            const std::string data = encode(*plane);
            for (std::size_t at = 0;; at += kPackage) {
                const std::string part = data.substr(std::min(at, data.size()), kPackage);
                s += std::string("NET.") + key + std::to_string(part.size()) + "=" + part + ";";
                // A part shorter than a package ends the plane. When the data is an exact multiple
                // of kPackage, a final empty "#0=;" package is sent.
                if (part.size() < kPackage)
                    break;
            }
            // The black plane is followed by end-of-plane and a status query. The red plane is
            // followed by a fixed dot count, end-of-page and a status query.
            s += plane == &black ? "NET.Event=EndofPlane;NET.Status?" : "NET.NumberOfDots=1740;NET.Event=EndOfPage;NET.Status?";
        }
    }
    return s + "NET.Event=EndOfJob;NET.UnlockPrinter?";
}

struct Program {
    pid_t pid = -1;
    int out = -1;
};

// Forks and runs args[0] with the child's standard output on a pipe; the parent keeps the read
// end. If pipe fails it returns pid -1 and fd -1, and a failed exec exits 127.
Program startProgram(const std::vector<std::string>& args)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, so args[0] must be a path.
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent closes its write end so readAll sees end of file once the child exits.
    close(out[1]);
    return {pid, out[0]};
}

std::string readAll(int fd)
{
    std::string data;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
        data.append(chunk, static_cast<std::size_t>(n));
    return data;
}

int exitStatus(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    // Gives -1 when the child ended other than by exiting, for example by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sends a job on a new connection, half-closes, and returns everything the printer answered.
std::string printJob(int port, const std::string& stream)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // Returns a marker string instead of failing, so the caller's comparison shows what went
    // wrong.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return "<no connection>";
    }
    for (std::size_t done = 0; done < stream.size();) {
        const ssize_t n = write(fd, stream.data() + done, stream.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // The half-close tells the printer the job is over while the socket stays open for its
    // answers.
    shutdown(fd, SHUT_WR);
    std::string answers = readAll(fd);  // ends when the printer closes
    close(fd);
    return answers;
}

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// With port 0 the server picks a free port and prints it on its first line. With --jobs 2 it exits
// after two connections, which exitStatus waits for.
TEST(Vprinterd, PrintsJobsAsPicturesAndTranscripts)
{
    const fs::path dir = freshDir("vprinterd");
    Program printer = startProgram({VPRINTERD, "--port", "0", "--out", dir.string(), "--jobs", "2", "--script",
                                    "Status?=3004,silence"});
    char line[32] = {};
    std::size_t used = 0;
    // Reads one byte at a time up to the newline so nothing after the port line is taken. The
    // buffer always keeps a zero at the end for atoi.
    while (used + 1 < sizeof line && read(printer.out, line + used, 1) == 1 && line[used] != '\n')
        ++used;
    const int port = std::atoi(line);
    ASSERT_GT(port, 0) << "no port on the first line";

    const Bitmap black = testBitmap(300, 200, 4);
    Bitmap red(300, 200);
    red.set(150, 100);
    const Bitmap big = testBitmap(2000, 1500, 5);  // its black plane needs several packages
    const Bitmap noRed(2000, 1500);
    // Lock 0002, plane 0000, Status? 3004, page 0000, Status? silent, unlock 0003.
    EXPECT_EQ(printJob(port, jobStream({{black, red}})), "00020000300400000003");
    // The script's steps are used up: the defaults answer the second job.
    EXPECT_EQ(printJob(port, jobStream({{big, noRed}, {black, Bitmap(300, 200)}})),
              "0002000000010000000100000001000000010003");
    // Second job trace: lock 0002, then for each of four planes 0000 and a default Status? 0001,
    // then unlock 0003. After it the server exits 0 by itself.
    EXPECT_EQ(exitStatus(printer.pid), 0);
    close(printer.out);

    const Picture first = readPng((dir / "page-1.png").string());
    ASSERT_EQ(first.width, 300u);
    EXPECT_EQ(first.at(150, 100), (Rgb{220, 0, 0}));
    // Pixel (0,0) lies on the test pattern's frame, so it is black.
    EXPECT_EQ(first.at(0, 0), (Rgb{0, 0, 0}));
    // Page numbers continue across jobs, so the second job's pages are 2 and 3.
    EXPECT_EQ(readPng((dir / "page-2.png").string()).width, 2000u);
    EXPECT_EQ(readPng((dir / "page-3.png").string()).height, 200u);

    const std::string transcript = fileText(dir / "transcript.txt");
    // The transcript puts one command per line and shows filler by its length. It must start at
    // offset 0.
    EXPECT_EQ(transcript.find("NET.LockPrinter?\nNET.Event=StartOfJob1;\n<filler 6>\nNET.Resolution=600x600;\n"), 0u)
        << transcript.substr(0, 300);
    // Package bytes are shown only by their count.
    EXPECT_NE(transcript.find("NET.RasterObject.Data#32768=<32768 bytes>;\n"), std::string::npos);
    const std::string pages = fileText(dir / "pages.txt");
    EXPECT_NE(pages.find("page 1: 300x200, black"), std::string::npos) << pages;
    // The red plane of page 1 has a single pixel set, at (150,100).
    EXPECT_NE(pages.find("(1 dots) -> " + (dir / "page-1.png").string()), std::string::npos) << pages;
    fs::remove_all(dir);
}

TEST(Vprinterd, RefusesBadOptions)
{
    // Each case must print nothing on standard output and exit with 2: a port above 65535, a
    // script spec with no '=', and a stray argument.
    for (const std::vector<std::string>& args : {std::vector<std::string>{VPRINTERD, "--port", "70000"},
                                                  std::vector<std::string>{VPRINTERD, "--script", "Status?"},
                                                  std::vector<std::string>{VPRINTERD, "stray"}}) {
        Program program = startProgram(args);
        EXPECT_EQ(readAll(program.out), "") << args[1];
        EXPECT_EQ(exitStatus(program.pid), 2) << args[1];
        close(program.out);
    }
}

TEST(Tkldecode, ExplainsACapturedStream)
{
    const fs::path dir = freshDir("decode");
    Bitmap red(300, 200);
    red.set(1, 1);
    std::string stream = jobStream({{testBitmap(300, 200, 6), red}});
    std::ofstream(dir / "job.tkl", std::ios::binary) << stream;

    // --pages names the directory where the decoder draws page pictures.
    Program decoder = startProgram({TKLDECODE, "--pages", dir.string(), (dir / "job.tkl").string()});
    const std::string out = readAll(decoder.out);
    EXPECT_EQ(exitStatus(decoder.pid), 0) << out;
    close(decoder.out);
    // The listing shows offset and length before each command. NET.LockPrinter? is 16 bytes at
    // offset 0.
    EXPECT_NE(out.find("         0      16  NET.LockPrinter?"), std::string::npos) << out;
    EXPECT_NE(out.find("query"), std::string::npos);
    EXPECT_NE(out.find("<filler 6>"), std::string::npos);
    EXPECT_NE(out.find("black package 1 of page 1, "), std::string::npos) << out;
    EXPECT_NE(out.find("red package 1 of page 1, "), std::string::npos) << out;
    EXPECT_NE(out.find("page 1: 300x200, black "), std::string::npos) << out;
    EXPECT_NE(out.find("(1 dots) -> " + (dir / "page-1.png").string()), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dir / "page-1.png"));

    // A plane that disagrees with its page header is explained, not drawn.
    const std::string wrong = "RasterObject.Width=300;";
    // The page header now announces width 301 while the JBIG data says 300.
    stream.replace(stream.find(wrong), wrong.size(), "RasterObject.Width=301;");
    std::ofstream(dir / "bad.tkl", std::ios::binary) << stream;
    Program bad = startProgram({TKLDECODE, (dir / "bad.tkl").string()});
    const std::string badOut = readAll(bad.out);
    // A plane that cannot be decoded makes the decoder exit with 1.
    EXPECT_EQ(exitStatus(bad.pid), 1);
    close(bad.out);
    EXPECT_NE(badOut.find("not decoded: black plane: JBIG header announces 300x200, page header 301x200"),
              std::string::npos)
        << badOut;
    fs::remove_all(dir);
}

}  // namespace
