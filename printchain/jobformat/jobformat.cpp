/*
 * Maps the job's ColorMode and Resolution keywords to the codes the chain uses, and looks up the
 * raster size of A4 or B5 at a resolution choice from one table indexed by that choice.
 */
#include "jobformat.h"

#include <cstring>

namespace {

struct Geometry {
    int a4Width, a4Height, b5Width, b5Height;
};

// Indexed by resolution choice; 1200x600 sends the 600x600 raster.
constexpr Geometry kGeometry[] = {
    {4960, 7016, 4300, 6070},  // 600x600
    {4960, 7016, 4300, 6070},  // 1200x600
    {2480, 3580, 2150, 3035},  // 300x300
    {1632, 2268, 1408, 1964},  // 200x200
};

}  // namespace

int colorModeOf(const char* colorModeKeyword) {
    if (!colorModeKeyword || std::strcmp(colorModeKeyword, "Color") == 0)
        return 1;
    if (std::strcmp(colorModeKeyword, "Green") == 0)
        return 2;
    return 0;
}

int resolutionChoiceFor(std::string_view resolutionKeyword, bool waterMark, int isColor) {
    if (resolutionKeyword == "600dpi")
        return kResolution600;
    if (resolutionKeyword == "1200dpi")
        return kResolution1200;
    // A watermarked job or a black-only one (isColor 0) drops to 600x600, while a Green job (2)
    // without a watermark keeps 300x300.
    if (resolutionKeyword == "300dpi")
        return waterMark || isColor == 0 ? kResolution600 : kResolution300;
    if (resolutionKeyword == "200dpi")
        return kResolution200;
    return kInitialResolution;
}

bool rasterGeometry(const char* paperName, int resolutionChoice, int* width, int* height) {
    // The range check keeps the index inside kGeometry; choice 1 reads the same row as choice 0.
    if (resolutionChoice < kResolution600 || resolutionChoice > kResolution200)
        return false;
    const Geometry& g = kGeometry[resolutionChoice];
    if (std::strcmp(paperName, "A4") == 0) {
        *width = g.a4Width;
        *height = g.a4Height;
        return true;
    }
    if (std::strcmp(paperName, "B5") == 0) {
        *width = g.b5Width;
        *height = g.b5Height;
        return true;
    }
    return false;
}
