// TexNoise loaded alone (QUIL_OLD_NOISE unset). Expected values read the shared gradient noise
// and apply the formulas by hand.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "textures/single/common/tests/OneTextureTestSupport.h"
#include "textures/single/common/tests/ProceduralTestScene.h"
#include "textures/single/noise/tests/NoiseReference.h"

using namespace QUtils;

namespace {

AColor grey(float x) { return AColor(x, x, x, 1.0f); }
float mapped(float n) { return (std::min(n, 1.0f) + 1.0f) * 0.5f; }

const Vector p(0.3f, 0.7f, 0.1f);

TEST(TexNoise, LibraryAndListing) {
    ASSERT_EQ(std::getenv("QUIL_OLD_NOISE"), nullptr);
    expectOneTextureLibrary({"TexNoise", "Noise Texture plugin for Quil", 200501110});
    EXPECT_EQ(descdumpListing("TexNoise"),
              "Parameters for plugin 'TexNoise'\n" + commonRowsListing() + mappedRowsListing(10) +
                  "  persistence: float = 1, amplitude(i+1) = amplitude(i) / persistence\n"
                  "  amplitude_ratio: float = 1, amplitude(i+1) = amplitude(i) * amplitude_ratio\n"
                  "  frequency_ratio: float = 2, frequency(i+1) = frequency(i) * frequency_ratio\n"
                  "  frequency1: float = 1, The starting frequency\n"
                  "  amplitude1: float = 1, The starting amplitude\n"
                  "  octaves: integer = 3\n"
                  "  noiseType: integer = 0, 0: just noise(), 1: Perlin noise, 2: inflected Perlin noise, 3: marble "
                  "(with Perlin)\n"
                  "  frequency_mult: float = 1\n"
                  "  amplitude_mult: float = 1\n"
                  "  inflection: integer = 0, 1: inflected, 0: not inflected\n"
                  "  color1: color = Color(0, 0, 0)\n"
                  "  color2: color = Color(1, 1, 1)\n"
                  "  color1_tex: acolor texture\n"
                  "  color2_tex: acolor texture\n"
                  "  color1_tex_mult: float = 1\n"
                  "  color2_tex_mult: float = 1\n"
                  "  clamp: bool = true\n"
                  "  dimensions: integer = 3, Two or Three dimensional noise\n"
                  "  time: float = 0, The time of the noise, this will act as a third or fourth dimension to the "
                  "noise generating function\n"
                  "  threshold: float texture = 0, Value added to the noise function, noise function values above "
                  "1.0 are clamped.\n"
                  "  scale: acolor texture, Scale for the noise UVW coordinates.\n"
                  "  origin: acolor texture, Translation for the noise UVW coordinates.\n"
                  "  implode: float texture = 0, Amount of implode performed on the UVW coordinates.\n"
                  "  implode_center: acolor texture, The center of the implode effect\n");
}

TEST(TexNoise, Defaults) {
    ProceduralTestScene s("TexNoise");
    s.begin();
    for (const Vector& q : {p, Vector(-2.3f, 0.45f, 7.9f), Vector(0.0f, 0.0f, 0.0f)}) {
        SCOPED_TRACE(q.x);
        expectColor(s.at(q.x, q.y, q.z), grey(mapped(sharedNoise(q.x, q.y, q.z))));
    }
}

TEST(TexNoise, NoiseTypes) {
    auto colourOf = [](int type, int octaves, const Vector& q) {
        ProceduralTestScene s("TexNoise");
        s.setInt(s.texture, "noiseType", type);
        s.setInt(s.texture, "octaves", octaves);
        s.begin();
        return s.at(q.x, q.y, q.z);
    };
    for (const Vector& q : {p, Vector(1.7f, -0.2f, 3.3f)}) {
        SCOPED_TRACE(q.x);
        const AColor perlin = colourOf(1, 3, q);
        // One octave of type 1: noise / 0.5, mapped.
        expectColor(colourOf(1, 1, q), grey(mapped(2.0f * sharedNoise(q.x, q.y, q.z))), 2e-6f);
        EXPECT_EQ(colourOf(3, 3, q), perlin);
        // Type 2 is the absolute value of type 1's sum: c = (n + 1) / 2 becomes (|n| + 1) / 2.
        const float n = 2.0f * perlin.color.r - 1.0f;
        expectColor(colourOf(2, 3, q), grey(mapped(std::fabs(n))), 2e-6f);
        // Types outside 0..3 add nothing; no octaves gives 0 rather than 0 / 0.
        expectColor(colourOf(7, 3, q), grey(0.5f));
        expectColor(colourOf(1, 0, q), grey(0.5f));
        expectColor(colourOf(2, -4, q), grey(0.5f));
    }
}

// Amplitudes doubling per octave (persistence 0.5) pass the double range after 1,024 octaves;
// the sum stays finite at every octave count. At doubling frequencies the points of the later
// octaves fall on the noise lattice, where the noise is 0, so the quotient tends to 0 as the norm
// grows; at a frequency ratio of 1 every octave has the same noise w and the quotient is w / 0.5
// whatever the count.
TEST(TexNoise, ManyOctavesOfGrowingAmplitude) {
    auto colourOf = [](float frequencyRatio, int octaves) {
        ProceduralTestScene s("TexNoise");
        s.setInt(s.texture, "noiseType", 3);
        s.setFloat(s.texture, "persistence", 0.5f);
        s.setFloat(s.texture, "frequency_ratio", frequencyRatio);
        s.setInt(s.texture, "octaves", octaves);
        s.begin();
        return s.at(p.x, p.y, p.z);
    };
    for (int octaves : {1000, 1100, 5000, 46341, 65536}) {
        SCOPED_TRACE(octaves);
        expectColor(colourOf(2.0f, octaves), grey(0.5f));
        expectColor(colourOf(1.0f, octaves), grey(mapped(2.0f * sharedNoise(p.x, p.y, p.z))), 2e-6f);
    }
}

// An octave count up to the largest int takes at most 1,024 octaves. With the default ratios
// the noise sum is settled after some 30 octaves (the points fall on the noise lattice) while
// the norm grows by 0.5 an octave, so the quotient shows the count taken: the sum over 1,024
// octaves, divided by 512. Without octaves that add to the sum the value is 0.
TEST(TexNoise, OctaveCountsPastTheBound) {
    static const PerlinNoise tables;
    double sum = 0.0, f = 1.0;
    for (int i = 0; i < 1024; ++i, f *= 2.0) sum += tables.noise(NoiseParams(), f * p.x, f * p.y, f * p.z);
    for (int type : {1, 7}) {
        SCOPED_TRACE(type);
        ProceduralTestScene s("TexNoise");
        s.setInt(s.texture, "noiseType", type);
        s.setInt(s.texture, "octaves", INT_MAX);
        s.begin();
        expectColor(s.at(p.x, p.y, p.z), grey(mapped(type == 1 ? float(sum / 512.0) : 0.0f)), 2e-6f);
    }
}

// Amplitudes 1, -1, 1, -1 (amplitude ratio -1) sum to a norm of 0 over an even number of
// octaves: the quotient is then 0, as for no octave, rather than an infinite or NaN value.
TEST(TexNoise, AmplitudesThatCancel) {
    for (int octaves : {2, 4}) {
        SCOPED_TRACE(octaves);
        ProceduralTestScene s("TexNoise");
        s.setInt(s.texture, "noiseType", 1);
        s.setFloat(s.texture, "amplitude_ratio", -1.0f);
        s.setInt(s.texture, "octaves", octaves);
        s.begin();
        expectColor(s.at(p.x, p.y, p.z), grey(0.5f));
    }
}

TEST(TexNoise, DimensionsAndTime) {
    ProceduralTestScene flat("TexNoise");
    flat.setInt(flat.texture, "dimensions", 2);
    flat.setFloat(flat.texture, "time", 2.0f);
    flat.begin();
    const AColor a = flat.at(p.x, p.y, 0.1f);
    EXPECT_EQ(flat.at(p.x, p.y, 5.0f), a);
    expectColor(a, grey(mapped(sharedNoise(p.x, p.y, 0.6f))));

    // Time 2.25: slices offset by (18, 34, 102) and (27, 51, 153), weighted 0.75 and 0.25.
    ProceduralTestScene timed("TexNoise");
    timed.setFloat(timed.texture, "time", 2.25f);
    timed.begin();
    const float v = 0.75f * sharedNoise(p.x + 18.0f, p.y + 34.0f, p.z + 102.0f) +
                    0.25f * sharedNoise(p.x + 27.0f, p.y + 51.0f, p.z + 153.0f);
    expectColor(timed.at(p.x, p.y, p.z), grey(mapped(v)));
}

// Motion blur with three samples of a keyed time (0, 1, 2 at the blur interval's start,
// middle and end): a ray at motion time 0.75 sees time 1.5, half of slice 1 and half of slice 2.
TEST(TexNoise, TimeSampledOverTheBlurInterval) {
    ProceduralTestScene s("TexNoise");
    s.renderer().sequence.motionBlurOn = 1;
    s.renderer().sequence.blurSamples = 3;
    s.renderer().frame.blurStart = 0.0;
    s.renderer().frame.blurEnd = 1.0;
    s.host.setParamKeys(s.texture, "time",
                        {{0.0, ParamItem::fromFloat(0.0f)}, {0.5, ParamItem::fromFloat(1.0f)}, {1.0, ParamItem::fromFloat(2.0f)}});
    s.begin();
    QuilContext rc = s.context();
    rc.shadePointF = p;
    rc.motionTime = 0.75;
    const float v = 0.5f * sharedNoise(p.x + 9.0f, p.y + 17.0f, p.z + 51.0f) +
                    0.5f * sharedNoise(p.x + 18.0f, p.y + 34.0f, p.z + 102.0f);
    expectColor(s.at(rc), grey(mapped(v)));
}

TEST(TexNoise, ColourTexturesAndThreshold) {
    // A multiplier of 0 never evaluates the texture.
    ProceduralTestScene skipped("TexNoise");
    Plugin* counted = skipped.connectCounted("color1_tex", AColor(1.0f, 0.0f, 0.0f, 1.0f));
    skipped.setFloat(skipped.texture, "color1_tex_mult", 0.0f);
    skipped.begin();
    expectColor(skipped.at(0.0f, 0.0f, 0.0f), grey(0.5f));
    EXPECT_EQ(probeOf(counted)->rawEvaluations(), 0);

    // Alpha 0 adds m * colour on top of the constant; the texture sees the weight times m.
    ProceduralTestScene added("TexNoise");
    added.connectWeightProbe("color1_tex", 0.0f);
    added.setFloat(added.texture, "color1_tex_mult", 0.5f);
    added.begin();
    QuilContext rc = added.context();
    rc.rayWeight = Color(1.0f, 0.5f, 0.0f);
    // At a lattice point v = 0.5: C1 = 0.5 * 0.5 * weight, mixed half and half with white.
    expectColor(added.at(rc), AColor(0.625f, 0.5625f, 0.5f, 1.0f));
    EXPECT_EQ(rc.rayWeight, Color(1.0f, 0.5f, 0.0f));

    // The threshold adds to the mapped value, which stays at most 1.
    ProceduralTestScene raised("TexNoise");
    raised.setFloat(raised.texture, "threshold", 0.3f);
    raised.begin();
    expectColor(raised.at(0.0f, 0.0f, 0.0f), grey(0.8f));
    expectColor(raised.at(p.x, p.y, p.z), grey(std::min(mapped(sharedNoise(p.x, p.y, p.z)) + 0.3f, 1.0f)));
}

TEST(TexNoise, Range) {
    ProceduralTestScene s("TexNoise");
    s.begin();
    AColor min, max;
    s.range(min, max);
    expectColor(min, AColor(0.0f, 0.0f, 0.0f, 1.0f));
    expectColor(max, AColor(1.0f, 1.0f, 1.0f, 1.0f));

    // A texture's bounds mix with the constant by the multiplier: bounds (0.4 .. 0.4) * 0.5 +
    // black * 0.5.
    ProceduralTestScene textured("TexNoise");
    textured.setColor(textured.texture, "color2_tex", AColor(0.4f, 0.4f, 0.4f, 0.2f));
    textured.setFloat(textured.texture, "color2_tex_mult", 0.5f);
    textured.set(textured.texture, "color2", ParamItem::fromColor(Color(0.0f, 0.0f, 0.0f)));
    textured.begin();
    textured.range(min, max);
    expectColor(min, AColor(0.0f, 0.0f, 0.0f, 1.0f));
    expectColor(max, AColor(0.2f, 0.2f, 0.2f, 1.0f));
}

}  // namespace
