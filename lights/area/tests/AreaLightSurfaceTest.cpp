// What a ray that hits the light's surface sees: one table over ray flags, sides, portals and
// settings, each case ending in pass, opaque black, occluder, emit, or a continued ray.
#include <gtest/gtest.h>

#include <functional>

#include "AreaLightSupport.h"
#include "qutils/ShadeInterfaces.h"

namespace {

using namespace areatest;

const Color white(1.0f, 1.0f, 1.0f);
// Red and blue differ from their complements, so a result that confuses tau with white - tau =
// (0.75, 0.5, 0.25) fails. Green is 0.5 in both and cannot show it.
const Color tau(0.25f, 0.5f, 0.75f);  // the surface transparency of the cases

// Shade data of the surface a ray left, with its node's light list.
class ListShadeData : public PluginBase, public LightListInterface {
public:
    // The class has two bases, and the cast hands out the address of the light-list one. Other IDs
    // go on to PluginBase.
    PluginInterface* getInterface(InterfaceID id) override {
        return id == ShadeIDs::LightList ? static_cast<LightListInterface*>(this) : PluginBase::getInterface(id);
    }
    PluginBase* getLightList() override { return &list; }
    // Held by value and handed out by address, so the list lives exactly as long as this shade
    // data.
    NodeLightList list;
};

// Each value stands for one set of colour, transparency and alpha, checked in the switch below.
// OPAQUE_BLACK and ALL_ZERO differ only in alpha, OCCLUDER and EMIT only in colour.
enum Outcome { PASS, OPAQUE_BLACK, OCCLUDER, EMIT, ALL_ZERO, TRACED };

struct SurfaceCase {
    const char* name;
    // Runs on a constructed scene before begin(), so it may set parameters. It must not take a
    // sampler itself; it sets ownShadowRay for that.
    std::function<void(AreaScene&, QuilContext&)> setup;
    Outcome outcome;
    float weight = 0.5f;  // emit: the multiple importance weight times the contribution
};

// Adds to the base scene a ray that leaves the shading point straight up and meets the light at
// distance 2. As set up here it is a plain camera ray that sees the light emit; the cases change
// it from there.
struct SurfaceScene : AreaScene {
    SurfaceScene() {
        set("transparency", ParamItem::fromColor(tau));
        // shadeSurface is given only the hit context. What a case puts on the shading point, such
        // as its shade data, is reached through this link.
        hit.parent = &sc;
        hit.rayOrigin = TracePoint(0.0, 0.0, 0.0);
        hit.rayDir = hit.raySpan = Vector(0.0f, 0.0f, 1.0f);
        hit.rayFlags = 1;
        hit.hitDistance = 2.0;
        hit.rayEnd = 1e18;
        hit.rayProbability = 8.0f * PI;  // the light's own density from below: weight 1/2
        hit.lighting = &lighting;
        hit.renderer = &host.getRenderer();
        hit.traceScript = &script;
        // The other colours in the table are black or grey, so this one in a result can only come
        // from a traced ray.
        script.answer.color = Color(0.3f, 0.6f, 0.9f);
    }
    // The light samples the shading point: its shadow rays are then its own.
    void sampleFromShadingPoint() { sampler = light->newLightSampler(sc); }
    // The light shines down toward the shading point, so a ray coming down from z = 5 meets its
    // back.
    void fromBehind() {
        hit.rayOrigin = TracePoint(0.0, 0.0, 5.0);
        hit.rayDir = hit.raySpan = Vector(0.0f, 0.0f, -1.0f);
    }
    void leaveSurfaceWithLights(int count, bool includesLight) {
        // Static, so the one slot outlives the scene, but every call rewrites it: only the latest
        // list is valid. With includesLight false the slot holds null, which matches no light.
        static PluginInterface* entries[1];
        // The light reaches PluginInterface through more than one base, so the cast names which
        // part goes into the list.
        entries[0] = includesLight ? static_cast<LightInterface*>(light) : nullptr;
        shadeData.list.count = count;
        shadeData.list.lights = entries;
        sc.shadeData = &shadeData;
    }

    QuilContext hit;
    FixedScript script;
    ListShadeData shadeData;
    // Stays null unless sampleFromShadingPoint() ran. The scene does not free it: the test must
    // pass it to deleteLightSampler while the light still exists.
    LightSampler* sampler = nullptr;
    // Only a request noted by the setup. The sampler itself has to wait until begin() has run.
    bool ownShadowRay = false;
};

void expectResult(const Color& actual, const Color& expected, const char* what, const char* name) {
    EXPECT_NEAR(actual.r, expected.r, 1e-5f) << what << " of " << name;
    EXPECT_NEAR(actual.g, expected.g, 1e-5f) << what << " of " << name;
    EXPECT_NEAR(actual.b, expected.b, 1e-5f) << what << " of " << name;
}

// Every case goes through the same steps: a new scene, the setup, begin(), a sampler if asked for,
// then one shadeSurface call whose result is compared with the outcome.
TEST(AreaLightSurface, OutcomesOverRayFlagsAndSettings) {
    auto portal = [](int mode) {
        return [mode](AreaScene& s, QuilContext&) { s.set("lightPortal", ParamItem::fromInt(mode)); };
    };
    // Runs a and then b, so b wins where both write the same field. Both are captured by value
    // because the functions passed in are temporaries that are gone when the case runs.
    auto both = [](std::function<void(AreaScene&, QuilContext&)> a, std::function<void(AreaScene&, QuilContext&)> b) {
        return [a, b](AreaScene& s, QuilContext& h) {
            a(s, h);
            b(s, h);
        };
    };
    // Replaces all the ray flags, including the camera flag set by the scene, so a case must give
    // every bit it needs.
    auto flags = [](int f) { return [f](AreaScene&, QuilContext& h) { h.rayFlags = f; }; };
    auto param = [](const char* name, bool on) {
        return [name, on](AreaScene& s, QuilContext&) { s.set(name, ParamItem::fromBool(on)); };
    };
    // Flag 8 alone makes a shadow ray of some other light. It becomes the light's own once the
    // loop has taken a sampler at the shading point. The cast holds because the loop only passes a
    // SurfaceScene.
    auto own = [](AreaScene& s, QuilContext& h) {
        h.rayFlags = 8;
        static_cast<SurfaceScene&>(s).ownShadowRay = true;
    };
    auto behind = [](AreaScene& s, QuilContext&) { static_cast<SurfaceScene&>(s).fromBehind(); };
    auto lights = [](int count, bool includes) {
        return [count, includes](AreaScene& s, QuilContext&) {
            static_cast<SurfaceScene&>(s).leaveSurfaceWithLights(count, includes);
        };
    };
    // The weight is the ray's density squared over the sum of both squares. From z = 5 the light
    // is 3 away, so its density is 2 pi * 9 / 1 = 18 pi against the ray's 8 pi, and 64 / (64 +
    // 324) is about 0.165. From below both are 8 pi, which gives the default 0.5.
    const float behindWeight = 64.0f / (64.0f + 324.0f);  // densities 8 pi and 18 pi
    // Many rows differ from a neighbour in one setting, so a failing pair points to the rule that
    // broke. For GI rays, for example, a list of count 0 excludes the light, a negative count sets
    // no limit, and count 1 depends on whether the entry is this light.
    const std::vector<SurfaceCase> cases = {
        {"camera ray", flags(1), EMIT},
        {"passes through lights", flags(0x21), PASS},
        {"other light's shadow ray", flags(8), OCCLUDER},
        {"other light's shadow ray, invisible", both(flags(8), param("invisible", true)), PASS},
        {"other light's shadow ray, portal", both(flags(8), portal(1)), PASS},
        {"own shadow ray", own, ALL_ZERO},
        {"own shadow ray, portal", both(portal(1), own), TRACED},
        {"own shadow ray, portal, depth 50",
         both(both(portal(1), own), [](AreaScene&, QuilContext& h) { h.rayDepth = 50; }), OPAQUE_BLACK},
        {"own shadow ray, simple portal", both(portal(2), own), TRACED},
        {"own shadow ray, portal 7 acts as 2", both(portal(7), own), TRACED},
        {"own shadow ray with the cache bypassed is another's",
         both(own, [](AreaScene& s, QuilContext&) { s.sc.rayFlags = 0x400000; }), OCCLUDER},
        {"camera ray, portal", portal(1), PASS},
        {"camera ray, only GI", [](AreaScene& s, QuilContext&) { s.lighting.onlyGI = 1; }, PASS},
        {"only GI past the transparency levels",
         [](AreaScene& s, QuilContext& h) {
             // Only-GI alone lets the ray pass, as in the row above. At depth 50 the ray may go no
             // further, and the surface turns opaque black.
             s.lighting.onlyGI = 1;
             h.rayDepth = 50;
         },
         OPAQUE_BLACK},
        {"transparency levels 0", [](AreaScene& s, QuilContext&) {
             s.lighting.onlyGI = 1;
             // With no levels allowed, even a ray at its starting depth is stopped, so what would
             // be a pass ends in black.
             s.lighting.transpMaxLevels = 0;
         }, OPAQUE_BLACK},
        {"invisible, camera ray", param("invisible", true), PASS},
        {"invisible, reflection ray", both(param("invisible", true), flags(2)), EMIT},
        {"reflection ray, affectReflections off", both(param("affectReflections", false), flags(2)), PASS},
        {"one-sided from behind", behind, OCCLUDER},
        {"double-sided from behind", both(behind, param("doubleSided", true)), EMIT, behindWeight},
        {"one-sided from behind, portal", both(behind, portal(1)), PASS},
        {"one-sided from behind, GI ray from a surface without lights", both(both(behind, flags(0x10)), lights(0, false)),
         PASS},
        {"GI ray, list of count 0", both(flags(0x10), lights(0, false)), PASS},
        {"GI ray, list of negative count", both(flags(0x10), lights(-1, false)), EMIT},
        {"GI ray, list naming the light", both(flags(0x10), lights(1, true)), EMIT},
        {"GI ray, list without the light", both(flags(0x10), lights(1, false)), PASS},
        {"reflection ray, list without the light", both(flags(2), lights(1, false)), PASS},
        {"GI reflection ray, caustics on",
         both(flags(0x12), [](AreaScene& s, QuilContext&) { s.materials.caustics.on = 1; }), OPAQUE_BLACK},
        {"GI reflection ray, caustics off", flags(0x12), EMIT},
        {"diffuse path, light without diffuse",
         both(param("affectDiffuse", false), [](AreaScene&, QuilContext& h) { h.pathFlags = 0x10; }), PASS},
        {"specular path",
         [](AreaScene& s, QuilContext& h) {
             // The contribution scales the weighted light: 0.25 * 0.5 = 0.125.
             s.set("specular_contribution", ParamItem::fromFloat(0.25f));
             h.pathFlags = 2;
         },
         EMIT, 0.125f},
    };
    for (const SurfaceCase& c : cases) {
        // Made anew for each case, since parameters, flags and shade data set by one case would
        // otherwise carry over into the next.
        SurfaceScene scene;
        c.setup(scene, scene.hit);
        scene.begin();
        // Without a sampler taken at the shading point, a ray with flag 8 counts as another
        // light's, which the occluder cases rely on.
        if (scene.ownShadowRay)
            scene.sampleFromShadingPoint();
        scene.light->shadeSurface(scene.hit);
        const QuilContext::MaterialResult& r = scene.hit.mtlResult;
        switch (c.outcome) {
            case PASS:
                expectResult(r.color, Color(), "colour", c.name);
                expectResult(r.transparency, white, "transparency", c.name);
                expectResult(r.alpha, Color(), "alpha", c.name);
                break;
            case OPAQUE_BLACK:
                expectResult(r.color, Color(), "colour", c.name);
                expectResult(r.transparency, Color(), "transparency", c.name);
                expectResult(r.alpha, white, "alpha", c.name);
                break;
            case OCCLUDER:
                expectResult(r.color, Color(), "colour", c.name);
                expectResult(r.transparency, tau, "transparency", c.name);
                expectResult(r.alpha, white - tau, "alpha", c.name);
                break;
            case EMIT:
                // The light's colour is 1, so the result is the weight itself in each channel.
                expectResult(r.color, white * c.weight, "colour", c.name);
                expectResult(r.transparency, tau, "transparency", c.name);
                expectResult(r.alpha, white - tau, "alpha", c.name);
                break;
            case ALL_ZERO:
                expectResult(r.color, Color(), "colour", c.name);
                expectResult(r.transparency, Color(), "transparency", c.name);
                expectResult(r.alpha, Color(), "alpha", c.name);
                break;
            case TRACED:
                // The colour is the script's answer unchanged. The light adds no emission and no
                // tau of its own, and the result is opaque because the traced ray already covers
                // what lies behind.
                expectResult(r.color, Color(0.3f, 0.6f, 0.9f), "colour", c.name);
                expectResult(r.transparency, Color(), "transparency", c.name);
                expectResult(r.alpha, white, "alpha", c.name);
                break;
        }
        // Holds for every outcome, so a branch that sets the transparency must set this colour as
        // well.
        expectResult(r.alphaTransparency, r.transparency, "fourth colour", c.name);
        if (scene.sampler)
            scene.light->deleteLightSampler(scene.sc, scene.sampler);
    }
}

// The light's own shadow ray through a portal goes on past the light: a GI-marked context
// with the light's density traces the rest of the ray, skipping what the ray skipped. The
// simple portal leaves the rest to the core with the stored-lights counter raised.
TEST(AreaLightSurface, OwnShadowRaysContinueBeyondPortals) {
    SurfaceScene scene;
    scene.set("lightPortal", ParamItem::fromInt(1));
    scene.begin();
    CountingRecorder recorder;
    scene.hit.recorder = &recorder;
    scene.hit.rayFlags = 8;
    // A non-zero tag, so that the check below can tell an inherited tag from an unset one.
    scene.hit.skipTag = 5;
    scene.sampleFromShadingPoint();
    scene.light->shadeSurface(scene.hit);
    ASSERT_EQ(recorder.spawns.size(), 1u);
    EXPECT_EQ(recorder.spawns[0].flags, 0x8010);
    EXPECT_EQ(recorder.spawns[0].skipTag, 5u);
    // The continued ray keeps the distances of the ray it extends: it starts at the hit distance 2
    // and ends at the old end, so it cannot meet the light again at its start.
    EXPECT_EQ(recorder.spawns[0].start, 2.0);
    EXPECT_EQ(recorder.spawns[0].end, 1e18);
    scene.light->deleteLightSampler(scene.sc, scene.sampler);

    SurfaceScene simple;
    simple.set("lightPortal", ParamItem::fromInt(2));
    simple.begin();
    simple.hit.rayFlags = 8;
    simple.sampleFromShadingPoint();
    simple.light->shadeSurface(simple.hit);
    ASSERT_EQ(simple.script.storedLights.size(), 1u);
    // The script notes the counter during the trace, where it is 1. The check after it finds 0 on
    // the context, so the counter must be put back once the trace returns.
    EXPECT_EQ(simple.script.storedLights[0], 1);
    EXPECT_EQ(simple.hit.storedLights, 0);
    simple.light->deleteLightSampler(simple.sc, simple.sampler);
}

TEST(AreaLightSurface, EmittedLightGoesToTheSelfIlluminationChannel) {
    SurfaceScene scene;
    // Channel 104 is redirected to 6, so the write has to look up the alias; one sent straight to
    // 104 would fail the check.
    scene.materials.setChannelAlias(104, 6);
    RecordingWriter writer;
    scene.hit.channelWriter = &writer;
    scene.begin();
    scene.light->shadeSurface(scene.hit);
    ASSERT_EQ(writer.writes.size(), 1u);
    EXPECT_EQ(writer.writes[0].channel, 6);
    // The channel gets the emitted light after weighting, 1 * 0.5, the same value as the colour of
    // the "camera ray" case.
    expectResult(writer.writes[0].value, white * 0.5f, "channel", "alias 104");
}

}  // namespace
