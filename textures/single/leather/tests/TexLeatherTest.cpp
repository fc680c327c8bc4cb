// TexLeather loaded alone. Pattern values at chosen points come from an independent script of
// the cell search; with the default white cell and black crease colours the colour is 1 - v
// and so is the alpha.
#include <gtest/gtest.h>

#include "textures/single/common/tests/OneTextureTestSupport.h"
#include "textures/single/common/tests/ProceduralTestScene.h"

using namespace QUtils;

namespace {

// Checks the leather texture through a small scene that sets parameters, begins a frame and
// evaluates single points. Most expectations rest on one identity: with a white cell and a black
// crease, colour and alpha are both 1 - v, which this helper builds. Setting the density to 0
// removes the spots, so v is 1 and the crease input can be tested by itself. Parameters are set
// and inputs connected before begin(), because the texture caches and converts its values there.
AColor fromPattern(float v) { return AColor(1.0f - v, 1.0f - v, 1.0f - v, 1.0f - v); }

// The rows are compared as text, so the order, names and defaults of the registrations are all
// fixed by this listing.
TEST(TexLeather, LibraryAndListing) {
    expectOneTextureLibrary({"TexLeather", "Leather Texture plugin for Quil", 2006072901});
    EXPECT_EQ(descdumpListing("TexLeather"), "Parameters for plugin 'TexLeather'\n" + commonRowsListing() +
                                                 mappedRowsListing(8) +
                                                 "  cell_color_tex: acolor texture\n"
                                                 "  crease_color_tex: acolor texture\n"
                                                 "  cell_color: color = Color(1, 1, 1)\n"
                                                 "  crease_color: color = Color(0, 0, 0)\n"
                                                 "  cell_color_tex_mult: float = 1\n"
                                                 "  crease_color_tex_mult: float = 1\n"
                                                 "  size: float = 0.5\n"
                                                 "  density: float = 1\n"
                                                 "  spottyness: float = 0.1\n"
                                                 "  randomness: float = 0.5\n"
                                                 "  threshold: float = 0.83\n"
                                                 "  creases: bool = true\n");
}

// Covers both threshold formulas, both crease modes and a point on a spot, each in a fresh scene.
TEST(TexLeather, PatternAtPoints) {
    struct Case {
        const char* what;
        float threshold;
        bool creases;
        Vector p;
        float v;
    };
    // The rows at (0.3, 0.3, 0.3) share one cell search and differ in what follows it. With
    // creases, f is about 0.917275: threshold 0.83 gives (0.917275 - 0.571787) / 0.428213 =
    // 0.8068, and threshold 0.3 gives 0.32 + 0.68 * 0.917275 = 0.9437. On the spot f is about
    // 0.3463, which the cube cuts to 0 while the low formula still yields 0.5555.
    const Case cases[] = {
        {"defaults", 0.83f, true, Vector(0.3f, 0.3f, 0.3f), 0.80681246f},
        {"defaults, on a spot", 0.83f, true, Vector(0.05f, 0.05f, 0.05f), 0.0f},
        {"defaults elsewhere", 0.83f, true, Vector(1.5f, -2.25f, 0.7f), 0.95261186f},
        {"creases off", 0.83f, false, Vector(0.3f, 0.3f, 0.3f), 0.34597927f},
        {"threshold at or below 0.5", 0.3f, true, Vector(0.3f, 0.3f, 0.3f), 0.94374675f},
        {"threshold at or below 0.5, on a spot", 0.3f, true, Vector(0.05f, 0.05f, 0.05f), 0.55551875f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProceduralTestScene s("TexLeather");
        s.setFloat(s.texture, "threshold", c.threshold);
        s.setInt(s.texture, "creases", c.creases);
        s.begin();
        // The tolerance leaves room for float rounding against the script's values.
        expectColor(s.at(c.p.x, c.p.y, c.p.z), fromPattern(c.v), 2e-5f);
    }
}

// No spot reaches the point: F = 1, v = 1 whatever the threshold formula: the crease colour
// with alpha 0.
TEST(TexLeather, CreaseColourWhereNoSpotReaches) {
    // Both formulas must map f = 1 to 1: (1 - 0.571787) / (1 - 0.571787) for 0.83, and 0.32 + 0.68
    // for 0.3.
    for (float threshold : {0.83f, 0.3f}) {
        SCOPED_TRACE(threshold);
        ProceduralTestScene s("TexLeather");
        // frameBegin raises this 0 to 1e-9, too small for a spot to reach the point tested.
        s.setFloat(s.texture, "density", 0.0f);
        s.setFloat(s.texture, "threshold", threshold);
        s.set(s.texture, "crease_color", ParamItem::fromColor(Color(0.2f, 0.4f, 0.6f)));
        s.begin();
        expectColor(s.at(0.3f, 0.3f, 0.3f), AColor(0.2f, 0.4f, 0.6f, 0.0f));
    }
}

TEST(TexLeather, ColourTextures) {
    // A texture with alpha 0 adds its colour times the multiplier on top of the constant; the
    // texture sees the context's weight scaled by the multiplier, restored afterwards.
    ProceduralTestScene s("TexLeather");
    // With v = 1 the cell colour drops out of the blend, so the result shows the crease input
    // alone.
    s.setFloat(s.texture, "density", 0.0f);
    s.connectWeightProbe("crease_color_tex", 0.0f);
    s.setFloat(s.texture, "crease_color_tex_mult", 0.5f);
    Plugin* cell = s.connectCounted("cell_color_tex", AColor(1.0f, 0.0f, 0.0f, 1.0f));
    s.setFloat(s.texture, "cell_color_tex_mult", 1e-13f);  // below 1e-12: never evaluated
    s.begin();
    QuilContext rc = s.context();
    rc.rayWeight = Color(1.0f, 0.5f, 0.25f);
    // The multiplier counts twice: the probe sees the weight halved, (0.5, 0.25, 0.125), and its
    // answer is halved again before being added to the black constant.
    expectColor(s.at(rc), AColor(0.25f, 0.125f, 0.0625f, 0.0f));
    // The evaluation changes the weight for a while, so the caller must find its own value back.
    EXPECT_EQ(rc.rayWeight, Color(1.0f, 0.5f, 0.25f));
    EXPECT_EQ(probeOf(cell)->rawEvaluations(), 0);

    // Alpha 1 replaces the constant: 1 * (1 - 0.5) + 0.5 * weight.
    ProceduralTestScene opaque("TexLeather");
    opaque.setFloat(opaque.texture, "density", 0.0f);
    opaque.connectWeightProbe("crease_color_tex", 1.0f);
    opaque.set(opaque.texture, "crease_color", ParamItem::fromColor(Color(1.0f, 1.0f, 1.0f)));
    opaque.setFloat(opaque.texture, "crease_color_tex_mult", 0.5f);
    opaque.begin();
    // The probe sees a weight of 0.5, so the sum is 1 * 0.5 + 0.5 * 0.5 = 0.75.
    expectColor(opaque.at(0.3f, 0.3f, 0.3f), AColor(0.75f, 0.75f, 0.75f, 0.0f));
}

TEST(TexLeather, Range) {
    ProceduralTestScene s("TexLeather");
    s.begin();
    AColor min, max;
    s.range(min, max);
    // Without textures the range is simply spanned by the black crease and the white cell
    // constants.
    expectColor(min, AColor(0.0f, 0.0f, 0.0f, 1.0f));
    expectColor(max, AColor(1.0f, 1.0f, 1.0f, 1.0f));

    ProceduralTestScene textured("TexLeather");
    textured.connectWeightProbe("cell_color_tex", 0.5f);  // bounds (0, 0, 0, 0.5) .. (1, 1, 1, 0.5)
    textured.setFloat(textured.texture, "cell_color_tex_mult", 2.0f);
    textured.begin();
    textured.range(min, max);
    expectColor(min, AColor(0.0f, 0.0f, 0.0f, 1.0f));
    // The probe's upper bound 1 under multiplier 2 gives 2, so the reported range is not cut at 1.
    // The alpha is 1 even though the probe's own bounds have 0.5.
    expectColor(max, AColor(2.0f, 2.0f, 2.0f, 1.0f));
}

}  // namespace
