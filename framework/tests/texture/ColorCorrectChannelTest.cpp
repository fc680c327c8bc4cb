/*
 * Checks that getColorCorrectChannel maps selector codes 0 to 15 to single channels, means or
 * scaled hues of a fixed set of sources, and gives 0 for the codes tried outside that range.
 */
#include <gtest/gtest.h>

#include "framework/texture/ColorCorrectChannel.h"

namespace {

// Hues are in degrees and are read back divided by 360: 180 becomes 0.5, and 360 becomes 1 instead
// of wrapping to 0.
ColorCorrectSources makeSources() {
    ColorCorrectSources s;
    s.inColor = QUtils::AColor(0.1f, 0.2f, 0.6f, 0.7f);
    s.hslHue = 180.0f;
    s.hslSaturation = 0.25f;
    s.hslLightness = 0.35f;
    s.hsvHue = 360.0f;
    s.hsvSaturation = 0.45f;
    s.hsvValue = 0.55f;
    s.color = QUtils::AColor(0.3f, 0.6f, 0.9f, 1.5f);
    return s;
}

TEST(ColorCorrectChannel, EveryCodePicksItsSource) {
    const ColorCorrectSources s = makeSources();
    struct Case {
        int selector;
        float expected;
    } cases[] = {
        {0, 0.3f}, {1, 0.6f}, {2, 0.9f}, {3, 1.5f},  // alpha outside 0..1 kept
        {4, (0.3f + 0.6f + 0.9f) / 3.0f},            // plain average of the current colour
        {5, 0.1f}, {6, 0.2f}, {7, 0.6f}, {8, 0.7f},
        {9, (0.1f + 0.2f + 0.6f) / 3.0f},            // the input colour, not the current one
        {10, 0.5f}, {11, 0.25f}, {12, 0.35f},
        {13, 1.0f}, {14, 0.45f}, {15, 0.55f},
        {16, 0.0f}, {-1, 0.0f}, {1 << 30, 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(getColorCorrectChannel(c.selector, s), c.expected) << c.selector;
}

TEST(ColorCorrectChannel, HueOutsideItsRangeIsNotWrapped) {
    ColorCorrectSources s = makeSources();
    // One and a half turns: 540 / 360 = 1.5, where a wrapped hue would give 0.5.
    s.hslHue = 540.0f;
    EXPECT_FLOAT_EQ(getColorCorrectChannel(10, s), 1.5f);
}

}  // namespace
