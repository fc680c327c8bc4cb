// The renderer's bidirectional sampler end to end on the stand-in box scene: the image after a
// frame's 100 passes against an independent forward path tracer over the same scene, the three
// modes, one-thread determinism and the numbering of light subpaths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "gi/engine/NewGIRenderer.h"
#include "gi/engine/tests/GIForwardTracer.h"
#include "qutils/ImageOutput.h"
#include "qutils/LightManager.h"
#include "qutils/PathSampling.h"
#include "qutils/SceneHost.h"
#include "qutils/StandInBoxScene.h"

namespace {

using namespace QUtils;
using GIPathFakes::GIForwardTracer;

// The box scene on a stand-in renderer, rendered by a NewGIRenderer in the given mode.
struct BoxRender {
    BoxRender(int size, int threads, bool withLight = true) : paths(threads) {
        core.setThreadCount(threads);
        image.resize(size, size);
        core.sequence.outputImage = &image;
        core.sequence.defaultLightManager = &lights;
        core.sequence.pathSampling = &paths;
        lights.offersPhotonManager = 1;
        scene.attach(core, withLight ? &lights : nullptr, size, size);
    }

    // The store's pixel values after one frame (the renderer keeps its store in modes 1 and 3).
    std::vector<Color> render(int mode) {
        NewGIRenderer renderer;
        renderer.mode = mode;
        renderer.beginRender(&core);
        renderer.renderFrame(&core);
        renderer.endRender(&core);
        std::vector<Color> pixels;
        const GIImageStore* store = renderer.getImageStore();
        for (int i = 0; store && i < store->pixelCount(); i++) pixels.push_back(store->pixelValue(i));
        return pixels;
    }

    StandInRenderer core;
    StandInImageBuffer image;
    DefaultGlobalLightManager lights;
    PathSamplingSource paths;
    StandInBoxScene scene;
};

Color blockOf(const std::vector<Color>& pixels, int width, int x0, int y0, int x1, int y1) {
    Color sum;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) sum += pixels[y * width + x];
    return sum / float((x1 - x0) * (y1 - y0));
}

// 16 x 16 pixels of 100 samples compared by quadrant (6400 samples of the renderer, 128000 of the
// reference in each): every quadrant's channels agree within 8% and the image's mean within 3%.
// The largest deviations seen are 4.5% (the quadrant that sees most of the emitter, whose
// coverage the pixel jitter estimates) and 1.2%. Beside the noise, a camera subpath's
// termination number depends only on the pixel's sample index, so over a frame's 100 passes long
// camera paths survive in steps of 1/100, which brightens light that came over many bounces by
// up to a few percent. One thread, so the renderer's numbers are the same on every run.
TEST(GIPathRender, BoxSceneAgreesWithAForwardPathTracer) {
    constexpr int size = 16, block = 8;
    BoxRender box(size, 1);
    const std::vector<Color> pixels = box.render(3);
    ASSERT_EQ(int(pixels.size()), size * size);
    GIForwardTracer reference(box.scene, box.core.frame);
    Color gotTotal, wantTotal;
    for (int by = 0; by < size; by += block)
        for (int bx = 0; bx < size; bx += block) {
            const Color got = blockOf(pixels, size, bx, by, bx + block, by + block);
            const Color want = reference.blockMean(bx, by, bx + block, by + block, 2000);
            for (int c = 0; c < 3; c++) EXPECT_NEAR(got[c], want[c], 0.08f * want[c]) << bx << ", " << by << " channel " << c;
            gotTotal += got;
            wantTotal += want;
        }
    for (int c = 0; c < 3; c++) EXPECT_NEAR(gotTotal[c], wantTotal[c], 0.03f * wantTotal[c]) << "channel " << c;
}

TEST(GIPathRender, ModesOneTwoAndThreeRenderTheBox) {
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        BoxRender box(2, 2);
        box.render(mode);
        // The image buffer holds every mode's result (mode 2 drops its store).
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 2; x++) {
                const Color c = box.image.pixel(x, y);
                for (int k = 0; k < 3; k++) EXPECT_TRUE(std::isfinite(c[k]));
                EXPECT_GT(c.r + c.g + c.b, 0.0f);
            }
    }
}

TEST(GIPathRender, OneThreadRendersTheSameImageTwice) {
    BoxRender box(8, 1);
    const std::vector<Color> first = box.render(3);
    const std::vector<Color> second = box.render(3);
    ASSERT_EQ(first.size(), 64u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(box.paths.outstanding(), 0);
    EXPECT_EQ(box.core.liveShadeContexts, 0);
}

// The box's emitter, noting the number of every light subpath it starts (the index of the
// subpath's path record).
class NumberingEmitter final : public StandInRectEmitter {
public:
    explicit NumberingEmitter(const StandInRectEmitter& e) : StandInRectEmitter(e.corner, e.e1, e.e2, e.radiance) {}
    int emitPhoton(QuilContext& sc, float scale) override {
        {
            std::lock_guard<std::mutex> hold(lock);
            numbers.push_back(sc.pathRecord ? sc.pathRecord->index : 0u);
        }
        return StandInRectEmitter::emitPhoton(sc, scale);
    }
    std::vector<uint32_t> takeNumbers() {
        std::vector<uint32_t> taken;
        taken.swap(numbers);
        return taken;
    }

private:
    std::mutex lock;
    std::vector<uint32_t> numbers;
};

// A frame numbers its light subpaths from 1, each number once: on one thread in the order the
// samples are taken, in every frame alike, and on several threads without a number shared.
TEST(GIPathRender, LightSubpathsOfAFrameAreNumberedOnceEachFromOne) {
    constexpr uint32_t samples = 2 * 2 * NewGIRenderer::passes;
    std::vector<uint32_t> inOrder(samples);
    for (uint32_t k = 0; k < samples; k++) inOrder[k] = k + 1;
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        BoxRender box(2, threads, false);
        NumberingEmitter emitter(box.scene.emitter);
        box.lights.addSceneLight(&emitter);
        for (int frame = 0; frame < 2; frame++) {
            box.render(3);
            std::vector<uint32_t> numbers = emitter.takeNumbers();
            ASSERT_EQ(numbers.size(), size_t(samples));
            if (threads == 1) {
                EXPECT_EQ(numbers, inOrder);
                continue;
            }
            std::sort(numbers.begin(), numbers.end());
            EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
            EXPECT_GE(numbers.front(), 1u);
        }
    }
}

TEST(GIPathRender, WithoutLightsEveryPixelIsBlackEvenWhereEmitterOrEnvironmentShow) {
    BoxRender box(8, 1, false);
    for (const Color& c : box.render(3)) EXPECT_EQ(c, Color());

    // No walls: every camera ray leaves the scene toward a white environment.
    BoxRender open(4, 1, false);
    open.core.collector.clearTriangles();
    open.core.environmentScript = [](const Vector&) { return Color(1.0f, 1.0f, 1.0f); };
    for (const Color& c : open.render(3)) EXPECT_EQ(c, Color());

    // With the light (whose surface is gone too) the environment shows with weight 1, and light
    // subpaths, whose first ray escapes, splat nothing.
    BoxRender lit(4, 1);
    lit.core.collector.clearTriangles();
    lit.core.environmentScript = [](const Vector&) { return Color(1.0f, 1.0f, 1.0f); };
    for (const Color& c : lit.render(3)) EXPECT_EQ(c, Color(1.0f, 1.0f, 1.0f));
}

}  // namespace
