// The frosted glass sampler: its sample counts, the lobe of refraction directions against its
// density, the lobe around the unbent ray, dispersion's wavelengths and weights, and the
// dispersive integration that gathers alpha and fragments.
#include <cmath>
#include <random>

#include "GlassScene.h"
#include "materials/brdfs/common/BRDFIntegrator.h"
#include "materials/brdfs/common/GlossyGlassBRDF.h"
#include "materials/brdfs/tests/GlossyScene.h"
#include "materials/main/core/Dispersion.h"
#include "materials/main/tests/DirectionHistogram.h"
#include "qutils/Fragment.h"

namespace {

using namespace QUtils;
using quiltest::GlassHit;
using quiltest::expectColor;
using quiltest::expectVector;

// A hit on frosted glass of index 1.5 with nine samples and no interpolation map. Tests that
// change the input or the ray call s.init again, and they count on the exponent and dispersion set
// here outlasting that call.
struct Frosted : GlassHit {
    explicit Frosted(float glossiness = 0.5f, int dispersionOn = 0, float dispersion = 50.0f) {
        in.ior = 1.5f;
        s.init(sc, in);
        s.numSamples = 9;
        s.exponent = GlossyGlassBRDF::exponentFromGlossiness(glossiness);
        s.setDispersion(dispersionOn, dispersion);
        s.interpMap = nullptr;
    }
    // The child of the hit (the caller releases it).
    QuilContext* child() {
        int out = 0;
        QuilContext* c = s.getNewContext(sc, out, 1);
        EXPECT_NE(c, nullptr);
        return c;
    }
    GlossyGlassBRDF s;
};

TEST(GlossyGlassSampler, ExponentAndDispersionSwitch) {
    EXPECT_EQ(GlossyGlassBRDF::exponentFromGlossiness(1.0f), -1.0f);
    EXPECT_EQ(GlossyGlassBRDF::exponentFromGlossiness(0.99995f), -1.0f);
    // At 0.5 the exponent is 2^3.5 - 1, about 10.3. Full glossiness, and values within 0.0001 of
    // it, give -1 instead, which marks a sharp refraction; zero gives the exponent 0, a flat lobe.
    EXPECT_NEAR(GlossyGlassBRDF::exponentFromGlossiness(0.5f), std::pow(2.0f, 3.5f) - 1.0f, 1e-4f);
    EXPECT_NEAR(GlossyGlassBRDF::exponentFromGlossiness(0.0f), 0.0f, 1e-6f);
    struct Case {
        int on;
        float value;
        int dispersionOn;
        float abbe;
    };
    // Switched off, the stored number is -1 whatever was passed. Switched on, zero keeps
    // dispersion active, while a negative value turns it off yet is stored as given.
    for (const Case& c : {Case{0, 50.0f, 0, -1.0f}, Case{1, 50.0f, 1, 50.0f}, Case{1, 0.0f, 1, 0.0f}, Case{1, -2.0f, 0, -2.0f}}) {
        GlossyGlassBRDF s;
        s.setDispersion(c.on, c.value);
        EXPECT_EQ(s.dispersionOn, c.dispersionOn) << c.on << " " << c.value;
        EXPECT_EQ(s.abbe, c.abbe);
    }
}

TEST(GlossyGlassSampler, SampleCountsAndSpawnDimensions) {
    struct Case {
        const char* what;
        float glossiness;
        int dispersionOn;
        bool map;
        int rayFlags;
        int rayType;
        float wavelength;
        int samples;
        int dims;
    };
    // Dispersion adds a second spawn dimension only while the ray has no wavelength yet. The
    // sample count is 9 if the lobe is glossy or dispersion is on. Without dispersion, caustic
    // rays drop to 0 even with a map, and ray type 3 drops to 0 unless there is a map.
    const Case cases[] = {
        {"glossy", 0.5f, 0, false, 0, 0, 0.0f, 9, 1},
        {"sharp", 1.0f, 0, false, 0, 0, 0.0f, 0, 1},
        {"sharp with dispersion", 1.0f, 1, false, 0, 0, 0.0f, 9, 2},
        {"dispersion with a wavelength", 0.5f, 1, false, 0, 0, 0.5f, 9, 1},
        {"caustic ray", 0.5f, 0, true, QuilContext::RAY_CAUSTICS, 0, 0.0f, 0, 1},
        {"caustic ray with dispersion", 0.5f, 1, false, QuilContext::RAY_CAUSTICS, 0, 0.0f, 9, 2},
        {"ray type 3", 0.5f, 0, false, 0, 3, 0.0f, 0, 1},
        {"ray type 3 with a map", 0.5f, 0, true, 0, 3, 0.0f, 9, 1},
    };
    DefaultIrradianceMap map;
    for (const Case& c : cases) {
        Frosted f(c.glossiness, c.dispersionOn);
        f.s.interpMap = c.map ? &map : nullptr;
        f.sc.rayFlags = c.rayFlags;
        f.sc.rayType = c.rayType;
        f.sc.wavelength = c.wavelength;
        EXPECT_EQ(f.s.getNumSamples(f.sc, 0), c.samples) << c.what;
        EXPECT_EQ(f.s.getNumSpawnDims(f.sc), c.dims) << c.what;
    }
    Frosted f;
    // Set by hand to isolate the rule: the same hit would ask for nine samples without it.
    f.s.internalReflection = 1;
    EXPECT_EQ(f.s.getNumSamples(f.sc, 0), 0) << "after a total internal reflection";
}

// Sharp glossiness traces the sharp refraction; an index of 1 centres the lobe on the ray.
TEST(GlossyGlassSampler, SharpAndUnbentLobes) {
    Frosted sharp(1.0f);
    QuilContext* c = sharp.child();
    EXPECT_EQ(c->spawnKind, 1);
    EXPECT_EQ(sharp.s.setupContext(sharp.sc, *c, 0.3f, 0), 1.0f);
    // Snell's law on an incoming sine of 0.6: 0.6 / 1.5 = 0.4, and the z part is the square root
    // of 1 - 0.16.
    expectVector(c->rayDir, Vector(0.0f, 0.4f, -std::sqrt(0.84f)), "sharp refraction");
    EXPECT_EQ(c->rayFlags, 0x8004) << "no glossy flag";
    sharp.sc.releaseContext(c);

    // Both indices lie within 0.001 of 1, one on each side. Refraction through micro-normals would
    // hardly spread the rays there, so the lobe is laid around the ray itself.
    for (float ior : {1.0005f, 0.9991f}) {
        Frosted f(0.999f);
        f.in.ior = ior;
        // A recognisable value, to tell the parent's differentials from computed ones.
        f.sc.dDdx = Vector(0.0f, 0.01f, 0.0f);
        f.s.init(f.sc, f.in);
        c = f.child();
        // The lobe needs two random numbers: this one is read from the child, the other is passed
        // to setupContext.
        c->samplingValues[1] = 0.3f;
        EXPECT_EQ(f.s.setupContext(f.sc, *c, 0.5f, 0), 1.0f);
        EXPECT_GT(dot(c->rayDir, f.sc.rayDir), 0.99f) << "the lobe follows the unbent ray, ior " << ior;
        expectVector(c->dDdx, f.sc.dDdx, "the parent's differentials");
        EXPECT_EQ(c->rayFlags, 0x8004 | QuilContext::RAY_GLOSSY);
        f.sc.releaseContext(c);
    }
}

// Directions of the frosted lobe: the micro-normal behind each refracted direction (ior T - D
// is along it) follows (e + 1) cos^e of its angle to the normal; the unbent lobe the same
// around the ray.
TEST(GlossyGlassSampler, LobeDirectionsFollowTheirDensity) {
    for (float ior : {1.5f, 1.0f}) {
        Frosted f(0.6f);
        f.in.ior = ior;
        f.sc.rayDir = Vector(0.0f, 0.0f, -1.0f);
        f.s.init(f.sc, f.in);
        const float e = f.s.exponent;
        QuilContext* c = f.child();
        // The ray runs straight down, so the refracting case has its micro-normals around +z and
        // the unbent case its directions around -z.
        const Vector axis = ior == 1.0f ? f.sc.rayDir : Vector(0.0f, 0.0f, 1.0f);
        quiltest::DirectionHistogram histogram(axis);
        // A fixed seed repeats the same 40000 draws on each run, so the statistical check cannot
        // fail by chance on one run and pass on the next.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
        for (int i = 0; i < 40000; ++i) {
            c->samplingValues[1] = uniform(random);
            // Weight 0 marks a rejected sample whose direction is not to be used.
            if (f.s.setupContext(f.sc, *c, uniform(random), 0) == 0.0f) continue;
            // D - ior T points to the viewer's side: with D = T = (0, 0, -1) and ior 1.5 it is (0,
            // 0, 0.5), along the axis.
            histogram.add(ior == 1.0f ? c->rayDir : f.sc.rayDir - c->rayDir * ior);
        }
        histogram.expectFollows(
            [&](const Vector& d) {
                const double cosine = dot(d, axis);
                // Directions behind the axis have density zero. The test also keeps pow from a
                // negative base, which gives NaN for a fractional exponent.
                return cosine > 0.0 ? (e + 1.0) * std::pow(cosine, double(e)) : 0.0;
            },
            ior == 1.0f ? "lobe around the ray" : "micro-normals");
        f.sc.releaseContext(c);
    }
}

TEST(GlossyGlassSampler, RejectedSamples) {
    // From inside at a grazing angle every micro-normal near the normal reflects.
    Frosted f(0.9f);
    f.fromInside();
    // The sine to the normal is about 0.95, far above the critical 1 / 1.5 = 0.67, so small tilts
    // of the micro-normal cannot bring it back under the limit.
    f.sc.rayDir = normalize(Vector(0.0f, 0.95f, 0.3f));
    f.s.init(f.sc, f.in);
    QuilContext* c = f.child();
    f.s.internalReflection = 0;  // as if the sharp refraction had passed: the lobe is sampled
    c->samplingValues[1] = 0.25f;
    EXPECT_EQ(f.s.setupContext(f.sc, *c, 0.99f, 0), 0.0f) << "total internal reflection";
    f.sc.releaseContext(c);

    // Past the depth limit the lobe is not refracted: the ray goes on.
    Frosted past(0.5f);
    past.in.traceDepth = 1;
    // A ray depth equal to the trace depth already counts as past the limit. The sample keeps the
    // weight 1, so it is not rejected.
    past.sc.rayDepth = 1;
    past.s.init(past.sc, past.in);
    c = past.child();
    EXPECT_EQ(past.s.setupContext(past.sc, *c, 0.4f, 0), 1.0f);
    expectVector(c->rayDir, past.sc.rayDir, "unbent past the depth limit");
    past.sc.releaseContext(c);
}

TEST(GlossyGlassSampler, DispersionWavelengthsAreUniform) {
    // Full glossiness removes the lobe, so the spread of the rays comes from the wavelength alone.
    Frosted f(1.0f, 1, 40.0f);
    f.sc.rayDir = Vector(0.0f, 0.0f, -1.0f);
    f.s.init(f.sc, f.in);
    QuilContext* c = f.child();
    EXPECT_EQ(c->spawnKind, 2);
    const int bins = 20, n = 20000;
    std::vector<int> counts(bins, 0);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (int i = 0; i < n; ++i) {
        c->samplingValues[1] = uniform(random);
        // This number picks the wavelength, linearly over 0.385 to 0.71: 0.5 would give 0.385 +
        // 0.325 / 2 = 0.5475.
        c->samplingValue2 = uniform(random);
        ASSERT_EQ(f.s.setupContext(f.sc, *c, uniform(random), 0), 1.0f);
        ASSERT_GE(c->wavelength, 0.385f);
        ASSERT_LE(c->wavelength, 0.71f);
        // The clamp takes the top end of the range, where a wavelength of 0.71 would give index
        // 20, one past the last bin.
        ++counts[std::min(bins - 1, int((c->wavelength - 0.385f) / 0.325f * bins))];
        EXPECT_LT(c->rayDir.z, 0.0f);
    }
    double chi2 = 0.0;
    // 1000 hits are expected in each of the 20 bins; their fixed total takes away one degree of
    // freedom.
    const double expected = double(n) / bins;
    for (int k : counts) chi2 += (k - expected) * (k - expected) / expected;
    EXPECT_LT(chi2, 43.8) << "19 degrees of freedom, p = 0.001";

    // The weight of the chosen wavelength; the refraction bends by its own index.
    c->samplingValues[1] = 0.0f;
    c->samplingValue2 = 0.0f;
    f.sc.rayDir = normalize(Vector(0.0f, 0.6f, -0.8f));
    f.s.init(f.sc, f.in);
    // The old child is given back before a new one is made from the changed hit, so that nothing
    // of the earlier setups carries over.
    f.sc.releaseContext(c);
    c = f.child();
    c->samplingValue2 = 0.0f;
    f.sc.rayWeight = Color(0.5f, 0.5f, 0.5f);
    ASSERT_EQ(f.s.setupContext(f.sc, *c, 1.0f, 0), 1.0f);
    EXPECT_NEAR(c->wavelength, 0.385f, 1e-6f);
    expectColor(c->spawnWeight, dispersionWeight(0.385f), "weight of the wavelength");
    // The parent's weight of 0.5 enters the child's ray weight but not its spawn weight, which
    // carries the wavelength's share alone.
    expectColor(c->rayWeight, dispersionWeight(0.385f) * 0.5f, "ray weight");
    const float n385 = getDispersionIOR(0.385f, 1.5f, 40.0f);
    // The shortest wavelength has an index above the base 1.5, so its ray bends more: the y part
    // falls below 0.6 / 1.5 = 0.4.
    EXPECT_GT(n385, 1.5f);
    EXPECT_NEAR(c->rayDir.y, 0.6f / n385, 1e-3f) << "the lobe at u = 1 is the normal itself";
    EXPECT_EQ(c->rayFlags, 0x8004) << "no glossy flag with dispersion";
    f.sc.releaseContext(c);
}

TEST(GlossyGlassSampler, InheritedWavelengthIsKept) {
    Frosted f(0.8f, 1, 40.0f);
    f.sc.wavelength = 0.6f;
    f.sc.rayWeight = Color(0.5f, 0.25f, 1.0f);
    f.in.color = Color(0.5f, 0.5f, 0.5f);
    f.s.init(f.sc, f.in);
    QuilContext* c = f.child();
    EXPECT_EQ(c->spawnKind, 1);
    // Would pick the wavelength 0.4175 if one were drawn; the child must keep the parent's 0.6
    // instead. The weight of that wavelength was applied where it was chosen, so applying it again
    // would tint the ray twice.
    c->samplingValue2 = 0.1f;
    ASSERT_EQ(f.s.setupContext(f.sc, *c, 0.5f, 0), 1.0f);
    EXPECT_EQ(c->wavelength, 0.6f);
    expectColor(c->spawnWeight, Color(0.5f, 0.5f, 0.5f), "not re-weighted");
    expectColor(c->rayWeight, f.sc.rayWeight, "ray weight kept");
    f.sc.releaseContext(c);
}

TEST(GlossyGlassSampler, DispersionKeepsTheTransmissionSide) {
    // The refracted direction must lie on the far side of the surface from the viewer unless
    // the transmission-side flag asks for the viewer's side; a back-side hit inverts the flag,
    // as the surface's own normal then faces away from the viewer.
    for (int transmission : {0, 1}) {
        for (int back : {0, 1}) {
            Frosted f(1.0f, 1, 40.0f);
            if (back) f.fromInside();
            f.sc.transmissionSide = transmission;
            f.s.init(f.sc, f.in);
            QuilContext* c = f.child();
            const float w = f.s.setupContext(f.sc, *c, 1.0f, 0);
            // The expectation leaves out the back flag on purpose: the inversion at a back-side
            // hit cancels the turned normal, so both sides of the surface give the same answer. A
            // direction on the wrong side is rejected with weight 0.
            const bool keepsFarSide = transmission == 0;
            EXPECT_EQ(w, keepsFarSide ? 1.0f : 0.0f) << "transmission " << transmission << " back " << back;
            f.sc.releaseContext(c);
        }
    }
}

TEST(GlossyGlassSampler, DispersiveTraceGathersAlphaAndFragments) {
    Frosted f(1.0f, 1, 40.0f);
    f.in.affectAlpha = 2;
    f.in.color = Color(0.5f, 0.5f, 0.5f);
    f.sc.resultOptions = QuilContext::RESULT_ALPHA;
    f.s.init(f.sc, f.in);
    f.s.numSamples = 4;
    TraceAnswer answer;
    answer.color = Color(0.2f, 0.2f, 0.2f);
    answer.alpha = Color(0.6f, 0.6f, 0.6f);
    // One scripted answer serves all four traces, so differences between samples come from the
    // wavelength weights alone.
    f.script.answers = {answer};
    DefaultFragmentManager manager(4);
    FragmentList list(&manager);
    DefaultFragment fragment;
    // The channel is filled beforehand so that the reset by the integration can be seen
    // afterwards.
    fragment.addToChannel(103, Color(5.0f, 5.0f, 5.0f));
    f.sc.fragments = &list;
    f.sc.fragment = &fragment;
    f.s.traceForward(f.sc, 0);
    ASSERT_EQ(f.recorder.integrations.size(), 1u);
    EXPECT_EQ(f.recorder.integrations[0].first, 4);
    // Each sample: traced * filter * weight(lambda) / filter; the mean over four wavelengths.
    Color expected;
    for (int i = 0; i < 4; ++i) {
        // The inverses of 0 to 3 are 0, 1/3, 2/3 and 1/9, which give wavelengths of about 0.385,
        // 0.493, 0.602 and 0.421. The factor 0.25 takes the mean.
        float v = 0.0f, d = 1.0f / 3.0f;  // base-3 radical inverse of i
        for (int k = i; k > 0; k /= 3, d /= 3.0f) v += float(k % 3) * d;
        expected += answer.color * dispersionWeight(0.385f + 0.325f * v) * 0.25f;
    }
    // The filter colour 0.5 scales the colour but not the alpha, which stays at the 0.6 of the
    // traced rays.
    expectColor(f.sc.mtlResult.color, expected * 0.5f, "colour");
    expectColor(f.sc.mtlResult.alpha, answer.alpha, "alpha of the traced rays");
    Color before;
    EXPECT_EQ(fragment.getChannel(103, before), 0) << "the gathered fragment was reset";
    f.sc.fragment = nullptr;

    // Nothing to trace: black.
    Frosted off(1.0f, 1, 40.0f);
    off.in.traceRefractions = 0;
    off.s.init(off.sc, off.in);
    // Starts from white, so the black below must have been written by the call and not just left
    // there.
    off.sc.mtlResult.color = Color(1.0f, 1.0f, 1.0f);
    off.s.traceForward(off.sc, 0);
    EXPECT_EQ(off.sc.mtlResult.color, Color());
}

TEST(GlossyGlassSampler, IntegratorSumsAndScales) {
    Frosted f(0.5f);
    // The zero in green tests the division by the filter: the raw sum undoes the filter where it
    // is above zero and has to stay 0 where it is not, instead of dividing by zero.
    f.in.color = Color(0.5f, 0.0f, 1.0f);
    f.s.init(f.sc, f.in);
    TraceAnswer answer;
    answer.color = Color(1.0f, 1.0f, 1.0f);
    answer.alpha = Color(0.5f, 0.5f, 0.5f);
    f.script.answers = {answer};
    QuilContext* c = f.child();
    BRDFIntegrator integrator(f.s, 0, f.s.filterColor);
    Color result;
    c->samplingValues[1] = 0.5f;
    integrator.sample(result, f.sc, *c, 0.5f, 0);
    EXPECT_EQ(integrator.weight, 1.0f);
    expectColor(result, Color(0.5f, 0.0f, 1.0f), "traced times the sample weight");
    expectColor(integrator.rawSum, Color(1.0f, 0.0f, 1.0f), "unfiltered where the filter passes light");
    // Scales the sums the integrator holds. The result colour was passed in by the caller and is
    // not touched here.
    integrator.multResult(0.5f);
    expectColor(integrator.rawSum, Color(0.5f, 0.0f, 0.5f), "scaled");
    expectColor(integrator.alphaSum, Color(0.25f, 0.25f, 0.25f), "alpha scaled");
    f.sc.releaseContext(c);
}

}  // namespace
