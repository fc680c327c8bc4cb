// The colour nodes: colour scaling, intensity, colour correction, the colour and scalar
// conversions and the falloff. Expected values from the nodes' formulas evaluated by hand.
#include <cmath>

#include <gtest/gtest.h>

#include "textures/xsi/tests/XsiNodeScene.h"

using namespace QUtils;

namespace {

// Rows fill these fields by position. The flags are ints because they go to setInt unchanged, and
// expected is the result at the scale of 2 that the loop sets.
struct FlagCase {
    const char* name;
    int useAlpha, invert, fixAlpha;
    AColor input;
    AColor expected;
};

TEST(TexXSIColorMix, FlagsAndScale) {
    // The scale multiplies alpha as well as colour, so alpha 0.5 gives 1.0 in the first row. With
    // use_alpha and xsi_invert together the colour channels carry the plain input alpha, 0.2 * 2 =
    // 0.4, and the alpha channel the inverted one, (1 - 0.2) * 2 = 1.6. In the third row red 1 -
    // 1.5 is held at 0, and green becomes (1 - 0.25) * 2 = 1.5.
    const FlagCase cases[] = {
        {"scale alone", 0, 0, 0, {0.2f, 0.4f, 0.6f, 0.5f}, {0.4f, 0.8f, 1.2f, 1.0f}},
        {"alpha of the input, inverted alpha", 1, 1, 0, {0.3f, 0.4f, 0.5f, 0.2f}, {0.4f, 0.4f, 0.4f, 1.6f}},
        {"invert clamps at 0", 0, 1, 0, {1.5f, 0.25f, 0.0f, 1.0f}, {0.0f, 1.5f, 2.0f, 0.0f}},
        {"opaque", 0, 0, 1, {0.2f, 0.4f, 0.6f, 0.5f}, {0.4f, 0.8f, 1.2f, 1.0f}},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        XsiNodeScene s("TexXSIColorMix");
        s.setColor(s.texture, "xsi_color", c.input);
        s.setFloat(s.texture, "xsi_scale", 2.0f);
        s.setInt(s.texture, "use_alpha", c.useAlpha);
        s.setInt(s.texture, "xsi_invert", c.invert);
        s.setInt(s.texture, "fix_alpha_to_1", c.fixAlpha);
        s.begin();
        expectColor(s.color(), c.expected);
    }
    // With no parameter set the node yields opaque black, yet its range still spans 0 to 1 in the
    // four channels, alpha included.
    XsiNodeScene unset("TexXSIColorMix");
    unset.begin();
    expectColor(unset.color(), AColor(0.0f, 0.0f, 0.0f, 1.0f));
    AColor min, max;
    unset.range(min, max);
    expectColor(min, AColor(0.0f, 0.0f, 0.0f, 0.0f));
    expectColor(max, AColor(1.0f, 1.0f, 1.0f, 1.0f));
}

// Inversion turns the largest input into the smallest output, so the bounds trade places: min is 1
// - 0.6 = 0.4 and max is 1 - 0.2 = 0.8. Alpha follows the same rule, with 1 - 1 = 0 and 1 - 0.5 =
// 0.5. Without the swap min would lie above max.
TEST(TexXSIColorMix, InvertedBoundsSwapEnds) {
    XsiNodeScene s("TexXSIColorMix");
    s.connect(s.texture, "xsi_color",
              s.fixture(AColor(), AColor(0.2f, 0.2f, 0.2f, 0.5f), AColor(0.6f, 0.6f, 0.6f, 1.0f)));
    s.setInt(s.texture, "xsi_invert", 1);
    s.begin();
    AColor min, max;
    s.range(min, max);
    expectColor(min, AColor(0.4f, 0.4f, 0.4f, 0.0f));
    expectColor(max, AColor(0.8f, 0.8f, 0.8f, 0.5f));
}

TEST(TexXSIIntensity, WeightedIntensityWithTheInputAlpha) {
    XsiNodeScene s("TexXSIIntensity");
    s.setColor(s.texture, "xsi_color", AColor(0.0f, 1.0f, 0.0f, 0.3f));
    s.setFloat(s.texture, "factor", 2.0f);
    s.begin();
    // Pure green isolates one luminance weight, 1.174 / 2 = 0.587. The factor scales the three
    // colour channels, while alpha 0.3 passes through unscaled.
    expectColor(s.color(), AColor(1.174f, 1.174f, 1.174f, 0.3f));
    XsiNodeScene unset("TexXSIIntensity");
    unset.begin();
    expectColor(unset.color(), AColor(0.0f, 0.0f, 0.0f, 1.0f));
}

// Rows initialise these fields by position, so reordering the five floats would silently feed a
// value to another parameter.
struct CorrectionCase {
    const char* name;
    float gamma, contrast, hue, saturation, level;
    AColor input, expected;
};

TEST(TexXSIColorCorrection, Corrections) {
    // Gamma g raises a component to 1 / g, so gamma 2 takes 0.25 to its square root, 0.5. A
    // negative component gives the same as its magnitude: -0.25 also ends at 0.5.
    const float s2 = std::sqrt(0.25f);
    // Gamma 1, contrast 0.5 and 0 for the rest are neutral. The contrast rows use f = 1 / (1 -
    // contrast) - 2: contrast 0.5 gives f = 0, the identity, and 0.75 gives f = 2; at contrast 1
    // the divisor is held at 1e-5. Saturation -1 leaves the lightness, (0.8 + 0.2) / 2 = 0.5, as
    // grey. Level 1 drives the colour to white and keeps alpha at 0.5.
    const CorrectionCase cases[] = {
        {"defaults, grey", 1, 0.5f, 0, 0, 0, {0.3f, 0.3f, 0.3f, 0.7f}, {0.3f, 0.3f, 0.3f, 0.7f}},
        {"defaults, colour", 1, 0.5f, 0, 0, 0, {0.2f, 0.5f, 0.9f, 1.0f}, {0.2f, 0.5f, 0.9f, 1.0f}},
        {"gamma 2", 2, 0.5f, 0, 0, 0, {0.25f, 0.25f, 0.25f, 1.0f}, {s2, s2, s2, 1.0f}},
        {"gamma 2 of a negative", 2, 0.5f, 0, 0, 0, {-0.25f, -0.25f, -0.25f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}},
        // 0.25^(1/0.001) underflows to 0; 0.5^(1/20).
        {"gamma 0 acts as 0.001", 0, 0.5f, 0, 0, 0, {0.25f, 0.25f, 0.25f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
        {"gamma 100 acts as 20", 100, 0.5f, 0, 0, 0, {0.5f, 0.5f, 0.5f, 1.0f},
         {0.9659363f, 0.9659363f, 0.9659363f, 1.0f}},
        // f = 1/1e-5 - 2: 0.25 -> 0.25 / (0.5 f + 1); 0.75 -> (-0.5 f - 0.75) / (-0.5 f - 1).
        {"contrast 1", 1, 1.0f, 0, 0, 0, {0.25f, 0.25f, 0.25f, 1.0f},
         {0.25f / 50000.0f, 0.25f / 50000.0f, 0.25f / 50000.0f, 1.0f}},
        {"contrast 1 above the middle", 1, 1.0f, 0, 0, 0, {0.75f, 0.75f, 0.75f, 1.0f},
         {49999.75f / 50000.0f, 49999.75f / 50000.0f, 49999.75f / 50000.0f, 1.0f}},
        // Outside [0, 1] the curve is left out (1.375 would divide by zero at contrast 0.3); the
        // lightness is then clamped to 1.
        {"contrast beyond 1", 1, 0.3f, 0, 0, 0, {1.375f, 1.375f, 1.375f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"contrast below 0", 1, 0.3f, 0, 0, 0, {-0.5f, -0.5f, -0.5f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
        // From contrast 0.5 up the curve has no pole and applies on the whole line: f = 2,
        // 1.2 -> -4 / -3.8, 0.1 -> 0.1 / 2.6; S > 1 is clamped to 1, so m2 = 1, m1 = 2L - 1.
        {"contrast 0.75 above 1", 1, 0.75f, 0, 0, 0, {1.2f, 0.1f, 0.1f, 1.0f},
         {1.0f, 0.0910931f, 0.0910931f, 1.0f}},
        // Where (1 - 2x) f leaves float range the curve still holds: at contrast 1 a huge
        // component maps to 1 + 1/(2f), 0.1 to 0.1 / (0.8 f + 1), so m1 = mx + mn - 1 = 6.25e-6;
        // at contrast 0.5 (f = 0) the component stays and the lightness is clamped to 1.
        {"contrast 1, component 2e33", 1, 1.0f, 0, 0, 0, {2e33f, 0.1f, 0.1f, 1.0f}, {1.0f, 6.25e-6f, 6.25e-6f, 1.0f}},
        {"contrast 0.5, component 3e38", 1, 0.5f, 0, 0, 0, {3e38f, 0.1f, 0.1f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"hue 120 on red", 1, 0.5f, 120, 0, 0, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}},
        {"saturation -1", 1, 0.5f, 0, -1, 0, {0.8f, 0.2f, 0.4f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}},
        {"grey under hue and saturation", 1, 0.5f, 90, 0.7f, 0, {0.4f, 0.4f, 0.4f, 1.0f}, {0.4f, 0.4f, 0.4f, 1.0f}},
        {"level 1", 1, 0.5f, 0, 0, 1, {0.2f, 0.5f, 0.9f, 0.5f}, {1.0f, 1.0f, 1.0f, 0.5f}},
    };
    for (const CorrectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene per row keeps the settings of one correction from reaching the next.
        XsiNodeScene s("TexXSIColorCorrection");
        s.setColor(s.texture, "xsi_color", c.input);
        s.setFloat(s.texture, "gamma", c.gamma);
        s.setFloat(s.texture, "contrast", c.contrast);
        s.setFloat(s.texture, "hue", c.hue);
        s.setFloat(s.texture, "saturation", c.saturation);
        s.setFloat(s.texture, "level", c.level);
        s.begin();
        expectColor(s.color(), c.expected, 1e-5f);
    }
}

TEST(TexColor2Scalar, AverageWithAndWithoutAlpha) {
    for (int useAlpha : {0, 1}) {
        XsiNodeScene s("TexColor2Scalar");
        s.setColor(s.texture, "clr_txt", AColor(0.3f, 0.6f, 0.9f, 0.2f));
        s.setInt(s.texture, "use_alpha", useAlpha);
        s.setFloat(s.texture, "mult", 2.0f);
        s.begin();
        // The mean runs over three channels or four: (0.3 + 0.6 + 0.9) / 3 * 2 = 1.2 without alpha
        // and (1.8 + 0.2) / 4 * 2 = 1.0 with it.
        EXPECT_NEAR(s.value(), useAlpha ? 1.0f : 1.2f, 1e-6f);
    }
    XsiNodeScene unset("TexColor2Scalar");
    unset.begin();
    EXPECT_EQ(unset.value(), 0.0f);
}

struct ConversionCase {
    const char* plugin;
    const char* name;
    // A plain function pointer, so rows can hold captureless lambdas but none that capture; a
    // setup reaches its node through s.
    void (*setUp)(XsiNodeScene& s);
    AColor expected;
};

TEST(XsiConversions, ColourResults) {
    const ConversionCase cases[] = {
        {"TexXSIScalar2Color", "colour wins over the scalar",
         [](XsiNodeScene& s) {
             // The colour channels come from clr_txt and the scalar 0.7 is ignored. Alpha comes
             // from the alpha parameter, 0.4, not from the colour's own 0.9.
             s.setColor(s.texture, "clr_txt", AColor(0.1f, 0.2f, 0.3f, 0.9f));
             s.setFloat(s.texture, "float_txt", 0.7f);
             s.setFloat(s.texture, "alpha", 0.4f);
         },
         {0.1f, 0.2f, 0.3f, 0.4f}},
        {"TexXSIScalar2Color", "the scalar",
         [](XsiNodeScene& s) { s.setFloat(s.texture, "float_txt", 0.7f); }, {0.7f, 0.7f, 0.7f, 1.0f}},
        {"TexXSIScalar2Color", "no input", [](XsiNodeScene&) {}, {0.0f, 0.0f, 0.0f, 1.0f}},
        {"texXSIColor2Alpha", "no input", [](XsiNodeScene&) {}, {0.0f, 0.0f, 0.0f, 1.0f}},
        {"texXSIColor2Alpha", "alpha times intensity",
         [](XsiNodeScene& s) {
             // The input's colour channels play no part: alpha 0.5 times intensity 0.5 gives 0.25
             // in all four channels.
             s.setColor(s.texture, "clr_txt", AColor(0.1f, 0.2f, 0.3f, 0.5f));
             s.setFloat(s.texture, "intensity_txt", 0.5f);
         },
         {0.25f, 0.25f, 0.25f, 0.25f}},
        {"texXSIColor2Vector", "normal map",
         [](XsiNodeScene& s) {
             // Method 1 unpacks a normal map by 2c - 1, so 0.5 becomes 0 and 1 stays 1. In the
             // next row the missing colour counts as black and unpacks to -1 on each axis.
             s.setColor(s.texture, "clr_txt", AColor(0.5f, 0.5f, 1.0f, 1.0f));
             s.setInt(s.texture, "method", 1);
         },
         {0.0f, 0.0f, 1.0f, 1.0f}},
        {"texXSIColor2Vector", "normal map without colour",
         [](XsiNodeScene& s) { s.setInt(s.texture, "method", 1); }, {-1.0f, -1.0f, -1.0f, 1.0f}},
        {"texXSIColor2Vector", "direct copy, scaled",
         [](XsiNodeScene& s) {
             // With method left unset the channels are copied and multiplied by output_scale,
             // alpha included: 1 * 2 = 2.
             s.setColor(s.texture, "clr_txt", AColor(0.5f, 0.25f, 1.0f, 1.0f));
             s.setFloat(s.texture, "output_scale", 2.0f);
         },
         {1.0f, 0.5f, 2.0f, 2.0f}},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(std::string(c.plugin) + ": " + c.name);
        XsiNodeScene s(c.plugin);
        c.setUp(s);
        s.begin();
        expectColor(s.color(), c.expected);
    }
}

TEST(XsiConversions, Bounds) {
    XsiNodeScene alpha("texXSIColor2Alpha");
    alpha.connect(alpha.texture, "clr_txt",
                  alpha.fixture(AColor(), AColor(0.0f, 0.0f, 0.0f, 0.2f), AColor(1.0f, 1.0f, 1.0f, 0.6f)));
    // Output bounds derive from the input's alpha bounds, 0.2 * 0.5 = 0.1 and 0.6 * 0.5 = 0.3. The
    // colour bounds of 0 and 1 must not show in the result.
    alpha.setFloat(alpha.texture, "intensity_txt", 0.5f);
    alpha.begin();
    AColor min, max;
    alpha.range(min, max);
    expectColor(min, AColor(0.1f, 0.1f, 0.1f, 0.1f));
    expectColor(max, AColor(0.3f, 0.3f, 0.3f, 0.3f));

    XsiNodeScene vector("texXSIColor2Vector");
    vector.connect(vector.texture, "clr_txt",
                   vector.fixture(AColor(), AColor(0.0f, 0.25f, 0.5f, 1.0f), AColor(1.0f, 1.0f, 1.0f, 1.0f)));
    // Since 2c - 1 rises with c, min and max keep their order: the lower bounds 0, 0.25 and 0.5
    // become -1, -0.5 and 0.
    vector.setInt(vector.texture, "method", 1);
    vector.begin();
    vector.range(min, max);
    expectColor(min, AColor(-1.0f, -0.5f, 0.0f, 1.0f));
    expectColor(max, AColor(1.0f, 1.0f, 1.0f, 1.0f));
}

// The falloff at normal (0, 0, 1): head-on, grazing and from behind; curve 2 at c = 0.5.
TEST(TexXSIFalloff, FrontAndSideByIncidence) {
    const AColor F(0.8f, 0.6f, 0.4f, 1.0f), S(0.1f, 0.2f, 0.3f, 0.5f);
    struct Case {
        const char* name;
        Vector rayDir;
        float curve;
        // Expected share of the facing colour: the absolute cosine between ray and normal, raised
        // to the curve. The side colour takes 1 - u.
        float u;
    };
    // The sine that goes with cosine 0.5, so that the ray (c60, 0, -0.5) has unit length: 0.75 +
    // 0.25 = 1.
    const float c60 = std::sqrt(0.75f);
    const Case cases[] = {{"head-on", {0.0f, 0.0f, -1.0f}, 1.0f, 1.0f},
                          {"grazing", {1.0f, 0.0f, 0.0f}, 1.0f, 0.0f},
                          {"back face", {0.0f, 0.0f, 1.0f}, 1.0f, 1.0f},
                          {"curve 2 at c = 0.5", {c60, 0.0f, -0.5f}, 2.0f, 0.25f},
                          {"curve 2 from behind", {c60, 0.0f, 0.5f}, 2.0f, 0.25f},
                          // A negative curve would take the share past 1, to infinity when
                          // grazing; it acts as 0.
                          {"curve -1 grazing", {1.0f, 0.0f, 0.0f}, -1.0f, 1.0f},
                          {"curve -1 at c = 0.5", {c60, 0.0f, -0.5f}, -1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XsiNodeScene s("TexXSIFalloff");
        s.setColor(s.texture, "white_color", F);
        s.setColor(s.texture, "black_color", S);
        s.setFloat(s.texture, "facing_refl", 0.5f);
        s.setFloat(s.texture, "perp_refl", 2.0f);
        s.setFloat(s.texture, "curve_falloff", c.curve);
        s.begin();
        QuilContext rc = s.context();
        rc.smoothNormal = Vector(0.0f, 0.0f, 1.0f);
        rc.rayDir = c.rayDir;
        // Each colour is weighted by its own reflectance as well as its share. For curve 2 at c =
        // 0.5, u = 0.25, so red is 0.8 * 0.125 + 0.1 * 1.5 = 0.25.
        expectColor(s.at(rc), F * (0.5f * c.u) + S * (2.0f * (1.0f - c.u)));
    }
    // Without inputs both ends of the range are opaque, unlike TexXSIColorMix, whose lower bound
    // has alpha 0.
    XsiNodeScene unset("TexXSIFalloff");
    unset.begin();
    AColor min, max;
    unset.range(min, max);
    expectColor(min, AColor(0.0f, 0.0f, 0.0f, 1.0f));
    expectColor(max, AColor(1.0f, 1.0f, 1.0f, 1.0f));
}

}  // namespace
