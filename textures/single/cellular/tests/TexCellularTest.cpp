// TexCellular loaded alone. Distances at a sample point come from an independent script of the
// search (hash, point-count table, neighbour order), the colours from them by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "textures/single/cellular/tests/CellularTestScene.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

using namespace QUtils;

namespace {

const AColor red(1.0f, 0.0f, 0.0f, 1.0f), green(0.0f, 1.0f, 0.0f, 1.0f), blue(0.0f, 0.0f, 1.0f, 1.0f);

void expectVector(const Vector& v, const Vector& e, float relative = 1e-6f) {
    EXPECT_NEAR(v.x, e.x, std::fabs(e.x) * relative);
    EXPECT_NEAR(v.y, e.y, std::fabs(e.y) * relative);
    EXPECT_NEAR(v.z, e.z, std::fabs(e.z) * relative);
}

TEST(TexCellular, LibraryAndListing) {
    expectOneTextureLibrary({"TexCellular", "Cellular texture plugin for Quil", 200711050});
    EXPECT_EQ(descdumpListing("TexCellular"),
              "Parameters for plugin 'TexCellular'\n" + commonRowsListing() + mappedRowsListing(2) +
                  "  center_color: acolor texture\n"
                  "  edge_color: acolor texture\n"
                  "  bg_color: acolor texture\n"
                  "  size: float = 0.2\n"
                  "  spread: float = 0.5\n"
                  "  density: float = 0.25\n"
                  "  type: integer = 0, 0 = dots; 1 = chips; 2 = cells; 3 = chess cells; 4 = plasma\n"
                  "  low: float = 0, Low threshold (for the bg color)\n"
                  "  middle: float = 0.5, Middle threshold (for the edge color)\n"
                  "  high: float = 1, High threshold (for the center color)\n"
                  "  fractal: bool = false\n"
                  "  fractal_iterations: float = 3, The number of fractal iterations\n"
                  "  fractal_roughness: float = 0, The fractal roughness (0.0f is very rough; 1.0 is smooth - i.e. "
                  "no fractal)\n"
                  "  components: output vector texture, Outputs (F(1), F(2), F(3)) (the distances to the three "
                  "closest points in the cellular context) as a Vector\n");
}

TEST(TexCellular, Looks) {
    struct Case {
        const char* what;
        int type;
        bool fractal;
        float low;
        AColor expected;
    };
    // F1 = 0.349623, F2 - F1 = 0.211236, F1 F2 = 0.196089; with 2.5 fractal iterations (one full
    // octave at 2p, one weighted 0.5 at 4p) dots reach 0.521263, chips 0.515405.
    const Case cases[] = {
        {"dots", 0, false, 0.0f, AColor(0.30075443f, 0.69924557f, 0.0f, 1.0f)},
        {"dots, 2.5 octaves", 0, true, 0.0f, AColor(0.0f, 0.95747394f, 0.04252606f, 1.0f)},
        {"chips", 1, false, 0.0f, AColor(0.0f, 0.84494233f, 0.15505767f, 1.0f)},
        {"chips, 2.5 octaves at full weight", 1, true, -1.0f, AColor(0.35387310f, 0.64612690f, 0.0f, 1.0f)},
        {"cells", 2, false, 0.0f, AColor(0.78876442f, 0.21123558f, 0.0f, 1.0f)},
        {"chess cells, parity 0 takes the background", 3, false, 0.0f, AColor(0.78876442f, 0.0f, 0.21123558f, 1.0f)},
        {"plasma", 4, false, 0.0f, AColor(0.19608887f, 0.0f, 0.80391113f, 1.0f)},
        {"unknown type 7", 7, false, 0.0f, red},
        {"unknown type -1", -1, false, 0.0f, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CellularScene s;
        s.setFloat(s.texture, "density", 4.0f);
        s.setInt(s.texture, "type", c.type);
        s.setInt(s.texture, "fractal", c.fractal);
        s.setFloat(s.texture, "fractal_iterations", 2.5f);
        s.setFloat(s.texture, "low", c.low);
        s.begin();
        expectColor(s.at(cellularSample.x, cellularSample.y, cellularSample.z), c.expected, 2e-5f);
    }
}

// A roughness of 1 keeps the frequency at 1, so every octave adds F1 again. Under a high
// threshold of 1e6 the octaves stop after 1,024 whole ones at any larger count, the float
// counts that cannot be counted down among them: v = 1025 F1 lies between the middle and high
// thresholds, t = (v - 0.5) / (1e6 - 0.5) of the way from edge to background.
TEST(TexCellular, FractalOctavesBoundedAtAnyCount) {
    const double v = 1025.0 * double(cellularSampleF.x);
    const float t = float((v - 0.5) / (1e6 - 0.5));
    for (float iterations : {1026.0f, 1e6f, 1e30f, INFINITY}) {
        SCOPED_TRACE(iterations);
        CellularScene s;
        s.setFloat(s.texture, "density", 4.0f);
        s.setInt(s.texture, "fractal", 1);
        s.setFloat(s.texture, "fractal_iterations", iterations);
        s.setFloat(s.texture, "fractal_roughness", 1.0f);
        s.setFloat(s.texture, "high", 1e6f);
        s.begin();
        expectColor(s.at(cellularSample.x, cellularSample.y, cellularSample.z), AColor(0.0f, 1.0f - t, t, 1.0f), 1e-6f);
    }
}

// No cube holds a point: the distances stay huge.
TEST(TexCellular, NoPointsAtTinyDensity) {
    const AColor expected[5] = {blue, red, blue, blue, red};
    for (int type = 0; type < 5; ++type) {
        SCOPED_TRACE(type);
        CellularScene s;
        s.setFloat(s.texture, "density", 1e-6f);
        s.setInt(s.texture, "type", type);
        s.begin();
        expectColor(s.at(0.3f, 0.2f, 0.1f), expected[type]);
    }
}

// Without any point the components answer their bound 1e18, for every density that gives none.
TEST(TexCellular, ComponentsWithoutPointsAnswerTheBound) {
    for (float density : {1e-6f, 0.0f, -1.0f}) {
        CellularScene s;
        s.setFloat(s.texture, "density", density);
        s.begin();
        EXPECT_EQ(s.componentsAt(cellularSample), Vector(1e18f, 1e18f, 1e18f)) << density;
    }
}

TEST(TexCellular, ComponentsOutput) {
    CellularScene s;
    s.setFloat(s.texture, "density", 4.0f);
    Plugin* center = s.connectCounted("center_color", red);
    s.begin();
    // The world shading point, not the uvw (which is the single-precision point).
    QuilContext rc = s.context();
    rc.shadePoint = TracePoint(cellularSample.x, cellularSample.y, cellularSample.z);
    rc.shadePointF = Vector(5.0f, 5.0f, 5.0f);
    expectVector(s.components()->getTexVector(rc), cellularSampleF);
    EXPECT_EQ(probeOf(center)->rawEvaluations(), 0);
    EXPECT_EQ(s.components()->getTexBumpVector(rc), Vector(0.0f, 0.0f, 0.0f));
    Vector min, max;
    s.components()->getTexVectorBounds(min, max);
    EXPECT_EQ(min, Vector(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(max, Vector(1e18f, 1e18f, 1e18f));
}

TEST(TexCellular, SizeAndSpread) {
    // Defaults (density 0.25): from the same script.
    CellularScene defaults;
    defaults.begin();
    expectVector(defaults.componentsAt(cellularSample), Vector(11.873371f, 13.876757f, 13.975794f));

    // A spread of 0 or below multiplies by 10, as a spread of 0.1 does.
    for (float spread : {0.0f, -2.0f}) {
        SCOPED_TRACE(spread);
        CellularScene s;
        s.setFloat(s.texture, "density", 4.0f);
        s.setFloat(s.texture, "spread", spread);
        s.begin();
        expectVector(s.componentsAt(cellularSample), cellularSampleF * 5.0f);
    }

    CellularScene zeroSize;
    zeroSize.setFloat(zeroSize.texture, "size", 0.0f);
    zeroSize.begin();
    const Vector f = zeroSize.componentsAt(Vector(1e-10f, 2e-10f, 3e-10f));
    EXPECT_TRUE(std::isfinite(f.x));
    EXPECT_LE(f.x, f.y);
}

// The point-count table is built lazily before the first frame and rebuilt the same at every
// frame begin.
TEST(TexCellular, SameOnEveryFrame) {
    CellularScene s;
    const Vector beforeAnyFrame = s.componentsAt(cellularSample);
    expectVector(beforeAnyFrame, Vector(11.873371f, 13.876757f, 13.975794f));
    s.setFloat(s.texture, "density", 4.0f);
    s.begin();
    const AColor first = s.at(0.7f, -0.2f, 0.45f);
    for (int frame = 0; frame < 3; ++frame) {
        s.host.frameEnd();
        s.host.frameBegin(double(frame));
        EXPECT_EQ(s.at(0.7f, -0.2f, 0.45f), first);
        expectVector(s.componentsAt(cellularSample), cellularSampleF);
    }
}

TEST(TexCellular, BumpIsTheColourBumpScaled) {
    CellularScene s;
    s.setFloat(s.texture, "density", 4.0f);
    s.begin();
    const Vector p = cellularSample;
    const float step = 0.01f;
    auto intensity = [&](const Vector& q) {
        const AColor c = s.at(q.x, q.y, q.z);
        return ((c.color.r + c.color.g) + c.color.b) / 3.0f;
    };
    const float i0 = intensity(p);
    const Vector expected = Vector(intensity(p + Vector(step, 0.0f, 0.0f)) - i0,
                                   intensity(p + Vector(0.0f, step, 0.0f)) - i0,
                                   intensity(p + Vector(0.0f, 0.0f, step)) - i0) /
                            step * (-0.5f * 0.2f);
    QuilContext rc = s.context();
    rc.shadePointF = p;
    rc.dPdx = Vector(step, 0.0f, 0.0f);
    rc.dPdy = Vector(0.0f, step, step);
    const Vector bump = colorOf(s.texture)->getTexBumpVector(rc);
    EXPECT_NEAR(bump.x, expected.x, 1e-4f);
    EXPECT_NEAR(bump.y, expected.y, 1e-4f);
    EXPECT_NEAR(bump.z, expected.z, 1e-4f);
}

TEST(TexCellular, RangeOfTheColours) {
    ProceduralTestScene s("TexCellular");
    s.begin();
    AColor min, max;
    s.range(min, max);
    expectColor(min, AColor(0.0f, 0.0f, 0.0f, 1.0f));
    expectColor(max, AColor(1.0f, 1.0f, 1.0f, 1.0f));
}

}  // namespace
