// Displacement shading: the bumped normal of displaced hits, the shade data of smoothed and 2D
// sampled surfaces, the interface identities they report, box-face normals, and the core's
// automatic bump and context release that they rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "DisplacementScene.h"
#include "geometry/displaced/DisplacedShadeData.h"
#include "geometry/displaced/DisplacementShaders.h"
#include "geometry/displaced/GeometryUtils.h"
#include "geometry/mesh/tests/VectorExpect.h"
#include "qutils/AutoBump.h"

using namespace QUtils;
using disptest::DisplacementScene;
using meshtest::expectNear;

namespace {

// Each test starts from the same hand-filled hit and gets its own copy, so it may change rc and
// settings freely. The tests construct a shader on the settings, call shade(rc), then check both
// the shader's result and the derivatives written back into rc.
class NormalShader : public ::testing::Test {
protected:
    void SetUp() override {
        constColor = scene.texture("TexDispConstColor");
        linear = scene.texture("TexDispLinear");
        scene.host.setParam(constColor, "color", ParamItem::fromAColor(AColor(0.7f, 0.7f, 0.7f, 1)));
        scene.host.setParam(linear, "channel", ParamItem::fromInt(-1));  // value = world x
        // Both texture parameters have to be set before this call, because begin() is what caches
        // them for shading.
        scene.begin();
        rc.frameData = &scene.renderer().frame;
        rc.hitDistance = 10.0;
        rc.shadePoint = TracePoint(0.5, 0.25, 0.0);
        rc.shadePointF = rc.shadePoint.toVector();
        // The tangents have lengths 3 and 0.5 and the normal has length 2. The expected
        // derivatives are still exactly one footprint long, so tangent length must not leak into
        // them, while the normal's length must survive.
        rc.surfaceTangent1 = Vector(3, 0, 0);
        rc.surfaceTangent2 = Vector(0, 0.5f, 0);
        rc.bumpedNormal = Vector(0, 0, 2);
    }
    // hit distance x field of view / image width
    float footprint() const { return float(rc.hitDistance) * rc.frameData->fov / float(rc.frameData->imgWidth); }

    // Declared before rc so that it is destroyed after it: rc.frameData points into this scene's
    // renderer.
    DisplacementScene scene;
    Plugin* constColor = nullptr;
    Plugin* linear = nullptr;
    QuilContext rc;
    DisplacementSettings settings;
};

TEST_F(NormalShader, WithoutTextureOrBumpTheNormalStays) {
    settings.displacement_amount = 3.0f;
    DisplacementNormalShader none(&settings, 0, 0, 0.0f);
    none.shade(rc);
    // Compared exactly: with nothing to bump, the normal must pass through without even being
    // rescaled, although the amount is 3.
    EXPECT_EQ(none.result, Vector(0, 0, 2));
    // The footprint in the tangent plane, one pixel wide; no direction differentials.
    expectNear(rc.dPdx, Vector(footprint(), 0, 0), 1e-7f);
    expectNear(rc.dPdy, Vector(0, footprint(), 0), 1e-7f);
    EXPECT_EQ(rc.dDdx, Vector());
    EXPECT_EQ(rc.dDdy, Vector());

    settings.displacement_tex_color = scene.colorOf(constColor);
    DisplacementNormalShader flat(&settings, 1, 2, 0.5f);
    flat.shade(rc);
    EXPECT_EQ(flat.result, Vector(0, 0, 2));
}

TEST_F(NormalShader, BumpTiltsAwayFromRisingValuesAndKeepsLength) {
    // Value rises along x by 1 per unit: bump (0, -1, 0) = (1, 0, 0) x n; times -amount and
    // crossed with N = (0, 0, 2): N' = (-2 a, 0, 2), scaled to length 2.
    for (float amount : {1.0f, 0.5f}) {
        settings.displacement_tex_color = scene.colorOf(linear);
        settings.displacement_amount = amount;
        DisplacementNormalShader shader(&settings, 0, 0, 0.0f);
        // The same rc serves both amounts, so shade must leave rc.bumpedNormal alone; a tilted
        // normal written back would spoil the second pass.
        shader.shade(rc);
        // For amount 1, len is sqrt(8) = 2.828 and the expected normal is (-1.414, 0, 1.414). For
        // amount 0.5, len is sqrt(5) = 2.236 and it is (-0.894, 0, 1.789).
        const float len = std::sqrt(4.0f * amount * amount + 4.0f);
        expectNear(shader.result, Vector(-2.0f * amount * 2.0f / len, 0.0f, 2.0f * 2.0f / len), 1e-3f);
        EXPECT_NEAR(shader.result.length(), 2.0f, 1e-5f);
    }
}

TEST_F(NormalShader, TangentAlongTheNormalIsStoredAsZero) {
    // Removing the normal part as T - N (T.N) cancels only for a unit N: 5 - 1 x 5 = 0, whereas a
    // normal of length 2 would leave 5 - 2 x 10 = -15.
    rc.bumpedNormal = Vector(0, 0, 1);  // as setRayResult leaves it: unit length
    rc.surfaceTangent1 = Vector(0, 0, 5);
    DisplacementNormalShader shader(&settings, 0, 0, 0.0f);
    shader.shade(rc);
    // Nothing of this tangent lies in the tangent plane, so there is no direction to scale to a
    // pixel; the result must be zero rather than a NaN. The other tangent is unaffected.
    EXPECT_EQ(rc.dPdx, Vector());
    expectNear(rc.dPdy, Vector(0, footprint(), 0), 1e-7f);
}

TEST_F(NormalShader, DisplacementShaderFiltersOverOnePixel) {
    settings.displacement_tex_color = scene.colorOf(constColor);
    settings.displacement_amount = 2.0f;
    DisplacementMeshShader shader(&settings);
    shader.shade(rc);
    // Scalar mode moves along z by value times amount: 0.7 x 2 = 1.4.
    expectNear(shader.result, Vector(0, 0, 1.4f), 1e-6f);
    expectNear(rc.surfaceDeriv1, Vector(footprint(), 0, 0), 1e-7f);
    expectNear(rc.surfaceDeriv2, Vector(0, footprint(), 0), 1e-7f);
    // Changed after the shader was built: the shader has to read the settings through its pointer
    // at each shade, not copy them.
    settings.vector_displacement = 1;
    shader.shade(rc);
    // The expected x and y match a value centred on 0.5, (2 x 0.7 - 1) x 2 = 0.8, while z keeps
    // the plain 0.7 x 2 = 1.4.
    expectNear(shader.result, Vector(0.8f, 0.8f, 1.4f), 1e-6f);
}

TEST_F(NormalShader, AutoBumpOfAConstantIsZeroAndTheContextIsRestored) {
    const uint32_t stamp = rc.shadeStamp;
    EXPECT_EQ(getAutoBump(rc, scene.colorOf(constColor), 0), Vector());
    EXPECT_EQ(rc.shadePoint, TracePoint(0.5, 0.25, 0.0));
    // The shading point comes back exactly but the stamp does not, so callers must not expect it
    // to be unchanged after a bump.
    EXPECT_NE(rc.shadeStamp, stamp);
    rc.dPdx = Vector(0.1f, 0, 0);
    rc.dPdy = Vector(0, 0.1f, 0);
    // The slope is per unit of distance, not per step: a rise of 0.1 over a step of 0.1 gives 1.
    // The normal's length of 2 does not scale the bump either.
    expectNear(getAutoBump(rc, scene.colorOf(linear), 0), Vector(0, -1, 0), 1e-3f);
    EXPECT_EQ(getAutoBump(rc, static_cast<TextureInterface*>(nullptr), 0), Vector());
}

TEST(ContextRelease, OwnContextOnlyDropsTheShadingPoint) {
    QuilContext rc;
    rc.threadIndex = 3;
    rc.hitDistance = 4.0;
    rc.faceIndex = 9;
    rc.surfaceTangent1 = Vector(1, 2, 3);
    // Releasing a context into itself clears the hit's distance, face and tangents but keeps the
    // thread index, so hit values must be read before this call.
    rc.releaseContext(&rc);
    EXPECT_EQ(rc.threadIndex, 3);
    EXPECT_EQ(rc.hitDistance, 0.0);
    EXPECT_EQ(rc.faceIndex, 0);
    EXPECT_EQ(rc.surfaceTangent1, Vector());
    // setRayResult takes the distance and the triangle's edges as tangents.
    IntersectionData hit;
    hit.distance = 2.5;
    hit.edge1 = Vector(1, 0, 0);
    hit.edge2 = Vector(0, 2, 0);
    rc.setRayResult(hit, 1);
    EXPECT_EQ(rc.hitDistance, 2.5);
    EXPECT_EQ(rc.surfaceTangent2, Vector(0, 2, 0));
}

TEST(SimpleMappedSurfaceTest, PlainUVForEveryChannel) {
    SimpleMappedSurface surface(0.25f, 0.75f);
    QuilContext rc;
    EXPECT_NE(surface.getInterface(ShadeIDs::MappedSurface), nullptr);
    for (InterfaceID other : {ShadeIDs::SurfaceInfo, ShadeIDs::DefaultShadeData, ShadeIDs::BSDF,
                              ShadeIDs::LightList, InterfaceIDs::QuilPlugin})
        EXPECT_EQ(surface.getInterface(other), nullptr) << other;
    // The channel is ignored, even a negative one: the matrix stays the identity and the UV pair
    // goes into the offset with a third coordinate of 0.
    for (int channel : {0, 1, 7, -1}) {
        EXPECT_EQ(surface.getUVW(rc, channel), Vector(0.25f, 0.75f, 0.0f));
        const Transform t = surface.getUVWTransform(rc, channel);
        EXPECT_EQ(t.m, Matrix(1.0f));
        EXPECT_EQ(t.offs, Vector(0.25f, 0.75f, 0.0f));
    }
}

TEST(InterfaceIdentities, IDsAndNames) {
    DisplacementScene scene;
    Plugin* mesh = scene.square();
    Plugin* tex = scene.texture("TexDispConstColor");
    scene.begin();
    auto* inst = scene.instance(mesh);
    BaseSmoothedMeshShadeData<0> shadeData(0, inst, nullptr);
    // The IDs and names are written out as literals, so renumbering or renaming one fails here
    // instead of being compared with itself.
    struct Case {
        PluginInterface* iface;
        InterfaceID id;
        const char* name;
    } cases[] = {
        {shadeData.getInterface(0x77780010), 0x77780010, "EXT_MAPPED_SURFACE"},
        {inst->getInterface(0x2007070102ULL), 0x2007070102ULL, "EXT_INVERT_MAPPING"},
        {static_cast<BSDFInterface*>(&shadeData), 0x77770020, "EXT_BSDF"},
        {shadeData.getInterface(0x7792B1E4), 0x7792B1E4, "EXT_LIGHT_LIST"},
        {tex->getInterface(0x7776FFFF), 0x7776FFFF, "EXT_QUIL_PLUGIN"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.iface, nullptr) << c.name;
        EXPECT_EQ(c.iface->getInterfaceID(), c.id) << c.name;
        EXPECT_EQ(std::string(c.iface->getInterfaceName()), c.name);
    }
    // A channel the mesh lacks gives the identity frame at UVW 0.
    QuilContext rc;
    // The square is built with map channel 1 only, so channel 7 is absent.
    const Transform t = shadeData.getUVWTransform(rc, 7);
    EXPECT_EQ(t.m, Matrix(1.0f));
    EXPECT_EQ(t.offs, Vector());
    BaseDisplacedMeshShadeInstance<0> still(0, inst);
    // The instance was compiled with the default single transform, so there is no motion to derive
    // a velocity from.
    EXPECT_EQ(still.getVelocity(rc), Vector());
}

TEST(BoxFaceNormals, SixAxesAndZeroOtherwise) {
    const Vector expected[] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    RayRecord lanes[2];
    // Faces run in pairs per axis, negative side first: face 3 is axis 1, positive side, (0, 1,
    // 0). The loop goes one past each end, so -1 and 6 must give the zero vector.
    for (int face = -1; face <= 6; ++face) {
        const Vector want = face >= 0 && face < 6 ? expected[face] : Vector();
        // Only lane 1 follows the loop, so the overload taking a lane index fails if it reads lane
        // 0 instead.
        lanes[1].faceIndex = face;
        EXPECT_EQ(boxFaceNormal(face), want) << face;
        EXPECT_EQ(boxFaceNormal(lanes[1]), want) << face;
        EXPECT_EQ(boxFaceNormal(lanes, 1), want) << face;
    }
    // The float transform widened keeps its offset exactly.
    const Transform t(Matrix(2.0f), Vector(0.1f, -3.3f, 1e-7f));
    const TraceTransform wide(t);
    // The expected value is the float widened, about 0.1000000015; the double literal 0.1 would
    // not compare equal.
    EXPECT_EQ(wide.offs.x, double(0.1f));
    EXPECT_EQ(wide.offs.y, double(-3.3f));
    EXPECT_EQ(wide.offs.z, double(1e-7f));
    EXPECT_EQ(wide.m, t.m);
}

}  // namespace
