// The layered BRDF's own shading of a hit (traceForward): reflection and refraction traced
// against scripted answers with the spawns recorded, depth limits and exit colours, the
// cut-off, distance dimming, the channels written by alias, alpha and fragments, and the glossy
// and dispersive refraction handed to the GI engine.
#include <cmath>
#include <functional>
#include <vector>

#include "LayeredHit.h"
#include "qutils/Fragment.h"

namespace trace_forward_test {

using namespace QUtils;
using quiltest::expectColor;
using quiltest::LayeredHit;

// black is the default-constructed Color, and it is also what written() answers for an alias
// without a write.
const Color white(1.0f, 1.0f, 1.0f), black;
const Color half(0.5f, 0.5f, 0.5f);
// Three different values, so that a swapped channel shows, and a fixed ratio of green to red, 0.5,
// that the glossy reflection test relies on.
const Color sky(1.0f, 0.5f, 0.25f);
// Unit length (0.36 + 0.64 = 1), going down onto the surface at an angle, so that a bent and an
// unbent ray differ.
const Vector slanted(0.6f, 0.0f, -0.8f);

// The aliases the material writes, registered at channel index = alias.
const int aliases[] = {102, 103, 118, 119, 120, 121, 131};

// A scripted scene that also shows the test each traced context.
class SeeingScript : public ListTraceScript {
public:
    // The callback runs before the scripted answer is taken and gets the context by reference, so
    // a test copies what it wants to check afterwards. Without a callback this is the plain
    // script.
    TraceAnswer trace(const QuilContext& ray) override {
        if (see) see(ray);
        return ListTraceScript::trace(ray);
    }
    std::function<void(const QuilContext&)> see;
};

// A GI engine that keeps each call and answers grey.
class RecordingGIEngine : public QuilGIEngine {
public:
    // The constant grey differs from the sky of the trace script, so a grey refraction colour
    // proves that the engine was asked and no ray was traced in its place. The number of samples
    // is not kept.
    Color getIrradiance(QuilContext& spawned, int numSamples, int key, void* cache) override {
        calls.push_back({spawned.spawnVector, key, cache});
        return half;
    }
    struct Call {
        Vector direction;
        int key;
        // Compared by address to tell which sampler was handed over; the tests do not look inside.
        void* cache;
    };
    std::vector<Call> calls;
};

// A hit wired to a recording channel writer and a scripted scene that answers sky. The context
// holds pointers to this object's own members, so use it where it was built: a copied context
// would still point at the first object's writer and script.
struct TracedHit : LayeredHit {
    explicit TracedHit(int brdfType = 1) : LayeredHit(brdfType) {
        for (int alias : aliases) settings.setChannelAlias(alias, alias);
        sc.channelWriter = &writer;
        sc.traceScript = &seeing;
        TraceAnswer answer;
        answer.color = sky;
        seeing.answers = {answer};
    }
    // Shades side 0 and traces it forward; false when the side is not shaded.
    bool trace(int withDiffuse = 0) {
        // A null from shade() ends the attempt, which is why the tests assert on the result before
        // they read bsdf, the spawns or the writer.
        LayeredBRDFBase* e = shade();
        if (!e) return false;
        e->traceForward(sc, withDiffuse);
        return true;
    }
    // The colour written to an alias; black when none was.
    Color written(int alias) const {
        // The first write wins if an alias was written twice, and records are not searched. A
        // black answer therefore does not tell a black write from no write at all.
        for (const auto& w : writer.writes)
            if (w.first == alias) return w.second;
        return black;
    }
    // Colours come first and records after them, each group in the order of writing. A record thus
    // stands at the end of the list even if it was written before a colour.
    std::vector<int> writtenAliases() const {
        std::vector<int> out;
        for (const auto& w : writer.writes) out.push_back(w.first);
        for (const auto& r : writer.records) out.push_back(r.first);
        return out;
    }
    SeeingScript seeing;
    ListChannelWriter writer;
};

// The grey gives a mean weight of exactly 0.5, the number the cut-off cases are built around.
void mirror(LayeredHit& h) { h.set("reflect", ParamItem::fromColor(half)); }
// At glossiness 1 the refraction is one sharp ray answered by the trace script; at 0.8 the tests
// expect it to go to the GI engine, unless dispersion sends the sharp one there as well.
void glass(LayeredHit& h, float glossiness = 1.0f) {
    h.set("refract", ParamItem::fromColor(half));
    h.set("refract_ior", ParamItem::fromFloat(1.5f));
    h.set("refract_glossiness", ParamItem::fromFloat(glossiness));
}

struct LimitCase {
    const char* what;
    // Runs on a fresh hit, before the shading, so it may change parameters and the context alike.
    std::function<void(TracedHit&)> setup;
    int spawnFlags;  // of the one traced spawn; 0: nothing traced
    // Looked at only when spawnFlags is not 0.
    Vector spawnDir;
    Color raw;  // the reflected or refracted colour before its weight (alias 119 or 121)
    int rawAlias;
};

// Each case shades a fresh hit once and checks two things: which ray was spawned, if any, and the
// unweighted colour that arrived in the raw channel.
TEST(MainMaterialTraceForward, DepthLimitsExitColoursAndCutOff) {
    // Unlike both sky and black, so the colour found tells whether it came from the exit colour, a
    // trace or nothing.
    const Color exit(0.2f, 0.4f, 0.6f);
    const LimitCase cases[] = {
        {"mirror", [](TracedHit& h) { mirror(h); }, 0x8002, Vector(0.0f, 0.0f, 1.0f), sky, 119},
        {"reflection at reflect_depth: the exit colour",
         [&](TracedHit& h) {
             mirror(h);
             // A limit of 0 is reached at the first hit already, so no deeper ray has to be set
             // up.
             h.set("reflect_depth", ParamItem::fromInt(0));
             h.set("reflect_exit_color", ParamItem::fromColor(exit));
         },
         0, Vector(), exit, 119},
        {"cut-off equal to the mean weight: not traced",
         [](TracedHit& h) {
             mirror(h);
             // The weight must exceed the cut-off: 0.5 against a mean of 0.5 is dropped, while
             // 0.4999 in the next case lets the ray through.
             h.set("option_cutoff", ParamItem::fromFloat(0.5f));
         },
         0, Vector(), black, 119},
        {"cut-off just below: traced",
         [](TracedHit& h) {
             mirror(h);
             h.set("option_cutoff", ParamItem::fromFloat(0.4999f));
         },
         0x8002, Vector(0.0f, 0.0f, 1.0f), sky, 119},
        {"sharp refraction", [](TracedHit& h) { glass(h); }, 0x8004, Vector(0.0f, 0.0f, -1.0f), sky, 121},
        {"translucent sharp refraction",
         [](TracedHit& h) {
             glass(h);
             // Compared with the plain sharp case only the flags change, from 0x8004 to 0x8044;
             // direction and colour stay the same.
             h.set("translucency", ParamItem::fromInt(2));
         },
         0x8044, Vector(0.0f, 0.0f, -1.0f), sky, 121},
        {"refraction at refract_depth with its exit colour",
         [&](TracedHit& h) {
             glass(h);
             h.set("refract_depth", ParamItem::fromInt(0));
             // The exit colour counts only with this switch on. The next case leaves it off, and
             // there the ray is still traced.
             h.set("refract_exit_color_on", ParamItem::fromBool(true));
             h.set("refract_exit_color", ParamItem::fromColor(exit));
         },
         0, Vector(), exit, 121},
        {"refraction at refract_depth without: on unbent",
         [](TracedHit& h) {
             glass(h);
             // A ray straight down would leave glass in the same direction, bent or not. Slanted,
             // refraction at 1.5 would give x = 0.6 / 1.5 = 0.4, while the expected unbent ray
             // keeps 0.6.
             h.sc.rayDir = slanted;
             h.set("refract_depth", ParamItem::fromInt(0));
         },
         0x8004, slanted, sky, 121},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        TracedHit h;
        c.setup(h);
        ASSERT_TRUE(h.trace());
        if (c.spawnFlags == 0) {
            EXPECT_TRUE(h.recorder.spawns.empty());
        } else {
            // Fatal on a wrong count, because the next lines index the first spawn.
            ASSERT_EQ(h.recorder.spawns.size(), 1u);
            EXPECT_EQ(h.recorder.spawns[0].flags, c.spawnFlags);
            // The directions in the table all have y = 0, so x and z are compared and y is left
            // out.
            EXPECT_NEAR(h.recorder.spawns[0].direction.x, c.spawnDir.x, 1e-6f);
            EXPECT_NEAR(h.recorder.spawns[0].direction.z, c.spawnDir.z, 1e-6f);
        }
        // The raw channel holds the colour before its weight, so sky is expected as it is and not
        // halved. For the cut-off case black also covers that nothing was written.
        expectColor(h.written(c.rawAlias), c.raw);
    }
}

// The fixed limit of 150 wins over a refract_depth of 1000. Both sides of the edge are tested: 150
// stops the refraction, 149 still traces it.
TEST(MainMaterialTraceForward, NoRefractionAtDepth150WhateverRefractDepthSays) {
    TracedHit h;
    glass(h);
    h.set("refract_depth", ParamItem::fromInt(1000));
    // Lets the refraction take part in the alpha, so that a stopped refraction shows up as full
    // alpha.
    h.set("refract_affect_alpha", ParamItem::fromInt(1));
    h.sc.rayDepth = 150;
    ASSERT_TRUE(h.trace());
    EXPECT_TRUE(h.recorder.spawns.empty());
    expectColor(h.sc.mtlResult.color, black);
    expectColor(h.sc.mtlResult.alpha, white);  // nothing passes
    // The same hit is shaded again. The first pass left no spawns, so a count of 1 belongs to this
    // pass alone.
    h.sc.rayDepth = 149;
    ASSERT_TRUE(h.trace());
    EXPECT_EQ(h.recorder.spawns.size(), 1u);
}

// Checks what the spawned ray inherits: the differentials are mirrored with the direction, while
// the probability of the incoming ray is replaced.
TEST(MainMaterialTraceForward, MirrorRaysCarryTheirDifferentialsAndProbability) {
    TracedHit h;
    mirror(h);
    h.sc.dPdy = Vector(0.0f, 1.0f, 0.0f);
    h.sc.dDdx = Vector(0.1f, 0.0f, 0.0f);
    // Any value other than the expected 1e18 would do; it shows that the parent's probability is
    // not passed on.
    h.sc.rayProbability = 2.0f;
    // A copy, because the spawned context is seen only during the callback and is checked after
    // the trace.
    QuilContext seen;
    h.seeing.see = [&](const QuilContext& ray) { seen = ray; };
    ASSERT_TRUE(h.trace());
    EXPECT_EQ(seen.rayProbability, 1e18f);
    EXPECT_EQ(seen.dPdy, Vector(0.0f, -1.0f, 0.0f));
    // Mirrored about H = (0, 0, 1): the x differential stays in the surface.
    EXPECT_EQ(seen.dDdx, Vector(0.1f, 0.0f, 0.0f));
    // The result carries the weight that the raw channel leaves out: sky times 0.5 is (0.5, 0.25,
    // 0.125).
    expectColor(h.sc.mtlResult.color, sky * 0.5f);
}

// With distance 10 and falloff 0.5 a hit at 5 is untouched and one at 7.5 is half way into the
// dimmed part: (0.75 - 0.5) / 0.5 = 0.5. The even blend of sky and environment is (0.5, 0.25,
// 0.625).
TEST(MainMaterialTraceForward, DimDistanceBlendsTowardsTheEnvironment) {
    const Color environment(0.0f, 0.0f, 1.0f);
    const struct {
        const char* what;
        float falloff;
        // Negative stands for a miss and becomes hitKind 0 below.
        double hitAt;
        Color expected;
    } cases[] = {
        {"falloff 0.5, hit at 0.75 of the distance: even blend", 0.5f, 7.5, (sky + environment) * 0.5f},
        {"falloff 0.5, hit at 0.5: not dimmed", 0.5f, 5.0, sky},
        {"falloff 0: never dimmed", 0.0f, 9.9, sky},
        {"no hit: not dimmed", 0.5f, -1.0, sky},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TracedHit h;
        mirror(h);
        h.set("reflect_dim_distance_on", ParamItem::fromBool(true));
        h.set("reflect_dim_distance", ParamItem::fromFloat(10.0f));
        h.set("reflect_dim_distance_falloff", ParamItem::fromFloat(c.falloff));
        // Answers the same blue for any direction, so the blend does not depend on where the
        // mirrored ray points.
        h.m.renderer().environmentScript = [&](const Vector&) { return environment; };
        TraceAnswer answer;
        answer.color = sky;
        answer.hitKind = c.hitAt < 0.0 ? 0 : 1;
        answer.distance = c.hitAt;
        h.seeing.answers = {answer};
        ASSERT_TRUE(h.trace());
        ASSERT_EQ(h.recorder.spawns.size(), 1u);
        EXPECT_EQ(h.recorder.spawns[0].end, 10.0);  // traced only as far as the distance
        expectColor(h.written(119), c.expected, 1e-6f);
    }
}

// At depth 0 the reflection and refraction channels are all written; at depth 1 the refraction's
// three (103, 120, 121) are left out, yet the refraction still counts in the result.
TEST(MainMaterialTraceForward, ChannelsByAliasAndTheResult) {
    for (int depth : {0, 1}) {
        SCOPED_TRACE(depth);
        TracedHit h;
        h.set("diffuse", ParamItem::fromColor(half));
        h.set("reflect", ParamItem::fromColor(Color(0.25f, 0.25f, 0.25f)));
        glass(h);
        h.sc.rayDepth = depth;
        h.sc.diffuseLighting = Color(2.0f, 2.0f, 2.0f);
        // The argument 1 brings in the diffuse lighting; the final sum needs it for its
        // diffuseWeight * 2 term.
        ASSERT_TRUE(h.trace(1));
        const std::vector<int> expected =
            depth == 0 ? std::vector<int>{102, 118, 119, 103, 120, 121, 131} : std::vector<int>{102, 118, 119, 131};
        // Compares the order of the writes as well as the set of aliases.
        EXPECT_EQ(h.writtenAliases(), expected);
        // The weights are read back from the shaded layers, since the layering decides how much of
        // each parameter is left. The test fixes how channels and weights relate, not the weights
        // themselves.
        const LayeredBRDFParams& p = h.bsdf->params;
        const Color reflected = sky * p.reflectWeight, refracted = sky * p.refractWeight;
        expectColor(h.written(102), reflected);
        expectColor(h.written(118), p.reflectWeight);
        expectColor(h.written(119), sky);
        if (depth == 0) {
            expectColor(h.written(103), refracted);
            expectColor(h.written(120), p.refractWeight);
            expectColor(h.written(121), sky);
        }
        expectColor(h.sc.mtlResult.color, reflected + refracted + p.diffuseWeight * 2.0f, 1e-6f);
    }
}

// A record holds six floats: the normal expressed in the frame of dPdx, dPdy and the ray
// direction, normalised and scaled by the opacity, then the normal itself. Zero differentials span
// no frame, and (0, 0, 1) stands in for the result.
TEST(MainMaterialTraceForward, NormalRecordInTheRayDifferentialFrame) {
    const struct {
        const char* what;
        Vector dPdx, dPdy, rayDir;
        float opacity;
        Vector expected;
    } cases[] = {
        {"no differentials: (0, 0, 1)", Vector(), Vector(), Vector(0.0f, 0.0f, -1.0f), 0.5f, Vector(0.0f, 0.0f, 0.5f)},
        // c.x (1, 0, 0) + c.y (0, 1, 0) + c.z (0.6, 0, -0.8) = (0, 0, -1): c = (-0.75, 0, 1.25).
        {"slanted view", Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), slanted, 1.0f,
         Vector(-0.75f, 0.0f, 1.25f) / std::sqrt(0.75f * 0.75f + 1.25f * 1.25f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TracedHit h;
        h.set("opacity", ParamItem::fromFloat(c.opacity));
        h.sc.dPdx = c.dPdx;
        h.sc.dPdy = c.dPdy;
        h.sc.rayDir = c.rayDir;
        ASSERT_TRUE(h.trace());
        ASSERT_EQ(h.writer.records.size(), 1u);
        const std::vector<float>& r = h.writer.records[0].second;
        // Fatal, because all six entries are indexed below.
        ASSERT_EQ(r.size(), 6u);
        EXPECT_NEAR(r[0], c.expected.x, 1e-6f);
        EXPECT_NEAR(r[1], c.expected.y, 1e-6f);
        EXPECT_NEAR(r[2], c.expected.z, 1e-6f);
        // Not scaled: the first case has opacity 0.5 and still expects full length here.
        EXPECT_EQ(Vector(r[3], r[4], r[5]), Vector(0.0f, 0.0f, 1.0f));
    }
}

// The trace answers an alpha of 0.25. Mode 0 must ignore it and keep the surface's own alpha of 1;
// modes 1 and 2 let it through white glass as 1 - 1 * (1 - 0.25) = 0.25.
TEST(MainMaterialTraceForward, AlphaByRefractAffectAlpha) {
    const struct {
        const char* what;
        bool clearGlass;
        int affectAlpha;
        Color alpha, alphaTransparency;
    } cases[] = {
        {"opaque, 0", false, 0, white, black},
        {"clear glass, 0: the opacity's alpha", true, 0, white, black},
        // White refraction: what passes is 1 - 0.25 of the traced alpha.
        {"clear glass, 1: the alpha of what is behind", true, 1, Color(0.25f, 0.25f, 0.25f), black},
        {"clear glass, 2", true, 2, Color(0.25f, 0.25f, 0.25f), black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TracedHit h;
        if (c.clearGlass) {
            h.set("refract", ParamItem::fromColor(white));
            h.set("refract_ior", ParamItem::fromFloat(1.5f));
        } else {
            // Without a refraction the scripted alpha of what is behind must have no effect.
            h.set("diffuse", ParamItem::fromColor(half));
        }
        h.set("refract_affect_alpha", ParamItem::fromInt(c.affectAlpha));
        TraceAnswer behind;
        behind.color = sky;
        behind.alpha = Color(0.25f, 0.25f, 0.25f);
        h.seeing.answers = {behind};
        ASSERT_TRUE(h.trace());
        expectColor(h.sc.mtlResult.alpha, c.alpha);
        expectColor(h.sc.mtlResult.alphaTransparency, c.alphaTransparency);
        expectColor(h.sc.mtlResult.transparency, black);
    }
}

// Mode 2 hands the result options on to the refracted ray and takes over its fragments, weighted;
// mode 1 clears the options and merges nothing.
TEST(MainMaterialTraceForward, PropagatingEveryChannelScalesAndMergesTheRefractionsFragments) {
    for (int affectAlpha : {1, 2}) {
        SCOPED_TRACE(affectAlpha);
        TracedHit h;
        glass(h);
        h.set("refract_affect_alpha", ParamItem::fromInt(affectAlpha));
        DefaultFragmentManager manager(8);
        // Both lists draw on one manager, declared before them so that it outlives them.
        FragmentList behind(&manager), own(&manager);
        behind.newFragment()->addToChannel(102, white);
        TraceAnswer answer;
        answer.color = sky;
        answer.fragments = &behind;
        h.seeing.answers = {answer};
        // Neither expected value is -1, so a ray that was never traced fails the check in both
        // modes.
        int childOptions = -1;
        h.seeing.see = [&](const QuilContext& ray) { childOptions = ray.resultOptions; };
        h.sc.fragments = &own;
        h.sc.resultOptions = QuilContext::RESULT_ALPHA;
        h.sc.mtlResult.transparency = white;
        ASSERT_TRUE(h.trace());
        // The list is destroyed before the hit, so the context must let go of it first.
        h.sc.fragments = nullptr;
        const Color refractWeight = h.bsdf->params.refractWeight;
        Color merged;
        if (affectAlpha == 2) {
            EXPECT_EQ(childOptions, QuilContext::RESULT_ALPHA);
            ASSERT_EQ(own.getCount(), 1);
            ASSERT_EQ(own.get(0)->getChannel(102, merged), 1);
            expectColor(merged, refractWeight);
            // The traced list itself was changed: its fragment held white before and now holds the
            // weight, the same value as the merged one.
            ASSERT_EQ(behind.get(0)->getChannel(102, merged), 1);
            expectColor(merged, refractWeight);  // scaled in place
        } else {
            EXPECT_EQ(childOptions, 0);
            EXPECT_EQ(own.getCount(), 0);
        }
        own.releaseAll();
        behind.releaseAll();
    }
}

struct GlossyRefractionCase {
    const char* what;
    std::function<void(TracedHit&)> setup;
    int key;
    bool dispersive;
    // Chooses the expected lobe direction: the reversed normal, or else the refracted direction.
    bool lobeOnReversedNormal;
};

TEST(MainMaterialTraceForward, GlossyAndDispersiveRefractionGoThroughTheGIEngine) {
    const GlossyRefractionCase cases[] = {
        {"glossy", [](TracedHit& h) { glass(h, 0.8f); }, QuilGIEngine::refractionKey, false, false},
        {"translucency mode 1: lobe on the reversed normal",
         [](TracedHit& h) {
             glass(h, 0.8f);
             h.set("translucency", ParamItem::fromInt(1));
         },
         QuilGIEngine::refractionKey, false, true},
        {"dispersion at glossiness 1",
         [](TracedHit& h) {
             glass(h, 1.0f);
             h.set("dispersion_on", ParamItem::fromBool(true));
         },
         QuilGIEngine::refractionDispersionKey, true, false},
    };
    for (const GlossyRefractionCase& c : cases) {
        SCOPED_TRACE(c.what);
        TracedHit h;
        RecordingGIEngine engine;
        // The renderer keeps a pointer to this local engine, which is destroyed before the hit.
        h.m.renderer().sequence.addInterface(&engine, 0);
        c.setup(h);
        // Head on, the refracted direction would equal the reversed normal and the two lobes could
        // not be told apart.
        h.sc.rayDir = slanted;
        const bool traced = h.trace();
        // Taken out before the first fatal assertion, since an early return would otherwise leave
        // the renderer with a pointer to a dead engine. For the same reason the result of the
        // trace is kept and asserted afterwards.
        h.m.renderer().sequence.removeInterface(&engine);
        ASSERT_TRUE(traced);
        ASSERT_EQ(engine.calls.size(), 1u);
        const RecordingGIEngine::Call& call = engine.calls[0];
        EXPECT_EQ(call.key, c.key);
        LayeredBRDFBase& e = *h.bsdf;
        // Dispersion must use its own sampler, even at glossiness 1 where a plain refraction would
        // be sharp.
        EXPECT_EQ(call.cache, c.dispersive ? static_cast<void*>(&e.dispersionSampler)
                                           : static_cast<void*>(&e.glossyRefractSampler));
        const Vector lobe = c.lobeOnReversedNormal ? Vector(0.0f, 0.0f, -1.0f) : e.refractDir;
        EXPECT_EQ(call.direction, lobe);
        EXPECT_NE(e.refractDir, Vector(0.0f, 0.0f, -1.0f));  // the ray is bent: the two differ
        expectColor(h.written(121), half);                    // the engine's answer
    }
}

// The sampler's test normal must face the incoming ray: a ray going up (0, 0, 1) at the back needs
// (0, 0, -1), and one going down at the front needs (0, 0, 1).
TEST(MainMaterialTraceForward, GlossyRefractionTestNormalOfAOneSidedBackSide) {
    for (int back : {0, 1}) {
        SCOPED_TRACE(back);
        TracedHit h;
        h.set("option_double_sided", ParamItem::fromBool(false));
        glass(h, 0.8f);
        h.sc.backSide = back;
        h.sc.rayDir = Vector(0.0f, 0.0f, back ? 1.0f : -1.0f);
        ASSERT_TRUE(h.trace());
        // Head on there is no total internal reflection; the check makes sure that the sampler was
        // set up for a true refraction.
        ASSERT_EQ(h.bsdf->params.internalReflection, 0);
        EXPECT_EQ(h.bsdf->glossyRefractSampler.testNormal, Vector(0.0f, 0.0f, back ? -1.0f : 1.0f));
    }
}

// Runs the four BRDF types through the same glossy mirror. Subdivs of 2 mean 2 * 2 = 4 samples in
// one integration.
TEST(MainMaterialTraceForward, GlossyReflectionIntegratesTheModelsPolicy) {
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        TracedHit h(type);
        mirror(h);
        h.set("reflect_glossiness", ParamItem::fromFloat(0.8f));
        h.set("reflect_subdivs", ParamItem::fromInt(2));
        ASSERT_TRUE(h.trace());
        ASSERT_EQ(h.recorder.integrations.size(), 1u);
        EXPECT_EQ(h.recorder.integrations[0].first, 4);
        // The mean traced colour: the sky where a sample was traced, black where rejected.
        const Color r = h.written(119);
        // At least one sample must have been traced, which also keeps the ratio below defined.
        EXPECT_GT(r.r, 0.0f);
        EXPECT_LE(r.r, sky.r + 1e-6f);
        // Rejected samples darken the mean without tinting it. With three equal samples out of
        // four traced, the mean is (0.75, 0.375, 0.1875) and green over red is still 0.5.
        EXPECT_NEAR(r.g / r.r, sky.g / sky.r, 1e-5f);
    }
}

}  // namespace trace_forward_test
