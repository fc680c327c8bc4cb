// The HSL and HSV conversions: hues with their tie-breaks, known values, the sector rules and
// round trips over a grid of colours.
#include <cmath>

#include <gtest/gtest.h>

#include "maxcompat/colour/ColorSpace.h"

using namespace maxtex;

namespace {

void expectRGB(const RGB& c, float r, float g, float b, float tolerance = 1e-6f) {
    EXPECT_NEAR(c.r, r, tolerance);
    EXPECT_NEAR(c.g, g, tolerance);
    EXPECT_NEAR(c.b, b, tolerance);
}

TEST(ColorSpace, HuesOfPrimariesSecondariesAndGreys) {
    struct Case {
        float r, g, b, hue;
    } cases[] = {
        {1, 0, 0, 0},     {0, 1, 0, 120},     {0, 0, 1, 240},       {1, 0, 1, 300},
        {1, 1, 0, 60},    {0, 1, 1, 180},     {0.3f, 0.3f, 0.3f, 0}, {0.2f, 0.4f, 0.6f, 210},
        {1, 0, 0.5f, 330},  // (g - b) / d = -0.5: 360 added once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
        EXPECT_NEAR(rgbHue(c.r, c.g, c.b), c.hue, 1e-4f);
        EXPECT_NEAR(rgbToHsl(c.r, c.g, c.b).h, c.hue, 1e-4f);
        EXPECT_NEAR(rgbToHsv(c.r, c.g, c.b).h, c.hue, 1e-4f);
    }
    const HueSatLight grey = rgbToHsl(0.3f, 0.3f, 0.3f);
    EXPECT_EQ(grey.s, 0.0f);
    EXPECT_EQ(grey.l, 0.3f);
    const HueSatValue greyV = rgbToHsv(0.3f, 0.3f, 0.3f);
    EXPECT_EQ(greyV.s, 0.0f);
    EXPECT_EQ(greyV.v, 0.3f);
    expectRGB(hslToRgb(123.0f, 0.0f, 0.3f), 0.3f, 0.3f, 0.3f);
}

TEST(ColorSpace, KnownValuesAndSectorRules) {
    const HueSatLight hsl = rgbToHsl(0.2f, 0.4f, 0.6f);
    EXPECT_NEAR(hsl.l, 0.4f, 1e-6f);
    EXPECT_NEAR(hsl.s, 0.5f, 1e-6f);
    expectRGB(hslToRgb(hsl.h, hsl.s, hsl.l), 0.2f, 0.4f, 0.6f);
    // Saturation over 2 - 2L above half lightness: (1.5, 0.5, 0.25) has L 0.875 and S 5.
    EXPECT_NEAR(rgbToHsl(1.5f, 0.5f, 0.25f).s, 5.0f, 1e-5f);

    const RGB at0 = hslToRgb(0.0f, 0.8f, 0.3f), at360 = hslToRgb(360.0f, 0.8f, 0.3f);
    expectRGB(at360, at0.r, at0.g, at0.b, 1e-5f);

    struct Case {
        float h;
        RGB expected;  // saturation 1, value 1
    } sectors[] = {
        {30, {1, 0.5f, 0}},   {90, {0.5f, 1, 0}},  {150, {0, 1, 0.5f}},  {210, {0, 0.5f, 1}},
        {270, {0.5f, 0, 1}},  {330, {1, 0, 0.5f}}, {-30, {1, 0, 0.5f}},  // i = -1: (V, p, q)
        {400, {1, 0, 0.3333333f}},                                       // i = 6: (V, p, q)
    };
    for (const Case& c : sectors) {
        SCOPED_TRACE(c.h);
        expectRGB(hsvToRgb(c.h, 1.0f, 1.0f), c.expected.r, c.expected.g, c.expected.b, 1e-6f);
    }
    expectRGB(hsvToRgb(200.0f, 0.0f, 0.7f), 0.7f, 0.7f, 0.7f);
    EXPECT_EQ(rgbToHsv(std::nanf(""), 0.5f, 0.2f).h, 0.0f) << "a hue that is not a number is 0";
}

TEST(ColorSpace, RoundTripsOverAGrid) {
    for (int ri = 0; ri <= 10; ++ri)
        for (int gi = 0; gi <= 10; ++gi)
            for (int bi = 0; bi <= 10; ++bi) {
                const float r = ri / 10.0f, g = gi / 10.0f, b = bi / 10.0f;
                SCOPED_TRACE(testing::Message() << r << " " << g << " " << b);
                const HueSatValue hsv = rgbToHsv(r, g, b);
                expectRGB(hsvToRgb(hsv.h, hsv.s, hsv.v), r, g, b, 2e-6f);
                const HueSatLight hsl = rgbToHsl(r, g, b);
                expectRGB(hslToRgb(hsl.h, hsl.s, hsl.l), r, g, b, 2e-6f);
            }
}

}  // namespace
