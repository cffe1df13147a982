#include "printchain/halftone.h"

#include "printchain/jbig_plane_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace printchain {

namespace {

constexpr int kCell = 8;

// Red this little above green and blue is a warm tint of another colour (yellow, a rich black
// from a CMYK document), not red: it prints black only.
constexpr int kRedDeadZone = 16;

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

unsigned char lastByteMask(unsigned long count)
{
    return count % 8 == 0 ? 0xFF : static_cast<unsigned char>(0xFFu << (8 - count % 8));
}

}  // namespace

Darkness darknessOf(const char* keyword)
{
    if (keyword == nullptr)
        return Darkness::Normal;
    const std::string_view k(keyword);
    return k == "Light" ? Darkness::Light : k == "Dark" ? Darkness::Dark : Darkness::Normal;
}

Inks inksOf(int r, int g, int b)
{
    const int above = r - std::max(g, b);
    const int red = above > kRedDeadZone ? (above - kRedDeadZone) * 255 / (255 - kRedDeadZone) : 0;
    // Without its red the colour is what green and blue are lifted to: by all of `above` once
    // red is clear of the dead zone (so pink leaves no grey), rising from 0 at its edge.
    const int lift = red > 0 ? std::min(above, 2 * red) : 0;
    const int luma = (77 * r + 150 * (g + lift) + 29 * (b + lift) + 128) >> 8;
    const int black = 255 - luma;
    return {static_cast<unsigned char>(black), static_cast<unsigned char>(std::min(red, 255 - black))};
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
        rgbRow(pixels, count, y, black, red);
        return;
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
    const auto& t = screen()[y % kCell];
    for (unsigned long x0 = 0; x0 < count; x0 += 8) {
        const unsigned n = static_cast<unsigned>(std::min(8UL, count - x0));
        const unsigned char* px = pixels + x0;
        unsigned bits = 0;
        if (!allBytes(px, n, paper))
            for (unsigned i = 0; i < n; ++i)
                bits |= static_cast<unsigned>(byteInk_[px[i]] > t[i]) << (7 - i);
        black[x0 / 8] = static_cast<unsigned char>(bits);
    }
}

void Halftoner::rgbRow(const unsigned char* pixels, unsigned long count, unsigned long y, unsigned char* black,
                       unsigned char* red) const
{
    const auto& t = screen()[y % kCell];
    for (unsigned long x0 = 0; x0 < count; x0 += 8) {
        const unsigned n = static_cast<unsigned>(std::min(8UL, count - x0));
        const unsigned char* px = pixels + x0 * 3;
        unsigned blackBits = 0;
        unsigned redBits = 0;
        if (!allBytes(px, n * 3, 0xFF)) {
            for (unsigned i = 0; i < n; ++i, px += 3) {
                const unsigned bit = 1u << (7 - i);
                if (withRed_) {
                    const Inks ink = inksOf(px[0], px[1], px[2]);
                    // Black takes the cell's first thresholds, red the next ones.
                    if (curve_[ink.black] > t[i])
                        blackBits |= bit;
                    else if (curve_[ink.black + ink.red] > t[i])
                        redBits |= bit;
                } else {
                    const int luma = (77 * px[0] + 150 * px[1] + 29 * px[2] + 128) >> 8;
                    if (curve_[static_cast<std::size_t>(255 - luma)] > t[i])
                        blackBits |= bit;
                }
            }
        }
        black[x0 / 8] = static_cast<unsigned char>(blackBits);
        red[x0 / 8] = static_cast<unsigned char>(redBits);
    }
}

}  // namespace printchain
