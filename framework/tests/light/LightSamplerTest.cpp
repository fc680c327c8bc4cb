// Pooled light samplers of point lights: pools, cut-off, colours at the context's time, and the
// shaded and unshaded results under a scripted occluder.
#include <gtest/gtest.h>

#include "LightTestSupport.h"
#include "qutils/LightSampler.h"
#include "qutils/TextureInterfaces.h"

namespace {

using namespace lighttest;

// A light 10 above the shading point, used through its light samplers.
struct SamplerScene : OverheadLightScene {
    LightInterface& lightInterface() { return *light; }
    // Goes through the interface, as the renderer does. The sampler comes from the pool of
    // sc.threadIndex and is null if the light has nothing to give.
    LightSampler* newSampler() { return lightInterface().newLightSampler(sc); }
    // One evaluation by the core; false when the light gave nothing.
    bool evaluate(LightResult& result, unsigned requestFlags = 0) {
        // A null sampler leaves the result untouched. Otherwise the sampler goes back to the pool
        // whether or not eval found light, and the filled result stays readable after that.
        LightSampler* sampler = newSampler();
        if (!sampler)
            return false;
        RecordingBrdf brdf;
        const bool lit = sampler->eval(sc, brdf, result, requestFlags) != 0;
        lightInterface().deleteLightSampler(sc, sampler);
        return lit;
    }
};

// The disabled light is refused before a sampler is taken, so the pool's count stays at 0.
TEST(LightSampler, DisabledLightTakesNothingFromItsPool) {
    SamplerScene scene;
    scene.set("enabled", ParamItem::fromBool(false));
    scene.begin();
    EXPECT_EQ(scene.newSampler(), nullptr);
    EXPECT_EQ(scene.light->samplersInUse(0), 0);
}

TEST(LightSampler, ThreadOutsideThePoolsGetsNoSampler) {
    SamplerScene scene;
    // Set before the render begins, since the pools are made for this many threads: valid indices
    // are 0 and 1.
    scene.sequence().threadCount = 2;
    scene.begin();
    // Just past the end, far past it, and below zero.
    for (int thread : {2, 17, -1}) {
        scene.sc.threadIndex = thread;
        EXPECT_EQ(scene.newSampler(), nullptr) << thread;
    }
    // The last valid index. Only the count of its own pool may change.
    scene.sc.threadIndex = 1;
    LightSampler* sampler = scene.newSampler();
    EXPECT_NE(sampler, nullptr);
    EXPECT_EQ(scene.light->samplersInUse(1), 1);
    EXPECT_EQ(scene.light->samplersInUse(0), 0);
    scene.lightInterface().deleteLightSampler(scene.sc, sampler);
    EXPECT_EQ(scene.light->samplersInUse(1), 0);
}

// Pins down the reuse order of a pool by comparing sampler addresses, within a frame and across
// two.
TEST(LightSampler, FrameEndRecyclesEverySampler) {
    SamplerScene scene;
    scene.begin();
    LightSampler* first = scene.newSampler();
    LightSampler* second = scene.newSampler();
    LightSampler* third = scene.newSampler();
    EXPECT_EQ(scene.light->samplersInUse(0), 3);
    // Given back in any order, the last one given back comes out first.
    scene.lightInterface().deleteLightSampler(scene.sc, second);
    // Given back last, so it comes out next. The count goes from 3 to 1 with the two returns and
    // to 2 with the new request.
    scene.lightInterface().deleteLightSampler(scene.sc, first);
    EXPECT_EQ(scene.newSampler(), first);
    EXPECT_EQ(scene.light->samplersInUse(0), 2);
    // Samplers still out at frame end are reclaimed with the rest; blocks are cut again from
    // the start.
    scene.host.frameEnd();
    EXPECT_EQ(scene.light->samplersInUse(0), 0);
    scene.host.frameBegin(0.0);
    // The same three addresses in the first frame's order, although second was still on the free
    // list: frame end forgets that list. A sampler pointer must therefore not be kept past the end
    // of its frame.
    EXPECT_EQ(scene.newSampler(), first);
    EXPECT_EQ(scene.newSampler(), second);
    EXPECT_EQ(scene.newSampler(), third);
    scene.host.frameEnd();
    scene.host.renderEnd();
    EXPECT_EQ(scene.newSampler(), nullptr);  // no pools outside a render
}

// A light exactly at the threshold counts as dark. The average of 0.25, 0.5 and 0.75 is 0.5; times
// 0.5 it equals the threshold and is cut, times 0.5000001 it is just above and lit.
TEST(LightSampler, CutOffBoundaryIsInclusive) {
    struct Case {
        float multiplier;
        bool lit;
    };
    // Filtered colour average 0.5 times the global multiplier against a threshold of 0.25.
    for (const Case& c : {Case{0.5f, false}, Case{0.5000001f, true}, Case{0.25f, false}}) {
        SamplerScene scene;
        scene.lighting().lightMultiplier = c.multiplier;
        scene.set("cutoffThreshold", ParamItem::fromFloat(0.25f));
        scene.set("color", ParamItem::fromColor(Color(0.25f, 0.5f, 0.75f)));
        scene.begin();
        LightResult result;
        EXPECT_EQ(scene.evaluate(result), c.lit) << c.multiplier;
        // The direct path has to apply the same cut-off, and before it asks the BRDF for anything.
        RecordingBrdf brdf;
        Color light;
        scene.light->getLightAt(light, scene.sc, brdf, 0);
        EXPECT_EQ(brdf.calls.empty(), !c.lit) << c.multiplier;
    }
}

// Three samples sit at times 0, 0.5 and 1. Time 0.75 falls at 0.75 * 2 = 1.5, halfway from sample
// 1, white, to sample 2, red, which gives (1, 0.5, 0.5). Time 1 must use the last sample without
// reading one beyond it.
TEST(LightSampler, ColourInterpolatedAtTheContextTime) {
    struct Case {
        double tau;
        Color expected;
    };
    const Case cases[] = {
        {0.0, Color(0.0f, 0.0f, 0.0f)},
        {0.25, Color(0.5f, 0.5f, 0.5f)},    // samples 0 and 1, f = 0.5
        {0.5, Color(1.0f, 1.0f, 1.0f)},
        {0.75, Color(1.0f, 0.5f, 0.5f)},    // samples 1 and 2, f = 0.5
        {1.0, Color(1.0f, 0.0f, 0.0f)},     // exactly the last sample
    };
    SamplerScene scene;
    scene.motionBlur(3);
    scene.setKeys("color", {{0.0, ParamItem::fromColor(Color(0.0f, 0.0f, 0.0f))},
                            {0.5, ParamItem::fromColor(Color(1.0f, 1.0f, 1.0f))},
                            {1.0, ParamItem::fromColor(Color(1.0f, 0.0f, 0.0f))}});
    scene.setKeys("shadowColor", {{0.0, ParamItem::fromColor(Color(0.0f, 0.0f, 0.0f))},
                                  {1.0, ParamItem::fromColor(Color(0.0f, 0.0f, 1.0f))}});
    // Keeps the loop to the light colour alone. The last part turns shadows back on with
    // LIGHT_FORCE_SHADOWS.
    scene.set("shadows", ParamItem::fromBool(false));
    scene.begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tau);
        scene.sc.motionTime = c.tau;
        LightResult result;
        // Its average of 0 lies below the default threshold of 0.001, so there is no result to
        // compare.
        if (c.expected == Color()) {
            EXPECT_FALSE(scene.evaluate(result));  // black is cut off
            continue;
        }
        ASSERT_TRUE(scene.evaluate(result));
        EXPECT_EQ(result.unshadowed, c.expected);
    }
    // The shadow colour follows its own samples: fully occluded at tau 1 gives the last one.
    ScriptedOccluder wall(Color(1.0f, 1.0f, 1.0f));
    // Blocks everything, so only the shadow colour is left in the shaded result.
    scene.sc.occluder = &wall;
    scene.sc.motionTime = 1.0;
    LightResult result;
    ASSERT_TRUE(scene.evaluate(result, LIGHT_FORCE_SHADOWS));
    EXPECT_EQ(result.shaded, Color(0.0f, 0.0f, 1.0f));
}

// One evaluation with a different degree of blocking in each channel, followed by a check of the
// shadow ray that was traced.
TEST(LightSampler, ShadedAndUnshadedUnderAnOccluder) {
    SamplerScene scene;
    scene.set("intensity", ParamItem::fromFloat(2.0f));
    scene.set("shadowColor", ParamItem::fromColor(Color(0.2f, 0.0f, 0.0f)));
    scene.set("filter_color", ParamItem::fromColor(Color(0.5f, 1.0f, 1.0f)));
    scene.begin();
    // The colour is the share blocked, so the transmission T is 0 in red, 0.5 in green and 1 in
    // blue.
    ScriptedOccluder occluder(Color(1.0f, 0.5f, 0.0f));
    scene.sc.occluder = &occluder;
    LightResult result;
    ASSERT_TRUE(scene.evaluate(result));
    // Red is blocked and shows the shadow colour: 0.2 * 2 * 0.5 = 0.2. Green is 0.5 * 2 = 1, with
    // a black shadow part. Blue passes whole at 2.
    EXPECT_EQ(result.shaded, Color(0.2f, 1.0f, 2.0f));  // (T C + (1 - T) S) filter
    // The intensity of 2 times the filter, with no shadow in it.
    EXPECT_EQ(result.unshadowed, Color(1.0f, 2.0f, 2.0f));
    EXPECT_EQ(result.weight, 1e18f);
    EXPECT_EQ(result.flags, 3u);
    EXPECT_EQ(result.lightPoint, Vector(0.0f, 0.0f, 10.0f));
    EXPECT_EQ(result.zero, Vector());
    EXPECT_EQ(result.highlightDir, Vector(0.0f, 0.0f, 1.0f));
    ASSERT_EQ(occluder.rays.size(), 1u);
    const QuilContext& ray = occluder.rays[0];
    EXPECT_EQ(ray.rayOrigin, TracePoint(0, 0, 0));
    EXPECT_EQ(ray.rayDir, Vector(0.0f, 0.0f, 1.0f));
    // The full way to the light, not a unit vector. The range counts in this span, which is why
    // the ray ends at 1 and not at 10.
    EXPECT_EQ(ray.raySpan, Vector(0.0f, 0.0f, 10.0f));
    EXPECT_EQ(ray.rayStart, 0.0);
    EXPECT_EQ(ray.rayEnd, 1.0);
    EXPECT_EQ(ray.spawnKind, 1);
    EXPECT_EQ(ray.spawnValue, 8);
}

// A shadow ray needs both the light's own switch and the global one. LIGHT_FORCE_SHADOWS in the
// request overrides both, even when both are off, and comes back in the result's flags.
TEST(LightSampler, ShadowSwitches) {
    struct Case {
        bool lightShadows;
        int globalShadows;
        unsigned request;
        bool traced;
        unsigned flags;
    };
    const Case cases[] = {
        {true, 1, 0, true, 3},
        {false, 1, 0, false, 3},
        {true, 0, 0, false, 3},
        {false, 0, LIGHT_FORCE_SHADOWS, true, 3 | LIGHT_FORCE_SHADOWS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lightShadows << c.globalShadows << c.request);
        SamplerScene scene;
        scene.lighting().globalShadows = c.globalShadows;
        scene.set("shadows", ParamItem::fromBool(c.lightShadows));
        scene.begin();
        ScriptedOccluder occluder(Color(1.0f, 1.0f, 1.0f));
        scene.sc.occluder = &occluder;
        LightResult result;
        ASSERT_TRUE(scene.evaluate(result, c.request));
        // The occluder records each ray it is asked about, so an empty list proves that nothing
        // was traced.
        EXPECT_EQ(occluder.rays.size(), c.traced ? 1u : 0u);
        // The occluder blocks everything and the default shadow colour is black, so a traced
        // shadow gives black. Without a ray the shaded result equals the unshadowed one.
        EXPECT_EQ(result.shaded, c.traced ? Color() : result.unshadowed);
        EXPECT_EQ(result.flags, c.flags);
    }
}

// Calls sampleLight directly, without eval, to see what it hands back through its pointers.
TEST(LightSampler, FlagsWordAndSampleHandle) {
    SamplerScene scene;
    scene.lighting();
    scene.begin();
    LightSampler* sampler = scene.newSampler();
    int handle = 0;
    unsigned flags = LIGHT_FORCE_SHADOWS;
    // Switched off after the sampler was created and still effective, so the setting is not fixed
    // at creation.
    scene.lighting().globalShadows = 0;
    QuilContext* spawned = sampler->sampleLight(scene.sc, nullptr, &handle, &flags);
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(handle, 1);  // the first handle of the render
    // The word went in as LIGHT_FORCE_SHADOWS and that bit does not survive the call.
    EXPECT_EQ(flags, 3u);  // shadows are off globally: the core is told not to test them
    // The spawned context belongs to the caller and is released through the context it came from,
    // before the sampler goes back.
    scene.sc.releaseContext(spawned);
    scene.lightInterface().deleteLightSampler(scene.sc, sampler);
}

// On a marked ray the specular bit, 2, stays only if specular is allowed and not also refused.
// Either setting alone removes it and turns 3 into 1.
TEST(LightSampler, MarkedRaysMayLoseSpecular) {
    struct Case {
        int specular, noSpecular;
        unsigned flags;
    };
    for (const Case& c : {Case{1, 0, 3}, Case{0, 0, 1}, Case{1, 1, 1}}) {
        SamplerScene scene;
        scene.lighting().markedRaySpecular = c.specular;
        scene.lighting().markedRayNoSpecular = c.noSpecular;
        scene.begin();
        scene.sc.rayFlags = QuilContext::RAY_SPECULAR_BY_SETTINGS;
        LightResult result;
        ASSERT_TRUE(scene.evaluate(result));
        EXPECT_EQ(result.flags, c.flags);
    }
}

// Three evaluations share one scene and one occluder, so the recorded rays add up: index 1 is the
// second evaluation's ray.
TEST(LightSampler, ShadowBiasAndLightBelowTheSurface) {
    SamplerScene scene;
    scene.set("shadowBias", ParamItem::fromFloat(0.25f));
    scene.begin();
    // Black blocks nothing, but the rays are still recorded.
    ScriptedOccluder occluder{Color()};
    scene.sc.occluder = &occluder;
    LightResult result;
    ASSERT_TRUE(scene.evaluate(result));
    ASSERT_EQ(occluder.rays.size(), 1u);
    EXPECT_EQ(occluder.rays[0].rayOrigin, TracePoint(0, 0, 0.25));
    // A hit of kind 2 is not pushed off.
    scene.sc.hitKind = 2;
    ASSERT_TRUE(scene.evaluate(result));
    EXPECT_EQ(occluder.rays[1].rayOrigin, TracePoint(0, 0, 0));
    // A surface facing away from the light sets up no shadow ray.
    scene.sc.geomNormal = Vector(0.0f, 0.0f, -1.0f);
    // Back to the first kind, so the turned normal is the only difference from the first
    // evaluation.
    scene.sc.hitKind = 1;
    ASSERT_TRUE(scene.evaluate(result));
    // Still the two earlier rays. The light itself is not refused: evaluate returned true.
    EXPECT_EQ(occluder.rays.size(), 2u);
}

// With a radius of 5 the sampled point lies beside the centre, at (5, 0, 10). With areaSpeculars
// the highlight direction aims there, about (0.447, 0, 0.894); without it, straight at the centre.
TEST(LightSampler, AreaSpecularsFollowTheSampledPoint) {
    for (bool area : {false, true}) {
        SamplerScene scene;
        scene.set("shadowRadius", ParamItem::fromFloat(5.0f));
        scene.set("areaSpeculars", ParamItem::fromBool(area));
        scene.begin();
        LightResult result;
        ASSERT_TRUE(scene.evaluate(result));
        // u = 0.5, v = 0: the sphere's equator at +x.
        const Vector toPoint = normalize(Vector(5.0f, 0.0f, 10.0f));
        const Vector expected = area ? toPoint : Vector(0.0f, 0.0f, 1.0f);
        // Compared with a tolerance, since both sides are rounded when normalized.
        EXPECT_NEAR(result.highlightDir.x, expected.x, 1e-6f) << area;
        EXPECT_NEAR(result.highlightDir.z, expected.z, 1e-6f) << area;
    }
}

TEST(LightSampler, TexturedColours) {
    // A colour texture is scaled by the raw intensity whatever the units; the shadow colour
    // texture is taken as it is, without intensity or light level.
    class ConstColorTexture : public PluginBase, public TextureInterface {
    public:
        explicit ConstColorTexture(const Color& c) : value(c) {}
        PluginInterface* getInterface(InterfaceID id) override {
            // Answers the texture id itself and leaves other ids to the base. The cast selects the
            // texture subobject, which has its own address under multiple inheritance.
            return id == TextureInterfaceIDs::Texture ? static_cast<TextureInterface*>(this) : PluginBase::getInterface(id);
        }
        PluginBase* getPlugin() override { return this; }
        AColor getTexColor(QuilContext&) override { return AColor(value, 1.0f); }
        // A constant colour has equal bounds, so the range is exact.
        void getTexColorBounds(AColor& min, AColor& max) override { min = max = AColor(value, 1.0f); }
        Color value;
    };
    SamplerScene scene;
    ConstColorTexture light(Color(0.5f, 0.25f, 1.0f)), shadow(Color(0.1f, 0.2f, 0.3f));
    scene.set("color_tex", ParamItem::fromPlugin(&light));
    scene.set("shadowColor_tex", ParamItem::fromPlugin(&shadow));
    scene.set("units", ParamItem::fromInt(2));
    scene.set("intensity", ParamItem::fromFloat(4.0f));
    scene.lighting().lightLevel = Color(1.0f, 0.5f, 1.0f);
    scene.begin();
    ScriptedOccluder wall(Color(1.0f, 1.0f, 1.0f));
    scene.sc.occluder = &wall;
    LightResult result;
    ASSERT_TRUE(scene.evaluate(result));
    // Texture times intensity times light level: red 0.5 * 4 * 1 = 2, green 0.25 * 4 * 0.5 = 0.5,
    // blue 1 * 4 * 1 = 4.
    EXPECT_EQ(result.unshadowed, Color(2.0f, 0.5f, 4.0f));
    // Everything is blocked, so this is the shadow texture alone. Had the intensity been applied,
    // red would be 0.4.
    EXPECT_EQ(result.shaded, Color(0.1f, 0.2f, 0.3f));
}

TEST(LightSampler, SolidAngleAndSampleCount) {
    SamplerScene scene;
    scene.begin();
    LightSampler* sampler = scene.newSampler();
    EXPECT_EQ(sampler->getNumSamples(scene.sc), 0);
    EXPECT_EQ(sampler->getSolidAngleFactor(scene.sc, Vector(0.0f, 0.0f, 1.0f)), 1e18f);
    // Distinct nonzero values, so that a write to either one would show. The call has to leave
    // both as they are.
    float weight = 0.25f, pdf = 0.5f;
    sampler->getPhotonPdf(scene.sc, &weight, &pdf);
    EXPECT_EQ(weight, 0.25f);
    EXPECT_EQ(pdf, 0.5f);
    scene.lightInterface().deleteLightSampler(scene.sc, sampler);
}

// The count is the square of the subdivisions: 46340 squared is 2147395600 and still fits an int,
// while 46341 squared is 2147488281 and saturates at 2147483647. For -100000 the sign has to be
// checked before squaring, as the square would be positive.
TEST(LightInterfaces, PhotonCounts) {
    struct Case {
        bool enabled;
        int photonSubdivs, causticSubdivs;
        int photons, caustics;
    };
    // Counts whose square passes the largest int saturate there instead of wrapping negative; a
    // negative count emits none.
    for (const Case& c : {Case{true, 500, 1000, 250000, 1000000}, Case{false, 500, 1000, 0, 0}, Case{true, 3, 0, 9, 0},
                          Case{true, 46340, 46341, 2147395600, 2147483647}, Case{true, 100000, -100000, 2147483647, 0}}) {
        // A new scene for each case, so no parameter carries over from the case before.
        LightScene scene;
        scene.set("enabled", ParamItem::fromBool(c.enabled));
        scene.set("photonSubdivs", ParamItem::fromInt(c.photonSubdivs));
        scene.set("causticSubdivs", ParamItem::fromInt(c.causticSubdivs));
        scene.begin();
        LightInterface& light = *scene.light;
        EXPECT_EQ(light.getNumPhotons(), c.photons);
        EXPECT_EQ(light.getNumCausticPhotons(), c.caustics);
    }
}

// Pins the defaults a light inherits from QuilLight. None of the methods checked below on the
// interface is overridden in BareLight.
TEST(LightInterfaces, BareLightDefaults) {
    class BareLight : public QuilLight {
    public:
        BareLight() : QuilLight(nullptr) {}
        void getLightAt(Color& result, QuilContext&, BRDFSampler&, int) override { result = Color(); }
        void compileGeometry(QuilRenderer*) override {}
        void clearGeometry(QuilRenderer*) override {}
        int getObjectKey(QuilContext&) override { return 0; }
        int getGeometryFlags(QuilContext&) override { return 0; }
    } bare;
    QuilContext sc;
    LightInterface* light = static_cast<LightInterface*>(bare.getInterface(LightInterfaceIDs::Light));
    // Checks that the pointer handed out is the light interface subobject and not some other base
    // of the same object.
    ASSERT_EQ(light, static_cast<LightInterface*>(&bare));
    EXPECT_EQ(light->getPlugin(), &bare);
    EXPECT_STREQ(light->getInterfaceName(), "EXT_LIGHT");
    EXPECT_EQ(light->getNumPhotons(), 0);
    EXPECT_EQ(light->getNumCausticPhotons(), 0);
    EXPECT_EQ(light->newLightSampler(sc), nullptr);
    // Start at 0, so the checks below prove that the calls wrote all three values.
    float a = 0.0f, b = 0.0f, c = 0.0f;
    light->getEmissionPdf(sc, &a, &b);
    light->getDirectPdf(sc, Vector(0.0f, 0.0f, 1.0f), &c);
    EXPECT_EQ(a, 1e18f);
    EXPECT_EQ(b, 1e18f);
    EXPECT_EQ(c, 1e18f);
    EXPECT_EQ(light->getFlags(), 0);
    EXPECT_EQ(bare.getInterface((1ull << 32) | LightInterfaceIDs::Light), nullptr);
    EXPECT_NE(bare.getInterface(InterfaceIDs::QuilPlugin), nullptr);
    // The geometry interface is not offered by default; a light has to answer that id itself.
    EXPECT_EQ(bare.getInterface(InterfaceIDs::GeomGen), nullptr);
}

}  // namespace

namespace {

using namespace lighttest;

// Checks ids, names and inherited answers on two stubs that supply only what they must to be
// instantiated, then the geometry side of the test light.
TEST(LightInterfaces, IdsNamesAndDefaults) {
    struct RT : RTLightInterface {
        PluginBase* getPlugin() override { return nullptr; }
    } rt;
    struct Spot : AcceleratedSpotLightInterface {
        PluginBase* getPlugin() override { return nullptr; }
        void getBoundingPlanes(Table<LightPlane>&) override {}
        int planeSide(const LightPlane&) override { return 0; }
        void getPlaneRange(float[2], const LightPlane&) override {}
        void getSpotCone(Vector&, Vector&, float&) override {}
    } spot;
    EXPECT_EQ(rt.getInterfaceID(), 2009112701u);
    EXPECT_STREQ(rt.getInterfaceName(), "EXT_RTLIGHT");
    EXPECT_EQ(rt.getRTLightData(), nullptr);
    EXPECT_EQ(spot.getInterfaceID(), 2010021901u);
    EXPECT_STREQ(spot.getInterfaceName(), "EXT_ACCEL_LIGHT");
    // Without an override no point is rejected, not even one this far away.
    EXPECT_TRUE(spot.isInsideCone(Vector(0.0f, 0.0f, -1e6f)));
    bool culling = false;
    spot.enableCulling(&culling);
    EXPECT_FALSE(culling);

    LightScene scene;
    // This conversion compiles only while the test light derives from GeomGenInterface.
    GeomGenInterface& geometry = *scene.light;
    EXPECT_EQ(geometry.getInterfaceID(), 2004418561u);
    EXPECT_STREQ(geometry.getInterfaceName(), "EXT_GEOM_GEN");
    // The cast names the PluginBase subobject, so both sides of the comparison have the same type
    // and address.
    EXPECT_EQ(geometry.getPlugin(), static_cast<PluginBase*>(scene.light));
    QuilContext sc;
    EXPECT_EQ(geometry.getObjectKey(sc), 0);
    EXPECT_EQ(geometry.getGeometryFlags(sc), 0);
}

}  // namespace
