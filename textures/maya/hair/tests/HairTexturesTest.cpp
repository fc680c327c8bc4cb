// The hair colour, incandescence and transparency textures on GeomMayaHair strands, and the fur
// sampler's output on GeomHair fur, against what the hits' shade data tell; elsewhere transparent
// black and 0.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/hair/FurRandom.h"
#include "geometry/hair/FurSamplingInterface.h"
#include "geometry/hair/MayaHairDataInterface.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/StaticGeometry.h"
#include "qutils/TextureInterfaces.h"

using namespace QUtils;

namespace {

// Owns the host, the compiled instances and the last hit of one test. The order of use is: create
// plug-ins and set their parameters, begin(), compile(), then hit() and texture lookups through
// rc().
class HairTextureScene {
public:
    HairTextureScene() {
        // EXPECT rather than ASSERT, since a fatal gtest assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomHair.so"), nullptr);
        EXPECT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so"), nullptr);
        EXPECT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexMaya.so"), nullptr);
    }
    ~HairTextureScene() {
        // Each instance goes back to the source that made it, and its geometry is cleared first.
        // This runs before the frame and render are ended, and while the host member is still
        // alive.
        for (auto& [source, inst] : instances) {
            inst->clearGeometry(&host.getRenderer());
            source->deleteInstance(inst);
        }
        // A test that stops at a failed ASSERT before begin() has no frame or render to end.
        if (begun) {
            host.frameEnd();
            host.renderEnd();
        }
    }
    void begin() {
        host.renderBegin();
        host.frameBegin(0.0);
        begun = true;
    }
    void compile(Plugin* geometry) {
        auto* source = static_cast<StaticGeomSourceInterface*>(geometry->getInterface(InterfaceIDs::StaticGeomSource));
        // A failed ASSERT here leaves only compile(), not the calling test.
        ASSERT_NE(source, nullptr);
        QuilStaticGeometry* inst = source->newInstance(nullptr, nullptr, 0, nullptr, nullptr, TraceTransform(1), 0, nullptr, 1);
        ASSERT_NE(inst, nullptr);
        // Recorded before compiling, so the destructor clears and deletes the instance in any
        // case.
        instances.emplace_back(source, inst);
        const TraceTransform identity(1);
        const double time = 0.0;
        inst->compileGeometry(&host.getRenderer(), &identity, &time, 1);
    }
    // Traces the ray and makes its hit (kept by the scene) the context's shading point.
    bool hit(const TracePoint& origin, const Vector& dir) {
        RayRecord ray;
        ray.origin = origin;
        ray.dir = dir;
        // On a miss the context is left untouched, so callers wrap the call in ASSERT_TRUE before
        // they read rc().
        if (!host.getRenderer().collector.intersect(ray, lastHit)) return false;
        rc().setRayResult(lastHit, 1);
        return true;
    }
    // The fur test takes this reference once, before its loop, and reads each new hit through it.
    QuilContext& rc() { return *host.getRenderer().getShadeContext(0); }

    SceneHost host;

private:
    // A member, not a local, so the hit outlives the hit() call that found it.
    IntersectionData lastHit;
    bool begun = false;
    std::vector<std::pair<StaticGeomSourceInterface*, QuilStaticGeometry*>> instances;
};

TEST(MayaHairTextures, BlendedStrandColoursOnHairAndTransparentBlackElsewhere) {
    HairTextureScene scene;
    // One strand (0,0,0) -> (1,0,0) -> (1,1,0); vertex i has colour (i/10, 1 - i/10, 0.5) and
    // incandescence (0, 0, i); opacity 0.3.
    Plugin* hair = scene.host.createPlugin("GeomMayaHair");
    scene.host.setParam(hair, "num_hair_vertices", ParamItem::intList({3}));
    scene.host.setParam(hair, "hair_vertices", ParamItem::vectorList({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    scene.host.setParam(hair, "widths", ParamItem::floatList({0.1f, 0.1f, 0.1f}));
    scene.host.setParam(hair, "colors", ParamItem::colorList({{0, 1, 0.5f}, {0.1f, 0.9f, 0.5f}, {0.2f, 0.8f, 0.5f}}));
    scene.host.setParam(hair, "incandescence", ParamItem::colorList({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}));
    scene.host.setParam(hair, "opacity", ParamItem::fromFloat(0.3f));
    TextureInterface* color = colorTextureOf(scene.host.createPlugin("TexMayaHairColor"));
    TextureInterface* glow = colorTextureOf(scene.host.createPlugin("TexMayaHairIncandescence"));
    TextureInterface* transparency = colorTextureOf(scene.host.createPlugin("TexMayaHairTransparency"));
    ASSERT_TRUE(color && glow && transparency);
    scene.begin();
    scene.compile(hair);

    // Halfway along the second segment (vertices 1 and 2).
    ASSERT_TRUE(scene.hit(TracePoint(1.0, 0.5, -5.0), Vector(0, 0, 1)));
    QuilContext& rc = scene.rc();
    const AColor c = color->getTexColor(rc), g = glow->getTexColor(rc), t = transparency->getTexColor(rc);
    // The ray meets the segment from (1,0,0) to (1,1,0) at y = 0.5, so both end vertices weigh one
    // half: red (0.1 + 0.2) / 2 = 0.15, green (0.9 + 0.8) / 2 = 0.85.
    EXPECT_NEAR(c.color.r, 0.15f, 1e-5f);
    EXPECT_NEAR(c.color.g, 0.85f, 1e-5f);
    EXPECT_NEAR(c.color.b, 0.5f, 1e-6f);
    // (1 + 2) / 2 = 1.5, which also shows that the value is not clamped to 1.
    EXPECT_NEAR(g.color.b, 1.5f, 1e-5f);
    // Transparency is the complement of the opacity parameter: 1 - 0.3 = 0.7.
    EXPECT_NEAR(t.color.r, 0.7f, 1e-6f);
    for (const AColor& a : {c, g, t}) EXPECT_EQ(a.alpha, 1.0f);
    // The same as the shade data tells.
    auto* data = static_cast<QuilMayaHairDataInterface*>(
        PluginBase::getInterface(rc.shadeData, QuilMayaHairDataInterface::interfaceID));
    ASSERT_NE(data, nullptr);
    Color expected;
    data->getHairIncandescence(expected, rc);
    // Exact equality holds because the texture calls this same getter on the same hit.
    EXPECT_EQ(g.color, expected);

    // Without shade data no hair interface is found, which stands in for a hit off the hair and
    // takes getTexColor's early return.
    rc.shadeData = nullptr;
    for (TextureInterface* tex : {color, glow, transparency}) {
        EXPECT_EQ(tex->getTexColor(rc), AColor(0, 0, 0, 0));
        AColor lo, hi;
        tex->getTexColorBounds(lo, hi);
        EXPECT_EQ(lo, AColor(0, 0, 0, 1));
        EXPECT_EQ(hi, AColor(1, 1, 1, 1));
    }
}

TEST(TexQuilFurSampler, DistanceAlongTheFurStrandThroughItsOutput) {
    HairTextureScene scene;
    const std::vector<Vector> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    Plugin* mesh = scene.host.createPlugin("GeomStaticMesh");
    scene.host.setParam(mesh, "vertices", ParamItem::vectorList(square));
    // Two triangles that share the diagonal from vertex 0 to vertex 2. Face 1 is (0, 2, 3), hence
    // the three corners used for the root below.
    scene.host.setParam(mesh, "faces", ParamItem::intList({0, 1, 2, 0, 2, 3}));
    Plugin* fur = scene.host.createPlugin("GeomHair");
    scene.host.setParam(fur, "mesh", ParamItem::fromPlugin(mesh));
    Plugin* sampler = scene.host.createPlugin("TexQuilFurSampler");
    // The plug-in is no float texture; its output parameter is.
    EXPECT_EQ(sampler->getInterface(TextureInterfaceIDs::TextureFloat), nullptr);
    auto* params = static_cast<QuilPluginInterface*>(sampler->getInterface(InterfaceIDs::QuilPlugin));
    auto* distance = static_cast<TextureFloatInterface*>(params->getParameterList()->getOutputInterface("distance_along_strand"));
    ASSERT_NE(distance, nullptr);
    EXPECT_EQ(distance->getInterfaceID(), TextureInterfaceIDs::TextureFloat);
    EXPECT_EQ(distance->getPlugin(), nullptr);
    scene.begin();
    scene.compile(fur);

    // Hair 4 of face 1 grows straight up (length 100) from its root, drawn from stream A.
    FurRandom a = FurRandom::streamA(4, 1);
    // The declarators are evaluated left to right, so u1 is the first number of the stream and u2
    // the second; swapping them would move the root.
    const float u1 = a.next(), u2 = a.next();
    // Turns two numbers in [0, 1] into barycentric weights spread evenly over the triangle; they
    // sum to 1. For u1 = 0.5 and u2 = 0.25: b2 = 1 - 0.5 = 0.5, b1 = 0.5 * 0.5 = 0.25, b0 = 0.25.
    const float b2 = 1.0f - std::sqrt(u2), b1 = u1 * (1.0f - b2), b0 = (1.0f - b2) - b1;
    const Vector root = square[0] * b0 + square[2] * b1 + square[3] * b2;
    QuilContext& rc = scene.rc();
    for (double z : {20.0, 50.0}) {
        // The ray starts 0.05 beside the strand at height z and runs along x towards it, so little
        // room is left for another hair to be hit first.
        ASSERT_TRUE(scene.hit(TracePoint(double(root.x) - 0.05, root.y, z), Vector(1, 0, 0))) << z;
        auto* sampling = static_cast<QuilFurSamplingInterface*>(
            PluginBase::getInterface(rc.shadeData, QuilFurSamplingInterface::interfaceID));
        ASSERT_NE(sampling, nullptr);
        EXPECT_EQ(distance->getTexFloat(rc), sampling->getFurSample(rc)) << z;
        // The strand is 100 long and starts at z = 0, so a hit at z = 20 gives about 0.2 and one
        // at z = 50 about 0.5.
        EXPECT_NEAR(distance->getTexFloat(rc), z / 100.0, 1e-3) << z;
    }
    rc.shadeData = nullptr;
    EXPECT_EQ(distance->getTexFloat(rc), 0.0f);
    float lo, hi;
    distance->getTexFloatBounds(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
}

}  // namespace
