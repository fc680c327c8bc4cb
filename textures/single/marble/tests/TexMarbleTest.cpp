// TexMarble loaded alone. With "amplitude" at or below 1e-5 no turbulence is computed, so the
// veins are straight bands in v whose colours follow from the formulas by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "textures/single/common/tests/OneTextureTestSupport.h"
#include "textures/single/common/tests/ProceduralTestScene.h"

using namespace QUtils;

namespace {

// Checks the marble texture against colours worked out by hand and against itself. Straight bands
// come from switching the turbulence off, which leaves the colour depending on v alone and makes
// exact expectations possible. The turbulence test then uses such a straight scene as its
// reference: normal turbulence must differ from it, while degenerate octave settings must
// reproduce it. Counting probes on an input show when it is fetched. The two colours here repeat
// the texture's own fallbacks and have to change with them.
const AColor vein(0.3f, 0.0f, 0.0f, 1.0f), filler(1.0f, 1.0f, 1.0f, 1.0f);

// Marble rows carry no default values, because the parameters are registered without any.
TEST(TexMarble, LibraryAndListing) {
    expectOneTextureLibrary({"TexMarble", "Marble texture plugin for Quil", 200712100});
    EXPECT_EQ(descdumpListing("TexMarble"), "Parameters for plugin 'TexMarble'\n" + commonRowsListing() +
                                                mappedRowsListing(10) +
                                                "  filler_color_tex: acolor texture\n"
                                                "  vein_color_tex: acolor texture\n"
                                                "  vein_width: float texture\n"
                                                "  diffusion: float texture\n"
                                                "  contrast: float texture\n"
                                                "  amplitude: float texture\n"
                                                "  ratio: float texture\n"
                                                "  ripples: acolor texture\n"
                                                "  depth_min: float texture\n"
                                                "  depth_max: float texture\n");
}

TEST(TexMarble, StraightBands) {
    struct Case {
        const char* what;
        const char* input;  // one extra input, or null
        float value, v;
        AColor expected;
    };
    // s = sin(pi frac(v)); k = (s - 0.1) / 0.9; m = sin(k / 0.5 * 0.25 * 1.57079) * (1 + c).
    const AColor atHalf(1.04245973f, 1.06065679f, 1.06065679f, 1.0f);     // k = 1, c = 0.5
    // s = 0.809017, k = 0.787796 and the sine is 0.58, so m = 0.87 and red is 0.3 * 0.13 + 0.87 =
    // 0.909.
    const AColor atPoint3(0.90900207f, 0.87000299f, 0.87000299f, 1.0f);   // v = 0.3
    // Width 1.5 is clamped to 1 and then lowered to 0.99999. At v = 0.5 s is 1, so k is 1 as with
    // the default width; at v = 0.3 s is 0.809, which is below the width. For contrast 0.2, m =
    // 0.70710 * 1.2 = 0.8485.
    const Case cases[] = {
        {"inside a vein", nullptr, 0.0f, 0.01f, vein},
        {"between veins, contrast 0.5", nullptr, 0.0f, 0.5f, atHalf},
        {"v = 0.3", nullptr, 0.0f, 0.3f, atPoint3},
        {"repeats per unit of v", nullptr, 0.0f, 2.3f, atPoint3},
        {"negative v", nullptr, 0.0f, -0.7f, atPoint3},
        {"contrast below 0.5 uses the first blend", "contrast", 0.2f, 0.5f, AColor(0.89396787f, 0.84852552f, 0.84852552f, 1.0f)},
        {"diffusion 0 is 1e-5: filler right beside the vein", "diffusion", 0.0f, 0.5f, filler},
        {"vein width above 1 is 0.99999", "vein_width", 1.5f, 0.5f, atHalf},
        {"vein width above 1 leaves veins elsewhere", "vein_width", 1.5f, 0.3f, vein},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProceduralTestScene s("TexMarble");
        // The fallback amplitude is 1.5, so it has to be connected as 0 to get straight bands.
        s.connectFloat("amplitude", 0.0f);
        if (c.input) s.connectFloat(c.input, c.value);
        Plugin* ripples = s.connectCounted("ripples", AColor(1.0f, 1.0f, 1.0f, 1.0f));
        s.begin();
        // u and w are arbitrary here: without turbulence they have no influence on the colour.
        expectColor(s.at(0.37f, c.v, 0.61f), c.expected);
        EXPECT_EQ(probeOf(ripples)->rawEvaluations(), 0);  // turbulence inputs are not fetched
    }
}

TEST(TexMarble, Turbulence) {
    ProceduralTestScene straight("TexMarble");
    // Exactly the limit: the texture asks for more than 1e-5, so this scene still has no
    // turbulence.
    straight.connectFloat("amplitude", 1e-5f);
    straight.begin();
    ProceduralTestScene turbulent("TexMarble");
    Plugin* ripples = turbulent.connectCounted("ripples", AColor(1.0f, 1.0f, 1.0f, 1.0f));
    turbulent.begin();
    // Depths summing below 2 give no octave: the turbulence is 0 rather than 0 / 0.
    ProceduralTestScene noOctaves("TexMarble");
    // The minimum depth stays at its fallback 0, so the depths sum to 1.5.
    noOctaves.connectFloat("depth_max", 1.5f);
    noOctaves.begin();
    // Ratio -1 makes the ten amplitudes cancel, 1e30 overflows them: the turbulence is 0 too.
    ProceduralTestScene cancelling("TexMarble"), overflowing("TexMarble");
    // An even number of terms 1, -1, 1, -1 adds up to 0, and the sum divided by that norm is not
    // finite.
    cancelling.connectFloat("ratio", -1.0f);
    cancelling.begin();
    // The third amplitude would be 1e60, beyond the float range, so the norm becomes infinite.
    overflowing.connectFloat("ratio", 1e30f);
    overflowing.begin();
    int differing = 0;
    for (int i = 0; i < 20; ++i) {
        const float u = 0.1f + 0.37f * i, v = 0.05f * i, w = 0.3f - 0.11f * i;
        const AColor a = straight.at(u, v, w), b = turbulent.at(u, v, w), c = noOctaves.at(u, v, w);
        // Green is compared because it runs from 0 in the vein to 1 in the filler, a wider span
        // than red.
        if (std::fabs(a.color.g - b.color.g) > 1e-3f) ++differing;
        expectColor(c, a);
        expectColor(cancelling.at(u, v, w), a);
        expectColor(overflowing.at(u, v, w), a);
    }
    // Not every point has to change, for one may stay inside a vein in both scenes; more than half
    // is enough.
    EXPECT_GT(differing, 10);
    // One fetch per shaded point, outside the octave loop, for 20 points.
    EXPECT_EQ(probeOf(ripples)->rawEvaluations(), 20);
}

// No vein channel exceeds the filler's, so the two colours are themselves the bounds.
TEST(TexMarble, RangeOfFillerAndVein) {
    ProceduralTestScene s("TexMarble");
    s.begin();
    AColor min, max;
    s.range(min, max);
    expectColor(min, vein);
    expectColor(max, filler);
}

}  // namespace
