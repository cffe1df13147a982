// The converter's page work in-process: job settings, plane geometry, page checks, and pages
// converted and decoded again with the virtual printer's decoder.
#include "pagepack.h"
#include "raster_fixture.h"
#include "vprinter/jbig_plane.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

namespace {

using rasterfixture::Page;

TEST(PagepackSettings, PpdDefaultsAndJobOptions)
{
    // mkstemp replaces the trailing XXXXXX in place, so the template must be a writable array
    // rather than a pointer to a string literal.
    char path[] = "/tmp/pagepack-ppd-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_NE(fd, -1);
    const std::string ppd =
        "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
        "*LanguageEncoding: ISOLatin1\n*PCFileName: \"TEST.PPD\"\n*Manufacturer: \"Test\"\n*Product: \"(Test)\"\n"
        "*ModelName: \"Test\"\n*ShortNickName: \"Test\"\n*NickName: \"Test\"\n*PSVersion: \"(3010.000) 0\"\n"
        "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n*PageSize A4: \"\"\n*PageSize B5: \"\"\n*CloseUI: *PageSize\n"
        "*OpenUI *Resolution: PickOne\n*DefaultResolution: 600dpi\n*Resolution 600dpi: \"\"\n*Resolution 300dpi: \"\"\n"
        "*CloseUI: *Resolution\n"
        "*OpenUI *ColorMode: PickOne\n*DefaultColorMode: Color\n*ColorMode Color: \"\"\n*ColorMode Black: \"\"\n"
        "*CloseUI: *ColorMode\n"
        "*OpenUI *WatermarkOptions: PickOne\n*DefaultWatermarkOptions: None\n*WatermarkOptions None: \"\"\n"
        "*WatermarkOptions Secret: \"\"\n*CloseUI: *WatermarkOptions\n"
        "*OpenUI *cupsDarkness: PickOne\n*DefaultcupsDarkness: Normal\n*cupsDarkness Light: \"\"\n"
        "*cupsDarkness Normal: \"\"\n*cupsDarkness Dark: \"\"\n*CloseUI: *cupsDarkness\n";
    // Without a Resolution option: the filter's rule for a missing resolution ("300dpi" row).
    const std::string noResolution = ppd.substr(0, ppd.find("*OpenUI *Resolution")) + ppd.substr(ppd.find("*OpenUI *ColorMode"));
    // The PPD has to be fully on disk and closed before settingsFromPpd opens it by path. A short
    // write stops the test here instead of surfacing later as a confusing parse result.
    ASSERT_EQ(write(fd, ppd.data(), ppd.size()), static_cast<ssize_t>(ppd.size()));
    close(fd);

    // Each row pairs an option string with the expected paper name, resolution choice index,
    // colour flag, watermark flag and darkness. watermark and darkness have defaults, so early
    // rows can leave them out.
    struct Case {
        const char* options;
        const char* paper;
        int choice;
        bool color;
        bool watermark = false;
        printchain::Darkness darkness = printchain::Darkness::Normal;
    };
    // The rows show that 300dpi alone gives choice 2, while 300dpi together with ColorMode=Black
    // or WatermarkOptions=Secret gives choice 0. The default 600dpi also gives 0. So the choice
    // depends on more than the Resolution option.
    const Case cases[] = {
        {"", "A4", 0, true},
        {"PageSize=B5 Resolution=300dpi", "B5", 2, true},
        {"Resolution=300dpi ColorMode=Black", "A4", 0, false},
        {"Resolution=300dpi WatermarkOptions=Secret", "A4", 0, true, true},
        {"WatermarkOptions=None cupsDarkness=Light", "A4", 0, true, false, printchain::Darkness::Light},
        {"cupsDarkness=Dark", "A4", 0, true, false, printchain::Darkness::Dark},
    };
    // A fresh JobSettings on every iteration keeps fields from one row out of the next. The option
    // string goes into every failure message so the failing row can be identified.
    for (const Case& c : cases) {
        pagepack::JobSettings settings;
        ASSERT_TRUE(pagepack::settingsFromPpd(path, c.options, &settings));
        EXPECT_EQ(settings.paperName, c.paper) << c.options;
        EXPECT_EQ(settings.resolutionChoice, c.choice) << c.options;
        EXPECT_EQ(settings.color, c.color) << c.options;
        EXPECT_EQ(settings.watermark, c.watermark) << c.options;
        EXPECT_EQ(settings.darkness, c.darkness) << c.options;
    }
    // Rewrites the same temp file by path. The descriptor is already closed, and the file still
    // exists, so the unlink below still removes it.
    std::ofstream(path, std::ios::trunc) << noResolution;
    // With no Resolution group, empty options give choice 2 and ColorMode=Black gives 0. This
    // matches the explicit 300dpi rows above.
    for (const auto& [options, choice] : {std::pair{"", 2}, std::pair{"ColorMode=Black", 0}}) {
        pagepack::JobSettings settings;
        ASSERT_TRUE(pagepack::settingsFromPpd(path, options, &settings));
        EXPECT_EQ(settings.resolutionChoice, choice) << "no Resolution option, " << options;
    }
    // The file is removed only here, so an ASSERT failure above returns early and leaves it in
    // /tmp.
    unlink(path);
    pagepack::JobSettings settings;
    // A PPD that cannot be opened must make settingsFromPpd return false.
    EXPECT_FALSE(pagepack::settingsFromPpd("/nonexistent.ppd", "", &settings));
}

// Builds a minimal chunked CUPS header from a fixture Page. Bits per colour is 8 for 24- and
// 32-bit pixels and otherwise equals bits per pixel, so 1-bit K and 8-bit grey stay
// single-component.
cups_page_header2_t headerOf(const Page& page)
{
    cups_page_header2_t h{};
    h.cupsWidth = page.width;
    h.cupsHeight = page.height;
    h.HWResolution[0] = page.xdpi;
    h.HWResolution[1] = page.ydpi;
    h.cupsColorSpace = page.space;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsBitsPerPixel = page.bitsPerPixel;
    h.cupsBitsPerColor = page.bitsPerPixel >= 24 ? 8 : page.bitsPerPixel;
    // Rounds the line length up to whole bytes. For example, width 4961 at 1 bit gives (4961 + 7)
    // / 8 = 621 bytes.
    h.cupsBytesPerLine = (page.width * page.bitsPerPixel + 7) / 8;
    return h;
}

// Every row converts a C16K raster at the row's dpi. Only the paper name and choice in the
// settings vary. A4 and B5 get fixed plane sizes per choice, while C16K and the custom name keep
// the raster's own size.
TEST(PagepackGeometry, PlanesTakeThePageHeaderGeometry)
{
    struct Case {
        const char* paper;
        int choice;
        unsigned dpi;
        unsigned long width, height;
    };
    // Choices 0 and 1 give the same 600 dpi size, choice 2 the 300 dpi size and choice 3 the 200
    // dpi size, for both A4 and B5.
    const Case cases[] = {
        {"A4", 0, 600, 4960, 7016}, {"A4", 1, 600, 4960, 7016}, {"A4", 2, 300, 2480, 3580}, {"A4", 3, 200, 1632, 2268},
        {"B5", 0, 600, 4300, 6070}, {"B5", 1, 600, 4300, 6070}, {"B5", 2, 300, 2150, 3035}, {"B5", 3, 200, 1408, 1964},
        // No geometry entry: the raster's own size (here a C16K raster at the printer's resolution).
        {"C16K", 0, 600, 4606, 6378}, {"C16K", 2, 300, 2303, 3189}, {"Custom.595.28x841.89", 3, 200, 1535, 2126},
    };
    for (const Case& c : cases) {
        const Page page = rasterfixture::paperPage("C16K", c.dpi, c.dpi);
        // The braced JobSettings lists paper, resolution choice and colour in that order.
        const pagepack::Geometry g = pagepack::planeGeometry({c.paper, c.choice, true}, headerOf(page));
        EXPECT_EQ(g.width, c.width) << c.paper << " choice " << c.choice;
        EXPECT_EQ(g.height, c.height) << c.paper << " choice " << c.choice;
    }
    // A 1200x600 raster of a paper without an entry is drawn at 600x600: half as wide.
    const Page wide = rasterfixture::paperPage("C16K", 1200, 600);
    // The expected width is 4607, not the 4606 of the 600x600 C16K row, because here the width
    // comes from halving the 1200 dpi raster.
    const pagepack::Geometry g = pagepack::planeGeometry({"C16K", 1, true}, headerOf(wide));
    EXPECT_EQ(g.width, 4607u);
    EXPECT_EQ(g.height, 6378u);
}

// checkPage returns an empty string for an acceptable header and otherwise a reason. Each row only
// checks that its expected phrase appears in that reason.
TEST(PagepackGeometry, PagesThatCannotBeConverted)
{
    struct Case {
        const char* what;
        Page page;
        const char* reason;  // "" = accepted
    };
    // The A3 page at 300 dpi is the oversize case. The A4 page at 600 dpi is the base that the
    // other cases copy and change one field at a time.
    Page a3 = rasterfixture::paperPage("A3", 300, 300);
    Page a4 = rasterfixture::paperPage("A4", 600, 600);
    Page empty = a4;
    empty.height = 0;
    Page cmyk = a4;
    cmyk.space = CUPS_CSPACE_CMYK;
    // CMYK at 32 bits per pixel; headerOf turns that into 8 bits per colour.
    cmyk.bitsPerPixel = 32;
    Page lowDpi = rasterfixture::paperPage("A4", 10, 10);
    Page grey1 = a4;
    grey1.space = CUPS_CSPACE_K;
    grey1.bitsPerPixel = 1;
    const Case cases[] = {
        {"A4", a4, ""},
        {"1-bit K", grey1, ""},
        {"A3", a3, "larger than any paper of the printer"},
        {"no rows", empty, "no pixels"},
        {"CMYK", cmyk, "not supported"},
        {"10 dpi", lowDpi, "10x10 dpi is not supported"},
    };
    for (const Case& c : cases) {
        const std::string reason = pagepack::checkPage(headerOf(c.page));
        // An empty expected reason means the page must be accepted. Otherwise a substring match is
        // used, so the message may carry extra detail.
        if (c.reason[0] == '\0')
            EXPECT_EQ(reason, "") << c.what;
        else
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    }
    cups_page_header2_t shortLines = headerOf(a4);
    // Ten bytes per line is far less than an A4 line at 600 dpi needs, so the header must be
    // refused as too short.
    shortLines.cupsBytesPerLine = 10;
    EXPECT_NE(pagepack::checkPage(shortLines).find("too short"), std::string::npos);
    // A stream may carry a colour space number that no enum value names: refused by its number
    // (the sanitizer build sees whether it is read through the enum type).
    cups_page_header2_t unknownSpace = headerOf(a4);
    const unsigned foreignSpace = 5121;
    // memcpy stores the raw number without converting it to the enum type. The trailing space in
    // the searched text requires the number to be followed by a space in the message.
    std::memcpy(&unknownSpace.cupsColorSpace, &foreignSpace, sizeof foreignSpace);
    EXPECT_NE(pagepack::checkPage(unknownSpace).find("colour space 5121 "), std::string::npos);
}

// ---- Pages converted and decoded ----------------------------------------------------------

std::string readAll(std::FILE* f)
{
    std::string data;
    // Rewinds first, so files that convertPage has just written are read from their start. Reading
    // stops once fread returns 0.
    std::rewind(f);
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        data.append(chunk, n);
    return data;
}

// The planes and error are filled only by convert. black and red stay empty unless the result is
// Ok and both decodes succeed.
struct Converted {
    pagepack::PageResult result;
    pagepack::Geometry geometry;
    jbigplane::Bitmap black, red;
    std::string error;
};

// Writes the page as a one-page raster stream to a temp file, reads its header back through CUPS,
// converts it into two temp files for the black and red planes, and decodes both at the plane
// geometry.
Converted convert(const Page& page, const pagepack::JobSettings& settings)
{
    Converted out{};
    std::FILE* rasterFile = std::tmpfile();
    rasterfixture::writeRaster(fileno(rasterFile), {page});
    // writeRaster writes through the descriptor, so the descriptor offset is reset before CUPS
    // reads from it.
    lseek(fileno(rasterFile), 0, SEEK_SET);
    cups_raster_t* raster = cupsRasterOpen(fileno(rasterFile), CUPS_RASTER_READ);
    cups_page_header2_t header{};
    if (!cupsRasterReadHeader2(raster, &header)) {
        // When no header can be read, result keeps its value-initialised default and error says
        // why.
        out.error = "no header";
        return out;
    }
    std::FILE* black = std::tmpfile();
    std::FILE* red = std::tmpfile();
    // The flag stays 0, so the conversion is never cancelled here.
    volatile std::sig_atomic_t cancelled = 0;
    out.result = pagepack::convertPage(raster, header, settings, black, red, &cancelled);
    // The geometry is computed from the same settings and header that convertPage received, so the
    // decoder expects the plane size the converter used.
    out.geometry = pagepack::planeGeometry(settings, header);
    if (out.result == pagepack::PageResult::Ok) {
        const std::string blackData = readAll(black);
        const std::string redData = readAll(red);
        // Because of the ||, the red plane is decoded only if the black one succeeded. The error
        // text from the failing decode gets a prefix.
        if (!jbigplane::decodePlane(blackData, out.geometry.width, out.geometry.height, &out.black, &out.error) ||
            !jbigplane::decodePlane(redData, out.geometry.width, out.geometry.height, &out.red, &out.error))
            out.error = "decode: " + out.error;
    }
    cupsRasterClose(raster);
    std::fclose(rasterFile);
    std::fclose(black);
    std::fclose(red);
    return out;
}

enum class Ink { None, Black, Red };

Ink inkAt(const Converted& c, unsigned long x, unsigned long y)
{
    // If both planes hold a dot here, a failure is recorded and Black is returned.
    const bool b = c.black.dot(x, y);
    const bool r = c.red.dot(x, y);
    EXPECT_FALSE(b && r) << "a dot on both planes at " << x << "," << y;
    return b ? Ink::Black : r ? Ink::Red : Ink::None;
}

// The ink a patch around (x, y) prints: halftoned patches hold dots of their plane, not a dot
// at every pixel. Red wins where both inks are present (dark red is red dots among black).
Ink patchInk(const Converted& c, unsigned long x, unsigned long y)
{
    // Eight pixels on each side gives a window of up to 16x16 pixels around the point.
    constexpr unsigned long kHalf = 8;  // one screen cell each side
    bool black = false;
    bool red = false;
    // Subtracting min(y, kHalf) keeps the unsigned start from wrapping near the top edge. For
    // example, y = 3 scans rows 0 through 10. The upper bounds are clamped to the black plane,
    // which is decoded at the same size as the red one.
    for (unsigned long py = y - std::min(y, kHalf); py < std::min(c.black.height, y + kHalf); ++py)
        for (unsigned long px = x - std::min(x, kHalf); px < std::min(c.black.width, x + kHalf); ++px) {
            const Ink ink = inkAt(c, px, py);
            black = black || ink == Ink::Black;
            red = red || ink == Ink::Red;
        }
    return red ? Ink::Red : black ? Ink::Black : Ink::None;
}

// Probe points of the test picture, as fractions of the raster page.
struct Probe {
    const char* what;
    double fx, fy;
    // colorJob is the expected ink for a 24-bit page converted as a colour job; blackJob is the
    // expected ink for every other case.
    Ink colorJob;
    Ink blackJob;
};
// Red and dark red print as red only in colour jobs. The magenta patch prints black even in a
// colour job.
const Probe kProbes[] = {
    {"white margin", 0.05, 0.05, Ink::None, Ink::None},
    {"black bar", 0.5, 0.3125, Ink::Black, Ink::Black},
    {"red block", 0.2, 0.65, Ink::Red, Ink::Black},
    {"dark red block", 0.4, 0.65, Ink::Red, Ink::Black},
    {"grey patch", 0.2, 0.85, Ink::Black, Ink::Black},
    {"magenta patch", 0.7, 0.85, Ink::Black, Ink::Black},
};

// For each row: build a fixture page of the given paper, dpi and colour space; convert and decode
// it; check the plane size; check the ink at each probe; then check that padding outside the
// raster stays white.
TEST(PagepackConvert, PagesRoundTripThroughJbig)
{
    struct Case {
        const char* what;
        const char* rasterPaper;
        unsigned xdpi, ydpi;
        cups_cspace_t space;
        unsigned bits;
        pagepack::JobSettings settings;
        unsigned long width, height;
    };
    // The rows cover cropping, padding a small A6 raster onto A4 geometry, scaling a 100 dpi
    // raster to 200 dpi, and drawing a 1200x600 raster at 600x600.
    const Case cases[] = {
        {"A4 colour at 200 dpi (cropped)", "A4", 200, 200, CUPS_CSPACE_RGB, 24, {"A4", 3, true}, 1632, 2268},
        {"A4 black-only RGB at 200 dpi", "A4", 200, 200, CUPS_CSPACE_SRGB, 24, {"A4", 3, false}, 1632, 2268},
        {"B5 grey W at 300 dpi", "B5", 300, 300, CUPS_CSPACE_SW, 8, {"B5", 2, false}, 2150, 3035},
        {"B5 1-bit K at 100 dpi, scaled to 200", "B5", 100, 100, CUPS_CSPACE_K, 1, {"B5", 3, false}, 1408, 1964},
        {"A6 on A4 geometry (padded)", "A6", 200, 200, CUPS_CSPACE_RGB, 24, {"A4", 3, true}, 1632, 2268},
        {"C16K keeps the raster size", "C16K", 200, 200, CUPS_CSPACE_RGB, 24, {"C16K", 3, true}, 1535, 2126},
        {"1200x600 raster drawn at 600x600", "C16K", 1200, 600, CUPS_CSPACE_RGB, 24, {"C16K", 1, true}, 4607, 6378},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page = rasterfixture::paperPage(c.rasterPaper, c.xdpi, c.ydpi);
        page.space = c.space;
        page.bitsPerPixel = c.bits;
        const Converted out = convert(page, c.settings);
        ASSERT_EQ(out.result, pagepack::PageResult::Ok);
        ASSERT_EQ(out.error, "");
        EXPECT_EQ(out.black.width, c.width);
        EXPECT_EQ(out.black.height, c.height);
        // Colour expectations apply only when colour is on and the page has 24 bits. Grey and
        // 1-bit K pages use the blackJob column.
        const bool colorJob = c.settings.color && c.bits == 24;
        for (const Probe& p : kProbes) {
            const auto sx = static_cast<unsigned long>(p.fx * page.width);
            const auto sy = static_cast<unsigned long>(p.fy * page.height);
            // Maps a raster coordinate to the plane by the dpi ratio. In the 1200x600 row, x is
            // halved; in the 100 dpi row, both coordinates double.
            const unsigned long x = sx * out.geometry.xdpi / c.xdpi;
            const unsigned long y = sy * out.geometry.ydpi / c.ydpi;
            // ASSERT ends the row before patchInk reads outside the plane if a probe maps past the
            // plane.
            ASSERT_LT(x, out.black.width);
            ASSERT_LT(y, out.black.height);
            EXPECT_EQ(patchInk(out, x, y), colorJob ? p.colorJob : p.blackJob) << p.what << " at " << x << "," << y;
        }
        // Beyond the raster (padding) the plane stays white.
        for (unsigned long y = 0; y < out.black.height; y += 97)
            for (unsigned long x = 0; x < out.black.width; x += 89) {
                // The reverse mapping floors by integer division. Only plane pixels whose source
                // falls outside the raster are checked; on the A6 row that is most of the A4
                // plane.
                const unsigned long sx = x * c.xdpi / out.geometry.xdpi;
                const unsigned long sy = y * c.ydpi / out.geometry.ydpi;
                if (sx >= page.width || sy >= page.height) {
                    ASSERT_EQ(inkAt(out, x, y), Ink::None) << "padding at " << x << "," << y;
                }
            }
    }
}

TEST(PagepackConvert, TruncatedPageIsReported)
{
    Page page = rasterfixture::paperPage("A4", 200, 200);
    // The header still declares the full page height, but only 1000 rows of data follow.
    page.rowsToWrite = 1000;
    EXPECT_EQ(convert(page, {"A4", 3, true}).result, pagepack::PageResult::Truncated);
    // Cropped rows must be there too: a page shorter than its header is cut off.
    page.rowsToWrite = page.height - 5;
    // Even five missing rows, possibly inside the cropped part, must be reported as Truncated.
    EXPECT_EQ(convert(page, {"A4", 3, true}).result, pagepack::PageResult::Truncated);
}

}  // namespace

// ---- The user's watermark ------------------------------------------------------------------

namespace watermark {

// Writes the value little-endian, low byte first. For example, 0x0102 becomes 02 01 00 00.
void put32(std::string& s, unsigned long v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Little-endian 16-bit value, low byte first.
void put16(std::string& s, unsigned v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

// A white BMP of width x height with a dark block over the given fraction of the page, as the
// watermark tool saves it (1 bit with a two-colour table, bottom-up), or at 24 bits.
std::string bmp(unsigned long width, unsigned long height, unsigned bits, double fx0, double fy0, double fx1, double fy1)
{
    // BMP rows are padded to whole 4-byte words. 4960 pixels at 1 bit give (4960 + 31) / 32 * 4 =
    // 620 bytes; 8600 pixels at 24 bits give 25800 bytes.
    const std::size_t stride = (width * bits + 31) / 32 * 4;
    const unsigned long paletteBytes = bits == 1 ? 8 : 0;
    // Pixel data starts after the 14-byte file header, the 40-byte info header and the 8-byte
    // palette, if there is one.
    const unsigned long offset = 14 + 40 + paletteBytes;
    std::string s = "BM";
    // The file size is the pixel offset plus stride times height.
    put32(s, offset + stride * height);
    put32(s, 0);
    put32(s, offset);
    put32(s, 40);
    put32(s, width);
    // A positive height marks the rows as stored bottom-up.
    put32(s, height);
    put16(s, 1);
    // One plane and the given bit count; compression 0 follows.
    put16(s, bits);
    put32(s, 0);
    put32(s, static_cast<unsigned long>(stride * height));
    put32(s, 23622);
    put32(s, 23622);
    // Two palette colours at 1 bit, 0 at 24 bits.
    put32(s, bits == 1 ? 2 : 0);
    put32(s, 0);
    if (bits == 1)
        s += std::string("\xFF\xFF\xFF\x00\x00\x00\x00\x00", 8);  // index 0 white, 1 black
    std::string row(stride, '\0');
    for (unsigned long fileRow = 0; fileRow < height; ++fileRow) {
        // The first row in the file is the bottom row of the picture, so y counts down as fileRow
        // counts up.
        const unsigned long y = height - 1 - fileRow;
        const auto line = static_cast<double>(y);
        // A row carries ink when y lies in the half-open range [fy0*height, fy1*height).
        const bool rowInk = line >= fy0 * static_cast<double>(height) && line < fy1 * static_cast<double>(height);
        // At 1 bit, index 0 is white, so the background is zero bytes; at 24 bits, white is 0xFF
        // in every channel.
        std::fill(row.begin(), row.end(), bits == 1 ? '\0' : '\xFF');
        for (unsigned long x = 0; x < width; ++x) {
            const auto column = static_cast<double>(x);
            if (!(rowInk && column >= fx0 * static_cast<double>(width) && column < fx1 * static_cast<double>(width)))
                continue;
            if (bits == 1)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            else
                std::fill_n(row.begin() + static_cast<long>(x * 3), 3, '\0');
        }
        s += row;
    }
    return s;
}

// The directory path ends in '/' so file names append directly. The destructor deletes the
// directory and everything in it.
struct Folder {
    std::string path;
    Folder()
    {
        char name[] = "/tmp/pagepack-watermark-XXXXXX";
        path = std::string(mkdtemp(name)) + "/";
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    // Creates or truncates the file in binary mode, so BMP bytes are written unchanged.
    void write(const std::string& name, const std::string& data) const { std::ofstream(path + name, std::ios::binary) << data; }
};

// Dots of a plane inside a fraction of it.
long dotsIn(const jbigplane::Bitmap& plane, double fx0, double fy0, double fx1, double fy1)
{
    // Bounds are truncated fractions. For example, 0.55 of a 1632-pixel width starts at column
    // 897.
    const auto w = static_cast<double>(plane.width);
    const auto h = static_cast<double>(plane.height);
    long dots = 0;
    for (auto y = static_cast<unsigned long>(fy0 * h); y < static_cast<unsigned long>(fy1 * h); ++y)
        for (auto x = static_cast<unsigned long>(fx0 * w); x < static_cast<unsigned long>(fx1 * w); ++x)
            dots += plane.dot(x, y);
    return dots;
}

// A page converted with the job's watermark, the warning lines it gave and the planes.
struct Printed {
    std::string warnings;
    Converted planes;
};

// Follows the same steps as convert, but also builds the job's watermark from the plane geometry.
// Only stderr written during jobWatermark is captured as warnings, and an empty mark is passed to
// convertPage as nullptr.
Printed printWithWatermark(const Page& page, const pagepack::JobSettings& settings, const pagepack::WatermarkPlace& place)
{
    Printed out;
    std::FILE* rasterFile = std::tmpfile();
    rasterfixture::writeRaster(fileno(rasterFile), {page});
    lseek(fileno(rasterFile), 0, SEEK_SET);
    cups_raster_t* raster = cupsRasterOpen(fileno(rasterFile), CUPS_RASTER_READ);
    cups_page_header2_t header{};
    EXPECT_TRUE(cupsRasterReadHeader2(raster, &header));
    const pagepack::Geometry g = pagepack::planeGeometry(settings, header);
    testing::internal::CaptureStderr();
    const pagepack::Watermark mark = pagepack::jobWatermark(settings, place, g, stderr);
    out.warnings = testing::internal::GetCapturedStderr();
    std::FILE* black = std::tmpfile();
    std::FILE* red = std::tmpfile();
    volatile std::sig_atomic_t cancelled = 0;
    out.planes.result = pagepack::convertPage(raster, header, settings, black, red, &cancelled, mark.empty() ? nullptr : &mark);
    out.planes.geometry = g;
    if (out.planes.result == pagepack::PageResult::Ok &&
        (!jbigplane::decodePlane(readAll(black), g.width, g.height, &out.planes.black, &out.planes.error) ||
         !jbigplane::decodePlane(readAll(red), g.width, g.height, &out.planes.red, &out.planes.error)))
        out.planes.error = "decode: " + out.planes.error;
    cupsRasterClose(raster);
    std::fclose(rasterFile);
    std::fclose(black);
    std::fclose(red);
    return out;
}

// A white page of the paper, small where the plane allows it (1-bit at the plane's resolution).
Page whitePage(const char* paper, unsigned dpi)
{
    // The picture always returns white, so every dot on the planes comes from the watermark.
    Page page = rasterfixture::paperPage(paper, dpi, dpi);
    page.space = CUPS_CSPACE_K;
    page.bitsPerPixel = 1;
    page.picture = [](unsigned, unsigned) { return rasterfixture::Rgb{255, 255, 255}; };
    return page;
}

// The mark sits in the lower right quarter, where the test page has no ink of its own.
constexpr double kMark[4] = {0.55, 0.55, 0.9, 0.9};

// Runs both file suffixes against every paper. Each time it writes the BMP under the name the job
// looks for, prints a white page, and expects the black plane to be filled inside the mark, empty
// in the upper-left quarter, and the red plane to be empty.
TEST(PagepackWatermark, ReachesTheBlackPlaneOnEveryPaperAndBuild)
{
    struct Case {
        const char* file;
        const char* paper;
        int choice;
        unsigned long width, height;  // the tool's result size
        unsigned bits;
    };
    const Case cases[] = {
        {"WaterMarkdA4", "A4", 3, 4960, 7016, 1},
        {"WaterMarkdB5", "B5", 2, 4300, 6070, 1},
        {"WaterMarkd1200A4", "A4", 1, 9920, 7016, 1},
        {"WaterMarkd1200B5", "B5", 1, 8600, 6070, 24},
    };
    const Folder folder;
    for (const char* suffix : {"_d.bmp", "_dn.bmp"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + suffix);
            folder.write(std::string(c.file) + suffix, bmp(c.width, c.height, c.bits, kMark[0], kMark[1], kMark[2], kMark[3]));
            // Choice 3 prints at 200 dpi, choice 2 at 300 dpi and the rest at 600 dpi.
            const unsigned dpi = c.choice == 3 ? 200 : c.choice == 2 ? 300 : 600;
            // Paper, choice, colour and watermark, with the watermark turned on.
            pagepack::JobSettings settings{c.paper, c.choice, true, true};
            const Printed printed = printWithWatermark(whitePage(c.paper, dpi), settings, {folder.path, suffix});
            ASSERT_EQ(printed.planes.result, pagepack::PageResult::Ok);
            ASSERT_EQ(printed.planes.error, "");
            EXPECT_EQ(printed.warnings, "");
            const jbigplane::Bitmap& black = printed.planes.black;
            // Solid where the result is dark (scaled to the plane), nothing elsewhere.
            const long inside = dotsIn(black, kMark[0] + 0.01, kMark[1] + 0.01, kMark[2] - 0.01, kMark[3] - 0.01);
            const double area = (kMark[2] - kMark[0] - 0.02) * static_cast<double>(black.width) *
                                (kMark[3] - kMark[1] - 0.02) * static_cast<double>(black.height);
            // On the A4 200 dpi plane of 1632x2268, the area is about 0.33*1632*0.33*2268 ≈
            // 403,000 pixels, so more than 95% of those must be set.
            EXPECT_GT(inside, 0.95 * area);
            EXPECT_EQ(dotsIn(black, 0, 0, 0.5, 0.5), 0);
            EXPECT_EQ(dotsIn(printed.planes.red, 0, 0, 1, 1), 0);
            // Removed after each row so the folder holds only the file currently under test.
            std::remove((folder.path + c.file + suffix).c_str());
        }
}

TEST(PagepackWatermark, NoneLeavesThePageAloneAndRedGivesWay)
{
    const Folder folder;
    // Ink everywhere makes the effect of the watermark unmistakable.
    folder.write("WaterMarkdA4_d.bmp", bmp(4960, 7016, 1, 0, 0, 1, 1));  // ink everywhere
    Page page = rasterfixture::paperPage("A4", 200, 200);
    const Printed none = printWithWatermark(page, {"A4", 3, true, false}, {folder.path, "_d.bmp"});
    // WatermarkOptions=None: the result file is not even read.
    EXPECT_EQ(none.warnings, "");
    // With the watermark off, fewer than half of the pixels are set, so the full-ink file was not
    // applied.
    EXPECT_LT(dotsIn(none.planes.black, 0, 0, 1, 1), static_cast<long>(none.planes.black.width * none.planes.black.height / 2));
    const Printed all = printWithWatermark(page, {"A4", 3, true, true}, {folder.path, "_d.bmp"});
    // With the watermark on, every black pixel is set.
    EXPECT_EQ(dotsIn(all.planes.black, 0, 0, 1, 1), static_cast<long>(all.planes.black.width * all.planes.black.height));
    EXPECT_EQ(dotsIn(all.planes.red, 0, 0, 1, 1), 0) << "red under the watermark gives way";
}

TEST(PagepackWatermark, UnusableResultsWarnAndThePageStillPrints)
{
    const Folder folder;
    // One row short of the 4960x7016 the job expects.
    folder.write("WaterMarkdA4_d.bmp", bmp(4960, 7015, 1, 0, 0, 1, 1));
    folder.write("WaterMarkdB5_d.bmp", "BM not a picture");
    std::string truncated = bmp(8600, 6070, 1, 0, 0, 1, 1);
    // Keeps a valid header but cuts the pixel rows off halfway.
    truncated.resize(truncated.size() / 2);
    folder.write("WaterMarkd1200B5_d.bmp", truncated);
    struct Case {
        const char* what;
        pagepack::JobSettings settings;
        const char* paperRaster;
        unsigned dpi;
        std::string warning;  // must appear
    };
    const Case cases[] = {
        {"wrong size", {"A4", 3, true, true}, "A4", 200, "WARNING: pagepack: watermark " + folder.path + "WaterMarkdA4_d.bmp: it is 4960x7015 pixels, expected 4960x7016"},
        {"unreadable", {"B5", 3, true, true}, "B5", 200, "WARNING: pagepack: watermark " + folder.path + "WaterMarkdB5_d.bmp: it is not a BMP picture"},
        {"truncated", {"B5", 1, true, true}, "B5", 600, "WARNING: pagepack: watermark " + folder.path + "WaterMarkd1200B5_d.bmp: it ends before its last pixel row"},
        {"missing", {"A4", 1, true, true}, "A4", 600, "WARNING: pagepack: watermark " + folder.path + "WaterMarkd1200A4_d.bmp: it is missing"},
        {"paper without a result", {"C16K", 3, true, true}, "C16K", 200, "WARNING: pagepack: there is no watermark for paper C16K"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page = whitePage(c.paperRaster, c.dpi);
        // A 100-pixel black strip at the left gives the page its own ink. The right half must stay
        // empty, which shows no watermark was drawn.
        page.picture = [](unsigned x, unsigned) { return x < 100 ? rasterfixture::Rgb{0, 0, 0} : rasterfixture::Rgb{255, 255, 255}; };
        const Printed printed = printWithWatermark(page, c.settings, {folder.path, "_d.bmp"});
        EXPECT_NE(printed.warnings.find(c.warning), std::string::npos) << printed.warnings;
        ASSERT_EQ(printed.planes.result, pagepack::PageResult::Ok);
        EXPECT_GT(dotsIn(printed.planes.black, 0, 0, 1, 1), 0) << "the page's own ink";
        EXPECT_EQ(dotsIn(printed.planes.black, 0.5, 0, 1, 1), 0) << "no watermark";
    }
}

TEST(PagepackWatermark, ReadsTheBitmapsTheWatermarkToolWrites)
{
    // The watermark tool's own templates: BMPs as its image library writes them, white.
    const std::string dir = std::string(VELQOR_WATERMARK_TEMPLATES) + "/usb/";
    // Skips when the templates are not installed.
    if (access((dir + "WaterMark1A4_d.bmp").c_str(), R_OK) != 0)
        GTEST_SKIP() << "built without the watermark tool";
    for (const auto& [name, width, height] : {std::tuple{"WaterMark1A4_d.bmp", 4960UL, 7016UL},
                                              std::tuple{"WaterMark1200B5_d.bmp", 8600UL, 6070UL}}) {
        std::string error;
        // Scales the tool's template from its own size to a 1632x2268 plane.
        const pagepack::Watermark mark = pagepack::scaledWatermark({dir + name, width, height}, 1632, 2268, &error);
        ASSERT_EQ(error, "") << name;
        ASSERT_FALSE(mark.empty()) << name;
        // 204 bytes hold one packed 1632-pixel row.
        unsigned char black[204] = {};
        unsigned char red[204] = {};
        for (unsigned long y = 0; y < mark.height(); ++y)
            mark.apply(y, black, red, sizeof black);
        EXPECT_EQ(std::count(std::begin(black), std::end(black), 0), 204) << name << ": a white template has no ink";
    }
}

}  // namespace watermark

// ---- Quality next to Ghostscript's own 1-bit rendering -------------------------------------

namespace reference {

// A PBM (P4) file read whole: width, height and packed rows.
bool readPbm(const std::string& data, jbigplane::Bitmap* out)
{
    // Parses the P4 magic, skips # comments up to the end of their line, collects width and height
    // as decimal numbers, then copies the packed rows into a Bitmap of that size.
    std::size_t pos = 0;
    std::vector<unsigned long> numbers;
    if (data.compare(0, 2, "P4") != 0)
        return false;
    pos = 2;
    while (numbers.size() < 2 && pos < data.size()) {
        if (data[pos] == '#')
            pos = data.find('\n', pos);
        else if (std::isdigit(static_cast<unsigned char>(data[pos]))) {
            std::size_t end = pos;
            // stoul reports through end how many characters it consumed, and pos moves past them.
            numbers.push_back(std::stoul(data.substr(pos), &end));
            pos += end;
            continue;
        }
        ++pos;
    }
    if (numbers.size() != 2)
        return false;
    *out = jbigplane::Bitmap(numbers[0], numbers[1]);
    // Fails if fewer bytes remain than the bitmap needs.
    if (data.size() - pos < out->bits.size())
        return false;
    std::copy_n(data.begin() + static_cast<long>(pos), out->bits.size(), out->bits.begin());
    return true;
}

std::string commandOutput(const std::string& command)
{
    // Runs the command through the shell and returns its whole stdout, or an empty string if popen
    // fails.
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "";
    std::string data = readAll(pipe);
    pclose(pipe);
    return data;
}

double density(const jbigplane::Bitmap& plane, unsigned long x0, unsigned long y0, unsigned long x1, unsigned long y1)
{
    // Returns the fraction of set pixels in the half-open rectangle. For example, a checkerboard
    // gives 0.5.
    long dots = 0;
    for (unsigned long y = y0; y < y1; ++y)
        for (unsigned long x = x0; x < x1; ++x)
            dots += plane.dot(x, y);
    return static_cast<double>(dots) / static_cast<double>((x1 - x0) * (y1 - y0));
}

TEST(PagepackQuality, GreyRampMatchesGhostscriptsOwnRendering)
{
    const std::string ramp = std::string(VELQOR_SOURCE_DIR) + "/samples/grey-ramp.ps";
    const std::string ppd = std::string(VELQOR_SOURCE_DIR) + "/packaging/ppd/TB7350DN.ppd";
    // Needs both the CUPS Ghostscript filter and gs; otherwise the test is skipped.
    if (access("/usr/lib/cups/filter/gstoraster", X_OK) != 0 || access("/usr/bin/gs", X_OK) != 0)
        GTEST_SKIP() << "needs Ghostscript and gstoraster";
    // The ramp as CUPS rasterises it for the converter, and Ghostscript's own 1-bit page.
    const std::string raster = commandOutput("PPD='" + ppd + "' /usr/lib/cups/filter/gstoraster 1 u t 1 "
                                             "'Resolution=600dpi ColorMode=Color PageSize=A4' '" + ramp + "' 2>/dev/null");
    jbigplane::Bitmap gs;
    ASSERT_TRUE(readPbm(commandOutput("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r600 -sPAPERSIZE=a4 "
                                      "-sOutputFile=- '" + ramp + "'"), &gs));

    std::FILE* rasterFile = std::tmpfile();
    ASSERT_EQ(std::fwrite(raster.data(), 1, raster.size(), rasterFile), raster.size());
    // Flushing puts the bytes in the file before the descriptor is rewound and CUPS reads from it.
    std::fflush(rasterFile);
    lseek(fileno(rasterFile), 0, SEEK_SET);
    cups_raster_t* in = cupsRasterOpen(fileno(rasterFile), CUPS_RASTER_READ);
    cups_page_header2_t header{};
    ASSERT_TRUE(cupsRasterReadHeader2(in, &header));
    // A4, choice 0 (600 dpi), colour on.
    const pagepack::JobSettings settings{"A4", 0, true};
    const pagepack::Geometry g = pagepack::planeGeometry(settings, header);
    std::FILE* black = std::tmpfile();
    std::FILE* red = std::tmpfile();
    volatile std::sig_atomic_t cancelled = 0;
    ASSERT_EQ(pagepack::convertPage(in, header, settings, black, red, &cancelled), pagepack::PageResult::Ok);
    jbigplane::Bitmap ours;
    std::string error;
    ASSERT_TRUE(jbigplane::decodePlane(readAll(black), g.width, g.height, &ours, &error)) << error;
    cupsRasterClose(in);
    for (std::FILE* f : {rasterFile, black, red})
        std::fclose(f);

    // Patch i: x 100..500 pt, y from the top 842 - (770 - 68 i) - 56 pt, 56 pt high; measured
    // 6 pt inside its edges.
    const auto px = [](double pt) { return static_cast<unsigned long>(pt * 600 / 72); };
    for (int i = 0; i <= 10; ++i) {
        // The page height of 841.89 pt sets the top. For i = 0, that is 841.89 − 770 − 56 = 15.89
        // pt from the top.
        const double top = 841.89 - (770 - 68 * i) - 56;
        const unsigned long x0 = px(106), x1 = px(494), y0 = px(top + 6), y1 = px(top + 50);
        const double expected = density(gs, x0, y0, x1, y1);
        const double got = density(ours, x0, y0, x1, y1);
        // Each patch must be within 0.05 of both Ghostscript's density and its nominal grey level
        // i/10.
        EXPECT_NEAR(got, expected, 0.05) << "patch " << i * 10 << " %";
        EXPECT_NEAR(got, i / 10.0, 0.05) << "patch " << i * 10 << " %";
    }
}

}  // namespace reference
