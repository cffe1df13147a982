// The converter's page work in-process: job settings, plane geometry, page checks, and pages
// converted and decoded again with the virtual printer's decoder.
#include "pagepack.h"
#include "raster_fixture.h"
#include "vprinter/jbig_plane.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using rasterfixture::Page;

// Writes a minimal PPD to a temporary file and checks that settingsFromPpd takes the PPD defaults
// and lets job options override them, including with the Resolution option removed from the PPD.
TEST(PagepackSettings, PpdDefaultsAndJobOptions)
{
    // mkstemp replaces the XXXXXX in place, so the path must be a writable array rather than a
    // literal.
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
        "*WatermarkOptions Secret: \"\"\n*CloseUI: *WatermarkOptions\n";
    // Without a Resolution option: the filter's rule for a missing resolution ("300dpi" row).
    const std::string noResolution = ppd.substr(0, ppd.find("*OpenUI *Resolution")) + ppd.substr(ppd.find("*OpenUI *ColorMode"));
    // The descriptor is closed after writing because settingsFromPpd is given only the path.
    ASSERT_EQ(write(fd, ppd.data(), ppd.size()), static_cast<ssize_t>(ppd.size()));
    close(fd);

    struct Case {
        const char* options;
        const char* paper;
        int choice;
        bool color;
    };
    // A B5 job at 300 dpi gives choice 2, ColorMode=Black clears colour, and the watermark option
    // leaves all three fields unchanged.
    const Case cases[] = {
        {"", "A4", 0, true},
        {"PageSize=B5 Resolution=300dpi", "B5", 2, true},
        {"Resolution=300dpi ColorMode=Black", "A4", 0, false},
        {"Resolution=300dpi WatermarkOptions=Secret", "A4", 0, true},
    };
    for (const Case& c : cases) {
        pagepack::JobSettings settings;
        ASSERT_TRUE(pagepack::settingsFromPpd(path, c.options, &settings));
        EXPECT_EQ(settings.paperName, c.paper) << c.options;
        EXPECT_EQ(settings.resolutionChoice, c.choice) << c.options;
        EXPECT_EQ(settings.color, c.color) << c.options;
    }
    // The same path is rewritten without the Resolution group; here a colour job gets choice 2 and
    // a Black job choice 0.
    std::ofstream(path, std::ios::trunc) << noResolution;
    for (const auto& [options, choice] : {std::pair{"", 2}, std::pair{"ColorMode=Black", 0}}) {
        pagepack::JobSettings settings;
        ASSERT_TRUE(pagepack::settingsFromPpd(path, options, &settings));
        EXPECT_EQ(settings.resolutionChoice, choice) << "no Resolution option, " << options;
    }
    unlink(path);
    pagepack::JobSettings settings;
    // A PPD that cannot be opened makes the call return false.
    EXPECT_FALSE(pagepack::settingsFromPpd("/nonexistent.ppd", "", &settings));
}

// Mirrors the header that writeRaster builds, without PageSize, NumCopies and MediaClass, so
// header checks run without writing a stream.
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
    h.cupsBytesPerLine = (page.width * page.bitsPerPixel + 7) / 8;
    return h;
}

TEST(PagepackGeometry, PlanesTakeThePageHeaderGeometry)
{
    struct Case {
        const char* paper;
        int choice;
        unsigned dpi;
        unsigned long width, height;
    };
    // A4 and B5 sizes depend only on the choice, not on the raster. For C16K, 552.76 * 600 / 72 =
    // 4606.33 gives 4606 and 765.35 * 600 / 72 = 6377.9 gives 6378. The custom size takes the C16K
    // raster's 1535 by 2126 at 200 dpi.
    const Case cases[] = {
        {"A4", 0, 600, 4960, 7016}, {"A4", 1, 600, 4960, 7016}, {"A4", 2, 300, 2480, 3580}, {"A4", 3, 200, 1632, 2268},
        {"B5", 0, 600, 4300, 6070}, {"B5", 1, 600, 4300, 6070}, {"B5", 2, 300, 2150, 3035}, {"B5", 3, 200, 1408, 1964},
        // No geometry entry: the raster's own size (here a C16K raster at the printer's resolution).
        {"C16K", 0, 600, 4606, 6378}, {"C16K", 2, 300, 2303, 3189}, {"Custom.595.28x841.89", 3, 200, 1535, 2126},
    };
    for (const Case& c : cases) {
        // The raster is always C16K, so the papers with their own entry come out visibly different
        // from the raster's size.
        const Page page = rasterfixture::paperPage("C16K", c.dpi, c.dpi);
        const pagepack::Geometry g = pagepack::planeGeometry({c.paper, c.choice, true}, headerOf(page));
        EXPECT_EQ(g.width, c.width) << c.paper << " choice " << c.choice;
        EXPECT_EQ(g.height, c.height) << c.paper << " choice " << c.choice;
    }
    // A 1200x600 raster of a paper without an entry is drawn at 600x600: half as wide.
    const Page wide = rasterfixture::paperPage("C16K", 1200, 600);
    const pagepack::Geometry g = pagepack::planeGeometry({"C16K", 1, true}, headerOf(wide));
    EXPECT_EQ(g.width, 4607u);
    EXPECT_EQ(g.height, 6378u);
}

TEST(PagepackGeometry, PagesThatCannotBeConverted)
{
    struct Case {
        const char* what;
        Page page;
        const char* reason;  // "" = accepted
    };
    Page a3 = rasterfixture::paperPage("A3", 300, 300);
    Page a4 = rasterfixture::paperPage("A4", 600, 600);
    Page empty = a4;
    empty.height = 0;
    Page cmyk = a4;
    cmyk.space = CUPS_CSPACE_CMYK;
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
        // An empty string means accepted; any other result is a reason, matched here by substring.
        const std::string reason = pagepack::checkPage(headerOf(c.page));
        if (c.reason[0] == '\0')
            EXPECT_EQ(reason, "") << c.what;
        else
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    }
    // An A4 RGB row at 600 dpi needs far more than 10 bytes, so the header is reported as too
    // short.
    cups_page_header2_t shortLines = headerOf(a4);
    shortLines.cupsBytesPerLine = 10;
    EXPECT_NE(pagepack::checkPage(shortLines).find("too short"), std::string::npos);
}

// ---- Pages converted and decoded ----------------------------------------------------------

std::string readAll(std::FILE* f)
{
    std::string data;
    // The converter leaves the file positioned at its end, so the file is rewound before reading
    // in 64 KiB chunks until fread returns 0.
    std::rewind(f);
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        data.append(chunk, n);
    return data;
}

// The black and red bitmaps are decoded from the two plane streams; error stays empty unless
// reading the header or decoding failed.
struct Converted {
    pagepack::PageResult result;
    pagepack::Geometry geometry;
    jbigplane::Bitmap black, red;
    std::string error;
};

// Writes one page to a temporary file, reads it back as a raster stream, converts it into black
// and red plane files, and decodes both at the plane geometry.
Converted convert(const Page& page, const pagepack::JobSettings& settings)
{
    Converted out{};
    std::FILE* rasterFile = std::tmpfile();
    rasterfixture::writeRaster(fileno(rasterFile), {page});
    // The writer left the shared descriptor at the end of the file, so the reader must start from
    // offset 0.
    lseek(fileno(rasterFile), 0, SEEK_SET);
    cups_raster_t* raster = cupsRasterOpen(fileno(rasterFile), CUPS_RASTER_READ);
    cups_page_header2_t header{};
    if (!cupsRasterReadHeader2(raster, &header)) {
        out.error = "no header";
        return out;
    }
    std::FILE* black = std::tmpfile();
    std::FILE* red = std::tmpfile();
    // The cancel flag stays 0, so the conversion never sees a cancellation.
    volatile std::sig_atomic_t cancelled = 0;
    out.result = pagepack::convertPage(raster, header, settings, black, red, &cancelled);
    out.geometry = pagepack::planeGeometry(settings, header);
    if (out.result == pagepack::PageResult::Ok) {
        const std::string blackData = readAll(black);
        const std::string redData = readAll(red);
        // Decoding happens only for an Ok result. A failure in either plane keeps that decoder's
        // message with a "decode: " prefix.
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

// A dot set on both planes fails the test. If that happens, black is reported.
Ink inkAt(const Converted& c, unsigned long x, unsigned long y)
{
    const bool b = c.black.dot(x, y);
    const bool r = c.red.dot(x, y);
    EXPECT_FALSE(b && r) << "a dot on both planes at " << x << "," << y;
    return b ? Ink::Black : r ? Ink::Red : Ink::None;
}

// The ink a patch around (x, y) prints: halftoned patches hold dots of their plane, not a dot
// at every pixel. Red wins where both inks are present (dark red is red dots among black).
Ink patchInk(const Converted& c, unsigned long x, unsigned long y)
{
    // Eight pixels each side gives at most a 16 by 16 window. The min calls keep unsigned
    // coordinates from wrapping near 0 and stop the window at the bitmap's edge.
    constexpr unsigned long kHalf = 8;  // one screen cell each side
    bool black = false;
    bool red = false;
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
    Ink colorJob;
    Ink blackJob;
};
// Each probe lies inside one picture region: fy 0.3125 gives band index 12, an even band, so it
// falls on a bar. fx 0.2 and 0.4 fall on either side of the red block's colour split at 0.3. In a
// black-only job, red is expected as black.
const Probe kProbes[] = {
    {"white margin", 0.05, 0.05, Ink::None, Ink::None},
    {"black bar", 0.5, 0.3125, Ink::Black, Ink::Black},
    {"red block", 0.2, 0.65, Ink::Red, Ink::Black},
    {"dark red block", 0.4, 0.65, Ink::Red, Ink::Black},
    {"grey patch", 0.2, 0.85, Ink::Black, Ink::Black},
    {"magenta patch", 0.7, 0.85, Ink::Black, Ink::Black},
};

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
    // The expected sizes are plane sizes. An A4 raster at 200 dpi (1654 by 2339) is cropped to
    // 1632 by 2268, and an A6 raster is padded up to A4.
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
        // Red is expected only for colour settings on a 24-bit raster; grey and 1-bit rasters
        // carry no hue.
        const bool colorJob = c.settings.color && c.bits == 24;
        for (const Probe& p : kProbes) {
            const auto sx = static_cast<unsigned long>(p.fx * page.width);
            const auto sy = static_cast<unsigned long>(p.fy * page.height);
            // Raster pixels are scaled to plane pixels by the ratio of resolutions: in the
            // 1200x600 case x is halved and y is unchanged.
            const unsigned long x = sx * out.geometry.xdpi / c.xdpi;
            const unsigned long y = sy * out.geometry.ydpi / c.ydpi;
            ASSERT_LT(x, out.black.width);
            ASSERT_LT(y, out.black.height);
            EXPECT_EQ(patchInk(out, x, y), colorJob ? p.colorJob : p.blackJob) << p.what << " at " << x << "," << y;
        }
        // Beyond the raster (padding) the plane stays white.
        for (unsigned long y = 0; y < out.black.height; y += 97)
            for (unsigned long x = 0; x < out.black.width; x += 89) {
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
    // Only 1000 of the 2339 rows promised by the header are written.
    page.rowsToWrite = 1000;
    EXPECT_EQ(convert(page, {"A4", 3, true}).result, pagepack::PageResult::Truncated);
    // Cropped rows must be there too: a page shorter than its header is cut off.
    page.rowsToWrite = page.height - 5;
    EXPECT_EQ(convert(page, {"A4", 3, true}).result, pagepack::PageResult::Truncated);
}

}  // namespace
