// Measures candidate screens on CUPS raster pages (8-bit RGB):
//   screen_choice RASTER...
// For each page and screen: JBIG bytes of both planes (the printer's profile), the share of
// ink dots with no inked 4-neighbour (single dots a laser engine renders unevenly or loses),
// and edge length per ink dot (the more edge, the more the dots' size varies with the engine's
// dot gain).
#include "printchain/halftone.h"
#include "printchain/jbig_plane_writer.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Pixels outside the plane read as no ink, so dots on the border count the outside as uninked
// neighbours.
struct Plane {
    unsigned long width = 0, height = 0;
    std::vector<unsigned char> dots;  // one byte per pixel: 0 or 1
    bool at(long x, long y) const
    {
        return x >= 0 && y >= 0 && x < static_cast<long>(width) && y < static_cast<long>(height) &&
               dots[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
    }
};

struct Planes {
    Plane black, red;
};

// Bytes add up both planes' JBIG output; isolated and edges are pooled over the ink dots of both
// planes together.
struct Metrics {
    long bytes = 0;
    double isolated = 0;  // share of ink dots
    double edges = 0;     // per ink dot
};

// Packs the one-byte-per-pixel dots MSB first into each line, so x = 10 sets bit 0x20 of byte 1,
// and encodes into a temporary file. The file position after finish() is the compressed size.
long jbigBytes(const Plane& p)
{
    std::FILE* f = std::tmpfile();
    printchain::JbigPlaneWriter writer(f, p.width, p.height);
    for (unsigned long y = 0; y < p.height; ++y) {
        unsigned char* line = writer.nextLine();
        for (unsigned long x = 0; x < p.width; ++x)
            if (p.dots[y * p.width + x])
                line[x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
        writer.commitLine();
    }
    writer.finish();
    const long bytes = std::ftell(f);
    std::fclose(f);
    return bytes;
}

Metrics measure(const Planes& planes)
{
    Metrics m;
    long ink = 0, isolated = 0, edges = 0;
    // The counters run across both planes, so a page with little red ink weighs its red dots in
    // with the black ones.
    for (const Plane* p : {&planes.black, &planes.red}) {
        m.bytes += jbigBytes(*p);
        for (long y = 0; y < static_cast<long>(p->height); ++y)
            for (long x = 0; x < static_cast<long>(p->width); ++x) {
                if (!p->at(x, y))
                    continue;
                ++ink;
                // Each neighbour test adds 0 or 1, giving 0 to 4. A dot with one inked neighbour
                // adds 3 edges and is not isolated; a lone dot adds 4 and counts as isolated.
                const int neighbours = p->at(x - 1, y) + p->at(x + 1, y) + p->at(x, y - 1) + p->at(x, y + 1);
                isolated += neighbours == 0;
                edges += 4 - neighbours;
            }
    }
    // A page with no ink reports 0 for both ratios instead of dividing by zero.
    m.isolated = ink ? static_cast<double>(isolated) / static_cast<double>(ink) : 0;
    m.edges = ink ? static_cast<double>(edges) / static_cast<double>(ink) : 0;
    return m;
}

using Coverage = std::vector<printchain::Inks>;  // per pixel, before the tone curve (Normal is linear)

// A pixel goes black when its black coverage exceeds the threshold, otherwise red when black plus
// red does, so a pixel never sets both planes. For example, black 100 and red 60 against t = 140
// gives red, because 160 > 140.
Planes ordered(const Coverage& c, unsigned long w, unsigned long h, unsigned char (*threshold)(unsigned long, unsigned long))
{
    Planes p{{w, h, std::vector<unsigned char>(w * h)}, {w, h, std::vector<unsigned char>(w * h)}};
    for (unsigned long y = 0; y < h; ++y)
        for (unsigned long x = 0; x < w; ++x) {
            const printchain::Inks ink = c[y * w + x];
            const unsigned t = threshold(x, y);
            if (ink.black > t)
                p.black.dots[y * w + x] = 1;
            else if (ink.black + ink.red > static_cast<int>(t))
                p.red.dots[y * w + x] = 1;
        }
    return p;
}

unsigned char bayer(unsigned long x, unsigned long y)
{
    static const unsigned char m[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    // Scales an entry e of the 8x8 matrix to the 0–255 threshold range with rounding, (e*255 +
    // 127) / 64; e = 32 gives 129.
    return static_cast<unsigned char>((m[y % 8][x % 8] * 255 + 127) / 64);
}

// Floyd-Steinberg on the total ink and on black; red where the total inks and black does not.
Planes diffused(const Coverage& c, unsigned long w, unsigned long h)
{
    Planes p{{w, h, std::vector<unsigned char>(w * h)}, {w, h, std::vector<unsigned char>(w * h)}};
    // Two error rows per channel, used alternately by y % 2, each w + 2 cells long. The offset of
    // 1 below leaves a guard cell at each end, so the x - 1 and x + 1 writes stay inside the
    // buffer.
    std::vector<float> totalErr(2 * (w + 2)), blackErr(2 * (w + 2));
    for (unsigned long y = 0; y < h; ++y) {
        float* tCur = totalErr.data() + (y % 2) * (w + 2) + 1;
        float* tNext = totalErr.data() + ((y + 1) % 2) * (w + 2) + 1;
        float* bCur = blackErr.data() + (y % 2) * (w + 2) + 1;
        float* bNext = blackErr.data() + ((y + 1) % 2) * (w + 2) + 1;
        // The next row is cleared, guard cells included, before this row spreads error into it.
        std::fill(tNext - 1, tNext + w + 1, 0.f);
        std::fill(bNext - 1, bNext + w + 1, 0.f);
        for (unsigned long x = 0; x < w; ++x) {
            const printchain::Inks ink = c[y * w + x];
            const float total = ink.black + ink.red + tCur[x];
            const float black = ink.black + bCur[x];
            const bool inkOn = total > 127.5f;
            // Black may only fall where the total inks, so the red plane gets exactly the inked
            // pixels that are not black.
            const bool blackOn = black > 127.5f && inkOn;
            p.black.dots[y * w + x] = blackOn;
            p.red.dots[y * w + x] = inkOn && !blackOn;
            const float te = total - (inkOn ? 255.f : 0.f);
            // Where the total stays off, black cannot fire, and the whole black value carries on
            // as error.
            const float be = black - (blackOn ? 255.f : 0.f);
            const auto spread = [x](float* cur, float* next, float e) {
                cur[x + 1] += e * 7 / 16;
                // At x = 0 this writes the left guard cell, index -1 of the offset row.
                next[static_cast<long>(x) - 1] += e * 3 / 16;
                next[x] += e * 5 / 16;
                next[x + 1] += e * 1 / 16;
            };
            spread(tCur, tNext, te);
            spread(bCur, bNext, be);
        }
    }
    return p;
}

}  // namespace

int main(int argc, char** argv)
{
    std::printf("%-28s %-4s %-26s %12s %10s %12s\n", "raster", "page", "screen", "JBIG bytes", "isolated", "edges/dot");
    for (int i = 1; i < argc; ++i) {
        const int fd = open(argv[i], O_RDONLY);
        cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
        cups_page_header2_t h;
        // A file that cannot be opened as raster is skipped. Reading stops at the first header
        // that fails to read.
        for (int page = 1; raster && cupsRasterReadHeader2(raster, &h); ++page) {
            // Any page that is not 24 bits per pixel ends the whole run with status 1.
            if (h.cupsBitsPerPixel != 24) {
                std::fprintf(stderr, "%s: page %d is not 8-bit RGB\n", argv[i], page);
                return 1;
            }
            const unsigned long w = h.cupsWidth, hgt = h.cupsHeight;
            Coverage c(w * hgt);
            std::vector<unsigned char> row(h.cupsBytesPerLine);
            for (unsigned long y = 0; y < hgt; ++y) {
                cupsRasterReadPixels(raster, row.data(), h.cupsBytesPerLine);
                for (unsigned long x = 0; x < w; ++x)
                    c[y * w + x] = printchain::inksOf(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
            }
            // All three screens are rendered before any is measured, so three pairs of full-page
            // planes are held at once.
            const struct {
                const char* name;
                Planes planes;
            } screens[] = {
                {"clustered 8x8 45deg (ours)", ordered(c, w, hgt, printchain::Halftoner::threshold)},
                {"dispersed Bayer 8x8", ordered(c, w, hgt, bayer)},
                {"error diffusion (F-S)", diffused(c, w, hgt)},
            };
            std::string name = argv[i];
            // With no slash, find_last_of returns npos, which wraps to 0 when 1 is added, so the
            // whole argument is kept.
            name = name.substr(name.find_last_of('/') + 1);
            for (const auto& s : screens) {
                const Metrics m = measure(s.planes);
                std::printf("%-28s %-4d %-26s %12ld %9.2f%% %12.2f\n", name.c_str(), page, s.name, m.bytes,
                            100 * m.isolated, m.edges);
            }
        }
        if (raster)
            cupsRasterClose(raster);
        close(fd);
    }
    return 0;
}
