// The core's default tracing of a BRDF, its BSDF side selection and its adaptive integrator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MaterialTestDoubles.h"
#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"

using namespace QUtils;

namespace {

// Spawns one context, rejects sample 2, doubles what was traced and logs each call.
class ScriptedBrdf : public BRDFSampler {
public:
    Color eval(const QuilContext&, const Vector&, Color& light, Color&, float, int) override {
        return light;
    }
    void multiplyLight(float) override {}
    int getNumSamples(const QuilContext&, int) override { return samples; }
    QuilContext* getNewContext(QuilContext& sc, int&, int wanted) override {
        // The log holds the sample count the tracer asks for, so a test can see that a BRDF
        // reporting 0 samples is still asked for 1.
        calls.push_back("new " + std::to_string(wanted));
        // Null ends the trace before any setup or adjust call, which is why the case without a
        // spawn logs only "new 4".
        if (!spawn) return nullptr;
        // Kind 7 and the 0.5 weight are markers that the first test looks for in the recorded
        // spawns.
        return sc.newSpawnContext(7, Color(0.5f, 0.5f, 0.5f), 0, Vector());
    }
    float setupContext(const QuilContext&, QuilContext& nc, float u, int index) override {
        calls.push_back("setup " + std::to_string(index));
        us.push_back(u);
        // The flags and ray are set on the spawned context here, before the trace, so the
        // recorder's copy of the spawn must carry them.
        nc.rayFlags = 0x8002;
        nc.setRay(TracePoint(), Vector(0.0f, 0.0f, 1.0f), Vector(0.0f, 0.0f, 1.0f), 0.0, 1e18);
        // A return of 0 rejects the sample: it is neither traced nor adjusted, yet it still counts
        // in the divisor of the mean.
        return index == 2 ? 0.0f : 1.0f;
    }
    Color adjustTracedColor(const QuilContext&, const Color& c) override {
        calls.push_back("adjust");
        // Doubling makes a skipped or repeated adjustment show up in the final colour.
        return c * 2.0f;
    }
    // Three different components let the tests check alpha channel by channel.
    Color getTransparency(const QuilContext&) override { return Color(0.25f, 0.5f, 1.0f); }
    const RenderChannelsInfo* getRenderChannels() override { return &channels; }

    int samples = 4;
    bool spawn = true;
    RenderChannelsInfo channels;
    std::vector<std::string> calls;
    std::vector<float> us;
};

TraceAnswer answer(float v) {
    TraceAnswer a;
    a.color = Color(v, v, v);
    return a;
}

TEST(DefaultTraceForward, SamplesInOrderAndWritesTheMeanWithTransparencyAndAlpha) {
    ScriptedBrdf brdf;
    // Entries 0 and 2 get distinct indices, and the test expects exactly two writes, 3 before 5.
    // The entries left at their defaults must therefore produce none.
    brdf.channels.indices[0] = 3;
    brdf.channels.indices[2] = 5;
    ListTraceScript script;
    // Three answers serve four samples because sample 2 is rejected. Were it traced too, the last
    // answer would repeat and the mean would be (2 + 4 + 6 + 6) / 4 = 4.5 instead of 3.
    script.answers = {answer(1.0f), answer(2.0f), answer(3.0f)};
    ListRecorder recorder;
    ListChannelWriter writer;
    QuilContext sc;
    sc.traceScript = &script;
    sc.recorder = &recorder;
    sc.channelWriter = &writer;

    brdf.traceForward(sc, 1);

    const std::vector<std::string> order = {"new 4",   "setup 0", "adjust",  "setup 1", "adjust",
                                            "setup 2", "setup 3", "adjust"};
    EXPECT_EQ(brdf.calls, order);
    // Each u is the midpoint of one of four equal strata, (i + 0.5) / 4, so sample 0 gets 0.125.
    // The rejected sample still receives its 0.625.
    EXPECT_EQ(brdf.us, (std::vector<float>{0.125f, 0.375f, 0.625f, 0.875f}));
    // Traced 1, 2, 3 (sample 2 rejected), doubled: (2 + 4 + 6) / 4.
    EXPECT_EQ(sc.mtlResult.color, Color(3.0f, 3.0f, 3.0f));
    EXPECT_EQ(sc.mtlResult.transparency, Color(0.25f, 0.5f, 1.0f));
    EXPECT_EQ(sc.mtlResult.alphaTransparency, Color(0.25f, 0.5f, 1.0f));
    // Alpha is one minus the alpha transparency, per channel: 1 - 0.25 = 0.75.
    EXPECT_EQ(sc.mtlResult.alpha, Color(0.75f, 0.5f, 0.0f));
    ASSERT_EQ(recorder.spawns.size(), 3u);
    EXPECT_EQ(recorder.spawns[0].kind, 7);
    EXPECT_EQ(recorder.spawns[0].weight, Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(recorder.spawns[0].flags, 0x8002);
    EXPECT_EQ(recorder.spawns[0].direction, Vector(0.0f, 0.0f, 1.0f));
    ASSERT_EQ(writer.writes.size(), 2u);
    EXPECT_EQ(writer.writes[0].first, 3);
    EXPECT_EQ(writer.writes[0].second, Color(3.0f, 3.0f, 3.0f));
    EXPECT_EQ(writer.writes[1].first, 5);
}

TEST(DefaultTraceForward, WithoutANewContextOrSamplesTheColourIsBlack) {
    struct Case {
        int samples;
        bool spawn;
        std::vector<std::string> calls;
    } cases[] = {{4, false, {"new 4"}}, {0, true, {"new 1", "setup 0", "adjust"}}};
    for (const Case& c : cases) {
        ScriptedBrdf brdf;
        brdf.samples = c.samples;
        brdf.spawn = c.spawn;
        QuilContext sc;
        // A stale colour is planted so that the test fails if a trace without usable samples
        // leaves the old result in place.
        sc.mtlResult.color = Color(9.0f, 9.0f, 9.0f);
        brdf.traceForward(sc, 1);
        EXPECT_EQ(brdf.calls, c.calls) << c.samples;
        EXPECT_EQ(sc.mtlResult.color, Color()) << c.samples;  // no script: traces bring black
        EXPECT_EQ(sc.mtlResult.alpha, Color(0.75f, 0.5f, 0.0f));
    }
}

// Only side 0 has a BRDF; the null for the other side drives the fallback to a fully transparent
// point.
class OneSidedBsdf : public BSDFSampler {
public:
    BRDFSampler* getBRDF(int side) override { return side == 0 ? &front : nullptr; }
    ScriptedBrdf front;
};

TEST(TraceBSDFForward, TracesTheHitSidesBrdfOrLeavesThePointTransparent) {
    OneSidedBsdf bsdf;
    // With no spawn, the front side stops after "new 4", but its transparency is still written,
    // and that is enough to show which path ran.
    bsdf.front.spawn = false;
    QuilContext sc;
    sc.backSide = 1;
    bsdf.traceBSDFForward(sc, 1);
    EXPECT_TRUE(bsdf.front.calls.empty());
    EXPECT_EQ(sc.mtlResult.transparency, Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(sc.mtlResult.alphaTransparency, Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(sc.mtlResult.alpha, Color());

    // The same context is reused, so the second trace must also replace the full transparency left
    // by the first.
    sc.backSide = 0;
    bsdf.traceBSDFForward(sc, 1);
    EXPECT_EQ(bsdf.front.calls, std::vector<std::string>{"new 4"});
    EXPECT_EQ(sc.mtlResult.transparency, Color(0.25f, 0.5f, 1.0f));
}

// Returns u itself as the sample, so the integral is the mean of the u values, and stores
// dimension 2 of each spawned context for checking the sequence.
class CountingIntegrand : public AdaptiveColorSampler {
public:
    void sample(Color& result, const QuilContext&, QuilContext& spawned, float u, int) override {
        ++calls;
        dim2.push_back(BRDFSampler::getDMCParam(spawned, 2));
        // Dimension 1 must read back exactly what the spawned context stores at index 1.
        EXPECT_EQ(BRDFSampler::getDMCParam(spawned, 1), spawned.samplingValues[1]);
        result = Color(u, u, u);
    }
    void multResult(float) override {}
    int calls = 0;
    std::vector<float> dim2;
};

TEST(DMCIntegrate, EightByEightSamplesAreRecordedWithTheirStream) {
    CountingIntegrand integrand;
    ListRecorder recorder;
    QuilContext sc, nc;
    sc.recorder = &recorder;
    Color result;
    DMCSampler::integrate(result, integrand, sc, nc, 8 * 8, 159729069);
    EXPECT_EQ(integrand.calls, 64);
    ASSERT_EQ(recorder.integrations.size(), 1u);
    // The whole integration is recorded once, with its total count and stream, not once per
    // sample.
    EXPECT_EQ(recorder.integrations[0], std::make_pair(64, 159729069));
    // Dimension 2 runs through the base-3 radical inverse: 0, 1/3, 2/3, 1/9.
    EXPECT_FLOAT_EQ(integrand.dim2[1], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(integrand.dim2[2], 2.0f / 3.0f);
    // Sample 3 is written 10 in base 3; mirrored behind the point it becomes 0.01, which is 1/9.
    EXPECT_FLOAT_EQ(integrand.dim2[3], 1.0f / 9.0f);
    // This also pins the columns to their centres: (c + 0.5) / 8 averages 0.5, while c / 8 would
    // average 0.4375.
    EXPECT_NEAR(result.r, 0.5f, 1e-6f);  // u over a grid of 8 columns averages 0.5
}

TEST(BumpVector, RotatesTheNormalOntoTheBumpedNormal) {
    const Vector n(0.0f, 0.0f, 1.0f);
    const Vector bumped = normalize(Vector(0.1f, -0.05f, 1.0f));
    const Vector b = getBumpVector(n, bumped);
    const Vector turned = n + cross(n, -b);
    // n + n x (-b) = bumped + n (1 - n . bumped).
    const Vector expected = bumped + n * (1.0f - dot(n, bumped));
    // With this n the expected vector is about (0.0994, -0.0497, 1): the sideways part of the
    // bumped normal added to a full-length n, so it is not a unit vector.
    EXPECT_NEAR(turned.x, expected.x, 1e-6f);
    EXPECT_NEAR(turned.y, expected.y, 1e-6f);
    EXPECT_NEAR(turned.z, expected.z, 1e-6f);
    // An unbumped normal must give exactly zero, as this comparison has no tolerance.
    EXPECT_EQ(getBumpVector(n, n), Vector());
}

}  // namespace
