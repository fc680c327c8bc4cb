// BSDFs of the main material per shading point: the pooled class by brdf_type, the pools per
// render thread, and the record filled from textures, options and render settings.
#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "MainMaterialScene.h"

namespace {

using namespace QUtils;
using quiltest::MainMaterial;

// Follows a BSDF through its life: parameters and render settings are set, begin makes the pools,
// newBSDF or hit takes an element from the pool of the context's thread and fills its params, and
// deleteBSDF gives it back. The pool tests compare element addresses to see which pool an element
// came from. The fill tests mostly read the record and compare it with hand-worked values.
// Settings go in before begin, while ray flags, normals and sides belong to the hit and are set on
// the context after it.
const AColor whiteTexture(Color(1.0f, 1.0f, 1.0f), 1.0f);

TEST(MainMaterialPools, BrdfTypeSelectsThePooledClass) {
    const struct {
        int type;
        const char* className;
    } cases[] = {{0, "PhongBRDF"}, {1, "BlinnBRDF"}, {2, "WardBRDF"}, {3, "TheQuilBRDF"}, {4, nullptr}, {-1, nullptr}};
    for (const auto& c : cases) {
        MainMaterial m;
        m.set("brdf_type", ParamItem::fromInt(c.type));
        m.begin();
        QuilContext& sc = m.context();
        BSDFSampler* bsdf = m.bsdfs->newBSDF(sc, 0);
        // A type outside 0 to 3 gives no BSDF, and handing that null back must be harmless too.
        if (!c.className) {
            EXPECT_EQ(bsdf, nullptr) << c.type;
            m.bsdfs->deleteBSDF(sc, bsdf);
            continue;
        }
        // Stops the test here on null, because typeid of a dereferenced null pointer throws.
        ASSERT_NE(bsdf, nullptr) << c.type;
        const std::string name = typeid(*bsdf).name();
        EXPECT_NE(name.find("PoolElement"), std::string::npos) << name;
        // GCC and Clang mangle a class name with its length in front, so the search is for
        // "8WardBRDF" or "9BlinnBRDF". The length keeps the name from matching the tail of a
        // longer one.
        EXPECT_NE(name.find(std::to_string(std::strlen(c.className)) + c.className), std::string::npos) << name;
        m.bsdfs->deleteBSDF(sc, bsdf);
    }
}

// With two render threads the valid indices are 0 and 1. The probes take one past the end, a
// negative index and one far outside, and thread 1 must still be served afterwards.
TEST(MainMaterialPools, NoBSDFBeforeRenderBeginOrForAThreadWithoutAPool) {
    MainMaterial m(2);
    QuilContext& sc = m.context();
    EXPECT_EQ(m.bsdfs->newBSDF(sc, 0), nullptr);  // no pools yet
    m.begin();
    for (int thread : {2, -1, 1000}) {
        QuilContext probe;
        probe.threadIndex = thread;
        EXPECT_EQ(m.bsdfs->newBSDF(probe, 0), nullptr) << thread;
    }
    EXPECT_NE(m.hit(m.context(1)), nullptr);
}

// While a is free in the first thread's pool, the second thread asks for an element; with a shared
// pool it could be handed a. The first thread then gets a back although b is still held, so a
// released element is used again.
TEST(MainMaterialPools, AReleasedElementComesBackOnItsOwnThread) {
    MainMaterial m(2);
    m.begin();
    QuilContext& first = m.context(0);
    QuilContext& second = m.context(1);
    LayeredBRDFBase* a = m.hit(first);
    LayeredBRDFBase* b = m.hit(first);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    m.bsdfs->deleteBSDF(first, a);
    LayeredBRDFBase* other = m.hit(second);
    EXPECT_NE(other, a);  // the other thread's pool does not hold it
    EXPECT_EQ(m.hit(first), a);
    m.bsdfs->deleteBSDF(first, a);
    m.bsdfs->deleteBSDF(first, b);
    m.bsdfs->deleteBSDF(second, other);
    m.bsdfs->deleteBSDF(first, nullptr);
}

// Render threads take and give back BSDFs side by side, each only in its own pool.
TEST(MainMaterialPools, RenderThreadsUseTheirOwnPoolsConcurrently) {
    constexpr int threads = 4, perThread = 30;
    MainMaterial m(threads);
    m.set("diffuse", ParamItem::fromAColor(whiteTexture));
    m.begin();
    // Sized before the threads start, and each worker touches only its own set, so no lock is
    // needed.
    std::vector<std::set<LayeredBRDFBase*>> taken(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            QuilContext& sc = m.context(t);
            std::vector<LayeredBRDFBase*> held;
            for (int round = 0; round < 3; ++round) {
                // The 30 elements are held together before any is released. Releasing each one at
                // once would let the same element come back again and again, and the set would
                // stay smaller than 30.
                for (int i = 0; i < perThread; ++i) held.push_back(m.hit(sc));
                for (LayeredBRDFBase* bsdf : held) {
                    // A null or wrongly filled BSDF is left out of the set, so it shows up as a
                    // short count after the threads have joined.
                    if (bsdf && bsdf->params.diffuseColor == Color(1.0f, 1.0f, 1.0f)) taken[size_t(t)].insert(bsdf);
                    m.bsdfs->deleteBSDF(sc, bsdf);
                }
                held.clear();
            }
        });
    for (std::thread& w : workers) w.join();
    std::set<LayeredBRDFBase*> all;
    for (const auto& own : taken) {
        EXPECT_EQ(own.size(), size_t(perThread));  // recycled every round
        all.insert(own.begin(), own.end());
    }
    // The union reaches 4 * 30 = 120 only if no element was handed out by two pools.
    EXPECT_EQ(all.size(), size_t(threads * perThread));
}

// Opacity 0.5 halves the diffuse, reflection and refraction colours, for example reflection (0.5,
// 0.25, 1) to (0.25, 0.125, 0.5), and leaves a transparency of 1 - 0.5. Halving is exact in
// floating point here, so the colours can be compared for equality.
TEST(MainMaterialFill, OpacityScalesTheColoursAndGivesTheTransparency) {
    MainMaterial m;
    ConstColorTexture white(whiteTexture);
    ConstColorTexture reflection(AColor(Color(0.5f, 0.25f, 1.0f), 1.0f));
    m.set("diffuse", ParamItem::fromPlugin(&white));
    m.set("reflect", ParamItem::fromPlugin(&reflection));
    m.set("refract", ParamItem::fromColor(Color(0.2f, 0.4f, 0.6f)));
    m.set("opacity", ParamItem::fromFloat(0.5f));
    m.set("translucency_color", ParamItem::fromPlugin(&white));
    m.begin();
    const LayeredBRDFParams p = m.record();
    EXPECT_EQ(p.diffuseColor, Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(p.transparency, Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(p.reflectionColor, Color(0.25f, 0.125f, 0.5f));
    EXPECT_EQ(p.refractionColor, Color(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(p.translucencyColor, Color(1.0f, 1.0f, 1.0f));  // not scaled by the opacity
    EXPECT_EQ(p.doubleSided, 0);                                // refractive
    // The value the record carries when neither an override nor a priority has been set.
    EXPECT_EQ(p.environmentPriority, INT_MIN);
    for (int word : p.spare) EXPECT_EQ(word, 0);
}

// Shadow rays (flag 0x8) skip the diffuse colour, and the reflection of an opaque surface that
// does not refract.
TEST(MainMaterialFill, ShadowRaysLoseReflectionAndDiffuse) {
    // Either refraction or an opacity below 1 is enough to keep the reflection, which is then
    // still scaled by the opacity.
    const struct {
        const char* name;
        float opacity;
        bool refracts;
        bool keepsReflection;
    } cases[] = {{"opaque", 1.0f, false, false}, {"refractive", 1.0f, true, true}, {"half opaque", 0.5f, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainMaterial m;
        m.set("diffuse", ParamItem::fromAColor(whiteTexture));
        m.set("reflect", ParamItem::fromAColor(whiteTexture));
        m.set("reflect_glossiness", ParamItem::fromFloat(0.5f));
        m.set("opacity", ParamItem::fromFloat(c.opacity));
        if (c.refracts) m.set("refract", ParamItem::fromAColor(whiteTexture));
        m.begin();
        m.context().rayFlags = QuilContext::RAY_SHADOW;
        const LayeredBRDFParams p = m.record();
        EXPECT_EQ(p.diffuseColor, Color(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(p.reflectionColor, c.keepsReflection ? Color(c.opacity, c.opacity, c.opacity) : Color());
        // When the reflection is dropped, its glossiness of 0.5 is not taken over either and the
        // record holds 1.
        EXPECT_FLOAT_EQ(p.reflectGlossiness, c.keepsReflection ? 0.5f : 1.0f);
        EXPECT_FLOAT_EQ(p.refractGlossiness, 1.0f);
    }
}

TEST(MainMaterialFill, EnvironmentOverrideAndItsPriority) {
    MainMaterial m;
    ConstColorTexture sky(whiteTexture);
    m.set("environment_override", ParamItem::fromPlugin(&sky));
    m.set("environment_priority", ParamItem::fromInt(3));
    m.begin();
    const LayeredBRDFParams p = m.record();
    EXPECT_EQ(p.environmentOverride, static_cast<TextureInterface*>(&sky));
    EXPECT_EQ(p.environmentPriority, 3);
}

// Rows are filled by position: the inputs first, then from giReflect on the expected record
// values. A new field must be added at the same place in each row.
struct SettingsCase {
    const char* name;
    int rayFlags;
    int caustics, giOn, giReflectCaustics, giRefractCaustics, glossyAsGI;
    int reflectionRefraction, limitDepth;
    // expected
    int giReflect, giRefract, gi, reflectTrace, reflectionOn, refractTrace, depth;
};

// Caustics being on clears both GI caustics values even where the GI settings ask for them.
// glossyAsGI 0 sets giReflect although its setting is off, and a caustic ray sets gi although giOn
// is 0. A GI ray traces reflection and refraction only with the matching caustics allowed. Without
// reflectionRefraction the traces stop while reflectionOn stays 1, and the depth limit is then
// ignored: the depth stays 5, not 2.
TEST(MainMaterialFill, RenderSettingsAndRayFlags) {
    const SettingsCase cases[] = {
        {"defaults", 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 5},
        {"caustics on", 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 5},
        {"GI reflect caustics", 0, 0, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 5},
        {"glossy rays never GI", 0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 1, 1, 5},
        {"caustic ray", QuilContext::RAY_CAUSTICS, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 5},
        {"no reflection or refraction", 0, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 0, 1, 0, 5},
        {"limited depth", 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 2},
        {"GI ray without caustics", QuilContext::RAY_GI, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 5},
        {"GI ray with caustics", QuilContext::RAY_GI, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 5},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        MainMaterial m;
        MaterialSettings settings;
        settings.caustics.on = c.caustics;
        settings.gi.on = c.giOn;
        settings.gi.reflectCaustics = c.giReflectCaustics;
        settings.gi.refractCaustics = c.giRefractCaustics;
        settings.options.reflectionRefraction = c.reflectionRefraction;
        settings.options.limitDepth = c.limitDepth;
        // Takes effect only where limitDepth is on, lowering the depth from 5 to 2.
        settings.options.maxDepth = 2;
        m.renderer().sequence.addInterface(&settings, 0);
        m.set("option_glossy_rays_as_gi", ParamItem::fromInt(c.glossyAsGI));
        m.begin();
        m.context().rayFlags = c.rayFlags;
        const LayeredBRDFParams p = m.record();
        EXPECT_EQ(p.giReflectCaustics, c.giReflect);
        EXPECT_EQ(p.giRefractCaustics, c.giRefract);
        EXPECT_EQ(p.giOn, c.gi);
        EXPECT_EQ(p.reflectTrace, c.reflectTrace);
        EXPECT_EQ(p.reflectionOn, c.reflectionOn);
        EXPECT_EQ(p.refractTrace, c.refractTrace);
        // The parameter's own value stays 1 in each case, even where the settings or the ray turn
        // the tracing itself off.
        EXPECT_EQ(p.reflectTraceParam, 1);
        EXPECT_EQ(p.refractTraceParam, 1);
        EXPECT_EQ(p.reflectDepth, c.depth);
        EXPECT_EQ(p.refractDepth, c.depth);
        // The settings object is destroyed before the material, so it is taken out of the sequence
        // while both exist.
        m.renderer().sequence.removeInterface(&settings);
    }
}

// Each channel is raised to the gamma, so 0.5 becomes about 0.218 at 2.2. Gamma 1 leaves the
// colours as they are, and a channel of 1 stays 1 with either gamma.
TEST(MainMaterialFill, LinearWorkflowRaisesTheColoursToTheGamma) {
    for (float gamma : {2.2f, 1.0f}) {
        MainMaterial m;
        MaterialSettings settings;
        settings.colorMapping.linearWorkflow = 1;
        settings.colorMapping.gamma = gamma;
        m.renderer().sequence.addInterface(&settings, 0);
        m.set("diffuse", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        m.set("reflect", ParamItem::fromColor(Color(0.25f, 0.5f, 1.0f)));
        m.set("translucency_color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        m.begin();
        const LayeredBRDFParams p = m.record();
        EXPECT_FLOAT_EQ(p.diffuseColor.r, std::pow(0.5f, gamma));
        EXPECT_FLOAT_EQ(p.reflectionColor.r, std::pow(0.25f, gamma));
        EXPECT_FLOAT_EQ(p.reflectionColor.b, 1.0f);
        EXPECT_FLOAT_EQ(p.translucencyColor.g, std::pow(0.5f, gamma));
        m.renderer().sequence.removeInterface(&settings);
    }
}

// The core flipped the normals of this hit: the material sees the surface as it is and leaves
// the context's normals as it found them, bit for bit.
TEST(MainMaterialFill, AFlippedNormalHitLeavesTheContextNormalsUnchanged) {
    for (bool refracts : {true, false}) {
        SCOPED_TRACE(refracts ? "refractive" : "opaque");
        MainMaterial m;
        if (refracts) m.set("refract", ParamItem::fromAColor(whiteTexture));
        m.begin();
        QuilContext& sc = m.context();
        sc.bumpedNormal = Vector(0.1f, -0.3f, 0.9486833f);
        sc.geomNormal = Vector(0.0f, -0.6f, 0.8f);
        sc.smoothNormal = Vector(0.2f, -0.2f, 0.9591663f);
        sc.backSide = 1;
        sc.normalFlipped = 1;
        const Vector bumped = sc.bumpedNormal, geom = sc.geomNormal, smooth = sc.smoothNormal;
        const LayeredBRDFParams p = m.record();
        // Comparing bytes is stricter than ==, which takes -0.0 and 0.0 as equal. If geomNormal.x
        // came back as -0.0 after being turned twice or once, only this check would notice.
        EXPECT_EQ(std::memcmp(&sc.bumpedNormal, &bumped, sizeof bumped), 0);
        EXPECT_EQ(std::memcmp(&sc.geomNormal, &geom, sizeof geom), 0);
        EXPECT_EQ(std::memcmp(&sc.smoothNormal, &smooth, sizeof smooth), 0);
        EXPECT_EQ(sc.normalFlipped, 1);
        // A refractive hit is filled with the normals unflipped; an opaque one records them turned back.
        EXPECT_EQ(p.normal, refracts ? -bumped : bumped);
        // The oriented normals come out turned back for both kinds of material; only p.normal and
        // the oriented side depend on refraction.
        EXPECT_EQ(p.orientedNormal, -bumped);
        EXPECT_EQ(p.orientedGNormal, -geom);
        EXPECT_EQ(p.orientedBackSide, refracts ? 1 : 0);
    }
}

// fresnel_ior holding a plug-in that is no float texture: the refraction IOR when locked (1.0
// when that is no float texture either), else the parameter's default.
TEST(MainMaterialFill, FresnelIORWithoutAFloatTexture) {
    ConstColorTexture notAFloat(whiteTexture);
    // Unlocked, the unusable plug-in falls back to 1.6 even though refract_ior holds a valid 1.33.
    // Locked, the 1.33 is taken, or 1.0 when refract_ior holds the colour texture as well.
    const struct {
        bool lock;
        bool refractIsFloat;
        float expected;
    } cases[] = {{true, false, 1.0f}, {false, true, 1.6f}, {true, true, 1.33f}};
    for (const auto& c : cases) {
        MainMaterial m;
        ConstFloatTexture ior(1.33f);
        m.set("opacity", ParamItem::fromFloat(1.0f));
        m.set("fresnel_ior_lock", ParamItem::fromBool(c.lock));
        m.set("fresnel_ior", ParamItem::fromPlugin(&notAFloat));
        m.set("refract_ior", c.refractIsFloat ? ParamItem::fromPlugin(&ior) : ParamItem::fromPlugin(&notAFloat));
        m.begin();
        EXPECT_FLOAT_EQ(m.record().fresnelIOR, c.expected) << c.lock << c.refractIsFloat;
    }
}

// One-sided materials shade the front with the hit's own normals; double-sided ones only the
// side the ray hit, turned towards the viewer; the first request flag turns double-sidedness off.
// Values that no threshold catches: a value that is not finite reads as the parameter's default,
// a negative softening as none.
TEST(MainMaterialFill, NonFiniteValuesReadAsDefaultsAndNegativeSofteningAsNone) {
    // Comparisons with NaN are false, so a plain range check lets it through; that is why it needs
    // cases of its own next to the infinities.
    const float nan = std::nanf(""), inf = INFINITY;
    const struct {
        const char* name;
        float value;
        // A pointer to member lets one loop read a different record field in each row.
        float LayeredBRDFParams::*field;
        float expected;
    } cases[] = {
        {"anisotropy", nan, &LayeredBRDFParams::anisotropy, 0.0f},
        {"anisotropy_rotation", nan, &LayeredBRDFParams::anisotropyRotation, 0.0f},
        {"refract_ior", nan, &LayeredBRDFParams::refractIOR, 1.6f},
        {"refract_ior", -inf, &LayeredBRDFParams::refractIOR, 1.6f},
        {"fog_bias", nan, &LayeredBRDFParams::fogExponent, 1.0f},  // the default 0 gives the exponent 1
        {"fog_bias", -inf, &LayeredBRDFParams::fogExponent, 1.0f},
        // the default 0.5 gives 1 / 0.5^3.5 - 1
        {"translucency_scatter_dir", nan, &LayeredBRDFParams::scatterExponent, 10.3137085f},
        {"hilight_soften", -0.25f, &LayeredBRDFParams::hilightSoften, 0.0f},
        {"hilight_soften", nan, &LayeredBRDFParams::hilightSoften, 0.0f},
    };
    for (const auto& c : cases) {
        MainMaterial m;
        m.set(c.name, ParamItem::fromFloat(c.value));
        m.begin();
        EXPECT_NEAR(m.record().*c.field, c.expected, 1e-5f) << c.name << " " << c.value;
    }
}

// Both BSDFs come from the same back-side hit and differ only in the request flag. The
// double-sided one answers for side 1 alone, with its normal turned to (0, 0, -1) and backSide
// cleared to 0. The one-sided one answers for side 0 alone and keeps backSide at 1.
TEST(MainMaterialFill, SidesOfTheHit) {
    MainMaterial m;
    m.begin();
    QuilContext& sc = m.context();
    sc.bumpedNormal = Vector(0.0f, 0.0f, 1.0f);
    sc.geomNormal = Vector(0.0f, 0.0f, 1.0f);
    sc.backSide = 1;
    LayeredBRDFBase* doubleSided = m.hit(sc, 0);
    ASSERT_NE(doubleSided, nullptr);
    EXPECT_EQ(doubleSided->params.doubleSided, 1);
    EXPECT_EQ(doubleSided->getBRDF(0), nullptr);
    EXPECT_EQ(doubleSided->getBRDF(1), doubleSided);
    EXPECT_EQ(doubleSided->params.normal, Vector(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(doubleSided->params.backSide, 0);
    LayeredBRDFBase* oneSided = m.hit(sc, 1);
    ASSERT_NE(oneSided, nullptr);
    EXPECT_EQ(oneSided->params.doubleSided, 0);
    EXPECT_EQ(oneSided->getBRDF(1), nullptr);
    EXPECT_EQ(oneSided->getBRDF(0), oneSided);
    EXPECT_EQ(oneSided->params.backSide, 1);
    // Both elements are held until here, so the second hit could not reuse the first one's element
    // and overwrite its params.
    m.bsdfs->deleteBSDF(sc, doubleSided);
    m.bsdfs->deleteBSDF(sc, oneSided);
}

}  // namespace
