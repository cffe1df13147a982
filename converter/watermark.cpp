/*
 * Finds the watermark result bitmap for a paper and resolution, reads it as an uncompressed BMP,
 * scales it by nearest pixel to a plane's size as packed one-bit rows, and lays each row onto a
 * page's black and red line buffers. scaledWatermark fills a Watermark through row() and, as a
 * friend, its private inked_ flags, so apply can skip rows without ink. Any read failure yields a
 * default Watermark, whose empty() is true, and a reason in *error.
 */
#include "watermark.h"

#include "jobformat.h"
#include "printchain/jbig_plane_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace pagepack {

namespace {

// A BMP opens with a 14-byte file header and an info header of at least 40 bytes; both come in one
// 54-byte fread.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kMinInfoHeaderSize = 40;
constexpr unsigned kUncompressed = 0;
constexpr int kDarkBelow = 128;
// The 1200 class is rendered at 1200 x 600 dpi: twice the standard width.
constexpr unsigned long k1200ClassWidthFactor = 2;

unsigned long le32(const unsigned char* p)
{
    return static_cast<unsigned long>(p[0]) | (static_cast<unsigned long>(p[1]) << 8) |
           (static_cast<unsigned long>(p[2]) << 16) | (static_cast<unsigned long>(p[3]) << 24);
}

unsigned le16(const unsigned char* p)
{
    return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
}

// The luma weights 77, 150 and 29 sum to 256, so the shift by 8 yields 0 to 255; arguments come in
// BMP byte order. Pure red (0, 0, 255) gives 19635 >> 8 = 76, below 128, so it counts as ink.
bool dark(int blue, int green, int red)
{
    return (77 * red + 150 * green + 29 * blue) >> 8 < kDarkBelow;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// The size comes from rasterGeometry at 600 dpi whatever the choice, and nullopt follows when that
// reports false. For paper "A4" and suffix "_d.bmp" at 1200 dpi the path is place.directory +
// "WaterMarkd1200A4_d.bmp".
std::optional<WatermarkFile> watermarkFileFor(const WatermarkPlace& place, const std::string& paperName,
                                              int resolutionChoice)
{
    int width = 0;
    int height = 0;
    if (!rasterGeometry(paperName.c_str(), kResolution600, &width, &height))
        return std::nullopt;
    WatermarkFile file;
    const bool class1200 = resolutionChoice == kResolution1200;
    file.path = place.directory + (class1200 ? "WaterMarkd1200" : "WaterMarkd") + paperName + place.suffix;
    file.width = static_cast<unsigned long>(width) * (class1200 ? k1200ClassWidthFactor : 1);
    file.height = static_cast<unsigned long>(height);
    return file;
}

Watermark::Watermark(unsigned long width, unsigned long height)
    : width_(width), height_(height), bpl_(printchain::bytesPerLine(width)), bits_(bpl_ * height, 0), inked_(height, false)
{
}

void Watermark::apply(unsigned long y, unsigned char* black, unsigned char* red, std::size_t bytes) const
{
    // Rows past the mark's height and rows without ink leave both lines unchanged.
    if (y >= height_ || !inked_[y])
        return;
    const unsigned char* ink = bits_.data() + y * bpl_;
    // Only the shorter of the two line lengths is touched, so neither buffer is overrun when the
    // mark's width differs from the planes'.
    const std::size_t n = std::min(bytes, bpl_);
    for (std::size_t i = 0; i < n; ++i) {
        black[i] |= ink[i];
        red[i] &= static_cast<unsigned char>(~ink[i]);
    }
}

Watermark scaledWatermark(const WatermarkFile& file, unsigned long planeWidth, unsigned long planeHeight,
                          std::string* error)
{
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.path.c_str(), "rb"));
    if (!in) {
        *error = errno == ENOENT ? "it is missing" : std::string("cannot open it: ") + std::strerror(errno);
        return {};
    }
    unsigned char head[kFileHeaderSize + kMinInfoHeaderSize];
    if (std::fread(head, 1, sizeof head, in.get()) != sizeof head || head[0] != 'B' || head[1] != 'M') {
        *error = "it is not a BMP picture";
        return {};
    }
    const unsigned char* info = head + kFileHeaderSize;
    // Header offsets: pixel data at 10, then info+4 width, info+8 signed height (negative means
    // rows stored top-down), info+14 bits, info+16 compression, info+32 palette count.
    const unsigned long pixelOffset = le32(head + 10);
    const unsigned long infoSize = le32(info);
    const long width = static_cast<long>(static_cast<std::int32_t>(le32(info + 4)));
    const long rawHeight = static_cast<long>(static_cast<std::int32_t>(le32(info + 8)));
    const unsigned bits = le16(info + 14);
    const unsigned long compression = le32(info + 16);
    unsigned long colours = le32(info + 32);
    const bool bottomUp = rawHeight > 0;
    const long height = bottomUp ? rawHeight : -rawHeight;
    if (infoSize < kMinInfoHeaderSize || compression != kUncompressed ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
        *error = "it is not an uncompressed BMP picture of 1, 4, 8, 24 or 32 bits per pixel";
        return {};
    }
    if (width <= 0 || height <= 0 || static_cast<unsigned long>(width) != file.width ||
        static_cast<unsigned long>(height) != file.height) {
        *error = "it is " + std::to_string(width) + "x" + std::to_string(height) + " pixels, expected " +
                 std::to_string(file.width) + "x" + std::to_string(file.height);
        return {};
    }
    // Which palette entries are ink.
    std::vector<bool> paletteInk;
    if (bits <= 8) {
        // A count of 0 means all 2^bits entries; a larger count is cut back to 2^bits, which
        // bounds the table read.
        if (colours == 0 || colours > (1UL << bits))
            colours = 1UL << bits;
        std::vector<unsigned char> palette(colours * 4);
        if (std::fseek(in.get(), static_cast<long>(kFileHeaderSize + infoSize), SEEK_SET) != 0 ||
            std::fread(palette.data(), 1, palette.size(), in.get()) != palette.size()) {
            *error = "its colour table cannot be read";
            return {};
        }
        // Sized for every possible index, so an index past the listed colours reads false rather
        // than out of range.
        paletteInk.resize(1UL << bits, false);
        for (unsigned long i = 0; i < colours; ++i)
            paletteInk[i] = dark(palette[i * 4], palette[i * 4 + 1], palette[i * 4 + 2]);
    }

    // Rows are padded to four bytes: 100 pixels at 1 bit gives (100 + 31) / 32 * 4 = 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    std::vector<unsigned char> source(stride);
    std::vector<unsigned long> xmap(planeWidth);
    // Computed once for all rows: a 2480-wide bitmap on a 4960-wide plane maps x = 3 to 3 * 2480 /
    // 4960 = 1.
    for (unsigned long x = 0; x < planeWidth; ++x)
        xmap[x] = x * static_cast<unsigned long>(width) / planeWidth;
    Watermark mark(planeWidth, planeHeight);
    long loadedRow = -1;
    for (unsigned long y = 0; y < planeHeight; ++y) {
        const long sy = static_cast<long>(y * static_cast<unsigned long>(height) / planeHeight);
        // Plane rows that map to the same source row reuse it without another seek.
        if (sy != loadedRow) {
            // Bottom-up files store the last row first.
            const long fileRow = bottomUp ? height - 1 - sy : sy;
            if (std::fseek(in.get(), static_cast<long>(pixelOffset + static_cast<unsigned long>(fileRow) * stride), SEEK_SET) != 0 ||
                std::fread(source.data(), 1, stride, in.get()) != stride) {
                *error = "it ends before its last pixel row";
                return {};
            }
            loadedRow = sy;
        }
        unsigned char* out = mark.row(y);
        bool inked = false;
        for (unsigned long x = 0; x < planeWidth; ++x) {
            const unsigned long sx = xmap[x];
            bool ink = false;
            if (bits <= 8) {
                const std::size_t bit = sx * bits;
                // Indices are packed MSB first: at 4 bits, sx = 3 gives bit 12, byte 1, shift 8 -
                // 4 - 4 = 0, the low nibble.
                const unsigned index = (source[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                ink = paletteInk[index];
            } else {
                // Pixels are 3 or 4 bytes in blue, green, red order; a fourth byte is ignored.
                const unsigned char* px = source.data() + sx * (bits / 8);
                ink = dark(px[0], px[1], px[2]);
            }
            if (ink) {
                out[x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
                inked = true;
            }
        }
        mark.inked_[y] = inked;
    }
    return mark;
}

}  // namespace pagepack
