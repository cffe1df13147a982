/*
 * Builds synthetic CUPS raster pages and writes them through libcups. paperPage turns a paper's
 * size in points into pixels at the requested resolution and attaches testPicture sized to that
 * page. writeRaster builds a page header from each Page, then has fillRow pack the picture's
 * colours into one row at a time in the page's bit depth and colour space. Rows stop at
 * rowsToWrite, so a page can be shorter than its header claims.
 */
#include "raster_fixture.h"

#include <cmath>
#include <cstring>

namespace rasterfixture {

namespace {

struct PaperPoints {
    const char* name;
    double width, length;
};
// Sizes are in points (1/72 inch), width first, then length.
constexpr PaperPoints kPapers[] = {
    {"A4", 595.28, 841.89}, {"B5", 515.91, 728.5}, {"C16K", 552.76, 765.35}, {"A3", 841.89, 1190.55}, {"A6", 297.64, 419.53},
};

unsigned char luma(Rgb c)
{
    // Weighted luminance with weights summing to 1000, so white gives 255 and black gives 0; pure
    // red (255,0,0) gives 76.
    return static_cast<unsigned char>((299 * c.r + 587 * c.g + 114 * c.b) / 1000);
}

void fillRow(const Page& page, unsigned y, std::vector<unsigned char>& row)
{
    // The 1-bit branch only ORs bits in, so the row must start cleared; the other depths overwrite
    // every byte they use.
    std::fill(row.begin(), row.end(), 0);
    for (unsigned x = 0; x < page.width; ++x) {
        const Rgb c = page.picture(x, y);
        if (page.bitsPerPixel == 24) {
            row[3 * x] = c.r;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.b;
        } else if (page.bitsPerPixel == 1) {
            const bool dark = luma(c) < 128;
            // With a threshold at luminance 128, a set bit means black in K and white in every
            // other space.
            const bool bit = page.space == CUPS_CSPACE_K ? dark : !dark;
            // Bits are packed most significant first: x = 9 sets 0x40 in byte 1.
            if (bit)
                row[x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
        } else {
            const unsigned char l = luma(c);
            // Any depth other than 24 and 1 is written as one grey byte per pixel, inverted for K
            // so that 255 is black.
            row[x] = page.space == CUPS_CSPACE_K ? static_cast<unsigned char>(255 - l) : l;
        }
    }
}

}  // namespace

Page paperPage(const std::string& paper, unsigned xdpi, unsigned ydpi)
{
    Page page;
    page.xdpi = xdpi;
    page.ydpi = ydpi;
    // An unknown name leaves width and height at 0. A4 at 200 dpi gives lround(1653.56) = 1654 by
    // lround(2338.58) = 2339 pixels.
    for (const PaperPoints& p : kPapers)
        if (paper == p.name) {
            page.width = static_cast<unsigned>(std::lround(p.width * xdpi / 72.0));
            page.height = static_cast<unsigned>(std::lround(p.length * ydpi / 72.0));
        }
    const unsigned w = page.width;
    const unsigned h = page.height;
    // The picture captures the size by value, so it keeps drawing at the original size if the
    // caller later edits width or height.
    page.picture = [w, h](unsigned x, unsigned y) { return testPicture(x, y, w, h); };
    return page;
}

bool writeRaster(int fd, const std::vector<Page>& pages, bool compressed)
{
    cups_raster_t* raster = cupsRasterOpen(fd, compressed ? CUPS_RASTER_WRITE_COMPRESSED : CUPS_RASTER_WRITE);
    if (raster == nullptr)
        return false;
    bool ok = true;
    for (const Page& page : pages) {
        cups_page_header2_t h{};
        h.HWResolution[0] = page.xdpi;
        h.HWResolution[1] = page.ydpi;
        // The page size is converted back to points: 1654 * 72 / 200 = 595.44, which rounds to
        // 595.
        h.PageSize[0] = static_cast<unsigned>(std::lround(page.width * 72.0 / page.xdpi));
        h.PageSize[1] = static_cast<unsigned>(std::lround(page.height * 72.0 / page.ydpi));
        h.cupsWidth = page.width;
        h.cupsHeight = page.height;
        h.cupsColorSpace = page.space;
        h.cupsColorOrder = CUPS_ORDER_CHUNKED;
        h.cupsBitsPerPixel = page.bitsPerPixel;
        h.cupsBitsPerColor = page.bitsPerPixel >= 24 ? 8 : page.bitsPerPixel;
        // Rounded up to whole bytes: a 1-bit row 1654 pixels wide takes 207 bytes.
        h.cupsBytesPerLine = (page.width * page.bitsPerPixel + 7) / 8;
        h.NumCopies = 1;
        std::strcpy(h.MediaClass, "PwgRaster");
        // A refused header ends the whole stream; later pages are not written.
        if (!cupsRasterWriteHeader2(raster, &h)) {
            ok = false;
            break;
        }
        std::vector<unsigned char> row(h.cupsBytesPerLine);
        // When rowsToWrite is below height, the stream ends early against a header that promises
        // more rows.
        for (unsigned y = 0; y < page.height && y < page.rowsToWrite; ++y) {
            fillRow(page, y, row);
            // This break leaves only this page's row loop; later pages are still written, but the
            // result stays false.
            if (cupsRasterWritePixels(raster, row.data(), h.cupsBytesPerLine) != h.cupsBytesPerLine) {
                ok = false;
                break;
            }
        }
    }
    // Closing the raster stream leaves fd open for the caller.
    cupsRasterClose(raster);
    return ok;
}

Rgb testPicture(unsigned x, unsigned y, unsigned width, unsigned height)
{
    // The first matching region wins. Bars occupy rows between 1/10 and 1/2 of the height whose
    // band index y*40/height is even, so each bar and each gap is 1/40 of the page tall.
    const Rgb white{255, 255, 255};
    // Text-like black bars across the top half.
    if (y > height / 10 && y < height / 2 && (y * 40 / height) % 2 == 0 && x > width / 10 && x < width * 9 / 10)
        return {0, 0, 0};
    // A red block and a dark red one.
    if (y > height * 6 / 10 && y < height * 7 / 10 && x > width / 10 && x < width / 2)
        return x < width * 3 / 10 ? Rgb{230, 20, 30} : Rgb{140, 0, 0};
    // A dark grey patch (black) and a magenta patch (black: not red).
    if (y > height * 8 / 10 && y < height * 9 / 10 && x > width / 10 && x < width * 3 / 10)
        return {90, 90, 90};
    // Magenta has full red and blue with no green; its luminance is 83.
    if (y > height * 8 / 10 && y < height * 9 / 10 && x > width * 6 / 10 && x < width * 8 / 10)
        return {200, 0, 200};
    return white;
}

}  // namespace rasterfixture
