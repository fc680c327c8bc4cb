// The HSL and HSV conversions: hues with their tie-breaks, known values, the sector rules and
// round trips over a grid of colours.
#include <cmath>
#include <limits>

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

// A value tiny against the spread gives a saturation past the float range: the largest float,
// of the value's sign, which converts back to finite components. A spread past the float range
// (components of both signs past half of it) keeps its hue and saturation and converts back.
TEST(ColorSpace, SaturationStaysFiniteAtTinyValuesAndWideSpreads) {
    const float L = std::numeric_limits<float>::max(), tiny = std::numeric_limits<float>::denorm_min();
    struct Case {
        RGB in;
        HueSatValue hsv;
        RGB back;
    } cases[] = {
        // (g - b) / d = 1 / 1: hue 60; back through sector 1 with f = 0: (v, v, v (1 - L)).
        {{tiny, 0, -1}, {60, L, tiny}, {tiny, tiny, -tiny * L}},
        {{1e-39f, 0, -1}, {60, L, 1e-39f}, {1e-39f, 1e-39f, -1e-39f * L}},
        // A negative value: saturation -L, hue 0; back through sector 0: (v, v (1 + L), v (1 + L)).
        {{-tiny, -1, -1}, {0, -L, -tiny}, {-tiny, -tiny * L, -tiny * L}},
        {{3e38f, 0, -3e38f}, {30, 2, 3e38f}, {3e38f, 0, -3e38f}},
        {{3e38f, 3e38f, -3e38f}, {60, 2, 3e38f}, {3e38f, 3e38f, -3e38f}},
        {{-3e38f, 3e38f, 1e38f}, {160, 2, 3e38f}, {-3e38f, 3e38f, 1e38f}},  // (b - r) / d + 2 = 2 2/3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.r << " " << c.in.g << " " << c.in.b);
        const HueSatValue hsv = rgbToHsv(c.in.r, c.in.g, c.in.b);
        EXPECT_NEAR(hsv.h, c.hsv.h, 1e-4f);
        EXPECT_FLOAT_EQ(hsv.s, c.hsv.s);
        EXPECT_EQ(hsv.v, c.hsv.v);
        const RGB back = hsvToRgb(hsv.h, hsv.s, hsv.v);
        EXPECT_NEAR(back.r, c.back.r, 1e-6f * std::fabs(c.back.r));
        EXPECT_NEAR(back.g, c.back.g, 1e-6f * std::fabs(c.back.g));
        EXPECT_NEAR(back.b, c.back.b, 1e-6f * std::fabs(c.back.b));
    }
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
