// The marches called directly on a stretch: the step grid, the single step, the cut-off, the
// clamp to max_steps, texture sub-samples, the fade-out factors and free-path sampling.
#include <cmath>
#include <limits>

#include "volumes/fog/FogMarches.h"
#include "volumes/fog/tests/FogTestSupport.h"

namespace fogtest {
namespace {

// A density texture that notes the z of every point it is read at.
class TracingDensity : public FloatTexture {
public:
    float getTexFloat(QuilContext& rc) override {
        zs.push_back(rc.shadePoint.z);
        return FloatTexture::getTexFloat(rc);
    }
    std::vector<double> zs;
};

// Sets the marches up without the plug-in: parameters are written straight into params and no
// frame is begun. Members are built in the order they are declared, which matters here: rc is a
// segment taken from s, and spawned is a context made from rc.
struct March {
    March() : rc(s.segment(Vector(0, 0, 0), Vector(0, 0, 10))), spawned(*rc.newSameContext()) {
        // With extinction 1 and no cut-off, a stretch of length L at density 1 passes exp(-L), the
        // value many of the tests compare with.
        params.extinction = 1.0f;
        params.cutoff_threshold = 0.0f;
        spawned.rayOrigin = TracePoint();
        spawned.rayDir = Vector(0, 0, 1);
    }
    ~March() { rc.releaseContext(&spawned); }
    // A stretch follows later changes to params: FadeFactors alters them after building its
    // stretch and expects the new values.
    fog::Stretch stretch(const Vector& a, const Vector& b) { return fog::Stretch(rc, spawned, params, a, b); }
    // Marches from a to b. colour and transparency go in as well as out, so a test that marches
    // twice on one March must reset them first, as FadeFactorsStayInTheUnitRange does.
    void steps(const Vector& a, const Vector& b, bool single = false) {
        fog::Stretch st = stretch(a, b);
        fog::marchSteps(st, Vector(0, 0, 0), a, b, single, colour, transparency);
    }

    FogScene s;
    QuilContext& rc;
    QuilContext& spawned;
    fog::FogParams params;
    Color colour, transparency{1, 1, 1};
};

void expectZs(const std::vector<double>& got, const std::vector<double>& expected, const char* what) {
    // ASSERT_EQ returns from this helper only, not from the calling test; it keeps the loop below
    // from reading past the end of a shorter list.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-5) << what << " " << i;
}

TEST(FogMarches, StepsFollowTheGrid) {
    March m;
    TracingDensity density;
    m.params.density_tex = &density;
    m.params.tex_samples = 1;
    m.spawned.samplerValue = 1.0f;  // each sub-sample at its upper end
    // The stretch starts off the grid, so its first and last steps are shorter: 0.75 + 1 + 1 +
    // 0.75 = 3.5 units.
    m.steps(Vector(0, 0, 0.25f), Vector(0, 0, 3.75f));
    // Steps end at the grid points 1, 2, 3, then at the stretch's end.
    expectZs(density.zs, {1.0, 2.0, 3.0, 3.75}, "grid");
    EXPECT_NEAR(m.transparency.r, std::exp(-3.5f), 1e-5f);
    EXPECT_EQ(m.spawned.samplePattern, 7635858);
    EXPECT_EQ(m.spawned.sampleCountMult, 3);  // 1 / v = 3.5/1, truncated
    EXPECT_EQ(m.spawned.pointUpdates, m.spawned.stampUpdates);
    EXPECT_GE(m.spawned.pointUpdates, 4);
}

TEST(FogMarches, SingleStepSubSamplesTheWholeStretch) {
    March m;
    TracingDensity density;
    m.params.density_tex = &density;
    // Has no effect in a single step: the 3.5 units are split by tex_samples alone, 4 here, into
    // pieces of 0.875, so the first read is at 0.25 + 0.875 = 1.125.
    m.params.step_size = 0.1f;
    m.spawned.samplerValue = 1.0f;
    m.steps(Vector(0, 0, 0.25f), Vector(0, 0, 3.75f), true);
    expectZs(density.zs, {1.125, 2.0, 2.875, 3.75}, "single step");
    EXPECT_NEAR(m.transparency.r, std::exp(-3.5f), 1e-5f);
}

TEST(FogMarches, StepLimits) {
    struct Case {
        const char* what;
        float cutoff, stepSize;
        int maxSteps, texSamples;
        float transparency;
        size_t reads;
    };
    // The first step passes exp(-1) = 0.368, below the cut-off of 0.5, so the march ends after one
    // read and transparency becomes 0, not 0.368. With 3 steps at most, only the first 3 of the 10
    // units absorb.
    for (const Case& c : {Case{"cut-off 0.5", 0.5f, 1.0f, 1000, 1, 0.0f, 1},
                          Case{"clamped to 3 steps", 0.0f, 1.0f, 3, 1, std::exp(-3.0f), 3},
                          Case{"no texture samples", 0.0f, 1.0f, 1000, 0, 1.0f, 0},
                          Case{"step 0 counts as 1e-6", 0.0f, 0.0f, 4, 1, std::exp(-4e-6f), 4},
                          Case{"NaN step", 0.0f, std::nanf(""), 4, 1, std::exp(-4e-6f), 4}}) {
        March m;
        TracingDensity density;
        m.params.density_tex = &density;
        m.params.emission = Color(1, 1, 1);
        m.params.cutoff_threshold = c.cutoff;
        m.params.step_size = c.stepSize;
        m.params.max_steps = c.maxSteps;
        m.params.tex_samples = c.texSamples;
        m.steps(Vector(0, 0, 0), Vector(0, 0, 10));
        EXPECT_NEAR(m.transparency.r, c.transparency, 1e-5f) << c.what;
        // For the steps of 1e-6 this count is the telling check: exp(-4e-6) lies within the
        // tolerance of 1, while four reads show that four steps were taken.
        EXPECT_EQ(density.zs.size(), c.reads) << c.what;
        for (double z : density.zs) EXPECT_TRUE(std::isfinite(z) && z <= 3.0 + 1e-5) << c.what << " " << z;
        if (c.texSamples == 0) {
            EXPECT_EQ(m.colour, Color()) << c.what;
        }
    }
}

// A density texture below 0 is no fog there, as a plain density below 0 is; NaN reads as the
// default density 1; a huge one is opaque. Both marches stay finite.
TEST(FogMarches, HostileDensityTextureValues) {
    // Over 10 units at extinction 1 the NaN case passes exp(-10), about 4.5e-5; the tolerance of
    // 1e-6 tells it apart from an opaque fog.
    const struct {
        float density, transparency;
    } cases[] = {{-2.0f, 1.0f}, {-1e30f, 1.0f}, {-std::numeric_limits<float>::infinity(), 1.0f},
                 {std::nanf(""), std::exp(-10.0f)}, {1e30f, 0.0f}};
    for (const auto& c : cases) {
        March m;
        FloatTexture density(c.density);
        m.params.density_tex = &density;
        m.params.emission = Color(1, 1, 1);
        m.params.tex_samples = 1;
        m.steps(Vector(0, 0, 0), Vector(0, 0, 10));
        EXPECT_NEAR(m.transparency.r, c.transparency, 1e-6f) << c.density;
        EXPECT_TRUE(std::isfinite(m.colour.r)) << c.density;
        if (c.transparency == 1.0f) {
            EXPECT_EQ(m.colour, Color()) << c.density;
        }

        March shadow;
        // A shadow ray gets the transmittance itself from the single-sample march instead of a 0
        // or 1, so one call can be held against the expected value.
        shadow.rc.rayFlags = QuilContext::RAY_SHADOW;
        shadow.params.density_tex = &density;
        Color colour, t(1, 1, 1);
        fog::Stretch st = shadow.stretch(Vector(0, 0, 0), Vector(0, 0, 10));
        fog::marchSingleSample(st, Vector(0, 0, 0), Vector(0, 0, 10), colour, t);
        EXPECT_NEAR(t.r, c.transparency, 1e-6f) << "single sample " << c.density;
    }
}

TEST(FogMarches, EmissionAndLightOfAStep) {
    March m;
    m.s.lights.diffuseLighting = Color(1, 1, 1);
    m.spawned.diffuseLighting = Color(0.5f, 0.5f, 0.5f);
    // Emission is red only and the fog colour green only, so each channel shows one contribution:
    // red 1 - exp(-1) = 0.632, green half of that, 0.316.
    m.params.emission = Color(1, 0, 0);
    m.params.color = Color(0, 1, 0);
    m.params.fade_out_radius = 0.0f;
    m.steps(Vector(0, 0, 0), Vector(0, 0, 1), true);
    const float tau = std::exp(-1.0f);
    EXPECT_NEAR(m.transparency.r, tau, 1e-6f);
    // Emission and the diffuse light scattered by the fog colour, weighted by 1 - tau.
    EXPECT_NEAR(m.colour.r, 1.0f - tau, 1e-6f);
    EXPECT_NEAR(m.colour.g, 0.5f * (1.0f - tau), 1e-6f);
    March shadow;
    shadow.rc.rayFlags = QuilContext::RAY_SHADOW;
    shadow.params.emission = Color(1, 0, 0);
    // With no scatter bounces, emission is the only light left that could colour the result, and a
    // shadow ray must drop it.
    shadow.params.scatter_bounces = 0;
    shadow.steps(Vector(0, 0, 0), Vector(0, 0, 1), true);
    EXPECT_EQ(shadow.colour, Color());
}

TEST(FogMarches, FadeFactors) {
    March m;
    FloatTexture fadeTexture(0.25f);
    fog::Stretch st = m.stretch(Vector(0, 0, 0), Vector(0, 0, 10.5f));
    m.params.fade_out_tex = &fadeTexture;
    struct TexCase {
        int type;
        float edge, expected;
    };
    // In type 0 the texture value is raised to edge / (1 - edge): at 0.5 the power is 1 and gives
    // 0.25, at 0.75 it is 3 and gives 0.015625, and near 1 it is so large that the result is 0.
    // The type 2 case returns the texture value unchanged.
    for (const TexCase& c : {TexCase{1, 0.0f, 1.0f}, TexCase{0, 0.5f, 0.25f}, TexCase{0, 0.75f, 0.015625f},
                             TexCase{0, 0.99999f, 0.0f}, TexCase{1, 0.5f, 0.5f}, TexCase{2, 0.3f, 0.25f}}) {
        m.params.fade_out_type = c.type;
        m.params.edge_fade_out = c.edge;
        EXPECT_NEAR(fog::fadeFactorAt(st, Vector(0, 0, 1)), c.expected, 1e-6f) << c.type << " " << c.edge;
    }
    m.params.fade_out_tex = nullptr;
    EXPECT_EQ(fog::fadeFactorAt(st, Vector(0, 0, 0.5f)), 1.0f);  // no radius
    m.params.fade_out_radius = 2.0f;
    // Without a texture the distance from the stretch's start counts against the radius: 0.5 / 2 =
    // 0.25. Deep inside, the quotient is capped at 1.
    EXPECT_FLOAT_EQ(fog::fadeFactorAt(st, Vector(0, 0, 0.5f)), 0.25f);
    EXPECT_FLOAT_EQ(fog::fadeFactorAt(st, Vector(0, 0, 5)), 1.0f);

    ScriptedGizmo near, nearer;
    near.distance = 1.5f;
    near.radius = 2.0f;
    nearer.distance = 0.8f;
    nearer.radius = 1.0f;
    PluginBase* entries[] = {&near, nullptr, &nearer};
    m.params.gizmos.set(entries, 3);
    EXPECT_FLOAT_EQ(fog::fadeFactorAt(st, Vector(0, 0, 5)), 0.4f);  // global radius 2: 0.8 / 2
    m.params.per_object_fade_out_radius = 1;
    EXPECT_FLOAT_EQ(fog::fadeFactorAt(st, Vector(0, 0, 5)), 0.8f);  // max(1.5 / 2, 0.8 / 1)
    nearer.radius = 0.5f;  // its surface is beyond its radius
    // This is 1.5 / 2 from the other gizmo. If the one out of reach still counted, 0.8 / 0.5
    // capped at 1 would win the maximum.
    EXPECT_FLOAT_EQ(fog::fadeFactorAt(st, Vector(0, 0, 5)), 0.75f);
    near.radius = nearer.radius = 0.0f;
    EXPECT_FLOAT_EQ(fog::fadeFactorAt(st, Vector(0, 0, 5)), 1.0f);
}

// Fade factors stay in [0, 1] whatever the fade texture or edge_fade_out give; NaN reads as 1.
TEST(FogMarches, FadeFactorsStayInTheUnitRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        float texture, edge;
        int type;
        float expected;
    } cases[] = {
        {"texture below 0", -0.5f, 0.3f, 2, 0.0f},
        {"texture above 1", 2.0f, 0.3f, 2, 1.0f},
        {"texture NaN", nan, 0.3f, 2, 1.0f},
        {"edge below 0", 0.25f, -0.5f, 0, 1.0f},  // 0.25^(-1/3) = 1.587
        {"edge below 0 at a texture of 0", 0.0f, -0.5f, 0, 1.0f},  // 0^(-1/3)
        {"edge NaN", 0.25f, nan, 0, 1.0f},
    };
    March m;
    FloatTexture fadeTexture;
    m.params.fade_out_tex = &fadeTexture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fadeTexture.value = c.texture;
        m.params.fade_out_type = c.type;
        m.params.edge_fade_out = c.edge;
        fog::Stretch st = m.stretch(Vector(0, 0, 0), Vector(0, 0, 10));
        EXPECT_EQ(fog::fadeFactorAt(st, Vector(0, 0, 1)), c.expected);
        // A fog faded to nothing absorbs nothing; it never passes more light than it receives.
        m.colour = Color();
        m.transparency = Color(1, 1, 1);
        m.steps(Vector(0, 0, 0), Vector(0, 0, 3));
        // The factor scales the absorption: 3 units give exp(-3) = 0.0498 at factor 1 and exp(0) =
        // 1 at factor 0.
        const float t = std::exp(-3.0f * c.expected);
        EXPECT_NEAR(m.transparency.r, t, 1e-5f);
        EXPECT_LE(m.transparency.r, 1.0f);
    }
}

TEST(FogMarches, SingleSampleMarchMatchesTheTransmittanceOnAverage) {
    March m;
    m.params.extinction = 0.1f;
    m.params.color = Color(1, 1, 1);
    const int samples = 2000;
    double sum = 0.0;
    for (int i = 0; i < samples; ++i) {
        // Evenly spread thresholds, 0.00025 to 0.99975, keep the average repeatable. The context
        // is given a pointer to this loop local, so it is set anew in each pass.
        const float threshold = (float(i) + 0.5f) / samples;
        m.spawned.dmcValues = &threshold;
        m.spawned.dmcCount = 1;
        m.spawned.samplerValue = float((i * 7) % 13) / 13.0f;
        Color c, t(1, 1, 1);
        fog::Stretch st = m.stretch(Vector(0, 0, 0), Vector(0, 0, 10));
        fog::marchSingleSample(st, Vector(0, 0, 0), Vector(0, 0, 10), c, t);
        // A path either ends in the fog, giving 0, or gets through, giving 1; only the average,
        // near exp(-0.1 x 10) = 0.368, is the transmittance.
        EXPECT_TRUE(t.r == 0.0f || t.r == 1.0f);
        sum += t.r;
    }
    EXPECT_NEAR(sum / samples, std::exp(-1.0), 0.01);

    March shadow;
    shadow.rc.rayFlags = QuilContext::RAY_SHADOW;
    shadow.params.extinction = 0.1f;
    // The colour goes in white to show that the march sets it to black for a shadow ray.
    Color c(1, 1, 1), t(1, 1, 1);
    fog::Stretch st = shadow.stretch(Vector(0, 0, 0), Vector(0, 0, 10));
    fog::marchSingleSample(st, Vector(0, 0, 0), Vector(0, 0, 10), c, t);
    EXPECT_EQ(c, Color());
    EXPECT_NEAR(t.r, std::exp(-1.0f), 1e-5f);
    shadow.params.cutoff_threshold = 0.5f;
    fog::marchSingleSample(st, Vector(0, 0, 0), Vector(0, 0, 10), c, t);
    EXPECT_EQ(t, Color());
}

}  // namespace
}  // namespace fogtest
