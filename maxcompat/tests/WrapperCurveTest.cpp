// "TexNormalMapFlip" and "TexOutput" around a fixture texture, and "TexBezierCurve": table sizes
// seen through a sharp peak between two samples, table and direct paths against the exact curve,
// end tangents, and the guards on short type lists and table sizes.
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "maxcompat/tests/TexMaxExpect.h"
#include "maxcompat/tests/TexMaxScene.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

using namespace QUtils;

namespace {

TEST(TexMaxWrappers, Listings) {
    EXPECT_EQ(descdumpListing("TexNormalMapFlip"),
              "Parameters for plugin 'TexNormalMapFlip'\n" + commonRowsListing() +
                  "  texmap: acolor texture = AColor(0.5, 0.5, 1, 1), The texture\n"
                  "  flip_red: bool = false, true to flip the texture red channel\n"
                  "  flip_green: bool = false, true to flip the texture green channel\n"
                  "  swap_redgreen: bool = false, true to swap the red and green channels\n");
    EXPECT_EQ(descdumpListing("TexOutput"),
              "Parameters for plugin 'TexOutput'\n" + commonRowsListing() +
                  "  texmap: acolor texture = AColor(1, 1, 1, 1), The texture\n"
                  "  bump_amount: float = 1, Bump amount if the texture is used for bump mapping\n");
    EXPECT_EQ(descdumpListing("TexBezierCurve"),
              "Parameters for plugin 'TexBezierCurve'\n"
              "  input_float: float texture, The input texture\n"
              "  points: float, unlimited list, The control points; 6 floats for each point: 2D coords of the point "
              "itself, and 2D coords of the left and right tangent.\n"
              "  types: integer, unlimited list, The type of the control points: 0 - free, 1 - bezier, 2- bezier "
              "smooth\n"
              "  num_bezier_points: integer = 256, The number of precisely calculated points from bezier curves: "
              "default 256\n"
              "  use_end_tangents: bool = true, true to extrapolate beyound the control points\n");
}

TEST(TexNormalMapFlip, FlipsAndSwapWithoutClamping) {
    TexMaxScene scene;
    Plugin* source = scene.colorInput({0.2f, 0.3f, 0.9f, 1.0f}, {0.1f, 0.1f, 0.1f, 1.0f}, {0.9f, 0.8f, 1.0f, 1.0f},
                                      {1, 2, 3});
    Plugin* bright = scene.colorInput({1.5f, 0.3f, 0.9f, 1.0f});
    struct Case {
        Plugin* texmap;
        int flipRed, flipGreen, swap;
        AColor expected;
    } const cases[] = {
        {source, 0, 1, 0, {0.2f, 0.7f, 0.9f, 1.0f}},
        {source, 1, 0, 1, {0.3f, 0.8f, 0.9f, 1.0f}},
        {source, 1, 1, 1, {0.7f, 0.8f, 0.9f, 1.0f}},
        {bright, 1, 0, 0, {-0.5f, 0.3f, 0.9f, 1.0f}},
        {nullptr, 1, 1, 1, {0.5f, 0.5f, 1.0f, 1.0f}},
    };
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = scene.create("TexNormalMapFlip");
        if (c.texmap) scene.connect(p, "texmap", c.texmap);
        scene.setInt(p, "flip_red", c.flipRed);
        scene.setInt(p, "flip_green", c.flipGreen);
        scene.setInt(p, "swap_redgreen", c.swap);
        plugins.push_back(p);
    }
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i) {
        SCOPED_TRACE(i);
        expectColorNear(colorOf(plugins[i])->getTexColor(scene.context()), cases[i].expected);
        EXPECT_EQ(colorOf(plugins[i])->getTexBumpVector(scene.context()), Vector(0, 0, 0));
    }
    AColor low, high;
    colorOf(plugins[1])->getTexColorBounds(low, high);
    EXPECT_EQ(low, AColor(0.1f, 0.1f, 0.1f, 1.0f)) << "the flips do not enter the range";
    EXPECT_EQ(high, AColor(0.9f, 0.8f, 1.0f, 1.0f));
    colorOf(plugins[4])->getTexColorBounds(low, high);
    EXPECT_EQ(low, AColor(0.5f, 0.5f, 1.0f, 1.0f));
    EXPECT_EQ(high, AColor(0.5f, 0.5f, 1.0f, 1.0f));
}

TEST(TexOutput, BumpAmountAdjustmentsAndGPUForwarding) {
    TexMaxScene scene;
    Plugin* source = scene.colorInput({0.2f, 0.3f, 0.9f, 1.0f}, {0.1f, 0.2f, 0.3f, 1.0f}, {0.4f, 0.5f, 0.6f, 1.0f},
                                      {1, -2, 3});
    Plugin* noGPU = scene.colorInput({0.2f, 0.3f, 0.9f, 1.0f});
    scene.setInt(noGPU, "gpu", 0);
    Plugin* reversed = scene.create("TexOutput");
    scene.connect(reversed, "texmap", source);
    scene.setFloat(reversed, "bump_amount", -2.0f);
    Plugin* inverted = scene.create("TexOutput");
    scene.connect(inverted, "texmap", source);
    scene.setInt(inverted, "invert", 1);
    Plugin* empty = scene.create("TexOutput");
    Plugin* wrapsNoGPU = scene.create("TexOutput");
    scene.connect(wrapsNoGPU, "texmap", noGPU);
    scene.begin();

    expectColorNear(colorOf(reversed)->getTexColor(scene.context()), {0.2f, 0.3f, 0.9f, 1.0f});
    expectVectorNear(colorOf(reversed)->getTexBumpVector(scene.context()), {-2, 4, -6});
    expectColorNear(colorOf(inverted)->getTexColor(scene.context()), {0.8f, 0.7f, 0.1f, 0.0f});
    AColor low, high;
    colorOf(reversed)->getTexColorBounds(low, high);
    EXPECT_EQ(low, AColor(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_EQ(high, AColor(0.4f, 0.5f, 0.6f, 1.0f));

    EXPECT_EQ(colorOf(empty)->getTexColor(scene.context()), AColor(1, 1, 1, 1));
    EXPECT_EQ(colorOf(empty)->getTexBumpVector(scene.context()), Vector(0, 0, 0));
    colorOf(empty)->getTexColorBounds(low, high);
    EXPECT_EQ(low, AColor(1, 1, 1, 1));
    EXPECT_EQ(high, AColor(1, 1, 1, 1));

    expectGPUTexts({{reversed, "OCL", 1, "res = fixtureColor(color, OCL);\n"},
                    {empty, "OCL", 0, ""},
                    {wrapsNoGPU, "OCL", 0, ""}},
                   "color", "res");
}

struct CurvePoint {
    float x, y, leftX, leftY, rightX, rightY;
};

Plugin* curve(TexMaxScene& scene, const std::vector<CurvePoint>& points, const std::vector<int>& types, Plugin* input) {
    std::vector<float> floats;
    for (const CurvePoint& p : points) floats.insert(floats.end(), {p.x, p.y, p.leftX, p.leftY, p.rightX, p.rightY});
    Plugin* c = scene.create("TexBezierCurve");
    scene.set(c, "points", ParamItem::floatList(floats));
    scene.set(c, "types", ParamItem::intList(types));
    if (input) scene.connect(c, "input_float", input);
    return c;
}

// An input whose value is the x of the shading point, with the range low-high.
Plugin* pointInput(TexMaxScene& scene, float low, float high) {
    Plugin* p = scene.floatInput(0.0f, low, high, {0.5f, 0.25f, -1.0f});
    scene.setInt(p, "from_point", 1);
    return p;
}

float curveAt(TexMaxScene& scene, Plugin* c, float x) {
    QuilContext& rc = scene.context();
    rc.shadePointF = Vector(x, 0.0f, 0.0f);
    return floatOf(c)->getTexFloat(rc);
}

// y = x^2 on [0, 1]: handles (1/3, 0) and (-1/3, -2/3) make x(t) = t and y(t) = t^2.
std::vector<CurvePoint> parabola() { return {{0, 0, 0, 0, 1.0f / 3, 0}, {1, 1, -1.0f / 3, -2.0f / 3, 0, 0}}; }

// A polyline (type-0 points) with a peak of 1 between table samples i and i + 1 of a table of
// `size` entries over [0, high], falling to 0 two sample steps away: interpolating the two
// samples gives 0.75. With a table of another size a sample lies close to the peak.
TEST(TexBezierCurve, TableSizeFollowsTheInputRange) {
    struct Case {
        float inputHigh;
        int size;
        float tableHigh;
    } const cases[] = {{3.0f, 768, 3.0f}, {200.0f, 12800, 50.0f}, {0.05f, 256, 0.1f}};
    TexMaxScene scene;
    std::vector<Plugin*> curves;
    std::vector<float> peaks;
    for (const Case& c : cases) {
        const double step = double(c.tableHigh) / (c.size - 1);
        const float peak = float((c.size / 2 + 0.5) * step), fall = float(2 * step);
        curves.push_back(curve(scene, {{0, 0, 0, 0, 0, 0}, {peak - fall, 0, 0, 0, 0, 0}, {peak, 1, 0, 0, 0, 0},
                                       {peak + fall, 0, 0, 0, 0, 0}, {c.tableHigh, 0, 0, 0, 0, 0}},
                               {0, 0, 0, 0, 0}, pointInput(scene, 0.0f, c.inputHigh)));
        peaks.push_back(peak);
    }
    scene.begin();
    for (size_t i = 0; i < curves.size(); ++i) {
        SCOPED_TRACE(cases[i].size);
        EXPECT_NEAR(curveAt(scene, curves[i], peaks[i]), 0.75f, 2e-3f);
    }
}

// The table path (input range [0, 1]) and the direct path (a table over [0, 0.1] only) both follow
// the exact curve within the bisection's and the table's tolerance.
TEST(TexBezierCurve, TableAndDirectPathsFollowTheCurve) {
    TexMaxScene scene;
    Plugin* table = curve(scene, parabola(), {1, 1}, pointInput(scene, 0.0f, 1.0f));
    Plugin* direct = curve(scene, parabola(), {1, 1}, pointInput(scene, 0.0f, 0.05f));
    scene.begin();
    for (int i = 1; i < 200; ++i) {
        const float x = 0.1f + 0.0045f * i;
        SCOPED_TRACE(x);
        EXPECT_NEAR(curveAt(scene, table, x), x * x, 2e-5f);
        EXPECT_NEAR(curveAt(scene, direct, x), x * x, 5e-6f);
    }
    float low, high;
    floatOf(table)->getTexFloatBounds(low, high);
    EXPECT_NEAR(low, 0.0f, 1e-6f);
    EXPECT_NEAR(high, 1.0f, 1e-6f);
    QuilContext& rc = scene.context();
    EXPECT_EQ(floatOf(table)->getTexBumpVector(rc), Vector(0.5f, 0.25f, -1.0f)) << "the input's bump, unscaled";
}

// Ends: point (1, 0.5) with right handle (1, 2) and point (3, 1.5) with left handle (-1, -3).
TEST(TexBezierCurve, EndsFollowTheirTangentsWhenAsked) {
    TexMaxScene scene;
    const std::vector<CurvePoint> points = {{1, 0.5f, -1, -1, 1, 2}, {3, 1.5f, -1, -3, 1, 1}};
    Plugin* input = pointInput(scene, 0.0f, 1.0f);
    Plugin* tangents = curve(scene, points, {1, 2}, input);
    Plugin* free = curve(scene, points, {0, 0}, input);
    Plugin* off = curve(scene, points, {1, 1}, input);
    scene.setInt(off, "use_end_tangents", 0);
    Plugin* vertical = curve(scene, {{1, 0.5f, 0, 0, 0, 2}, {3, 1.5f, 0, 3, 0, 0}}, {1, 1}, input);
    Plugin* none = curve(scene, {}, {}, input);
    Plugin* single = curve(scene, {{1, 0.25f, 0, 0, 0, 0}}, {1}, input);
    scene.begin();
    struct Case {
        Plugin* curve;
        float x, expected;
    } const cases[] = {
        {tangents, 0.5f, -0.5f}, {tangents, 4.0f, 4.5f}, {free, 0.5f, 0.5f}, {free, 4.0f, 1.5f},
        {off, 0.5f, 0.5f},       {off, 4.0f, 1.5f},      {vertical, 0.5f, 0.5f}, {vertical, 4.0f, 1.5f},
        {none, 0.3f, 0.3f},      {none, -7.0f, -7.0f},   {single, 0.3f, 0.25f}, {single, 9.0f, 0.25f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(curveAt(scene, c.curve, c.x), c.expected) << c.x;
}

// A types list shorter than the points counts the missing types as 0; num_bezier_points below 2
// evaluates by bisection and reports the points' y range; a table beyond 2^20 entries is limited
// with one warning.
TEST(TexBezierCurve, ShortTypesSmallAndHugeTables) {
    TexMaxScene scene;
    Plugin* untyped = curve(scene, parabola(), {}, pointInput(scene, 0.0f, 1.0f));
    std::vector<Plugin*> small;
    for (int n : {1, 0, -5}) {
        small.push_back(curve(scene, parabola(), {1, 1}, pointInput(scene, 0.0f, 1.0f)));
        scene.setInt(small.back(), "num_bezier_points", n);
    }
    Plugin* huge = curve(scene, parabola(), {1, 1}, pointInput(scene, 0.0f, 60.0f));
    scene.setInt(huge, "num_bezier_points", 1000000000);
    scene.begin();
    scene.begin();

    EXPECT_NEAR(curveAt(scene, untyped, 0.3f), 0.3f, 1e-5f) << "type 0 handles: the straight line";
    for (Plugin* c : small) {
        EXPECT_NEAR(curveAt(scene, c, 0.3f), 0.09f, 5e-6f);
        float low, high;
        floatOf(c)->getTexFloatBounds(low, high);
        EXPECT_EQ(low, 0.0f);
        EXPECT_EQ(high, 1.0f);
    }
    EXPECT_NEAR(curveAt(scene, huge, 0.3f), 0.09f, 5e-6f);
    int warnings = 0;
    for (const auto& m : scene.host.getLog().getMessages())
        if (m.text == "[TexBezierCurve] 50000000000 curve samples limited to 1048576.\n") ++warnings;
    EXPECT_EQ(warnings, 1) << "once, over two frames";
}

// One point whose x is NaN: every table entry falls between no two points, so the curve is the
// point's height everywhere, bounds included (the table never reads past the one point).
TEST(TexBezierCurve, OnePointWithoutAnXIsItsHeight) {
    TexMaxScene scene;
    Plugin* c = curve(scene, {{std::nanf(""), 0.4f, 0, 0, 0, 0}}, {1}, pointInput(scene, 0.0f, 1.0f));
    scene.begin();
    float low, high;
    floatOf(c)->getTexFloatBounds(low, high);
    EXPECT_EQ(low, 0.4f);
    EXPECT_EQ(high, 0.4f);
    EXPECT_EQ(curveAt(scene, c, 0.3f), 0.4f);
}

// A curve whose input is a curve created after it asks for that curve's range in its frame
// begin, before the input's own frame begin and, from frame 2 on, after the input's frame end
// freed its table. Without a table the input evaluates directly and bounds itself by the hull
// of its points and handles; before its first frame it has no range at all.
TEST(TexBezierCurve, InputCurveOutsideItsFrame) {
    TexMaxScene scene;
    Plugin* outer = scene.create("TexBezierCurve");  // no points: passes its input through
    // x(t) = t, y(t) = 3t(1 - t): the arch reaches 0.75 while both points lie at y = 0.
    Plugin* arch = curve(scene, {{0, 0, 0, 0, 1.0f / 3, 1}, {1, 0, -1.0f / 3, 1, 0, 0}}, {1, 1}, pointInput(scene, 0.0f, 1.0f));
    scene.connect(outer, "input_float", arch);
    float low, high;
    floatOf(arch)->getTexFloatBounds(low, high);
    EXPECT_GT(low, high) << "no range before the first frame";
    for (int frame = 0; frame < 2; ++frame) {
        scene.begin();
        EXPECT_NEAR(curveAt(scene, outer, 0.5f), 0.75f, 1e-4f);
        scene.end();
        floatOf(arch)->getTexFloatBounds(low, high);
        EXPECT_LE(low, 0.0f);
        EXPECT_GE(high, 0.75f) << "the hull bounds the arch";
        EXPECT_NEAR(curveAt(scene, arch, 0.25f), 0.5625f, 1e-5f) << "direct evaluation without a table";
    }
}

// Many render threads make first use of the same table entries at once; each entry is one atomic
// 32-bit value, and every thread sees the curve's value.
TEST(TexBezierCurveThreads, FirstUseFromManyThreads) {
    constexpr int threads = 8;
    TexMaxScene scene;
    scene.host.getRenderer().setThreadCount(threads);
    Plugin* c = curve(scene, parabola(), {1, 1}, pointInput(scene, 0.0f, 1.0f));
    scene.setInt(c, "num_bezier_points", 4096);
    scene.begin();
    TextureFloatInterface* tex = floatOf(c);
    std::vector<QuilContext*> contexts;
    for (int t = 0; t < threads; ++t) contexts.push_back(scene.host.getRenderer().getShadeContext(t));
    std::vector<float> worst(threads, 0.0f);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            QuilContext& rc = *contexts[size_t(t)];
            for (int i = 0; i < 4000; ++i) {
                const float x = 0.001f + 0.998f * float((i * 7 + t * 13) % 4000) / 4000.0f;
                rc.shadePointF = Vector(x, 0.0f, 0.0f);
                worst[size_t(t)] = std::fmax(worst[size_t(t)], std::fabs(tex->getTexFloat(rc) - x * x));
            }
        });
    }
    for (std::thread& t : pool) t.join();
    for (float w : worst) EXPECT_LT(w, 2e-5f);
}

}  // namespace
