// The omni and ambient lights as the renderer uses them: decay, the ambient split, motion
// samples, photons and the GPU record.
#include <gtest/gtest.h>

#include <cmath>

#include "PointLightTestSupport.h"
#include "lights/point/common/PointLightMath.h"

namespace {

using namespace pointlighttest;

// Compares descdump's text with the expected rows exactly, then asks a loaded omni light for
// interfaces by id. Both plug-ins live in the one library, which is why the other tests load
// LightAmbient from "LightOmni" as well.
TEST(OmniLight, LibraryListsBothLights) {
    EXPECT_EQ(runDescdump("LightOmni"),
              "Parameters for plugin 'LightOmni'\n" + pointLightRows() + "  decay: float = 2\n");
    // The ambient light repeats the omni light's rows, decay included, and adds ambient_shade at
    // the end. Row order counts, because the whole text is compared.
    EXPECT_EQ(runDescdump("LightAmbient"), "Parameters for plugin 'LightAmbient'\n" + pointLightRows() +
                                               "  decay: float = 2\n  ambient_shade: float texture = 0.45\n");
    LoadedLight omni("LightOmni", "LightOmni");
    ASSERT_TRUE(omni.loaded);
    ASSERT_NE(omni.light, nullptr);
    EXPECT_NE(omni.part<RTLightInterface>(LightInterfaceIDs::RTLight), nullptr);
    // Setting bit 32 above the RTLight id must give a different id. A lookup that cut ids down to
    // 32 bits would find the RTLight interface here and fail the test.
    EXPECT_EQ(omni.part<RTLightInterface>((1ull << 32) | LightInterfaceIDs::RTLight), nullptr);
    EXPECT_EQ(omni.part<PluginInterface>(LightInterfaceIDs::AcceleratedLight), nullptr);
    EXPECT_TRUE(omni.plugin->getPluginDesc()->supportsInterface(LightInterfaceIDs::Light));
    // The description answers differently from the instance: it claims Light but not RTLight,
    // although getInterface on the plug-in does return an RTLight part. A caller has to ask the
    // instance for that one.
    EXPECT_FALSE(omni.plugin->getPluginDesc()->supportsInterface(LightInterfaceIDs::RTLight));
}

// One setting of the law 1 / distance^decay, for a white light of intensity 1.
struct DecayCase {
    float decay, distance, expected;
};

TEST(OmniLight, DecaysWithDistance) {
    // Worked values: 1 / 2^2 = 0.25, 7^0 = 1, 1 / 4^1 = 0.25 and 1 / 0.5^2 = 4. The last one shows
    // that light closer than one unit grows past 1 and is not clamped.
    for (const DecayCase& c : {DecayCase{2.0f, 2.0f, 0.25f}, DecayCase{0.0f, 7.0f, 1.0f}, DecayCase{1.0f, 4.0f, 0.25f},
                               DecayCase{2.0f, 0.5f, 4.0f}}) {
        LoadedLight omni("LightOmni", "LightOmni");
        omni.place(Matrix(1.0f), Vector(0.0f, 0.0f, c.distance));
        omni.set("decay", ParamItem::fromFloat(c.decay));
        omni.begin();
        const Color lit = omni.lightAt(TracePoint(), Vector(0.0f, 0.0f, 1.0f));
        EXPECT_FLOAT_EQ(lit.r, c.expected) << "decay " << c.decay << " at " << c.distance;
    }
}

// The occluder records the shadow rays it is handed, so the test reads the light's sample points
// from the ray ends and ignores the colour.
TEST(OmniLight, SoftShadowsSampleADiscFacingThePoint) {
    LoadedLight omni("LightOmni", "LightOmni");
    omni.place(Matrix(1.0f), Vector(0.0f, 0.0f, 4.0f));
    omni.set("decay", ParamItem::fromFloat(0.0f));
    omni.set("shadowRadius", ParamItem::fromFloat(1.0f));
    // The subdivision count is squared: 3 gives the 3 x 3 = 9 shadow rays expected below.
    omni.set("shadowSubdivs", ParamItem::fromInt(3));
    omni.begin();
    ScriptedOccluder clear{Color()};
    omni.lightAt(TracePoint(), Vector(0.0f, 0.0f, 1.0f), 0.0, &clear);
    ASSERT_EQ(clear.rays.size(), 9u);
    for (const QuilContext& ray : clear.rays) {
        // Every sample lies on the disc of radius 1 around the light, across the light vector.
        const Vector end = (ray.rayOrigin + ray.raySpan).toVector();
        // The light vector runs along Z, so a disc across it keeps z = 4. A sphere or a wrongly
        // turned disc would move the ray ends off that plane.
        EXPECT_NEAR(end.z, 4.0f, 1e-5f);
        EXPECT_LE(std::hypot(end.x, end.y), 1.0f + 1e-5f);
    }
    // Without a radius the one shadow ray runs to the light's centre.
    LoadedLight hard("LightOmni", "LightOmni");
    hard.place(Matrix(1.0f), Vector(0.0f, 0.0f, 4.0f));
    // A tiny radius instead of zero checks that such sizes count as a point light. If the disc
    // were still sampled, the default shadowSubdivs of 8 would give 64 rays and not one.
    hard.set("shadowRadius", ParamItem::fromFloat(1e-7f));
    hard.begin();
    ScriptedOccluder one{Color()};
    hard.lightAt(TracePoint(), Vector(0.0f, 0.0f, 1.0f), 0.0, &one);
    ASSERT_EQ(one.rays.size(), 1u);
    EXPECT_EQ(one.rays[0].raySpan, Vector(0.0f, 0.0f, 4.0f));
}

// A shading point on the light itself gets no light on either path: 1/d^decay has no value
// there, and a negative shadow bias lets the direct path reach it.
TEST(OmniLight, PointOnTheLightGetsNoLight) {
    for (const char* name : {"LightOmni", "LightAmbient"}) {
        LoadedLight omni("LightOmni", name);
        omni.place(Matrix(1.0f), Vector(1.0f, 2.0f, 3.0f));
        omni.set("shadowBias", ParamItem::fromFloat(-0.1f));
        // With a shade of 1 the undirected share is 1 - 1 = 0. Otherwise the ambient light would
        // add light along the normal and the result could not be black.
        omni.set("ambient_shade", ParamItem::fromFloat(1.0f));  // the ambient light's directed part only
        omni.begin();
        QuilContext sc = LoadedLight::facing(TracePoint(1.0, 2.0, 3.0), Vector(0.0f, 0.0f, 1.0f));
        // First path: the sampler. It is handed back through deleteLightSampler of the light that
        // made it, with the same context.
        LightSampler* sampler = omni.light->newLightSampler(sc);
        ASSERT_NE(sampler, nullptr) << name;
        int handle = 0;
        unsigned flags = 0;
        // A null sample means there is nothing to shade, so no direction or distance of zero
        // length reaches the caller.
        EXPECT_EQ(sampler->sampleLight(sc, nullptr, &handle, &flags), nullptr) << name;
        omni.light->deleteLightSampler(sc, sampler);
        // Second path: getLightAt, at the same point. The exact comparison with black also rejects
        // an infinite or NaN colour, which a division by zero distance could leave.
        EXPECT_EQ(omni.lightAt(TracePoint(1.0, 2.0, 3.0), Vector(0.0f, 0.0f, 1.0f)), Color()) << name;
    }
}

// directionFrame has to build two unit vectors that stand at right angles to w and to each other.
// The disc samples depend on this: a skewed or scaled frame would turn the round light into an
// ellipse.
TEST(OmniLight, DiscFrameForEveryDirection) {
    // The first helper axis itself needs the second one.
    const Vector directions[] = {normalize(Vector(0.643782f, 0.98432f, 0.324632f)), Vector(0.0f, 0.0f, 1.0f),
                                 normalize(Vector(-1.0f, 2.0f, 0.5f))};
    // A cross product of w with a parallel helper axis has zero length and cannot be normalised,
    // so the first direction would fail the length checks if no second axis took over.
    for (const Vector& w : directions) {
        Vector U, V;
        directionFrame(w, U, V);
        EXPECT_NEAR(U.length(), 1.0f, 1e-6f);
        EXPECT_NEAR(V.length(), 1.0f, 1e-6f);
        EXPECT_NEAR(dot(U, w), 0.0f, 1e-6f);
        EXPECT_NEAR(dot(V, w), 0.0f, 1e-6f);
        EXPECT_NEAR(dot(U, V), 0.0f, 1e-6f);
    }
}

// The expected colour is omni * s + color * (1 - s). For s = 0.25 and red 0.5 at distance 2, the
// omni part is 0.5 / 4 = 0.125, so red is 0.125 * 0.25 + 0.5 * 0.75 = 0.40625. Behind the opaque
// occluder 0.375 is left.
TEST(AmbientLight, ShadeSplitsDirectedAndUndirectedLight) {
    ScriptedOccluder opaque{Color(1.0f, 1.0f, 1.0f)};
    const Color color(0.5f, 1.0f, 2.0f);
    for (float shade : {0.0f, 1.0f, 0.25f}) {
        LoadedLight ambient("LightOmni", "LightAmbient");
        LoadedLight omni("LightOmni", "LightOmni");
        // Both lights get the same place and colour, so the omni light serves as the reference for
        // the ambient light's directed part, including its default decay of 2.
        for (LoadedLight* l : {&ambient, &omni}) {
            l->place(Matrix(1.0f), Vector(0.0f, 0.0f, 2.0f));
            l->set("color", ParamItem::fromColor(color));
            l->begin();
        }
        ambient.set("ambient_shade", ParamItem::fromFloat(shade));
        // The shade is set after begin(), so the frame start runs again before shading. Calling
        // begin() again would repeat renderBegin as well.
        ambient.host.frameBegin(0.0);
        // The omni part is shadowed; the undirected part arrives along the normal unshadowed.
        const Color unshadowedOmni = omni.lightAt(TracePoint(), Vector(0.0f, 0.0f, 1.0f));
        // The casts give both list elements one type; a bare nullptr next to &opaque would not
        // compile in this loop.
        for (ShadowOccluder* occluder : {static_cast<ShadowOccluder*>(nullptr), static_cast<ShadowOccluder*>(&opaque)}) {
            // The opaque occluder removes the directed share completely, while the (1 - shade)
            // share in the next line stays the same in both passes.
            const Color directed = occluder ? Color() : unshadowedOmni;
            const Color expected = directed * shade + color * (1.0f - shade);
            const Color lit = ambient.lightAt(TracePoint(), Vector(0.0f, 0.0f, 1.0f), 0.0, occluder);
            EXPECT_FLOAT_EQ(lit.r, expected.r) << shade;
            EXPECT_FLOAT_EQ(lit.b, expected.b) << shade;
        }
    }
}

// Without an ambient_shade from the scene there is no texture: s = 0, all light undirected
// (not the parameter's default 0.45).
TEST(AmbientLight, UnsetShadeIsNoTexture) {
    // The default of 0.45 would be visible here: at distance 2, red would come out as 0.5 / 4 *
    // 0.45 + 0.5 * 0.55 = 0.33125 instead of 0.5.
    LoadedLight ambient("LightOmni", "LightAmbient");
    ambient.place(Matrix(1.0f), Vector(0.0f, 0.0f, 2.0f));
    ambient.set("color", ParamItem::fromColor(Color(0.5f, 1.0f, 2.0f)));
    ambient.begin();
    const Color lit = ambient.lightAt(TracePoint(), Vector(0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(lit.r, 0.5f);
    EXPECT_FLOAT_EQ(lit.b, 2.0f);
}

TEST(AmbientLight, UndirectedPartGoesAlongTheNormal) {
    LoadedLight ambient("LightOmni", "LightAmbient");
    // The light stands off to the side, at right angles to the normal used below, so a BRDF call
    // along the light vector could not be mistaken for one along the normal.
    ambient.place(Matrix(1.0f), Vector(5.0f, 0.0f, 1.0f));
    ambient.set("ambient_shade", ParamItem::fromFloat(0.0f));
    ambient.begin();
    QuilContext sc = LoadedLight::facing(TracePoint(), Vector(0.0f, 1.0f, 0.0f));
    RecordingBrdf brdf;
    Color result;
    ambient.light->getLightAt(result, sc, brdf, 0);
    ASSERT_FALSE(brdf.calls.empty());
    // The undirected part is the last BRDF call. The assertion before it matters, since back() on
    // an empty vector is undefined.
    const RecordingBrdf::Call& call = brdf.calls.back();
    EXPECT_EQ(call.dir, Vector(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(call.probLight, 1e18f);
    EXPECT_EQ(call.flags, 1);
    // Full white although the light is sqrt(26) units away: decay and the angle to the light do
    // not touch the undirected part.
    EXPECT_EQ(result, Color(1.0f, 1.0f, 1.0f));
}

// Three motion samples at heights 1, 2 and 4 above the shading point.
void threeSamples(LoadedLight& light) {
    // Three samples over [0, 1] fall at 0, 0.5 and 1, exactly on the keys, so the stored heights
    // are the key values. Call this before begin(), like the other settings.
    light.motionBlur(3);
    light.setKeys("transform", {{0.0, ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(0.0f, 0.0f, 1.0f)))},
                                {0.5, ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(0.0f, 0.0f, 2.0f)))},
                                {1.0, ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(0.0f, 0.0f, 4.0f)))}});
}

TEST(OmniLight, MotionSamplesAtTheContextTime) {
    LoadedLight omni("LightOmni", "LightOmni");
    threeSamples(omni);
    omni.begin();
    const struct {
        double time;
        float expected;  // 1 / height^2
    } cases[] = {{1.0, 1.0f / 16.0f}, {0.5, 0.25f}, {0.0, 1.0f}, {0.75, 1.0f / 9.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(omni.lightAt(TracePoint(), Vector(0.0f, 0.0f, 1.0f), c.time).r, c.expected) << c.time;
}

TEST(OmniLight, GpuRecordHoldsTheFirstMotionSample) {
    for (const char* plugin : {"LightOmni", "LightAmbient"}) {
        LoadedLight light("LightOmni", plugin);
        threeSamples(light);
        light.set("color", ParamItem::fromColor(Color(0.5f, 0.25f, 1.0f)));
        light.set("intensity", ParamItem::fromFloat(2.0f));
        light.set("shadowBias", ParamItem::fromFloat(0.125f));
        light.begin();
        RTLightInterface* rt = light.part<RTLightInterface>(LightInterfaceIDs::RTLight);
        ASSERT_NE(rt, nullptr);
        RTLightRecord* record = rt->getRTLightData();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->type, 2);
        EXPECT_EQ(record->size, 36);
        // Words 1 to 8: the position (0, 0, 1) of the first key, then the colour times the
        // intensity, (0.5, 0.25, 1) * 2 = (1, 0.5, 2), then 1 and the shadow bias. With the
        // integer type in word 0 this makes 9 words of 4 bytes, the size of 36.
        const float expected[] = {0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 2.0f, 1.0f, 0.125f};
        EXPECT_EQ(recordInt(record, 0), 2);
        for (int word = 1; word < 9; ++word)
            EXPECT_EQ(recordFloat(record, word), expected[word - 1]) << plugin << " word " << word;
        // The record goes back to the interface that handed it out.
        rt->freeRTLightData(record);
    }
}

// One photon drawn from scripted random values, with the time and power it must come out with.
struct PhotonCase {
    int rayFlags;
    float efficiency;
    float u3;          // third scripted value: the photon time before shaping
    double time;       // expected photon time
    float powerScale;  // expected power over the light colour
};

TEST(OmniLight, PhotonsFromScriptedValues) {
    // Efficiency 0.5 shapes the time as a tent: sqrt(0.25 / 2) = 0.35355 in the lower half and 1 -
    // sqrt((1 - 0.75) / 2) = 0.64645 in the upper. Efficiency 1 leaves u3 as it is, and 0.75 takes
    // the mean, (0.35355 + 0.25) / 2 = 0.30178.
    const PhotonCase cases[] = {
        {0x400, 1.0f, 0.25f, 0.25, 3.0f},                   // uniform time, diffuse multiplier 3 x weight 0.5 x 2
        {0, 0.5f, 0.25f, 0.35355339059327379, 2.0f},        // full tent, caustic multiplier 2 x 0.5 x 2
        {0x4000000, 0.5f, 0.75f, 0.64644660940672627, 2.0f},  // upper half of the tent
        {0, 0.75f, 0.25f, 0.30177669529663689, 2.0f},       // tent blended halfway back
    };
    for (const PhotonCase& c : cases) {
        LoadedLight omni("LightOmni", "LightOmni");
        // Two samples move the light from z = 0 to z = 10, so the photon's origin height is ten
        // times its time and shows that origin and time agree.
        omni.motionBlur(2);
        omni.setKeys("transform", {{0.0, ParamItem::fromTransform(Transform(Matrix(1.0f), Vector()))},
                                   {1.0, ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(0.0f, 0.0f, 10.0f)))}});
        omni.set("color", ParamItem::fromColor(Color(1.0f, 0.5f, 0.25f)));
        omni.set("diffuseMult", ParamItem::fromFloat(3.0f));
        omni.set("causticMult", ParamItem::fromFloat(2.0f));
        // The shutter is registered by pointer before begin(). It is destroyed before omni, whose
        // destructor still ends the frame and the render, so it is removed from the sequence by
        // hand after the photon.
        MotionBlurInfo shutter(c.efficiency);
        omni.sequence().addInterface(&shutter, 0);
        omni.begin();
        // Values are taken in this order: height, angle, time. The first gives z = 1 - 2 * 0.25 =
        // 0.5, leaving a radius of sqrt(0.75) = 0.866; the second gives half a turn, so x is
        // -0.866 and y is 0.
        const float script[] = {0.25f, 0.5f, c.u3};
        QuilContext sc;
        // Bit 0x400 selects the diffuse multiplier; the cases without it get the caustic one.
        sc.rayFlags = c.rayFlags;
        sc.dmcValues = script;
        sc.dmcCount = 3;
        omni.light->emitPhoton(sc, 0.5f);
        omni.sequence().removeInterface(&shutter);

        EXPECT_NEAR(sc.motionTime, c.time, 1e-6);
        EXPECT_NEAR(sc.rayOrigin.z, 10.0 * c.time, 1e-5);
        EXPECT_NEAR(sc.rayDir.x, -0.8660254f, 1e-6f);
        EXPECT_NEAR(sc.rayDir.y, 0.0f, 1e-6f);
        EXPECT_NEAR(sc.rayDir.z, 0.5f, 1e-6f);
        EXPECT_EQ(sc.rayStart, 0.0);
        EXPECT_EQ(sc.rayEnd, 1e18);
        EXPECT_FLOAT_EQ(sc.photonPower.r, c.powerScale);
        EXPECT_FLOAT_EQ(sc.photonPower.b, 0.25f * c.powerScale);
        // With bit 0x4000000 the photon also reports its emission data. The 2 is the whole sphere,
        // 1 - cos(pi), in the same measure the spot light uses for its cone.
        const bool origin = (c.rayFlags & 0x4000000) != 0;
        EXPECT_EQ(sc.emissionWeight, origin ? 1.0f : 0.0f);
        EXPECT_EQ(sc.emissionSolidAngle, origin ? 2.0f : 0.0f);
    }
}

TEST(OmniLight, PhotonTimeIsZeroWithoutMotionBlur) {
    LoadedLight omni("LightOmni", "LightOmni");
    omni.place(Matrix(1.0f), Vector(1.0f, 2.0f, 3.0f));
    omni.begin();
    const float script[] = {0.5f, 0.0f, 0.9f};
    QuilContext sc;
    // A leftover time in the context must be overwritten with 0; otherwise the photon would carry
    // the time of whatever used the context before.
    sc.motionTime = 0.7;
    sc.dmcValues = script;
    sc.dmcCount = 3;
    omni.light->emitPhoton(sc, 1.0f);
    // Drawing a value that is not needed would shift later draws from the same sequence.
    EXPECT_EQ(sc.dmcNext, 2);  // no third value drawn
    EXPECT_EQ(sc.motionTime, 0.0);
    EXPECT_EQ(sc.rayOrigin, TracePoint(1.0, 2.0, 3.0));
    EXPECT_NEAR(sc.rayDir.x, 1.0f, 1e-6f);
    EXPECT_NEAR(sc.rayDir.z, 0.0f, 1e-6f);
    // The photon counts are the squares of the subdivision defaults: 500 * 500 and 1000 * 1000.
    EXPECT_EQ(omni.light->getNumPhotons(), 250000);
    EXPECT_EQ(omni.light->getNumCausticPhotons(), 1000000);
}

}  // namespace
