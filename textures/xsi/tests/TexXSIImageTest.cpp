// The gradient and the bitmap lookup of quil_TexXSI through the host; the fixture generator's
// uvw is the shading point. Expected colours come from the gradient and effect formulas
// evaluated by hand.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "qutils/BitmapBuffer.h"
#include "qutils/ProgressCallback.h"
#include "textures/single/common/tests/ProceduralTestScene.h"

using namespace QUtils;

namespace {

// The expected result where there is nothing to show: outside clipped stops, with no stops at all,
// or without a bitmap buffer.
const AColor transparentBlack(0.0f, 0.0f, 0.0f, 0.0f);
// The three colours differ from one another in every channel, alpha included, so a swapped stop or
// a lost alpha changes the result.
const AColor colorA(0.2f, 0.4f, 0.6f, 0.5f), colorB(1.0f, 0.8f, 0.0f, 1.0f), colorC(0.0f, 1.0f, 1.0f, 0.25f);

// Blends alpha along with the colour; w is the share of b, so w = 0.25 gives 0.75 a + 0.25 b.
AColor mix(const AColor& a, const AColor& b, float w) { return a * (1.0f - w) + b * w; }
AColor shade(float g, float alpha = 1.0f) { return AColor(g, g, g, alpha); }

// Counts over the whole log of the scene's host, so errors of earlier frames stay in the count.
// The text must match exactly, including its final newline.
int errorsLogged(TextureTestScene& s, const char* text) {
    int n = 0;
    for (const auto& m : s.host.getLog().getMessages())
        if (m.level == ProgressCallback::Error && m.text == text) ++n;
    return n;
}

// Sets two colours and leaves the stop positions at their defaults, so a test that needs a third
// stop must set both color3 and pos_color3.
struct GradientScene : ProceduralTestScene {
    GradientScene() : ProceduralTestScene("TexXSI", "TexXSIGradient") {
        setColor(texture, "color1", colorA);
        setColor(texture, "color2", colorB);
    }
};

// Default stops (0 and 1), type 0: t = v.
TEST(TexXSIGradient, VerticalStopsBleedOrClip) {
    struct Case {
        const char* what;
        bool clip;
        float v;
        AColor expected;
    };
    const Case cases[] = {
        {"first stop", false, 0.0f, colorA},
        {"last stop", false, 1.0f, colorB},
        {"between", false, 0.25f, mix(colorA, colorB, 0.25f)},
        {"before bleeds", false, -0.5f, colorA},
        {"after bleeds", false, 1.5f, colorB},
        {"before clipped", true, -0.5f, transparentBlack},
        {"after clipped", true, 1.5f, transparentBlack},
        {"inside with clip", true, 0.75f, mix(colorA, colorB, 0.75f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GradientScene s;
        s.set(s.texture, "clip", ParamItem::fromBool(c.clip));
        s.begin();
        // Type 0 ignores u, so 0.3 has no influence on the result.
        expectColor(s.at(0.3f, c.v), c.expected);
    }
}

TEST(TexXSIGradient, StopsAreSortedAndMinusOneDisables) {
    struct Case {
        const char* what;
        float pos1, pos2, pos3;
        float v;
        AColor expected;
    };
    // Stops are ordered by position, not by parameter number: with color1 at 1 and color2 at 0, v
    // = 0.25 gives three parts colorB to one part colorA. Only exactly -1 switches a stop off.
    // Were it a real position, v = -0.5 in the third row would blend colorC into colorA. A stop at
    // -0.5 does count, so v = -0.25 lies halfway between it and the stop at 0.
    const Case cases[] = {
        {"out of order", 1.0f, 0.0f, -1.0f, 0.0f, colorB},
        {"out of order, between", 1.0f, 0.0f, -1.0f, 0.25f, mix(colorB, colorA, 0.25f)},
        {"-1 disables the third stop", 0.0f, 1.0f, -1.0f, -0.5f, colorA},
        {"another negative is a stop", 0.0f, 1.0f, -0.5f, -0.5f, colorC},
        {"between the negative stop and the first", 0.0f, 1.0f, -0.5f, -0.25f, mix(colorC, colorA, 0.5f)},
        {"a middle stop", 0.0f, 1.0f, 0.5f, 0.75f, mix(colorC, colorB, 0.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GradientScene s;
        // Set in every row, even where pos3 is -1, so that a third stop wrongly taken as active
        // would show up in the colour.
        s.setColor(s.texture, "color3", colorC);
        s.setFloat(s.texture, "pos_color1", c.pos1);
        s.setFloat(s.texture, "pos_color2", c.pos2);
        s.setFloat(s.texture, "pos_color3", c.pos3);
        s.begin();
        expectColor(s.at(0.0f, c.v), c.expected);
    }
}

// Black to white from 0 to 1, so the colour is shade(t).
TEST(TexXSIGradient, Shapes) {
    struct Case {
        int type;
        bool invert;
        float u, v, t;
    };
    // Type 1 reads u, type 4 the mean of u and v, and type 5 the larger of the two. Type 2 is the
    // distance from the centre times sqrt(2), which makes a corner 1: (0.2, 0.9) gives sqrt(2 *
    // (0.09 + 0.16)). Type 3 is the angle from the direction of falling v, divided by 180 degrees:
    // (0.8, 0.2) is at 45 degrees, so 0.25, and (0.2, 0.8) at 135, so 0.75. Inverting gives 1 - t,
    // here 0.7.
    const Case cases[] = {
        {0, false, 0.9f, 0.3f, 0.3f},
        {0, true, 0.9f, 0.3f, 0.7f},
        {1, false, 0.9f, 0.3f, 0.9f},
        {2, false, 0.8f, 0.5f, float(std::sqrt(2.0 * 0.09))},
        {2, false, 0.2f, 0.9f, float(std::sqrt(2.0 * 0.25))},
        {3, false, 0.8f, 0.5f, 0.5f},
        {3, false, 0.5f, 0.2f, 0.0f},
        {3, false, 0.8f, 0.2f, 0.25f},
        {3, false, 0.2f, 0.8f, 0.75f},
        {4, false, 0.2f, 0.4f, 0.3f},
        {5, false, 0.2f, 0.4f, 0.4f},
        {5, false, 0.9f, 0.1f, 0.9f},
        // A type without a shape reads as vertical.
        {9, false, 0.9f, 0.3f, 0.3f},
        {-1, false, 0.9f, 0.3f, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.u << ", " << c.v);
        ProceduralTestScene s("TexXSI", "TexXSIGradient");
        s.setColor(s.texture, "color1", shade(0.0f));
        s.setColor(s.texture, "color2", shade(1.0f));
        s.setInt(s.texture, "gradient_type", c.type);
        s.set(s.texture, "invert_direction", ParamItem::fromBool(c.invert));
        s.begin();
        // The tolerance leaves room for float rounding in the square root and angle shapes.
        expectColor(s.at(c.u, c.v), shade(c.t), 2e-6f);
    }
}

TEST(TexXSIGradient, InputModeReadsOnePosition) {
    GradientScene s;
    s.setFloat(s.texture, "input", 0.25f);
    s.begin();
    // An input of 0.25 replaces the uvw position, so the colour is the same at every v, even at -2
    // and 3, which lie outside the stops.
    for (float v : {-2.0f, 0.0f, 0.6f, 3.0f}) expectColor(s.at(0.5f, v), mix(colorA, colorB, 0.25f));

    // Clamped to 0..1; past the last stop the last colour.
    s.setFloat(s.texture, "input", 7.0f);
    s.begin();
    // The input 7 is held at 1, the position of the last stop.
    expectColor(s.at(0.5f, 0.1f), colorB);

    // Back to -1 a frame later: the uvw again.
    s.setFloat(s.texture, "input", -1.0f);
    s.begin();
    expectColor(s.at(0.5f, 0.6f), mix(colorA, colorB, 0.6f));
}

TEST(TexXSIGradient, AlphaOutput) {
    struct Case {
        const char* what;
        bool factor;
        float v;
        AColor expected;
    };
    // Alphas 0.5 (colorA) and 1 (colorB); the factor 2 scales each.
    const Case cases[] = {
        {"between, factor 2", true, 0.5f, shade(1.5f, 1.5f)},
        {"before the stops: unchanged", true, -1.0f, colorA},
        {"after the stops: unchanged", true, 2.0f, colorB},
        // Without a factor input the factor is 1.
        {"between, no factor", false, 0.5f, shade(0.75f, 0.75f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GradientScene s;
        s.set(s.texture, "alpha_output", ParamItem::fromBool(true));
        if (c.factor) s.connectFloat("alpha_factor", 2.0f);
        s.begin();
        expectColor(s.at(0.0f, c.v), c.expected);
    }
}

// Stops left empty, stops at one position: defined colours, no NaN.
TEST(TexXSIGradient, DegenerateStops) {
    // Switching off both default stops leaves the gradient empty, and both the uvw mode and the
    // input mode must then give transparent black.
    GradientScene none;
    none.setFloat(none.texture, "pos_color1", -1.0f);
    none.setFloat(none.texture, "pos_color2", -1.0f);
    none.begin();
    expectColor(none.at(0.0f, 0.5f), transparentBlack, 0.0f);
    none.setFloat(none.texture, "input", 0.5f);
    none.begin();
    expectColor(none.at(0.0f, 0.5f), transparentBlack, 0.0f);

    // Two stops at 0.5: the later one's colour where they meet, in both modes.
    GradientScene same;
    same.setFloat(same.texture, "pos_color1", 0.5f);
    same.setFloat(same.texture, "pos_color2", 0.5f);
    same.begin();
    expectColor(same.at(0.0f, 0.5f), colorB, 0.0f);
    // Before both stops the uvw mode bleeds the first one's colour.
    expectColor(same.at(0.0f, 0.25f), colorA, 0.0f);
    same.setFloat(same.texture, "input", 0.2f);
    same.begin();
    // Input mode gives the later stop's colour here, although 0.2 lies before both stops; the uvw
    // mode gave colorA at 0.25.
    expectColor(same.at(0.0f, 0.9f), colorB, 0.0f);
}

TEST(TexXSIGradient, RangeHoldsBlackAndWhite) {
    GradientScene s;
    s.setColor(s.texture, "color2", AColor(2.0f, -1.0f, 0.5f, 0.3f));
    s.begin();
    AColor min, max;
    s.range(min, max);
    // The range covers both stop colours plus opaque black and white. Green reaches -1 through
    // color2, while red and blue reach 0 through black. Alpha goes down to 0.3, the smallest of
    // 0.5, 0.3 and 1.
    expectColor(min, AColor(0.0f, -1.0f, 0.0f, 0.3f), 0.0f);
    expectColor(max, AColor(2.0f, 1.0f, 1.0f, 1.0f), 0.0f);

    GradientScene unconnected;
    unconnected.setFloat(unconnected.texture, "pos_color1", -1.0f);
    unconnected.begin();
    unconnected.range(min, max);
    // The disabled first stop no longer counts, so colorA's alpha of 0.5 drops out and the lower
    // alpha is 1.
    expectColor(min, AColor(0.0f, 0.0f, 0.0f, 1.0f), 0.0f);
    expectColor(max, AColor(1.0f, 1.0f, 1.0f, 1.0f), 0.0f);
}

const char* const imagePath = "xsi/pixel.png";
const char* const missingBuffer = "[TexXSIBitmap] No bitmap buffer specified.\n";

// TexXSIBitmap over an image of one row.
struct BitmapScene : ProceduralTestScene {
    explicit BitmapScene(const std::vector<AColor>& row) : ProceduralTestScene("TexXSI", "TexXSIBitmap") {
        // The image list is reached through static calls and outlives the scene object, which is
        // why the destructor has to clear it.
        StandInBitmaps::addImage(imagePath, int(row.size()), 1, row);
        Plugin* buffer = create("BitmapBuffer");
        set(buffer, "file", ParamItem::fromString(imagePath));
        connect(texture, "bitmap", buffer);
    }
    ~BitmapScene() {
        // The frame ends before the images are cleared, so the buffer is done with its image by
        // the time the image goes.
        end();
        StandInBitmaps::clearImages();
    }
};

TEST(TexXSIBitmap, EffectsAndExposure) {
    const AColor pixel(0.2f, 0.4f, 0.8f, 0.5f);
    // Luminance of the pixel: 0.06 + 0.236 + 0.088 = 0.384.
    const float l = 0.3f * 0.2f + 0.59f * 0.4f + 0.11f * 0.8f;
    struct Case {
        const char* what;
        bool effects;
        float hue, saturation, gain, brightness, exposure;
        AColor expected;
    };
    // Saturation, gain and brightness are percentages: gain 50 and brightness 10 turn the grey
    // into 0.1 + 0.384 * 0.5 = 0.292. The effects leave alpha alone. Exposure multiplies all four
    // channels by 2 to its power and comes last, so the final row gives 2 * 0.384 = 0.768 and
    // alpha 0.5 * 2 = 1.
    const Case cases[] = {
        {"defaults with effects: unchanged", true, 0.0f, 100.0f, 100.0f, 0.0f, 0.0f, pixel},
        {"saturation 0: grey", true, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f, shade(l, 0.5f)},
        {"saturation 0, gain and brightness", true, 0.0f, 0.0f, 50.0f, 10.0f, 0.0f, shade(0.1f + l * 0.5f, 0.5f)},
        {"saturation and gain above 100 act as 100", true, 0.0f, 250.0f, 180.0f, 0.0f, 0.0f, pixel},
        {"brightness 250 acts as 100", true, 0.0f, 100.0f, 100.0f, 250.0f, 0.0f,
         AColor(1.2f, 1.4f, 1.8f, 0.5f)},
        {"half saturation", true, 0.0f, 50.0f, 100.0f, 0.0f, 0.0f,
         AColor(l + 0.5f * (0.2f - l), l + 0.5f * (0.4f - l), l + 0.5f * (0.8f - l), 0.5f)},
        {"effects off ignore the settings", false, 90.0f, 0.0f, 0.0f, 50.0f, 0.0f, pixel},
        {"exposure 1 doubles, alpha too", false, 0.0f, 100.0f, 100.0f, 0.0f, 1.0f, pixel * 2.0f},
        {"exposure -1 halves", false, 0.0f, 100.0f, 100.0f, 0.0f, -1.0f, pixel * 0.5f},
        {"effects then exposure", true, 0.0f, 0.0f, 100.0f, 0.0f, 1.0f, shade(2.0f * l, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitmapScene s({pixel});
        s.set(s.texture, "enable_effects", ParamItem::fromBool(c.effects));
        s.setFloat(s.texture, "hue", c.hue);
        s.setFloat(s.texture, "saturation", c.saturation);
        s.setFloat(s.texture, "gain", c.gain);
        s.setFloat(s.texture, "brightness", c.brightness);
        s.setFloat(s.texture, "exposure", c.exposure);
        s.begin();
        expectColor(s.at(0.5f, 0.5f), c.expected, 1e-5f);
    }
}

// Hue shifts wrap into [0, 360): negative ones and whole turns included.
TEST(TexXSIBitmap, HueShift) {
    const AColor red(1.0f, 0.0f, 0.0f, 1.0f), green(0.0f, 1.0f, 0.0f, 1.0f), blue(0.0f, 0.0f, 1.0f, 1.0f);
    struct Case {
        AColor pixel;
        float hue;
        AColor expected;
    };
    // 840 is two turns plus 120, so red becomes green; -120 wraps to 240, which is blue. Grey has
    // no hue, so shifting it changes nothing.
    const Case cases[] = {
        {red, 120.0f, green},  {red, 240.0f, blue},  {red, -120.0f, blue}, {red, 360.0f, red},
        {red, 840.0f, green},  {red, -360.0f, red},  {green, -120.0f, red},
        {shade(0.3f), 77.0f, shade(0.3f)}, {shade(0.3f), -200.0f, shade(0.3f)},
        // Hue 60 is yellow: (1, 1, 0).
        {red, 60.0f, AColor(1.0f, 1.0f, 0.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hue);
        BitmapScene s({c.pixel});
        s.set(s.texture, "enable_effects", ParamItem::fromBool(true));
        s.setFloat(s.texture, "hue", c.hue);
        s.begin();
        expectColor(s.at(0.5f, 0.5f), c.expected, 1e-6f);
    }
}

TEST(TexXSIBitmap, FlipsAndFilteredLookups) {
    const AColor left(1.0f, 0.0f, 0.0f, 1.0f), right(0.0f, 0.0f, 1.0f, 1.0f);
    BitmapScene s({left, right});
    s.set(s.texture, "flip_u", ParamItem::fromBool(true));
    s.setInt(s.texture, "tile", 3);
    s.begin();
    // With flip_u, u = 0.25 reads at 1 - 0.25 = 0.75, which falls in the right pixel.
    expectColor(s.at(0.25f, 0.5f), right, 0.0f);
    expectColor(s.at(0.75f, 0.5f), left, 0.0f);
    EXPECT_EQ(StandInBitmaps::record().lastTileMode, 3);

    // Clearing the record first means that the tile mode checked below can only come from the
    // filtered lookup.
    StandInBitmaps::resetRecord();
    QuilContext rc = s.context();
    rc.shadePointF = Vector(0.25f, 0.5f, 0.0f);
    // Switches the lookup to the filtered path, which must apply the same flip and pass on the
    // same tile mode.
    rc.filterTextures = 1;
    expectColor(s.at(rc), right, 0.0f);
    EXPECT_EQ(StandInBitmaps::record().lastFilteredTileMode, 3);
}

TEST(TexXSIBitmap, NoBufferIsTransparentBlackAndReported) {
    ProceduralTestScene s("TexXSI", "TexXSIBitmap");
    s.begin();
    expectColor(s.at(0.5f, 0.5f), transparentBlack, 0.0f);
    AColor min, max;
    s.range(min, max);
    expectColor(min, transparentBlack, 0.0f);
    expectColor(max, transparentBlack, 0.0f);
    // One error after a begin, a lookup and a range query; the second begin() adds another. The
    // message thus belongs to frame begin, and lookups stay silent.
    EXPECT_EQ(errorsLogged(s, missingBuffer), 1);
    s.begin();
    EXPECT_EQ(errorsLogged(s, missingBuffer), 2);

    BitmapScene withBuffer({AColor(0.1f, 0.2f, 0.3f, 1.0f)});
    withBuffer.begin();
    EXPECT_EQ(errorsLogged(withBuffer, missingBuffer), 0);
}

}  // namespace
