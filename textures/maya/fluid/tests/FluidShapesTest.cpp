// TexMayaFluidProcedural's drop-off shapes at the points worked by hand, and
// TexMayaFluidCombined's product of two fluids with unset inputs standing for 1.
#include <cmath>

#include "textures/maya/fluid/MayaFluidTextureInterface.h"
#include "textures/maya/nodes/tests/MayaNodeScene.h"

using namespace mayatest;

namespace {

MayaFluidTextureInterface* fluidOf(NodeScene& scene, Plugin* p) {
    scene.rc();
    return fluidTextureOf(p);
}

// The edge matters to type 9 alone; the other shapes ignore it.
Plugin* procedural(NodeScene& scene, int type, float edge = 0.0f) {
    Plugin* p = scene.node("TexMayaFluidProcedural");
    scene.set(p, "type", ParamItem::fromInt(type));
    scene.set(p, "edge_fade_out", ParamItem::fromFloat(edge));
    return p;
}

// Each row is one lookup, chosen at a face, an apex, a cut-off radius or an unknown type, where a
// change of comparison or order in density() would show first.
TEST(TexMayaFluidProcedural, ShapesAtTheirEdgeCases) {
    // Equal coordinates of r / sqrt(3) lie at distance r from the centre. 0.7 and 0.708 fall on
    // either side of the 0.707 at which the center gradient is cut to 0, and 0.25 is half the
    // sphere's radius.
    const double r07 = 0.7 / std::sqrt(3.0), r0708 = 0.708 / std::sqrt(3.0), r025 = 0.25 / std::sqrt(3.0);
    struct Case {
        int type;
        float edge;
        TracePoint p;
        // Tolerance 0 demands the exact value. The cube's half-way point gets 1e-6 because the
        // edge 0.2f is widened to double and is not quite 0.2 there.
        double expected, tolerance;
    } cases[] = {
        {0, 0, {0.5, -0.5, 0.1}, 1, 0},
        {0, 0, {0.6, 0, 0}, 0, 0},  // outside the container, even the constant
        {1, 0, {-0.5, 0, 0}, 1, 0},
        {1, 0, {0.5, 0, 0}, 0, 0},
        {1, 0, {0.6, 0, 0}, 0, 0},
        {2, 0, {0, 0.25, 0}, 0.25, 0},
        {3, 0, {0, 0, -0.25}, 0.75, 0},
        {4, 0, {r07, r07, r07}, 1 - 1.4142135 * 0.7, 1e-9},  // about 0.0101
        {4, 0, {r0708, r0708, r0708}, 0, 0},
        {5, 0, {0.25, 0, 0}, 0.75, 0},
        {6, 0, {0, -0.25, 0}, 0.25, 0},
        {7, 0, {0, 0, 0.5}, 1, 0},
        {8, 0, {0, 0, 0}, 1, 0},
        {8, 0, {r025, r025, r025}, 0.5, 1e-12},
        {9, 0, {0.5, 0.5, 0.5}, 1, 0},  // no edge fade: the whole cube
        {9, 0.2f, {0, 0, 0}, 1, 1e-12},
        {9, 0.2f, {0.45, 0, 0}, 0.5, 1e-6},
        {9, 0.2f, {0.5, 0, 0}, 0, 1e-12},
        {10, 0, {0, 0, 0.5}, 1, 0},   // 5 sin(atan(1/2)) clamped to 1
        {10, 0, {0, 0, -0.5}, 0, 0},  // the apex: 0/0 gives 0
        {10, 0, {0.5, 0, -0.4}, 0, 0},  // outside the cone's half-angle
        {10, 0, {0, 0, -0.45}, 5 * 0.05 * std::sin(0.463648), 1e-12},
        {11, 0, {0, 0, 0}, 0, 0},  // the double cone's apex
        {11, 0, {0, 0, 0.05}, 2.5 * 0.1 * std::sin(0.463648), 1e-12},
        {12, 0, {0, 0, 0}, 0, 0},
        {-1, 0, {0, 0, 0}, 0, 0},
    };
    NodeScene scene;
    std::vector<Plugin*> plugins;
    // Plug-in i belongs to case i, which the loop below relies on.
    for (const Case& c : cases) plugins.push_back(procedural(scene, c.type, c.edge));
    for (size_t i = 0; i < plugins.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_NEAR(fluidOf(scene, plugins[i])->getFluidValue(c.p), c.expected, c.tolerance)
            << "type " << c.type << " at " << c.p.x << ", " << c.p.y << ", " << c.p.z;
    }
    // Range and colour do not depend on the type, so one plug-in stands for them all.
    MayaFluidTextureInterface* any = fluidOf(scene, plugins[0]);
    float lo, hi;
    any->getFluidValueRange(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
    EXPECT_EQ(any->getFluidColor(TracePoint()), Color(0, 0, 0));
    // A fluid is no texture by itself.
    EXPECT_EQ(plugins[0]->getInterface(TextureInterfaceIDs::TextureFloat), nullptr);
}

// Covers two connected fluids, one connected fluid, and none that counts; the missing factor has
// to be 1 so that a single input passes through unchanged.
TEST(TexMayaFluidCombined, MultipliesTwoFluids) {
    NodeScene scene;
    Plugin* gradient = procedural(scene, 1);
    Plugin* sphere = procedural(scene, 8);
    Plugin* both = scene.node("TexMayaFluidCombined");
    scene.connect(both, "tex1", gradient);
    scene.connect(both, "tex2", sphere);
    Plugin* second = scene.node("TexMayaFluidCombined");
    scene.connect(second, "tex2", sphere);
    Plugin* neither = scene.node("TexMayaFluidCombined");
    // A plug-in without the fluid interface counts as unset.
    scene.connect(neither, "tex1", scene.number(0.25f));

    // At x = 0.1 the gradient gives 0.5 - 0.1 = 0.4 and the sphere 1 - 2 * 0.1 = 0.8, so the
    // product is 0.32.
    const TracePoint p(0.1, 0.0, 0.0);
    EXPECT_NEAR(fluidOf(scene, both)->getFluidValue(p), 0.4 * 0.8, 1e-12);
    EXPECT_NEAR(fluidOf(scene, second)->getFluidValue(p), 0.8, 1e-12);
    EXPECT_EQ(fluidOf(scene, neither)->getFluidValue(p), 1.0);
    EXPECT_EQ(fluidOf(scene, neither)->getFluidValue(TracePoint(7, 7, 7)), 1.0);
    float lo, hi;
    fluidOf(scene, neither)->getFluidValueRange(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
    // Black even with both inputs connected.
    EXPECT_EQ(fluidOf(scene, both)->getFluidColor(p), Color(0, 0, 0));
}

}  // namespace
