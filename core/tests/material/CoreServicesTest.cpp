// The core's services for materials, lights and channels beyond tracing: volumes and the
// volumetric interface, fragments, the environment and its override, the background call,
// direct light and GI through the context, and the BSDF's transparency.
#include <gtest/gtest.h>

#include "MaterialTestDoubles.h"
#include "qutils/Fragment.h"
#include "qutils/LightManager.h"
#include "qutils/QuilRenderer.h"
#include "qutils/Samplers.h"
#include "qutils/SceneHost.h"

using namespace QUtils;

namespace {

// The same volume is reached in two ways, by interface ID and through volumeOf, and both must lead
// to the one object.
TEST(Volumes, APluginCarriesItsVolumeBesideItsVolumetricInterface) {
    ScriptedVolume glass(1.5f, 0.25f);
    auto* volumetric = static_cast<VolumetricInterface*>(PluginBase::getInterface(&glass, 0x2005072410ULL));
    ASSERT_NE(volumetric, nullptr);
    EXPECT_STREQ(volumetric->getInterfaceName(), "EXT_VOLUMETRIC");
    QuilVolume* volume = VolumetricInterface::volumeOf(&glass);
    ASSERT_EQ(volume, static_cast<QuilVolume*>(&glass));
    EXPECT_EQ(volumetric->newVolume(nullptr), volume);  // the default hands out the own volume
    // The volume is the local glass object, so giving it back must not free it: the lines below go
    // on using it.
    volumetric->deleteVolume(volume);

    QuilContext sc;
    EXPECT_EQ(volume->getIOR(sc), 1.5f);
    EXPECT_EQ(volume->getMaxTransmittance(sc), 0.25f);
    // The scripted colour must come out as the segment's transparency, and the count of 1 shows
    // that the call reached this volume exactly once.
    glass.passed = Color(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(volume->sampleSegment(sc), 1);
    EXPECT_EQ(sc.mtlResult.transparency, Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(glass.segments, 1);

    PluginBase plain;
    EXPECT_EQ(VolumetricInterface::volumeOf(&plain), nullptr);
    EXPECT_EQ(VolumetricInterface::volumeOf(nullptr), nullptr);

    QuilVolume empty;  // an empty medium passes everything and adds nothing
    // Starts from white so that the black expected below proves the colour was overwritten and not
    // just left alone.
    sc.mtlResult.color = Color(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(empty.sampleSegment(sc), 1);
    EXPECT_EQ(sc.mtlResult.color, Color());
    EXPECT_EQ(sc.mtlResult.transparency, Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(sc.mtlResult.alphaTransparency, Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(empty.getIOR(sc), 1.0f);
    EXPECT_EQ(empty.getMaxTransmittance(sc), 1.0f);
}

// The manager owns three fragments in all and both lists draw on it, so what one list holds is
// missing for the other until it is released.
TEST(Fragments, ListsTakeFragmentsFromTheirManagerScaleMergeAndGiveThemBack) {
    const int valueBytes[] = {4, 12};  // channel 0 a float, channel 1 a colour
    DefaultFragmentManager manager(3, valueBytes, 2);
    FragmentList child(&manager), parent(&manager);
    Fragment* f = child.newFragment();
    ASSERT_NE(f, nullptr);
    // Adding to the same channel sums: (1, 2, 4) + (1, 0, 0) = (2, 2, 4). Halving gives (1, 1, 2),
    // and the merge weight (1, 0.5, 0.25) turns that into (1, 0.5, 0.5).
    f->addToChannel(102, Color(1.0f, 2.0f, 4.0f));
    f->addToChannel(102, Color(1.0f, 0.0f, 0.0f));
    const float depth = 7.5f;
    const Color normalColour(0.0f, 0.0f, 1.0f);
    const int unknown = 99;
    f->setChannelValue(0, &depth);
    f->setChannelValue(1, &normalColour);
    f->setChannelValue(5, &unknown);  // outside the layout: ignored
    // The start values are ones no channel holds, so a read that leaves its target untouched can
    // be told from one that wrote to it.
    float readDepth = -1.0f;
    Color readColour, absent(9.0f, 9.0f, 9.0f);
    int readUnknown = -1;
    f->getChannelValue(0, &readDepth);
    f->getChannelValue(1, &readColour);
    f->getChannelValue(5, &readUnknown);
    EXPECT_EQ(readDepth, 7.5f);
    EXPECT_EQ(readColour, normalColour);
    EXPECT_EQ(readUnknown, -1);
    // A channel that was not written answers 0 and leaves the caller's colour as it was, so the
    // return value has to be checked before the colour is used.
    EXPECT_EQ(f->getChannel(103, absent), 0);
    EXPECT_EQ(absent, Color(9.0f, 9.0f, 9.0f));

    child.multiply(Color(0.5f, 0.5f, 0.5f), 1);
    QuilContext sc;
    // The merge writes into the list the context points to, so parent has to be set here before
    // mergeFragments is called.
    sc.fragments = &parent;
    ListChannelWriter writer;
    writer.mergeFragments(sc, child, Color(1.0f, 0.5f, 0.25f), 1);  // the core's default merge
    ASSERT_EQ(parent.getCount(), 1);
    Color merged;
    ASSERT_EQ(parent.get(0)->getChannel(102, merged), 1);
    EXPECT_EQ(merged, Color(1.0f, 0.5f, 0.5f));  // (2, 2, 4) / 2 weighted

    // The child still holds one fragment and the merge took a second for the parent. This is the
    // third and last, so the next request gives null.
    EXPECT_NE(parent.newFragment(), nullptr);
    EXPECT_EQ(parent.newFragment(), nullptr);  // the manager's three are out
    EXPECT_EQ(manager.getNumOut(), 3);
    child.releaseAll();
    parent.releaseAll();
    EXPECT_EQ(manager.getNumOut(), 0);
    Fragment* again = child.newFragment();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getChannel(102, merged), 0);  // handed out cleared
    EXPECT_EQ(again->weight, 1.0f);

    // The context now has both a fragment and a list. The spawned context must start with neither,
    // or its results would land in its parent's fragments.
    sc.fragment = again;
    QuilContext* spawned = sc.newSpawnContext(0, Color(1.0f, 1.0f, 1.0f), 0, Vector());
    EXPECT_EQ(spawned->fragment, nullptr);
    EXPECT_EQ(spawned->fragments, nullptr);
    sc.releaseContext(spawned);
}

// A colour texture that answers the point it is looked up at as a colour, and the hit kind.
class DirectionTexture : public PluginBase, public TextureInterface {
public:
    // The object is its own plugin and its own texture interface, so it enters itself in its own
    // interface list.
    DirectionTexture() { addInterface(this, 0); }
    // Has to happen here: bases are destroyed in reverse order, TextureInterface before
    // PluginBase, and the list would otherwise still name a part that is gone.
    ~DirectionTexture() override { removeInterface(this); }
    PluginBase* getPlugin() override { return this; }
    AColor getTexColor(QuilContext& rc) override {
        // Notes the hit kind as it is during the lookup, since the caller puts the old one back
        // afterwards.
        kinds.push_back(rc.hitKind);
        return AColor(rc.shadePointF.x + offset, rc.shadePointF.y + offset, rc.shadePointF.z + offset, 1.0f);
    }
    void getTexColorBounds(AColor& min, AColor& max) override {}
    float offset = 0.0f;
    std::vector<int> kinds;
};

TEST(Environment, OverridesByPriorityAndTheEnvironmentSeenAlongTheRay) {
    DirectionTexture scene, first, second;
    first.offset = 1.0f;
    second.offset = 2.0f;
    QuilContext sc;
    sc.hitKind = 1;
    sc.shadePointF = Vector(5.0f, 5.0f, 5.0f);
    // The shade point is (5, 5, 5), so a result of (0, 0.6, 0.8) can only come from the ray
    // direction being put in its place for the lookup. Hit kind and shade point must both be
    // restored afterwards.
    sc.rayDir = Vector(0.0f, 0.6f, 0.8f);
    sc.evalEnvironment();
    EXPECT_EQ(sc.mtlResult.color, Color());  // no environment at all
    EXPECT_EQ(sc.mtlResult.alpha, Color(1.0f, 1.0f, 1.0f));

    sc.environment = &scene;
    sc.evalEnvironment();
    EXPECT_EQ(sc.mtlResult.color, Color(0.0f, 0.6f, 0.8f));
    EXPECT_EQ(scene.kinds, std::vector<int>{0});  // looked up by direction
    EXPECT_EQ(sc.hitKind, 1);
    EXPECT_EQ(sc.shadePointF, Vector(5.0f, 5.0f, 5.0f));

    // The steps build on each other. Priority 0 loses to 1, an equal priority replaces, and a null
    // environment is ignored together with its priority: if the 5 were kept, the last step with
    // priority 2 would fail.
    struct Step {
        TextureInterface* env;
        int priority;
        TextureInterface* expected;
    } steps[] = {
        {&first, 1, &first}, {&second, 0, &first}, {&second, 1, &second}, {nullptr, 5, &second}, {&first, 2, &first},
    };
    for (const Step& s : steps) {
        sc.setEnvironmentOverride(s.env, s.priority, 1);
        EXPECT_EQ(sc.environmentOverride, s.expected) << s.priority;
    }
    // The spawned ray looks along (1, 0, 0) and the override adds 1 to each part, giving (2, 1,
    // 1). The scene's own environment would have given (1, 0, 0).
    QuilContext* spawned = sc.newSpawnContext(0, Color(1.0f, 1.0f, 1.0f), 0x8002, Vector());
    spawned->setRay(TracePoint(), Vector(1.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), 0.0, 1e18);
    spawned->evalEnvironment();
    EXPECT_EQ(spawned->mtlResult.color, Color(2.0f, 1.0f, 1.0f));  // the override passed on
    sc.releaseContext(spawned);
}

// One scripted answer stands for what lies behind the surface. Its colour and alpha must become
// the material's result, and the recorder shows which ray was sent to fetch it.
TEST(Background, TracesOnBehindTheHitAndTakesWhatItMeets) {
    ListTraceScript script;
    TraceAnswer behind;
    behind.color = Color(0.25f, 0.5f, 1.0f);
    behind.alpha = Color(0.5f, 0.5f, 0.5f);
    script.answers = {behind};
    ListRecorder recorder;
    QuilContext sc;
    sc.traceScript = &script;
    sc.recorder = &recorder;
    sc.rayFlags = QuilContext::RAY_CAMERA;
    sc.rayDir = Vector(0.0f, 0.0f, -1.0f);
    sc.shadePoint = TracePoint(0.0, 0.0, 2.0);
    // This ID must come back as the spawned ray's skip tag, which ties the new ray to the surface
    // it leaves. Flags and direction carry on unchanged.
    sc.hitInfo.hitID = 17;
    sc.traceBackground();
    EXPECT_EQ(sc.mtlResult.color, behind.color);
    EXPECT_EQ(sc.mtlResult.alpha, behind.alpha);
    ASSERT_EQ(recorder.spawns.size(), 1u);
    EXPECT_EQ(recorder.spawns[0].flags, QuilContext::RAY_CAMERA);
    EXPECT_EQ(recorder.spawns[0].direction, Vector(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(recorder.spawns[0].skipTag, 17u);
}

// A BSDF with a BRDF for its front side only: it reflects the light it is handed and passes a
// fixed transparency.
class FrontOnlyBSDF : public BRDFSampler, public BSDFSampler {
public:
    BRDFSampler* getBRDF(int side) override { return side == 0 ? this : nullptr; }
    Color eval(const QuilContext&, const Vector&, Color& light, Color&, float, int) override { return light; }
    void multiplyLight(float) override {}
    Color getTransparency(const QuilContext&) override { return Color(0.25f, 0.5f, 0.75f); }
};

// The sampler returns each light's colour as it is, so the two lights add up: (1, 0.5, 0) + (0,
// 0.5, 1) = (1, 1, 1).
TEST(DirectLight, ThroughTheBrdfOfTheShadedSideAndItsTransparency) {
    StandInRenderer renderer;
    DefaultGlobalLightManager lights;
    lights.addLight({Vector(0.0f, 0.0f, 1.0f), Color(1.0f, 0.5f, 0.0f), Color(1.0f, 1.0f, 1.0f), 1e18f, 3});
    lights.addLight({Vector(0.0f, 1.0f, 0.0f), Color(0.0f, 0.5f, 1.0f), Color(1.0f, 1.0f, 1.0f), 1e18f, 3});
    QuilContext& sc = *renderer.getShadeContext(0);
    FrontOnlyBSDF bsdf;
    // Without a light manager the result is black and not an error. The manager set next is found
    // through the sequence by the context already in hand.
    EXPECT_EQ(sc.evalLight(bsdf), Color());  // no light manager
    renderer.sequence.defaultLightManager = &lights;
    EXPECT_EQ(sc.evalLight(bsdf), Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(bsdf.getBSDFTransparency(sc), Color(0.25f, 0.5f, 0.75f));
    // From here getBRDF(1) answers null: no light is gathered, and the transparency becomes white
    // in place of the sampler's own value.
    sc.backSide = 1;
    EXPECT_EQ(sc.evalLight(bsdf), Color());
    EXPECT_EQ(bsdf.getBSDFTransparency(sc), Color(1.0f, 1.0f, 1.0f));  // no BRDF: fully transparent
}

// Records the arguments of each call and answers a fixed colour, so the test can check what is
// passed on in both directions.
class ScriptedGIEngine : public QuilGIEngine {
public:
    Color getIrradiance(QuilContext& spawned, int numSamples, int key, void* cache) override {
        calls.push_back({&spawned, numSamples, key, cache});
        return Color(0.5f, 0.25f, 0.125f);
    }
    struct Call {
        QuilContext* context;
        int samples, key;
        void* cache;
    };
    std::vector<Call> calls;
};

TEST(GIEngine, IrradianceOfASpawnedContextWithTheCallersKeyAndCache) {
    StandInRenderer renderer;
    QuilContext& sc = *renderer.getShadeContext(0);
    QuilContext* spawned = sc.newSpawnContext(2, Color(1.0f, 1.0f, 1.0f), 0x9004, Vector());
    // Only the address counts: the engine must receive this same pointer, and nothing here reads
    // the value.
    int cache = 0;
    EXPECT_EQ(spawned->computeIrradiance(64, QuilGIEngine::refractionKey, &cache), Color());  // no engine
    ScriptedGIEngine engine;
    // The engine is found as an interface of the renderer's sequence. Before this line the same
    // request gave black.
    renderer.sequence.addInterface(&engine, 0);
    EXPECT_EQ(spawned->computeIrradiance(64, QuilGIEngine::refractionDispersionKey, &cache),
              Color(0.5f, 0.25f, 0.125f));
    ASSERT_EQ(engine.calls.size(), 1u);
    EXPECT_EQ(engine.calls[0].context, spawned);
    EXPECT_EQ(engine.calls[0].samples, 64);
    // The number is written out so that a change to refractionDispersionKey fails here.
    EXPECT_EQ(engine.calls[0].key, 0x989543A);
    EXPECT_EQ(engine.calls[0].cache, &cache);
    // The engine is destroyed before the renderer, being declared later, so it has to leave the
    // sequence's list first.
    renderer.sequence.removeInterface(&engine);
    sc.releaseContext(spawned);
}

}  // namespace
