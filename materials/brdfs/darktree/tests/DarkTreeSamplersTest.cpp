// The DarkTree material's own samplers at one hit each: the side rule, the mirror's tracing
// decisions, direction and depth-limit result, the self-illumination layer's sides and shadow
// transparency, and the bump wrapper's rotation, point offset and bump-normal channel.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/tests/material/MaterialTestDoubles.h"
#include "materials/brdfs/darktree/BumpBRDFSampler.h"
#include "materials/brdfs/darktree/LightBSDF.h"
#include "materials/brdfs/darktree/MirrorBRDF.h"
#include "qutils/MaterialSettings.h"
#include "qutils/SceneHost.h"

namespace {

using namespace QUtils;

// Compares channel by channel within 1e-5, so a failure shows which channel is off, and what names
// the table row.
void expectColor(const Color& got, const Color& want, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, 1e-5f) << what;
    EXPECT_NEAR(got.g, want.g, 1e-5f) << what;
    EXPECT_NEAR(got.b, want.b, 1e-5f) << what;
}

void expectVector(const Vector& got, const Vector& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

const Color white(1.0f, 1.0f, 1.0f);
const Color black;

// A render thread's context on the plane z = 0 seen from above, with render settings that
// register the reflection channels at 3, 4, 5 and aliases 104 and 131 at 9 and 10.
struct Hit {
    // The ray direction has length 1 and meets the surface normal at a cosine of 0.8, which keeps
    // the expected reflections and frame values below easy to work out by hand.
    Hit() {
        settings.reflectChannels.indices[0] = 3;
        settings.reflectChannels.indices[1] = 4;
        settings.reflectChannels.indices[2] = 5;
        settings.setChannelAlias(104, 9);
        settings.setChannelAlias(131, 10);
        renderer.sequence.addInterface(&settings, 0);
        renderer.setThreadCount(1);
        QuilContext& c = sc();
        c.bumpedNormal = c.geomNormal = Vector(0.0f, 0.0f, 1.0f);
        c.rayDir = Vector(0.0f, 0.6f, -0.8f);
        c.shadePoint = TracePoint(1.0, 2.0, 0.0);
        c.channelWriter = &writer;
    }
    // Takes the settings out of the sequence while both still exist. The members are destroyed
    // only after this body, in reverse order: writer, renderer, settings.
    ~Hit() { renderer.sequence.removeInterface(&settings); }
    QuilContext& sc() { return *renderer.getShadeContext(0); }

    MaterialSettings settings;
    StandInRenderer renderer;
    ListChannelWriter writer;
};

// Runs through both values of the two flags with sides 0, 1 and 2. The fields are set directly,
// without setup, because getBRDF reads nothing but the side word and the flipped flag.
TEST(DarkTreeSideRule, MirrorAndLightAnswerTheSidesOfTheTruthTable) {
    struct Row {
        int singleSided, flipped, side;
        bool answers;
    };
    const Row rows[] = {{0, 0, 0, true},  {0, 0, 1, false}, {0, 0, 2, true},  {0, 1, 0, true},
                        {0, 1, 1, false}, {0, 1, 2, true},  {1, 0, 0, true},  {1, 0, 1, false},
                        {1, 0, 2, false}, {1, 1, 0, false}, {1, 1, 1, true},  {1, 1, 2, true}};
    for (const Row& r : rows) {
        MirrorBRDF mirror;
        mirror.sideWord = r.singleSided;
        mirror.flipped = r.flipped;
        LightBSDF light;
        light.sideWord = r.singleSided;
        light.flipped = r.flipped;
        const std::string what = "w " + std::to_string(r.singleSided) + " f " + std::to_string(r.flipped) + " side " +
                                 std::to_string(r.side);
        EXPECT_EQ(mirror.getBRDF(r.side) != nullptr, r.answers) << what;
        EXPECT_EQ(light.getBRDF(r.side) != nullptr, r.answers) << what;
    }
}

// The first row is a hit that traces; each later row changes inputs from it to reach one decision.
// The cutoff is 0.01 throughout, so transparency 1, which leaves a black reflection of weight 0,
// falls under it.
TEST(DarkTreeMirror, TracingDecisionsAtSetUp) {
    struct Row {
        const char* what;
        Color transparency;
        int depth, transmissionSide, backSideTrace, rayFlags;
        int noTrace;
        Color keptTransparency;
    };
    const Color half(0.5f, 0.5f, 0.5f);
    // The blocked back-side row is the one whose kept transparency differs from the given one: 0.5
    // goes in and white comes out, while the reflect colour stays 0.5.
    const Row rows[] = {
        {"traced", half, 0, 0, 0, 0, 0, half},
        {"transparency 1: cut off", white, 0, 0, 0, 0, 1, white},
        {"depth limit", half, 5, 0, 0, 0, 1, half},
        {"back-side tracing on the transmission side", half, 0, 1, 1, 0, 1, white},
        {"transmission side without back-side tracing", half, 0, 1, 0, 0, 0, half},
        {"GI ray without reflective caustics", half, 0, 0, 0, QuilContext::RAY_GI, 1, half},
    };
    for (const Row& r : rows) {
        Hit h;
        QuilContext& sc = h.sc();
        sc.rayDepth = r.depth;
        sc.transmissionSide = r.transmissionSide;
        sc.rayFlags = r.rayFlags;
        MirrorBRDF m;
        m.setup(sc, white, r.transparency, black, 0.01f, r.backSideTrace, 0, 1, -1);
        EXPECT_EQ(m.noTrace, r.noTrace) << r.what;
        expectColor(m.transparency, r.keptTransparency, r.what);
        expectColor(m.reflectColor, white - r.transparency, r.what);
        // Depth -1 takes the limit from the settings, which is 5 here, so the row with ray depth 5
        // sits exactly on it.
        EXPECT_EQ(m.maxDepth, 5) << r.what;
        int out = 0;
        QuilContext* spawned = m.getNewContext(sc, out, 1);
        // Tracing is switched on in every row, so noTrace alone decides whether a context appears.
        EXPECT_EQ(spawned != nullptr, r.noTrace == 0) << r.what;
        if (spawned) {
            EXPECT_EQ(spawned->spawnValue, MirrorBRDF::reflectionRayFlags) << r.what;
            // The mirror keeps only a pointer to the spawned context and does not release it, so
            // the test hands it back.
            sc.releaseContext(spawned);
        }
    }
}

// The factor 0.25 is reached through the surface properties set on the context. White times (1 -
// 0.5) times 0.25 gives the expected 0.125; without the caustic flag it would stay 0.5.
TEST(DarkTreeMirror, CausticRaysTakeTheWrappersCausticsFactor) {
    Hit h;
    QuilContext& sc = h.sc();
    struct Properties : DefaultQuilSurfaceProperties {
        PluginBase* getPlugin() override { return nullptr; }
    } properties;
    properties.generateCaustics = 0.25f;
    PluginBase surface;
    surface.addInterface(&properties, 0);
    sc.surfaceProperties = &surface;
    sc.rayFlags = QuilContext::RAY_CAUSTICS;
    MirrorBRDF m;
    m.setup(sc, white, Color(0.5f, 0.5f, 0.5f), black, 0.01f, 0, 0, 1, -1);
    expectColor(m.reflectColor, Color(0.125f, 0.125f, 0.125f), "caustic ray");
    // Detaches the properties while both local objects are still alive.
    surface.removeInterface(&properties);
}

TEST(DarkTreeMirror, ReflectsAboutTheShadingNormalUnlessThatCrossesTheSurface) {
    struct Row {
        const char* what;
        Vector normal, reflected;
    };
    // With d = (0, 0.6, -0.8), the first normal has d.n = -1, so r = d + 2n = (0, -0.6, 0.8),
    // which stays above the plane. The second gives (0, -0.6, -0.8), below the plane, so the ray
    // is mirrored about z instead: d + 1.6 z = (0, 0.6, 0.8).
    const Row rows[] = {
        {"shading normal keeps the ray above", Vector(0.0f, -0.6f, 0.8f), Vector(0.0f, -0.6f, 0.8f)},
        {"re-reflected about the geometric normal", Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 0.6f, 0.8f)},
    };
    for (const Row& r : rows) {
        Hit h;
        QuilContext& sc = h.sc();
        sc.bumpedNormal = r.normal;
        MirrorBRDF m;
        // Black transparency leaves the reflect colour fully white, so the cutoff does not stop
        // the ray and a context is spawned.
        m.setup(sc, white, black, black, 0.01f, 0, 0, 1, -1);
        int out = 0;
        QuilContext* spawned = m.getNewContext(sc, out, 1);
        ASSERT_NE(spawned, nullptr) << r.what;
        EXPECT_EQ(m.setupContext(sc, *spawned, 0.5f, 0), 1.0f) << r.what;
        expectVector(spawned->rayDir, r.reflected, r.what);
        // The origin is compared exactly, since the shade point should be passed on without any
        // offset.
        EXPECT_EQ(spawned->rayOrigin, sc.shadePoint) << r.what;
        EXPECT_EQ(spawned->rayStart, 0.0) << r.what;
        sc.releaseContext(spawned);
    }
}

TEST(DarkTreeMirror, DepthLimitReportsTheExitColourAndTheReflectionChannels) {
    Hit h;
    QuilContext& sc = h.sc();
    // Equal to the depth limit, so with tracing on traceForward reports the stored colours itself
    // and does not go to the core's tracing.
    sc.rayDepth = 5;
    MirrorBRDF m;
    m.setup(sc, white, Color(0.5f, 0.5f, 0.5f), Color(0.2f, 0.4f, 0.6f), 0.01f, 0, 0, 1, -1);
    m.traceForward(sc, 1);
    // The reflect colour is 1 x (1 - 0.5) = 0.5, and half of (0.2, 0.4, 0.6) is the expected
    // result.
    expectColor(sc.mtlResult.color, Color(0.1f, 0.2f, 0.3f), "exit colour x reflect colour");
    expectColor(sc.mtlResult.transparency, Color(0.5f, 0.5f, 0.5f), "transparency");
    expectColor(sc.mtlResult.alpha, Color(0.5f, 0.5f, 0.5f), "alpha");
    expectColor(sc.mtlResult.alphaTransparency, Color(0.5f, 0.5f, 0.5f), "fourth colour");
    // The writes follow the order of the channel indices: result at 3, reflect colour at 4, exit
    // colour at 5.
    ASSERT_EQ(h.writer.writes.size(), 3u);
    EXPECT_EQ(h.writer.writes[0].first, 3);
    expectColor(h.writer.writes[0].second, Color(0.1f, 0.2f, 0.3f), "result channel");
    EXPECT_EQ(h.writer.writes[1].first, 4);
    expectColor(h.writer.writes[1].second, Color(0.5f, 0.5f, 0.5f), "reflect colour channel");
    EXPECT_EQ(h.writer.writes[2].first, 5);
    expectColor(h.writer.writes[2].second, Color(0.2f, 0.4f, 0.6f), "exit colour channel");
}

// Needs no setup, because eval reads only the transparency. Both light colours are scaled in
// place, channel by channel: a raw green of 2 times 0.25 becomes 0.5. The returned colour is black
// since the mirror adds no light of its own.
TEST(DarkTreeMirror, PassesLightThroughItsTransparency) {
    MirrorBRDF m;
    m.transparency = Color(0.5f, 0.25f, 1.0f);
    Color light(1.0f, 1.0f, 1.0f), raw(2.0f, 2.0f, 2.0f);
    Hit h;
    expectColor(m.eval(h.sc(), Vector(0.0f, 0.0f, 1.0f), light, raw, 1.0f, 3), black, "eval");
    expectColor(light, Color(0.5f, 0.25f, 1.0f), "light passed");
    expectColor(raw, Color(1.0f, 0.5f, 2.0f), "raw light passed");
}

TEST(DarkTreeLight, BackSideEmissionAndShadowTransparency) {
    struct Row {
        const char* what;
        int backSide, transmissionSide, sideWord, traceEmission;
        Color selfIllumination, traced;
    };
    const Color e(0.3f, 0.2f, 0.1f);
    // The two expected colours depend on different switches once the layer is flipped: the
    // self-illumination needs a side word other than 0, the traced colour needs traceEmission. In
    // the last row the back side and the transmission side cancel out, so neither switch matters.
    const Row rows[] = {
        {"front", 0, 0, 0, 1, e, e},
        {"back side, two-sided word 0: no self-illumination, traced emission kept", 1, 0, 0, 1, black, e},
        {"back side without traced emission", 1, 0, 0, 0, black, black},
        {"back side, single-sided word", 1, 0, 1, 0, e, black},
        {"back side on the transmission side is not flipped", 1, 1, 0, 0, e, e},
    };
    for (const Row& r : rows) {
        Hit h;
        QuilContext& sc = h.sc();
        sc.backSide = r.backSide;
        sc.transmissionSide = r.transmissionSide;
        LightBSDF l;
        l.setup(sc, e, Color(0.5f, 0.5f, 0.5f), r.sideWord, r.traceEmission);
        expectColor(l.getSelfIllumination(sc), r.selfIllumination, r.what);
        l.traceForward(sc, 1);
        expectColor(sc.mtlResult.color, r.traced, r.what);
        expectColor(sc.mtlResult.transparency, Color(0.5f, 0.5f, 0.5f), r.what);
        expectColor(sc.mtlResult.alpha, Color(0.5f, 0.5f, 0.5f), r.what);
        // The channel is written once even when the emission is suppressed; it then receives
        // black, the same colour as the traced result.
        ASSERT_EQ(h.writer.writes.size(), 1u) << r.what;
        EXPECT_EQ(h.writer.writes[0].first, 9) << r.what;
        expectColor(h.writer.writes[0].second, r.traced, r.what);
    }
}

// The same layer is asked twice and only the ray flags change in between. The second answer shows
// that the flag is read at the query and not stored by setup.
TEST(DarkTreeLight, ShadowRaysOfTheSelfIlluminationKindSeeItOpaque) {
    Hit h;
    QuilContext& sc = h.sc();
    LightBSDF l;
    l.setup(sc, white, Color(0.5f, 0.5f, 0.5f), 0, 1);
    expectColor(l.getTransparency(sc), Color(0.5f, 0.5f, 0.5f), "ordinary ray");
    sc.rayFlags = LightBSDF::opaqueShadowFlag;
    expectColor(l.getTransparency(sc), black, "flag 0x1000000");
}

// A BSDF that remembers the normal and point its traceForward saw.
class SeeingBRDF : public BRDFSampler, public BSDFSampler {
public:
    Color eval(const QuilContext&, const Vector&, Color&, Color&, float, int) override { return Color(); }
    void multiplyLight(float) override {}
    // Copies what the context holds during the call, because the wrapper puts the old values back
    // before the test can look.
    void traceForward(QuilContext& sc, int) override {
        normal = sc.bumpedNormal;
        point = sc.shadePoint;
    }
    // Answers side 0 only, so that the wrapper can also be asked for a side without a BRDF.
    BRDFSampler* getBRDF(int side) override { return side == 0 ? this : nullptr; }
    Vector normal;
    TracePoint point;
};

// No BSDF is wrapped here: rotate works from the bump vector and the context alone. For n = (0, 0,
// 1) and v = (0.1, 0, 0), n x v is (0, 0.1, 0), so the sum (0, 0.1, 1) has length sqrt(1.01) and s
// scales it back to 1.
TEST(DarkTreeBump, RotatesTheNormalAndKeepsADegenerateOne) {
    Hit h;
    QuilContext& sc = h.sc();
    BumpBRDFSampler bump;
    bump.setup(nullptr, Vector(0.1f, 0.0f, 0.0f), Vector(), 0);
    const float s = 1.0f / std::sqrt(1.01f);
    expectVector(bump.rotate(sc, Vector(0.0f, 0.0f, 1.0f)), Vector(0.0f, 0.1f * s, s), "front");
    expectVector(bump.rotate(sc, Vector(0.0f, 0.0f, 2.0f)), Vector(0.0f, 0.2f * s, 2.0f * s), "length kept");
    sc.backSide = 1;
    expectVector(bump.rotate(sc, Vector(0.0f, 0.0f, 1.0f)), Vector(0.0f, -0.1f * s, s), "back side turns the other way");
    // The rotated vector is about 5.02e-7 long, under the 1e-6 limit, so the input must come back
    // bit for bit.
    const Vector tiny(0.0f, 0.0f, 5e-7f);
    EXPECT_EQ(bump.rotate(sc, tiny), tiny) << "a rotated normal of length at most 1e-6 is left as it was";
}

TEST(DarkTreeBump, TracesUnderTheRotatedNormalAndRestoresTheHit) {
    struct Row {
        const char* what;
        int transmissionSide;
        TracePoint point;
    };
    // The wrapper is set up with side flag 0. A hit whose transmission side matches moves from z =
    // 0 to 0.5, and one on the other side moves to -0.5.
    const Row rows[] = {{"same side: moved by the offset", 0, TracePoint(1.0, 2.0, 0.5)},
                        {"other side: moved against it", 1, TracePoint(1.0, 2.0, -0.5)}};
    for (const Row& r : rows) {
        Hit h;
        QuilContext& sc = h.sc();
        SeeingBRDF seeing;
        BumpBRDFSampler bump;
        bump.setup(&seeing, Vector(0.1f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.5f), 0);
        sc.transmissionSide = r.transmissionSide;
        ASSERT_EQ(bump.getBRDF(0), &bump);
        EXPECT_EQ(bump.getBRDF(1), nullptr);
        // Operations go to the BRDF of the side asked last, so after the query for side 1 the test
        // asks for side 0 again before tracing.
        ASSERT_EQ(bump.getBRDF(0), &bump);
        const Vector normal = sc.bumpedNormal;
        const TracePoint point = sc.shadePoint;
        bump.traceForward(sc, 1);
        const float s = 1.0f / std::sqrt(1.01f);
        expectVector(seeing.normal, Vector(0.0f, 0.1f * s, s), r.what);
        EXPECT_EQ(seeing.point, r.point) << r.what;
        // Exact comparison: the normal has to be the saved value, since rotating it back could
        // leave rounding errors.
        EXPECT_EQ(sc.bumpedNormal, normal) << r.what;
        EXPECT_EQ(sc.shadePoint, point) << r.what;
    }
}

TEST(DarkTreeBump, BumpNormalChannelSolvesInTheTangentFrame) {
    struct Row {
        const char* what;
        Vector rayDir, value;
    };
    // These neighbouring floats stand on either side of the determinant limit. With perpendicular
    // tangents along x and y taken at unit length, the determinant is the z component of the
    // reversed ray direction, so the ray sets it directly.
    const float eps = 1e-12f;
    const float below = std::nextafter(eps, 0.0f);
    // In the first row 0.75 (0, 1, 0) + 1.25 (0, -0.6, 0.8) gives back (0, 0, 1), so the second
    // tangent counts as a unit vector although its length is 0.5. In the second row the weights
    // are -1e12 and 1e12, which normalise to -0.7071068 and 0.7071068.
    const Row rows[] = {
        // n = 0.75 T2 + 1.25 (-D): (0, 0.75, 1.25) / 1.4577380
        {"tilted ray", Vector(0.0f, 0.6f, -0.8f), Vector(0.0f, 0.5144958f, 0.8574929f)},
        {"determinant exactly 1e-12 is solved", Vector(0.0f, -1.0f, -eps), Vector(0.0f, -0.7071068f, 0.7071068f)},
        {"determinant below 1e-12", Vector(0.0f, -1.0f, -below), Vector(0.0f, 0.0f, 1.0f)},
    };
    for (const Row& r : rows) {
        Hit h;
        QuilContext& sc = h.sc();
        sc.surfaceTangent1 = Vector(2.0f, 0.0f, 0.0f);
        sc.surfaceTangentOffset1 = Vector(1.0f, 0.0f, 0.0f);
        sc.surfaceTangent2 = Vector(0.0f, 0.5f, 0.0f);
        sc.rayDir = r.rayDir;
        expectVector(BumpBRDFSampler::bumpNormalValue(sc), r.value, r.what);
    }
    Hit h;
    QuilContext& sc = h.sc();
    // Parallel tangents span no plane, so the determinant is 0 whatever the ray direction and the
    // fallback applies.
    sc.surfaceTangent1 = sc.surfaceTangent2 = Vector(1.0f, 0.0f, 0.0f);
    expectVector(BumpBRDFSampler::bumpNormalValue(sc), Vector(0.0f, 0.0f, 1.0f), "parallel tangents");
}

// A zero bump vector leaves the normal as it is, so the expected value is that of the tilted ray
// above. SeeingBRDF writes no channel, hence the single write comes from the wrapper, with x, y
// and z stored as r, g and b.
TEST(DarkTreeBump, TraceWritesTheBumpNormalChannelWhenTheRenderHasIt) {
    Hit h;
    QuilContext& sc = h.sc();
    sc.surfaceTangent1 = Vector(1.0f, 0.0f, 0.0f);
    sc.surfaceTangent2 = Vector(0.0f, 1.0f, 0.0f);
    SeeingBRDF seeing;
    BumpBRDFSampler bump;
    bump.setup(&seeing, Vector(), Vector(), 0);
    // Called for its effect: it selects the BRDF that traceForward passes the hit to.
    bump.getBRDF(0);
    bump.traceForward(sc, 1);
    ASSERT_EQ(h.writer.writes.size(), 1u);
    EXPECT_EQ(h.writer.writes[0].first, 10);
    expectColor(h.writer.writes[0].second, Color(0.0f, 0.5144958f, 0.8574929f), "alias 131");
}

// With nothing wrapped, the queries have to answer null or 0 without reaching through the null
// pointers.
TEST(DarkTreeBump, WithoutAWrappedBRDFItAnswersNothing) {
    BumpBRDFSampler bump;
    bump.setup(nullptr, Vector(), Vector(), 0);
    EXPECT_EQ(bump.getBRDF(0), nullptr);
    EXPECT_EQ(bump.getNumSubBRDFs(), 0);
    Color w;
    EXPECT_EQ(bump.getSubBRDF(0, w), nullptr);
    Hit h;
    EXPECT_EQ(bump.getVolume(h.sc()), nullptr);
}

}  // namespace
