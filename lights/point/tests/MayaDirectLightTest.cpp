// The directional light as the renderer uses it: its parameters, light state at the context's
// time and through its textures, shadows and soft shadows, sampler flags, channels, the GPU
// record and photon counts.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "PointLightTestSupport.h"
#include "qutils/LightSampler.h"
#include "qutils/MappedSurface.h"
#include "qutils/TextureInterfaces.h"

namespace {

using namespace pointlighttest;

TEST(MayaDirectLight, LibraryListsTheLight) {
    // The whole listing is compared as one string, so a changed name, order, type, default or help
    // text fails here. Tests below rely on some of these defaults, such as white light of
    // intensity 1 and the two photon subdivisions, so a new default may need changes there too.
    EXPECT_EQ(runDescdump("MayaLightDirect"),
              "Parameters for plugin 'MayaLightDirect'\n"
              "  color: color = Color(1, 1, 1), Color of the light\n"
              "  color_tex: acolor texture, A color texture that if present will override the color parameter\n"
              "  intensity: float = 1, Light intensity\n"
              "  intensity_tex: float texture, A float texture that if present will override the intensity "
              "parameter\n"
              "  transform: transform\n"
              "  shadowBias: float = 0, Shadow offset from the surface. Helps to prevent polygonal shadow artifacts "
              "on low-poly surfaces.\n"
              "  photonSubdivs: integer = 500\n"
              "  causticSubdivs: integer = 1000\n"
              "  shadows: bool = true\n"
              "  shadowRadius: float = 0, The size of the light; 0.0 is a point light, larger values produces soft "
              "(area) shadows\n"
              "  shadowSubdivs: integer = 8\n"
              "  shadowColor: color = Color(0, 0, 0), The shadow color. Anything but black is not physically "
              "accurate.\n"
              "  shadowColor_tex: acolor texture, A color texture that if present will override the shadowColor "
              "parameter\n"
              "  enabled: bool = true, true if the light is casting light (turned on) and false otherwise; it only "
              "makes sense to use this parameter if it is animated, or if another object depends on this node but "
              "it must not be rendered\n"
              "  affectDiffuse: bool = true, true if the light produces diffuse lighting and false otherwise\n"
              "  affectSpecular: bool = true, true if the light produces specular hilights and false otherwise\n"
              "  nsamples: integer = 0, Number of parameter samples for motion blur.\n"
              "  channels: plugin, unlimited list, Render channels the result of this light will be written to\n"
              "  channels_raw: plugin, unlimited list, Render channels the raw diffuse result of this light will be "
              "written to\n"
              "  channels_diffuse: plugin, unlimited list, Render channels the diffuse result of this light will be "
              "written to\n"
              "  channels_specular: plugin, unlimited list, Render channels the specular result of this light will "
              "be written to\n");
}

struct DirectScene : LoadedLight {
    DirectScene() : LoadedLight("MayaLightDirect", "MayaLightDirect") {}
    // A surface at the origin facing +Z, lit by the default light from +Z.
    QuilContext point() { return facing(TracePoint(), Vector(0.0f, 0.0f, 1.0f)); }
};

TEST(MayaDirectLight, HardShadowRayAlongTheLightDirection) {
    DirectScene scene;
    // The third vector, (0, -3, 4), has length 5, so the light has to normalise it to (0, -0.6,
    // 0.8). The surface normal below is that same direction, which makes the cosine 1 and keeps it
    // out of the expected colours.
    scene.place(Matrix(Vector(1, 0, 0), Vector(0, 0, 1), Vector(0, -3, 4)), Vector(5, 5, 5));
    scene.set("color", ParamItem::fromColor(Color(1.0f, 0.5f, 0.25f)));
    scene.set("intensity", ParamItem::fromFloat(2.0f));
    scene.set("shadowColor", ParamItem::fromColor(Color(0.0f, 0.0f, 1.0f)));
    scene.begin();
    QuilContext sc = LoadedLight::facing(TracePoint(1, 2, 3), Vector(0.0f, -0.6f, 0.8f));
    ScriptedOccluder half(Color(0.5f, 0.5f, 0.5f));
    sc.occluder = &half;
    LightSampler* sampler = scene.light->newLightSampler(sc);
    ASSERT_NE(sampler, nullptr);
    // With a shadow radius of 0 there is no disc to sample, so the count is 0, and the light is
    // still sampled once through sampleLight.
    EXPECT_EQ(sampler->getNumSamples(sc), 0);
    int handle = 0;
    unsigned flags = 0;
    QuilContext* spawned = sampler->sampleLight(sc, nullptr, &handle, &flags);
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->spawnKind, 1);
    EXPECT_EQ(spawned->spawnValue, 8);
    // The weight is colour times intensity, (1, 0.5, 0.25) * 2, before any shadow is applied.
    EXPECT_EQ(spawned->spawnWeight, Color(2.0f, 1.0f, 0.5f));
    EXPECT_EQ(handle, int(0x975821A2u));
    EXPECT_EQ(flags, 3u);
    ASSERT_EQ(sampler->lightDirection(sc, *spawned, 0.5f), 1.0f);
    EXPECT_NEAR(spawned->rayDir.y, -0.6f, 1e-6f);
    EXPECT_NEAR(spawned->rayDir.z, 0.8f, 1e-6f);
    // A directional light has no position to stop at, so the shadow ray ends at a very large
    // distance instead.
    EXPECT_EQ(spawned->rayEnd, 1e18);
    // The order matters: lightDirection sets up the ray, tracing it lets the occluder dim it, and
    // shadeLight then reads the outcome. Shading before the trace would miss the occluder.
    spawned->traceCurrentRay();
    LightResult result;
    sampler->shadeLight(*spawned, result);
    // Half the light, and the blocked half in the shadow colour.
    EXPECT_EQ(result.shaded, Color(1.0f, 0.5f, 0.75f));
    EXPECT_EQ(result.unshadowed, Color(1.0f, 0.5f, 0.25f));
    EXPECT_EQ(result.weight, 1e18f);
    EXPECT_EQ(result.highlightDir, normalize(Vector(0, -3, 4)));
    // The spawned context goes back to the context that produced it, and only then is the sampler
    // deleted through the light that made it.
    sc.releaseContext(spawned);
    scene.light->deleteLightSampler(sc, sampler);
    // The counts are the default subdivisions squared: 500 * 500 = 250,000 and 1000 * 1000 =
    // 1,000,000.
    EXPECT_EQ(scene.light->getNumPhotons(), 250000);
    EXPECT_EQ(scene.light->getNumCausticPhotons(), 1000000);
}

TEST(MayaDirectLight, SurfacesFacingAwayGetNothingUnlessTheNormalTestIsOff) {
    DirectScene scene;
    scene.begin();
    // The normal points away from the light in both rounds, and just the hit kind differs. Kind 1
    // must give black, while kind 2 skips the normal test and receives the full value of 1.
    for (int hitKind : {1, 2}) {
        QuilContext sc = LoadedLight::facing(TracePoint(), Vector(0.0f, 0.0f, -1.0f));
        sc.hitKind = hitKind;
        RecordingBrdf brdf;
        Color result;
        scene.light->getLightAt(result, sc, brdf, 0);
        EXPECT_EQ(result.r, hitKind == 2 ? 1.0f : 0.0f) << hitKind;
    }
}

TEST(MayaDirectLight, MotionSamplesAtTheContextTime) {
    DirectScene scene;
    scene.motionBlur(3);
    scene.setKeys("color", {{0.0, ParamItem::fromColor(Color(1, 0, 0))}, {1.0, ParamItem::fromColor(Color(0, 0, 1))}});
    scene.begin();
    const struct {
        double time;
        Color expected;
    } cases[] = {{0.0, Color(1, 0, 0)}, {1.0, Color(0, 0, 1)}, {0.5, Color(0.5f, 0, 0.5f)}, {0.25, Color(0.75f, 0, 0.25f)}};
    // At time 0.25 a quarter of the way from red to blue is covered, giving 0.75 red and 0.25
    // blue. That time would show a light that snaps to the nearest sample, which the end points
    // alone would not.
    for (const auto& c : cases) {
        const Color lit = scene.lightAt(TracePoint(), Vector(0, 0, 1), c.time);
        EXPECT_FLOAT_EQ(lit.r, c.expected.r) << c.time;
        EXPECT_FLOAT_EQ(lit.b, c.expected.b) << c.time;
    }
}

// A colour texture that returns the mapped coordinates of the shading point as its colour.
class UvwTexture : public PluginBase, public TextureInterface {
public:
    PluginInterface* getInterface(InterfaceID id) override {
        // The cast is needed because the class has two bases: the TextureInterface part may lie at
        // another address than the object itself, and the caller treats the result as that
        // interface. Other ids go to PluginBase.
        return id == TextureInterfaceIDs::Texture ? static_cast<TextureInterface*>(this) : PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    AColor getTexColor(QuilContext& rc) override {
        ++calls;
        // The light is expected to put a surface of its own into shadeData while it evaluates the
        // texture. If none is found, the colour becomes (-1, -1, -1), which cannot be mistaken for
        // the coordinates the test expects.
        auto* mapped = static_cast<MappedSurface*>(PluginBase::getInterface(rc.shadeData, MappedSurfaceID));
        const Vector uvw = mapped ? mapped->getUVW(rc, 0) : Vector(-1, -1, -1);
        return AColor(Color(uvw.x, uvw.y, uvw.z), 1.0f);
    }
    void getTexColorBounds(AColor& min, AColor& max) override {}
    int calls = 0;
};

TEST(MayaDirectLight, ColourTextureSeesThePointInTheLightsFrame) {
    DirectScene scene;
    UvwTexture texture;
    scene.place(Matrix(1.0f), Vector(10, 20, 30));
    scene.set("color_tex", ParamItem::fromPlugin(&texture));
    scene.motionBlur(2);
    scene.begin();
    PluginBase own;
    QuilContext sc = LoadedLight::facing(TracePoint(12, 23, 0), Vector(0, 0, 1));
    // A plain plugin serves as a marker here. The light swaps shadeData during the texture call
    // and must put this pointer back, which the last check confirms.
    sc.shadeData = &own;
    RecordingBrdf brdf;
    Color result;
    scene.light->getLightAt(result, sc, brdf, 0);
    EXPECT_EQ(texture.calls, 1);
    // Relative to the light at (10, 20, 30), the point (12, 23, 0) is offset by 2 in x and 3 in y,
    // and these come back as red and green. World coordinates would have given 12 and 23.
    EXPECT_EQ(result, Color(2.0f, 3.0f, 0.0f));
    EXPECT_EQ(sc.shadeData, &own);
}

TEST(MayaDirectLight, SoftShadowsOverTheDisc) {
    DirectScene scene;
    scene.set("shadowRadius", ParamItem::fromFloat(0.1f));
    scene.set("shadowSubdivs", ParamItem::fromInt(2));
    scene.begin();
    QuilContext sc = scene.point();
    ScriptedOccluder clear{Color()};
    sc.occluder = &clear;
    RecordingBrdf brdf;
    Color result;
    scene.light->getLightAt(result, sc, brdf, 0);
    // Two subdivisions squared give four shadow rays, recorded one by one by the occluder. The
    // checks on each ray allow for random directions and pin just the limits they must keep.
    ASSERT_EQ(clear.rays.size(), 4u);
    for (const QuilContext& ray : clear.rays) {
        EXPECT_EQ(ray.spawnKind, 2);
        // Within the disc of radius 0.1 at unit distance.
        EXPECT_LE(std::hypot(ray.rayDir.x, ray.rayDir.y) / ray.rayDir.z, 0.1f + 1e-6f);
    }
    // Four unblocked samples must average to the light of a single hard ray. A plain sum would
    // give 4 instead.
    EXPECT_FLOAT_EQ(result.r, 1.0f);
    // Rays of type 3 take no soft-shadow samples.
    clear.rays.clear();
    sc.rayType = 3;
    scene.light->getLightAt(result, sc, brdf, 0);
    EXPECT_EQ(clear.rays.size(), 1u);
}

// Subdivisions squared, up to the 1024 x 1024 samples one shading call takes: counts whose
// square passes an int (46,341 and up) are bounded too. A negative count takes one sample, as
// for the other lights, not its square.
TEST(MayaDirectLight, SoftShadowSampleCountsStayWithinOneCall) {
    // 65536 squared is 2^32, which wraps to 0 in 32 bits, and INT_MIN has no positive counterpart
    // in an int, so neither squaring first nor taking the absolute value would pass. 1025 is the
    // first count past the limit of 1024 * 1024 = 1,048,576, and 0 stays 0.
    const struct {
        int subdivs;
        int samples;
    } cases[] = {{0, 0},          {1, 1},          {8, 64},          {1024, 1048576}, {1025, 1048576},
                 {46341, 1048576}, {65536, 1048576}, {INT_MAX, 1048576}, {-1, 1},         {-2, 1},
                 {-65536, 1},     {INT_MIN, 1}};
    for (const auto& c : cases) {
        DirectScene scene;
        scene.set("shadowRadius", ParamItem::fromFloat(0.1f));
        scene.set("shadowSubdivs", ParamItem::fromInt(c.subdivs));
        scene.begin();
        QuilContext sc = scene.point();
        LightSampler* sampler = scene.light->newLightSampler(sc);
        ASSERT_NE(sampler, nullptr);
        // Just the count is requested and no ray is traced, so the rows with a million samples
        // cost nothing.
        EXPECT_EQ(sampler->getNumSamples(sc), c.samples) << c.subdivs;
        scene.light->deleteLightSampler(sc, sampler);
    }
}

TEST(MayaDirectLight, FlagsFollowTheSwitches) {
    DirectScene scene;
    scene.set("shadows", ParamItem::fromBool(false));
    scene.begin();
    LightingSettings settings;
    // This setting and ray flag 0x10 work together: the flag marks the ray, and the value 0 takes
    // specular light away from marked rays.
    settings.markedRaySpecular = 0;
    QuilContext sc = scene.point();
    sc.lighting = &settings;
    sc.rayFlags = 0x10;
    LightSampler* sampler = scene.light->newLightSampler(sc);
    int handle = 0;
    // The flags go both ways: the 8 passed in is the request, and the light replaces it with its
    // answer. The hard-shadow test starts from 0 and gets 3 back, while here the answer is 1.
    unsigned flags = 8;
    QuilContext* spawned = sampler->sampleLight(sc, nullptr, &handle, &flags);
    ASSERT_NE(spawned, nullptr);
    // Marked rays lose the specular bit; with shadows off the core is not asked to test them,
    // but the forced request still traces a ray.
    EXPECT_EQ(flags, 1u);
    EXPECT_EQ(sampler->lightDirection(sc, *spawned, 0.5f), 1.0f);
    EXPECT_EQ(spawned->rayEnd, 1e18);
    sc.releaseContext(spawned);
    scene.light->deleteLightSampler(sc, sampler);
}

TEST(MayaDirectLight, SplitContributionsIntoChannels) {
    DirectScene scene;
    // The three ids differ, so each recorded write can be matched to the list its channel came
    // from.
    lighttest::FakeChannel all(3), diffuse(5), raw(7);
    scene.set("channels", ParamItem::list({ParamItem::fromPlugin(&all)}));
    scene.set("channels_diffuse", ParamItem::list({ParamItem::fromPlugin(&diffuse)}));
    scene.set("channels_raw", ParamItem::list({ParamItem::fromPlugin(&raw)}));
    scene.begin();
    QuilContext sc = scene.point();
    lighttest::RecordingWriter writer;
    sc.channelWriter = &writer;
    RecordingBrdf brdf;
    Color result;
    scene.light->getLightAt(result, sc, brdf, 0);
    // Separate diffuse channels force the light to evaluate the surface in two calls, flag 1 and
    // then flag 2. Each call contributes 1, so the result and the full channel hold 2, while the
    // raw and diffuse channels hold just the first part.
    ASSERT_EQ(brdf.calls.size(), 2u);
    EXPECT_EQ(brdf.calls[0].flags, 1);
    EXPECT_EQ(brdf.calls[1].flags, 2);
    EXPECT_EQ(result, Color(2.0f, 2.0f, 2.0f));
    ASSERT_EQ(writer.writes.size(), 3u);
    EXPECT_EQ(writer.writes[0].channel, 3);
    EXPECT_EQ(writer.writes[0].value, Color(2.0f, 2.0f, 2.0f));
    // The writes come in a fixed order, the full result, then raw, then diffuse, although the test
    // sets the diffuse list before the raw one.
    EXPECT_EQ(writer.writes[1].channel, 7);
    EXPECT_EQ(writer.writes[1].value, Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(writer.writes[2].channel, 5);
    EXPECT_EQ(writer.writes[2].value, Color(1.0f, 1.0f, 1.0f));
}

TEST(MayaDirectLight, GpuRecord) {
    DirectScene scene;
    scene.place(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 2)), Vector(1, 2, 3));
    scene.set("color", ParamItem::fromColor(Color(0.5f, 0.25f, 1.0f)));
    scene.set("intensity", ParamItem::fromFloat(4.0f));
    scene.set("shadowBias", ParamItem::fromFloat(0.125f));
    scene.begin();
    auto* rt = scene.part<RTLightInterface>(LightInterfaceIDs::RTLight);
    ASSERT_NE(rt, nullptr);
    RTLightRecord* record = rt->getRTLightData();
    EXPECT_EQ(record->type, 1);
    // Nine words of four bytes: the type, three for the direction, three for the colour and two
    // more, the last being the shadow bias.
    EXPECT_EQ(record->size, 36);
    EXPECT_EQ(recordInt(record, 0), 1);
    // The axis (0, 0, 2) is stored normalised as (0, 0, 1). The colour is stored as set, not
    // multiplied by the intensity of 4, and the light's position does not appear, since a
    // directional light has none that matters.
    const float expected[] = {0, 0, 1, 0.5f, 0.25f, 1.0f, 1.0f, 0.125f};
    for (int word = 1; word < 9; ++word)
        EXPECT_EQ(recordFloat(record, word), expected[word - 1]) << word;
    // The record goes back through the interface that handed it out, so its memory is released by
    // the same side that allocated it.
    rt->freeRTLightData(record);
    QuilContext sc;
    scene.light->emitPhoton(sc, 1.0f);
    // Emitting a photon from this light leaves the power black, even with its colour and intensity
    // set.
    EXPECT_EQ(sc.photonPower, Color());
}

}  // namespace
