// The GI renderer and its image workers on the stand-in renderer, with path samplers of the
// tests' own in the renderer's sampler seam: every unit claimed once, the samples' way into the
// store and the image buffer, splats, progress, abort, and what each mode leaves behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/light/LightInterfaces.h"
#include "gi/engine/GIImageWorker.h"
#include "gi/engine/GIPathSampler.h"
#include "gi/engine/NewGIRenderer.h"
#include "qutils/ImageOutput.h"
#include "qutils/SceneHost.h"

namespace {

using namespace QUtils;

// Counts the samples of every pixel and the screen positions it was given; answers a colour
// that depends on the pixel; optionally splats each sample at a fixed image position.
class CountingFactory : public GIPathSamplerFactory {
public:
    explicit CountingFactory(int pixels) : counts(pixels) {}

    std::unique_ptr<GIPathSampler> newSampler(GIWorker& worker) override {
        workers.fetch_add(1);
        return std::make_unique<Sampler>(*this);
    }

    std::vector<std::atomic<int>> counts;
    std::atomic<int> workers{0};
    std::atomic<long> unbalanced{0};  // samples without a light path around them
    bool splat = false;
    float splatX = 0.0f, splatY = 0.0f;
    // Once the samples reach abortAfter, the tests' abort flag is set (0: never). The count and
    // the flag change under one lock, so a sample counted past abortAfter happens after the flag
    // was set and its worker sees the flag at its next check.
    long abortAfter = 0;
    int* abortFlag = nullptr;
    std::atomic<long> total{0};
    std::mutex countLock;

private:
    class Sampler : public GIPathSampler {
    public:
        explicit Sampler(CountingFactory& f) : f(f) {}
        void startLightPath(GIWorker&) override { ++open; }
        Color samplePixel(GIWorker& worker, double sx, double sy, int) override {
            if (open != 1) f.unbalanced.fetch_add(1);
            const int width = worker.renderer.getImageStore()->width();
            f.counts[int(sy) * width + int(sx)].fetch_add(1);
            if (f.splat) worker.splats.add(f.splatX, f.splatY, Color(1.0f, 0.0f, 0.0f), 1.0f);
            countSample();
            return Color(float(sx), float(sy), 1.0f);
        }
        void endLightPath(GIWorker&) override { --open; }

    private:
        void countSample() {
            std::lock_guard<std::mutex> hold(f.countLock);
            if (f.total.fetch_add(1) + 1 == f.abortAfter) __atomic_store_n(f.abortFlag, 1, __ATOMIC_RELAXED);
        }

        CountingFactory& f;
        int open = 0;
    };
};

struct Scene {
    explicit Scene(int width, int height, int threads = 4) {
        core.setThreadCount(threads);
        core.frame.region = {0, 0, width, height};
        image.resize(width, height);
        core.sequence.outputImage = &image;
        core.sequence.renderStartHook = &startHook;
        core.sequence.defaultLightManager = &lights;
        lights.offersPhotonManager = 1;
    }

    void render(NewGIRenderer& renderer) {
        renderer.beginRender(&core);
        renderer.beginFrame(&core);
        renderer.renderFrame(&core);
        renderer.endFrame(&core);
        renderer.endRender(&core);
    }

    StandInRenderer core;
    StandInImageBuffer image;
    RenderStartHook startHook;
    DefaultGlobalLightManager lights;
};

TEST(NewGIRenderer, EveryPixelGetsOneHundredSamplesOnOneToSixteenThreads) {
    for (int threads : {1, 3, 16}) {
        SCOPED_TRACE(threads);
        Scene scene(64, 64, threads);
        CountingFactory factory(64 * 64);
        NewGIRenderer renderer;
        renderer.mode = 3;
        renderer.setPathSamplerFactory(&factory);
        scene.render(renderer);

        EXPECT_EQ(factory.workers.load(), threads);
        EXPECT_EQ(factory.unbalanced.load(), 0);
        const GIImageStore* store = renderer.getImageStore();
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->samplesTaken(), 409600u);
        for (int i = 0; i < 64 * 64; ++i) {
            ASSERT_EQ(factory.counts[i].load(), 100) << i;
            ASSERT_EQ(store->sampleCount(i), 100) << i;
        }
        // The buffer holds each pixel's average (its samples all had the same colour).
        EXPECT_EQ(scene.image.pixel(5, 7), Color(5.0f, 7.0f, 1.0f));
        // One write per sample, then each pixel's final value.
        EXPECT_EQ(scene.image.writeCount(), 409600 + 4096);
        EXPECT_EQ(scene.image.outsideWrites(), 0);
        EXPECT_EQ(scene.image.lastSecond(), Color());
        EXPECT_EQ(scene.core.log.getTotal(), 409600);
        EXPECT_EQ(scene.core.log.getText(), "Rendering image");
        EXPECT_EQ(scene.startHook.calls.load(), 1);
        EXPECT_EQ(scene.core.liveShadeContexts, 0);
        // Worker 0 refreshes the whole image every 1024 of its samples and once at its end.
        const auto refreshes = scene.image.refreshes();
        ASSERT_FALSE(refreshes.empty());
        for (const auto& r : refreshes) EXPECT_TRUE(r.x0 == 0 && r.y0 == 0 && r.x1 == 64 && r.y1 == 64);
    }
}

// A thread manager with fewer workers than render threads runs the workers one after another;
// every mode still renders every sample and closes the frame.
TEST(NewGIRenderer, EveryModeEndsWhenWorkersRunOneAfterAnother) {
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        Scene scene(2, 2, 2);
        ThreadManager oneWorker(1);
        scene.core.sequence.threadManager = &oneWorker;
        CountingFactory factory(2 * 2);
        NewGIRenderer renderer;
        renderer.mode = mode;
        renderer.setPathSamplerFactory(&factory);
        scene.render(renderer);
        EXPECT_EQ(factory.workers.load(), 2);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(factory.counts[i].load(), 100) << i;
        const auto refreshes = scene.image.refreshes();
        ASSERT_FALSE(refreshes.empty());
        EXPECT_EQ(refreshes.back().x1, 2);
        EXPECT_EQ(scene.core.log.getTotal(), 400);
        EXPECT_EQ(scene.core.liveShadeContexts, 0);
    }
}

TEST(NewGIRenderer, ScreenPositionsFollowTheImageToScreenMapping) {
    Scene scene(4, 2, 1);
    scene.core.frame.imageToScreen = {0.5f, 2.0f, 2, 1.0f, 3.0f, 3};
    // Pixel (x, y) is sampled at screen position (0.5 + 2x / 2, 1 + 3y / 3), which the
    // counting sampler answers as its colour.
    CountingFactory factory(3 * 4);
    NewGIRenderer renderer;
    renderer.setPathSamplerFactory(&factory);
    scene.render(renderer);
    const GIImageStore* store = renderer.getImageStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->cameraSum(1 * 4 + 2).r, 100 * 2.5f);
    EXPECT_EQ(store->cameraSum(1 * 4 + 2).g, 100 * 2.0f);
    EXPECT_EQ(scene.image.pixel(2, 1), Color(2.5f, 2.0f, 1.0f));
}

TEST(NewGIRenderer, ColourProcessingDecidesWhatTheImageShows) {
    struct Processor : ColorProcessor {
        Color process(const Color& value, double x, double y, int flags) override {
            return Color(float(x) + 100.0f * flags, float(y), value.b * 2.0f);
        }
    } processor;
    Scene scene(3, 2, 2);
    scene.core.sequence.colorProcessor = &processor;
    CountingFactory factory(3 * 2);
    NewGIRenderer renderer;
    renderer.setPathSamplerFactory(&factory);
    scene.render(renderer);
    EXPECT_EQ(scene.image.pixel(2, 1), Color(2.0f, 1.0f, 2.0f));
    EXPECT_EQ(scene.image.pixel(0, 1), Color(0.0f, 1.0f, 2.0f));
    // The store keeps the unprocessed sums.
    EXPECT_EQ(renderer.getImageStore()->cameraSum(2).b, 100.0f);
}

TEST(NewGIRenderer, ModesKeepOrDropTheStoreAndEachFrameStartsOver) {
    struct Case {
        int mode;
        bool kept;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(c.mode);
        Scene scene(8, 8);
        NewGIRenderer renderer;
        renderer.mode = c.mode;
        scene.render(renderer);
        EXPECT_EQ(renderer.getImageStore() != nullptr, c.kept);
        const auto refreshes = scene.image.refreshes();
        ASSERT_FALSE(refreshes.empty());
        EXPECT_EQ(refreshes.back().x1, 8);
        const int* state = scene.core.sequence.replacementImageState;
        EXPECT_TRUE(state[0] == 100 && state[1] == 0 && state[2] == 1 && state[3] == 1);
        // The standard sampler answers black.
        EXPECT_EQ(scene.image.pixel(7, 7), Color());
        EXPECT_EQ(scene.image.writeCount(), 6400 + 64);
        // A second frame starts over.
        renderer.renderFrame(&scene.core);
        EXPECT_EQ(scene.image.writeCount(), 2 * (6400 + 64));
    }
}

// On one thread the store ends exactly as if every sample had been added on its own the moment
// it was taken: replayed here sample by sample into a second store, with the worker's splats
// moved in every 1000 splats and every 1024 samples. The image ends with the replayed store's
// values, splats after a pixel's last sample included.
TEST(NewGIRenderer, OneThreadEndsAsIfEachSampleWereAddedAlone) {
    struct Taken {
        int pixel, index;
        Color colour;
        bool splat;
        float x, y;
        Color splatColour;
    };
    // Colours, splats and splat positions that change from sample to sample; every sample kept.
    class Varying : public GIPathSamplerFactory {
    public:
        std::unique_ptr<GIPathSampler> newSampler(GIWorker&) override { return std::make_unique<Sampler>(*this); }
        std::vector<Taken> taken;

    private:
        class Sampler : public GIPathSampler {
        public:
            explicit Sampler(Varying& f) : f(f) {}
            void startLightPath(GIWorker&) override {}
            Color samplePixel(GIWorker& worker, double sx, double sy, int index) override {
                const int n = int(f.taken.size());
                const Taken t{int(sy) * 8 + int(sx),
                              index,
                              Color(0.1f * float(n % 7), 0.37f / float(1 + n % 5), 1.3f),
                              n % 3 == 0,
                              float(n * 7 % 8) + 0.25f,
                              float(n * 5 % 8) + 0.75f,
                              Color(0.01f * float(n % 11), 0.3f, 0.07f)};
                if (t.splat) worker.splats.add(t.x, t.y, t.splatColour, 1.0f);
                f.taken.push_back(t);
                return t.colour;
            }
            void endLightPath(GIWorker&) override {}

        private:
            Varying& f;
        };
    } factory;
    Scene scene(8, 8, 1);
    NewGIRenderer renderer;
    renderer.mode = 3;
    renderer.setPathSamplerFactory(&factory);
    scene.render(renderer);
    ASSERT_EQ(factory.taken.size(), 6400u);

    auto replay = GIImageStore::create(scene.core.frame);
    std::vector<const Taken*> splats;
    auto moveSplats = [&] {
        for (const Taken* t : splats) replay->addSplat(t->x, t->y, t->splatColour, 1.0f);
        splats.clear();
    };
    std::vector<int> seen(64);
    for (size_t n = 0; n < factory.taken.size(); ++n) {
        const Taken& t = factory.taken[n];
        EXPECT_EQ(t.index, ++seen[t.pixel]) << n;  // the pixel's own sample number
        if (t.splat) {
            if (splats.size() >= 1000) moveSplats();
            splats.push_back(&t);
        }
        replay->addCameraSample(t.pixel, t.colour);
        if ((n + 1) % 1024 == 0) moveSplats();
    }
    moveSplats();

    const GIImageStore& store = *renderer.getImageStore();
    EXPECT_EQ(store.samplesTaken(), replay->samplesTaken());
    for (int i = 0; i < 64; ++i) {
        SCOPED_TRACE(i);
        const GICameraSum& own = store.cameraSum(i);
        const GICameraSum& ownReplayed = replay->cameraSum(i);
        EXPECT_EQ(own.count, ownReplayed.count);
        EXPECT_EQ(Color(own.r, own.g, own.b), Color(ownReplayed.r, ownReplayed.g, ownReplayed.b));
        const GILightSum& light = store.lightSum(i);
        const GILightSum& lightReplayed = replay->lightSum(i);
        EXPECT_EQ(Color(light.r, light.g, light.b), Color(lightReplayed.r, lightReplayed.g, lightReplayed.b));
        EXPECT_EQ(scene.image.pixel(i % 8, i / 8), replay->pixelValue(i));
    }
}

TEST(NewGIRenderer, LightsTableFollowsTheDefaultManager) {
    struct Light : LightInterface {
        PluginBase* getPlugin() override { return nullptr; }
        void getLightAt(Color&, QuilContext&, BRDFSampler&, int) override {}
    } a, b;
    Scene scene(2, 2);
    NewGIRenderer renderer;
    scene.render(renderer);
    EXPECT_EQ(renderer.getNumLights(), 0);
    scene.lights.addSceneLight(&a);
    scene.lights.addSceneLight(&b);
    renderer.renderFrame(&scene.core);
    ASSERT_EQ(renderer.getNumLights(), 2);
    EXPECT_EQ(renderer.getLight(0), &a);
    EXPECT_EQ(renderer.getLight(1), &b);
    // A manager of another kind gives none.
    NewGIRenderer other;
    scene.core.sequence.defaultLightManager = &renderer;
    other.renderFrame(&scene.core);
    EXPECT_EQ(other.getNumLights(), 0);
}

TEST(NewGIRenderer, SplatsReachTheStoreAndTheDisplayedValue) {
    Scene scene(8, 8, 2);
    scene.core.frame.region = {100, 50, 8, 8};
    CountingFactory factory(64);
    factory.splat = true;
    factory.splatX = 102.5f;
    factory.splatY = 53.25f;
    NewGIRenderer renderer;
    renderer.mode = 3;
    renderer.setPathSamplerFactory(&factory);
    scene.render(renderer);
    const GIImageStore* store = renderer.getImageStore();
    ASSERT_NE(store, nullptr);
    // Every sample's splat lands on pixel (2, 3) of the region, none is lost at the end.
    EXPECT_EQ(store->lightSum(3 * 8 + 2).r, 6400.0f);
    EXPECT_EQ(store->lightSum(3 * 8 + 2).weight, 6400.0f);
    EXPECT_EQ(store->lightSum(0).r, 0.0f);
}

// Each sample's red is its pixel's sample number (1 to 100) and each sample splats green 1 onto
// pixel (2, 3). The workers' batches reach the image in no set order and splats land after a
// pixel's last sample, yet every frame ends with each pixel's final value: red
// (1 + ... + 100) / 100 = 50.5, and at (2, 3) green 16^2 x 2pi (the splat scale with
// 2 tan(fov / 2) = 1, times one splat per sample taken).
TEST(NewGIRenderer, ImageEndsWithEachPixelsFinalValueOnSeveralThreads) {
    class Numbering : public GIPathSamplerFactory {
    public:
        std::unique_ptr<GIPathSampler> newSampler(GIWorker&) override { return std::make_unique<Sampler>(); }

    private:
        class Sampler : public GIPathSampler {
        public:
            void startLightPath(GIWorker&) override {}
            Color samplePixel(GIWorker& worker, double, double, int index) override {
                worker.splats.add(2.5f, 3.5f, Color(0.0f, 1.0f, 0.0f), 1.0f);
                return Color(float(index), 0.0f, 0.0f);
            }
            void endLightPath(GIWorker&) override {}
        };
    } factory;
    constexpr int side = 16;
    const float litGreen = 1608.4954f;
    for (int threads : {2, 4, 8}) {
        SCOPED_TRACE(threads);
        Scene scene(side, side, threads);
        scene.core.frame.fov = 2.0f * std::atan(0.5f);
        NewGIRenderer renderer;
        renderer.setPathSamplerFactory(&factory);
        for (int frame = 0; frame < 10; ++frame) {
            SCOPED_TRACE(frame);
            scene.image.resize(side, side);
            scene.render(renderer);
            int stale = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const Color c = scene.image.pixel(x, y);
                    const float green = x == 2 && y == 3 ? litGreen : 0.0f;
                    if (c.r != 50.5f || std::fabs(c.g - green) > 0.01f) ++stale;
                }
            ASSERT_EQ(stale, 0);
        }
    }
}

// Runs a job on threads of its own with an abort flag the test's sampler sets.
class AbortingThreads : public ThreadManager {
public:
    AbortingThreads() : ThreadManager(1) {}
    int runJob(int threadCount, MultiThreaded* job, ProgressCallback*, int value) override {
        lastValue = value;
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back([=] { job->run(&abortFlag, &doneCounter, t, threadCount); });
        for (std::thread& t : threads) t.join();
        return abortFlag;
    }
    int abortFlag = 0, doneCounter = 0, lastValue = 0;
};

TEST(NewGIRenderer, AbortStopsEachWorkerAfterItsUnit) {
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        Scene scene(64, 64, threads);
        AbortingThreads manager;
        scene.core.sequence.threadManager = &manager;
        CountingFactory factory(64 * 64);
        factory.abortAfter = 5000;
        factory.abortFlag = &manager.abortFlag;
        NewGIRenderer renderer;
        renderer.mode = 3;
        renderer.setPathSamplerFactory(&factory);
        scene.render(renderer);
        EXPECT_EQ(manager.lastValue, 1);
        // Units are one sample each: a worker that has not seen the flag finishes at most one.
        const long total = factory.total.load();
        EXPECT_GE(total, 5000);
        EXPECT_LE(total, 5000 + threads - 1);
        EXPECT_EQ(renderer.getImageStore()->samplesTaken(), uint64_t(total));
        // Units finished before the abort are counted; the aborted ones are not.
        EXPECT_LE(manager.doneCounter, total);
        EXPECT_GE(manager.doneCounter, total - threads);
        EXPECT_EQ(scene.core.liveShadeContexts, 0);
    }
}

// An aborted frame shows the final values of the pixels it sampled and leaves the others as
// they were, even where splats landed.
TEST(NewGIRenderer, AbortedFrameLeavesPixelsWithoutSamplesAsTheyWere) {
    Scene scene(64, 64, 2);
    const Color before(0.5f, 0.5f, 0.5f);
    scene.image.setRect(0, 0, 64, 64, before, Color());
    AbortingThreads manager;
    scene.core.sequence.threadManager = &manager;
    CountingFactory factory(64 * 64);
    factory.abortAfter = 1000;
    factory.abortFlag = &manager.abortFlag;
    factory.splat = true;
    factory.splatX = 60.5f;
    factory.splatY = 60.5f;
    NewGIRenderer renderer;
    renderer.setPathSamplerFactory(&factory);
    scene.render(renderer);
    // Samples 0 to 999 at least, one per pixel of the first rows.
    const long total = factory.total.load();
    ASSERT_LT(total, 64 * 62);
    EXPECT_EQ(scene.image.pixel(3, 2), Color(3.0f, 2.0f, 1.0f));
    EXPECT_EQ(scene.image.pixel(60, 60), before);
    EXPECT_EQ(scene.image.pixel(63, 63), before);
    // The test's write, one per sample and one final value per sampled pixel.
    EXPECT_EQ(scene.image.writeCount(), 1 + 2 * total);
}

}  // namespace
