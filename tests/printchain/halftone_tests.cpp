// The halftoner on small patches: densities, solids, colours, pink, darkness, and the rule that
// no pixel is on both planes.
#include "printchain/halftone.h"
#include "printchain/jbig_plane_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using printchain::Darkness;
using printchain::Halftoner;
using printchain::PixelFormat;

// Densities are dot counts divided by 64 × 64 = 4096 pixels, so a single dot moves a density by
// about 0.00024, far below the 0.05 tolerances used below.
constexpr unsigned long kSide = 64;  // 8 x 8 screen cells

// Fraction of the patch's pixels that got a dot on each plane, from 0 (none) to 1 (every pixel).
struct Density {
    double black = 0;
    double red = 0;
};

// Halftones a uniform kSide x kSide patch of one pixel value and measures both planes.
Density patch(PixelFormat format, std::vector<unsigned char> pixel, Darkness darkness = Darkness::Normal,
              bool withRed = true)
{
    // The halftoner is built once per patch and then asked for each line in turn; the line number
    // y is passed to row, so every screen row of the 8-row cells is covered.
    const Halftoner halftoner(format, darkness, withRed);
    std::vector<unsigned char> row;
    for (unsigned long x = 0; x < kSide; ++x)
        row.insert(row.end(), pixel.begin(), pixel.end());
    // One bit per pixel on each plane; both buffers are refilled by row for every line and counted
    // right after, before the next line overwrites them.
    const std::size_t bytes = printchain::bytesPerLine(kSide);
    std::vector<unsigned char> black(bytes), red(bytes);
    long blackDots = 0, redDots = 0;
    for (unsigned long y = 0; y < kSide; ++y) {
        halftoner.row(row.data(), kSide, y, black.data(), red.data());
        for (std::size_t i = 0; i < bytes; ++i) {
            // A byte with a bit set in both planes means some pixel got black and red dots at
            // once, which the halftoner must never produce.
            EXPECT_EQ(black[i] & red[i], 0) << "a pixel on both planes in line " << y;
            // The byte is promoted to unsigned int, so popcount counts exactly its 8 bits; each
            // set bit is one dot.
            blackDots += __builtin_popcount(black[i]);
            redDots += __builtin_popcount(red[i]);
        }
    }
    // For example, a mid grey that yields 2048 black dots gives 2048 / 4096 = 0.5.
    const double pixels = kSide * kSide;
    return {static_cast<double>(blackDots) / pixels, static_cast<double>(redDots) / pixels};
}

unsigned char lightOf(double darkness)
{
    // Turns an ink darkness 0..1 into a light value 255..0, rounded to nearest: darkness 0.3 gives
    // 255 − 76.5 + 0.5 = 179.
    return static_cast<unsigned char>(255 - darkness * 255 + 0.5);
}

TEST(Halftone, GreyRampDensitiesFollowTheDarkness)
{
    // The same grey ramp in three formats: RGB with three equal channels, Grey8 as one light byte,
    // and Ink8 as one ink byte, which counts up with darkness (255 − light).
    for (const PixelFormat format : {PixelFormat::Rgb8, PixelFormat::Grey8, PixelFormat::Ink8}) {
        // Starts below any density, so the white first step (density 0) still passes the
        // strictly-greater check.
        double previous = -1;
        for (int step = 0; step <= 10; ++step) {
            const double darkness = step / 10.0;
            const unsigned char light = lightOf(darkness);
            const std::vector<unsigned char> pixel = format == PixelFormat::Rgb8   ? std::vector<unsigned char>{light, light, light}
                                                     : format == PixelFormat::Grey8 ? std::vector<unsigned char>{light}
                                                                                    : std::vector<unsigned char>{static_cast<unsigned char>(255 - light)};
            const Density d = patch(format, pixel);
            EXPECT_NEAR(d.black, darkness, 0.05) << "format " << static_cast<int>(format) << " step " << step;
            EXPECT_EQ(d.red, 0);
            // Strictly greater: each 0.1 step must add dots, so a curve that goes flat somewhere
            // fails here even while staying within 0.05.
            EXPECT_GT(d.black, previous) << "format " << static_cast<int>(format) << " step " << step;
            previous = d.black;
        }
    }
}

TEST(Halftone, ColoursGoToTheirPlane)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> rgb;
        double minBlack, maxBlack;  // densities
        double minRed, maxRed;
    };
    // Equal bounds demand exact solids: white, black and pure red must be all-or-nothing on their
    // planes; the 0.05..0.95 ranges require a partial black tint, neither blank paper nor a solid.
    const Case cases[] = {
        {"white", {255, 255, 255}, 0, 0, 0, 0},
        {"black", {0, 0, 0}, 1, 1, 0, 0},
        {"red", {255, 0, 0}, 0, 0, 1, 1},
        {"cyan", {0, 255, 255}, 0.05, 0.95, 0, 0},
        {"yellow", {255, 255, 0}, 0.05, 0.95, 0, 0},
        {"printer's yellow", {255, 242, 0}, 0.05, 0.95, 0, 0},
        {"warm black", {35, 31, 32}, 0.8, 1, 0, 0},
        {"green", {0, 255, 0}, 0.05, 0.95, 0, 0},
        {"blue", {0, 0, 255}, 0.05, 0.95, 0, 0},
        {"pink", {255, 180, 180}, 0, 0, 0.1, 0.9},
        {"light pink", {255, 220, 220}, 0, 0, 0.05, 0.5},
        {"dark red", {140, 0, 0}, 0.2, 0.7, 0.2, 0.7},
    };
    for (const Case& c : cases) {
        const Density d = patch(PixelFormat::Rgb8, c.rgb);
        EXPECT_GE(d.black, c.minBlack) << c.what;
        EXPECT_LE(d.black, c.maxBlack) << c.what;
        EXPECT_GE(d.red, c.minRed) << c.what;
        EXPECT_LE(d.red, c.maxRed) << c.what;
    }
    // A black-only job prints red as black.
    const Density redOnBlackJob = patch(PixelFormat::Rgb8, {255, 0, 0}, Darkness::Normal, false);
    EXPECT_GT(redOnBlackJob.black, 0.5);
    EXPECT_EQ(redOnBlackJob.red, 0);
}

TEST(Halftone, SolidsKeepCrispEdges)
{
    // Black text beside red beside paper: every pixel of a solid is a dot of its plane, and the
    // edges fall exactly on the pixel boundaries.
    const Halftoner halftoner(PixelFormat::Rgb8, Darkness::Normal, true);
    // 27 pixels: x 0–8 black (0,0,0), x 9–17 red (255,0,0), x 18–26 white (255,255,255); 27 pixels
    // fill four bytes per plane.
    std::vector<unsigned char> row;
    for (unsigned long x = 0; x < 27; ++x) {
        const unsigned char r = x < 9 ? 0x00 : 0xFF;
        const unsigned char gb = x < 18 ? 0x00 : 0xFF;
        row.insert(row.end(), {r, gb, gb});
    }
    for (unsigned long y = 0; y < 8; ++y) {
        unsigned char black[4], red[4];
        halftoner.row(row.data(), 27, y, black, red);
        // The leftmost pixel is the high bit: byte 0 is pixels 0–7, all black, so 0xFF; byte 1
        // holds black pixel 8 (0x80) and red pixels 9–15 (0x7F); byte 2 holds red pixels 16–17
        // (0xC0).
        EXPECT_EQ(black[0], 0xFF);
        EXPECT_EQ(black[1], 0x80);
        EXPECT_EQ(red[1], 0x7F);
        EXPECT_EQ(red[2], 0xC0);
        EXPECT_EQ(black[2] | black[3] | red[3], 0);
    }
}

TEST(Halftone, DarknessChoicesAreOrdered)
{
    // Greys from near paper to near black; at each one the three darkness choices must give
    // strictly increasing black density.
    for (const int grey : {230, 191, 128, 64, 25}) {
        const auto light = static_cast<unsigned char>(grey);
        const double lightDensity = patch(PixelFormat::Grey8, {light}, Darkness::Light).black;
        const double normal = patch(PixelFormat::Grey8, {light}, Darkness::Normal).black;
        const double dark = patch(PixelFormat::Grey8, {light}, Darkness::Dark).black;
        EXPECT_LT(lightDensity, normal) << "grey " << int{light};
        EXPECT_LT(normal, dark) << "grey " << int{light};
    }
    // Paper and full ink are the same in every choice; pink follows the curve too.
    for (const Darkness darkness : {Darkness::Light, Darkness::Normal, Darkness::Dark}) {
        // The ends of the darkness curve are fixed: full ink stays every pixel and paper stays no
        // pixel in all three choices.
        EXPECT_EQ(patch(PixelFormat::Grey8, {0}, darkness).black, 1);
        EXPECT_EQ(patch(PixelFormat::Grey8, {255}, darkness).black, 0);
    }
    EXPECT_LT(patch(PixelFormat::Rgb8, {255, 180, 180}, Darkness::Light).red,
              patch(PixelFormat::Rgb8, {255, 180, 180}, Darkness::Dark).red);
    EXPECT_EQ(printchain::darknessOf("Light"), Darkness::Light);
    EXPECT_EQ(printchain::darknessOf("Dark"), Darkness::Dark);
    EXPECT_EQ(printchain::darknessOf("Normal"), Darkness::Normal);
    // Any name other than Light, Dark or Normal, and a null one, falls back to Normal.
    EXPECT_EQ(printchain::darknessOf("Bogus"), Darkness::Normal);
    EXPECT_EQ(printchain::darknessOf(nullptr), Darkness::Normal);
}

TEST(Halftone, OneBitRowsPassThroughAndRowsEndClean)
{
    // One-bit rows are copied, not screened, so the darkness given has no effect: Bits1Ink keeps
    // the bits as they are and Bits1Light inverts them.
    const Halftoner ink(PixelFormat::Bits1Ink, Darkness::Dark, true);
    const Halftoner light(PixelFormat::Bits1Light, Darkness::Light, true);
    const unsigned char row[2] = {0xA5, 0xFF};
    unsigned char black[2], red[2];
    ink.row(row, 11, 3, black, red);
    EXPECT_EQ(black[0], 0xA5);
    // With width 11, byte 1 keeps only its top 3 bits (pixels 8–10): 0xFF becomes 0xE0.
    EXPECT_EQ(black[1], 0xE0);  // bits past the 11th pixel are 0
    EXPECT_EQ(red[0] | red[1], 0);
    light.row(row, 11, 3, black, red);
    // Inverted: 0xA5 becomes 0x5A, and in byte 1 the 0xFF becomes 0x00 before the tail is masked.
    EXPECT_EQ(black[0], 0x5A);
    EXPECT_EQ(black[1], 0x00);
    // An 8-bit row ending mid-byte: the tail bits stay 0 even for solid ink.
    const std::vector<unsigned char> solid(13 * 3, 0);
    const Halftoner rgb(PixelFormat::Rgb8, Darkness::Normal, true);
    rgb.row(solid.data(), 13, 0, black, red);
    EXPECT_EQ(black[0], 0xFF);
    // 13 pixels leave 5 in byte 1, so solid black gives 0xF8, with the 3 bits past the row at 0.
    EXPECT_EQ(black[1], 0xF8);
}

}  // namespace
