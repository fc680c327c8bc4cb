// The sun light as the renderer uses it: its listing, the description it publishes, the
// density it hands to the BRDF, photon counts and photons, its GPU record, and the sky texture
// that takes its parameters from it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "framework/tests/light/LightTestSupport.h"
#include "lights/point/sunsky/SunDescription.h"
#include "lights/point/sunsky/tests/SunSkyScene.h"
#include "lights/point/tests/PointLightTestSupport.h"
#include "qutils/LightSampler.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

namespace {

using namespace QUtils;

// The light interface is fetched once at construction, so a test can set parameters first, call
// begin() and then question the light. A parameter set after begin() would come too late for that
// frame's shading.
struct SunScene : sunskytest::SunSkyScene {
    SunScene()
        : SunSkyScene("SunLight"),
          light(static_cast<LightInterface*>(PluginBase::getInterface(plugin, LightInterfaceIDs::Light))) {}
    QuilSunInterface* sunInterface() {
        return static_cast<QuilSunInterface*>(PluginBase::getInterface(plugin, SunInterfaceIDs::Sun));
    }
    // The BRDF calls of getLightAt at a point facing +z.
    std::vector<lighttest::RecordingBrdf::Call> brdfCalls(int rayFlags = 0) {
        // Shading runs in the renderer's own context 0, so begin() must have run. The normal +z
        // faces the default sun, which stands at the zenith. The recording BRDF keeps one entry
        // per call, so the length of the returned list is the number of samples the light took.
        QuilContext& sc = *host.getRenderer().getShadeContext(0);
        sc.hitKind = 1;
        sc.bumpedNormal = sc.geomNormal = Vector(0.0f, 0.0f, 1.0f);
        sc.rayFlags = rayFlags;
        lighttest::RecordingBrdf brdf;
        Color result;
        light->getLightAt(result, sc, brdf, 0);
        return brdf.calls;
    }
    LightInterface* light = nullptr;
};

TEST(SunLight, Listing) {
    // The whole text is compared, so a parameter that is added, renamed or moved, or that gets
    // another default or help text, fails here.
    EXPECT_EQ(pointlighttest::runDescdump("SunLight"),
              "Parameters for plugin 'SunLight'\n"
              "  transform: transform\n"
              "  target_transform: transform\n"
              "  turbidity: float = 3\n"
              "  ozone: float = 0.35\n"
              "  water_vapour: float = 2\n"
              "  intensity_multiplier: float = 1\n"
              "  size_multiplier: float = 1\n"
              "  up_vector: vector = Vector(0, 0, 1)\n"
              "  invisible: bool = false\n"
              "  horiz_illum: float = 25000\n"
              "  sky_model: integer = 0\n"
              "  shadows: bool = true, true if the light casts shadows and false otherwise\n"
              "  atmos_shadows: bool = true, true if the light casts shadows from atmosperics and false otherwise\n"
              "  shadowBias: float = 0, Shadow offset from the surface. Helps to prevent polygonal shadow artifacts "
              "on low-poly surfaces.\n"
              "  shadow_subdivs: integer = 8\n"
              "  shadow_color: color = Color(0, 0, 0), The shadow color. Anything but black is not physically "
              "accurate.\n"
              "  shadow_color_tex: acolor texture, A color texture that if present will override the shadowColor "
              "parameter\n"
              "  photon_radius: float = 50\n"
              "  photonSubdivs: integer = 500\n"
              "  causticSubdivs: integer = 1000\n"
              "  diffuseMult: float = 1\n"
              "  causticMult: float = 1\n"
              "  enabled: bool = true, true if the light is casting light (turned on) and false otherwise; it only "
              "makes sense to use this parameter if it is animated, or if another object depends on this node but it "
              "must not be rendered\n"
              "  affectDiffuse: bool = true, true if the light produces diffuse lighting and false otherwise\n"
              "  affectSpecular: bool = true, true if the light produces specular hilights and false otherwise\n");
}

TEST(SunLight, PublishedDescription) {
    SunScene scene;
    // The third axis has length 2 and must come out as the unit direction (0, 0, 1), just as the
    // up vector (0, 0, 3) is normalised. The offset becomes the sun's position. Its gap to the
    // target's offset is (3, 4, 0), which gives the distance 5; the target does not turn the sun.
    scene.set("transform", ParamItem::fromTransform(Transform(
                               Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 2)), Vector(1, 2, 3))));
    scene.set("target_transform", ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(4, 6, 3))));
    scene.set("up_vector", ParamItem::fromVector(Vector(0, 0, 3)));
    scene.set("turbidity", ParamItem::fromFloat(4.0f));
    scene.set("size_multiplier", ParamItem::fromFloat(2.0f));
    scene.set("intensity_multiplier", ParamItem::fromFloat(0.5f));
    scene.set("ozone", ParamItem::fromFloat(0.3f));
    scene.set("water_vapour", ParamItem::fromFloat(1.5f));
    scene.set("shadowBias", ParamItem::fromFloat(0.01f));
    scene.set("shadow_subdivs", ParamItem::fromInt(4));
    scene.set("photon_radius", ParamItem::fromFloat(20.0f));
    scene.set("sky_model", ParamItem::fromInt(1));
    scene.set("horiz_illum", ParamItem::fromFloat(1000.0f));
    scene.set("affectSpecular", ParamItem::fromBool(false));
    SunDescription d;
    // 7 is not the default, so finding 1 afterwards proves that the call also overwrites a field
    // no parameter feeds.
    d.reserved = 7;
    scene.sunInterface()->getSunParams(0.0, d, TracePoint(), 1);  // caches the parameters itself
    EXPECT_EQ(d.sunDir, Vector(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(d.upDir, Vector(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(d.turbidity, 4.0f);
    EXPECT_EQ(d.sizeMult, 2.0f);
    EXPECT_EQ(d.intensityMult, 0.5f);
    EXPECT_EQ(d.ozone, 0.3f);
    EXPECT_EQ(d.waterVapour, 1.5f);
    EXPECT_EQ(d.sunInvisible, 0);
    EXPECT_EQ(d.shadowBias, 0.01f);
    EXPECT_EQ(d.shadowSubdivs, 4);
    EXPECT_EQ(d.shadowTex, nullptr);  // black shadows
    EXPECT_EQ(d.distance, 5.0f);
    EXPECT_EQ(d.photonRadius, 20.0f);
    EXPECT_EQ(d.position, Vector(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(d.specMode, 0);
    EXPECT_EQ(d.reserved, 1);  // the defaults first
    EXPECT_EQ(d.skyModel, 1);
    EXPECT_EQ(d.horizIllum, 1000.0f);
    EXPECT_EQ(d.photometricScale, 1.0f);
    EXPECT_EQ(d.affectDiffuse, 1);
    EXPECT_EQ(d.affectSpecular, 0);

    // A grey shadow colour becomes a constant texture; a disabled or invisible sun is hidden.
    scene.set("shadow_color", ParamItem::fromColor(Color(0.5f, 0.25f, 0.0f)));
    // The invisible parameter keeps its default of false, so the sunInvisible of 1 below comes
    // from the disabled light alone. The second call asks for the same time 0 and must still see
    // the changed parameters.
    scene.set("enabled", ParamItem::fromBool(false));
    scene.sunInterface()->getSunParams(0.0, d, TracePoint(), 1);
    ASSERT_NE(d.shadowTex, nullptr);
    QuilContext sc;
    EXPECT_EQ(d.shadowTex->getTexColor(sc), AColor(0.5f, 0.25f, 0.0f, 1.0f));
    EXPECT_EQ(d.sunInvisible, 1);
}

// The disc's density for BRDF weighting: 1 / (1 - cosSunRadius) for camera rays, unbounded for
// GI rays, hidden suns and suns without size (which take a single sample).
TEST(SunLight, DensityHandedToTheBRDF) {
    // The cosine of asin(695000 / 149140000), the sun's radius over its distance at size 1. One
    // minus it is about 1.085e-5, so the density of the disc is about 92000.
    const float cosSunRadius = 0.99998914f;
    struct {
        const char* name;
        float size;
        bool invisible;
        int flags;
        float probLight;
        // The sample count is the square of the subdivisions, 8 * 8 = 64. A negative count is not
        // squared: -100 gives one sample, not 10000, and leaves the density as it was.
        size_t samples;
        int subdivs = 8;
    } cases[] = {
        {"camera ray", 1.0f, false, 0, 1.0f / (1.0f - cosSunRadius), 64},
        {"GI ray", 1.0f, false, QuilContext::RAY_GI, 1e18f, 64},
        {"invisible", 1.0f, true, 0, 1e18f, 64},
        {"no size", 0.0f, false, 0, 1e18f, 1},
        {"negative subdivs", 1.0f, false, 0, 1.0f / (1.0f - cosSunRadius), 1, -100},
    };
    for (const auto& c : cases) {
        SunScene scene;
        scene.set("shadow_subdivs", ParamItem::fromInt(c.subdivs));
        scene.set("size_multiplier", ParamItem::fromFloat(c.size));
        scene.set("invisible", ParamItem::fromBool(c.invisible));
        scene.begin();
        const auto calls = scene.brdfCalls(c.flags);
        // This has to stop the test on a wrong count, because calls[0] is read next and an empty
        // list has no first entry.
        ASSERT_EQ(calls.size(), c.samples) << c.name;
        // Just below 1 a float moves in steps of about 6e-8, and one such step of the cosine
        // shifts the density by about 0.5%. The tolerance of 0.2% therefore accepts only the very
        // same float cosine.
        EXPECT_NEAR(calls[0].probLight / c.probLight, 1.0f, 2e-3f) << c.name;
        // Each sample must lie inside the disc's cone around +z. The slack of 1e-6 covers rounding
        // and is still less than a tenth of the disc's own 1 - cos.
        for (const auto& call : calls)
            EXPECT_GE(dot(call.dir, Vector(0.0f, 0.0f, 1.0f)), cosSunRadius - 1e-6f);
    }
}

// A BRDF whose light multiplier scales the light by `mult`.
class MultBrdf : public lighttest::RecordingBrdf {
public:
    // The parameter hides the member of the same name; the initialiser still copies the argument
    // into the member.
    explicit MultBrdf(const Color& mult) : mult(mult) {}
    Color getLightMult(Color& light) override { return light * mult; }
    Color mult;
};

// The sampler returns a shadow context whose spawnWeight is the sun's colour times the BRDF's
// multiplier. Each context obtained goes back through releaseContext, and the sampler goes back to
// the light that made it.
TEST(SunLight, ShadowContextsCarryTheBrdfLightMultiplier) {
    SunScene scene;
    scene.begin();
    QuilContext& sc = *scene.host.getRenderer().getShadeContext(0);
    sc.hitKind = 1;
    sc.bumpedNormal = sc.geomNormal = Vector(0.0f, 0.0f, 1.0f);
    LightSampler* sampler = scene.light->newLightSampler(sc);
    ASSERT_NE(sampler, nullptr);
    int handle = 0;
    unsigned flags = 0;
    // The factors of half differ per channel, so mixed-up channels would show. Its blue is 0, yet
    // the sample must survive, since only a product that is black in all three channels is
    // dropped.
    MultBrdf plain(Color(1.0f, 1.0f, 1.0f)), half(Color(0.5f, 0.25f, 0.0f)), black{Color()};
    QuilContext* white = sampler->sampleLight(sc, &plain, &handle, &flags);
    ASSERT_NE(white, nullptr);
    // The colour is copied out before the context is released, as it is the reference for the
    // scaled sample below.
    const Color colour = white->spawnWeight;
    EXPECT_GT(colour.r, 0.0f);
    sc.releaseContext(white);
    QuilContext* scaled = sampler->sampleLight(sc, &half, &handle, &flags);
    ASSERT_NE(scaled, nullptr);
    // Exact equality is fair because 0.5 and 0.25 are powers of two, so the products do not round.
    // It also needs the weight to be the same wherever on the disc the sample falls.
    EXPECT_EQ(scaled->spawnWeight, Color(colour.r * 0.5f, colour.g * 0.25f, 0.0f));
    sc.releaseContext(scaled);
    // A black product yields no context at all, so there is nothing to release here.
    EXPECT_EQ(sampler->sampleLight(sc, &black, &handle, &flags), nullptr);
    scene.light->deleteLightSampler(sc, sampler);

}

TEST(SunLight, PhotonCountsAndDisabledLight) {
    SunScene scene;
    scene.begin();
    // The counts are the squares of the subdivisions: 500 * 500 and 1000 * 1000.
    EXPECT_EQ(scene.light->getNumPhotons(), 250000);
    EXPECT_EQ(scene.light->getNumCausticPhotons(), 1000000);
    SunScene off;
    off.set("enabled", ParamItem::fromBool(false));
    off.begin();
    EXPECT_EQ(off.light->getNumPhotons(), 0);
    EXPECT_EQ(off.light->getNumCausticPhotons(), 0);
    SunScene huge;
    // 46341 is the smallest whole number whose square, 2147488281, exceeds the int maximum of
    // 2147483647; 46340 would still fit.
    huge.set("photonSubdivs", ParamItem::fromInt(46341));
    huge.set("causticSubdivs", ParamItem::fromInt(1000000));
    huge.begin();
    EXPECT_EQ(huge.light->getNumPhotons(), 2147483647);  // saturated, not wrapped negative
    EXPECT_EQ(huge.light->getNumCausticPhotons(), 2147483647);
    SunScene negative;  // emits none
    // Squaring would turn -3 into 9 photons, so the sign has to be tested before the
    // multiplication. INT_MIN covers the value whose negation does not fit in an int.
    negative.set("photonSubdivs", ParamItem::fromInt(-3));
    negative.set("causticSubdivs", ParamItem::fromInt(INT_MIN));
    negative.begin();
    EXPECT_EQ(negative.light->getNumPhotons(), 0);
    EXPECT_EQ(negative.light->getNumCausticPhotons(), 0);
    // A disabled light must be silent on both shading paths: it offers no sampler, and getLightAt
    // makes no BRDF call.
    QuilContext& sc = *off.host.getRenderer().getShadeContext(0);
    EXPECT_EQ(off.light->newLightSampler(sc), nullptr);
    EXPECT_TRUE(off.brdfCalls().empty());
}

// At the zenith with the defaults the sun's colour is the attenuated spectrum's (evaluated from
// the formulas by an independent script); the record carries twice that.
TEST(SunLight, GPURecord) {
    SunScene scene;
    scene.set("shadowBias", ParamItem::fromFloat(0.25f));
    scene.begin();
    auto* gpu = static_cast<RTLightInterface*>(PluginBase::getInterface(scene.plugin, LightInterfaceIDs::RTLight));
    ASSERT_NE(gpu, nullptr);
    RTLightRecord* record = gpu->getRTLightData();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, 4);
    // The size is in bytes: ten values of four bytes each. Value 0 repeats the type, 1 to 3 hold
    // the direction, 4 to 6 the doubled colour, 8 the shadow bias and 9 the cosine of the disc's
    // radius.
    ASSERT_EQ(record->size, 40);
    EXPECT_EQ(pointlighttest::recordInt(record, 0), 4);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(pointlighttest::recordFloat(record, 1 + k), k == 2 ? 1.0f : 0.0f);
    const float expected[3] = {2.0f * 17149.634f, 2.0f * 17316.966f, 2.0f * 14850.444f};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(pointlighttest::recordFloat(record, 4 + k) / expected[k], 1.0f, 1e-3f);
    EXPECT_EQ(pointlighttest::recordFloat(record, 7), 1.0f);
    EXPECT_EQ(pointlighttest::recordFloat(record, 8), 0.25f);
    EXPECT_NEAR(pointlighttest::recordFloat(record, 9), 0.99998914f, 1e-7f);
    // The record is handed back to the interface that made it, after the last value has been read.
    gpu->freeRTLightData(record);
}

TEST(SunLight, PhotonsFromTheDisc) {
    for (const float radius : {0.0f, 10.0f}) {
        SunScene scene;
        // Without size the disc shrinks to a point, so the photon's direction can be compared
        // exactly with the reversed sun axis.
        scene.set("size_multiplier", ParamItem::fromFloat(0.0f));
        scene.set("photon_radius", ParamItem::fromFloat(radius));
        scene.set("transform", ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(0, 0, 100))));
        scene.begin();
        // Fixed values replace the random numbers and put the origin on the rim of the photon
        // disc, which is why its distance from the axis can be compared with the full radius.
        const float script[] = {0.5f, 0.5f, 1.0f, 0.25f};
        QuilContext sc;
        sc.dmcValues = script;
        sc.dmcCount = 4;
        sc.rayFlags = QuilContext::RAY_PHOTON_ORIGIN;
        // Starts as something other than zero so that the check below shows emitPhoton clearing
        // it.
        sc.originNormal = Vector(1.0f, 1.0f, 1.0f);
        EXPECT_EQ(scene.light->emitPhoton(sc, 1.0f), 0) << "origin data written";
        // A sun without size shines along its axis; the origin lies on the disc of the radius.
        EXPECT_EQ(sc.rayDir, Vector(0.0f, 0.0f, -1.0f));
        const Vector o = sc.rayOrigin.toVector();
        // The photon disc is perpendicular to the sun's axis, so moving across it leaves the
        // height at the transform's 100.
        EXPECT_NEAR(o.z, 100.0f, 1e-4f);
        EXPECT_NEAR(std::sqrt(o.x * o.x + o.y * o.y), radius, 1e-4f);
        EXPECT_EQ(sc.emissionWeight, 1.0f);
        // The density is one over the disc's area, for radius 10 about 0.00318. A radius of 0
        // would divide by zero and gets 1e18 instead.
        EXPECT_FLOAT_EQ(sc.emissionSolidAngle, radius > 0.0f ? 1.0f / (3.1415927f * radius * radius) : 1e18f);
        EXPECT_EQ(sc.originNormal, Vector());
        // Without the origin-data flag the answer is the context's ray flags.
        sc.rayFlags = QuilContext::RAY_DIFFUSE_PHOTON;
        EXPECT_EQ(scene.light->emitPhoton(sc, 1.0f), QuilContext::RAY_DIFFUSE_PHOTON);
    }
}

// The sun's disc has the angular radius asin(R / D) until its radius R reaches its distance D
// (size_multiplier 149140000 / 695000 = 214.59); a larger sun is that sun, its disc the half of
// the sky around its direction. Below the cap the cosine is the formula's, evaluated by an
// independent script (double, rounded to float), and the BRDF gets 1 / (1 - cos); the radiance
// is the lighting colour over the disc's solid angle pi (1 - cos) and a photon carries it times
// radius^2 (1 - cos).
TEST(SunLight, DiscGrowsUntilItFillsHalfTheSky) {
    const double pi = 3.1415927410125732;  // as a float
    // Negative sizes act like their magnitude: -1 gives the ordinary disc and -1e6 the capped one.
    // 214.58 and 214.6 lie on either side of the cap. Beyond it R / D is greater than 1, where
    // asin has no value, so the cosine stays 0.
    struct {
        float size;
        float cosSunRadius;
        double solidAngle;
    } cases[] = {
        {0.5f, 0.9999972581863403f, 8.527894498514992e-06},
        {-1.0f, 0.9999891519546509f, 3.411171689005588e-05},
        {100.0f, 0.8847820162773132f, 0.36196792043254905},
        {214.58f, 0.00961827952414751f, 3.1113760235613093},
        {214.6f, 0.0f, pi},
        {216.0f, 0.0f, pi},
        {1000.0f, 0.0f, pi},
        {16777216.0f, 0.0f, pi},
        {-1e6f, 0.0f, pi},
    };
    for (const auto& c : cases) {
        SunScene scene;
        scene.set("size_multiplier", ParamItem::fromFloat(c.size));
        scene.set("photon_radius", ParamItem::fromFloat(10.0f));
        Plugin* sky = scene.host.createPlugin("TexSky");
        // The sky is linked before begin(), so its description for the frame comes from this sun
        // and its upper colour bound can be compared with the light's own record.
        scene.host.setParam(sky, "sun", ParamItem::fromPlugin(scene.plugin));
        scene.begin();
        auto* gpu = static_cast<RTLightInterface*>(PluginBase::getInterface(scene.plugin, LightInterfaceIDs::RTLight));
        RTLightRecord* record = gpu->getRTLightData();
        EXPECT_EQ(pointlighttest::recordFloat(record, 9), c.cosSunRadius) << c.size;
        // The record carries twice the lighting colour, so it is halved before use.
        const float lighting = pointlighttest::recordFloat(record, 4) / 2.0f;
        gpu->freeRTLightData(record);

        const auto calls = scene.brdfCalls();
        ASSERT_EQ(calls.size(), 64u) << c.size;
        EXPECT_EQ(calls[0].probLight, 1.0f / (1.0f - c.cosSunRadius)) << c.size;
        float lowest = 1.0f;
        for (const auto& call : calls) {
            lowest = std::fmin(lowest, call.dir.z);
            EXPECT_GE(call.dir.z, c.cosSunRadius - 1e-6f) << c.size;
        }
        // With a cosine of 0 the lower limit above would also pass if the samples huddled around
        // +z. Requiring one below 0.2 shows that they reach down toward the horizon.
        if (c.cosSunRadius == 0.0f) {
            EXPECT_LT(lowest, 0.2f) << "samples spread over the half of the sky";
        }

        AColor low, high;
        static_cast<TextureInterface*>(PluginBase::getInterface(sky, InterfaceIDs::Texture))
            ->getTexColorBounds(low, high);
        // The upper bound is the sun's radiance, and it follows the exact solid angle. For small
        // discs the rounded float cosine would be off by up to about 1%, far outside this
        // tolerance.
        EXPECT_NEAR(high.color.r * c.solidAngle / lighting, 1.0, 1e-5) << c.size;

        const float script[] = {0.5f, 0.5f, 0.5f, 0.5f};
        QuilContext sc;
        sc.dmcValues = script;
        sc.dmcCount = 4;
        scene.light->emitPhoton(sc, 1.0f);
        // The 100 is the photon radius squared, 10 * 10. Unlike the radiance, this factor uses 1 -
        // cos taken from the float cosine.
        EXPECT_NEAR(sc.photonPower.r / (high.color.r * 100.0f * (1.0f - c.cosSunRadius)), 1.0f, 1e-6f) << c.size;
    }
}

TEST(SunLight, SkyTakesItsParametersFromTheSun) {
    SunScene scene;
    scene.set("turbidity", ParamItem::fromFloat(6.0f));
    // The linked sky keeps its own turbidity at the default 3 and its own transform unset, so it
    // can match the other sky only by reading the sun's values.
    Plugin* linked = scene.host.createPlugin("TexSky");
    Plugin* own = scene.host.createPlugin("TexSky");
    scene.host.setParam(linked, "sun", ParamItem::fromPlugin(scene.plugin));
    scene.host.setParam(own, "turbidity", ParamItem::fromFloat(6.0f));
    // The third axis points equally along x, y and z. A sun away from the zenith makes the colour
    // depend on its direction, so a transform that was not passed on would show.
    scene.host.setParam(own, "transform", ParamItem::fromTransform(Transform(
                                              Matrix(Vector(0.70710677f, -0.70710677f, 0), Vector(0.4082483f, 0.4082483f, -0.8164966f),
                                                     Vector(0.57735026f, 0.57735026f, 0.57735026f)),
                                              Vector(0, 0, 0))));
    scene.set("transform", ParamItem::fromTransform(Transform(
                               Matrix(Vector(0.70710677f, -0.70710677f, 0), Vector(0.4082483f, 0.4082483f, -0.8164966f),
                                      Vector(0.57735026f, 0.57735026f, 0.57735026f)),
                               Vector(0, 0, 0))));
    scene.begin();
    QuilContext& rc = *scene.host.getRenderer().getShadeContext(0);
    rc.rayDir = normalize(Vector(0.2f, 0.1f, 1.0f));
    // A GI ray leaves the sun's disc out, so only the colours of the sky itself are compared.
    rc.rayFlags = QuilContext::RAY_GI;
    auto colorOf = [&](Plugin* p) {
        return static_cast<TextureInterface*>(PluginBase::getInterface(p, InterfaceIDs::Texture))->getTexColor(rc);
    };
    EXPECT_EQ(colorOf(linked), colorOf(own));
}

}  // namespace
