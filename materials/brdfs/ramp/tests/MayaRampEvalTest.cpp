// The ramp sampler's evaluation of one light sample: the diffuse term by colour input, the
// brightness it accumulates for the traced colour, and the highlight. Expected values are the
// Part's formulas evaluated by hand (cosines of the angles named in each row).
#include <cmath>
#include <vector>

#include "RampMaterialScene.h"

namespace ramp_eval_test {

using namespace QUtils;
using quiltest::expectColorNear;
using quiltest::grey;
using quiltest::RampKeys;
using quiltest::RampMaterial;
using quiltest::rgb;

const float pi = 3.14159265f;
const Vector up(0.0f, 0.0f, 1.0f);
const Vector down(0.0f, 0.0f, -1.0f);
// Unit vector in the xz plane, the given angle away from up, so its cosine with the normal is
// cos(degrees).
Vector tilted(float degrees) { return Vector(std::sin(degrees * pi / 180.0f), 0.0f, std::cos(degrees * pi / 180.0f)); }

// How a row sets the material up; the defaults give a diffuse-only material.
struct EvalSetup {
    int colorInput = 0;
    bool colorRamp = true;    // linear from black at 0 to K at 1
    float diffuse = 1.0f;
    float transparency = 0.0f;
    float specularity = 0.0f;
    float eccentricity = 0.5f;
    bool linearRollOff = false;  // else a constant 1
};

// Three different components, so that a swapped or averaged channel changes the result.
const Color K(1.0f, 0.5f, 0.25f);

void configure(RampMaterial& m, const EvalSetup& s) {
    // The 1 in the left key makes the segment linear, so the ramp at position x is simply x * K.
    // The last key's 0 has no effect, since no segment starts there.
    if (s.colorRamp) m.setRamp("color", RampKeys{{0.0f, 1.0f}, {grey(0.0f), rgb(K.r, K.g, K.b)}, {1, 0}});
    m.set("color_input", ParamItem::fromInt(s.colorInput));
    m.set("diffuse_tex", ParamItem::fromFloat(s.diffuse));
    m.set("specularity_tex", ParamItem::fromFloat(s.specularity));
    m.set("eccentricity_tex", ParamItem::fromFloat(s.eccentricity));
    // An opaque row leaves the ramp without keys, which reads as zero transparency.
    if (s.transparency > 0.0f) m.setRamp("transp", RampKeys{{0.0f}, {grey(s.transparency)}, {0}});
    m.setRamp("specular", RampKeys{{0.0f}, {grey(1.0f)}, {0}});
    if (s.linearRollOff)
        m.setRamp("specularRollOff", RampKeys{{0.0f, 1.0f}, {ParamItem::fromFloat(0.0f), ParamItem::fromFloat(1.0f)}, {1, 0}},
                  "values");
    else
        m.setRamp("specularRollOff", RampKeys{{0.0f}, {ParamItem::fromFloat(1.0f)}, {0}}, "values");
    m.begin();
}

// One light sample. The density 1e18 makes the weight p^2 / (s^2 + p^2) practically 1, while its
// square, 1e36, still fits a float. Flags 3 ask for both parts; bit 1 is the diffuse part, and
// rows that pass 2 leave it out.
struct Sample {
    Vector dir;
    Color light;
    float probLight = 1e18f;
    int flags = 3;
};

// Evaluates the samples in turn on one sampler; returns the last result and the brightness.
Color evalSamples(RampMaterial& m, const Vector& view, const std::vector<Sample>& samples, float* brightness = nullptr,
                  int rayFlags = 0) {
    QuilContext& sc = m.context();
    sc.rayDir = view;
    sc.rayFlags = rayFlags;
    // The view and the ray flags are in the context before the sampler is made. A failed hit is
    // reported with EXPECT because ASSERT cannot be used in a function that returns a value.
    MayaRampBRDF* bsdf = m.hit(sc);
    EXPECT_NE(bsdf, nullptr);
    if (!bsdf) return Color();
    Color result;
    for (const Sample& s : samples) {
        // eval scales both light colours in place, so each sample gets fresh copies and the row's
        // own data stays as written.
        Color light = s.light, orig = s.light;
        result = bsdf->eval(sc, normalize(s.dir), light, orig, s.probLight, s.flags);
    }
    // Read before the release, after which the sampler belongs to the pool again.
    if (brightness) *brightness = bsdf->brightness;
    m.release(bsdf);
    return result;
}

TEST(MayaRampEval, DiffuseTermByColourInput) {
    const Color white(1.0f, 1.0f, 1.0f);
    struct Case {
        const char* name;
        EvalSetup setup;
        Vector view, dir;
        Color light, expected;
    } cases[] = {
        {"light angle along the normal: position 1", {}, down, up, white, K},
        {"light angle at 80 degrees: position 0.6111", {}, down, tilted(80.0f), white,
         K * (0.6111111f * 0.17364818f)},
        {"light angle within 16.4 degrees: position 1", {}, down, tilted(15.0f), white, K * 0.96592583f},
        {"light below the horizon", {}, down, -tilted(30.0f), white, Color()},
        {"facing angle: position from the view", {1}, -tilted(60.0f), up, Color(2.0f, 1.0f, 0.0f),
         Color(1.0f, 0.25f, 0.0f)},
        {"facing angle: scaled by N.L and the light's mean", {1}, down, tilted(60.0f), Color(2.0f, 1.0f, 0.0f),
         Color(1.0f, 0.25f, 0.0f)},
        {"diffuse factor and opacity", {1, true, 0.5f, 0.5f}, down, up, white, K * 0.25f},
        {"colour ramp without keys", {1, false}, down, up, white, Color()},
        {"selector beyond the table reads position 0", {9}, down, up, white, Color()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RampMaterial m;
        ASSERT_TRUE(m.loaded);
        configure(m, c.setup);
        expectColorNear(evalSamples(m, c.view, {{c.dir, c.light}}), c.expected);
    }
}

// With these inputs eval returns no diffuse colour but adds to the sampler's brightness, which the
// traced colour uses later. For two lights, white at 0 degrees and (3, 3, 3) at 60, brightness
// sums 1 * 1 + 0.5 * 3 = 2.5, and the normalized input sums the cosines alone, 1 + 0.5 = 1.5.
// Specularity is 0 here, so the returned colour must be black.
TEST(MayaRampEval, BrightnessInputsAccumulateAndReturnOnlyTheHighlight) {
    struct Case {
        const char* name;
        int input;
        std::vector<Sample> samples;
        float brightness;
    } cases[] = {
        {"brightness: cos x mean", 2, {{tilted(60.0f), Color(4.0f, 2.0f, 0.0f)}}, 1.0f},
        {"normalized brightness: cos", 3, {{tilted(60.0f), Color(4.0f, 2.0f, 0.0f)}}, 0.5f},
        {"black light adds nothing", 3, {{up, Color()}}, 0.0f},
        {"light below the horizon adds nothing", 2, {{-up, Color(1.0f, 1.0f, 1.0f)}}, 0.0f},
        {"two lights, brightness", 2, {{up, Color(1, 1, 1)}, {tilted(60.0f), Color(3, 3, 3)}}, 2.5f},
        {"two lights, normalized", 3, {{up, Color(1, 1, 1)}, {tilted(60.0f), Color(3, 3, 3)}}, 1.5f},
        {"flags without the diffuse bit", 2, {{up, Color(1, 1, 1), 1e18f, 2}}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RampMaterial m;
        ASSERT_TRUE(m.loaded);
        EvalSetup s;
        s.colorInput = c.input;
        configure(m, s);
        // Starts at a value no row expects, so a brightness that was never written back fails the
        // rows expecting 0 too.
        float brightness = -1.0f;
        EXPECT_EQ(evalSamples(m, down, c.samples, &brightness), Color());
        EXPECT_NEAR(brightness, c.brightness, 1e-6f);
    }
}

TEST(MayaRampEval, Highlight) {
    // n = 2^3.5 - 1 for eccentricity 0.5; s = c'^n (n + 1) / (2 d), times p^2 / (s^2 + p^2).
    const float headOn = 2.8284271f;   // L = V = N: c' = 1, d = 2
    const float at60 = 0.74083844f;    // L at 60 degrees, V = N: c' = cos 30, d = 2 cos 30
    const float cos30 = 0.86602540f;
    const Color white(1.0f, 1.0f, 1.0f);
    EvalSetup specular;
    // Without colour keys the diffuse term is black, which leaves the highlight alone in the
    // result.
    specular.colorRamp = false;
    specular.specularity = 1.0f;
    struct Case {
        const char* name;
        EvalSetup setup;
        Vector view;
        Sample sample;
        int rayFlags;
        Color expected;
    };
    // Each variant changes the base in one respect only, apart from transparent and ramped, which
    // also choose a colour input.
    EvalSetup quarter = specular, sharp = specular, rollOff = specular, transparent = specular, ramped = specular;
    quarter.specularity = 0.25f;
    sharp.eccentricity = 0.99995f;
    rollOff.linearRollOff = true;
    transparent.transparency = 1.0f;
    // Input 2 selects brightness, so the check for 0 at the end of the loop also shows that a
    // fully transparent hit accumulates none.
    transparent.colorInput = 2;
    ramped.colorRamp = true;
    ramped.colorInput = 1;
    // With density 1 the weight is 1 / (8 + 1), as headOn squared is 8. An exponent of -1 makes
    // the factor n + 1 zero. In the grazing row V + L is only about (0, 0, 1e-7), so the half
    // vector comes from a nearly vanishing sum.
    const Case cases[] = {
        {"head on, coloured light", specular, down, {up, Color(1.0f, 0.5f, 0.25f)}, 0, Color(1.0f, 0.5f, 0.25f) * headOn},
        {"light density 1", specular, down, {up, white, 1.0f}, 0, white * (headOn / (headOn * headOn + 1.0f))},
        {"light at 60 degrees", specular, down, {tilted(60.0f), white}, 0, white * at60},
        {"roll-off linear 0 to 1 scales by c'", rollOff, down, {tilted(60.0f), white}, 0, white * (at60 * cos30)},
        {"specularity", quarter, down, {up, white}, 0, white * (headOn * 0.25f)},
        {"exponent -1", sharp, down, {up, white}, 0, Color()},
        {"half vector below the horizon", specular, -tilted(30.0f), {-up, white}, 0, Color()},
        {"grazing view", specular, Vector(-1.0f, 0.0f, 0.0f), {Vector(-1.0f, 0.0f, 1e-7f), white}, 0, Color()},
        {"ray flag 0x200", specular, down, {up, white}, 0x200, Color()},
        {"fully transparent hit keeps the highlight", transparent, down, {up, white}, 0, white * headOn},
        {"flags without the diffuse bit: highlight only", ramped, down, {up, white, 1e18f, 2}, 0, white * headOn},
        {"both parts", ramped, down, {up, white}, 0, white * headOn + K},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RampMaterial m;
        ASSERT_TRUE(m.loaded);
        configure(m, c.setup);
        float brightness = -1.0f;
        expectColorNear(evalSamples(m, c.view, {c.sample}, &brightness, c.rayFlags), c.expected, 1e-5f);
        EXPECT_EQ(brightness, 0.0f);
    }
}

// The roll-off is a constant 1, so the extra factor cos 30 can come only from the linear specular
// ramp read at c'. Specularity and eccentricity keep the plug-in's defaults, which the expected
// value takes as 1 and 0.5.
TEST(MayaRampEval, SpecularRampIsIndexedByTheHighlightCosine) {
    RampMaterial m;
    ASSERT_TRUE(m.loaded);
    m.setRamp("specular", RampKeys{{0.0f, 1.0f}, {grey(0.0f), grey(1.0f)}, {1, 0}});
    m.setRamp("specularRollOff", RampKeys{{0.0f}, {ParamItem::fromFloat(1.0f)}, {0}}, "values");
    m.begin();
    expectColorNear(evalSamples(m, down, {{tilted(60.0f), Color(1, 1, 1)}}), Color(1.0f, 1.0f, 1.0f) * (0.74083844f * 0.86602540f));
}

// Whatever the result, the light colours the core passed in leave multiplied by the result
// transparency at the context.
TEST(MayaRampEval, LightColoursLeaveScaledByTheResultTransparency) {
    RampMaterial m;
    ASSERT_TRUE(m.loaded);
    m.begin();
    QuilContext& sc = m.context();
    MayaRampBRDF* bsdf = m.hit(sc);
    ASSERT_NE(bsdf, nullptr);
    // Set after the hit, so eval has to read the transparency at the time of its call. The
    // components differ to show that each channel is scaled by its own.
    sc.mtlResult.transparency = Color(0.5f, 0.25f, 0.0f);
    Color light(1.0f, 1.0f, 1.0f), orig(2.0f, 2.0f, 2.0f);
    EXPECT_EQ(bsdf->eval(sc, up, light, orig, 1e18f, 3), Color());
    EXPECT_EQ(light, Color(0.5f, 0.25f, 0.0f));
    EXPECT_EQ(orig, Color(1.0f, 0.5f, 0.0f));
    // The 3s must be overwritten with black by getDiffuseColor. getLightMult then gets that black
    // colour and must write white, so neither check can pass on a value left over from before.
    Color other(3.0f, 3.0f, 3.0f);
    EXPECT_EQ(bsdf->getDiffuseColor(other), Color());
    EXPECT_EQ(other, Color());
    EXPECT_EQ(bsdf->getLightMult(other), Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(other, Color(1.0f, 1.0f, 1.0f));
    m.release(bsdf);
}

}  // namespace ramp_eval_test
