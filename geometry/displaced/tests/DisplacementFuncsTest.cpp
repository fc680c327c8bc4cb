// The displaced-mesh instance base: edge rates, local displacement (static, moving and on
// smoothed surfaces), clamping, the face-frame conversion of vector displacement, smooth
// normals, and that queries allocate nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "DisplacementScene.h"
#include "framework/plugin/Allocation.h"
#include "geometry/displaced/SurfacePointProvider.h"
#include "geometry/mesh/tests/VectorExpect.h"

using namespace QUtils;
using disptest::DisplacementScene;
using meshtest::expectNear;

namespace {

// View-dependent rates: the segment's chord at unit distance along the nearer end's distance to
// the camera, in pixels (field of view 0.6 over 800 pixels), over the edge length; the values
// are the formula evaluated in double precision by an independent script.
TEST(EdgeRate, WorldAndViewDependentCases) {
    StandInRenderer renderer;
    // The camera sits exactly on the point (0.5, -2, 1) that two rows use as an end. The
    // coordinates are exact in float too, so the distance is a true zero there, and the expected
    // rate is 1.
    renderer.frame.cameraPos = TracePoint(0.5, -2.0, 1.0);
    renderer.frame.fov = 0.6f;
    renderer.frame.imgWidth = 800;
    struct Case {
        Vector a, b;
        int viewDep;
        float edge;
        int maxSubdivs;
        double expected;
    } cases[] = {
        {{0, 0, 0}, {10, 0, 0}, 0, 4.0f, 256, 2.5},
        {{0, 0, 0}, {3, 0, 0}, 0, 4.0f, 256, 1.0},
        {{0, 0, 0}, {10, 0, 0}, 0, 4.0f, 2, 2.0},
        {{0.5f, -2.0f, 1.0f}, {0.5f, -2.0f, 1.0f}, 1, 4.0f, 0, 1.0},  // at the camera
        {{0.5f, -2.0f, 1.0f}, {3.0f, 1.0f, 1.0f}, 1, 4.0f, 0, 1.0},   // one end at the camera
        {{1, 0, 10}, {-1, 0, 10}, 1, 4.0f, 256, 72.20404814318431},
        {{1, 0, 10}, {-1, 0.3f, 12}, 1, 2.5f, 16, 16.0},         // clamped by max_subdivs
        {{1, 0, 1000}, {1.001f, 0, 1000}, 1, 4.0f, 256, 1.0},    // below one pixel
        {{-3, 7, 5}, {2, 4, -6}, 1, 1.0f, 2147483647, 1777.1409238158135},
    };
    for (const Case& c : cases) {
        // The sixth row traced: the nearer end is a, at distance sqrt(0.25 + 4 + 81) = 9.2331. The
        // chord is 2 / 9.2331 = 0.21661, that is 0.21661 * 800 / 0.6 = 288.82 pixels, and an edge
        // of 4 pixels gives 72.204. Without view dependence the first row is just 10 / 4 = 2.5.
        // The tolerance is relative because the rates run from 1 to about 1777.
        EXPECT_NEAR(BaseDisplacedMeshInstance::computeEdgeRate(c.a, c.b, &renderer, c.viewDep, c.edge, c.maxSubdivs),
                    c.expected, c.expected * 1e-5)
            << c.a.x << " " << c.b.x;
    }
}

// Holds a square of two faces and three textures, all made by the scene. The tests keep one order:
// plugin parameters first, then scene.begin(), then the instance and its settings.
class DisplacementFuncs : public ::testing::Test {
protected:
    void SetUp() override {
        mesh = scene.square();
        constColor = scene.texture("TexDispConstColor");
        constFloat = scene.texture("TexDispConstFloat");
        linear = scene.texture("TexDispLinear");
    }
    // Opens the clamp so that tests about other things read the unclamped value; the largest
    // height expected under it is 20.75, in the moving test.
    void wideBounds(disptest::TestInstance* inst) {
        inst->settings.minDisplacement = Vector(-100, -100, -100);
        inst->settings.maxDisplacement = Vector(100, 100, 100);
    }

    DisplacementScene scene;
    Plugin* mesh = nullptr;
    Plugin* constColor = nullptr;
    Plugin* constFloat = nullptr;
    Plugin* linear = nullptr;
};

// Results are in the face frame: x and y count along the edges e1 and e2, z along the normal.
// Scalar rows give value * amount + shift, as in 0.5 * 2 + 0.1 = 1.1, and a colour counts by its
// mean: (0.2 + 0.4 + 0.9) / 3 * 3 = 1.5. Without a texture the shift alone comes back, unclamped
// even though both bounds are zero. In vector rows red and green are centred on 0.5 and blue is
// not: 0.8 * 2 + 0.1 = 1.7.
TEST_F(DisplacementFuncs, LocalDisplacementTable) {
    struct Case {
        const char* name;
        int texture;  // 0 none, 1 colour, 2 float, 3 both
        AColor color;
        float value;
        float amount, shift;
        int vector;
        int face;
        float u, v;
        Vector lo, hi;
        // The last row shows that the clamp comes before the change to the face frame. Red 1
        // becomes (1 - 0.5) * 2 = 1 along u, the bound cuts it to 0.5, and 0.5 * (e1 - e2) is
        // (0.5, -0.5, 0). Clamping afterwards would give (0.5, -1, 0).
        Vector expected;
    } cases[] = {
        {"no texture", 0, {}, 0, 5.0f, 0.3f, 0, 0, 0.2f, 0.1f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0.3f}},
        {"no texture, vector", 0, {}, 0, 5.0f, -0.4f, 1, 1, 0.2f, 0.1f, {0, 0, 0}, {0, 0, 0}, {0, 0, -0.4f}},
        {"float", 2, {}, 0.5f, 2.0f, 0.1f, 0, 0, 0.3f, 0.3f, {-9, -9, -9}, {9, 9, 9}, {0, 0, 1.1f}},
        {"colour intensity", 1, {0.2f, 0.4f, 0.9f, 1}, 0, 3.0f, 0.0f, 0, 1, 0.3f, 0.3f, {-9, -9, -9}, {9, 9, 9},
         {0, 0, 1.5f}},
        {"colour before float", 3, {0.3f, 0.3f, 0.3f, 1}, 0.9f, 1.0f, 0.0f, 0, 0, 0.3f, 0.3f, {-9, -9, -9},
         {9, 9, 9}, {0, 0, 0.3f}},
        {"equal to upper bound", 2, {}, 0.5f, 2.0f, 0.1f, 0, 0, 0.3f, 0.3f, {-9, -9, -9}, {9, 9, 1.1f}, {0, 0, 1.1f}},
        {"equal to lower bound", 2, {}, 0.5f, 2.0f, 0.1f, 0, 0, 0.3f, 0.3f, {-9, -9, 1.1f}, {9, 9, 9}, {0, 0, 1.1f}},
        {"above upper bound", 2, {}, 0.5f, 2.0f, 0.1f, 0, 0, 0.3f, 0.3f, {-9, -9, -9}, {9, 9, 0.7f}, {0, 0, 0.7f}},
        {"below lower bound", 2, {}, -0.5f, 2.0f, 0.1f, 0, 0, 0.3f, 0.3f, {-9, -9, -0.2f}, {9, 9, 9}, {0, 0, -0.2f}},
        {"vector (0.5, 0.5, c)", 1, {0.5f, 0.5f, 0.8f, 1}, 0, 2.0f, 0.1f, 1, 0, 0.3f, 0.2f, {-9, -9, -9}, {9, 9, 9},
         {0, 0, 1.7f}},
        // (1, 0.5, 0) points along u = world x; on face (0, 2, 3) x = e1 - e2.
        {"vector to face frame", 1, {1.0f, 0.5f, 0.0f, 1}, 0, 1.0f, 0.0f, 1, 1, 0.2f, 0.3f, {-9, -9, -9}, {9, 9, 9},
         {1, -1, 0}},
        {"vector clamped per axis", 1, {1.0f, 0.5f, 0.0f, 1}, 0, 1.0f, 0.0f, 1, 1, 0.2f, 0.3f, {-9, -9, -9},
         {0.5f, 9, 9}, {0.5f, -0.5f, 0}},
    };
    for (const Case& c : cases) {
        scene.host.setParam(constColor, "color", ParamItem::fromAColor(c.color));
        scene.host.setParam(constFloat, "value", ParamItem::fromFloat(c.value));
        scene.begin();
        auto* inst = scene.instance(mesh);
        DisplacementSettings& s = inst->settings;
        // Bit 0 binds the colour texture and bit 1 the float one. A clear bit only skips the
        // assignment, so the rows rely on instance() returning settings with no texture bound.
        if (c.texture & 1) s.displacement_tex_color = scene.colorOf(constColor);
        if (c.texture & 2) s.displacement_tex_float = scene.floatOf(constFloat);
        s.displacement_amount = c.amount;
        s.displacement_shift = c.shift;
        s.vector_displacement = c.vector;
        s.map_channel = 1;
        s.minDisplacement = c.lo;
        s.maxDisplacement = c.hi;
        Vector d;
        inst->getDisplacement(d, 0, c.face, c.u, c.v, Vector());
        SCOPED_TRACE(c.name);
        expectNear(d, c.expected, 1e-5f);
        // A moving query on a one-sample instance answers the same.
        Vector m;
        inst->getDisplacement(m, 0, c.face, c.u, c.v, Vector(), 0.5f);
        expectNear(m, c.expected, 1e-5f);
    }
}

TEST_F(DisplacementFuncs, SingularChannelFrameFallsBackToNormalAndLogsOnce) {
    // Every UVW corner the same point: the channel frame has no inverse.
    Plugin* flat = scene.mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 2}, {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}});
    // Red and green would push sideways in an invertible frame. Here they are dropped and blue
    // alone counts, 0.25 * 2 = 0.5, which is exact in float and so can be compared with plain
    // equality.
    scene.host.setParam(constColor, "color", ParamItem::fromAColor(AColor(1.0f, 0.0f, 0.25f, 1)));
    scene.begin();
    auto* inst = scene.instance(flat);
    wideBounds(inst);
    inst->settings.displacement_tex_color = scene.colorOf(constColor);
    inst->settings.displacement_amount = 2.0f;
    inst->settings.vector_displacement = 1;
    inst->settings.map_channel = 1;
    scene.renderer().log.clearMessages();
    for (int i = 0; i < 3; ++i) {
        Vector d;
        inst->getDisplacement(d, 0, 0, 0.25f, 0.25f, Vector());
        EXPECT_EQ(d, Vector(0.0f, 0.0f, 0.5f));
    }
    int warnings = 0;
    for (const auto& m : scene.renderer().log.getMessages())
        if (m.text == "Displacement: singular face or map channel frame; vector displacement falls back to the normal "
                      "direction")
            ++warnings;
    EXPECT_EQ(warnings, 1);
}

TEST_F(DisplacementFuncs, MovingQueriesPickTheIntervalOfTheTime) {
    // World x of the shaded point through three samples moved by 0, 10 and 20 along x.
    scene.host.setParam(linear, "channel", ParamItem::fromInt(-1));
    scene.begin();
    // Three samples make two intervals that meet at time 0.5. At time 0.25 the mesh is halfway
    // from 0 to 10, so the expected height is 5 + 0.75 = 5.75.
    auto* inst = scene.instance(mesh, {disptest::translation(0, 0, 0), disptest::translation(10, 0, 0),
                                       disptest::translation(20, 0, 0)});
    wideBounds(inst);
    inst->settings.displacement_tex_color = scene.colorOf(linear);
    inst->settings.displacement_amount = 1.0f;
    const float u = 0.25f, v = 0.5f;  // face 0: object x = u + v
    for (float time : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        Vector d;
        inst->getDisplacement(d, 0, 0, u, v, Vector(), time);
        EXPECT_NEAR(d.z, 20.0f * time + u + v, 1e-4f) << time;
    }
    // Normals: samples scaled by 1, 2 and 4 scale the normal by 1, 4 and 16.
    auto* scaled = scene.instance(mesh, {TraceTransform(1), TraceTransform(Matrix(2.0f), TracePoint()),
                                         TraceTransform(Matrix(4.0f), TracePoint())});
    Vector n0;
    scaled->getNormal(n0, 0, 0, u, v);
    // With a zero normal the comparisons below would hold whatever the factor.
    ASSERT_GT(n0.z, 0.0f);
    const struct {
        float time, factor;
    } normals[] = {{0.0f, 1.0f}, {0.25f, 2.5f}, {0.5f, 4.0f}, {0.75f, 10.0f}, {1.0f, 16.0f}};
    // Between samples the two normals are blended: (1 + 4) / 2 = 2.5 at time 0.25 and (4 + 16) / 2
    // = 10 at 0.75. Blending the vertices first would scale them by 1.5 and 3 and give 2.25 and 9.
    for (const auto& c : normals) {
        Vector n;
        scaled->getNormal(n, 0, 0, u, v, c.time);
        expectNear(n, n0 * c.factor, 1e-4f);
    }
}

// Answers one fixed UVW point with the identity frame.
class FixedPointProvider : public SurfacePointProvider {
public:
    // Ignores the face, the weights and the channel, so a height computed from (0.25, 0.75) shows
    // that the provider was used.
    void getSurfacePoint(Vector& uvw, Vector frame[3], int, const float*, int channel, BitSet*, int) override {
        uvw = Vector(0.25f, 0.75f, 0.0f);
        frame[0] = Vector(1, 0, 0);
        frame[1] = Vector(0, 1, 0);
        frame[2] = Vector(0, 0, 1);
        ++calls;
    }
    int calls = 0;
};

TEST_F(DisplacementFuncs, SmoothedQueriesReadTheProvidersPoint) {
    // The unequal gradient tells u from v. The provider's point gives 0.25 + 2 * 0.75 = 1.75 and
    // the mesh's own gives 0.5 + 2 * 0.25 = 1, so the two sources can't be confused.
    scene.host.setParam(linear, "gradient", ParamItem::fromVector(Vector(1, 2, 0)));
    scene.begin();
    auto* inst = scene.instance(mesh);
    wideBounds(inst);
    inst->settings.displacement_tex_color = scene.colorOf(linear);
    inst->settings.displacement_amount = 1.0f;
    FixedPointProvider provider;
    const float bary[3] = {0.5f, 0.25f, 0.25f};
    Vector d;
    inst->getDisplacement(d, 0, 0, bary, 0, &provider);
    EXPECT_NEAR(d.z, 0.25f + 2.0f * 0.75f, 1e-5f);
    EXPECT_GE(provider.calls, 1);
    // Without a provider the mesh's own channel answers: face 0 at these weights is (0.5, 0.25).
    inst->getDisplacement(d, 0, 0, bary, 0, nullptr);
    EXPECT_NEAR(d.z, 0.5f + 2.0f * 0.25f, 1e-5f);
}

// Kept per thread, so allocations made meanwhile on other threads don't count. The hook receives
// only a size, so the count can't live in the fixture.
thread_local long long tAllocations = 0;
void* countingAllocate(size_t size) {
    ++tAllocations;
    return std::malloc(size);
}

TEST_F(DisplacementFuncs, QueriesAllocateNothing) {
    scene.host.setParam(constColor, "color", ParamItem::fromAColor(AColor(0.6f, 0.5f, 0.4f, 1)));
    scene.begin();
    auto* inst = scene.instance(mesh, {disptest::translation(0, 0, 0), disptest::translation(1, 0, 0)});
    wideBounds(inst);
    inst->settings.displacement_tex_color = scene.colorOf(constColor);
    inst->settings.displacement_amount = 1.0f;
    inst->settings.vector_displacement = 1;
    inst->settings.map_channel = 1;
    Vector d;
    const float bary[3] = {0.2f, 0.3f, 0.5f};
    inst->getDisplacement(d, 0, 0, 0.2f, 0.3f, Vector());  // first use builds the mesh's derived data
    inst->getDisplacement(d, 0, 0, 0.2f, 0.3f, Vector(), 0.5f);
    // The three forms of getDisplacement have each run once before counting starts. getNormal and
    // face 1 have not, so their first use in the loop must not allocate either.
    inst->getDisplacement(d, 0, 0, bary, 0, nullptr);
    // There must be no early exit between here and the restore: an ASSERT that returned would
    // leave the counting hook installed for later tests.
    RawAllocationHook previous = setRawAllocationHook(countingAllocate);
    const long long before = tAllocations;
    for (int i = 0; i < 50; ++i) {
        inst->getDisplacement(d, 0, i % 2, 0.2f, 0.3f, Vector());
        inst->getDisplacement(d, 0, i % 2, 0.2f, 0.3f, Vector(), 0.02f * float(i));
        inst->getDisplacement(d, 0, i % 2, bary, 0, nullptr);
        inst->getNormal(d, 0, i % 2, 0.2f, 0.3f, 0.5f);
    }
    const long long made = tAllocations - before;
    setRawAllocationHook(previous);
    EXPECT_EQ(made, 0);
}

TEST_F(DisplacementFuncs, ProgressAndAbortReachTheRenderersLog) {
    scene.begin();
    auto* inst = scene.instance(mesh);
    EXPECT_EQ(inst->isAborted(), 0);
    inst->beginProgress("Presampling displacement...");
    EXPECT_EQ(scene.renderer().log.getText(), "Presampling displacement...");
    inst->endProgress();
    EXPECT_EQ(scene.renderer().log.getText(), "");
    scene.renderer().log.requestAbort();
    EXPECT_NE(inst->isAborted(), 0);
    // The abort request has not been withdrawn at this point. Once clearGeometry() drops the
    // renderer pointer the instance can no longer see it, so isAborted() goes back to 0.
    inst->clearGeometry(&scene.renderer());
    EXPECT_EQ(inst->renderer, nullptr);
    EXPECT_EQ(inst->isAborted(), 0);  // no renderer, no progress object
}

}  // namespace
