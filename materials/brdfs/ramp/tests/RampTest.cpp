// Ramps: how a ramp is read from the material's three parallel lists, how it is evaluated at an
// input, and the input where no light direction is at hand.
#include <cmath>
#include <limits>

#include "RampMaterialScene.h"

namespace ramp_test {

using namespace QUtils;
using quiltest::RampKeys;
using quiltest::RampMaterial;
using quiltest::rgb;

// Red has alpha 1 and blue alpha 0, so a mix also shows whether alpha is interpolated: a quarter
// of the way gives (0.75, 0, 0.25) with alpha 0.75.
const AColor red(1.0f, 0.0f, 0.0f, 1.0f);
const AColor blue(0.0f, 0.0f, 1.0f, 0.0f);

void expectAColorNear(const AColor& actual, const AColor& expected) {
    quiltest::expectColorNear(actual.color, expected.color);
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-5f);
}

AColor mix(const AColor& a, const AColor& b, float w) { return a * (1.0f - w) + b * w; }

// Two keys: red at 0.2 with the interpolation under test, blue at 0.6.
void twoKeys(ColorRamp& ramp, int interpolation, TextureInterface* rightTexture = nullptr) {
    // An entry holds interpolation, position, texture and plain colour, in that order. The left
    // key's interpolation governs the segment to its right, so the value under test goes into key
    // 0. It is stored unchecked, which lets the tests pass 7.
    ramp.keys.setCount(2);
    ramp.keys[0] = {interpolation, 0.2f, nullptr, red};
    ramp.keys[1] = {RAMP_NONE, 0.6f, rightTexture, blue};
}

// Between the keys t = (x - 0.2) / 0.4, so 0.3 gives 0.25 and 0.4 gives 0.5. An input exactly on
// the second key still belongs to the segment on its left: linear and smooth reach t = 1 there and
// read blue, while none holds red until the key is passed.
TEST(RampEvaluation, SegmentsAndEndsByInterpolation) {
    const float spline25 = 0.14644661f;  // (1 - cos(pi/4)) / 2
    struct Case {
        const char* name;
        int interpolation;
        float x;
        AColor expected;
    } cases[] = {
        {"below the first key", RAMP_LINEAR, 0.1f, red},
        {"far below, no lower limit", RAMP_LINEAR, -3.0f, red},
        {"on the first key", RAMP_LINEAR, 0.2f, red},
        {"above 1.0 reads as 1.0, past the last key", RAMP_LINEAR, 5.0f, blue},
        {"above the last key", RAMP_NONE, 0.9f, blue},
        {"on a key, linear: the right key", RAMP_LINEAR, 0.6f, blue},
        {"on a key, smooth: the right key", RAMP_SMOOTH, 0.6f, blue},
        {"on a key, none: the left key", RAMP_NONE, 0.6f, red},
        {"linear at t = 0.25", RAMP_LINEAR, 0.3f, mix(red, blue, 0.25f)},
        {"smooth at t = 0.5: the mean", RAMP_SMOOTH, 0.4f, mix(red, blue, 0.5f)},
        {"spline at t = 0.5: the mean", RAMP_SPLINE, 0.4f, mix(red, blue, 0.5f)},
        {"spline at t = 0.25", RAMP_SPLINE, 0.3f, mix(red, blue, spline25)},
        {"interpolation 7 reads as none", 7, 0.4f, red},
    };
    QuilContext sc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorRamp ramp;
        twoKeys(ramp, c.interpolation);
        expectAColorNear(evalColor(ramp, sc, c.x), c.expected);
    }
}

TEST(RampEvaluation, FloatRampFollowsTheSameRule) {
    FloatRamp ramp;
    ramp.keys.setCount(2);
    ramp.keys[0] = {RAMP_LINEAR, 0.0f, nullptr, 0.0f};
    ramp.keys[1] = {RAMP_NONE, 1.0f, nullptr, 1.0f};
    QuilContext sc;
    // Keys 0 to 0 and 1 to 1 with linear interpolation make the ramp return its input.
    for (float x : {0.0f, 0.25f, 0.7f, 1.0f}) EXPECT_NEAR(evalFloat(ramp, sc, x), x, 1e-6f) << x;
    EXPECT_EQ(evalFloat(ramp, sc, 3.0f), 1.0f);
}

TEST(RampEvaluation, RightKeyTextureIsEvaluatedUnlessTheLeftKeyIsNone) {
    ConstColorTexture right(AColor(0.0f, 1.0f, 0.0f, 1.0f));
    QuilContext sc;
    ColorRamp ramp;
    twoKeys(ramp, RAMP_NONE, &right);
    expectAColorNear(evalColor(ramp, sc, 0.4f), red);
    // weightsSeen grows with each evaluation of the texture, so zero means that a none segment
    // never touched the right key.
    EXPECT_EQ(right.weightsSeen.size(), 0u);
    // The unknown interpolation 7 gives the same colour as none, but the right texture is
    // evaluated on the way. Whoever unifies the two cases changes this count.
    twoKeys(ramp, 7, &right);
    expectAColorNear(evalColor(ramp, sc, 0.4f), red);
    EXPECT_EQ(right.weightsSeen.size(), 1u);
    twoKeys(ramp, RAMP_LINEAR, &right);
    // At t = 1 the texture's colour and alpha replace the key's plain blue entirely.
    expectAColorNear(evalColor(ramp, sc, 0.6f), AColor(0.0f, 1.0f, 0.0f, 1.0f));
}

TEST(RampEvaluation, RampWithoutKeysReadsZero) {
    QuilContext sc;
    // The alpha is 0 as well, unlike the opaque black that an unset ambient texture gives.
    EXPECT_EQ(evalColor(ColorRamp(), sc, 0.5f), AColor(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(evalFloat(FloatRamp(), sc, 0.5f), 0.0f);
}

TEST(RampInput, WithoutALightBySelector) {
    QuilContext sc;
    sc.bumpedNormal = Vector(0.0f, 0.0f, 1.0f);
    // A unit direction whose dot product with the normal is -0.8, which makes the facing value
    // 0.8. Selectors outside the known range read 0.
    sc.rayDir = Vector(0.6f, 0.0f, -0.8f);
    const struct {
        int selector;
        float expected;
    } cases[] = {{RAMP_LIGHT_ANGLE, 0.55f}, {RAMP_FACING_ANGLE, 0.8f}, {RAMP_BRIGHTNESS, 0.0f},
                 {RAMP_NORMALIZED_BRIGHTNESS, 0.0f}, {RAMP_HIGHLIGHT, 0.0f}, {9, 0.0f}, {-1, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(rampInputWithoutLight(sc, c.selector), c.expected, 1e-6f) << c.selector;
    sc.rayDir = Vector(0.0f, 0.0f, 1.0f);  // seen from behind: no negative facing value
    EXPECT_EQ(rampInputWithoutLight(sc, RAMP_FACING_ANGLE), 0.0f);
}

TEST(RampReading, ShortestListDecidesAndKeysAreSortedWithTheirValues) {
    RampMaterial m;
    ASSERT_TRUE(m.loaded);
    ConstColorTexture tex(AColor(0.1f, 0.2f, 0.3f, 1.0f));
    // Four positions, three values and five interpolations leave three keys, so 0.9 is dropped.
    // Sorting then has to move whole keys: 0.2 keeps green and 2, 0.5 keeps the texture and 3, 0.8
    // keeps red and 1.
    m.setRamp("color", RampKeys{{0.8f, 0.2f, 0.5f, 0.9f},
                                {rgb(1, 0, 0), rgb(0, 1, 0), ParamItem::fromPlugin(&tex)},
                                {1, 2, 3, 0, 0}});
    m.begin();
    MayaRampBRDF* bsdf = m.hit();
    ASSERT_NE(bsdf, nullptr);
    const Table<ColorRampEntry>& keys = bsdf->colorRamp->keys;
    ASSERT_EQ(keys.count(), 3);
    const struct {
        float position;
        int interpolation;
        TextureInterface* texture;
        Color color;
    } expected[] = {{0.2f, 2, nullptr, Color(0, 1, 0)}, {0.5f, 3, &tex, Color()}, {0.8f, 1, nullptr, Color(1, 0, 0)}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[i].position, expected[i].position);
        EXPECT_EQ(keys[i].interpolation, expected[i].interpolation);
        EXPECT_EQ(keys[i].texture, expected[i].texture);
        // The plain colour is compared only for keys without a texture.
        if (!expected[i].texture) {
            EXPECT_EQ(keys[i].color.color, expected[i].color);
        }
    }
    EXPECT_EQ(bsdf->colorRamp->input, RAMP_LIGHT_ANGLE);  // color_input's default
    // The input lies exactly on the middle key, where the smooth segment from 0.2 has reached t =
    // 1, so the texture's colour is read unmixed.
    EXPECT_EQ(evalColor(*bsdf->colorRamp, m.context(), 0.5f).color, tex.value.color);
    m.release(bsdf);
}

TEST(RampReading, MissingListsMakeEmptyRampsAndSelectorsAreSet) {
    RampMaterial m;
    ASSERT_TRUE(m.loaded);
    m.set("color_positions", ParamItem::floatList({0.0f, 1.0f}));  // no colours, no interpolations
    m.set("color_input", ParamItem::fromInt(2));
    m.begin();
    MayaRampBRDF* bsdf = m.hit();
    ASSERT_NE(bsdf, nullptr);
    // The two missing lists count as length zero, so the two positions given make no keys.
    EXPECT_TRUE(bsdf->colorRamp->empty());
    EXPECT_EQ(bsdf->colorRamp->input, RAMP_BRIGHTNESS);
    // These selectors are fixed per ramp; only the colour ramp has a parameter for its input.
    EXPECT_EQ(bsdf->specularRamp->input, RAMP_HIGHLIGHT);
    EXPECT_EQ(bsdf->rollOffRamp->input, RAMP_HIGHLIGHT);
    for (const ColorRamp* r : {bsdf->incandescenceRamp, bsdf->environmentRamp}) EXPECT_EQ(r->input, RAMP_FACING_ANGLE);
    EXPECT_EQ(bsdf->reflectivityRamp->input, RAMP_FACING_ANGLE);
    m.release(bsdf);
}

// A UVW generator answers the colour texture's ID: as a key value it is no texture, and the key
// keeps its plain colour (none here, so black).
TEST(RampReading, KeyTexturesAreColourOrFloatTexturesOnly) {
    RampMaterial m;
    ASSERT_TRUE(m.loaded);
    FixedUVWGen uvw(Transform(Matrix(1.0f), Vector()));
    ConstFloatTexture half(0.5f);
    m.setRamp("environm", RampKeys{{0.0f}, {ParamItem::fromPlugin(&uvw)}, {0}});
    m.setRamp("reflectivity", RampKeys{{0.0f, 1.0f}, {ParamItem::fromPlugin(&half), ParamItem::fromFloat(0.25f)}, {1, 0}},
              "values");
    m.begin();
    MayaRampBRDF* bsdf = m.hit();
    ASSERT_NE(bsdf, nullptr);
    // The key itself survives although its value was refused as a texture.
    ASSERT_EQ(bsdf->environmentRamp->keys.count(), 1);
    EXPECT_EQ(bsdf->environmentRamp->keys[0].texture, nullptr);
    EXPECT_EQ(evalColor(*bsdf->environmentRamp, m.context(), 0.0f).color, Color());
    const Table<FloatRampEntry>& keys = bsdf->reflectivityRamp->keys;
    ASSERT_EQ(keys.count(), 2);
    // The cast selects the interface part of the texture object, whose address may differ from
    // that of the whole object.
    EXPECT_EQ(keys[0].texture, static_cast<TextureFloatInterface*>(&half));
    EXPECT_EQ(keys[1].texture, nullptr);
    // Halfway between the texture's 0.5 and the plain 0.25 lies 0.375.
    EXPECT_NEAR(evalFloat(*bsdf->reflectivityRamp, m.context(), 0.5f), 0.375f, 1e-6f);
    m.release(bsdf);
}

}  // namespace ramp_test
