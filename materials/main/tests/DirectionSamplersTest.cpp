// The integrands of the main material over the stand-in core's scripted traces: distance
// dimming of glossy reflection, the diffuse sampler's rejection and densities, glossy
// refraction, the dispersion sampler's wavelengths, the own model's sampler, and the
// refraction irradiance sampler's call of the GI engine.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "DirectionHistogram.h"
#include "core/tests/material/MaterialTestDoubles.h"
#include "materials/main/core/BlinnDiffractionSampler.h"
#include "materials/main/core/DiffuseReflectionSampler.h"
#include "materials/main/core/Dispersion.h"
#include "materials/main/core/LayeredBRDFParams.h"
#include "materials/main/core/PhongRefractionSampler.h"
#include "materials/main/core/RefractionIrradianceSampler.h"
#include "materials/main/core/TheQuilModel.h"
#include "materials/main/core/TheQuilReflectionSampler.h"
#include "materials/main/core/WardReflectionSampler.h"
#include "qutils/SceneHost.h"

namespace {

using namespace QUtils;

// Drives the samplers directly: a test fills a sampler's public fields, calls sample with one
// random number as argument and the second in the spawned context's samplingValues[1], then reads
// the spawned ray, the returned colour and the running sum. Scene holds the parent hit, the
// spawned context and the trace script, so a test knows what a ray brings back. checkIntegrand
// draws many samples instead and compares directions and densities with a formula. The refraction
// irradiance tests put a recording engine into the renderer's sequence and check what the sampler
// asks of it.
const Matrix unitFrame(1.0f);
const Vector zUp(0.0f, 0.0f, 1.0f), down(0.0f, 0.0f, -1.0f);
const Color white(1.0f, 1.0f, 1.0f);

TraceAnswer hitAt(double distance, const Color& colour) {
    TraceAnswer answer;
    answer.color = colour;
    answer.hitKind = 1;
    answer.distance = distance;
    return answer;
}

// A hit seen straight down with a scripted scene and environment, and a context spawned for
// one integrand's samples.
struct Scene {
    // The script and environment are attached before the context is spawned. A test can fill
    // script.answers later, because the context holds a pointer to the script, not its contents.
    Scene() : environment(AColor(0.0f, 0.0f, 1.0f, 1.0f)) {
        sc.rayDir = normalize(Vector(0.3f, 0.0f, -1.0f));
        sc.traceScript = &script;
        sc.environment = &environment;
        sc.geomNormal = sc.bumpedNormal = zUp;
        spawned = sc.newSpawnContext(2, white, 0x9002, zUp);
    }
    // The spawned context is released in the destructor body, while sc, the script and the
    // environment still exist; members are destroyed only after it.
    ~Scene() { sc.releaseContext(spawned); }
    QuilContext sc;
    QuilContext* spawned;
    ListTraceScript script;
    ConstColorTexture environment;
};

// The expected colours follow g = (1 - distance / dimDistance) / falloff, blending g parts of the
// red hit with 1 - g parts of the blue environment. For 7.5 of 10 with falloff 0.5, g is 0.25 /
// 0.5 = 0.5; for 12.5 it is -0.5, which gives (-0.5, 0, 1.5). At distance 5, g is just 1.
TEST(WardSampler, DimsReflectionsTowardsTheEnvironment) {
    struct Case {
        const char* what;
        float falloff;
        double distance;
        int hitKind;
        Color expected;
    } cases[] = {
        {"three quarters of the distance: an even blend", 0.5f, 7.5, 1, Color(0.5f, 0.0f, 0.5f)},
        {"half the distance: not dimmed", 0.5f, 5.0, 1, Color(1.0f, 0.0f, 0.0f)},
        {"falloff 0: never dimmed", 0.0f, 9.9, 1, Color(1.0f, 0.0f, 0.0f)},
        {"no hit: not dimmed", 0.5f, 9.0, 0, Color(1.0f, 0.0f, 0.0f)},
        {"beyond the distance: g below 0, not clamped", 0.5f, 12.5, 1, Color(-0.5f, 0.0f, 1.5f)},
    };
    for (const Case& c : cases) {
        Scene scene;
        TraceAnswer answer = hitAt(c.distance, Color(1.0f, 0.0f, 0.0f));
        answer.hitKind = c.hitKind;
        scene.script.answers = {answer};
        WardReflectionSampler ward;
        ward.param = 0.1f;
        ward.frame = ward.inverseFrame = &unitFrame;
        ward.normal = ward.gnormal = zUp;
        ward.viewSign = -1.0f;
        ward.fixDarkEdges = 1;
        ward.dimOn = 1;
        ward.dimDistance = 10.0f;
        ward.dimFalloff = c.falloff;
        ward.color = Color(2.0f, 2.0f, 2.0f);
        Color result;
        ward.sample(result, scene.sc, *scene.spawned, 0.3f, 0);
        EXPECT_EQ(scene.spawned->rayEnd, 10.0) << c.what;
        for (int i = 0; i < 3; ++i) {
            // The sum collects the light before the sampler's colour of 2 is applied, while the
            // returned result includes it.
            EXPECT_NEAR(ward.sum[i], c.expected[i], 1e-6f) << c.what;
            EXPECT_NEAR(result[i], 2.0f * c.expected[i], 1e-6f) << c.what;
        }
        ward.multResult(0.5f);
        EXPECT_NEAR(ward.sum.r, 0.5f * c.expected.r, 1e-6f) << c.what;
    }
}

DiffuseReflectionSampler diffuseOver(const Vector& geomNormal) {
    DiffuseReflectionSampler diffuse;
    diffuse.u = Vector(1.0f, 0.0f, 0.0f);
    diffuse.v = Vector(0.0f, 1.0f, 0.0f);
    diffuse.w = zUp;
    diffuse.viewDir = down;
    diffuse.geomNormal = geomNormal;
    diffuse.color = white;
    return diffuse;
}

TEST(DiffuseSampler, RejectsDirectionsClearlyBelowTheGeometricNormal) {
    // u1 = 0 draws a direction in the tangent plane, (1, 0, 0) for u2 = 0.
    struct Case {
        // The drawn direction's dot product with this normal is the height itself, so the limit
        // lies between the two values: -0.0005 still traces and -0.002 does not. With hitKind 2
        // the same -0.002 traces.
        float height;
        int hitKind;
        bool traced;
    } cases[] = {{-0.0005f, 1, true}, {-0.002f, 1, false}, {-0.002f, 2, true}};
    for (const Case& c : cases) {
        Scene scene;
        scene.sc.hitKind = c.hitKind;
        scene.script.answers = {hitAt(3.0, Color(0.25f, 0.5f, 1.0f))};
        DiffuseReflectionSampler diffuse =
            diffuseOver(Vector(c.height, 0.0f, float(std::sqrt(1.0 - double(c.height) * c.height))));
        // Starts from a value no case expects, so a rejected sample must overwrite the result and
        // not just leave it alone.
        Color result(9.0f, 9.0f, 9.0f);
        diffuse.sample(result, scene.sc, *scene.spawned, 0.0f, 0);
        EXPECT_EQ(scene.script.calls, c.traced ? 1u : 0u) << c.height << " " << c.hitKind;
        EXPECT_EQ(result, c.traced ? Color(0.25f, 0.5f, 1.0f) : Color()) << c.height;
        if (c.traced) {
            EXPECT_EQ(scene.spawned->rayEnd, 1e18);
        }
    }
}

// Draws n samples of an integrand through its sample operation and checks the directions and
// the densities it writes.
template <class Sampler, class Density>
void checkIntegrand(const char* what, Sampler& sampler, QuilContext& sc, Density density, const Vector& axis) {
    std::mt19937 random(9);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    quiltest::DirectionHistogram histogram(axis);
    QuilContext* spawned = sc.newSpawnContext(2, white, 0x9004, zUp);
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i) {
        // This draw has a statement of its own because two draws among one call's arguments would
        // have no fixed order.
        spawned->samplingValues[1] = unit(random);
        Color result;
        sampler.sample(result, sc, *spawned, unit(random), 0);
        histogram.add(spawned->rayDir);
        const double expected = density(spawned->rayDir);
        // The error is relative to the formula, so a positive density written where the formula
        // gives 0 turns into infinity and fails the test.
        worst = std::max(worst, std::fabs(spawned->rayProbability - expected) / expected);
    }
    sc.releaseContext(spawned);
    EXPECT_LT(worst, 1e-3) << what << ": written density";
    histogram.expectFollows(density, what);
}

// Densities are written in units where a uniform hemisphere is 1, so each formula integrates to 2
// pi over its directions. 2 cos over the hemisphere gives 2 pi, 0.5 over the whole sphere gives
// 0.5 * 4 pi = 2 pi, and (n + 1) cos^n with exponent 5 gives the factor 6.
TEST(IntegrandDensities, DiffuseHemisphereAndSphereAndPhongRefraction) {
    QuilContext sc;
    sc.rayDir = down;
    DiffuseReflectionSampler diffuse = diffuseOver(Vector(0.0f, 0.0f, 0.0f));
    const Vector w = normalize(Vector(0.2f, 0.3f, 1.0f));
    diffuse.w = w;
    diffuse.u = normalize(cross(w, Vector(1.0f, 0.0f, 0.0f)));
    diffuse.v = cross(w, diffuse.u);
    // With the geometric normal equal to the lobe axis, no cosine sample falls below it, so the
    // rejection cannot disturb the histogram.
    diffuse.geomNormal = w;
    checkIntegrand("diffuse cosine", diffuse, sc, [&](const Vector& r) { return 2.0 * std::max(0.0f, dot(r, w)); }, w);
    sc.hitKind = 2;
    checkIntegrand("diffuse sphere", diffuse, sc, [](const Vector&) { return 0.5; }, w);

    PhongRefractionSampler refraction;
    const Vector center = normalize(Vector(0.3f, 0.1f, -1.0f));
    refraction.center = center;
    refraction.lobeU = normalize(cross(center, Vector(0.0f, 1.0f, 0.0f)));
    refraction.lobeV = cross(center, refraction.lobeU);
    refraction.exponent = 5.0f;
    refraction.useOwnProbability = 1.0f;
    refraction.testNormal = Vector();  // nothing rejected
    checkIntegrand("Phong refraction", refraction, sc,
                   [&](const Vector& r) { return 6.0 * std::pow(std::max(0.0f, dot(r, center)), 5.0); }, center);
}

// With exponent 1 the random number 0.25 gives cos = 0.25^(1 / 2) = 0.5 about the downward centre,
// so the ray's z is -0.5. Its dot product with zUp is negative and it is traced; with the test
// normal turned down it is positive and the sample is rejected. The rejected sample adds nothing,
// so halving the sums averages the two samples.
TEST(PhongRefractionSampler, RejectsTheReflectionSideAndSumsTheTracedAlpha) {
    Scene scene;
    TraceAnswer answer = hitAt(2.0, Color(0.5f, 0.5f, 0.5f));
    answer.alpha = Color(0.25f, 0.5f, 1.0f);
    scene.script.answers = {answer};
    scene.sc.rayProbability = 3.0f;
    PhongRefractionSampler refraction;
    refraction.center = down;
    refraction.lobeU = Vector(1.0f, 0.0f, 0.0f);
    refraction.lobeV = Vector(0.0f, 1.0f, 0.0f);
    refraction.exponent = 1.0f;
    refraction.color = Color(2.0f, 2.0f, 2.0f);
    refraction.testNormal = zUp;
    Color result;
    refraction.sample(result, scene.sc, *scene.spawned, 0.25f, 0);  // cos 0.5 below the surface
    EXPECT_EQ(result, Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(scene.spawned->rayProbability, 3.0f);  // the parent's: no own probability
    EXPECT_EQ(scene.spawned->dDdx, Vector());
    refraction.testNormal = down;  // now the same direction lies on the reflection side
    refraction.sample(result, scene.sc, *scene.spawned, 0.25f, 0);
    EXPECT_EQ(result, Color());
    EXPECT_EQ(scene.script.calls, 1u);
    refraction.multResult(0.5f);
    EXPECT_EQ(refraction.sum, Color(0.25f, 0.25f, 0.25f));
    EXPECT_EQ(refraction.alphaSum, Color(0.125f, 0.25f, 0.5f));
}

// Remembers the ray weight and wavelength each traced ray carried.
class WeightScript : public ListTraceScript {
public:
    // The values are copied at trace time because the sampler puts rayWeight back afterwards;
    // reading the context after sample would miss the tint.
    TraceAnswer trace(const QuilContext& ray) override {
        weights.push_back(ray.rayWeight);
        wavelengths.push_back(ray.wavelength);
        return ListTraceScript::trace(ray);
    }
    std::vector<Color> weights;
    std::vector<float> wavelengths;
};

// Builds a sampler whose refraction direction is known in advance. A ray along the surface normal
// is not bent whatever the IOR, so a ray coming straight down goes on straight down even though
// the IOR varies with the wavelength.
BlinnDiffractionSampler straightThrough() {
    BlinnDiffractionSampler dispersion;
    dispersion.exponent = 1e7f;  // the sampled normal is the frame's
    dispersion.ior = 1.5f;
    dispersion.abbe = 50.0f;
    dispersion.frameU = Vector(1.0f, 0.0f, 0.0f);
    dispersion.frameV = Vector(0.0f, 1.0f, 0.0f);
    dispersion.frameN = dispersion.testNormal = zUp;
    dispersion.color = Color(1.0f, 1.0f, 1.0f);
    return dispersion;
}

TEST(DispersionSampler, KeepsAnInheritedWavelengthOrDrawsOneWithItsColour) {
    struct Case {
        float parentWavelength, third, expectedWavelength;
    } cases[] = {{0.5f, 0.9f, 0.5f}, {0.0f, 0.0f, 0.385f}, {0.0f, 0.5f, 0.5475f}, {0.0f, 0.9999f, 0.71f}};
    for (const Case& c : cases) {
        Scene scene;
        WeightScript script;
        script.answers = {hitAt(1.0, Color(0.5f, 0.5f, 0.5f))};
        scene.sc.traceScript = scene.spawned->traceScript = &script;
        scene.sc.rayDir = down;
        scene.sc.wavelength = scene.spawned->wavelength = c.parentWavelength;  // as spawned
        scene.sc.rayWeight = scene.spawned->rayWeight = Color(1.0f, 0.5f, 0.25f);
        scene.spawned->samplingValue2 = c.third;
        BlinnDiffractionSampler dispersion = straightThrough();
        Color result;
        dispersion.sample(result, scene.sc, *scene.spawned, 0.5f, 0);
        ASSERT_EQ(script.weights.size(), 1u);
        EXPECT_NEAR(script.wavelengths[0], c.expectedWavelength, 1e-4f);
        // Only a newly drawn wavelength tints the ray. The weight is computed from the recorded
        // wavelength, not the rounded expected one, so the comparisons below can be exact.
        const Color rgb = c.parentWavelength != 0.0f ? white : dispersionWeight(script.wavelengths[0]);
        EXPECT_EQ(script.weights[0], Color(1.0f, 0.5f, 0.25f) * rgb);
        EXPECT_EQ(scene.spawned->rayWeight, Color(1.0f, 0.5f, 0.25f));  // restored after the trace
        EXPECT_EQ(result, Color(0.5f, 0.5f, 0.5f) * rgb);
        EXPECT_NEAR(scene.spawned->rayDir.z, -1.0f, 1e-6f);
    }
}

TEST(DispersionSampler, SideTestOfFrontAndBackHits) {
    // Straight down, refracted without internal reflection: a front-side hit keeps it when it
    // does not leave along the test normal (dot <= 0), a back-side hit when it does (the dot's
    // sign must match the internal-reflection flag, here clear).
    struct Case {
        // The ray leaves along (0, 0, -1), so its dot product is -1 with zUp and 1 with down.
        // Turning the hit to the back side swaps which of the two is traced.
        int backSide;
        Vector testNormal;
        unsigned traced;
    } cases[] = {{0, zUp, 1}, {0, down, 0}, {1, zUp, 0}, {1, down, 1}};
    for (const Case& c : cases) {
        Scene scene;
        scene.sc.rayDir = down;
        scene.sc.backSide = c.backSide;
        BlinnDiffractionSampler dispersion = straightThrough();
        dispersion.testNormal = c.testNormal;
        Color result;
        dispersion.sample(result, scene.sc, *scene.spawned, 0.5f, 0);
        EXPECT_EQ(scene.script.calls, c.traced) << c.backSide << " " << c.testNormal.z;
    }
}

// The expected direction and density come from calling theQuilSampleDir with the same numbers,
// which allows exact comparison. This checks how the sampler passes its inputs on and uses the
// outcome, not the model itself.
TEST(TheQuilSampler, TracesTheOwnModelsDirectionWithItsDensity) {
    Scene scene;
    scene.script.answers = {hitAt(4.0, Color(0.5f, 0.25f, 1.0f))};
    scene.spawned->samplingValues[1] = 0.4f;
    TheQuilReflectionSampler own;
    own.param = 0.6f;
    own.frame = own.inverseFrame = &unitFrame;
    own.normal = own.gnormal = zUp;
    own.color = Color(2.0f, 2.0f, 2.0f);
    Color result;
    own.sample(result, scene.sc, *scene.spawned, 0.7f, 0);
    float density;
    const Vector r = theQuilSampleDir(0.7f, 0.4f, 0.6f, scene.sc.rayDir, unitFrame, density, unitFrame);
    EXPECT_EQ(scene.spawned->rayDir, r);
    EXPECT_EQ(scene.spawned->rayEnd, 1e18);
    EXPECT_EQ(scene.spawned->rayProbability, density);
    EXPECT_EQ(result, Color(1.0f, 0.5f, 2.0f));
    EXPECT_EQ(own.sum, Color(0.5f, 0.25f, 1.0f));
}

class RecordingGIEngine : public QuilGIEngine {
public:
    Color getIrradiance(QuilContext& spawned, int numSamples, int key, void* cache) override {
        calls.push_back({spawned.spawnKind, spawned.rayFlags, spawned.spawnWeight, spawned.spawnVector,
                         spawned.environmentOverride, numSamples, key, cache});
        return Color(1.0f, 0.5f, 0.25f);
    }
    // The order of these fields must match the brace list in getIrradiance; swapping two ints
    // there or here would still compile.
    struct Call {
        int kind, flags;
        Color weight;
        Vector direction;
        TextureInterface* environment;
        int samples, key;
        void* cache;
    };
    std::vector<Call> calls;
};

struct RefractionIrradiance : ::testing::Test {
    RefractionIrradiance() : sc(*renderer.getShadeContext(0)), environment(AColor(1.0f, 1.0f, 1.0f, 1.0f)) {
        renderer.sequence.addInterface(&engine, 0);
        params.refractFilter = Color(0.5f, 0.5f, 0.5f);
        params.refractSubdivs = 4;
        params.giRefractCaustics = 1;
        params.glossyRaysAsGI = 0;
        params.translucencyMode = 0;
        params.dispersionOn = 0;
        params.environmentOverride = &environment;
        params.environmentPriority = 3;
        sampler.params = &params;
        sampler.center = down;
        sampler.glossyIntegrand = &glossy;
        sampler.dispersionIntegrand = &dispersive;
    }
    // The engine is taken out of the sequence here because it is destroyed before the renderer,
    // which would otherwise keep a pointer to it.
    ~RefractionIrradiance() override { renderer.sequence.removeInterface(&engine); }
    // Expects exactly one recorded call, so loops must clear engine.calls before each case. With
    // no call it returns an empty one, and the test reports the failure without reading past the
    // vector.
    RecordingGIEngine::Call only() {
        EXPECT_EQ(engine.calls.size(), 1u);
        return engine.calls.empty() ? RecordingGIEngine::Call{} : engine.calls[0];
    }
    // Must stay declared before sc, which is bound to one of its contexts in the constructor's
    // initialiser list.
    StandInRenderer renderer;
    QuilContext& sc;
    RecordingGIEngine engine;
    ConstColorTexture environment;
    LayeredBRDFParams params = {};
    RefractionIrradianceSampler sampler;
    PhongRefractionSampler glossy;
    BlinnDiffractionSampler dispersive;
};

// The base flags are 0x9004. Switching refraction caustics off adds 0x200, a non-zero translucency
// mode adds 0x40, and glossyRaysAsGI adds 0x10 when it is 2, or when it is 1 and giDepth is above
// 0. The last case combines these with the extra flags: 0x100000 + 0x9004 + 0x200 + 0x10 + 0x40 =
// 0x109254.
TEST_F(RefractionIrradiance, FlagsByTheRecordsRules) {
    struct Case {
        int extra, caustics, asGI, giDepth, translucency, expected;
    } cases[] = {
        {0, 1, 0, 0, 0, 0x9004},        {0, 0, 0, 0, 0, 0x9204}, {0, 1, 2, 0, 0, 0x9014},
        {0, 1, 1, 0, 0, 0x9004},        {0, 1, 1, 1, 0, 0x9014}, {0, 1, 0, 0, 2, 0x9044},
        {0x100000, 0, 2, 0, 1, 0x109254},
    };
    for (const Case& c : cases) {
        engine.calls.clear();
        sampler.extraFlags = c.extra;
        params.giRefractCaustics = c.caustics;
        params.glossyRaysAsGI = c.asGI;
        params.translucencyMode = c.translucency;
        sc.giDepth = c.giDepth;
        sampler.sample(sc, nullptr, nullptr);
        EXPECT_EQ(only().flags, c.expected) << std::hex << c.expected;
    }
    const RecordingGIEngine::Call call = only();
    EXPECT_EQ(call.weight, params.refractFilter);
    EXPECT_EQ(call.direction, down);
    EXPECT_EQ(call.environment, &environment);
}

// The sample count is refractSubdivs squared, 4 * 4 = 16. It falls to 0 under ray flag 0x20 even
// with a record, and for ray type 3 only without one. Dispersion selects the other key and
// integrand; spawn kind 3 also needs a wavelength that is still 0.
TEST_F(RefractionIrradiance, KindSamplesKeyAndCache) {
    struct Case {
        int dispersion;
        float wavelength;
        int rayFlags, rayType;
        bool record;
        int kind, samples, key;
        void* cache;
    } cases[] = {
        {0, 0.0f, 0, 0, false, 2, 16, 0x989543, &glossy},
        {1, 0.0f, 0, 0, false, 3, 16, 0x989543A, &dispersive},
        {1, 0.5f, 0, 0, false, 2, 16, 0x989543A, &dispersive},
        {0, 0.0f, 0x20, 0, true, 2, 0, 0x989543, &glossy},
        {0, 0.0f, 0, 3, false, 2, 0, 0x989543, &glossy},
        {0, 0.0f, 0, 3, true, 2, 16, 0x989543, &glossy},
    };
    for (const Case& c : cases) {
        engine.calls.clear();
        params.dispersionOn = c.dispersion;
        sc.wavelength = c.wavelength;
        sc.rayFlags = c.rayFlags;
        sc.rayType = c.rayType;
        IrradianceSampleRecord record = {};
        const Color irradiance = sampler.sample(sc, nullptr, c.record ? &record : nullptr);
        // The engine's colour comes back unchanged although refractFilter is 0.5, since the filter
        // travels as the spawn weight.
        EXPECT_EQ(irradiance, Color(1.0f, 0.5f, 0.25f));
        const RecordingGIEngine::Call call = only();
        EXPECT_EQ(call.kind, c.kind);
        EXPECT_EQ(call.samples, c.samples);
        EXPECT_EQ(call.key, c.key);
        EXPECT_EQ(call.cache, c.cache);
    }
}

// The record starts with values that differ from the expected ones, so each of the three fields
// must really be written. The packed bytes 64, 32 and 16 keep the 1 : 0.5 : 0.25 ratio of the
// engine's colour.
TEST_F(RefractionIrradiance, FillsTheMapsRecord) {
    IrradianceSampleRecord record = {};
    record.packedIrradiance = 7;
    record.gradient = Vector(1.0f, 2.0f, 3.0f);
    record.distance = 5.0f;
    sampler.sample(sc, nullptr, &record);
    EXPECT_EQ(record.packedIrradiance, 0x81102040u);  // bytes 64, 32, 16, 129 from low to high
    EXPECT_EQ(record.gradient, Vector());
    EXPECT_EQ(record.distance, 1e18f);
    EXPECT_EQ(sampler.getSampleWeight(), 0.0f);
}

}  // namespace
