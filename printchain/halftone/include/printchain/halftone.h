// Halftoning for a black-and-red laser printer: a row of pixels becomes a row of the black
// plane and a row of the red plane (packed bits, MSB first, 1 = dot), ready for
// JbigPlaneWriter::nextLine().
//
//  - Red and its tints (pink, dark red) go to the red plane; everything else prints as black
//    whose density follows its darkness (greys, and cyan, yellow, green, blue by luminance).
//  - Both planes share one clustered-dot screen (8x8 cell, two round dots, 45 degrees; about
//    106 lines per inch at 600 dpi): black fills a cell from the dot's centre, red takes the
//    next thresholds, so the two planes never print the same pixel.
//  - Full ink is solid and paper stays empty, so solid black and solid red keep crisp edges.
//
// The screen's phase comes from the pixel's column and the caller's line number, so rows are
// independent: a caller may halftone any row of a page at any time, in any order.
#pragma once

#include <array>
#include <string_view>

namespace printchain {

// The cupsDarkness tone curves: Normal follows the document within a few percent (it makes up
// for the engine's dot gain), Light and Dark bend the mid-tones; paper and full ink stay.
enum class Darkness { Light, Normal, Dark };

// "Light", "Normal" or "Dark"; anything else (or nullptr) is Normal.
Darkness darknessOf(const char* keyword);

enum class PixelFormat {
    Rgb8,        // 3 bytes per pixel (R, G, B), 255 is full light
    Grey8,       // 1 byte per pixel, 0 black, 255 white (CUPS W, SW)
    Ink8,        // 1 byte per pixel, 0 white, 255 full ink (CUPS K)
    Bits1Ink,    // 1 bit per pixel, MSB first, 1 is ink (CUPS K at 1 bit)
    Bits1Light,  // 1 bit per pixel, MSB first, 1 is white (CUPS W at 1 bit)
};

// Ink coverage of one colour before the tone curve, 0 (paper) to 255 (solid); black + red is
// at most 255. Red is what the pixel's red channel holds above green and blue (a little of it,
// as in yellow or a warm black, does not count); the rest of the colour prints black by its
// luminance.
struct Inks {
    unsigned char black = 0;
    unsigned char red = 0;
};
inline Inks inksOf(int r, int g, int b)
{
    // Red this little above green and blue is a warm tint of another colour (yellow, a rich
    // black from a CMYK document), not red.
    constexpr int kRedDeadZone = 16;
    const int most = g > b ? g : b;
    const int above = r - most;
    const int red = above > kRedDeadZone ? (above - kRedDeadZone) * 255 / (255 - kRedDeadZone) : 0;
    // Without its red the colour is what green and blue are lifted to: by all of `above` once
    // red is clear of the dead zone (so pink leaves no grey), rising from 0 at its edge.
    const int lift = red == 0 ? 0 : above < 2 * red ? above : 2 * red;
    const int black = 255 - ((77 * r + 150 * (g + lift) + 29 * (b + lift) + 128) >> 8);
    return {static_cast<unsigned char>(black), static_cast<unsigned char>(red < 255 - black ? red : 255 - black)};
}

class Halftoner {
public:
    // `withRed` false sends every colour to the black plane (a black-only job).
    Halftoner(PixelFormat format, Darkness darkness, bool withRed);

    // Halftones `count` pixels of plane line `y` into bytesPerLine(count) bytes of `black`
    // and of `red` (every byte is written; bits past `count` are 0).
    void row(const unsigned char* pixels, unsigned long count, unsigned long y, unsigned char* black,
             unsigned char* red) const;

    // Screen threshold at a plane position: a coverage c (0..255) prints a dot where c > it.
    static unsigned char threshold(unsigned long x, unsigned long y);

private:
    void rgbRow(const unsigned char* pixels, unsigned long count, unsigned long y, unsigned char* black,
                unsigned char* red) const;
    void byteRow(const unsigned char* pixels, unsigned long count, unsigned long y, unsigned char* black) const;

    PixelFormat format_;
    bool withRed_;
    std::array<unsigned char, 256> curve_{};     // tone curve of the darkness
    std::array<unsigned char, 256> byteInk_{};   // Grey8/Ink8: pixel value to curved coverage
    // Per screen line: the 8 dots a coverage prints in a byte-aligned run of 8 pixels.
    std::array<std::array<unsigned char, 256>, 8> masks_{};
};

}  // namespace printchain
