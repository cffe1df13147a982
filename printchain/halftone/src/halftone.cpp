#include "printchain/halftone.h"

#include "printchain/jbig_plane_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace printchain {

namespace {

constexpr int kCell = 8;

// The Normal tone curve at 0 %, 10 %, ... 100 % ink, in thousandths: a laser engine's dots
// spread (dot gain), so mid-tones print a little lighter than the document asks, by at most 4 %
// (about half as much lighter as Ghostscript's own 1-bit screen renders them).
constexpr int kNormalCurve[11] = {0, 81, 178, 275, 372, 469, 566, 662, 760, 872, 1000};
// Gamma of Light and Dark on top of Normal: at 50 % grey Light prints 32 %, Dark 60 %.
constexpr double kLightGamma = 1.5;
constexpr double kDarkGamma = 1 / 1.5;

double normalCurve(double ink)
{
    const double at = ink * 10;
    const int knot = std::min(9, static_cast<int>(at));
    const double share = at - knot;
    return (kNormalCurve[knot] * (1 - share) + kNormalCurve[knot + 1] * share) / 1000;
}

using Screen = std::array<std::array<unsigned char, kCell>, kCell>;

// Round dots centred on the cell's corners and its middle (a 45-degree screen): pixels fill in
// the order of their distance to the nearest centre, so each level adds one pixel and the dots
// grow round until they meet their neighbours.
Screen makeScreen()
{
    struct Spot {
        double distance;
        int dot;
        int x, y;
    };
    std::array<Spot, kCell * kCell> spots{};
    const double centres[5][2] = {{0, 0}, {kCell, 0}, {0, kCell}, {kCell, kCell}, {kCell / 2.0, kCell / 2.0}};
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            double best = 1e9;
            int dot = 0;
            for (int c = 0; c < 5; ++c) {
                const double d = std::hypot(x + 0.5 - centres[c][0], y + 0.5 - centres[c][1]);
                if (d < best - 1e-9) {
                    best = d;
                    dot = c == 4 ? 1 : 0;
                }
            }
            spots[static_cast<std::size_t>(y * kCell + x)] = {best, dot, x, y};
        }
    std::stable_sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) {
        if (std::fabs(a.distance - b.distance) > 1e-9)
            return a.distance < b.distance;
        return a.dot < b.dot;
    });
    // Equal distances alternate between the dots, so both grow together.
    Screen screen{};
    int rank = 0;
    for (const Spot& spot : spots) {
        screen[static_cast<std::size_t>(spot.y)][static_cast<std::size_t>(spot.x)] =
            static_cast<unsigned char>((rank * 255 + 127) / (kCell * kCell));
        ++rank;
    }
    return screen;
}

const Screen& screen()
{
    static const Screen s = makeScreen();
    return s;
}

// True when `count` bytes are all `value`: most of a page is paper, skipped 8 bytes at a time.
bool allBytes(const unsigned char* p, std::size_t count, unsigned char value)
{
    const std::uint64_t pattern = 0x0101010101010101ULL * value;
    std::size_t i = 0;
    for (; i + sizeof pattern <= count; i += sizeof pattern) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + i, sizeof word);
        if (word != pattern)
            return false;
    }
    for (; i < count; ++i)
        if (p[i] != value)
            return false;
    return true;
}

// True when 8 RGB pixels are one colour: every byte equals the one 3 bytes on.
bool sameEightPixels(const unsigned char* px)
{
    const auto word = [px](std::size_t at) {
        std::uint64_t w = 0;
        std::memcpy(&w, px + at, sizeof w);
        return w;
    };
    return word(0) == word(3) && word(8) == word(11) && word(13) == word(16);
}

unsigned char lastByteMask(unsigned long count)
{
    return static_cast<unsigned char>(count % 8 == 0 ? 0xFFu : 0xFFu << (8 - count % 8));
}

}  // namespace

Darkness darknessOf(const char* keyword)
{
    if (keyword == nullptr)
        return Darkness::Normal;
    const std::string_view k(keyword);
    return k == "Light" ? Darkness::Light : k == "Dark" ? Darkness::Dark : Darkness::Normal;
}

unsigned char Halftoner::threshold(unsigned long x, unsigned long y)
{
    return screen()[y % kCell][x % kCell];
}

Halftoner::Halftoner(PixelFormat format, Darkness darkness, bool withRed) : format_(format), withRed_(withRed)
{
    const double gamma = darkness == Darkness::Light ? kLightGamma : darkness == Darkness::Dark ? kDarkGamma : 1.0;
    for (int v = 0; v < 256; ++v)
        curve_[static_cast<std::size_t>(v)] =
            static_cast<unsigned char>(std::lround(255 * std::pow(normalCurve(v / 255.0), gamma)));
    for (std::size_t phase = 0; phase < kCell; ++phase)
        for (int v = 0; v < 256; ++v) {
            unsigned bits = 0;
            for (std::size_t i = 0; i < kCell; ++i)
                bits |= static_cast<unsigned>(v > screen()[phase][i]) << (7 - i);
            masks_[phase][static_cast<std::size_t>(v)] = static_cast<unsigned char>(bits);
        }
    for (int v = 0; v < 256; ++v)
        byteInk_[static_cast<std::size_t>(v)] = curve_[static_cast<std::size_t>(format == PixelFormat::Ink8 ? v : 255 - v)];
}

void Halftoner::row(const unsigned char* pixels, unsigned long count, unsigned long y, unsigned char* black,
                    unsigned char* red) const
{
    const std::size_t bytes = bytesPerLine(count);
    if (bytes == 0)
        return;
    switch (format_) {
    case PixelFormat::Rgb8:
        if (!allBytes(pixels, count * 3, 0xFF)) {
            rgbRow(pixels, count, y, black, red);
            return;
        }
        std::memset(black, 0, bytes);  // most lines of a page are paper
        break;
    case PixelFormat::Grey8:
    case PixelFormat::Ink8:
        byteRow(pixels, count, y, black);
        break;
    case PixelFormat::Bits1Ink:
    case PixelFormat::Bits1Light:
        for (std::size_t i = 0; i < bytes; ++i)
            black[i] = format_ == PixelFormat::Bits1Ink ? pixels[i] : static_cast<unsigned char>(~pixels[i]);
        black[bytes - 1] &= lastByteMask(count);
        break;
    }
    std::memset(red, 0, bytes);
}

void Halftoner::byteRow(const unsigned char* pixels, unsigned long count, unsigned long y, unsigned char* black) const
{
    const unsigned char paper = format_ == PixelFormat::Ink8 ? 0x00 : 0xFF;
    const auto& mask = masks_[y % kCell];
    for (unsigned long x0 = 0; x0 < count; x0 += 8) {
        const unsigned n = static_cast<unsigned>(std::min(8UL, count - x0));
        const unsigned char* px = pixels + x0;
        unsigned bits = 0;
        if (!allBytes(px, n, paper))
            for (unsigned i = 0; i < n; ++i)
                bits |= mask[byteInk_[px[i]]] & (0x80u >> i);
        black[x0 / 8] = static_cast<unsigned char>(bits);
    }
}

// Ink coverage after the tone curve: black, and black plus red (where red ends in the cell).
struct Coverage {
    unsigned char black;
    unsigned char total;
};

void Halftoner::rgbRow(const unsigned char* pixels, unsigned long count, unsigned long y, unsigned char* black,
                       unsigned char* red) const
{
    const auto& mask = masks_[y % kCell];
    const auto coverage = [this](const unsigned char* px) -> Coverage {
        if (!withRed_) {
            const int luma = (77 * px[0] + 150 * px[1] + 29 * px[2] + 128) >> 8;
            const unsigned char c = curve_[static_cast<std::size_t>(255 - luma)];
            return {c, c};
        }
        const Inks ink = inksOf(px[0], px[1], px[2]);
        return {curve_[ink.black], curve_[static_cast<std::size_t>(ink.black + ink.red)]};
    };
    for (unsigned long x0 = 0; x0 < count; x0 += 8) {
        const unsigned n = static_cast<unsigned>(std::min(8UL, count - x0));
        const unsigned char* px = pixels + x0 * 3;
        unsigned blackBits = 0;
        unsigned redBits = 0;
        if (n == 8 && allBytes(px, 24, 0xFF)) {
            // Paper.
        } else if (n == 8 && sameEightPixels(px)) {
            // One colour over the 8 pixels (text, a filled area): one look-up each.
            const Coverage c = coverage(px);
            blackBits = mask[c.black];
            redBits = mask[c.total] & ~blackBits;
        } else {
            for (unsigned i = 0; i < n; ++i, px += 3) {
                const Coverage c = coverage(px);
                const unsigned bit = 0x80u >> i;
                blackBits |= mask[c.black] & bit;
                redBits |= mask[c.total] & bit;
            }
            redBits &= ~blackBits;
        }
        black[x0 / 8] = static_cast<unsigned char>(blackBits);
        red[x0 / 8] = static_cast<unsigned char>(redBits & lastByteMask(n));
    }
}

}  // namespace printchain
