// The eight-colour mixer and the layered texture: every mode over fixed colours (expected
// values from the modes' formulas evaluated apart), layer bookkeeping, masks and the per-frame
// layer arrays.
#include <gtest/gtest.h>

#include "textures/xsi/tests/XsiNodeScene.h"

using namespace QUtils;

namespace {

const AColor A(0.2f, 0.6f, 0.8f, 0.5f), C(0.7f, 0.3f, 0.9f, 0.6f), W(0.5f, 0.8f, 0.25f, 0.4f);

struct ModeCase {
    int mode;
    AColor expected;
};

TEST(TexColor8Mix, EveryModeOverTheBaseColour) {
    const ModeCase cases[] = {
        {0, {0.48f, 0.696f, 0.845f, 0.62f}},      {1, {0.45f, 0.36f, 0.825f, 0.54f}},
        {2, {0.55f, 0.84f, 1.025f, 0.74f}},       {3, {0.55f, 0.84f, 1.0f, 0.74f}},
        {4, {0.07f, 0.144f, 0.18f, 0.12f}},       {5, {0.07f, 0.144f, 0.18f, 0.12f}},
        {6, {0.322f, 0.48288f, 0.8122f, 0.51952f}}, {7, {0.2f, 0.24f, 0.225f, 0.24f}},
        {8, {0.35f, 0.6f, 0.8f, 0.5f}},           {9, {0.15f, 0.36f, 0.575f, 0.26f}},
        {10, {0.14f, 0.288f, 0.36f, 0.24f}},      {11, {0.14f, 0.392f, 0.69f, 0.24f}},
        {12, {0.48f, 0.696f, 0.845f, 0.62f}},     {13, {0.245f, 0.264f, 0.2925f, 0.24f}},
        {14, {0.45f, 0.36f, 0.825f, 0.54f}},      {15, {0.35f, 0.456f, 0.815f, 0.54f}},
        {16, {0.07f, 0.144f, 0.18f, 0.12f}},
        // No operation: the layer is skipped.
        {17, A}, {-1, A}};
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        XsiNodeScene s("TexColor8Mix");
        s.setColor(s.texture, "base_color", A);
        s.setColor(s.texture, "color1", C);
        s.setColor(s.texture, "weight1", W);
        s.setInt(s.texture, "mode1", c.mode);
        s.setInt(s.texture, "inuse1", 1);
        s.begin();
        expectColor(s.color(), c.expected);
    }
}

// Modes 14 and 16 leave the colour alone when the layer is black and transparent.
TEST(TexColor8Mix, EmptyLayerColourLeavesModes14And16Alone) {
    for (int mode : {14, 16}) {
        XsiNodeScene s("TexColor8Mix");
        s.setColor(s.texture, "base_color", A);
        s.setColor(s.texture, "color1", AColor(0.0f, 0.0f, 0.0f, 0.0f));
        s.setInt(s.texture, "mode1", mode);
        s.setInt(s.texture, "inuse1", 1);
        s.begin();
        expectColor(s.color(), A);
    }
}

TEST(TexColor8Mix, LayersInUseAndWeights) {
    {  // no base colour: transparent black; no layer in use: the base colour.
        XsiNodeScene s("TexColor8Mix");
        s.setColor(s.texture, "color1", C);
        s.setInt(s.texture, "inuse1", 1);
        s.begin();
        expectColor(s.color(), AColor(0.0f, 0.0f, 0.0f, 0.0f));
    }
    {
        XsiNodeScene s("TexColor8Mix");
        s.setColor(s.texture, "base_color", A);
        s.setColor(s.texture, "color1", C);
        s.begin();
        expectColor(s.color(), A);
    }
    {  // mode 1, weight 0.5 everywhere, white over black.
        XsiNodeScene s("TexColor8Mix");
        s.setColor(s.texture, "base_color", AColor(0.0f, 0.0f, 0.0f, 0.2f));
        s.setColor(s.texture, "color1", AColor(1.0f, 1.0f, 1.0f, 0.6f));
        s.setColor(s.texture, "weight1", AColor(0.5f, 0.5f, 0.5f, 0.5f));
        s.setInt(s.texture, "mode1", 1);
        s.setInt(s.texture, "inuse1", 1);
        s.begin();
        expectColor(s.color(), AColor(0.5f, 0.5f, 0.5f, 0.5f * 0.2f + 0.5f * 0.6f));
    }
    {  // mode 3 clamps, mode 2 does not: A = 0.8, X = 0.5.
        for (int mode : {2, 3}) {
            XsiNodeScene s("TexColor8Mix");
            s.setColor(s.texture, "base_color", AColor(0.8f, 0.8f, 0.8f, 0.8f));
            s.setColor(s.texture, "color1", AColor(0.5f, 0.5f, 0.5f, 0.5f));
            s.setColor(s.texture, "weight1", AColor(1.0f, 1.0f, 1.0f, 1.0f));
            s.setInt(s.texture, "mode1", mode);
            s.setInt(s.texture, "inuse1", 1);
            s.begin();
            const float e = mode == 2 ? 1.3f : 1.0f;
            expectColor(s.color(), AColor(e, e, e, e));
        }
    }
}

// Layers 1 and 3 in use, 2 not: 3 follows 1 directly and layer 2's textures are never asked.
// Layer 3 has no weight texture: it mixes with layer 1's weight, times layer 1's alpha.
TEST(TexColor8Mix, LayerWithoutWeightKeepsThePreviousOne) {
    XsiNodeScene s("TexColor8Mix");
    s.setColor(s.texture, "base_color", AColor(0.0f, 0.0f, 0.0f, 0.0f));
    s.setColor(s.texture, "color1", AColor(0.4f, 0.4f, 0.4f, 0.5f));
    s.setColor(s.texture, "weight1", AColor(0.8f, 0.8f, 0.8f, 0.8f));
    s.setInt(s.texture, "alpha1", 1);
    s.setInt(s.texture, "mode1", 2);  // A + X
    s.setInt(s.texture, "inuse1", 1);
    Plugin* color2 = s.connectCounted("color2", AColor(1.0f, 1.0f, 1.0f, 1.0f));
    Plugin* weight2 = s.connectCounted("weight2", AColor(1.0f, 1.0f, 1.0f, 1.0f));
    s.setInt(s.texture, "mode2", 2);
    s.setColor(s.texture, "color3", AColor(0.5f, 0.5f, 0.5f, 1.0f));
    s.setInt(s.texture, "mode3", 2);
    s.setInt(s.texture, "inuse3", 1);
    s.begin();
    // W = 0.8 * 0.5 = 0.4 after layer 1: A = 0.4 * 0.4 = 0.16, alpha 0.5 * 0.4 = 0.2; layer 3
    // adds 0.5 * 0.4 = 0.2 and 1 * 0.4.
    expectColor(s.color(), AColor(0.36f, 0.36f, 0.36f, 0.6f));
    EXPECT_EQ(probeOf(color2)->rawEvaluations(), 0);
    EXPECT_EQ(probeOf(weight2)->rawEvaluations(), 0);
}

const AColor B(0.2f, 0.6f, 0.8f, 0.5f), L(0.7f, 0.3f, 0.9f, 0.6f);

// Two layers: B below, L blended with weight 0.6 and no mask.
TEST(TexXSILayered, EveryBlendMode) {
    const ModeCase cases[] = {
        {0, {0.3304f, 0.3432f, 0.6376f, 0.412f}},  {1, {0.103f, 0.147f, 0.241f, 0.154f}},
        {2, {0.229f, 0.201f, 0.403f, 0.262f}},     {3, {0.352f, 0.408f, 0.724f, 0.466f}},
        {4, {0.352f, 0.408f, 0.724f, 0.466f}},     {5, {0.0652f, 0.1524f, 0.2896f, 0.154f}},
        {6, {0.0652f, 0.1524f, 0.2896f, 0.154f}},  {7, {0.152f, 0.192f, 0.076f, 0.034f}},
        {8, {0.1f, 0.228f, 0.4f, 0.25f}},          {9, {0.292f, 0.3f, 0.484f, 0.316f}},
        {10, {0.0904f, 0.1848f, 0.4288f, 0.208f}}, {11, {0.1912f, 0.2064f, 0.4564f, 0.262f}},
        {12, {0.3268f, 0.3756f, 0.5944f, 0.412f}}, {13, {0.0904f, 0.1848f, 0.4192f, 0.208f}},
        {14, {0.3268f, 0.3756f, 0.5944f, 0.412f}},
        // No operation: the layer is skipped and the first layer stays as it is.
        {15, B}, {-2, B}};
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        XsiNodeScene s("TexXSILayered");
        s.setPlugins(s.texture, "textures", {s.fixture(B), s.fixture(L)});
        s.set(s.texture, "blend_modes", ParamItem::intList({0, c.mode}));
        s.set(s.texture, "mask_modes", ParamItem::intList({0, 0}));
        s.set(s.texture, "weights", ParamItem::floatList({1.0f, 0.6f}));
        s.begin();
        expectColor(s.color(), c.expected);
    }
}

TEST(TexXSILayered, LayersMasksAndAlpha) {
    const AColor red(1.0f, 0.0f, 0.0f, 1.0f), blue(0.0f, 0.0f, 1.0f, 1.0f);
    {  // one texture, scaled by alpha 0.5: rgb halved, alpha h - (1 - a) h.
        XsiNodeScene s("TexXSILayered");
        s.setPlugins(s.texture, "textures", {s.fixture(AColor(0.4f, 0.6f, 0.8f, 0.6f))});
        s.connect(s.texture, "alpha", s.floatFixture(0.5f));
        s.begin();
        expectColor(s.color(), AColor(0.2f, 0.3f, 0.4f, 0.5f - 0.4f * 0.5f));
    }
    {  // no texture at all: opaque black.
        XsiNodeScene s("TexXSILayered");
        s.begin();
        expectColor(s.color(), AColor(0.0f, 0.0f, 0.0f, 1.0f));
    }
    {  // "blend_modes" shorter than "textures": Over; mask mode 0 from the short "mask_modes".
        XsiNodeScene s("TexXSILayered");
        s.setPlugins(s.texture, "textures", {s.fixture(red), s.fixture(blue)});
        s.set(s.texture, "blend_modes", ParamItem::intList({3}));
        s.set(s.texture, "mask_modes", ParamItem::intList({1}));
        s.begin();
        expectColor(s.color(), blue);
    }
    {  // mask mode 17, threshold 0.5: intensity 0.6 passes, inverted to 0; Over keeps red.
        XsiNodeScene s("TexXSILayered");
        s.setPlugins(s.texture, "textures", {s.fixture(red), s.fixture(AColor(0.6f, 0.6f, 0.6f, 1.0f))});
        s.set(s.texture, "blend_modes", ParamItem::intList({0, 0}));
        s.set(s.texture, "mask_modes", ParamItem::intList({0, 17}));
        s.set(s.texture, "maskthresholds", ParamItem::floatList({0.0f, 0.5f}));
        s.begin();
        expectColor(s.color(), red);
    }
    {  // mask mode 2 with a mask texture of 0.25: a quarter of blue over red.
        XsiNodeScene s("TexXSILayered");
        s.setPlugins(s.texture, "textures", {s.fixture(red), s.fixture(blue)});
        s.setPlugins(s.texture, "mask_textures", {s.floatFixture(0.0f), s.floatFixture(0.25f)});
        s.set(s.texture, "blend_modes", ParamItem::intList({0, 0}));
        s.set(s.texture, "mask_modes", ParamItem::intList({0, 2}));
        s.begin();
        // L' = 0.25 * 0.25 * blue (alpha 0.0625); Over: L' + red * (1 - 0.0625).
        expectColor(s.color(), AColor(0.9375f, 0.0f, 0.0625f, 0.0625f + 0.9375f));
    }
    {  // a UVW generator in the list counts as no texture: the black opaque start, then blue.
        XsiNodeScene s("TexXSILayered");
        s.setPlugins(s.texture, "textures", {s.create("UVWGenFixture"), s.fixture(blue)});
        s.set(s.texture, "blend_modes", ParamItem::intList({0, 0}));
        s.set(s.texture, "mask_modes", ParamItem::intList({0, 0}));
        s.begin();
        expectColor(s.color(), blue);
    }
}

// Two frame begins in a row and shading after frame end: the arrays are replaced and emptied,
// never read after they are freed (the sanitizers watch this).
TEST(TexXSILayered, LayerArraysFollowTheFrames) {
    XsiNodeScene s("TexXSILayered");
    const AColor red(1.0f, 0.0f, 0.0f, 1.0f);
    s.setPlugins(s.texture, "textures", {s.fixture(red), s.fixture(red, red, red)});
    s.begin();
    s.host.frameBegin(0.0);
    expectColor(s.color(), red);
    s.host.frameEnd();
    expectColor(s.color(), AColor(0.0f, 0.0f, 0.0f, 1.0f));
    AColor min, max;
    s.range(min, max);
    expectColor(min, AColor(0.0f, 0.0f, 0.0f, 0.0f));
    expectColor(max, AColor(0.0f, 0.0f, 0.0f, 0.0f));
    s.host.frameBegin(0.0);
}

// Bounds: the first layer's, then each blend over the four pairs of old and layer bounds.
TEST(TexXSILayered, BoundsBlendTheLayerBounds) {
    XsiNodeScene s("TexXSILayered");
    const AColor lo1(0.1f, 0.1f, 0.1f, 1.0f), hi1(0.5f, 0.5f, 0.5f, 1.0f);
    const AColor lo2(0.2f, 0.2f, 0.2f, 1.0f), hi2(0.9f, 0.9f, 0.9f, 1.0f);
    s.setPlugins(s.texture, "textures", {s.fixture(lo1, lo1, hi1), s.fixture(lo2, lo2, hi2)});
    s.set(s.texture, "blend_modes", ParamItem::intList({0, 3}));  // Plus
    s.set(s.texture, "mask_modes", ParamItem::intList({0, 0}));
    s.set(s.texture, "weights", ParamItem::floatList({1.0f, 0.5f}));
    s.begin();
    AColor min, max;
    s.range(min, max);
    expectColor(min, AColor(0.2f, 0.2f, 0.2f, 1.5f));
    expectColor(max, AColor(0.95f, 0.95f, 0.95f, 1.5f));
}

}  // namespace
