// The Blinn and Ward samplers as the core uses them at a hit: highlights from light samples,
// reflection contexts and their rays, the exit colour at the depth limit, distance dimming,
// the interpolation map's integrator; and both models' sampled directions against their
// densities.
#include <climits>
#include <cmath>
#include <random>

#include "GlossyScene.h"
#include "materials/brdfs/common/WardBSDF.h"
#include "materials/main/tests/DirectionHistogram.h"
#include "qutils/IrradianceSample.h"

namespace {

using namespace QUtils;
using quiltest::GlossyBRDF;
using quiltest::expectColor;
using quiltest::expectVector;

// Unit length (0.36 + 0.64 = 1) and pointing towards the surface, so light directions face against
// it. It must equal the rayDir that GlossyBRDF writes into its contexts, because these tests pass
// view to the sampler directly while setupContext and traceForward work from the context.
// Reflection at the plane z = 0 flips z, which gives mirror.
const Vector view(0.0f, 0.6f, -0.8f);
const Vector mirror(0.0f, 0.6f, 0.8f);



TEST(GlossySamplers, SharpBlinnReflectsTheViewAndTakesNoSamples) {
    GlossyBRDF g;
    g.set("reflectionGlossiness", ParamItem::fromFloat(1.0f));
    g.begin();
    QuilContext& sc = g.context();
    BlinnBSDF* s = g.hit();
    // An exponent of -1 marks a perfectly sharp Blinn reflection. It goes with a sample count of
    // 0: no glossy integration, only one ray, whose direction does not depend on the random
    // numbers.
    EXPECT_EQ(s->reflectExponent, -1.0f);
    EXPECT_EQ(s->getNumSamples(sc, 0), 0);
    int handle = -1;
    QuilContext* spawned = s->getNewContext(sc, handle, 1);
    ASSERT_NE(spawned, nullptr);
    // The result is the weight of the ray: 1 means trace it, 0 means the sample was dropped, as
    // the tests of the geometric surface below expect.
    EXPECT_EQ(s->setupContext(sc, *spawned, 0.5f, 0), 1.0f);
    expectVector(spawned->rayDir, mirror, "mirror");
    expectVector(spawned->derivDir, mirror, "differentials");
    // The constant is widened from float, because 1e18 has no exact float value and a comparison
    // with the double 1e18 would fail.
    EXPECT_EQ(spawned->rayEnd, double(1e18f));
    sc.releaseContext(spawned);
}

TEST(GlossySamplers, WardGlossinessOneIsAMirrorOfDensity1e18) {
    GlossyBRDF g("BRDFWard");
    g.set("reflectionGlossiness", ParamItem::fromFloat(1.0f));
    g.begin();
    BlinnBSDF* s = g.hit();
    // Ward keeps its roughness in the same field, so a sharp reflection is 0 here and not Blinn's
    // -1. With roughness 0 the density would divide by zero; the fixed 1e18 stands for an
    // infinitely narrow lobe.
    EXPECT_EQ(s->reflectExponent, 0.0f);
    EXPECT_EQ(s->sampleDensity(mirror, view), 1e18f);
    // Two different first random numbers, one near the end of its range, must give the same
    // direction, since a lobe of roughness 0 has no spread.
    for (float u : {0.3f, 0.999f}) {
        float density = 0.0f;
        expectVector(s->sampleDirection(u, 0.7f, view, density), mirror, "mirror");
        EXPECT_EQ(density, 1e18f);
    }
}

TEST(GlossySamplers, HighlightOfOneLightSample) {
    for (const char* type : {"BRDFWard", "BRDFBlinn"}) {
        GlossyBRDF g(type);
        g.set("color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        g.set("transparency", ParamItem::fromColor(Color(0.25f, 0.25f, 0.25f)));
        g.begin();
        QuilContext& sc = g.context();
        BlinnBSDF* s = g.hit();
        const Vector l = normalize(Vector(0.0f, 0.5f, 0.8f));
        // The same h is later passed as the light's density. The two techniques then balance at h
        // * h / (h * h + h * h) = 1/2, and a further factor of 1/2 makes the quarter in the
        // expected value. For h = 2 the result is 0.375 * 2 * 0.25 = 0.1875.
        const float h = s->hilightValue(l, view);
        ASSERT_GT(h, 0.0f) << type;
        // w = s: filterColor * light * s / 4 (filter 0.5 * 0.75); both light colours pass 0.25 on.
        Color light(1.0f, 1.0f, 1.0f), raw(2.0f, 2.0f, 2.0f);
        // The raw light is twice the light, so a highlight computed from the wrong one would come
        // out doubled. eval changes both colours in place, which is why each call below gets fresh
        // ones. The last argument selects the parts: 1 diffuse, 2 specular, 3 both.
        expectColor(s->eval(sc, l, light, raw, h, 2), Color(1, 1, 1) * (0.375f * h * 0.25f), type);
        expectColor(light, Color(0.25f, 0.25f, 0.25f), "light passed on");
        expectColor(raw, Color(0.5f, 0.5f, 0.5f), "raw light passed on");
        Color one(1, 1, 1), two(1, 1, 1);
        EXPECT_EQ(s->eval(sc, l, one, two, h, 1), Color()) << "diffuse part only";
        expectColor(one, Color(0.25f, 0.25f, 0.25f), "passed on without a highlight");
        // Light from below: no highlight, and a light density of 0 gives 0, not 0/0.
        Color below(1, 1, 1), belowRaw(1, 1, 1);
        EXPECT_EQ(s->eval(sc, Vector(0.0f, 0.0f, -1.0f), below, belowRaw, 0.0f, 2), Color()) << type;
        // This is the flag that a reflection context carries when reflected caustics are off, so a
        // highlight seen through such a ray must vanish. The light for the layer below is still
        // multiplied by the transparency.
        sc.rayFlags = 0x200;
        Color marked(1, 1, 1), markedRaw(1, 1, 1);
        EXPECT_EQ(s->eval(sc, l, marked, markedRaw, h, 2), Color()) << "no specular on the ray";
        Color diffuse(1, 1, 1);
        EXPECT_EQ(s->getDiffuseColor(diffuse), Color());
        expectColor(diffuse, Color(0.25f, 0.25f, 0.25f), "diffuse light passed on");
        Color mult(1, 1, 1);
        // The multiplier is the filter colour, 0.5 * (1 - 0.25) = 0.375.
        expectColor(s->getLightMult(mult), Color(0.375f, 0.375f, 0.375f), "light multiplier");
    }
}

TEST(GlossySamplers, SoftenEdgeHalvesTheHighlightAtLightCosineTenthOfIt) {
    for (const char* type : {"BRDFWard", "BRDFBlinn"}) {
        GlossyBRDF g(type);
        g.set("soften_edge", ParamItem::fromFloat(0.2f));
        g.begin();
        BlinnBSDF* s = g.hit();
        // Unit length, with a cosine of 0.1 to the normal. That is halfway to the soften_edge of
        // 0.2, where the softening factor is one half.
        const Vector l(0.0f, std::sqrt(0.99f), 0.1f);
        const float softened = s->hilightValue(l, view);
        // Clearing the field on the same sampler leaves everything else in the highlight
        // unchanged, so the quotient below is the softening factor alone. It works because
        // hilightValue reads softenEdge at each call.
        s->softenEdge = 0.0f;
        const float plain = s->hilightValue(l, view);
        ASSERT_GT(plain, 0.0f) << type;
        EXPECT_NEAR(softened / plain, 0.5f, 1e-6f) << type;
    }
}

TEST(GlossySamplers, SideSelectionAndSampleCounts) {
    GlossyBRDF g;
    g.set("back_side", ParamItem::fromBool(true));
    g.begin();
    QuilContext& sc = g.context();
    // Flag 1 asks for a two-sided sampler. It answers for sides 0 and 2 but not for 1, whereas a
    // sampler made with flag 0 answers only for the side on which the hit lies.
    BlinnBSDF* twoSided = g.hit(1);
    EXPECT_EQ(twoSided->getBRDF(0), twoSided);
    EXPECT_EQ(twoSided->getBRDF(1), nullptr);
    EXPECT_EQ(twoSided->getBRDF(2), twoSided);
    BlinnBSDF* front = g.hit(0);
    EXPECT_EQ(front->getBRDF(0), front);
    EXPECT_EQ(front->getBRDF(1), nullptr);
    // The side has to be set before the sampler is requested. It is put back to 0 before the front
    // sampler is used again with the same context.
    sc.backSide = 1;
    BlinnBSDF* back = g.hit(0);
    EXPECT_EQ(back->getBRDF(0), nullptr);
    EXPECT_EQ(back->getBRDF(1), back);
    sc.backSide = 0;

    // No subdivs are set here, so this is the default of 8 squared.
    EXPECT_EQ(front->getNumSamples(sc, 0), 64);
    sc.rayType = 3;  // the irradiance pre-pass, without a map
    EXPECT_EQ(front->getNumSamples(sc, 0), 0);
    sc.rayType = 0;
    sc.rayFlags = QuilContext::RAY_CAUSTICS;
    EXPECT_EQ(front->getNumSamples(sc, 0), 0);
}

// Below 0 one sample; one call takes at most 1024 x 1024.
TEST(GlossySamplers, SubdivsSquaredIsBoundedForOneCall) {
    // The large values guard the multiplication: 46341 is the first int whose square exceeds
    // INT_MAX, and the square of 1 << 30 is 2^60, whose low 32 bits are all 0. INT_MIN cannot be
    // negated in an int. 1024 reaches the bound exactly, and 0 stays 0 instead of becoming one
    // sample.
    const struct {
        int subdivs, samples;
    } cases[] = {{3, 9}, {0, 0}, {-3, 1}, {INT_MIN, 1}, {1024, 1048576}, {46341, 1048576}, {1 << 30, 1048576}};
    for (const auto& c : cases) {
        GlossyBRDF g;
        g.set("subdivs", ParamItem::fromInt(c.subdivs));
        g.begin();
        EXPECT_EQ(g.hit()->numSamples, c.samples) << c.subdivs;
    }
}

TEST(GlossySamplers, ReflectionContextFlagsAndCutOff) {
    // In these cases bit 0x10 appears for glossyAsGI 2 at any depth tried, and for 1 only when
    // giDepth is above 0; the value 7 at depth 0 does not set it. Bit 0x200 appears when
    // reflectCaustics is 0, except in the first row, where glossyAsGI is 0.
    struct Case {
        int glossyAsGI, giDepth, reflectCaustics, flags;
    } cases[] = {
        {0, 1, 0, 0x9002},          {2, 0, 0, 0x9012 | 0x200}, {1, 0, 0, 0x9002 | 0x200},
        {1, 1, 0, 0x9012 | 0x200}, {1, 1, 1, 0x9012},          {7, 0, 1, 0x9002},
    };
    for (const Case& c : cases) {
        GlossyBRDF g;
        g.set("glossyAsGI", ParamItem::fromInt(c.glossyAsGI));
        g.set("color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        g.set("reflect_dim_distance_on", ParamItem::fromBool(true));
        g.set("reflect_dim_distance", ParamItem::fromFloat(20.0f));
        g.settings.gi.reflectCaustics = c.reflectCaustics;
        g.begin();
        QuilContext& sc = g.context();
        sc.giDepth = c.giDepth;
        BlinnBSDF* s = g.hit();
        int handle = -1;
        QuilContext* spawned = s->getNewContext(sc, handle, 1);
        ASSERT_NE(spawned, nullptr);
        EXPECT_EQ(spawned->rayFlags, c.flags) << c.glossyAsGI << " " << c.giDepth << " " << c.reflectCaustics;
        EXPECT_EQ(spawned->spawnKind, 2);
        EXPECT_EQ(spawned->spawnWeight, Color(0.5f, 0.5f, 0.5f));
        // With distance dimming on, the ray ends at the dimming distance, since nothing beyond it
        // could contribute.
        EXPECT_EQ(spawned->rayEnd, 20.0);
        EXPECT_EQ(handle, 1);  // the render's sample handle
        sc.releaseContext(spawned);
    }
    GlossyBRDF g;
    g.set("color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
    g.set("cutoff", ParamItem::fromFloat(0.25f));
    g.begin();
    QuilContext& sc = g.context();
    int handle = 0;
    sc.rayWeight = Color(0.5f, 0.5f, 0.5f);  // 0.25 of the filter colour's weight: cut off
    EXPECT_EQ(g.hit()->getNewContext(sc, handle, 1), nullptr);
    // Red now carries 0.6 * 0.5 = 0.3, above the cutoff of 0.25, while green and blue stay exactly
    // at it. One brighter channel is enough to keep the ray, and a weight equal to the cutoff is
    // not.
    sc.rayWeight = Color(0.6f, 0.5f, 0.5f);
    QuilContext* spawned = g.hit()->getNewContext(sc, handle, 1);
    EXPECT_NE(spawned, nullptr);
    sc.releaseContext(spawned);
}

// A Ward sampler of small roughness whose geometric normal leans away from the mirror
// direction, so that its samples fall below the geometric surface.
struct DarkEdge {
    explicit DarkEdge(bool fix, float soften) : g("BRDFWard") {
        // Roughness (1 - 0.99)^2 = 0.0001 keeps the samples close to the mirror direction, so that
        // they all fall on the same side of the tilted surface.
        g.set("reflectionGlossiness", ParamItem::fromFloat(0.99f));
        g.set("fix_dark_edges", ParamItem::fromBool(fix));
        g.set("soften_edge", ParamItem::fromFloat(soften));
        g.begin();
        // The geometric normal must be in the context before the sampler is made. Only geomNormal
        // is tilted; the shading normals stay at +z, so the lobe itself does not move.
        g.context().geomNormal = gnormal;
        s = g.hit();
        int handle = 0;
        spawned = s->getNewContext(g.context(), handle, 1);
        // The second random number comes from the context, the first is an argument of
        // setupContext. Both are 0.5 in the tests, so sampleDirection(0.5, 0.5) repeats the same
        // sample.
        spawned->samplingValues[1] = 0.5f;
    }
    // The context goes back while g is still alive, because members are destroyed only after this
    // body has run.
    ~DarkEdge() { g.context().releaseContext(spawned); }
    // Its product with the mirror direction is negative, 0.6 * -0.9 + 0.8 * 0.44 = -0.188 before
    // normalizing, while the view still meets the surface from the front.
    const Vector gnormal = normalize(Vector(0.0f, -0.9f, 0.44f));
    GlossyBRDF g;
    BlinnBSDF* s = nullptr;
    QuilContext* spawned = nullptr;
};

TEST(GlossySamplers, SamplesBelowTheGeometricSurface) {
    {
        DarkEdge e(true, 0.0f);
        EXPECT_EQ(e.s->setupContext(e.g.context(), *e.spawned, 0.5f, 0), 1.0f);
        const Vector r = e.spawned->rayDir;
        EXPECT_GE(dot(r, e.gnormal), 0.0f) << "mirrored back above";
        float sampled = 0.0f;
        const Vector below = e.s->sampleDirection(0.5f, 0.5f, view, sampled);
        EXPECT_LT(dot(below, e.gnormal), 0.0f);
        expectVector(r, below - e.gnormal * (2.0f * dot(below, e.gnormal)), "mirror about the geometric normal");
        // The mirrored direction is no longer the one that was sampled, so its probability has to
        // be evaluated anew. Keeping the sampled density would weight the ray wrongly.
        EXPECT_EQ(e.spawned->rayProbability, e.s->sampleDensity(r, view));
        EXPECT_NE(e.spawned->rayProbability, sampled);
    }
    {
        DarkEdge e(false, 0.0f);
        EXPECT_EQ(e.s->setupContext(e.g.context(), *e.spawned, 0.5f, 0), 0.0f) << "dropped";
    }
    {
        // With softening on and the fix off, the sample is bent back to the surface instead of
        // being dropped. The tolerance admits directions lying in the surface.
        DarkEdge e(false, 0.3f);
        EXPECT_EQ(e.s->setupContext(e.g.context(), *e.spawned, 0.5f, 0), 1.0f);
        EXPECT_GE(dot(e.spawned->rayDir, e.gnormal), -1e-6f) << "folded above";
    }
}

// A negative soften_edge softens nothing: samples below the geometric surface are still dropped.
// A glossiness or anisotropy that is not a number reads as the parameter's default.
TEST(GlossySamplers, NegativeSofteningAndNonFiniteValuesGiveSaneRays) {
    const float nan = std::nanf("");
    struct Case {
        const char* type;
        const char* name;
        float value;
    } const cases[] = {{"BRDFBlinn", "soften_edge", -0.5f},         {"BRDFWard", "soften_edge", -0.5f},
                       {"BRDFBlinn", "reflectionGlossiness", nan}, {"BRDFWard", "reflectionGlossiness", nan},
                       {"BRDFWard", "reflectionGlossiness_tex", nan}, {"BRDFWard", "anisotropy", nan},
                       {"BRDFBlinn", "hilightGlossiness", nan}};
    const Vector gnormal(0.0f, 0.0f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.name);
        GlossyBRDF g(c.type);
        g.set("reflectionGlossiness", ParamItem::fromFloat(0.6f));
        g.set("fix_dark_edges", ParamItem::fromBool(false));
        // Set after the plain 0.6 so that the cases which name reflectionGlossiness replace it.
        g.set(c.name, ParamItem::fromFloat(c.value));
        g.begin();
        // The mirror direction rises only about 0.2 above the surface, so a lobe of glossiness 0.6
        // reaches below it and the dropping of samples is put to use.
        g.context().rayDir = normalize(Vector(0.0f, 0.98f, -0.2f));  // grazing
        BlinnBSDF* s = g.hit();
        int handle = 0, below = 0, nonFinite = 0;
        QuilContext* spawned = s->getNewContext(g.context(), handle, 1);
        ASSERT_NE(spawned, nullptr);
        for (int i = 0; i < 64; ++i) {
            // The 64 samples are the centres of an 8 x 8 grid over both random numbers. For i = 13
            // the second is 5.5 / 8 = 0.6875 and the first 1.5 / 8 = 0.1875.
            spawned->samplingValues[1] = (float(i % 8) + 0.5f) / 8.0f;
            // A dropped sample is a valid outcome, and its direction is not examined.
            if (s->setupContext(g.context(), *spawned, (float(i / 8) + 0.5f) / 8.0f, i) == 0.0f) continue;
            const Vector r = spawned->rayDir;
            const bool finite = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) &&
                                std::isfinite(spawned->rayProbability);
            nonFinite += finite ? 0 : 1;
            below += dot(r, gnormal) < -1e-6f ? 1 : 0;
        }
        EXPECT_EQ(nonFinite, 0);
        EXPECT_EQ(below, 0);
        Color light(1.0f, 1.0f, 1.0f), raw;
        const Color lit = s->eval(g.context(), normalize(Vector(0.1f, 0.5f, 0.8f)), light, raw, 1.0f, 3);
        EXPECT_TRUE(std::isfinite(lit.r) && std::isfinite(lit.g) && std::isfinite(lit.b));
        g.context().releaseContext(spawned);
        g.release(s);
    }
}

TEST(GlossySamplers, ExitColourAtTheDepthLimitAlsoWithTraceTwo) {
    for (int trace : {1, 2}) {
        GlossyBRDF g;
        g.set("color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        g.set("transparency", ParamItem::fromColor(Color(0.25f, 0.25f, 0.25f)));
        g.set("trace_reflections", ParamItem::fromInt(trace));
        g.set("trace_depth", ParamItem::fromInt(1));
        g.set("reflect_exit_color", ParamItem::fromColor(Color(0.2f, 0.4f, 0.6f)));
        g.settings.reflectChannels.indices[0] = 3;
        g.settings.reflectChannels.indices[1] = 4;
        g.settings.reflectChannels.indices[2] = 5;
        g.begin();
        QuilContext& sc = g.context();
        ListChannelWriter writer;
        sc.channelWriter = &writer;
        // The depth has already reached trace_depth, so no ray is traced and the exit colour takes
        // the place of the traced one.
        sc.rayDepth = 1;
        g.hit()->traceForward(sc, 0);
        // trace_reflections 2 reports the surface as fully transparent, with alpha 0, although the
        // colour keeps its filter of 0.5 * 0.75 = 0.375. With 1 the transparency is the 0.25 that
        // was set and alpha is 0.75.
        const float t = trace == 2 ? 1.0f : 0.25f;
        const Color filter(0.375f, 0.375f, 0.375f), exit(0.2f, 0.4f, 0.6f);
        expectColor(sc.mtlResult.color, exit * filter, "result");
        expectColor(sc.mtlResult.alpha, Color(1, 1, 1) * (1.0f - t), "alpha");
        expectColor(sc.mtlResult.transparency, Color(t, t, t), "transparency");
        expectColor(sc.mtlResult.alphaTransparency, Color(t, t, t), "second transparency");
        ASSERT_EQ(writer.writes.size(), 3u);
        EXPECT_EQ(writer.writes[0].first, 3);
        expectColor(writer.writes[0].second, exit * filter, "result channel");
        expectColor(writer.writes[1].second, filter, "filter channel");
        expectColor(writer.writes[2].second, exit, "traced channel");
        // The writer is destroyed before g, whose destructor still ends the render with this
        // context, so the pointer must not remain.
        sc.channelWriter = nullptr;
    }
}

TEST(GlossySamplers, SharpReflectionsDimTowardsTheEnvironment) {
    // The traced share is (10 - distance) / (10 * 0.5), limited to 1, and the blue environment
    // takes the rest. At 7.5 this is 0.5, giving white * 0.5 + blue * 0.5 = (0.5, 0.5, 1); at 9 it
    // is 0.2; at 4 it would be 1.2 and the hit keeps its full colour.
    struct Case {
        double distance;
        Color want;
    } cases[] = {{7.5, Color(0.5f, 0.5f, 1.0f)}, {4.0, Color(1.0f, 1.0f, 1.0f)}, {9.0, Color(0.2f, 0.2f, 1.0f)}};
    for (const Case& c : cases) {
        GlossyBRDF g;
        g.set("reflectionGlossiness", ParamItem::fromFloat(1.0f));
        g.set("reflect_dim_distance_on", ParamItem::fromBool(true));
        g.set("reflect_dim_distance", ParamItem::fromFloat(10.0f));
        g.set("reflect_dim_distance_falloff", ParamItem::fromFloat(0.5f));
        g.begin();
        g.host.getRenderer().environmentScript = [](const Vector&) { return Color(0.0f, 0.0f, 1.0f); };
        ListTraceScript script;
        TraceAnswer answer;
        answer.color = Color(1.0f, 1.0f, 1.0f);
        answer.hitKind = 1;
        answer.distance = c.distance;
        script.answers.push_back(answer);
        ListRecorder recorder;
        QuilContext& sc = g.context();
        sc.traceScript = &script;
        sc.recorder = &recorder;
        g.hit()->traceForward(sc, 0);
        expectColor(sc.mtlResult.color, c.want, "distance " + std::to_string(c.distance));
        ASSERT_EQ(recorder.spawns.size(), 1u);
        EXPECT_EQ(recorder.spawns[0].end, 10.0);
        sc.traceScript = nullptr;
        sc.recorder = nullptr;
    }
}

TEST(GlossySamplers, IntegratorFillsTheMapsSampleRecord) {
    GlossyBRDF g;
    g.set("color", ParamItem::fromColor(Color(0.8f, 0.8f, 0.8f)));
    g.set("subdivs", ParamItem::fromInt(2));
    g.set("interpolation_on", ParamItem::fromInt(1));
    g.begin();
    // The test plays the renderer's part here: the maps are created after the frame has begun and
    // before the hit, so that the sampler can find its map.
    g.registry.createMaps();
    auto* map = static_cast<DefaultIrradianceMap*>(g.registry.getMap(0));
    ASSERT_NE(map, nullptr);
    ListTraceScript script;
    TraceAnswer answer;
    answer.color = Color(0.5f, 0.25f, 0.125f);
    script.answers.push_back(answer);
    ListRecorder recorder;
    QuilContext& sc = g.context();
    sc.traceScript = &script;
    sc.recorder = &recorder;
    BlinnBSDF* s = g.hit();
    ASSERT_EQ(s->interpMap, map);
    s->traceForward(sc, 0);
    // Four samples, each the traced colour over the filter colour 0.8.
    EXPECT_EQ(recorder.integrations, (std::vector<std::pair<int, int>>{{4, 1}}));
    ASSERT_EQ(recorder.spawns.size(), 4u);
    EXPECT_EQ(recorder.spawns[0].flags, 0x9002 | 0x200 | 0x800);
    // 0.5 / 0.8 = 0.625, and likewise for the other channels. The map stores light without the
    // filter colour, which is multiplied back in when the result is formed.
    const Color unfiltered(0.625f, 0.3125f, 0.15625f);
    expectColor(sc.mtlResult.color, unfiltered * 0.8f, "result");
    struct Visitor : EnumIrradianceSamplesCallback {
        int addSample(IrradianceSampleRecord* record) override {
            records.push_back(*record);
            return 1;
        }
        std::vector<IrradianceSampleRecord> records;
    } visitor;
    map->enumSamples(visitor);
    ASSERT_EQ(visitor.records.size(), 1u);
    // encodeIrradiance by hand: m = 0.625 = 0.625 * 2^0, s = 0.625 * 128 / 0.625 = 128:
    // bytes 80, 40, 20 and 128.
    EXPECT_EQ(visitor.records[0].packedIrradiance, 0x80142850u);
    EXPECT_EQ(visitor.records[0].direction, Vector());
    EXPECT_EQ(visitor.records[0].distance, 1e18f);
    sc.traceScript = nullptr;
    sc.recorder = nullptr;
}

// --- Sampled directions against their densities ------------------------------------------

// The half vector of the lobe (upper hemisphere) that reflects the view into r: h and -h
// reflect alike.
Vector halfVector(const Vector& r) {
    // The view points towards the surface, so subtracting it adds the direction back to the
    // viewer.
    const Vector h = normalize(r - view);
    return h.z < 0.0f ? -h : h;
}

// A sampler with the identity frame around +z and the exponent given.
template <class Sampler>
Sampler isotropicSampler(float exponent) {
    Sampler s{};
    // The identity is its own inverse, so one matrix serves both fields. The remaining fields are
    // zero from the braces above, which leaves edge softening off.
    s.frame = s.inverseFrame = Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
    s.normal = s.gnormal = Vector(0, 0, 1);
    s.reflectExponent = s.hilightExponent = exponent;
    return s;
}

template <class Sampler>
void expectSamplesFollow(Sampler& s, const std::function<double(const Vector&)>& density, const char* what) {
    quiltest::DirectionHistogram histogram(mirror);
    // A fixed seed makes each run draw the same numbers, so the outcome does not vary from run to
    // run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (int i = 0; i < 200000; ++i) {
        float d = 0.0f;
        // The order in which the two arguments are evaluated is unspecified, which does no harm as
        // both are uniform. The returned density is ignored; the histogram is compared with the
        // formula given by the caller.
        histogram.add(s.sampleDirection(uniform(random), uniform(random), view, d));
    }
    histogram.expectFollows(density, what);
}

TEST(GlossySamplers, BlinnDirectionsFollowTheirDensity) {
    const float n = 10.0f;
    auto s = isotropicSampler<BlinnBSDF>(n);
    // Half vectors of density (n + 1) cos^n / (2 pi) per steradian, reflected: / (4 |h.in|);
    // times 2 pi for the materials' units.
    expectSamplesFollow(s, [n](const Vector& r) {
        const Vector h = halfVector(r);
        return (n + 1.0) * std::pow(double(h.z), double(n)) / (4.0 * std::fabs(double(dot(h, view))));
    }, "Blinn");
    for (const Vector& r : {mirror, normalize(Vector(0.1f, 0.7f, 0.6f))}) {
        float density = 0.0f;
        s.sampleDirection(0.3f, 0.2f, view, density);
        const Vector h = normalize(r - view);
        // For r = mirror the half vector is the normal, so the value is 11 * 1 / (4 * 0.8) =
        // 3.4375. The second direction tests a half vector off the normal, where the power counts.
        EXPECT_NEAR(s.sampleDensity(r, view),
                    (n + 1.0f) * std::pow(h.z, n) / (4.0f * std::fabs(dot(h, view))), 1e-3f);
    }
}

TEST(GlossySamplers, WardDirectionsFollowTheirDensity) {
    const float a = 0.1f;
    // For Ward the exponent argument is the roughness a.
    auto s = isotropicSampler<WardBSDF>(a);
    // Ward's half vectors: exp(-tan^2 / a) / (pi a cos^3) per steradian, reflected as Blinn's.
    expectSamplesFollow(s, [a](const Vector& r) {
        const Vector h = halfVector(r);
        // tan^2 follows from the cosine alone. In the mirror direction c = 1 and tan^2 = 0, so the
        // density is 1 / 0.1 / (2 * 0.8) = 6.25.
        const double c = h.z, tan2 = 1.0 / (c * c) - 1.0;
        return std::exp(-tan2 / a) / (a * c * c * c) / (2.0 * std::fabs(double(dot(h, view))));
    }, "Ward");
}

TEST(GlossySamplers, BlinnDensityIsBoundedForAHalfVectorAcrossTheView) {
    auto s = isotropicSampler<BlinnBSDF>(10.0f);
    float density = 0.0f;
    const Vector grazing(1.0f, 0.0f, 0.0f);  // u = 1 gives h = N, perpendicular to the view
    s.sampleDirection(1.0f, 0.0f, grazing, density);
    EXPECT_TRUE(std::isfinite(density));
    // The cosine in the divisor would be 0 and is held at 1e-6, so the density is 11 * 0.5 / 1e-6
    // = 5.5 million. Floats of that size are 0.5 apart, hence the wide tolerance.
    EXPECT_NEAR(density, 11.0f * 0.5f / 1e-6f, 1.0f);
}

}  // namespace
