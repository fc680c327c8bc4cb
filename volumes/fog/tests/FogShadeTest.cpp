// Shading a segment: the height plane, uniform fog in closed form, the choice of march for
// textured fog, gizmo intervals composited front to back, and the calling context left as it
// was.
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "qutils/Fragment.h"
#include "qutils/MaterialServices.h"
#include "volumes/fog/tests/FogTestSupport.h"

namespace fogtest {
namespace {

const float E1 = std::exp(-1.0f);
const double PI = 3.14159265358979323846;

class RecordingFragment : public Fragment {
public:
    void storeResult(int c, const void* record) override {
        code = c;
        stored = *static_cast<const QuilContext::MaterialResult*>(record);
    }
    int code = 0;
    QuilContext::MaterialResult stored;
};

void expectGrey(const Color& c, float v, const char* what, float tolerance = 1e-5f) {
    EXPECT_NEAR(c.r, v, tolerance) << what;
    EXPECT_NEAR(c.g, v, tolerance) << what;
    EXPECT_NEAR(c.b, v, tolerance) << what;
}

TEST(FogShading, HeightPlaneCutsTheSegment) {
    FogScene s;  // defaults: height 100 along z, distance 10
    s.host.getRenderer().frame.originOffset = TracePoint(0, 0, 40);  // the plane lies at render z 60
    s.begin();
    QuilContext& above = s.segment(Vector(0, 0, 61), Vector(0, 0, 200));
    above.mtlResult.color = above.mtlResult.transparency = Color(7, 7, 7);
    EXPECT_EQ(s.volume()->sampleSegment(above), 0);
    EXPECT_EQ(above.mtlResult.color, Color(7, 7, 7));
    EXPECT_EQ(above.mtlResult.transparency, Color(7, 7, 7));
    expectGrey(s.shade(Vector(0, 0, 50), Vector(0, 0, 80)).transparency, E1, "rising");
    expectGrey(s.shade(Vector(3, 0, 75), Vector(3, 0, 50)).transparency, E1, "falling");
    expectGrey(s.shade(Vector(0, 0, 20), Vector(0, 0, 30)).transparency, E1, "below");
}

TEST(FogShading, WithoutHeightTheWholeSegmentIsFogged) {
    FogScene s;
    s.set("use_height", ParamItem::fromBool(false));
    s.set("yup", ParamItem::fromBool(true));
    s.begin();
    expectGrey(s.shade(Vector(0, 500, 0), Vector(0, 520, 0)).transparency, std::exp(-2.0f), "no plane");
}

TEST(FogShading, UniformFogInClosedForm) {
    FogScene s;
    s.set("use_height", ParamItem::fromBool(false));
    s.set("emission", ParamItem::fromColor(Color(1.0f, 0.5f, 0.0f)));
    s.set("emission_mult", ParamItem::fromFloat(2.0f));
    s.set("color", ParamItem::fromColor(Color(0.3f, 0.3f, 0.3f)));
    s.begin();
    RecordingFragment fragment;
    s.rc().fragment = &fragment;
    const QuilContext::MaterialResult r = s.shade(Vector(1, 2, 3), Vector(1, 12, 3));
    s.rc().fragment = nullptr;
    EXPECT_EQ(s.written, 1);
    expectGrey(r.transparency, E1, "transparency");
    expectGrey(r.alphaTransparency, E1, "alpha transparency");
    expectGrey(r.alpha, 1.0f - E1, "alpha");
    // No light reaches the scattering, so the colour is the emission's weight 1 - exp(-1).
    EXPECT_NEAR(r.color.r, 2.0f * (1.0f - E1), 1e-5f);
    EXPECT_NEAR(r.color.g, 1.0f - E1, 1e-5f);
    EXPECT_EQ(r.color.b, 0.0f);
    EXPECT_EQ(fragment.code, 100);
    EXPECT_EQ(fragment.stored.transparency, r.transparency);

    const QuilContext::MaterialResult shadow = s.shade(Vector(0, 0, 0), Vector(0, 0, 20), QuilContext::RAY_SHADOW);
    EXPECT_EQ(shadow.color, Color());
    expectGrey(shadow.transparency, std::exp(-2.0f), "shadow");
    const QuilContext::MaterialResult tiny = s.shade(Vector(0, 0, 0), Vector(0, 0, 5e-7f));
    expectGrey(tiny.transparency, 1.0f, "tiny");
    EXPECT_EQ(tiny.color, Color());
}

TEST(FogShading, UniformFogScattersTheLight) {
    FogScene s;
    s.set("use_height", ParamItem::fromBool(false));
    s.set("color", ParamItem::fromColor(Color(1, 1, 1)));
    s.set("distance", ParamItem::fromFloat(1.0f));
    s.set("subdivs", ParamItem::fromInt(4));
    s.lights.diffuseLighting = Color(1, 1, 1);
    s.begin();
    // 16 samples on a 4 x 4 grid: u = 0.125, 0.375, 0.625, 0.875 four times each; a free path
    // -ln(u) ends inside the stretch (length 1, extinction 1) for u >= exp(-1): 12 of them.
    const QuilContext::MaterialResult primary = s.shade(Vector(0, 0, 0), Vector(0, 0, 1));
    expectGrey(primary.color, 12.0f / 16.0f, "scattered light");
    expectGrey(primary.transparency, E1, "primary");
    s.rc().giDepth = 1;  // a diffuse bounce takes the scattered share as its opacity
    const QuilContext::MaterialResult bounce = s.shade(Vector(0, 0, 0), Vector(0, 0, 1));
    s.rc().giDepth = 0;
    expectGrey(bounce.transparency, 4.0f / 16.0f, "bounce");
    s.rc().passValue = 3;  // one sample: u = 0.5 scatters
    const QuilContext::MaterialResult pass = s.shade(Vector(0, 0, 0), Vector(0, 0, 1));
    s.rc().passValue = 0;
    expectGrey(pass.color, 1.0f, "pass 3");
    s.rc().scatterDepth = 8;  // as deep as scatter_bounces: no scattering
    expectGrey(s.shade(Vector(0, 0, 0), Vector(0, 0, 1)).color, 0.0f, "deep");
    s.rc().scatterDepth = 0;
    expectGrey(s.shade(Vector(0, 0, 0), Vector(0, 0, 1), QuilContext::RAY_GI).color, 0.0f, "GI ray");
}

// Counts the samples each integration of a context asks for.
class IntegrationCounts : public MaterialRecorder {
public:
    void integrated(int count, int) override { counts.push_back(count); }
    std::vector<int> counts;
};

// subdivs squared is the sample count that a uniform stretch hands the core: 0 stays 0 (the
// core's choice what it draws), a count below 0 is 1, and the bound holds without overflowing
// from 46341 on.
TEST(FogShading, ScatterSamplesAreSubdivsSquaredWithinBounds) {
    const struct {
        int subdivs, samples;
    } cases[] = {{8, 64}, {1, 1}, {0, 0}, {-4, 1}, {INT_MIN, 1}, {1024, 1 << 20}, {46341, 1 << 20},
                 {50000, 1 << 20}, {INT_MAX, 1 << 20}};
    for (const auto& c : cases) {
        fog::FogParams p;
        p.subdivs = c.subdivs;
        EXPECT_EQ(p.scatterSamples(), c.samples) << c.subdivs;
    }
    for (const auto& c : {cases[2], cases[3]}) {
        FogScene s;
        s.set("use_height", ParamItem::fromBool(false));
        s.set("subdivs", ParamItem::fromInt(c.subdivs));
        s.begin();
        IntegrationCounts counts;
        s.rc().recorder = &counts;
        s.shade(Vector(0, 0, 0), Vector(0, 0, 1));
        s.rc().recorder = nullptr;
        EXPECT_EQ(counts.counts, std::vector<int>{c.samples}) << c.subdivs;
    }
}

// A density below 0 is no fog and NaN the default 1; an emission multiplier that is not finite
// is the default 1: never a transparency above 1 or a colour that is not finite.
TEST(FogShading, DensityAndEmissionMultiplierOutsideTheirRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float density, emissionMult, transparency;
    } cases[] = {{"density below 0", -1.0f, 1.0f, 1.0f},
                 {"density NaN", nan, 1.0f, E1},
                 {"emission multiplier infinite", 1.0f, inf, E1},
                 {"emission multiplier NaN", 1.0f, nan, E1}};
    FogScene s;
    s.set("use_height", ParamItem::fromBool(false));
    s.set("emission", ParamItem::fromColor(Color(1.0f, 0.5f, 0.0f)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.set("density", ParamItem::fromFloat(c.density));
        s.set("emission_mult", ParamItem::fromFloat(c.emissionMult));
        if (s.begun) {  // each case a frame of its own
            s.host.frameEnd();
            s.host.frameBegin(0.0);
        } else {
            s.begin();
        }
        const QuilContext::MaterialResult r = s.shade(Vector(0, 0, 0), Vector(0, 0, 10));
        expectGrey(r.transparency, c.transparency, "transparency");
        EXPECT_NEAR(r.color.r, 1.0f - c.transparency, 1e-5f);
        EXPECT_NEAR(r.color.g, 0.5f * (1.0f - c.transparency), 1e-5f);
        EXPECT_EQ(r.color.b, 0.0f);
    }
}

TEST(FogShading, CallsTheFogLeavesAlone) {
    FogScene s;
    s.set("use_height", ParamItem::fromBool(false));
    s.begin();
    QuilContext& background = s.segment(Vector(0, 0, 0), Vector(0, 0, 10));
    background.rayHit = 0;
    EXPECT_EQ(s.volume()->sampleSegment(background), 0);
    background.rayDepth = 1;  // a reflected ray that left the scene is fogged
    EXPECT_EQ(s.volume()->sampleSegment(background), 1);
    background.rayDepth = 0;
    EXPECT_EQ(s.shade(Vector(0, 0, 0), Vector(0, 0, 10), QuilContext::RAY_CAMERA | 0x4000).transparency, Color());
    EXPECT_EQ(s.written, 0);
    auto* volumetric = static_cast<VolumetricInterface*>(s.fogPlugin->getInterface(VolumetricInterface::ID));
    // Only the owner's identity matters: uniform fog never asks it for the hit's shade data.
    auto* owner = reinterpret_cast<QuilStaticGeometry*>(&s.lights);
    QuilVolume* owned = volumetric->newVolume(owner);
    QuilContext& sc = s.segment(Vector(0, 0, 0), Vector(0, 0, 10), QuilContext::RAY_CAMERA | 0x4000);
    EXPECT_EQ(owned->sampleSegment(sc), 1);  // a volume with an owner shades such rays
    volumetric->deleteVolume(owned);
}

TEST(FogShading, TexturedFogChoosesItsMarch) {
    struct Case {
        const char* what;
        int subdivs, flags, giDepth;
        bool simplify;
        bool marched;  // the stepped march gives exp(-1); one sample gives 0 or 1
    };
    for (const Case& c : {Case{"subdivs 8", 8, QuilContext::RAY_CAMERA, 0, false, true},
                          Case{"subdivs 1", 1, QuilContext::RAY_CAMERA, 0, false, false},
                          Case{"GI ray", 8, QuilContext::RAY_CAMERA | QuilContext::RAY_GI, 0, false, false},
                          Case{"flag 4096", 8, QuilContext::RAY_CAMERA | 0x1000, 0, false, false},
                          Case{"simplified GI", 1, QuilContext::RAY_CAMERA, 1, true, true},
                          Case{"simplified, flag 32", 1, QuilContext::RAY_CAMERA | 0x20, 1, true, false}}) {
        FogScene s;
        FloatTexture density(1.0f);
        s.set("use_height", ParamItem::fromBool(false));
        s.set("density_tex", ParamItem::fromPlugin(&density));
        s.set("subdivs", ParamItem::fromInt(c.subdivs));
        s.set("simplify_gi", ParamItem::fromBool(c.simplify));
        s.begin();
        s.rc().giDepth = c.giDepth;
        const float t = s.shade(Vector(0, 0, 0), Vector(0, 0, 10), c.flags).transparency.r;
        if (c.marched) EXPECT_NEAR(t, E1, 1e-4f) << c.what;
        else EXPECT_TRUE(t == 0.0f || t == 1.0f) << c.what << " " << t;
        EXPECT_GT(density.reads, 0) << c.what;
    }
}

TEST(FogShading, LoneFadeTextureKeepsTheFogUniform) {
    FogScene s;
    FloatTexture fade(0.25f);
    s.set("use_height", ParamItem::fromBool(false));
    s.set("fade_out_tex", ParamItem::fromPlugin(&fade));
    s.set("edge_fade_out", ParamItem::fromFloat(0.5f));
    s.begin();
    expectGrey(s.shade(Vector(0, 0, 0), Vector(0, 0, 10)).transparency, E1, "fade texture alone");
    EXPECT_EQ(fade.reads, 0);
}

TEST(FogShading, NoStepsAddNothing) {
    FogScene s;
    FloatTexture density(1.0f);
    s.set("use_height", ParamItem::fromBool(false));
    s.set("density_tex", ParamItem::fromPlugin(&density));
    s.set("max_steps", ParamItem::fromInt(0));
    s.set("emission", ParamItem::fromColor(Color(1, 1, 1)));
    s.begin();
    const QuilContext::MaterialResult r = s.shade(Vector(0, 0, 0), Vector(0, 0, 10));
    EXPECT_EQ(r.color, Color());
    EXPECT_EQ(r.transparency, Color(1, 1, 1));
}

// A stretch takes at most 1024 x 1024 texture sub-samples, as one shading call takes at most
// that many samples: max_steps is lowered to 2^20, and tex_samples to 2^20 / (the steps the
// stretch takes) where the product would exceed it. Density 1 over 10 units at distance 10
// absorbs exp(-1) whatever the count.
TEST(FogShading, TextureSubSamplesOfAStretchAreBounded) {
    const int callSamples = 1 << 20;
    const struct {
        const char* name;
        int maxSteps, texSamples;
        float stepSize;
        int subdivs, flags;
        float length;
        int fewestReads, mostReads;
        float transparency;  // < 0: not checked (tiny steps round in float)
    } cases[] = {
        {"ordinary tex_samples", 1000, 4, 1.0f, 8, QuilContext::RAY_CAMERA, 10.0f, 40, 40, E1},
        {"largest tex_samples kept at 1000 steps", 1000, 1048, 1.0f, 8, QuilContext::RAY_CAMERA, 10.0f, 10480, 10480, E1},
        {"tex_samples past 2^20 / max_steps, 10 steps taken", 1000, 1049, 1.0f, 8, QuilContext::RAY_CAMERA, 10.0f,
         10490, 10490, E1},
        // 2^20 / 10 steps = 104857 sub-samples a step, each under a millionth of the stretch.
        {"huge tex_samples", 1000, INT_MAX, 1.0f, 8, QuilContext::RAY_CAMERA, 10.0f, 1048570, 1048570, -1.0f},
        {"huge max_steps and tex_samples", INT_MAX, INT_MAX, 1.0f, 8, QuilContext::RAY_CAMERA, 10.0f, 1048570,
         1048570, -1.0f},
        // About 10000 steps of 0.001, which round in float too: 2^20 / 10000 = 104 sub-samples a step.
        {"long stretch, large tex_samples", 65536, 1000, 0.001f, 8, QuilContext::RAY_CAMERA, 10.0f, 1000000,
         callSamples, -1.0f},
        // Steps of 1e-6 over 2 units: the march reaches 2^20 steps, 1.048576 units, only.
        {"huge max_steps, free-path search", INT_MAX, 1, 1e-6f, 1, QuilContext::RAY_SHADOW, 2.0f, callSamples,
         callSamples, -1.0f},
        {"huge max_steps, stepped march", INT_MAX, 1, 1e-6f, 8, QuilContext::RAY_CAMERA, 2.0f, 1000000, callSamples,
         -1.0f},
        {"huge max_steps and tex_samples, tiny steps", INT_MAX, INT_MAX, 1e-6f, 8, QuilContext::RAY_CAMERA, 2.0f,
         1000000, callSamples, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FogScene s;
        FloatTexture density(1.0f);
        s.set("use_height", ParamItem::fromBool(false));
        s.set("density_tex", ParamItem::fromPlugin(&density));
        s.set("max_steps", ParamItem::fromInt(c.maxSteps));
        s.set("tex_samples", ParamItem::fromInt(c.texSamples));
        s.set("step_size", ParamItem::fromFloat(c.stepSize));
        s.set("subdivs", ParamItem::fromInt(c.subdivs));
        s.begin();
        const QuilContext::MaterialResult r = s.shade(Vector(0, 0, 0), Vector(0, 0, c.length), c.flags);
        EXPECT_GE(density.reads, c.fewestReads);
        EXPECT_LE(density.reads, c.mostReads);
        EXPECT_TRUE(std::isfinite(r.transparency.r) && std::isfinite(r.color.r));
        if (c.transparency >= 0.0f) expectGrey(r.transparency, c.transparency, "transparency", 1e-4f);
    }
}

// Density exp(-z / 10) (1 + cos(32 pi z)): layers 1/16 apart. 32 sub-samples a unit step, read
// at their midpoints, find the layers at their mean; 16 would read only their empty troughs.
class LayeredDensity : public FloatTexture {
public:
    float getTexFloat(QuilContext& rc) override {
        FloatTexture::getTexFloat(rc);
        const double z = rc.shadePoint.z;
        return float(std::exp(-z / 10.0) * (1.0 + std::cos(32.0 * PI * z)));
    }
};

// A short stretch keeps its tex_samples whatever max_steps allows a long one: 10 steps of 32
// sub-samples each with max_steps 1000 or any larger count.
TEST(FogShading, ShortStretchKeepsItsSubSamplesUnderLargeMaxSteps) {
    // exp(-0.1 x the midpoint sum of the density over 10 steps of 32 sub-samples), by a script.
    const float transparency = 0.5314637f;
    QuilContext::MaterialResult first;
    for (int maxSteps : {1000, 65536, 1 << 20, INT_MAX}) {
        SCOPED_TRACE(maxSteps);
        FogScene s;
        LayeredDensity density;
        s.set("use_height", ParamItem::fromBool(false));
        s.set("density_tex", ParamItem::fromPlugin(&density));
        s.set("emission", ParamItem::fromColor(Color(1, 1, 1)));
        s.set("max_steps", ParamItem::fromInt(maxSteps));
        s.set("tex_samples", ParamItem::fromInt(32));
        s.begin();
        const QuilContext::MaterialResult r = s.shade(Vector(0, 0, 0), Vector(0, 0, 10));
        EXPECT_EQ(density.reads, 320);
        expectGrey(r.transparency, transparency, "transparency", 1e-4f);
        expectGrey(r.color, 1.0f - transparency, "emitted", 1e-4f);
        if (maxSteps == 1000) first = r;
        EXPECT_EQ(r.transparency, first.transparency);
        EXPECT_EQ(r.color, first.color);
    }
}

TEST(FogShading, MarchingRestoresTheCallingContext) {
    FogScene s;
    FloatTexture density(1.0f);
    s.set("use_height", ParamItem::fromBool(false));
    s.set("density_tex", ParamItem::fromPlugin(&density));
    s.begin();
    QuilContext& sc = s.segment(Vector(0, 0, 0), Vector(0, 0, 10));
    for (int i = 0; i < 6; ++i) sc.hitWords[i] = i + 1;
    sc.hitState = 5;
    sc.uvwRefPoint = TracePoint(1, 2, 3);
    s.volume()->sampleSegment(sc);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(sc.hitWords[i], i + 1);
    EXPECT_EQ(sc.hitState, 5);
    EXPECT_EQ(sc.shadePoint, TracePoint(0, 0, 10));
    EXPECT_EQ(sc.uvwRefPoint, TracePoint(1, 2, 3));
    EXPECT_EQ(density.lastPoint.x, 0.0);  // the texture read points of the segment, not the hit
    EXPECT_LT(density.lastPoint.z, 10.0);
}

TEST(FogShading, DisjointGizmosCompositeFrontToBack) {
    FogScene s;
    s.set("emission", ParamItem::fromColor(Color(1, 1, 1)));
    s.set("distance", ParamItem::fromFloat(2.0f));
    s.set("light_mode", ParamItem::fromInt(0));
    s.addCube(Vector(0, 0, 0));
    s.addCube(Vector(2, 0, 0));
    s.begin();
    const QuilContext::MaterialResult r = s.shade(Vector(-1, 0.3f, 0.6f), Vector(5, 0.3f, 0.6f));
    const float tau = std::exp(-0.5f);  // each cube is 1 long
    expectGrey(r.transparency, tau * tau, "transparency");
    expectGrey(r.color, (1.0f - tau) + (1.0f - tau) * tau, "colour");
    const QuilContext::MaterialResult outside = s.shade(Vector(-1, 5, 5), Vector(5, 5, 5));
    EXPECT_EQ(s.written, 1);
    EXPECT_EQ(outside.transparency, Color(1, 1, 1));
}

}  // namespace
}  // namespace fogtest
