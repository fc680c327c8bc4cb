// Irradiance maps owned by materials, and the light manager over scripted lights.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qutils/IrradianceMap.h"
#include "qutils/LightManager.h"
#include "qutils/Samplers.h"
#include "qutils/SceneHost.h"

using namespace QUtils;

namespace {

// Makes the default map with a settings record of its own, as materials do.
class SettingsOwner : public IrradianceMapOwner {
public:
    // The settings are filled in before init, which receives their address. The test later
    // compares the map's settings with this record word for word.
    IrradianceMap* createMap() override {
        settings.setFloat(0, 0.4f);
        settings.setFloat(1, 100.0f);
        settings.setInt(5, 1);
        settings.setInt(13, -2);
        IrradianceMap* map = newDefaultIrradianceMap();
        map->init(threads, &settings, 1);
        ++created;
        return map;
    }
    // Only counts, then leaves the actual deletion to the base class, which matches the default
    // map made in createMap.
    void deleteMap(IrradianceMap* map) override {
        ++deleted;
        IrradianceMapOwner::deleteMap(map);
    }
    IrradianceMapSettings settings;
    int threads = 4;
    int created = 0, deleted = 0;
};

// Answers the thread index as the colour and packs it into the sample.
class ThreadSampler : public IrradianceSampler {
public:
    // Adding 1 to the thread index keeps thread 0's colour apart from black. The record may be
    // null, in which case the colour is returned without being stored.
    Color sample(QuilContext& sc, void*, IrradianceSampleRecord* record) override {
        const Color c(float(sc.threadIndex + 1), 0.0f, 0.0f);
        if (record) record->packedIrradiance = encodeIrradiance(c);
        return c;
    }
};

class CountingVisitor : public EnumIrradianceSamplesCallback {
public:
    // A zero return ends the enumeration. With stopAfter at 3 the first two calls return 1 and the
    // third, 3 < 3, returns 0, so exactly three samples are seen.
    int addSample(IrradianceSampleRecord* record) override {
        sum += decodeIrradiance(record->packedIrradiance).r;
        return ++visited < stopAfter;
    }
    // The default limit is far above any count reached here, so a plain visitor sees all samples.
    int visited = 0, stopAfter = 1 << 30;
    float sum = 0.0f;
};

// Follows one map through a render: register the owner, create the maps, look up from four
// threads, finish, delete. Each thread's samples are counted apart, so a mix-up between threads
// would show.
TEST(IrradianceMaps, OneOwnerLooksUpPerThreadAndIsFinishedOnce) {
    StandInRenderer renderer;
    renderer.setThreadCount(4);
    IrradianceMapRegistry registry;
    renderer.sequence.addInterface(&registry, 0);
    SettingsOwner owner;
    EXPECT_EQ(registry.registerOwner(&owner), 0);
    EXPECT_EQ(registry.registerOwner(nullptr), -1);
    EXPECT_EQ(getIrradianceMap(*renderer.getShadeContext(0), 0), nullptr);  // not made yet
    registry.createMaps();
    registry.createMaps();  // a made map is kept
    EXPECT_EQ(owner.created, 1);

    std::vector<QuilContext*> contexts;  // taken on this thread: the renderer's contexts are its own
    for (int t = 0; t < 4; ++t) contexts.push_back(renderer.getShadeContext(t));
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&contexts, t] {
            QuilContext& sc = *contexts[size_t(t)];
            ThreadSampler sampler;
            IrradianceMap* map = getIrradianceMap(sc, 0);
            // Thread t looks up t + 1 times, which gives 1 + 2 + 3 + 4 = 10 samples. Each has the
            // value t + 1, so the sum is 1 + 4 + 9 + 16 = 30.
            for (int i = 0; i <= t; ++i)
                EXPECT_EQ(map->lookup(sc, sampler, 1.0f, Color(1.0f, 1.0f, 1.0f), 0), Color(float(t + 1), 0.0f, 0.0f));
        });
    // All workers must be done before the samples are counted and enumerated below.
    for (std::thread& w : workers) w.join();

    // The cast holds because the registered owner makes its map with newDefaultIrradianceMap.
    auto* map = static_cast<DefaultIrradianceMap*>(registry.getMap(0));
    for (int t = 0; t < 4; ++t) EXPECT_EQ(map->getNumSamples(t), t + 1);
    CountingVisitor visitor;
    map->enumSamples(visitor);
    EXPECT_EQ(visitor.visited, 10);
    EXPECT_FLOAT_EQ(visitor.sum, 1.0f + 2 * 2.0f + 3 * 3.0f + 4 * 4.0f);
    CountingVisitor stopper;
    stopper.stopAfter = 3;
    map->enumSamples(stopper);
    EXPECT_EQ(stopper.visited, 3);

    registry.mapsReady();
    EXPECT_EQ(map->getFinishCalls(), 1);
    EXPECT_EQ(map->getLastFinishCode(), 0x7fff);
    for (int w = 0; w < IrradianceMapSettings::numWords; ++w)
        EXPECT_EQ(map->getSettings().words[w], owner.settings.words[w]) << w;
    EXPECT_FLOAT_EQ(map->getSettings().getFloat(1), 100.0f);
    EXPECT_EQ(map->getSettings().getInt(13), -2);

    // Deletion goes through the owner that made the map, as its counter shows, and the index then
    // answers null.
    registry.deleteMaps();
    EXPECT_EQ(owner.deleted, 1);
    EXPECT_EQ(registry.getMap(0), nullptr);
    renderer.sequence.removeInterface(&registry);
}

// Registrations last one render: an owner registered again keeps its index, and render end (the
// maps deleted) forgets the owners, so a long sequence of renders always finds room.
TEST(IrradianceMaps, EveryRenderOfALongSequenceRegistersItsOwners) {
    IrradianceMapRegistry registry;
    SettingsOwner kept;
    for (int render = 0; render < 20; ++render) {
        // This owner dies at the end of each pass, so the registry must have forgotten it by then,
        // while the other one lives through all twenty renders.
        SettingsOwner fresh;
        ASSERT_EQ(registry.registerOwner(&kept), 0) << render;
        // Registering the same owner twice in one render gives its old index again and uses no
        // second place, which is why the fresh owner gets 1.
        EXPECT_EQ(registry.registerOwner(&kept), 0) << render;
        ASSERT_EQ(registry.registerOwner(&fresh), 1) << render;
        registry.createMaps();
        EXPECT_NE(registry.getMap(0), nullptr) << render;
        EXPECT_NE(registry.getMap(1), nullptr) << render;
        registry.deleteMaps();
        EXPECT_EQ(fresh.deleted, 1) << render;
        EXPECT_EQ(registry.getNumOwners(), 0);
    }
    EXPECT_EQ(kept.created, 20);
    EXPECT_EQ(kept.deleted, 20);
}

TEST(IrradianceMaps, AThreadOutsideTheMapStillComputesButStoresNothing) {
    SettingsOwner owner;
    // The map has room for thread 0 only, while the context below claims index 3. The colour is
    // still computed, 3 + 1 = 4, but no sample is kept.
    owner.threads = 1;
    IrradianceMap* map = owner.createMap();
    QuilContext sc;
    sc.threadIndex = 3;
    ThreadSampler sampler;
    EXPECT_EQ(map->lookup(sc, sampler, 1.0f, Color(), 0), Color(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(map->getNumSamples(), 0);
    owner.deleteMap(map);
}

// Logs the calls as numbers in one list so that their order can be compared: the flags as given
// for eval, 100 for a factor of exactly 1 (-1 for another), and 200 plus the index for a finished
// light.
class LoggingBrdf : public BRDFSampler {
public:
    Color eval(const QuilContext&, const Vector& dir, Color& light, Color& raw, float prob,
               int flags) override {
        log.push_back(flags);
        return light + raw * 0.5f;
    }
    void multiplyLight(float f) override { log.push_back(f == 1.0f ? 100 : -1); }
    void lightFinished(int index) override { log.push_back(200 + index); }
    std::vector<int> log;
};

TEST(LightManager, ScriptedLightsGoThroughEvalMultiplyLightAndLightFinished) {
    StandInRenderer renderer;
    DefaultGlobalLightManager lights;
    renderer.sequence.defaultLightManager = &lights;
    QuilContext& sc = *renderer.getShadeContext(0);
    ASSERT_EQ(getLightManager(sc), &lights);
    lights.addLight({Vector(0.0f, 0.0f, 1.0f), Color(1.0f, 0.0f, 0.0f), Color(2.0f, 2.0f, 2.0f), 1e18f, 3});
    lights.addLight({Vector(0.0f, 1.0f, 0.0f), Color(0.0f, 1.0f, 0.0f), Color(), 0.5f, 1});
    LoggingBrdf brdf;
    // The first light gives (1, 0, 0) + (2, 2, 2) / 2 = (2, 1, 1), and the second adds (0, 1, 0)
    // with no raw part, which makes (2, 2, 1).
    EXPECT_EQ(getLightManager(sc)->eval(sc, brdf), Color(2.0f, 2.0f, 1.0f));
    // Each light runs through eval, multiplyLight and lightFinished before the next one starts.
    // The 3 and 1 are the last values of the two light records, handed on as flags.
    EXPECT_EQ(brdf.log, (std::vector<int>{3, 100, 200, 1, 100, 201}));

    EXPECT_EQ(lights.weightsLightSamples(sc), 0);
    // The setting takes effect on the next query, with no need to set the manager again.
    lights.misWeights = 1;
    EXPECT_EQ(getLightManager(sc)->weightsLightSamples(sc), 1);
    lights.matteShadowed = Color(0.25f, 0.25f, 0.25f);
    lights.matteUnshadowed = Color(1.0f, 1.0f, 1.0f);
    Color shadowed, unshadowed;
    lights.evalMatte(sc, shadowed, unshadowed);
    EXPECT_EQ(shadowed, Color(0.25f, 0.25f, 0.25f));
    EXPECT_EQ(unshadowed, Color(1.0f, 1.0f, 1.0f));
}

}  // namespace
