// Writes CUPS raster streams for the converter's tests and benchmark, row by row.
#pragma once

#include <cups/raster.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace rasterfixture {

struct Rgb {
    unsigned char r, g, b;
};

// One page: size, resolution, colour space and a picture function. Grey spaces take the
// picture's luminance (W/SW: 0 black; K: 255 black; 1-bit K: 1 black).
struct Page {
    unsigned width = 0;
    unsigned height = 0;
    unsigned xdpi = 300;
    unsigned ydpi = 300;
    cups_cspace_t space = CUPS_CSPACE_RGB;
    unsigned bitsPerPixel = 24;
    std::function<Rgb(unsigned x, unsigned y)> picture;
    unsigned rowsToWrite = UINT_MAX;  // fewer than height: a truncated page
};

// A page of `paper` ("A4", "B5", "A3", ...) at the given resolution.
Page paperPage(const std::string& paper, unsigned xdpi, unsigned ydpi);

// Writes the pages to fd (not closed), plain or in the compressed (version 2) format that
// CUPS's own raster filters write. False if libcups refused.
bool writeRaster(int fd, const std::vector<Page>& pages, bool compressed = false);

// The test picture: black text bars, a red block, a grey and a magenta patch, on white.
Rgb testPicture(unsigned x, unsigned y, unsigned width, unsigned height);

}  // namespace rasterfixture
