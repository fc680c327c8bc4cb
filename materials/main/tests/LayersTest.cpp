// The layers of the layered BRDF as the core samples them: the reflection (0), refraction (1)
// and diffuse (2) sub-BRDFs traced by the core's own traceForward with the spawns recorded, their
// sample set-up in the new contexts, their light evaluation and what they let through, and the
// reflection irradiance sampler's integration.
#include <cmath>
#include <functional>

#include "LayeredHit.h"
#include "framework/plugin/SampleCount.h"
#include "geometry/hair/OrthonormalBasis.h"
#include "materials/main/core/Dispersion.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/IrradianceSample.h"
#include "textures/maya/colour/ColorGlobals.h"

namespace layers_test {

using namespace QUtils;
using quiltest::LayeredHit;
using quiltest::expectColor;

// Both are passed in as well as expected: a weight or light that starts white and comes back black
// shows that the callee overwrote it.
const Color white(1.0f, 1.0f, 1.0f), black;
const Vector up(0.0f, 0.0f, 1.0f), down(0.0f, 0.0f, -1.0f);

// What the core's traceForward of one layer spawns: its first traced spawn, or none.
struct SpawnCase {
    const char* what;
    // The case titles give the numbering: 0 Phong, 1 Blinn, 2 Ward, 3 the material's own model. It
    // goes to the LayeredHit constructor, so it is set before the case's setup runs.
    int brdfType;
    int layer;
    // Runs on a fresh hit before shading, so it may change parameters, render settings and the
    // scene context alike.
    std::function<void(LayeredHit&)> setup;
    // When false, the recorder has to stay empty and the fields below are not read; such cases
    // fill them with black and zeros.
    bool spawns;
    int kind;
    Color weight;
    int flags;
    Vector direction;  // zero: any
    // 1e18 stands for a ray without a distance limit; a dim distance or GI ray distance replaces
    // it.
    double end;
};

// Builds a new LayeredHit for each case, so parameters, settings and recorded spawns cannot leak
// from one to the next. The ASSERT macros return from this function, so a null BSDF or a missing
// spawn also ends the cases after it, while a failed EXPECT lets them go on.
void runSpawnCases(const SpawnCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const SpawnCase& c = cases[i];
        SCOPED_TRACE(c.what);
        LayeredHit h(c.brdfType);
        c.setup(h);
        // Has to come before layer(), which returns null as long as the hit has no BSDF.
        ASSERT_NE(h.shade(), nullptr);
        BRDFSampler* layer = h.layer(c.layer);
        ASSERT_NE(layer, nullptr);
        layer->traceForward(h.sc, 0);
        if (!c.spawns) {
            EXPECT_TRUE(h.recorder.spawns.empty());
            continue;
        }
        // Guards the index below: reading spawns[0] of an empty list would be undefined behaviour.
        ASSERT_FALSE(h.recorder.spawns.empty());
        const SpawnRecord& s = h.recorder.spawns[0];
        EXPECT_EQ(s.kind, c.kind);
        expectColor(s.weight, c.weight);
        EXPECT_EQ(s.flags, c.flags) << std::hex << s.flags;
        // Glossy and diffuse cases leave the direction zero, because it depends on the samples
        // drawn; mirror, sharp and unbent rays are compared exactly.
        if (c.direction.lengthSqr() > 0.0f) {
            EXPECT_EQ(s.direction, c.direction);
        }
        EXPECT_EQ(s.skipTag, 7u);  // the hit record's
        EXPECT_EQ(s.start, 0.0);
        EXPECT_EQ(s.end, c.end);
    }
}

// Call it before shade(), so that the BSDF is filled from these values. The grey of 0.5 comes back
// unchanged as the spawn weight, and a glossiness of 1.0 gives the mirror (spawn kind 0), 0.8 the
// glossy kind 2.
void reflective(LayeredHit& h, float glossiness) {
    h.set("reflect", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
    h.set("reflect_glossiness", ParamItem::fromFloat(glossiness));
}

// The counterpart for layer 1, also to be called before shade(). With an index of 1.5 a slanted
// view bends, so the refracted direction differs from the view; straight down the two coincide.
void refractive(LayeredHit& h, float glossiness) {
    h.set("refract", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
    h.set("refract_ior", ParamItem::fromFloat(1.5f));
    h.set("refract_glossiness", ParamItem::fromFloat(glossiness));
}

// The value that reflective() and refractive() set as their colour, so expected weights follow
// those helpers; change them together.
const Color half(0.5f, 0.5f, 0.5f);

// The expected flags build on each other: the mirror has 0x8002, a glossy ray 0x9002, a glossy ray
// without reflective caustics adds 0x200 (0x9202), and one that counts as GI adds 0x10 (0x9012).
TEST(MainMaterialLayers, ReflectionSpawns) {
    const SpawnCase cases[] = {
        {"mirror", 1, 0, [](LayeredHit& h) { reflective(h, 1.0f); }, true, 0, half, 0x8002, up, 1e18},
        {"mirror dimmed at distance 5", 1, 0,
         [](LayeredHit& h) {
             reflective(h, 1.0f);
             // The distance takes effect through this switch and moves the spawn's end from 1e18
             // to 5.
             h.set("reflect_dim_distance_on", ParamItem::fromBool(true));
             h.set("reflect_dim_distance", ParamItem::fromFloat(5.0f));
         },
         true, 0, half, 0x8002, up, 5.0},
        {"glossy Ward without reflective GI caustics: 0x200", 2, 0, [](LayeredHit& h) { reflective(h, 0.8f); }, true,
         2, half, 0x9202, Vector(), 1e18},
        {"glossy Blinn with reflective caustics",
         1,
         0,
         [](LayeredHit& h) {
             reflective(h, 0.8f);
             // The settings record starts with this off, as the Ward case before shows by its
             // 0x200; switching it on takes that bit away.
             h.settings.gi.reflectCaustics = 1;
         },
         true, 2, half, 0x9002, Vector(), 1e18},
        {"glossy Phong on a GI ray counts as GI",
         0,
         0,
         [](LayeredHit& h) {
             reflective(h, 0.8f);
             h.settings.gi.reflectCaustics = 1;
             // One GI bounce behind the hit is enough to add 0x10: 0x9002 becomes 0x9012.
             h.sc.giDepth = 1;
         },
         true, 2, half, 0x9012, Vector(), 1e18},
        {"glossy rays as GI always (2), on a camera ray",
         2,
         0,
         [](LayeredHit& h) {
             reflective(h, 0.8f);
             h.settings.gi.reflectCaustics = 1;
             // Gives the same flags as the GI ray above although giDepth is left alone, so with
             // mode 2 the path's history does not matter.
             h.set("option_glossy_rays_as_gi", ParamItem::fromInt(2));
         },
         true, 2, half, 0x9012, Vector(), 1e18},
        {"glossy own model: no context (its own tracing integrates it)", 3, 0,
         [](LayeredHit& h) { reflective(h, 0.8f); }, false, 0, black, 0, Vector(), 0.0},
        {"at the reflection depth", 1, 0,
         [](LayeredHit& h) {
             reflective(h, 1.0f);
             // The limit is left at its default, and a ray depth of 5 already reaches it: the
             // comparison is inclusive, so no ray is spawned.
             h.sc.rayDepth = 5;
         },
         false, 0, black, 0, Vector(), 0.0},
        {"weight times filter equal to the cut-off", 1, 0,
         [](LayeredHit& h) {
             reflective(h, 1.0f);
             // The weight is 0.5 and the cut-off is 0.5, and equality already drops the ray. The
             // next case lowers the cut-off to 0.4999 and the same ray is traced, which pins the
             // comparison from both sides.
             h.set("option_cutoff", ParamItem::fromFloat(0.5f));
         },
         false, 0, black, 0, Vector(), 0.0},
        {"just above the cut-off", 1, 0,
         [](LayeredHit& h) {
             reflective(h, 1.0f);
             h.set("option_cutoff", ParamItem::fromFloat(0.4999f));
         },
         true, 0, half, 0x8002, up, 1e18},
        {"reflection not traced", 1, 0,
         [](LayeredHit& h) {
             reflective(h, 1.0f);
             // The reflection colour stays at 0.5, so it is this switch and not a black weight
             // that stops the ray.
             h.set("reflect_trace", ParamItem::fromBool(false));
         },
         false, 0, black, 0, Vector(), 0.0},
    };
    runSpawnCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// Two depth limits meet here. The fixed one at 150 ends refraction altogether, while reaching the
// material's own depth lets the ray go on along the view, unless an exit colour takes its place.
// For the flags, translucency adds 0x40 to both the sharp 0x8004 and the glossy 0x9004.
TEST(MainMaterialLayers, RefractionSpawns) {
    // Slanted on purpose: along a straight-down view, bent and unbent rays would be the same and
    // the depth case would prove nothing.
    const Vector slanted = normalize(Vector(0.6f, 0.0f, -0.8f));
    const SpawnCase cases[] = {
        {"sharp", 1, 1, [](LayeredHit& h) { refractive(h, 1.0f); }, true, 0, half, 0x8004, down, 1e18},
        {"sharp with translucency", 1, 1,
         [](LayeredHit& h) {
             refractive(h, 1.0f);
             h.set("translucency", ParamItem::fromInt(2));
         },
         true, 0, half, 0x8044, down, 1e18},
        {"depth 150 never refracts, whatever refract_depth", 1, 1,
         [](LayeredHit& h) {
             refractive(h, 1.0f);
             // Set above 150, so that the material's own limit cannot be what stops the ray; at
             // depth 149 the same setting lets it through.
             h.set("refract_depth", ParamItem::fromInt(200));
             h.sc.rayDepth = 150;
         },
         false, 0, black, 0, Vector(), 0.0},
        {"depth 149 under refract_depth 200 refracts", 1, 1,
         [](LayeredHit& h) {
             refractive(h, 1.0f);
             h.set("refract_depth", ParamItem::fromInt(200));
             h.sc.rayDepth = 149;
         },
         true, 0, half, 0x8004, down, 1e18},
        {"at the refraction depth the ray goes on unbent", 1, 1,
         [slanted](LayeredHit& h) {
             refractive(h, 1.0f);
             // Equal to the default refraction depth, which counts as reached. The ray is still
             // spawned with its full weight of 0.5, but in the incoming direction instead of the
             // refracted one.
             h.sc.rayDepth = 5;
             h.sc.rayDir = slanted;
         },
         true, 0, half, 0x8004, slanted, 1e18},
        {"at the refraction depth with the exit colour: none", 1, 1,
         [](LayeredHit& h) {
             refractive(h, 1.0f);
             h.set("refract_exit_color_on", ParamItem::fromBool(true));
             h.sc.rayDepth = 5;
         },
         false, 0, black, 0, Vector(), 0.0},
        {"glossy", 1, 1, [](LayeredHit& h) { refractive(h, 0.8f); }, true, 2, half, 0x9004, Vector(), 1e18},
        {"glossy without refractive GI caustics, on a GI path", 2, 1,
         [](LayeredHit& h) {
             refractive(h, 0.8f);
             // Unlike reflective caustics these start switched on, as the plain glossy case shows
             // by its 0x9004. Off, they add 0x200, and the GI depth adds 0x10, which gives 0x9214.
             h.settings.gi.refractCaustics = 0;
             h.sc.giDepth = 1;
         },
         true, 2, half, 0x9214, Vector(), 1e18},
        {"glossy with translucency", 0, 1,
         [](LayeredHit& h) {
             refractive(h, 0.8f);
             h.set("translucency", ParamItem::fromInt(2));
         },
         true, 2, half, 0x9044, Vector(), 1e18},
        {"no refraction traced", 1, 1,
         [](LayeredHit& h) {
             refractive(h, 1.0f);
             h.set("refract_trace", ParamItem::fromBool(false));
         },
         false, 0, black, 0, Vector(), 0.0},
    };
    runSpawnCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// Diffuse spawns carry 0x10 even when the hit itself is not on a GI path, since the rays they
// start are GI rays.
TEST(MainMaterialLayers, DiffuseSpawns) {
    const SpawnCase cases[] = {
        {"GI rays of the diffuse colour", 1, 2,
         [](LayeredHit& h) { h.set("diffuse", ParamItem::fromColor(half)); }, true, 2, half, 0x8010, Vector(), 1e18},
        {"as far as the GI ray distance", 1, 2,
         [](LayeredHit& h) {
             h.set("diffuse", ParamItem::fromColor(half));
             // The switch and the distance are set together; the spawn then ends at 7 instead of
             // 1e18.
             h.settings.gi.rayDistanceOn = 1;
             h.settings.gi.rayDistance = 7.0f;
         },
         true, 2, half, 0x8010, Vector(), 7.0},
    };
    runSpawnCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// Checks the subdivisions each layer reports and that the count of sub-BRDFs is not the bound of
// the valid indices: two are reported, yet index 2 yields the diffuse sampler and index 3 is the
// first to give null.
TEST(MainMaterialLayers, SampleCountsAndTheSubBRDFs) {
    LayeredHit h;
    // Reflection and refraction take their subdivisions from material parameters, the diffuse
    // layer takes its own from the GI sampler settings.
    h.settings.dmcGI.subdivs = 5;
    h.set("reflect_subdivs", ParamItem::fromInt(3));
    h.set("refract_subdivs", ParamItem::fromInt(4));
    LayeredBRDFBase* b = h.shade();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getNumSubBRDFs(), 2);
    Color weight = white;
    EXPECT_EQ(b->getSubBRDF(3, weight), nullptr);
    // The weight is overwritten even when no sampler is returned, so a caller cannot count on its
    // old value.
    EXPECT_EQ(weight, black);
    const int expected[] = {3, 4, 5};
    for (int i = 0; i < 3; ++i) {
        // Each call leaves the weight black, so it is made white again to show that the next call
        // writes it too.
        weight = white;
        BRDFSampler* layer = b->getSubBRDF(i, weight);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(weight, black);
        // The same flag brings the irradiance sampler's count down to 0 in a later test; here the
        // stored 3, 4 and 5 have to come back, neither zeroed nor squared.
        h.sc.rayFlags = 0x20;  // counts as stored, whatever the context
        EXPECT_EQ(layer->getNumSamples(h.sc, 0), expected[i]) << i;
        EXPECT_EQ(layer->useIrradianceMap(), 1);
    }
}

// --- Diffuse layer ---------------------------------------------------------------------------

TEST(MainMaterialLayers, DiffuseContextAndItsOriginNormal) {
    // Hit kind 2 is a hit without a surface side. The context's vector is then the normal itself,
    // otherwise the reversed normal.
    for (int hitKind : {1, 2}) {
        SCOPED_TRACE(hitKind);
        LayeredHit h;
        h.set("diffuse", ParamItem::fromColor(half));
        h.sc.hitKind = hitKind;
        ASSERT_NE(h.shade(), nullptr);
        int out = 0;
        // With 0 as the last argument no context is made and there is nothing to release; the
        // tests that need a context pass 1.
        EXPECT_EQ(h.layer(2)->getNewContext(h.sc, out, 0), nullptr);
        QuilContext* nc = h.layer(2)->getNewContext(h.sc, out, 1);
        ASSERT_NE(nc, nullptr);
        EXPECT_EQ(nc->spawnKind, 2);
        EXPECT_EQ(nc->spawnWeight, half);
        EXPECT_EQ(nc->rayFlags, 0x8010);
        EXPECT_EQ(nc->spawnVector, hitKind == 2 ? up : down);
        // A context obtained from getNewContext is handed back to the scene context it came from,
        // while that is still alive.
        h.sc.releaseContext(nc);
    }
}

// With u1 = 0 the sample lies in the plane of the shading normal, so a slight tilt of the
// geometric normal puts it just below the real surface. The cases bracket the tolerance of that
// test between 0.0005 and 0.002.
TEST(MainMaterialLayers, DiffuseSamplesJustBelowTheGeometryPass) {
    const struct {
        const char* what;
        float below;  // how far the sample (the frame's u, for u1 = 0, phi = 0) is below the geometry
        int hitKind;
        float answer;
    } cases[] = {
        {"-0.0005 passes", 0.0005f, 1, 1.0f},
        {"-0.002 is rejected", 0.002f, 1, 0.0f},
        {"no surface side: the whole sphere, no test", 0.002f, 2, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayeredHit h;
        Vector u, v;
        // The same helper and normal as the sampler's frame, so u is exactly the direction sampled
        // for u1 = 0 and can be compared without a tolerance.
        makeOrthonormalBasis(up, u, v);
        // Built so that the dot product of u with this unit normal is -below: for 0.002 the normal
        // leans 0.002 away from u, and the sample lies that far under the geometry.
        h.sc.geomNormal = normalize(up * std::sqrt(1.0f - c.below * c.below) - u * c.below);
        h.sc.hitKind = c.hitKind;
        h.sc.dDdx = Vector(0.1f, 0.0f, 0.2f);
        ASSERT_NE(h.shade(), nullptr);
        int out = 0;
        QuilContext* nc = h.layer(2)->getNewContext(h.sc, out, 1);
        ASSERT_NE(nc, nullptr);
        EXPECT_EQ(h.layer(2)->setupContext(h.sc, *nc, 0.0f, 0), c.answer);
        if (c.hitKind == 2) {
            // Whole-sphere sampling has a constant density, so 0.5 holds for any direction, while
            // the hemisphere density 2 sqrt(u1) falls to 0 at the horizon.
            EXPECT_EQ(nc->rayProbability, 0.5f);
            EXPECT_EQ(nc->rayDir, down);  // z = 2 (u1 - 0.5)
        } else if (c.answer == 1.0f) {
            EXPECT_EQ(nc->rayDir, u);
            EXPECT_EQ(nc->rayProbability, 0.0f);  // 2 sqrt(u1)
            EXPECT_EQ(nc->rayOrigin, h.record.point);
            EXPECT_EQ(nc->skipTag, 7u);
            // The differential mirrored about normalize(u - view).
            const Vector hv = normalize(u - down);
            // Takes the part along hv out twice, which flips it and leaves the rest: about the z
            // axis (0.1, 0, 0.2) would become (0.1, 0, -0.2).
            const Vector d = h.sc.dDdx;
            const Vector mirrored = d - hv * (2.0f * dot(d, hv));
            EXPECT_NEAR(nc->dDdx.x, mirrored.x, 1e-6f);
            EXPECT_NEAR(nc->dDdx.z, mirrored.z, 1e-6f);
        }
        h.sc.releaseContext(nc);
    }
}

// An answer of 1 does not prove that the ray was filled. Without a hit record the set-up returns
// early with success, and direction and end stay zero as in a new context.
TEST(MainMaterialLayers, ANewContextWithoutHitRecordKeepsItsRay) {
    LayeredHit h;
    h.sc.rayResult = nullptr;
    ASSERT_NE(h.shade(), nullptr);
    int out = 0;
    QuilContext* nc = h.layer(2)->getNewContext(h.sc, out, 1);
    ASSERT_NE(nc, nullptr);
    EXPECT_EQ(h.layer(2)->setupContext(h.sc, *nc, 0.5f, 0), 1.0f);
    EXPECT_EQ(nc->rayDir, Vector());
    EXPECT_EQ(nc->rayEnd, 0.0);
    h.sc.releaseContext(nc);
}

// The tangent frame comes from a cross product with a constant vector, which vanishes when the
// normal is parallel to it. This normal is that constant, so u has to come from the second one.
TEST(MainMaterialLayers, ANormalAlongTheFirstConstantTakesTheFallbackFrame) {
    LayeredHit h;
    const Vector n = normalize(Vector(0.643782f, 0.98432f, 0.324632f));
    h.sc.bumpedNormal = h.sc.geomNormal = n;
    // Looks straight at the tilted surface, so that the hit stays on its front side.
    h.sc.rayDir = -n;
    ASSERT_NE(h.shade(), nullptr);
    int out = 0;
    QuilContext* nc = h.layer(2)->getNewContext(h.sc, out, 1);
    ASSERT_NE(nc, nullptr);
    const Vector u = normalize(cross(n, Vector(0.432902f, 0.43223f, 0.908953f)));
    const DiffuseReflectionSampler& s = h.bsdf->diffuseSampler;
    EXPECT_NEAR(s.u.x, u.x, 1e-5f);
    EXPECT_NEAR(s.u.y, u.y, 1e-5f);
    EXPECT_NEAR(s.u.z, u.z, 1e-5f);
    // v is checked by its right angle to u and not by its value, so its sign is left open.
    EXPECT_NEAR(dot(s.v, u), 0.0f, 1e-5f);
    EXPECT_EQ(s.w, n);
    EXPECT_EQ(s.viewDir, -n);
    h.sc.releaseContext(nc);
}

// The layer is opaque to light: whatever share it returns, even none, both the light and the raw
// colour end up black.
TEST(MainMaterialLayers, DiffuseEvalAbsorbsTheLight) {
    // The z component doubles as the cosine to the up normal: 0.64 / 0.8773 = 0.7295.
    const Vector light = normalize(Vector(0.0f, 0.6f, 0.64f));  // cos 0.7295...
    const float c = light.z;
    const struct {
        const char* what;
        float roughness;
        int mis;
        float probability;
        int flags;
        float k;
    } cases[] = {
        {"roughness 0", 0.0f, 0, 1.0f, 1, c},
        {"roughness 0.5", 0.5f, 0, 1.0f, 1, std::sqrt(c) * 0.75f},
        {"weighted, light density 0", 0.0f, 1, 0.0f, 1, 0.0f},
        {"weighted against 2 cos", 0.0f, 1, 2.0f, 1, c * 4.0f / (4.0f * c * c + 4.0f)},
        {"no diffuse asked for", 0.0f, 0, 1.0f, 2, 0.0f},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        LayeredHit h;
        // Reaches the evaluation through the default light manager that the fixture put into the
        // sequence.
        h.lights.misWeights = t.mis;
        h.set("diffuse", ParamItem::fromColor(half));
        h.set("roughness", ParamItem::fromFloat(t.roughness));
        ASSERT_NE(h.shade(), nullptr);
        Color lightColor(1.0f, 2.0f, 4.0f), raw = white;
        const Color result = h.layer(2)->eval(h.sc, light, lightColor, raw, t.probability, t.flags);
        // For k = 1 this is the light (1, 2, 4) times the diffuse 0.5; the factor k holds
        // everything that depends on the angle, roughness and weighting.
        expectColor(result, Color(0.5f, 1.0f, 2.0f) * t.k, 1e-5f);
        EXPECT_EQ(lightColor, black);
        EXPECT_EQ(raw, black);
        Color passed = white;
        EXPECT_EQ(h.layer(2)->getLightMult(passed), half);
        EXPECT_EQ(passed, black);
    }
}

// --- Reflection layer ------------------------------------------------------------------------

TEST(MainMaterialLayers, MirrorSampleSetUp) {
    const struct {
        const char* what;
        Vector view;
        bool dim;
        Vector dx;  // the parent's x direction differential (0.1, 0, 0.2) as the sample gets it
        double end;
    } cases[] = {
        {"straight down: mirrored about z", down, false, Vector(0.1f, 0.0f, -0.2f), 1e18},
        {"dimmed at 5", down, true, Vector(0.1f, 0.0f, -0.2f), 5.0},
        // Grazing: the mirror direction is the view; h is zero and the differential stays.
        {"grazing: h shorter than 1e-6", Vector(1.0f, 0.0f, 0.0f), false, Vector(0.1f, 0.0f, 0.2f), 1e18},
    };
    // Declared outside the loop so that it outlives each material that holds a pointer to it.
    ConstColorTexture sky(AColor(white, 1.0f));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayeredHit h;
        reflective(h, 1.0f);
        h.set("environment_override", ParamItem::fromPlugin(&sky));
        h.set("environment_priority", ParamItem::fromInt(3));
        h.set("reflect_dim_distance_on", ParamItem::fromBool(c.dim));
        h.set("reflect_dim_distance", ParamItem::fromFloat(5.0f));
        h.sc.rayDir = c.view;
        h.sc.dDdx = Vector(0.1f, 0.0f, 0.2f);
        ASSERT_NE(h.shade(), nullptr);
        int out = 0;
        QuilContext* nc = h.layer(0)->getNewContext(h.sc, out, 1);
        ASSERT_NE(nc, nullptr);
        EXPECT_EQ(h.layer(0)->setupContext(h.sc, *nc, 0.5f, 0), 1.0f);
        // The cast gives the pointer to the base class that the context stores; with several bases
        // its address may differ from the object's own.
        EXPECT_EQ(nc->environmentOverride, static_cast<TextureInterface*>(&sky));
        EXPECT_EQ(nc->environmentPriority, 3);
        // A huge density stands for a direction that has no spread, so weighting against it leaves
        // practically all to the mirror ray.
        EXPECT_EQ(nc->rayProbability, 1e18f);
        EXPECT_EQ(nc->dDdx, c.dx);
        EXPECT_EQ(nc->rayDir, h.bsdf->reflectDir);
        EXPECT_EQ(nc->rayEnd, c.end);
        h.sc.releaseContext(nc);
    }
}

// Types 0 to 2 sample their lobe through the shared layer. Type 3 integrates its own reflection,
// so it gives no context and rejects any set-up with 0.
TEST(MainMaterialLayers, GlossyReflectionSamplesThroughThePolicy) {
    for (int type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        LayeredHit h(type);
        reflective(h, 0.8f);
        h.sc.rayDir = normalize(Vector(0.3f, 0.0f, -1.0f));
        ASSERT_NE(h.shade(), nullptr);
        int out = 0;
        QuilContext* nc = h.layer(0)->getNewContext(h.sc, out, 1);
        if (type == 3) {
            EXPECT_EQ(nc, nullptr);
            // No context came back to test with, so a plain one stands in; the answer 0 must not
            // depend on where it came from.
            QuilContext other;
            EXPECT_EQ(h.layer(0)->setupContext(h.sc, other, 0.5f, 0), 0.0f);
            continue;
        }
        ASSERT_NE(nc, nullptr);
        EXPECT_EQ(nc->spawnVector, up);  // the policy's normal
        // The second random number is read from the context, the first is the argument 0.5. As
        // setupContext is called directly here, the test fills it in itself.
        nc->samplingValues[1] = 0.25f;
        EXPECT_EQ(h.layer(0)->setupContext(h.sc, *nc, 0.5f, 0), 1.0f);
        EXPECT_GT(nc->rayDir.z, 0.0f);
        EXPECT_GT(nc->rayProbability, 0.0f);
        h.sc.releaseContext(nc);
    }
}

// Reflection takes its colour out of the light and leaves 1 - reflect for the layers below: for
// 0.25, 0.5 and 1 the remainder is 0.75, 0.5 and 0. The raw light of 2 is scaled by the same
// factors.
TEST(MainMaterialLayers, ReflectionEvalPassesWhatItDoesNotReflect) {
    LayeredHit h;
    h.set("reflect", ParamItem::fromColor(Color(0.25f, 0.5f, 1.0f)));
    ASSERT_NE(h.shade(), nullptr);
    BRDFSampler* layer = h.layer(0);
    Color light = white, raw(2.0f, 2.0f, 2.0f);
    // Flag 1 asks for diffuse light, to which this layer adds nothing; the light is dimmed all the
    // same.
    EXPECT_EQ(layer->eval(h.sc, up, light, raw, 1.0f, 1), black);
    EXPECT_EQ(light, Color(0.75f, 0.5f, 0.0f));
    EXPECT_EQ(raw, Color(1.5f, 1.0f, 0.0f));
    // eval has already dimmed the light, so it starts from white again to show the factor of
    // getLightMult alone.
    light = white;
    EXPECT_EQ(layer->getLightMult(light), Color(0.25f, 0.5f, 1.0f));
    EXPECT_EQ(light, Color(0.75f, 0.5f, 0.0f));
    EXPECT_EQ(layer->getTransparency(h.sc), Color(0.75f, 0.5f, 0.0f));
    EXPECT_EQ(layer->getAlphaContribution(h.sc, Color()), Color(0.25f, 0.5f, 1.0f));
}

// The default of 8 subdivisions is squared to 64 samples. The cases that give 0 still call the
// core's integration once, but with no samples.
TEST(MainMaterialLayers, ReflectionIrradianceSamplerAsksTheCoreForNxNSamples) {
    const struct {
        const char* what;
        int rayFlags, rayType;
        bool record;
        int count;
    } cases[] = {
        {"8 subdivisions: 64", 0, 0, false, 64},
        {"flag 0x20: 0", 0x20, 0, false, 0},
        {"ray type 3 without a record: 0", 0, 3, false, 0},
        {"ray type 3 with a record: 64", 0, 3, true, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayeredHit h(2);
        reflective(h, 0.8f);
        TraceAnswer seen;
        seen.color = Color(0.5f, 0.25f, 1.0f);
        // One scripted answer with three different channels, so that swapped channels would show
        // in the result.
        h.script.answers = {seen};
        h.sc.rayFlags = c.rayFlags;
        h.sc.rayType = c.rayType;
        // The downcast holds because the hit was built with type 2; another type would make it
        // undefined behaviour.
        auto* ward = static_cast<WardBRDF*>(h.shade());
        ASSERT_NE(ward, nullptr);
        // The irradiance sampler is wired by hand in this order: first the reflection sampler,
        // then the parameters and flags it reads while sampling.
        ward->setupReflectionSampler();
        ward->reflectIrrSampler.params = &ward->params;
        ward->reflectIrrSampler.extraFlags = 0;
        IrradianceSampleRecord record{};
        // Starts off non-zero, so that the zero gradient expected below must have been written by
        // the sampler.
        record.gradient = Vector(1.0f, 1.0f, 1.0f);
        const Color answer = ward->reflectIrrSampler.sample(h.sc, nullptr, c.record ? &record : nullptr);
        ASSERT_EQ(h.recorder.integrations.size(), 1u);
        EXPECT_EQ(h.recorder.integrations[0].first, c.count);
        EXPECT_EQ(h.recorder.integrations[0].second, 159729069);
        EXPECT_EQ(answer, ward->reflectIrrSampler.reflectionSampler.sum);
        if (c.count > 0) {
            ASSERT_FALSE(h.recorder.spawns.empty());
            EXPECT_EQ(h.recorder.spawns[0].kind, 2);
            EXPECT_EQ(h.recorder.spawns[0].flags, 0x9202);
            EXPECT_EQ(h.recorder.spawns[0].weight, half);
        }
        // The record gets the answer in packed form, a zero gradient and the unlimited distance.
        if (c.record) {
            EXPECT_EQ(record.packedIrradiance, encodeIrradiance(answer));
            EXPECT_EQ(record.gradient, Vector());
            EXPECT_EQ(record.distance, 1e18f);
        }
    }
}

// 46341 is the first integer whose square, 2147488281, no longer fits a 32-bit int (at most
// 2147483647), so the bound has to be applied without overflowing. Negative input gives one sample
// rather than its large square.
TEST(MainMaterialLayers, SquaredSubdivisionsStayWithinOneCallsBound) {
    EXPECT_EQ(callSamplesOfSubdivs(8), 64);
    EXPECT_EQ(callSamplesOfSubdivs(46341), maxCallSamples);
    EXPECT_EQ(callSamplesOfSubdivs(-100000), 1);
}

// --- Refraction layer ------------------------------------------------------------------------

TEST(MainMaterialLayers, GlossyRefractionCentresAndDensities) {
    // Goes into the lobe density below: for u1 = 0.5, 11.3137 * 0.5^(10.3137 / 11.3137) is about
    // 6.014.
    const float e = 10.313708f;  // refraction glossiness 0.5
    const struct {
        const char* what;
        int translucency;
        bool affectShadows;
        Vector centre;
        float probability;  // for u1 = 0.5
    } cases[] = {
        {"own density around the refraction", 0, false, down, (e + 1.0f) * std::pow(0.5f, e / (e + 1.0f))},
        {"translucency mode 1 centres on the reversed normal", 1, false, down,
         (e + 1.0f) * std::pow(0.5f, e / (e + 1.0f))},
        {"affecting shadows keeps the parent's density", 0, true, down, 0.125f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayeredHit h;
        refractive(h, 0.5f);
        h.set("translucency", ParamItem::fromInt(c.translucency));
        h.set("refract_affect_shadows", ParamItem::fromBool(c.affectShadows));
        h.sc.rayDir = normalize(Vector(0.5f, 0.0f, -1.0f));  // the refraction bends away from -z
        // A value that the lobe does not yield at u1 = 0.5, so finding it in the new context means
        // that it was taken over from the parent.
        h.sc.rayProbability = 0.125f;
        ASSERT_NE(h.shade(), nullptr);
        int out = 0;
        QuilContext* nc = h.layer(1)->getNewContext(h.sc, out, 1);
        ASSERT_NE(nc, nullptr);
        // In mode 1 the lobe is centred on the reversed normal and not on the bent ray; the
        // slanted view keeps the two apart.
        const Vector expectedCentre = c.translucency == 1 ? down : h.bsdf->refractDir;
        EXPECT_EQ(nc->spawnVector, expectedCentre);
        EXPECT_EQ(nc->rayFlags & 0x40, c.translucency ? 0x40 : 0);
        EXPECT_EQ(h.layer(1)->setupContext(h.sc, *nc, 0.5f, 0), 1.0f);
        EXPECT_NEAR(nc->rayProbability, c.probability, 1e-4f * c.probability);
        // A glossy refraction starts without ray differentials, whereas the mirror carries them
        // on.
        EXPECT_EQ(nc->dDdx, Vector());
        EXPECT_LT(nc->rayDir.z, 0.0f);
        EXPECT_EQ(nc->environmentOverride, nullptr);
        h.sc.releaseContext(nc);
    }
}

// A wide lobe around a slanted centre reaches back over the surface, and those samples must be
// rejected with 0 instead of being traced as refraction.
TEST(MainMaterialLayers, GlossyRefractionOnTheReflectionSideIsRejected) {
    LayeredHit h;
    refractive(h, 0.0f);  // exponent 0: directions over the whole hemisphere around the centre
    // Nearly grazing: the sine 0.995 over the index 1.5 gives a centre of about (0.663, 0,
    // -0.748), so a direction perpendicular to it can rise to z = 0.663.
    h.sc.rayDir = normalize(Vector(0.99f, 0.0f, -0.1f));
    ASSERT_NE(h.shade(), nullptr);
    int out = 0;
    QuilContext* nc = h.layer(1)->getNewContext(h.sc, out, 1);
    ASSERT_NE(nc, nullptr);
    // u1 near 0 samples perpendicular to the centre; phi from the sampling value picks the side.
    int rejected = 0;
    // Four azimuths a quarter turn apart, so at least one of them points above the surface.
    for (float v : {0.0f, 0.25f, 0.5f, 0.75f}) {
        nc->samplingValues[1] = v;
        const float answer = h.layer(1)->setupContext(h.sc, *nc, 1e-4f, 0);
        if (answer == 0.0f) {
            ++rejected;
        } else {
            EXPECT_LE(dot(nc->rayDir, up), 0.0f);
        }
    }
    EXPECT_GT(rejected, 0);
    h.sc.releaseContext(nc);
}

// Light that travels along the refracted ray sees the full peak, 11.3137 / 2 = 5.657, times the
// colour 0.5, or 2.828. The light passed on is halved in every case, even where the result is
// black.
TEST(MainMaterialLayers, RefractionEvalSeesTheGlossyLobeFromInside) {
    const struct {
        const char* what;
        bool affectShadows;
        int flags;
        float k;
    } cases[] = {
        // Leaving straight up: the light along the refraction gets the lobe's peak (e + 1) / 2.
        {"the lobe's peak", false, 2, 11.313708f * 0.5f},
        {"refraction affecting shadows: black", true, 2, 0.0f},
        {"no specular asked for", false, 1, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayeredHit h;
        refractive(h, 0.5f);
        h.set("refract_affect_shadows", ParamItem::fromBool(c.affectShadows));
        // The back side and the upward ray belong together: the ray leaves the object, and the
        // assertion below makes sure that the BSDF took it that way.
        h.sc.backSide = 1;
        h.sc.rayDir = up;
        ASSERT_NE(h.shade(), nullptr);
        ASSERT_EQ(h.bsdf->params.backSide, 1);
        Color light = white, raw = white;
        const Color result = h.layer(1)->eval(h.sc, up, light, raw, 1e18f, c.flags);
        expectColor(result, half * c.k, 1e-4f);
        EXPECT_EQ(light, half);
        EXPECT_EQ(raw, half);
    }
}

TEST(MainMaterialLayers, SharpAndStraightRefractionSetUp) {
    ConstColorTexture sky(AColor(white, 1.0f));
    // Depth 0 refracts, while depth 5 reaches the default limit and goes straight on; apart from
    // the direction, both have to set up the same context.
    for (int depth : {0, 5}) {
        SCOPED_TRACE(depth);
        LayeredHit h;
        refractive(h, 1.0f);
        h.set("refract_affect_shadows", ParamItem::fromBool(true));
        h.set("environment_override", ParamItem::fromPlugin(&sky));
        h.sc.rayDir = normalize(Vector(0.6f, 0.0f, -0.8f));
        h.sc.rayDepth = depth;
        // A sharp ray has no density of its own here: with shadows affected, the parent's 0.25 is
        // kept.
        h.sc.rayProbability = 0.25f;
        ASSERT_NE(h.shade(), nullptr);
        int out = 0;
        QuilContext* nc = h.layer(1)->getNewContext(h.sc, out, 1);
        ASSERT_NE(nc, nullptr);
        EXPECT_EQ(h.layer(1)->setupContext(h.sc, *nc, 0.5f, 0), 1.0f);
        EXPECT_EQ(nc->rayDir, depth ? h.sc.rayDir : h.bsdf->refractDir);
        EXPECT_EQ(nc->rayProbability, 0.25f);
        EXPECT_EQ(nc->environmentOverride, static_cast<TextureInterface*>(&sky));
        EXPECT_EQ(nc->skipTag, 7u);
        h.sc.releaseContext(nc);
    }
}

// The alpha request reaches the refracted ray in mode 2 alone; in modes 0 and 1 the parent's
// option is dropped.
TEST(MainMaterialLayers, PropagatedAlphaIsHandedToTheRefractionContext) {
    for (int affectAlpha : {0, 1, 2}) {
        SCOPED_TRACE(affectAlpha);
        LayeredHit h;
        refractive(h, 1.0f);
        h.set("refract_affect_alpha", ParamItem::fromInt(affectAlpha));
        h.sc.resultOptions = QuilContext::RESULT_ALPHA;
        ASSERT_NE(h.shade(), nullptr);
        int out = 0;
        QuilContext* nc = h.layer(1)->getNewContext(h.sc, out, 1);
        ASSERT_NE(nc, nullptr);
        EXPECT_EQ(nc->resultOptions, affectAlpha == 2 ? QuilContext::RESULT_ALPHA : 0);
        h.sc.releaseContext(nc);
    }
}

// Dispersive samples straight through (u1 = 1 samples the side normal itself).
TEST(MainMaterialLayers, DispersionWavelengths) {
    // In micrometres, while wavelengthToXyz takes nanometres, hence the 500 below.
    const float lambda = 0.5f;
    const Color xyzColor = wavelengthToXyz(500.0f);
    const Color rgb = xyzToRgb(Vector(xyzColor.r, xyzColor.g, xyzColor.b));
    // Guards the premise: with a red of zero or more, the expected weight below would not apply.
    ASSERT_LT(rgb.r, 0.0f);  // a wavelength whose red is negative
    // Red is cut to 0 and half of it is subtracted from green and blue, which raises them as it is
    // negative: a red of -0.2 would add 0.1 to each before the division.
    const Color weight(0.0f, (rgb.g - 0.5f * rgb.r) / 0.411175f, (rgb.b - 0.5f * rgb.r) / 0.412001f);
    const struct {
        const char* what;
        float inherited;
        Color spectral, filter;
    } cases[] = {
        {"a new wavelength, its red taken from green and blue", 0.0f, half * weight,
         Color(0.5f, 1.0f, 1.0f) * half * weight},
        {"an inherited wavelength changes nothing", 0.5f, Color(0.3f, 0.3f, 0.3f), Color(0.5f, 1.0f, 1.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayeredHit h;
        refractive(h, 1.0f);
        h.set("dispersion_on", ParamItem::fromBool(true));
        h.sc.wavelength = c.inherited;
        h.sc.spectralColor = Color(0.3f, 0.3f, 0.3f);
        h.sc.filterColor = Color(0.5f, 1.0f, 1.0f);
        // Differs from the record's point (1, 2, 3), so the origin check shows which of the two
        // points the ray starts from.
        h.sc.secondHitPoint = TracePoint(4.0, 5.0, 6.0);
        ASSERT_NE(h.shade(), nullptr);
        // Dispersion makes the refraction glossy even at glossiness 1.0, since each sample needs a
        // wavelength of its own.
        ASSERT_EQ(h.bsdf->refractGlossy, 1);
        int out = 0;
        QuilContext* nc = h.layer(1)->getNewContext(h.sc, out, 1);
        ASSERT_NE(nc, nullptr);
        EXPECT_EQ(nc->spawnWeight, half);  // the refraction colour, not its filter
        // Inverts the mapping of the random number onto 0.385 to 0.71: (0.5 - 0.385) / 0.325 =
        // 0.3538 gives back the wavelength 0.5.
        nc->samplingValue2 = (lambda - 0.385f) / 0.325f;
        EXPECT_EQ(h.layer(1)->setupContext(h.sc, *nc, 1.0f, 0), 1.0f);
        EXPECT_NEAR(nc->wavelength, lambda, 1e-6f);
        expectColor(nc->spectralColor, c.spectral, 1e-4f);
        expectColor(nc->filterColor, c.filter, 1e-4f);
        EXPECT_EQ(nc->rayOrigin, TracePoint(4.0, 5.0, 6.0));
        EXPECT_EQ(nc->rayEnd, 1e18);
        EXPECT_LT(nc->rayDir.z, -0.999f);
        h.sc.releaseContext(nc);
    }
}

}  // namespace layers_test
