// The resolution rule and paper geometry that filter and converter must agree on.
#include <gtest/gtest.h>

#include "jobformat.h"

namespace {

TEST(ResolutionRule, ByKeywordWatermarkAndColourMode) {
    struct Case {
        const char* resolution;
        bool waterMark;
        int isColor;
        int choice;
    };
    const Case cases[] = {
        {"600dpi", false, 1, kResolution600},  {"1200dpi", false, 0, kResolution1200},
        {"300dpi", true, 1, kResolution600},   {"300dpi", false, 1, kResolution300},
        {"300dpi", false, 2, kResolution300},  {"300dpi", false, 0, kResolution600},
        {"200dpi", true, 0, kResolution200},   {"150dpi", false, 1, kResolution300},
        {"", false, 0, kResolution300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolutionChoiceFor(c.resolution, c.waterMark, c.isColor), c.choice)
            << c.resolution << " watermark " << c.waterMark << " isColor " << c.isColor;
}

TEST(ColourMode, ByKeyword) {
    EXPECT_EQ(colorModeOf(nullptr), 1);
    EXPECT_EQ(colorModeOf("Color"), 1);
    EXPECT_EQ(colorModeOf("Green"), 2);
    EXPECT_EQ(colorModeOf("Black"), 0);
    EXPECT_EQ(colorModeOf("color"), 0);
}

TEST(RasterGeometry, OnlyA4AndB5HaveOne) {
    int width = 0;
    int height = 0;
    EXPECT_TRUE(rasterGeometry("A4", kResolution300, &width, &height));
    EXPECT_EQ(width, 2480);
    EXPECT_EQ(height, 3580);  // not 3508
    EXPECT_TRUE(rasterGeometry("B5", kResolution1200, &width, &height));
    EXPECT_EQ(width, 4300);
    EXPECT_EQ(height, 6070);
    EXPECT_FALSE(rasterGeometry("C16K", kResolution600, &width, &height));
    EXPECT_FALSE(rasterGeometry("A4", 4, &width, &height));
}

}  // namespace
