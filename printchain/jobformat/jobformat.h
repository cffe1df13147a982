// The job's print format, shared by the filter (which announces it in every page header) and
// the converter (which must draw each plane to exactly that size).
#pragma once

#include <string_view>

// Printer resolutions, as sent in "Event=StartOfJobN;".
inline constexpr int kResolution600 = 0;   // 600x600
inline constexpr int kResolution1200 = 1;  // 1200x600, drawn with the 600x600 geometry
inline constexpr int kResolution300 = 2;   // 300x300, also the choice for unknown keywords
inline constexpr int kResolution200 = 3;   // 200x200
inline constexpr int kInitialResolution = kResolution300;

// The colour mode of a ColorMode keyword: 0 black only, 1 colour, 2 "Green"; a queue without
// the option prints in colour.
int colorModeOf(const char* colorModeKeyword);

// The printer resolution for a Resolution keyword. "300dpi" gives 300x300 only to colour jobs
// without a watermark, 600x600 otherwise; a keyword that is not one of the four keeps the
// initial 300x300.
int resolutionChoiceFor(std::string_view resolutionKeyword, bool waterMark, int isColor);

// Raster width and height in dots of a paper at a resolution; false for papers without a fixed
// geometry (only "A4" and "B5" have one).
bool rasterGeometry(const char* paperName, int resolutionChoice, int* width, int* height);
