// The Phong reflection layer as the core drives it at one hit of the stand-in renderer:
// highlights through the light manager, the light it passes down, the sides it answers, the
// reflection contexts it spawns, its mirror and glossy directions (with a chi-square test of
// the glossy lobe), and the core's default tracing through it, the depth limit included.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "core/tests/material/MaterialTestDoubles.h"
#include "materials/brdfs/sss/PhongBSDF.h"
#include "qutils/LightManager.h"
#include "qutils/MaterialSettings.h"
#include "qutils/SceneHost.h"

namespace {

using namespace QUtils;

const Color white(1.0f, 1.0f, 1.0f);
// The three channels differ here and in passed, so a swapped channel changes the result.
const Color filter(0.5f, 0.4f, 0.3f);
const Color passed(0.5f, 0.6f, 0.7f);
const double pi = 3.14159265358979323846;

// Uses EXPECT, so a mismatch is reported for each channel and the remaining rows of a table still
// run.
void expectColor(const Color& got, const Color& want, const std::string& what, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

void expectVector(const Vector& got, const Vector& want, const std::string& what, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Expects n to be a unit vector. For v = (0, 0.6, -0.8) and n = z the dot product is -0.8, which
// gives (0, 0.6, 0.8), the R used by most scenes below.
Vector reflect(const Vector& v, const Vector& n) { return v - n * (2.0f * dot(v, n)); }

// A render thread's hit on the plane z = 0, seen along (0, 0.6, -0.8), with render settings
// that register the reflection channels at 3, 4, 5 and let GI rays trace reflections; traced
// rays are recorded and answered by the script.
struct PhongScene {
    // The sequence and the context receive pointers to members of this fixture, so a scene must
    // not be copied or moved while in use. The thread count is set before the first call of sc(),
    // which asks for the context of thread 0.
    PhongScene() {
        settings.reflectChannels.indices[0] = 3;
        settings.reflectChannels.indices[1] = 4;
        settings.reflectChannels.indices[2] = 5;
        settings.gi.reflectCaustics = 1;
        renderer.sequence.addInterface(&settings, 0);
        renderer.sequence.globalLightManager = &lights;
        renderer.setThreadCount(1);
        QuilContext& c = sc();
        c.bumpedNormal = c.geomNormal = c.smoothNormal = Vector(0.0f, 0.0f, 1.0f);
        c.rayDir = Vector(0.0f, 0.6f, -0.8f);
        c.shadePoint = TracePoint(1.0, 2.0, 0.0);
        c.channelWriter = &writer;
        c.recorder = &recorder;
        c.traceScript = &script;
    }
    // Detaches the light manager and the settings while both still exist. Members are destroyed in
    // reverse order of declaration, so the renderer then goes before either of them.
    ~PhongScene() {
        renderer.sequence.globalLightManager = nullptr;
        renderer.sequence.removeInterface(&settings);
    }
    QuilContext& sc() { return *renderer.getShadeContext(0); }

    // The coat as the layered material fills it at this hit.
    void fill(PhongBSDF& p, float exponent, int samples) {
        QuilContext& c = sc();
        p.filterColor = filter;
        p.transparency = passed;
        p.reflectExitColor = Color();
        // One value drives both the highlight and the reflection lobe; the tests pass -1 for a
        // mirror.
        p.hilightExponent = p.reflectExponent = exponent;
        p.numSamples = samples;
        p.softenEdge = 0.0f;
        p.cutoff = 0.01f;
        // The normals and the mirror direction are taken from the context at the time of the call,
        // so a test that changes the context's normal or ray does so before fill, and one that
        // wants another reflectDir sets it afterwards.
        p.normal = c.bumpedNormal;
        p.gnormal = c.geomNormal;
        p.reflectDir = reflect(c.rayDir, c.bumpedNormal);
        p.noTrace = 0;
        p.backSide = 0;
        p.doubleSided = 1;
        p.traceReflections = 1;
        // The depth-limit tests set rayDepth to this same value, so they sit exactly on the limit.
        p.maxDepth = 5;
        p.samplerId = PhongBSDF::defaultSamplerId;
        p.giMode = 1;
    }

    MaterialSettings settings;
    DefaultGlobalLightManager lights;
    StandInRenderer renderer;
    ListChannelWriter writer;
    ListRecorder recorder;
    ListTraceScript script;
};

// --- Light ------------------------------------------------------------------------------

TEST(PhongBSDFLight, HighlightsFollowThePhongLobeWeightedAgainstTheLightDensity) {
    // filterColor x light x h w / 2, h = max(0, R.L)^e (e + 1), w = p^2 / (h^2 + p^2), worked
    // out by hand for R = (0, 0.6, 0.8).
    struct Row {
        const char* what;
        float exponent;
        Vector light;
        float probability;
        // Rows that expect a highlight carry bit 2 (flags 2 or 3); flag 1 alone expects black.
        int flags;
        int rayFlags;
        int noTrace;
        float expected;
    };
    const Vector up(0.0f, 0.0f, 1.0f), mirror(0.0f, 0.6f, 0.8f);
    // First row: h = 0.8^10 x 11 = 1.18112, and half of it is 0.59056 because w is practically 1
    // at density 1e18. With density 2, w = 4 / (1.39503 + 4) = 0.74142 lowers that to 0.43785.
    // Along R, h = 11 and w = 16 / 137, so 5.5 x 0.11679 = 0.64234.
    const Row rows[] = {
        {"e 10, R.L 0.8, point light", 10.0f, up, 1e18f, 2, 0, 0, 0.5905580032f},
        {"e 10, R.L 0.8, light density 2", 10.0f, up, 2.0f, 3, 0, 0, 0.4378529525f},
        {"e 10 along R, light density 4", 10.0f, mirror, 4.0f, 2, 0, 0, 0.6423357664f},
        {"e 1.5, R.L 0.8", 1.5f, up, 1e18f, 2, 0, 0, 0.8944271910f},
        {"e 0 is flat", 0.0f, up, 1e18f, 2, 0, 0, 0.5f},
        {"light behind R", 10.0f, Vector(0.0f, -0.6f, -0.8f), 1e18f, 2, 0, 0, 0.0f},
        {"mirror: no highlight", -1.0f, mirror, 1e18f, 2, 0, 0, 0.0f},
        {"diffuse flag only", 10.0f, up, 1e18f, 1, 0, 0, 0.0f},
        {"ray without specular light (0x200)", 10.0f, up, 1e18f, 2, 0x200, 0, 0.0f},
        {"not traced at this hit", 10.0f, up, 1e18f, 2, 0, 1, 0.0f},
    };
    for (const Row& r : rows) {
        // A new scene for each row keeps lights from piling up in the manager, which would add the
        // earlier rows' highlights to this one.
        PhongScene s;
        PhongBSDF p;
        s.fill(p, r.exponent, 16);
        p.noTrace = r.noTrace;
        s.sc().rayFlags = r.rayFlags;
        const Color light(1.0f, 2.0f, 4.0f);
        s.lights.addLight({r.light, light, light, r.probability, r.flags});
        expectColor(s.sc().evalLight(p), filter * light * r.expected, r.what);
    }
}

TEST(PhongBSDFLight, PassesTheLightThroughItsTransparencyOnlyWhenItTakesSamples) {
    struct Row {
        const char* what;
        int samples, noTrace;
        // passedOn is what the in-out light colour holds after a call; multiplier is what
        // getLightMult returns.
        Color passedOn, multiplier;
    };
    const Color light(1.0f, 2.0f, 4.0f);
    // With 16 samples the light (1, 2, 4) leaves as (0.5, 1.2, 2.8) and the multiplier is (0.5,
    // 0.8, 1.2). noTrace blacks out the multiplier but still dims the passed light, whereas a
    // sample count of 0 does the reverse.
    const Row rows[] = {
        {"glossy samples", 16, 0, light * passed, filter * light},
        {"no samples: unattenuated", 0, 0, light, filter * light},
        {"not traced", 16, 1, light * passed, Color()},
    };
    for (const Row& r : rows) {
        PhongScene s;
        PhongBSDF p;
        s.fill(p, 10.0f, r.samples);
        p.noTrace = r.noTrace;
        // eval changes the shaded and the unshadowed light through references, so each needs its
        // own copy.
        Color shaded = light, raw = light;
        p.eval(s.sc(), Vector(0.0f, 0.0f, 1.0f), shaded, raw, 1e18f, 3);
        expectColor(shaded, r.passedOn, std::string(r.what) + ": eval, shaded");
        expectColor(raw, r.passedOn, std::string(r.what) + ": eval, unshadowed");
        // Starts again from the full light, since getDiffuseColor scales its argument in place and
        // returns black as the layer's own diffuse colour.
        Color diffuse = light;
        expectColor(p.getDiffuseColor(diffuse), Color(), std::string(r.what) + ": diffuse colour");
        expectColor(diffuse, r.passedOn, std::string(r.what) + ": getDiffuseColor");
        Color multiplied = light;
        expectColor(p.getLightMult(multiplied), r.multiplier, std::string(r.what) + ": multiplier");
        expectColor(multiplied, r.passedOn, std::string(r.what) + ": getLightMult");
    }
}

TEST(PhongBSDFSides, AnswersTheSideOfTheHitWhenDoubleSidedAndTheFrontOtherwise) {
    struct Row {
        int doubleSided, backSide, side;
        bool answers;
    };
    // All eight combinations: with doubleSided 1 the answering side equals backSide, and with 0 it
    // is side 0 whatever backSide holds.
    const Row rows[] = {{1, 0, 0, true},  {1, 0, 1, false}, {1, 1, 0, false}, {1, 1, 1, true},
                        {0, 0, 0, true},  {0, 0, 1, false}, {0, 1, 0, true},  {0, 1, 1, false}};
    for (const Row& r : rows) {
        PhongBSDF p;
        p.doubleSided = r.doubleSided;
        p.backSide = r.backSide;
        EXPECT_EQ(p.getBRDF(r.side) == &p, r.answers)
            << "double " << r.doubleSided << " back " << r.backSide << " side " << r.side;
    }
}

// --- Reflection contexts ------------------------------------------------------------------

TEST(PhongBSDFRays, SampleCountIsZeroInThePrePassOnCausticRaysAndForAMirror) {
    // numSamples is 16 in each row, so a result of 0 has to come from the ray type, the caustics
    // flag or the negative exponent.
    struct Row {
        const char* what;
        float exponent;
        int rayType, rayFlags, expected;
    };
    const Row rows[] = {
        {"glossy", 10.0f, 0, 0, 16},
        {"irradiance pre-pass", 10.0f, 3, 0, 0},
        {"caustic ray", 10.0f, 0, QuilContext::RAY_CAUSTICS, 0},
        {"mirror", -1.0f, 0, 0, 0},
    };
    for (const Row& r : rows) {
        PhongScene s;
        PhongBSDF p;
        s.fill(p, r.exponent, 16);
        s.sc().rayType = r.rayType;
        s.sc().rayFlags = r.rayFlags;
        EXPECT_EQ(p.getNumSamples(s.sc(), 0), r.expected) << r.what;
    }
}

TEST(PhongBSDFRays, SpawnsAReflectionContextOnlyWhenTracingIsAllowedAndAboveTheCutoff) {
    struct Row {
        const char* what;
        int traceReflections, noTrace, samples;
        float cutoff;
        Color pathFilter;
        int giMode, giDepth, reflectCaustics;
        int flags;  // 0: no context
    };
    // The expected flags build on 0x9002. 0x10 is added when the ray counts as GI, which is giMode
    // 2, or giMode 1 with giDepth above 0; 0x200 joins it when reflectCaustics is 0. giMode 0 adds
    // neither, even at giDepth 1 with reflectCaustics off.
    const Row rows[] = {
        {"traced", 1, 0, 16, 0.01f, white, 1, 0, 1, 0x9002},
        {"highlights only", 2, 0, 16, 0.01f, white, 1, 0, 1, 0},
        {"not traced at this hit", 1, 1, 16, 0.01f, white, 1, 0, 1, 0},
        {"no samples", 1, 0, 0, 0.01f, white, 1, 0, 1, 0},
        // mean(filter x path filter) = mean(0.05, 0.04, 0.03) = 0.04
        {"below the cutoff", 1, 0, 16, 0.041f, Color(0.1f, 0.1f, 0.1f), 1, 0, 1, 0},
        {"just above the cutoff", 1, 0, 16, 0.039f, Color(0.1f, 0.1f, 0.1f), 1, 0, 1, 0x9002},
        {"under a GI bounce", 1, 0, 16, 0.01f, white, 1, 1, 1, 0x9012},
        {"always GI", 1, 0, 16, 0.01f, white, 2, 0, 1, 0x9012},
        {"GI rays without reflections", 1, 0, 16, 0.01f, white, 1, 1, 0, 0x9212},
        {"never GI", 1, 0, 16, 0.01f, white, 0, 1, 0, 0x9002},
    };
    for (const Row& r : rows) {
        PhongScene s;
        QuilContext& sc = s.sc();
        s.settings.gi.reflectCaustics = r.reflectCaustics;
        sc.filterColor = r.pathFilter;
        sc.giDepth = r.giDepth;
        PhongBSDF p;
        s.fill(p, 10.0f, r.samples);
        p.traceReflections = r.traceReflections;
        p.noTrace = r.noTrace;
        p.cutoff = r.cutoff;
        p.giMode = r.giMode;
        // Filled with a nonzero value so that the zero sum checked below shows that getNewContext
        // clears them.
        p.reserved0 = p.reserved1 = p.reserved2 = 7.0f;
        int out = 0;
        QuilContext* spawned = p.getNewContext(sc, out, 16);
        EXPECT_EQ(spawned != nullptr, r.flags != 0) << r.what;
        // Rows that expect no context stop here, as there is nothing to inspect or release.
        if (!spawned) continue;
        EXPECT_EQ(spawned, p.spawnedContext) << r.what;
        EXPECT_EQ(out, 1984141227) << r.what;
        EXPECT_EQ(spawned->spawnKind, 3) << r.what;
        EXPECT_EQ(spawned->spawnValue, r.flags) << r.what;
        EXPECT_EQ(spawned->rayFlags, r.flags) << r.what;
        // The weight is the layer's filter alone: the row just above the cutoff has a path filter
        // of 0.1 and still expects the full filter. The path filter counts in the cutoff test
        // only.
        expectColor(spawned->spawnWeight, filter, r.what);
        expectVector(spawned->spawnVector, p.reflectDir, r.what);
        // The ray starts at the fixture's shading point (1, 2, 0) and may run from 0 to 1e18.
        EXPECT_EQ(spawned->rayOrigin.x, 1.0) << r.what;
        EXPECT_EQ(spawned->rayOrigin.y, 2.0) << r.what;
        EXPECT_EQ(spawned->rayStart, 0.0) << r.what;
        EXPECT_EQ(spawned->rayEnd, 1e18) << r.what;
        EXPECT_EQ(p.reserved0 + p.reserved1 + p.reserved2, 0.0f) << r.what;
        // Whoever asked for the context gives it back, and does so while the scene is alive.
        sc.releaseContext(spawned);
    }
}

TEST(PhongBSDFRays, TheLobeFrameIsOrthonormalAroundRAndAvoidsTheDegenerateCross) {
    // The cross product of R with a parallel vector is zero and can't be normalised, so an R along
    // this vector needs the second one to build U.
    const Vector first = normalize(Vector(0.643782f, 0.98432f, 0.324632f));
    const Vector second(0.432902f, 0.43223f, 0.908953f);
    const Vector mirror(0.0f, 0.6f, 0.8f);
    struct Row {
        const char* what;
        Vector r, expectedU;
    };
    const Row rows[] = {
        {"ordinary R", mirror, normalize(cross(mirror, Vector(0.643782f, 0.98432f, 0.324632f)))},
        {"R along the first constant vector", first, normalize(cross(first, second))},
    };
    for (const Row& row : rows) {
        PhongScene s;
        PhongBSDF p;
        s.fill(p, 10.0f, 16);
        // Set after fill, which writes the mirror direction of the view ray into this field.
        p.reflectDir = row.r;
        int out = 0;
        QuilContext* spawned = p.getNewContext(s.sc(), out, 16);
        ASSERT_NE(spawned, nullptr);
        expectVector(p.frameU, row.expectedU, row.what);
        // The order R x U fixes the sign of V, and with it the sense in which the azimuth of a
        // sample turns about R.
        expectVector(p.frameV, normalize(cross(row.r, row.expectedU)), row.what);
        expectVector(p.frameW, row.r, row.what);
        EXPECT_NEAR(dot(p.frameU, p.frameV), 0.0f, 1e-6f) << row.what;
        s.sc().releaseContext(spawned);
    }
}

TEST(PhongBSDFRays, MirrorReflectsAboutTheShadingNormalUnlessThatCrossesTheSurface) {
    struct Row {
        const char* what;
        Vector shading, expected;
    };
    const Vector tilted = normalize(Vector(0.0f, 0.8f, 0.6f));
    // About the tilted normal: v - 2 (v.n) n with v.n = (0.48 - 0.48) = 0 -> v itself, which
    // lies below g = z, so the geometric normal's mirror is taken.
    const Row rows[] = {
        {"flat", Vector(0.0f, 0.0f, 1.0f), Vector(0.0f, 0.6f, 0.8f)},
        {"bumped normal sends it below", tilted, Vector(0.0f, 0.6f, 0.8f)},
        {"mildly bumped", normalize(Vector(0.0f, 0.1f, 1.0f)),
         reflect(Vector(0.0f, 0.6f, -0.8f), normalize(Vector(0.0f, 0.1f, 1.0f)))},
    };
    for (const Row& r : rows) {
        PhongScene s;
        QuilContext& sc = s.sc();
        sc.bumpedNormal = r.shading;
        PhongBSDF p;
        s.fill(p, -1.0f, 16);
        int out = 0;
        QuilContext* spawned = p.getNewContext(sc, out, 1);
        ASSERT_NE(spawned, nullptr) << r.what;
        EXPECT_EQ(p.setupContext(sc, *spawned, 0.5f, 0), 1.0f) << r.what;
        // For a mirror the ray direction, its span and the derivative direction are all expected
        // to hold the same vector.
        expectVector(spawned->rayDir, r.expected, r.what);
        expectVector(spawned->raySpan, r.expected, r.what);
        expectVector(spawned->derivDir, r.expected, r.what);
        EXPECT_EQ(spawned->derivKind, 0) << r.what;
        // A mirror direction has no finite density, so the spread and the probability are the huge
        // constant 1e18 instead of a lobe value.
        EXPECT_EQ(spawned->derivSpread, 1e18f) << r.what;
        EXPECT_EQ(spawned->rayProbability, 1e18f) << r.what;
        EXPECT_EQ(spawned->rayEnd, 1e18) << r.what;
        sc.releaseContext(spawned);
    }
}

// The lobe direction of (u, s) written out apart from the sampler: cos = u^(1/(1+e)) about W.
Vector lobeDirection(const PhongBSDF& p, float u, float s) {
    // Inverts the cumulative distribution of the lobe: u = 1 gives cos = 1, the direction W
    // itself, and for e = 2 a u of 0.125 gives cos = 0.125^(1/3) = 0.5. s runs once around the
    // axis, starting at U.
    const double e = p.reflectExponent;
    const double c = std::pow(double(u), 1.0 / (1.0 + e)), sn = std::sqrt(1.0 - c * c), phi = 2.0 * pi * s;
    return normalize(p.frameW * float(c) + p.frameU * float(std::cos(phi) * sn) + p.frameV * float(std::sin(phi) * sn));
}

TEST(PhongBSDFRays, AGlossySampleBelowTheShadingNormalIsTurnedHalfATurnAboutR) {
    // A grazing view: R lies 0.1 above the surface, so a wide lobe dips below it. The shading
    // normal leans towards -y in the last scene, where a turned sample can fall below g.
    enum Case { Above, Turned, KeptBelowG };
    struct Row {
        const char* what;
        Vector shading;
        Case want;
    };
    const Row rows[] = {
        {"above the surface: as sampled", Vector(0.0f, 0.0f, 1.0f), Above},
        {"below the shading normal: turned", Vector(0.0f, 0.0f, 1.0f), Turned},
        {"turn would cross g: as sampled", normalize(Vector(0.0f, -0.3f, 1.0f)), KeptBelowG},
    };
    for (const Row& r : rows) {
        PhongScene s;
        QuilContext& sc = s.sc();
        sc.rayDir = normalize(Vector(0.0f, 0.995f, -0.1f));
        sc.bumpedNormal = r.shading;
        PhongBSDF p;
        s.fill(p, 2.0f, 16);
        // Mirrors about the geometric normal in place of the shading normal that fill used, so the
        // leaning normal of the last row doesn't move R from about (0, 0.995, 0.1).
        p.reflectDir = reflect(sc.rayDir, sc.geomNormal);
        int out = 0;
        QuilContext* spawned = p.getNewContext(sc, out, 16);
        ASSERT_NE(spawned, nullptr);
        bool found = false;
        // Searches a 64 x 64 grid of sample values for the first one of the wanted kind and checks
        // setupContext on that one alone.
        for (int i = 0; i < 64 && !found; ++i)
            for (int j = 0; j < 64 && !found; ++j) {
                // Cell centres run from 0.0078 to 0.9922, so neither value reaches 0 or 1.
                const float u = (i + 0.5f) / 64.0f, v = (j + 0.5f) / 64.0f;
                const Vector d = lobeDirection(p, u, v);
                // Half a turn about the unit vector R keeps the part of d along R and negates the
                // part across it. The angle to R stays the same, and so does the lobe's density.
                const Vector turned = p.reflectDir * (2.0f * dot(p.reflectDir, d)) - d;
                const bool below = dot(d, r.shading) < -1e-3f;
                const Case c = !below ? Above : dot(turned, sc.geomNormal) > 1e-3f ? Turned
                               : dot(turned, sc.geomNormal) < -1e-3f              ? KeptBelowG
                                                                                  : Above;
                // A turned direction within 1e-3 of the geometric plane is labelled Above although
                // below is set. Rounding could decide such a case either way, so it is passed
                // over.
                if (c != r.want || (c == Above && below)) continue;
                found = true;
                // setupContext takes u as an argument but reads the second sample value from the
                // context, so this is stored before the call.
                spawned->samplingValues[1] = v;
                EXPECT_EQ(p.setupContext(sc, *spawned, u, 0), 1.0f);
                const Vector want = c == Turned ? turned : d;
                expectVector(spawned->rayDir, want, r.what, 1e-4f);
                expectVector(spawned->raySpan, want, r.what, 1e-4f);
                if (c == Turned) {
                    // The turn has to bring the ray above the shading normal's plane without
                    // changing its cosine to R.
                    EXPECT_GT(dot(spawned->rayDir, r.shading), 0.0f) << r.what;
                    EXPECT_NEAR(dot(spawned->rayDir, p.reflectDir), dot(d, p.reflectDir), 1e-5f) << r.what;
                }
            }
        // Without this check a row whose kind never occurs in the grid would pass without testing
        // anything.
        EXPECT_TRUE(found) << r.what << ": no sample of that kind in the grid";
        sc.releaseContext(spawned);
    }
}

TEST(PhongBSDFRays, GlossySamplesFollowThePhongDensity) {
    // Directions binned by their angle to R (10 bins of equal probability in cos^(e+1)) and
    // their azimuth about R in a frame of the test's own (8 bins): every bin expects N / 80
    // under the density (e + 1) / (2 pi) cos^e. R is steep enough that no sample is turned.
    PhongScene s;
    QuilContext& sc = s.sc();
    PhongBSDF p;
    const double e = 20.0;
    s.fill(p, float(e), 16);
    int out = 0;
    QuilContext* spawned = p.getNewContext(sc, out, 16);
    ASSERT_NE(spawned, nullptr);
    const Vector r = p.reflectDir;
    // R has no x component here, so its cross product with the x axis is well away from zero.
    const Vector a = normalize(cross(r, Vector(1.0f, 0.0f, 0.0f))), b = cross(r, a);

    constexpr int cosBins = 10, phiBins = 8, n = 40000;
    int counts[cosBins][phiBins] = {};
    // The fixed seed makes the counts repeatable with a given standard library, so the test
    // doesn't fail at random.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (int k = 0; k < n; ++k) {
        // Keeps u off 0, which would give cos = 0: a direction square to R with a density of 0.
        const float u = std::max(uniform(random), 1e-7f);
        spawned->samplingValues[1] = uniform(random);
        ASSERT_EQ(p.setupContext(sc, *spawned, u, k), 1.0f);
        const Vector d = spawned->rayDir;
        ASSERT_NEAR(d.length(), 1.0f, 1e-5f);
        // Rounding can take the dot product of two unit vectors slightly past 1; the clamp keeps
        // the power and the bin index in range.
        const double c = std::min(1.0, std::max(0.0, double(dot(d, r))));
        // The density of d relative to the uniform hemisphere: (e + 1) cos^e.
        ASSERT_NEAR(spawned->rayProbability, (e + 1.0) * std::pow(c, e), 1e-3 * (e + 1.0));
        // cos^(e + 1) recovers the uniform u behind the sample, which is why the bins are equally
        // likely. A cosine of 0.95 gives 0.95^21 = 0.341 and bin 3; the min puts a value of
        // exactly 1 in the last bin.
        const int ci = std::min(cosBins - 1, int(std::pow(c, e + 1.0) * cosBins));
        double phi = std::atan2(double(dot(d, b)), double(dot(d, a)));
        // atan2 returns -pi to pi, and a negative angle would give a negative index. An angle of
        // -1 becomes 5.283 and falls in bin 6.
        if (phi < 0.0) phi += 2.0 * pi;
        const int pj = std::min(phiBins - 1, int(phi / (2.0 * pi) * phiBins));
        ++counts[ci][pj];
    }
    // 40000 / 80 = 500 samples per bin, plenty for the chi-square approximation to hold.
    const double expected = double(n) / (cosBins * phiBins);
    double chi2 = 0.0;
    for (auto& row : counts)
        for (int count : row) chi2 += (count - expected) * (count - expected) / expected;
    // The fixed total takes one degree of freedom from the 80 bins. A correct sampler would pass
    // this bound with about one seed in a thousand, so a changed seed can fail by chance.
    EXPECT_LT(chi2, 124.0);  // 79 degrees of freedom, p = 0.001
    sc.releaseContext(spawned);
}

// --- Tracing through the core ---------------------------------------------------------------

TEST(PhongBSDFTrace, TheCoresTracingTakesOneRayPerSampleAlongTheLobe) {
    struct Row {
        const char* what;
        float exponent;
        int samples, traceReflections;
        int rays;
    };
    const Row rows[] = {
        {"glossy", 10.0f, 16, 1, 16},
        {"mirror: one ray", -1.0f, 16, 1, 1},
        {"highlights only: no rays", 10.0f, 16, 2, 0},
    };
    for (const Row& r : rows) {
        PhongScene s;
        QuilContext& sc = s.sc();
        TraceAnswer answer;
        answer.color = Color(0.2f, 0.4f, 0.8f);
        // This one scripted answer serves all 16 rays of the glossy row; the mean of equal colours
        // is that colour, so the sample count doesn't alter the expected result.
        s.script.answers.push_back(answer);
        PhongBSDF p;
        s.fill(p, r.exponent, r.samples);
        p.traceReflections = r.traceReflections;
        p.traceBSDFForward(sc, 1);
        // Asserts the count first, because the loop below would check nothing if no ray had been
        // recorded.
        ASSERT_EQ(int(s.recorder.spawns.size()), r.rays) << r.what;
        for (const SpawnRecord& spawn : s.recorder.spawns) {
            EXPECT_EQ(spawn.kind, 3) << r.what;
            EXPECT_EQ(spawn.flags, 0x9002) << r.what;
            expectColor(spawn.weight, filter, r.what);
            EXPECT_GT(dot(spawn.direction, sc.geomNormal), 0.0f) << r.what;
            // For exponent 10 the share of the lobe with a cosine under 0.5 is 0.5^11, about 1 in
            // 2048, so sixteen samples can be expected to stay above it.
            EXPECT_GT(dot(spawn.direction, p.reflectDir), 0.5f) << r.what;
        }
        // The result is the traced colour itself, not multiplied by the filter, which shows up as
        // the spawn weight instead. Without rays it is black, while the transparency is still set.
        expectColor(sc.mtlResult.color, r.rays ? answer.color : Color(), r.what);
        expectColor(sc.mtlResult.transparency, passed, r.what);
        // The core's channel writes: result, path filter, traced mean.
        ASSERT_EQ(s.writer.writes.size(), 3u) << r.what;
        // The fixture registers channels 3, 4 and 5. Three writes are expected even in the row
        // that traces no rays.
        EXPECT_EQ(s.writer.writes[0].first, 3) << r.what;
        EXPECT_EQ(s.writer.writes[2].first, 5) << r.what;
        expectColor(s.writer.writes[0].second, sc.mtlResult.color, r.what);
    }
}

TEST(PhongBSDFTrace, AtTheDepthLimitTheExitColourAndTheReflectionChannelsAreWritten) {
    struct Row {
        const char* what;
        int traceReflections, filterChannel;
    };
    const Row rows[] = {{"all three channels", 1, 4}, {"filter channel unset", 1, -1}, {"highlights only", 2, 4}};
    const Color exit(0.2f, 0.4f, 0.6f);
    for (const Row& r : rows) {
        PhongScene s;
        // An index of -1 leaves this channel unregistered.
        s.settings.reflectChannels.indices[1] = r.filterChannel;
        QuilContext& sc = s.sc();
        sc.rayDepth = 5;
        PhongBSDF p;
        s.fill(p, 10.0f, 16);
        p.traceReflections = r.traceReflections;
        p.reflectExitColor = exit;
        p.traceBSDFForward(sc, 1);
        EXPECT_TRUE(s.recorder.spawns.empty()) << r.what;
        // (0.2, 0.4, 0.6) x (0.5, 0.4, 0.3) = (0.1, 0.16, 0.18), expected in the highlights-only
        // row too.
        const Color result = exit * filter;
        expectColor(sc.mtlResult.color, result, r.what);
        expectColor(sc.mtlResult.transparency, passed, r.what);
        expectColor(sc.mtlResult.alphaTransparency, passed, r.what);
        // Alpha is the complement of the transparency, here (0.5, 0.4, 0.3).
        expectColor(sc.mtlResult.alpha, white - passed, r.what);
        // In order of writing: the filtered result, the filter, then the exit colour before
        // filtering.
        std::vector<std::pair<int, Color>> want = {{3, result}, {4, filter}, {5, exit}};
        // An unset channel is skipped rather than written as black, so only the entries for 3 and
        // 5 remain.
        if (r.filterChannel < 0) want.erase(want.begin() + 1);
        // Has to stop the test on a mismatch, since the loop indexes writes by the size of want.
        ASSERT_EQ(s.writer.writes.size(), want.size()) << r.what;
        for (size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(s.writer.writes[k].first, want[k].first) << r.what;
            expectColor(s.writer.writes[k].second, want[k].second, r.what);
        }
    }
}

TEST(PhongBSDFTrace, WithoutReflectionTracingTheDepthLimitLeavesItToTheCore) {
    PhongScene s;
    QuilContext& sc = s.sc();
    sc.rayDepth = 5;
    PhongBSDF p;
    s.fill(p, 10.0f, 16);
    p.traceReflections = 0;
    // A nonblack exit colour, so that the black result below shows it was not used.
    p.reflectExitColor = Color(0.2f, 0.4f, 0.6f);
    p.traceBSDFForward(sc, 1);
    EXPECT_TRUE(s.recorder.spawns.empty());
    expectColor(sc.mtlResult.color, Color(), "no exit colour");
    expectColor(sc.mtlResult.transparency, passed, "transparency");
}

}  // namespace
