// The main material as the medium behind its surface: absorption along a segment and, in
// translucency mode, one scattering event traced from inside, with scripted random numbers.
#include <cmath>
#include <vector>

#include "MainMaterialScene.h"

namespace {

using namespace QUtils;
using quiltest::MainMaterial;

// The two ends of the scale: black where nothing is scattered or passed on, white for full opacity
// or full passage.
const Color black(0.0f, 0.0f, 0.0f);
const Color white(1.0f, 1.0f, 1.0f);

// Answers every trace with one colour and keeps what the traced context held.
class CapturingScript : public TraceScript {
public:
    // Adds one entry to each vector per trace, so index 0 in all four is the same ray. The
    // answer's three components differ, so a swapped channel would show in the result.
    TraceAnswer trace(const QuilContext& ray) override {
        origins.push_back(ray.rayOrigin);
        directions.push_back(ray.rayDir);
        weights.push_back(ray.rayWeight);
        flags.push_back(ray.rayFlags);
        TraceAnswer answer;
        answer.color = Color(0.5f, 0.25f, 0.125f);
        return answer;
    }
    std::vector<TracePoint> origins;
    std::vector<Vector> directions;
    std::vector<Color> weights;
    std::vector<int> flags;
};

struct Medium {
    // Sets parameters without beginning the render, so a test can still change others before
    // segment() does. With unit scaling off, the default fog passes 0.5 of the light per unit of
    // length. A failed set ends that call alone; the constructor carries on.
    explicit Medium(int translucency, Color fog = Color(0.5f, 0.5f, 0.5f)) {
        m.set("fog_color", ParamItem::fromColor(fog));
        m.set("fog_unit_scale_on", ParamItem::fromBool(false));
        m.set("translucency", ParamItem::fromInt(translucency));
        m.set("translucency_scatter_dir", ParamItem::fromFloat(0.0f));  // exponent 0: a cosine^0 lobe
        m.set("translucency_light_mult", ParamItem::fromFloat(2.0f));
    }
    // The segment from the origin to (0, 0, 2), inside the medium.
    QuilContext& segment(int rayFlags, std::vector<float> dmc) {
        m.begin();
        // Needs the render begun, and comes before the fields below are filled because record()
        // works on this same context. The volume pointer is used after record() has given its BSDF
        // back.
        volume = m.record().volume;
        QuilContext& sc = m.context();
        // The context holds a bare pointer to the numbers, so they move into a member that lives
        // as long as the Medium; the parameter would be gone on return.
        values = std::move(dmc);
        sc.dmcValues = values.data();
        sc.dmcCount = int(values.size());
        sc.dmcNext = 0;
        sc.rayFlags = rayFlags;
        sc.rayOrigin = TracePoint(0.0, 0.0, 0.0);
        sc.shadePoint = TracePoint(0.0, 0.0, 2.0);
        sc.geomNormal = Vector(0.0f, 0.0f, 1.0f);
        sc.traceScript = &script;
        sc.recorder = &recorder;
        return sc;
    }
    MainMaterial m;
    QuilVolume* volume = nullptr;
    std::vector<float> values;
    CapturingScript script;
    ListRecorder recorder;
};

// Both transparency fields are held to the one expected transparency. The printed index names the
// failing channel.
void expectResult(const QuilContext& sc, const Color& color, const Color& alpha, const Color& transparency) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(sc.mtlResult.color[i], color[i], 1e-6f) << i;
        EXPECT_NEAR(sc.mtlResult.alpha[i], alpha[i], 1e-6f) << i;
        EXPECT_NEAR(sc.mtlResult.transparency[i], transparency[i], 1e-6f) << i;
        EXPECT_NEAR(sc.mtlResult.alphaTransparency[i], transparency[i], 1e-6f) << i;
    }
}

// Segment length 2, transmittance 0.5 per unit, exponent 1: 0.25 passes, opacity 0.75.
TEST(MainMaterialVolume, AbsorptionAlongASegment) {
    // The first three cases draw 0.5, which would scatter at s = 1, inside the segment, so the
    // setting, the shadow flag or the cleared 0x40 must be what prevents it. The last two allow
    // scattering but draw a distance past the end at 2.
    const struct {
        const char* name;
        int translucency, flags;
        std::vector<float> dmc;
    } cases[] = {
        {"no translucency", 0, 0x40, {0.5f}},
        {"shadow ray", 1, 0x40 | QuilContext::RAY_SHADOW, {0.5f}},
        {"flag 0x40 clear", 1, 0, {0.5f}},
        {"scatters beyond the segment", 1, 0x40, {0.1f}},  // s = log 0.1 / log 0.5 = 3.3 > 2
        {"u of 0 stays inside (0, 1]", 1, 0x40, {0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Medium medium(c.translucency);
        QuilContext& sc = medium.segment(c.flags, c.dmc);
        ASSERT_NE(medium.volume, nullptr);
        EXPECT_EQ(medium.volume->sampleSegment(sc), 1);
        expectResult(sc, black, Color(0.75f, 0.75f, 0.75f), Color(0.25f, 0.25f, 0.25f));
        // The bound is per unit of length: 0.5, not the 0.25 that passes over both units.
        EXPECT_FLOAT_EQ(medium.volume->getMaxTransmittance(sc), 0.5f);
        EXPECT_TRUE(medium.script.origins.empty());
    }
}

TEST(MainMaterialVolume, TranslucencyWithoutAScatteringEvent) {
    // Blue in the clear case would pass 0.99995 squared, about 0.9999, and miss white by more than
    // the 1e-6 tolerance, so such a medium must count as fully clear. In the last case s = 1 lies
    // inside the segment but past the thickness of 0.5, and the result is opaque without a trace.
    const struct {
        const char* name;
        Color fog;
        float thickness;
        Color alpha, transparency;
    } cases[] = {
        {"clear medium", Color(1.0f, 1.0f, 0.99995f), 1e18f, black, white},
        {"black fog absorbs everything", Color(0.0f, 0.0f, 0.0f), 1e18f, white, black},
        {"scatters beyond the thickness", Color(0.5f, 0.5f, 0.5f), 0.5f, white, black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Medium medium(1, c.fog);
        // Has to come before segment(), which begins the render.
        medium.m.set("translucency_thickness", ParamItem::fromFloat(c.thickness));
        QuilContext& sc = medium.segment(0x40, {0.5f, 0.5f, 0.5f});  // s = 1
        ASSERT_NE(medium.volume, nullptr);
        medium.volume->sampleSegment(sc);
        expectResult(sc, black, c.alpha, c.transparency);
        EXPECT_TRUE(medium.script.origins.empty());
    }
}

// u = 0.5 scatters at s = 1 (halfway); the attenuation is 0.5^1 x 2 / exp(log 0.5 x 1) = 2. A
// cone share c at or above u1 turns the lobe backward; with no cone (c = 0) every sample is
// forward, u1 = 0 included (0 / 0 otherwise).
TEST(MainMaterialVolume, ScatteringEventTracesOneLobeFromInside) {
    // The length is about 1.176, which makes u about (-0.837, 0.547, 0).
    const float len = std::sqrt(0.98432f * 0.98432f + 0.643782f * 0.643782f);
    const Vector u(-0.98432f / len, 0.643782f / len, 0.0f);  // the frame's first vector around +z
    // With no cone, u1 is the cosine to the axis: 0.6 gives 0.6 along z and sqrt(1 - 0.36) = 0.8
    // sideways. The third random number, 0, puts the whole sideways part on u.
    const struct {
        const char* name;
        float coeff, u1;
        Vector direction;
    } cases[] = {
        {"forward", 0.0f, 0.6f, u * 0.8f + Vector(0.0f, 0.0f, 0.6f)},
        {"forward at u1 0", 0.0f, 0.0f, u},
        {"backward", 1.0f, 0.6f, -(u * 0.8f + Vector(0.0f, 0.0f, 0.6f))},
        {"forward beyond the cone", 0.5f, 0.8f, u * 0.8f + Vector(0.0f, 0.0f, 0.6f)},  // (0.8-0.5)/0.5 = 0.6
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Medium medium(1);
        medium.m.set("translucency_scatter_coeff", ParamItem::fromFloat(c.coeff));
        QuilContext& sc = medium.segment(0x40 | 0x2, {0.5f, c.u1, 0.0f});
        medium.volume->sampleSegment(sc);
        // The script's answer (0.5, 0.25, 0.125) times the attenuation of 2. After an event
        // nothing passes straight through, so opacity is full.
        expectResult(sc, Color(1.0f, 0.5f, 0.25f), white, black);
        // Stops the test if no ray was traced, since the checks below read element 0.
        ASSERT_EQ(medium.script.origins.size(), 1u);
        EXPECT_EQ(medium.script.origins[0], TracePoint(0.0, 0.0, 1.0));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(medium.script.directions[0][i], c.direction[i], 1e-5f) << i;
        // The attenuation of 2 travels in the ray's weight, while the recorded spawn below has a
        // weight of one.
        EXPECT_EQ(medium.script.weights[0], Color(2.0f, 2.0f, 2.0f));
        EXPECT_EQ(medium.script.flags[0], QuilContext::RAY_FROM_MATERIAL);
        ASSERT_EQ(medium.recorder.spawns.size(), 1u);
        EXPECT_EQ(medium.recorder.spawns[0].kind, 0);
        EXPECT_EQ(medium.recorder.spawns[0].weight, white);
    }
}

}  // namespace
