// The ramp sampler's traced colour: the rays it spawns (recorded with their kind, flags, weight
// and direction), the relative index of refraction from the volumes at the hit, and the
// environment, ambient, brightness and incandescence terms.
#include <cmath>
#include <vector>

#include "RampMaterialScene.h"

namespace ramp_trace_test {

using namespace QUtils;
using quiltest::expectColorNear;
using quiltest::grey;
using quiltest::RampKeys;
using quiltest::RampMaterial;
using quiltest::rgb;

const Vector up(0.0f, 0.0f, 1.0f);
// Both directions are unit vectors with sine 0.6 and cosine 0.8 to the normal, which keeps the
// expected sines easy to derive. The sign of z decides whether the ray goes into the surface or
// out of it.
const Vector entering(0.6f, 0.0f, -0.8f);
const Vector leaving(0.6f, 0.0f, 0.8f);

// The limits, the refraction switch and the index start at the same values as the plug-in's own
// members.
struct TraceSetup {
    float reflectivity = 0.5f;  // negative: no reflectivity keys
    int reflectionLimit = 0;
    int refractionLimit = -1;
    bool refractions = false;
    float ior = 1.55f;
};

// An expected ray: flags 2 for a reflected and 4 for a refracted one. The weight is a single
// number because these rows expect the same weight in all three channels.
struct Spawn {
    int flags;
    float weight;
    Vector direction;
};

// Holds copies, since the material, its context and the recorder are locals of trace() and end
// with it.
struct Traced {
    std::vector<SpawnRecord> spawns;
    QuilContext::MaterialResult result;
};

// Sets the material up, fills a sampler at a hit seen along view and runs its traceForward with
// every ray answering (1, 0.5, 0.25). prepare adjusts the context first.
template <class Prepare>
Traced trace(const TraceSetup& s, const Vector& view, Prepare prepare) {
    RampMaterial m;
    EXPECT_TRUE(m.loaded);
    if (s.reflectivity >= 0.0f)
        m.setRamp("reflectivity", RampKeys{{0.0f}, {ParamItem::fromFloat(s.reflectivity)}, {0}}, "values");
    m.set("reflection_limit", ParamItem::fromInt(s.reflectionLimit));
    m.set("refraction_limit", ParamItem::fromInt(s.refractionLimit));
    m.set("refractions", ParamItem::fromBool(s.refractions));
    m.set("ior", ParamItem::fromFloat(s.ior));
    m.begin();
    QuilContext& sc = m.context();
    ListTraceScript script;
    script.answers.push_back(TraceAnswer());
    script.answers[0].color = Color(1.0f, 0.5f, 0.25f);
    ListRecorder recorder;
    sc.traceScript = &script;
    sc.recorder = &recorder;
    sc.rayDir = normalize(view);
    // Runs after the defaults are in the context and before the hit, so that a row can override
    // depth, path weight or volumes and the sampler is made with them in place.
    prepare(sc);
    MayaRampBRDF* bsdf = m.hit(sc);
    Traced traced;
    EXPECT_NE(bsdf, nullptr);
    if (!bsdf) return traced;
    bsdf->traceForward(sc, 0);
    traced.spawns = recorder.spawns;
    traced.result = sc.mtlResult;
    m.release(bsdf);
    return traced;
}
Traced trace(const TraceSetup& s, const Vector& view) {
    return trace(s, view, [](QuilContext&) {});
}

void expectSpawns(const Traced& traced, const std::vector<Spawn>& expected) {
    // A wrong number of rays ends only this helper, before it would index past the shorter list;
    // the calling test goes on to its next row.
    ASSERT_EQ(traced.spawns.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const SpawnRecord& s = traced.spawns[i];
        EXPECT_EQ(s.kind, 0);
        EXPECT_EQ(s.flags, expected[i].flags);
        quiltest::expectColorNear(s.weight, Color(expected[i].weight, expected[i].weight, expected[i].weight), 1e-5f);
        EXPECT_NEAR(s.direction.x, expected[i].direction.x, 1e-5f);
        EXPECT_NEAR(s.direction.y, expected[i].direction.y, 1e-5f);
        EXPECT_NEAR(s.direction.z, expected[i].direction.z, 1e-5f);
        // Holds for each recorded ray, whatever the row expects: a weight below 0.001 must not
        // reach the tracer.
        EXPECT_GE(s.weight.r, 0.001f);
    }
}

TEST(MayaRampTrace, SpawnedRays) {
    // Entering at 0.6 / 0.8 with relative index 1.55: the refracted sine is 0.6 / 1.55 and
    // F = 0.0506441 (both Fresnel ratios evaluated by hand).
    const float fresnel = 0.0506441f;
    const Vector refracted(0.38709677f, 0.0f, -0.92203909f);
    const Vector mirrored(0.6f, 0.0f, 0.8f);
    // Variants build on one another, so a change to refractOnly or both also reaches those copied
    // from it below.
    TraceSetup defaults, reflect, refractOnly, both, faint, ior1, refractionCapped, tir, grazing;
    reflect.reflectionLimit = 1;
    refractOnly.refractions = true;
    refractOnly.refractionLimit = 2;
    both = refractOnly;
    both.reflectionLimit = 1;
    faint = both;
    // The reflected share would weigh 0.0506 * 0.01 = 0.0005 and falls below the cutoff, while the
    // refracted share, about 0.0095, is still traced.
    faint.reflectivity = 0.01f;
    ior1 = both;
    ior1.ior = 1.0f;
    refractionCapped = both;
    refractionCapped.reflectionLimit = 5;
    // Reflection must get the whole 0.5 and not just its Fresnel share. In refractOnly it is the
    // other way round: the reflected share is dropped, and refraction keeps its own (1 - F) * 0.5.
    refractionCapped.refractionLimit = 0;
    // Needs no change of its own: seen from inside along (0.8, 0, 0.6), the refracted sine would
    // be 0.8 * 1.55 = 1.24, so there is only a reflected ray.
    tir = both;
    grazing = both;
    // The view lies in the surface plane, so its cosine is 0 and the mirrored direction equals the
    // view.
    grazing.ior = 0.8f;
    struct Case {
        const char* name;
        TraceSetup setup;
        Vector view;
        std::vector<Spawn> spawns;
    } cases[] = {
        {"default limits trace nothing", defaults, entering, {}},
        {"reflection", reflect, entering, {{2, 0.5f, mirrored}}},
        {"refraction obeys refraction_limit, reflection reflection_limit", refractOnly, entering,
         {{4, (1.0f - fresnel) * 0.5f, refracted}}},
        {"refraction_limit 0 stops refraction: reflection takes all", refractionCapped, entering, {{2, 0.5f, mirrored}}},
        {"Fresnel split", both, entering, {{4, (1.0f - fresnel) * 0.5f, refracted}, {2, fresnel * 0.5f, mirrored}}},
        {"weights below 0.001 are not traced", faint, entering, {{4, (1.0f - fresnel) * 0.01f, refracted}}},
        {"ior 1: no reflection", ior1, entering, {{4, 0.5f, normalize(entering)}}},
        {"total internal reflection", tir, Vector(0.8f, 0.0f, 0.6f), {{2, 0.5f, Vector(0.8f, 0.0f, -0.6f)}}},
        {"grazing view: F = 1, no division by zero", grazing, Vector(1.0f, 0.0f, 0.0f),
         {{2, 0.5f, Vector(1.0f, 0.0f, 0.0f)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Traced traced = trace(c.setup, c.view);
        expectSpawns(traced, c.spawns);
        // No colour, ambient or incandescence ramp is set, so the result is just the rays' answers
        // times their weights. The Fresnel split adds up to a weight of 0.5 and gives (0.5, 0.25,
        // 0.125).
        Color expected;
        for (const Spawn& s : c.spawns) expected += Color(1.0f, 0.5f, 0.25f) * s.weight;
        expectColorNear(traced.result.color, expected);
    }
}

// A limit of 2 allows a reflection at depth 1 but not at depth 2. The spawned weight 0.2 is the
// reflectivity 0.5 times 0.4, the mean of the path weight (0.2, 0.4, 0.6).
TEST(MayaRampTrace, DepthLimitsAndPathWeight) {
    TraceSetup s;
    s.reflectionLimit = 2;
    expectSpawns(trace(s, entering, [](QuilContext& sc) { sc.rayDepth = 2; }), {});
    expectSpawns(trace(s, entering,
                       [](QuilContext& sc) {
                           sc.rayDepth = 1;
                           sc.filterColor = Color(0.2f, 0.4f, 0.6f);
                       }),
                 {{2, 0.2f, Vector(0.6f, 0.0f, 0.8f)}});
    // A reflectivity this small counts as none, and the negative value below leaves the ramp
    // without keys, which reads as 0.
    s.reflectivity = 1e-7f;
    expectSpawns(trace(s, entering), {});
    s.reflectivity = -1.0f;
    expectSpawns(trace(s, entering), {});
}

// Relative index from the volume behind the surface and the volumes the ray travels in; only the
// refracted ray is traced (reflectivity 1, no reflection limit).
TEST(MayaRampTrace, RelativeIndexFromVolumes) {
    ScriptedVolume glass(1.5f), water(1.33f), zero(0.0f), nan(std::nanf(""));
    TraceSetup s;
    s.reflectivity = 1.0f;
    s.refractions = true;
    s.refractionLimit = 1;
    // The directions have unit length and lie in the xz plane, so x is the refracted sine. The -1
    // stands for no ray and matches no row.
    const auto sine = [](const Traced& t) { return t.spawns.empty() ? -1.0f : t.spawns[0].direction.x; };
    struct Case {
        const char* name;
        Vector view;
        // Glass is the volume behind the surface in each row. On entering, the innermost volume is
        // the outer medium. On leaving, glass must be innermost and the volume below it is the
        // outer one: 0.6 * 1.5 / 1.33 = 0.677 into water. If another volume is innermost, the ray
        // goes straight on with sine 0.6. Leaving into nothing gives 0.9, still below 1, so a
        // refracted ray exists.
        std::vector<QuilVolume*> stack;  // innermost last
        float refractedSine;
    } cases[] = {
        {"entering glass from water", entering, {&water}, 0.6f * 1.33f / 1.5f},
        {"entering glass from no volume", entering, {}, 0.6f / 1.5f},
        {"leaving glass into water", leaving, {&water, &glass}, 0.6f * 1.5f / 1.33f},
        {"leaving glass into nothing", leaving, {&glass}, 0.6f * 1.5f},
        {"leaving while in another volume", leaving, {&glass, &water}, 0.6f},
        // An outer IOR that is not above 0 or not finite counts as empty space.
        {"entering glass from a volume of IOR 0", entering, {&zero}, 0.6f / 1.5f},
        {"leaving glass into a volume of NaN IOR", leaving, {&nan, &glass}, 0.6f * 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Traced t = trace(s, c.view, [&](QuilContext& sc) {
            sc.hitVolume = &glass;
            sc.numVolumes = int(c.stack.size());
            for (size_t i = 0; i < c.stack.size(); ++i) sc.volumes[i] = c.stack[i];
        });
        // Must stop the test here, because the checks below index the first ray.
        ASSERT_EQ(t.spawns.size(), 1u);
        EXPECT_EQ(t.spawns[0].flags, 4);
        EXPECT_NEAR(sine(t), c.refractedSine, 1e-5f);
        EXPECT_NEAR(length(t.spawns[0].direction), 1.0f, 1e-5f);
    }
    // Without a volume behind the surface the material's ior holds.
    s.ior = 1.25f;
    EXPECT_NEAR(sine(trace(s, entering)), 0.6f / 1.25f, 1e-5f);
}

// The defaults switch each optional term off, so a row names only the ones it adds up. A negative
// reflectivity again means no keys.
struct Terms {
    float transparency = 0.0f;
    float reflectivity = -1.0f;
    bool environment = false;
    bool incandescence = false;
    bool ambient = false;
    int colorInput = 1;
    float brightness = 0.0f;
};

const Color K(1.0f, 0.5f, 0.25f);

Traced traceTerms(const Terms& t) {
    RampMaterial m;
    EXPECT_TRUE(m.loaded);
    m.setRamp("color", RampKeys{{0.0f, 1.0f}, {grey(0.0f), rgb(K.r, K.g, K.b)}, {1, 0}});
    m.set("color_input", ParamItem::fromInt(t.colorInput));
    // With a diffuse factor of 0.5, the rows can tell whether the factor enters the ramp position
    // or scales the colour twice.
    m.set("diffuse_tex", ParamItem::fromFloat(0.5f));
    if (t.transparency > 0.0f) m.setRamp("transp", RampKeys{{0.0f}, {grey(t.transparency)}, {0}});
    if (t.reflectivity >= 0.0f)
        m.setRamp("reflectivity", RampKeys{{0.0f}, {ParamItem::fromFloat(t.reflectivity)}, {0}}, "values");
    if (t.environment) m.setRamp("environm", RampKeys{{0.0f}, {rgb(0.2f, 0.4f, 0.6f)}, {0}});
    if (t.incandescence) m.setRamp("incan", RampKeys{{0.0f}, {rgb(0.1f, 0.2f, 0.3f)}, {0}});
    if (t.ambient) m.set("ambient_tex", ParamItem::fromAColor(AColor(0.2f, 0.2f, 0.2f, 0.5f)));
    m.begin();
    QuilContext& sc = m.context();
    MayaRampBRDF* bsdf = m.hit(sc);
    Traced traced;
    EXPECT_NE(bsdf, nullptr);
    if (!bsdf) return traced;
    // Stands in for what eval would have accumulated over the lights, and has to be in place
    // before traceForward turns it into a colour.
    bsdf->brightness = t.brightness;
    bsdf->traceForward(sc, 0);
    traced.result = sc.mtlResult;
    m.release(bsdf);
    return traced;
}

TEST(MayaRampTrace, EnvironmentAmbientBrightnessAndIncandescence) {
    // Ambient: the colour ramp's mean of 0.5 and 1 is 0.75 K (alpha 1), times (0.2, 0.2, 0.2, 0.5):
    // 0.15 K with alpha 0.5, so 0.075 K.
    const Color ambient = K * 0.075f;
    const Color incandescence(0.1f, 0.2f, 0.3f);
    struct Case {
        const char* name;
        Terms terms;
        Color expected;
    } cases[] = {
        {"environment adds r E once", {0.0f, 0.5f, true}, Color(0.1f, 0.2f, 0.3f)},
        {"no reflectivity keys: no environment", {0.0f, -1.0f, true}, Color()},
        {"reflectivity below 1e-6: no environment", {0.0f, 1e-7f, true}, Color()},
        {"ambient", {0.0f, -1.0f, false, false, true}, ambient},
        {"incandescence", {0.0f, -1.0f, false, true}, incandescence},
        {"half transparent: alpha 0.5 except incandescence", {0.5f, 0.5f, true, true, true},
         (Color(0.1f, 0.2f, 0.3f) + ambient) * 0.5f + incandescence},
        {"fully transparent: incandescence only", {1.0f, 0.5f, true, true, true}, incandescence},
        {"brightness input: colour ramp at brightness x diffuse factor", {0.0f, -1.0f, false, false, true, 2, 0.4f},
         ambient + K * 0.2f},
        {"brightness above 1 reads the ramp at 1", {0.0f, -1.0f, false, false, false, 3, 8.0f}, K},
        {"brightness input, half transparent", {0.5f, -1.0f, false, false, false, 2, 0.4f}, K * 0.1f},
        {"brightness input, white transparency: nothing", {1.0f, -1.0f, false, true, true, 2, 0.4f}, incandescence},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Traced t = traceTerms(c.terms);
        expectColorNear(t.result.color, c.expected);
        // The rows use transparencies 0, 0.5 and 1, which a float holds exactly, so the checks
        // below can ask for equality.
        const float a = 1.0f - c.terms.transparency;
        EXPECT_EQ(t.result.alpha, Color(a, a, a));
        EXPECT_EQ(t.result.transparency, Color(c.terms.transparency, c.terms.transparency, c.terms.transparency));
        EXPECT_EQ(t.result.alphaTransparency, t.result.transparency);
    }
}

}  // namespace ramp_trace_test
