// The glass samplers as the core uses them at a hit: refraction with ray differentials, the
// volumes' relative index, the refraction context, the exit colours at the depth limit, shadow
// rays, alpha and the refraction channels.
#include <cmath>

#include "GlassScene.h"
#include "materials/brdfs/common/GlassBRDF.h"
#include "materials/brdfs/tests/GlossyScene.h"
#include "qutils/Fragment.h"

namespace {

using namespace QUtils;
using quiltest::GlassHit;
using quiltest::expectColor;
using quiltest::expectVector;

const Color white(1.0f, 1.0f, 1.0f);

Vector unit(float x, float y, float z) { return normalize(Vector(x, y, z)); }

// The index passed in is that of the glass relative to the outside. The sine of the angle is
// divided by it on entering and multiplied by it on leaving, and a result above 1 means total
// internal reflection.
TEST(GlassRefraction, SnellsLawAndTotalInternalReflection) {
    const Vector n(0.0f, 0.0f, 1.0f);
    struct Case {
        float angleDegrees;  // between the ray and the normal's axis
        float ior;
        bool entering;
        bool tir;
    };
    // The critical angle for 1.5 is asin(1 / 1.5), about 41.8 degrees, so 41 passes and 42
    // reflects. With an index below 1 it is the entering ray that can reflect: sin(60) / 0.8 is
    // about 1.08. Leaving at 30 degrees gives 0.5 * 0.8 = 0.4 and passes.
    const Case cases[] = {
        {0.0f, 1.5f, true, false},   {30.0f, 1.5f, true, false},  {60.0f, 1.5f, true, false},
        {89.0f, 2.4f, true, false},  {30.0f, 1.5f, false, false}, {41.0f, 1.5f, false, false},
        {42.0f, 1.5f, false, true},  {70.0f, 1.33f, false, true}, {45.0f, 1.0f, false, false},
        {60.0f, 0.8f, true, true},   {30.0f, 0.8f, false, false},
    };
    for (const Case& c : cases) {
        const float a = c.angleDegrees * 3.14159265f / 180.0f;
        // The normal is +z, so an entering ray has a negative z and a leaving one a positive z.
        // This sign is all that tells the function which case it has.
        const Vector d(std::sin(a), 0.0f, c.entering ? -std::cos(a) : std::cos(a));
        // Starts at a value that is neither 0 nor 1, so a call that leaves the flag unwritten
        // fails the comparison.
        unsigned char tir = 7;
        Vector dx, dy;
        const Vector t = refractWithDerivatives(d, n, c.ior, tir, Vector(), Vector(), dx, dy);
        const std::string what = std::to_string(c.angleDegrees) + " deg, ior " + std::to_string(c.ior);
        EXPECT_EQ(tir, c.tir ? 1 : 0) << what;
        // On total reflection the function still returns a usable direction, the incoming ray with
        // its normal component reversed, so Snell's law doesn't apply to it.
        if (c.tir) {
            expectVector(t, Vector(d.x, 0.0f, -d.z), what + " mirror");
            continue;
        }
        // n1 sin(a) = n2 sin(b), the refracted ray on the far side of the surface.
        const float ratio = c.entering ? 1.0f / c.ior : c.ior;
        EXPECT_NEAR(t.length(), 1.0f, 1e-5f) << what;
        EXPECT_NEAR(t.x, std::sin(a) * ratio, 1e-5f) << what;
        EXPECT_NEAR(t.y, 0.0f, 1e-6f) << what;
        EXPECT_GT(t.z * d.z, 0.0f) << what << ": the ray goes on through the surface";
    }
}

// Checks the analytic derivatives against central differences, (f(d + h dD) - f(d - h dD)) / 2h.
// The tilted normal mixes the components, so an error that would cancel along an axis shows up.
TEST(GlassRefraction, DerivativesAgreeWithFiniteDifferences) {
    const Vector n = unit(0.1f, -0.2f, 1.0f);
    const Vector dDx(0.03f, -0.01f, 0.02f), dDy(-0.02f, 0.04f, 0.01f);
    struct Case {
        Vector d;
        float ior;
    };
    const Case cases[] = {
        {unit(0.3f, 0.2f, -1.0f), 1.5f},  {unit(-0.6f, 0.1f, -0.7f), 1.33f}, {unit(0.4f, 0.2f, 1.0f), 1.5f},
        {unit(0.9f, 0.1f, 0.3f), 1.5f},  // leaving beyond the critical angle
        {unit(0.2f, 0.1f, -1.0f), 0.7f},
    };
    // A compromise for float: rounding of about 1e-7 divided by 2h gives an error near 5e-5, well
    // below the tolerance of 1e-3, while the step is still small enough for the curvature not to
    // matter.
    const float h = 1e-3f;
    for (const Case& c : cases) {
        unsigned char tir = 0, unused = 0;
        Vector dx, dy, ignored1, ignored2;
        refractWithDerivatives(c.d, n, c.ior, tir, dDx, dDy, dx, dy);
        for (int axis = 0; axis < 2; ++axis) {
            const Vector& dD = axis == 0 ? dDx : dDy;
            // The shifted directions are deliberately not normalised again, as that would add the
            // derivative of the normalisation to the numeric side. The differentials passed in are
            // zero because only the direction is needed here.
            const Vector plus = refractWithDerivatives(c.d + dD * h, n, c.ior, unused, Vector(), Vector(), ignored1, ignored2);
            const Vector minus = refractWithDerivatives(c.d - dD * h, n, c.ior, unused, Vector(), Vector(), ignored1, ignored2);
            const Vector numeric = (plus - minus) / (2.0f * h);
            const Vector& analytic = axis == 0 ? dx : dy;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(analytic[k], numeric[k], 1e-3f) << "ior " << c.ior << " tir " << int(tir) << " axis " << axis;
        }
    }
}

// The relative index is that of the hit volume over that of the medium outside it. The stack holds
// the volumes around the ray with the innermost last. On entering, the last one is outside: 1.5 /
// 1.25 = 1.2. On leaving, the hit volume itself is last and the one before it counts.
TEST(GlassRefraction, RelativeIndexOfTheVolumes) {
    ScriptedVolume glass(1.5f), water(1.25f), other(2.0f), zero(0.0f), negative(-1.33f), nan(std::nanf(""));
    struct Case {
        const char* what;
        bool leaving;
        bool backSide;
        std::vector<QuilVolume*> stack;
        float expected;
    };
    // In the row with three volumes the last one isn't the glass being left. The expected index is
    // then 1, which doesn't bend the ray, and not 1.5 / 2.0 = 0.75.
    const Case cases[] = {
        {"entering from water", false, false, {&water}, 1.2f},
        {"entering with no outer volume", false, false, {}, 1.5f},
        {"leaving into water", true, false, {&water, &glass}, 1.2f},
        {"leaving a back-side hit into water", true, true, {&water, &glass}, 1.2f},
        {"leaving into nothing", true, false, {&glass}, 1.5f},
        {"leaving from another volume", true, false, {&water, &glass, &other}, 1.0f},
        {"entering a back-side hit", false, true, {&other}, 0.75f},
        // An outer IOR that is not above 0 or not finite counts as empty space.
        {"entering from a volume of IOR 0", false, false, {&zero}, 1.5f},
        {"leaving into a volume of negative IOR", true, false, {&negative, &glass}, 1.5f},
        {"leaving into a volume of NaN IOR", true, false, {&nan, &glass}, 1.5f},
    };
    for (const Case& c : cases) {
        GlassHit g;
        if (c.backSide) g.fromInside();
        // fromInside() already points the ray to +z, so it is turned only where the two flags
        // differ. Afterwards each leaving ray has a positive z and each entering ray a negative
        // one, whichever way the context's normals face.
        if (c.backSide != c.leaving) g.sc.rayDir = Vector(g.sc.rayDir.x, g.sc.rayDir.y, -g.sc.rayDir.z);
        g.sc.hitVolume = &glass;
        g.sc.numVolumes = int(c.stack.size());
        for (size_t i = 0; i < c.stack.size(); ++i) g.sc.volumes[i] = c.stack[i];
        GlassBRDF s;
        s.init(g.sc, g.in);
        EXPECT_NEAR(s.getVolumeIOR(g.sc), c.expected, 1e-6f) << c.what;
    }
}

// One refraction context at the hit: its flags, direction and what it inherits.
TEST(GlassSampler, RefractionContext) {
    GlassHit g;
    // The ray's sine is 0.6, so the refracted one is 0.6 / 1.5 = 0.4, the y component expected
    // below.
    g.in.ior = 1.5f;
    g.in.affectAlpha = 2;
    g.in.color = Color(0.5f, 1.0f, 1.0f);
    g.sc.resultOptions = QuilContext::RESULT_ALPHA;
    g.sc.dDdx = Vector(0.01f, 0.0f, 0.0f);
    GlassBRDF s;
    s.init(g.sc, g.in);
    int out = 0;
    QuilContext* child = s.getNewContext(g.sc, out, 1);
    ASSERT_NE(child, nullptr);
    // The low bits tell the kinds of ray apart: 4 for a refraction here, 2 for the internal
    // reflection further down.
    EXPECT_EQ(child->rayFlags, 0x8004);
    EXPECT_EQ(child->spawnKind, 0);
    expectColor(child->spawnWeight, Color(0.5f, 1.0f, 1.0f), "filter colour");
    EXPECT_EQ(child->rayProbability, 1e18f) << "affect_shadows off";
    EXPECT_EQ(child->resultOptions & QuilContext::RESULT_ALPHA, QuilContext::RESULT_ALPHA);
    // getNewContext() supplies the child with its flags and weights, and setupContext() then gives
    // it the ray, so the direction is checked only after this call.
    EXPECT_EQ(s.setupContext(g.sc, *child, 0.5f, 0), 1.0f);
    expectVector(child->rayDir, Vector(0.0f, 0.4f, -std::sqrt(1.0f - 0.16f)), "refracted");
    expectVector(child->raySpan, child->rayDir, "span");
    EXPECT_EQ(child->rayEnd, 1e18);
    EXPECT_EQ(s.getNumSpawnDims(g.sc), 0);
    EXPECT_EQ(s.getNumSamples(g.sc, 0), 0);
    expectVector(child->dDdx, s.refractDirDx, "differentials");
    // This differential is perpendicular to both the normal and the plane of incidence. The cosine
    // therefore doesn't change, and only the factor 1 / ior remains.
    EXPECT_NEAR(child->dDdx.x, 0.01f / 1.5f, 1e-6f);
    g.sc.releaseContext(child);

    // From inside beyond the critical angle: reflected back in, as a reflection ray.
    g.fromInside();
    // The sine is about 0.95, and 0.95 * 1.5 is above 1, so nothing can leave. The direction set
    // by fromInside() is replaced because the internal reflection should be far from the critical
    // angle.
    g.sc.rayDir = unit(0.0f, 0.9f, 0.3f);
    g.in.affectShadows = 1;
    g.sc.rayProbability = 3.0f;
    // The ray, the side and the inputs have changed since the first init(), so the sampler has to
    // be filled again before it is asked for a context.
    s.init(g.sc, g.in);
    child = s.getNewContext(g.sc, out, 1);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(s.internalReflection, 1);
    EXPECT_EQ(child->rayFlags, 0x8002);
    EXPECT_EQ(child->rayProbability, 3.0f) << "affect_shadows on: the parent's value";
    expectVector(s.refractDir, Vector(g.sc.rayDir.x, g.sc.rayDir.y, -g.sc.rayDir.z), "mirror");
    g.sc.releaseContext(child);
}

TEST(GlassSampler, NoRefractionContext) {
    struct Case {
        const char* what;
        int traceRefractions;
        int traceDepth;
        int rayDepth;
        float cutoff;
        int rayFlags;
        int refractCaustics;
        int refraction;
    };
    // Each row breaks one condition for a refraction ray. The filter's mean is (0.6 + 0.6 + 0.3) /
    // 3 = 0.5, so the cut-off row also fixes the equal case: a mean that only reaches the cut-off
    // gets no ray.
    const Case cases[] = {
        {"trace_refractions off", 0, -1, 0, 0.01f, 0, 1, 1},
        {"ray depth 150 whatever trace_depth says", 1, 1000, 150, 0.01f, 0, 1, 1},
        {"below the cut-off", 1, -1, 0, 0.5f, 0, 1, 1},
        {"GI ray without refractive caustics", 1, -1, 0, 0.01f, QuilContext::RAY_GI, 0, 1},
        {"refraction off in the options", 1, -1, 0, 0.01f, 0, 1, 0},
    };
    for (const Case& c : cases) {
        GlassHit g;
        g.in.color = Color(0.6f, 0.6f, 0.3f);  // mean filter 0.5
        g.in.traceRefractions = c.traceRefractions;
        g.in.traceDepth = c.traceDepth;
        g.in.cutoff = c.cutoff;
        g.sc.rayDepth = c.rayDepth;
        g.sc.rayFlags = c.rayFlags;
        g.settings.gi.refractCaustics = c.refractCaustics;
        g.settings.options.reflectionRefraction = c.refraction;
        GlassBRDF s;
        s.init(g.sc, g.in);
        int out = 0;
        EXPECT_EQ(s.getNewContext(g.sc, out, 1), nullptr) << c.what;
    }
    // The counterpart just inside both limits, a cut-off of 0.49 and a depth of 149. It shows that
    // the refusals above come from the limits themselves and that a large trace_depth doesn't
    // prevent a ray.
    GlassHit g;
    g.in.cutoff = 0.49f;
    g.in.color = Color(0.6f, 0.6f, 0.3f);
    g.sc.rayDepth = 149;
    g.in.traceDepth = 1000;
    GlassBRDF s;
    s.init(g.sc, g.in);
    int out = 0;
    QuilContext* child = s.getNewContext(g.sc, out, 1);
    EXPECT_NE(child, nullptr) << "above the cut-off, depth 149";
    g.sc.releaseContext(child);
}

// At the depth limit: exit colours, or the ray goes on unbent.
TEST(GlassSampler, DepthLimit) {
    struct Case {
        const char* what;
        bool internal;
        int exitColorOn;
        int traceRefractions;
        Color reflectExit;
        // Whether traceMaxDepth() returns 1, meaning that it has written the final result and no
        // ray is needed.
        bool handled;
        Color colour;  // the result colour when handled
    };
    const Color r(0.2f, 0.4f, 0.8f), t(0.1f, 0.3f, 0.5f), filter(0.5f, 1.0f, 1.0f);
    // The limit is handled when exit_color_on is set or the reflection's exit colour isn't black.
    // The second condition holds for a refraction too, which then ends in black. An internal
    // reflection uses its exit colour whatever the switch says, for example r * filter = (0.1,
    // 0.4, 0.8).
    const Case cases[] = {
        {"internal reflection, exit colour off", true, 0, 1, r, true, r * filter},
        {"internal reflection, exit colour on", true, 1, 1, r, true, r * filter},
        {"refraction, exit colour on", false, 1, 1, r, true, t * filter},
        {"refraction, exit colour on, tracing off", false, 1, 0, r, true, Color()},
        {"refraction, exit colour off", false, 0, 1, r, true, Color()},
        {"internal reflection, black exit colour off", true, 0, 1, Color(), false, Color()},
    };
    for (const Case& c : cases) {
        GlassHit g;
        if (c.internal) {
            g.fromInside();
            g.sc.rayDir = unit(0.0f, 0.9f, 0.3f);
        }
        g.in.color = filter;
        g.in.traceDepth = 2;
        g.in.exitColorOn = c.exitColorOn;
        g.in.traceRefractions = c.traceRefractions;
        g.in.reflectExitColor = c.reflectExit;
        g.in.refractExitColor = t;
        // Equal to trace_depth, so the limit already applies at this depth and not only beyond it.
        g.sc.rayDepth = 2;
        // A colour that no row expects, to show that the result is replaced and not added to.
        g.sc.mtlResult.color = Color(9.0f, 9.0f, 9.0f);
        GlassBRDF s;
        s.init(g.sc, g.in);
        EXPECT_EQ(s.traceMaxDepth(g.sc), c.handled ? 1 : 0) << c.what;
        if (!c.handled) continue;
        expectColor(g.sc.mtlResult.color, c.colour, c.what);
        // An exit colour ends the path as an opaque surface: no transparency and full alpha.
        EXPECT_EQ(g.sc.mtlResult.transparency, Color()) << c.what;
        EXPECT_EQ(g.sc.mtlResult.alpha, white) << c.what;
    }
    // Past the limit without exit colours the refraction ray goes on unbent.
    GlassHit g;
    g.in.traceDepth = 2;
    g.sc.rayDepth = 3;
    g.sc.dDdy = Vector(0.0f, 0.02f, 0.0f);
    GlassBRDF s;
    s.init(g.sc, g.in);
    EXPECT_EQ(s.traceMaxDepth(g.sc), 0);
    int out = 0;
    // Passing trace_depth alone doesn't refuse the child; only its direction and differentials
    // change, to those of the parent.
    QuilContext* child = s.getNewContext(g.sc, out, 1);
    ASSERT_NE(child, nullptr);
    s.setupContext(g.sc, *child, 0.5f, 0);
    expectVector(child->rayDir, g.sc.rayDir, "unbent");
    expectVector(child->dDdy, g.sc.dDdy, "the parent's differentials");
    EXPECT_EQ(child->rayFlags, 0x8004);
    g.sc.releaseContext(child);
    // The options force their own limit over trace_depth.
    g.settings.options.limitDepth = 1;
    g.settings.options.maxDepth = 7;
    // The limit is taken over by init(), so changed settings have no effect on a sampler that is
    // already filled.
    s.init(g.sc, g.in);
    EXPECT_EQ(s.maxDepth, 7);
}

// Light, shadow rays and alpha.
TEST(GlassSampler, ShadowsAndAlpha) {
    const Color colour(0.8f, 0.5f, 0.2f), transparency(0.5f, 0.5f, 0.5f);
    // What the glass lets through as its own refraction: the colour times 1 - 0.5, which is (0.4,
    // 0.25, 0.1).
    const Color filter = colour * 0.5f, passedAlpha(0.3f, 0.3f, 0.3f);
    struct Case {
        const char* what;
        int affectShadows;
        int affectAlpha;
        int rayFlags;
        int secondRayState;
        Color lightPassed;
        Color alpha;
    };
    const Color opaque(1.0f, 1.0f, 1.0f);
    // Light passes by the filter only when the ray is a shadow ray and affect_shadows is on,
    // otherwise by the transparency. The alpha from behind is handed on only with affect_alpha
    // above 0 and on rays without the special states listed. Elsewhere the alpha is 1 minus the
    // light passed, for example 1 - 0.4 = 0.6 in red for the first row.
    const Case cases[] = {
        {"shadow ray with affect_shadows", 1, 1, QuilContext::RAY_SHADOW, 0, filter, opaque - filter},
        {"shadow ray without affect_shadows", 0, 1, QuilContext::RAY_SHADOW, 0, transparency, passedAlpha},
        {"camera ray with affect_shadows", 1, 1, 0, 0, transparency, passedAlpha},
        {"colour only", 0, 0, 0, 0, transparency, opaque - transparency},
        {"colour and alpha", 0, 1, 0, 0, transparency, passedAlpha},
        {"all channels", 0, 2, 0, 0, transparency, passedAlpha},
        {"second ray-state word", 0, 1, 0, 1, transparency, opaque - transparency},
        {"GI ray", 0, 2, QuilContext::RAY_GI, 0, transparency, opaque - transparency},
        {"caustic ray", 0, 1, QuilContext::RAY_CAUSTICS, 0, transparency, opaque - transparency},
        {"glossy ray", 0, 1, QuilContext::RAY_GLOSSY, 0, transparency, opaque - transparency},
        {"ray 0x40000", 0, 1, 0x40000, 0, transparency, opaque - transparency},
    };
    for (const Case& c : cases) {
        GlassHit g;
        g.in.color = colour;
        g.in.transparency = transparency;
        g.in.affectShadows = c.affectShadows;
        g.in.affectAlpha = c.affectAlpha;
        g.sc.rayFlags = c.rayFlags;
        g.sc.secondRayState = c.secondRayState;
        GlassBRDF s;
        s.init(g.sc, g.in);
        Color light(2.0f, 2.0f, 2.0f), raw(1.0f, 1.0f, 1.0f);
        // The return value is the light reflected, which is black for glass. The light passed on
        // comes back through the argument, which is scaled in place.
        EXPECT_EQ(s.getLightMult(light), Color()) << c.what;
        expectColor(light, c.lightPassed * 2.0f, c.what);
        expectColor(s.getTransparency(g.sc), c.lightPassed, c.what);
        expectColor(s.getAlphaContribution(g.sc, passedAlpha), c.alpha, c.what);
        // getLightMult() has changed the variable, so it is set again before eval() scales it too.
        light = Color(2.0f, 2.0f, 2.0f);
        EXPECT_EQ(s.eval(g.sc, Vector(0, 0, 1), light, raw, 1.0f, 3), Color()) << c.what;
        // eval() uses the transparency even in the first row, where getLightMult() uses the
        // filter.
        expectColor(light, transparency * 2.0f, c.what);
        expectColor(raw, transparency, c.what);
    }
}

// The traced colour and alpha through the core's loop; the refraction channels of an exit result.
TEST(GlassSampler, TracedResultAndChannels) {
    GlassHit g;
    g.in.affectAlpha = 1;
    g.in.transparency = Color(0.25f, 0.25f, 0.25f);
    TraceAnswer answer;
    answer.color = Color(0.1f, 0.2f, 0.3f);
    answer.alpha = Color(0.4f, 0.4f, 0.4f);
    g.script.answers = {answer};
    g.sc.rayDepth = 1;
    GlassBRDF s;
    s.init(g.sc, g.in);
    s.traceForward(g.sc, 1);
    ASSERT_EQ(g.recorder.spawns.size(), 1u);
    EXPECT_EQ(g.recorder.spawns[0].flags, 0x8004);
    // The answer arrives unchanged although the filter is 0.75, because the filter travels with
    // the ray as its spawn weight. Multiplying here as well would apply it twice.
    expectColor(g.sc.mtlResult.color, answer.color, "traced");
    expectColor(g.sc.mtlResult.alpha, answer.alpha, "alpha passed through");
    expectColor(g.sc.mtlResult.transparency, Color(0.25f, 0.25f, 0.25f), "transparency");

    // Only two of the channel slots are given an index. The count of 2 further down shows that the
    // slots left alone write nothing.
    g.settings.refractChannels.indices[0] = 5;
    g.settings.refractChannels.indices[2] = 7;
    DefaultFragment fragment;
    g.sc.fragment = &fragment;
    // The ray depth is still 1, so this limit makes the second trace end in the exit colour
    // without spawning a ray.
    g.in.traceDepth = 1;
    g.in.exitColorOn = 1;
    g.in.refractExitColor = Color(0.5f, 0.5f, 0.5f);
    s.init(g.sc, g.in);
    EXPECT_EQ(s.getRenderChannels(), &g.settings.refractChannels);
    s.traceForward(g.sc, 1);
    Color written;
    ASSERT_EQ(fragment.getChannel(5, written), 1);
    // The result channel holds the filtered colour, 0.5 * (1 - 0.25) = 0.375, while the exit
    // channel below holds the plain 0.5.
    expectColor(written, Color(0.375f, 0.375f, 0.375f), "result colour");
    ASSERT_EQ(fragment.getChannel(7, written), 1);
    expectColor(written, Color(0.5f, 0.5f, 0.5f), "exit colour");
    EXPECT_EQ(fragment.getNumColors(), 2);
    // Rays with flag 4 write no channels.
    g.sc.rayFlags = QuilContext::RAY_REFRACT;
    s.init(g.sc, g.in);
    EXPECT_EQ(s.getRenderChannels(), nullptr);
    // The sampler is its own single layer: index 0 returns the object itself and index 1 returns
    // null.
    EXPECT_EQ(s.getBRDF(0), &s);
    EXPECT_EQ(s.getBRDF(1), nullptr);
}

}  // namespace
