#include "pagepack.h"

#include "handoff.h"
#include "jobformat.h"
#include "printchain/halftone.h"
#include "printchain/jbig_plane_writer.h"
#include "printchain/paths.h"

#include <cups/cups.h>
#include <cups/ppd.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pagepack {

namespace {

constexpr const char* kTag = "DEBUG:[VELQOR-TB7350D][pagepack]";

// Planes are drawn at these resolutions; 1200x600 jobs use the 600x600 geometry.
constexpr unsigned kChoiceDpi[4] = {600, 600, 300, 200};

// Paper sizes in points, for a raster without a PPD and for the size check.
struct PaperPoints {
    const char* name;
    double width;
    double length;
};
constexpr PaperPoints kPaperPoints[] = {{"A4", 595.28, 841.89}, {"B5", 515.91, 728.5}, {"C16K", 552.76, 765.35}};
constexpr double kA4Width = 595.28;
constexpr double kA4Length = 841.89;
constexpr double kSizeTolerancePt = 18.0;  // a quarter inch of rounding and margins
constexpr double kMatchTolerancePt = 3.0;
constexpr unsigned kMinDpi = 50;
constexpr unsigned kMaxDpi = 2400;

volatile std::sig_atomic_t gCancelled = 0;

void onTerm(int)
{
    gCancelled = 1;
}

// Raster input that gives up when the job is cancelled; libcups's own reader retries an
// interrupted read, which would keep a cancelled filter waiting for its input.
ssize_t readRaster(void* context, unsigned char* data, std::size_t length)
{
    const int fd = *static_cast<int*>(context);
    for (;;) {
        const ssize_t n = read(fd, data, length);
        if (n >= 0 || errno != EINTR || gCancelled)
            return n;
    }
}

// A header field of enum type as the number the stream carries. The stream may hold any
// number there, which a C++ enum need not be able to hold: read through the enum type it would
// be undefined behaviour.
template <typename Enum>
unsigned streamNumber(const Enum& field)
{
    unsigned number = 0;
    static_assert(sizeof number == sizeof field);
    std::memcpy(&number, &field, sizeof number);
    return number;
}

bool isRgb(const cups_page_header2_t& h)
{
    const unsigned space = streamNumber(h.cupsColorSpace);
    return space == CUPS_CSPACE_RGB || space == CUPS_CSPACE_SRGB || space == CUPS_CSPACE_ADOBERGB;
}

bool isWhiteIsZero(const cups_page_header2_t& h)  // K: 0 is white; W/SW: 0 is black
{
    return streamNumber(h.cupsColorSpace) == CUPS_CSPACE_K;
}

bool isGrey(const cups_page_header2_t& h)
{
    const unsigned space = streamNumber(h.cupsColorSpace);
    return space == CUPS_CSPACE_K || space == CUPS_CSPACE_W || space == CUPS_CSPACE_SW;
}

// How the halftoner reads a raster row (checkPage has accepted the header).
printchain::PixelFormat pixelFormat(const cups_page_header2_t& h)
{
    if (isRgb(h))
        return printchain::PixelFormat::Rgb8;
    if (h.cupsBitsPerPixel == 1)
        return isWhiteIsZero(h) ? printchain::PixelFormat::Bits1Ink : printchain::PixelFormat::Bits1Light;
    return isWhiteIsZero(h) ? printchain::PixelFormat::Ink8 : printchain::PixelFormat::Grey8;
}

// Nearest-pixel resampling of a raster row to the plane's columns; returns how many plane
// columns the raster covers.
unsigned long pickColumns(const unsigned char* row, const std::vector<long>& xmap, unsigned bitsPerPixel,
                          unsigned char* out)
{
    unsigned long x = 0;
    if (bitsPerPixel == 1) {
        std::memset(out, 0, printchain::bytesPerLine(xmap.size()));
        for (; x < xmap.size() && xmap[x] >= 0; ++x)
            if ((row[xmap[x] / 8] >> (7 - xmap[x] % 8)) & 1)
                out[x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
        return x;
    }
    const std::size_t bytes = bitsPerPixel / 8;
    for (; x < xmap.size() && xmap[x] >= 0; ++x)
        std::memcpy(out + x * bytes, row + static_cast<std::size_t>(xmap[x]) * bytes, bytes);
    return x;
}

unsigned long scaled(unsigned long value, unsigned to, unsigned from)
{
    return std::max<unsigned long>(1, static_cast<unsigned long>(std::lround(static_cast<double>(value) * to / from)));
}

// Creates a spool file afresh for writing: a name left in its place (an earlier job's file, or
// a link someone put there) is removed first, and O_EXCL never follows a link. -1 on failure.
int createSpoolFile(const std::string& path)
{
    unlink(path.c_str());
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

std::FILE* createPlaneFile(const std::string& path)
{
    const int fd = createSpoolFile(path);
    if (fd == -1)
        return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr)
        close(fd);
    return file;
}

void removeFile(const std::string& path)
{
    if (unlink(path.c_str()) == 0)
        std::fprintf(stderr, "%s remove(%s);\n", kTag, path.c_str());
}

// Positive decimal copy count, else 1: the filter waits for ever on a count it refuses.
std::string copyCount(const char* text)
{
    int value = 0;
    const char* end = text + std::strlen(text);
    auto [stop, ec] = std::from_chars(text, end, value);
    if (ec != std::errc{} || stop != end || value <= 0) {
        std::fprintf(stderr, "%s copies \"%s\" is no count, sending 1\n", kTag, text);
        return "1";
    }
    return std::to_string(value);
}

enum class Outcome { Done, Failed, Cancelled };

// Standard output is a pipe or socket: CUPS's link to the filter, which reads the job channel's
// name from it.
bool outputIsPipe()
{
    struct stat st {};
    return fstat(STDOUT_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// The filter has closed its end of the pipe: it has ended, and nobody will take more pages.
bool filterGone()
{
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

bool keepWaiting()
{
    return !gCancelled && !filterGone();
}

bool writeAll(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The job's state on disk and in the hand-off channel, cleaned up on every way out.
class Job {
public:
    Job(std::string spoolDir, std::string copies) : spoolDir_(std::move(spoolDir)), copies_(std::move(copies)) {}

    // With the filter at the other end of standard output, the job gets a channel and a page
    // folder of its own, named to the filter at once, so that jobs running at once never meet.
    // Otherwise the fixed channel and spool folder, opened with the first page. False after an
    // "ERROR:" line.
    bool begin()
    {
        if (!outputIsPipe())
            return true;
        signal(SIGPIPE, SIG_IGN);
        std::string pattern = spoolDir_ + printchain::paths::kJobFolderPattern;
        if (mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "ERROR: pagepack: cannot create the job's folder in %s: %s\n", spoolDir_.c_str(),
                         std::strerror(errno));
            return false;
        }
        folder_ = pattern + "/";
        JobChannel channel;
        if (initJobSender(&channel.semId, &channel.shmId, kTag) != 1) {
            std::fprintf(stderr, "ERROR: pagepack: cannot make the job's hand-off channel: %s\n", std::strerror(errno));
            rmdir(pattern.c_str());
            return false;
        }
        semid = channel.semId;
        shmid = channel.shmId;
        channel.folder = folder_;
        spoolDir_ = folder_;
        ownChannel_ = attached_ = true;
        setWaitGuard(keepWaiting);
        if (!writeAll(STDOUT_FILENO, jobChannelLine(channel))) {
            std::fprintf(stderr, "ERROR: pagepack: cannot name the job's channel to the filter: %s\n",
                         std::strerror(errno));
            unlinkshm();
            deleteSem(semid);
            deleteshm(shmid);
            rmdir(pattern.c_str());
            return false;
        }
        std::fprintf(stderr, "%s job channel semid=%d shmid=%d folder=%s\n", kTag, semid, shmid, folder_.c_str());
        return true;
    }

    std::string blackPath(int page) const { return planePath(printchain::paths::kBlackPlaneName, page); }
    std::string redPath(int page) const { return planePath(printchain::paths::kRedPlaneName, page); }
    std::string markerPath() const { return spoolDir_ + printchain::paths::kConverterMarkerName; }

    std::string planePath(const char* name, int page) const
    {
        return spoolDir_ + name + std::to_string(page) + printchain::paths::kPlaneSuffix;
    }

    bool createMarker()
    {
        if (markerMade_)
            return true;
        const int fd = createSpoolFile(markerPath());
        if (fd == -1) {
            std::fprintf(stderr, "ERROR: pagepack: cannot create %s: %s\n", markerPath().c_str(), std::strerror(errno));
            return false;
        }
        close(fd);
        markerMade_ = true;
        return true;
    }

    // Hands a finished page to the filter; the channel is opened with the first page, so a
    // job that fails before it leaves no channel behind.
    bool announce(int page)
    {
        if (ownChannel_ && filterGone())
            return false;
        if (!openChannel() || produce(semid, blackPath(page).c_str(), KIND_FILEPATH, kTag) != 0)
            return false;
        announced_ = page;
        return true;
    }

    // No more pages: the marker goes and the filter learns how the job's pages end. A failed
    // job opens the channel to say so even before its first page, so that the filter never
    // waits for pages that will not come; after a cancellation CUPS stops the filter itself.
    void finish(Outcome outcome)
    {
        if (markerMade_ && unlink(markerPath().c_str()) == 0)
            markerMade_ = false;
        if (outcome == Outcome::Done && attached_)
            produce(semid, CONVERT_END, KIND_FILEPATH, kTag);
        if (outcome == Outcome::Failed && openChannel())
            produce(semid, CONVERT_FAILED, KIND_FILEPATH, kTag);
        if (attached_ && shm_send_receve != nullptr)
            unlinkshm();
        attached_ = false;
        if (ownChannel_)
            leaveJobChannel(outcome);
    }

    int announced() const { return announced_; }
    const std::string& copies() const { return copies_; }

private:
    // The channel, with the copy count as its first message.
    bool openChannel()
    {
        if (!attached_) {
            if (initsender(&semid, &shmid, kTag) != 1) {
                std::fprintf(stderr, "ERROR: pagepack: cannot open the hand-off channel\n");
                return false;
            }
            attached_ = true;
        }
        if (copiesSent_)
            return true;
        copiesSent_ = produce(semid, copies_.c_str(), KIND_COPIES, kTag) == 0;
        return copiesSent_;
    }

    // The filter removes the job's channel and folder at its end. When it has already ended,
    // nobody else will: the converter does. A cancelled converter's last file may come after
    // the filter emptied the folder, so it removes the folder when it is empty.
    void leaveJobChannel(Outcome outcome)
    {
        const std::string folder = folder_.substr(0, folder_.size() - 1);
        if (filterGone()) {
            for (int page = 1; page <= announced_ + 1; ++page) {
                unlink(blackPath(page).c_str());
                unlink(redPath(page).c_str());
            }
            deleteSem(semid);
            deleteshm(shmid);
            rmdir(folder.c_str());
        } else if (outcome == Outcome::Cancelled) {
            rmdir(folder.c_str());
        }
    }

    std::string spoolDir_;
    std::string folder_;
    std::string copies_;
    bool ownChannel_ = false;
    bool markerMade_ = false;
    bool attached_ = false;
    bool copiesSent_ = false;
    int announced_ = 0;
};

Outcome writePage(Job& job, int page, cups_raster_t* raster, const cups_page_header2_t& header,
                  const JobSettings& settings, const Watermark* watermark)
{
    const std::string reason = checkPage(header);
    if (!reason.empty()) {
        std::fprintf(stderr, "ERROR: pagepack: page %d: %s\n", page, reason.c_str());
        return Outcome::Failed;
    }
    if (!job.createMarker())
        return Outcome::Failed;
    const std::string blackPath = job.blackPath(page);
    const std::string redPath = job.redPath(page);
    std::FILE* black = createPlaneFile(blackPath);
    std::FILE* red = black ? createPlaneFile(redPath) : nullptr;
    if (red == nullptr) {
        std::fprintf(stderr, "ERROR: pagepack: cannot create the page files in the spool directory: %s\n",
                     std::strerror(errno));
        if (black != nullptr)
            std::fclose(black);
        removeFile(blackPath);
        return Outcome::Failed;
    }
    PageResult result = convertPage(raster, header, settings, black, red, &gCancelled, watermark);
    const bool closed = std::fclose(black) == 0 && std::fclose(red) == 0;
    if (result == PageResult::Ok && !closed)
        result = PageResult::WriteFailed;
    if (result == PageResult::Ok && job.announce(page)) {
        std::fprintf(stderr, "PAGE: %d %s\n", page, job.copies().c_str());
        return Outcome::Done;
    }
    removeFile(blackPath);
    removeFile(redPath);
    if (result == PageResult::Cancelled || gCancelled)
        return Outcome::Cancelled;
    if (result == PageResult::Truncated)
        std::fprintf(stderr, "ERROR: pagepack: page %d: the raster stream ends inside the page\n", page);
    else if (result == PageResult::WriteFailed)
        std::fprintf(stderr, "ERROR: pagepack: page %d: cannot write the page files: %s\n", page, std::strerror(errno));
    else
        std::fprintf(stderr, "ERROR: pagepack: page %d: cannot hand the page to the filter\n", page);
    return Outcome::Failed;
}

}  // namespace

// The PPD interface is deprecated in libcups but is what CUPS filters read their queue with.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool settingsFromPpd(const char* ppdPath, const char* optionsText, JobSettings* settings)
{
    ppd_file_t* ppd = ppdPath ? ppdOpenFile(ppdPath) : nullptr;
    if (ppd == nullptr)
        return false;
    ppdMarkDefaults(ppd);
    cups_option_t* options = nullptr;
    const int count = cupsParseOptions(optionsText, 0, &options);
    cupsMarkOptions(ppd, count, options);
    cupsFreeOptions(count, options);

    const ppd_size_t* size = ppdPageSize(ppd, nullptr);
    settings->paperName = size ? size->name : "";
    const ppd_choice_t* colorMode = ppdFindMarkedChoice(ppd, "ColorMode");
    const int isColor = colorModeOf(colorMode ? colorMode->choice : nullptr);
    const ppd_choice_t* watermark = ppdFindMarkedChoice(ppd, "WatermarkOptions");
    const bool waterMark = watermark != nullptr && std::strcmp(watermark->choice, "None") != 0;
    const ppd_choice_t* resolution = ppdFindMarkedChoice(ppd, "Resolution");
    // Without a Resolution choice the filter takes its rule for a missing resolution, which
    // comes out as the "300dpi" row.
    settings->resolutionChoice = resolutionChoiceFor(resolution ? resolution->choice : "300dpi", waterMark, isColor);
    settings->color = isColor != 0;
    settings->watermark = waterMark;
    const ppd_choice_t* darkness = ppdFindMarkedChoice(ppd, "cupsDarkness");
    settings->darkness = printchain::darknessOf(darkness ? darkness->choice : nullptr);
    ppdClose(ppd);
    return true;
}
#pragma GCC diagnostic pop

JobSettings settingsFromRaster(const cups_page_header2_t& header)
{
    JobSettings settings;
    for (const PaperPoints& paper : kPaperPoints)
        if (std::fabs(header.PageSize[0] - paper.width) <= kMatchTolerancePt &&
            std::fabs(header.PageSize[1] - paper.length) <= kMatchTolerancePt)
            settings.paperName = paper.name;
    const unsigned dpi = header.HWResolution[0];
    settings.resolutionChoice = dpi >= 1200 ? kResolution1200
                              : dpi >= 600  ? kResolution600
                              : dpi >= 300  ? kResolution300
                                            : kResolution200;
    settings.color = isRgb(header);
    return settings;
}

Geometry planeGeometry(const JobSettings& settings, const cups_page_header2_t& header)
{
    const int choice = std::clamp(settings.resolutionChoice, 0, 3);
    Geometry g;
    g.xdpi = g.ydpi = kChoiceDpi[choice];
    int width = 0;
    int height = 0;
    if (rasterGeometry(settings.paperName.c_str(), choice, &width, &height)) {
        g.width = static_cast<unsigned long>(width);
        g.height = static_cast<unsigned long>(height);
        return g;
    }
    g.width = scaled(header.cupsWidth, g.xdpi, header.HWResolution[0]);
    g.height = scaled(header.cupsHeight, g.ydpi, header.HWResolution[1]);
    return g;
}

std::string checkPage(const cups_page_header2_t& h)
{
    if (h.cupsWidth == 0 || h.cupsHeight == 0)
        return "the page has no pixels";
    for (unsigned dpi : h.HWResolution)
        if (dpi < kMinDpi || dpi > kMaxDpi)
            return "resolution " + std::to_string(h.HWResolution[0]) + "x" + std::to_string(h.HWResolution[1]) +
                   " dpi is not supported";
    const bool grey = isGrey(h) && (h.cupsBitsPerPixel == 1 || h.cupsBitsPerPixel == 8) &&
                      h.cupsBitsPerColor == h.cupsBitsPerPixel;
    const bool rgb = isRgb(h) && h.cupsBitsPerColor == 8 && h.cupsBitsPerPixel == 24 &&
                     streamNumber(h.cupsColorOrder) == CUPS_ORDER_CHUNKED;
    if (!grey && !rgb)
        return "raster colour space " + std::to_string(streamNumber(h.cupsColorSpace)) + " at " + std::to_string(h.cupsBitsPerPixel) +
               " bits per pixel is not supported (grey or 8-bit RGB)";
    if (static_cast<unsigned long>(h.cupsBytesPerLine) * 8 < static_cast<unsigned long>(h.cupsWidth) * h.cupsBitsPerPixel)
        return "line length " + std::to_string(h.cupsBytesPerLine) + " is too short for the width";
    const double widthPt = h.cupsWidth * 72.0 / h.HWResolution[0];
    const double lengthPt = h.cupsHeight * 72.0 / h.HWResolution[1];
    if (widthPt > kA4Width + kSizeTolerancePt || lengthPt > kA4Length + kSizeTolerancePt) {
        char text[160];
        std::snprintf(text, sizeof text, "the page is %.0fx%.0f points, larger than any paper of the printer (A4 is %.0fx%.0f)",
                      widthPt, lengthPt, kA4Width, kA4Length);
        return text;
    }
    return "";
}

PageResult convertPage(cups_raster_t* raster, const cups_page_header2_t& header, const JobSettings& settings,
                       std::FILE* black, std::FILE* red, const volatile std::sig_atomic_t* cancelled,
                       const Watermark* watermark)
{
    const Geometry g = planeGeometry(settings, header);
    const printchain::PixelFormat format = pixelFormat(header);
    const printchain::Halftoner halftoner(format, settings.darkness, settings.color);
    printchain::JbigPlaneWriter blackPlane(black, g.width, g.height);
    printchain::JbigPlaneWriter redPlane(red, g.width, g.height);
    const std::size_t lineBytes = printchain::bytesPerLine(g.width);

    // Where the resolutions agree, a raster row is halftoned straight into the planes' line
    // buffers (cropped at the line's end). Otherwise plane column x shows raster column
    // xmap[x], picked into `scaledRow` first; columns past the raster stay white.
    const bool sameResolution = header.HWResolution[0] == g.xdpi;
    const unsigned long columns = sameResolution ? std::min<unsigned long>(header.cupsWidth, g.width) : g.width;
    const unsigned bitsPerPixel = header.cupsBitsPerPixel;
    std::vector<unsigned char> scaledRow;
    std::vector<long> xmap;
    if (!sameResolution) {
        scaledRow.resize(printchain::bytesPerLine(g.width * bitsPerPixel));
        xmap.resize(g.width);
        for (unsigned long x = 0; x < g.width; ++x) {
            const unsigned long sx = x * header.HWResolution[0] / g.xdpi;
            xmap[x] = sx < header.cupsWidth ? static_cast<long>(sx) : -1;
        }
    }
    std::vector<unsigned char> row(header.cupsBytesPerLine);
    unsigned long rowsRead = 0;
    for (unsigned long y = 0; y < g.height; ++y) {
        if (*cancelled)
            return PageResult::Cancelled;
        unsigned char* blackLine = blackPlane.nextLine();
        unsigned char* redLine = redPlane.nextLine();
        const unsigned long sy = y * header.HWResolution[1] / g.ydpi;
        if (sy < header.cupsHeight) {
            while (rowsRead <= sy) {
                if (cupsRasterReadPixels(raster, row.data(), header.cupsBytesPerLine) != header.cupsBytesPerLine)
                    return PageResult::Truncated;
                ++rowsRead;
            }
            const unsigned char* pixels = row.data();
            unsigned long count = columns;
            if (!sameResolution) {
                count = pickColumns(row.data(), xmap, bitsPerPixel, scaledRow.data());
                pixels = scaledRow.data();
            }
            halftoner.row(pixels, count, y, blackLine, redLine);
        }
        if (watermark != nullptr)
            watermark->apply(y, blackLine, redLine, lineBytes);
        blackPlane.commitLine();
        redPlane.commitLine();
    }
    // The rest of a cropped page is read and dropped, so the next page starts in place.
    for (; rowsRead < header.cupsHeight; ++rowsRead)
        if (cupsRasterReadPixels(raster, row.data(), header.cupsBytesPerLine) != header.cupsBytesPerLine)
            return PageResult::Truncated;
    if (!blackPlane.finish() || !redPlane.finish())
        return PageResult::WriteFailed;
    return PageResult::Ok;
}

Watermark jobWatermark(const JobSettings& settings, const WatermarkPlace& place, const Geometry& plane,
                       std::FILE* messages)
{
    if (!settings.watermark)
        return {};
    const std::optional<WatermarkFile> file = watermarkFileFor(place, settings.paperName, settings.resolutionChoice);
    if (!file) {
        std::fprintf(messages, "WARNING: pagepack: there is no watermark for paper %s, printing without it\n",
                     settings.paperName.empty() ? "(unknown)" : settings.paperName.c_str());
        return {};
    }
    std::string error;
    Watermark mark = scaledWatermark(*file, plane.width, plane.height, &error);
    if (mark.empty())
        std::fprintf(messages, "WARNING: pagepack: watermark %s: %s, printing without it\n", file->path.c_str(),
                     error.c_str());
    return mark;
}

namespace {

// Every page of the job's raster, each handed to the filter as it is done.
Outcome convertPages(Job& job, cups_raster_t* raster, const char* optionsText, const WatermarkPlace& watermarks)
{
    cups_page_header2_t header{};
    if (!cupsRasterReadHeader2(raster, &header)) {
        if (gCancelled)
            return Outcome::Cancelled;
        std::fputs("ERROR: pagepack: the job's raster stream holds no page\n", stderr);
        return Outcome::Failed;
    }
    JobSettings settings;
    if (!settingsFromPpd(std::getenv("PPD"), optionsText, &settings)) {
        std::fprintf(stderr, "%s no PPD, paper and resolution from the raster\n", kTag);
        settings = settingsFromRaster(header);
    }
    std::fprintf(stderr, "%s paper=%s resolutionChoice=%d color=%d watermark=%d darkness=%d\n", kTag,
                 settings.paperName.c_str(), settings.resolutionChoice, settings.color ? 1 : 0,
                 settings.watermark ? 1 : 0, static_cast<int>(settings.darkness));
    // A watermark that cannot be used is warned about once; the job prints without it.
    Watermark watermark;
    if (checkPage(header).empty())
        watermark = jobWatermark(settings, watermarks, planeGeometry(settings, header), stderr);

    Outcome outcome = Outcome::Done;
    int page = 1;
    do {
        outcome = writePage(job, page, raster, header, settings, watermark.empty() ? nullptr : &watermark);
        ++page;
    } while (outcome == Outcome::Done && !gCancelled && cupsRasterReadHeader2(raster, &header));
    return gCancelled ? Outcome::Cancelled : outcome;
}

Outcome convertJob(Job& job, const char* inputPath, const char* optionsText, const WatermarkPlace& watermarks)
{
    int fd = inputPath != nullptr ? open(inputPath, O_RDONLY | O_CLOEXEC) : 0;
    if (fd == -1) {
        std::fprintf(stderr, "ERROR: pagepack: cannot open %s: %s\n", inputPath, std::strerror(errno));
        return Outcome::Failed;
    }
    cups_raster_t* raster = cupsRasterOpenIO(readRaster, &fd, CUPS_RASTER_READ);
    Outcome outcome = Outcome::Failed;
    if (raster == nullptr)
        std::fputs("ERROR: pagepack: the job's raster stream holds no page\n", stderr);
    else
        outcome = convertPages(job, raster, optionsText, watermarks);
    if (raster != nullptr)
        cupsRasterClose(raster);
    if (fd != 0)
        close(fd);
    return outcome;
}

}  // namespace

int run(int argc, char** argv, const std::string& spoolDir, const WatermarkPlace& watermarks)
{
    std::setbuf(stderr, nullptr);
    if (argc < 6 || argc > 7) {
        std::fputs("Usage: pagepack job-id user title copies options [file]\n", stderr);
        return 1;
    }
    struct sigaction term {};
    term.sa_handler = onTerm;
    sigemptyset(&term.sa_mask);
    sigaction(SIGTERM, &term, nullptr);

    Job job(spoolDir, copyCount(argv[4]));
    if (!job.begin())
        return 1;
    const Outcome outcome = convertJob(job, argc == 7 ? argv[6] : nullptr, argv[5], watermarks);
    // Pages already handed over are the filter's; the end tells it not to wait for more.
    job.finish(outcome);
    switch (outcome) {
    case Outcome::Done:
        std::fprintf(stderr, "INFO: pagepack converted %d page(s)\n", job.announced());
        return 0;
    case Outcome::Cancelled:
        std::fprintf(stderr, "INFO: pagepack cancelled after %d page(s)\n", job.announced());
        return 0;
    case Outcome::Failed:
        break;
    }
    return 1;
}

}  // namespace pagepack
