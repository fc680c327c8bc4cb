#include "gi/engine/GIImageWorker.h"

#include "gi/engine/GIPathSampler.h"
#include "gi/engine/NewGIRenderer.h"
#include "gi/engine/SplatBuffer.h"
#include "platform/os/CriticalSection.h"
#include "qutils/ImageOutput.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

GIWorkDivision divideWork(uint64_t samples) {
    GIWorkDivision division{samples, 1};
    while (division.units >= (1ull << 30)) {
        division.block *= 2;
        division.units >>= 1;
    }
    return division;
}

namespace {

// Checked after every unit and every 1024 samples.
bool aborted(const int* abortFlag) { return __atomic_load_n(abortFlag, __ATOMIC_RELAXED) != 0; }

constexpr uint64_t samplesPerCheck = 1024;

}  // namespace

// The worker of one render thread (a friend of the renderer: it reads the frame's state and
// shares the work counter, the store and its lock).
class GIImageWorker {
public:
    GIImageWorker(NewGIRenderer& renderer, int threadIndex, int* abortFlag, int* doneCounter)
        : r(renderer), thread(threadIndex), abortFlag(abortFlag), doneCounter(doneCounter),
          store(*renderer.store), width(store.width()), height(store.height()) {}

    void run();

private:
    // Samples of one unit; false when the worker must stop.
    bool renderUnit(GIPathSampler& sampler, GIWorker& worker, uint64_t first, uint64_t block);
    void renderSample(GIPathSampler& sampler, GIWorker& worker, int pixel);
    void refreshImage() {
        if (r.image) r.image->refresh(0, 0, width, height);
    }

    NewGIRenderer& r;
    const int thread;
    int* const abortFlag;
    int* const doneCounter;
    GIImageStore& store;
    const int width, height;
    uint64_t samplesTaken = 0;
    uint64_t lockWaitNs = 0;
};

void GIImageWorker::run() {
    QuilContext* context = r.renderer->newShadeContext(thread);
    GIWorker worker(r, thread, context, store, r.accumulationLock);
    const uint64_t pixels = uint64_t(store.pixelCount());
    const GIWorkDivision division = divideWork(pixels * NewGIRenderer::passes);
    GIPathSamplerFactory& factory = r.samplerFactory ? *r.samplerFactory : GIPathSamplerFactory::standard();
    if (std::unique_ptr<GIPathSampler> sampler = factory.newSampler(worker)) {
        for (;;) {
            const uint64_t unit = r.workCounter.fetch_add(1);
            if (unit >= division.units) break;
            if (!renderUnit(*sampler, worker, unit * division.block, division.block) || aborted(abortFlag)) break;
            __atomic_add_fetch(doneCounter, 1, __ATOMIC_RELAXED);
        }
    }
    worker.splats.flush();
    r.lockWaitNs.fetch_add(lockWaitNs + worker.splats.waitedNs(), std::memory_order_relaxed);
    r.renderer->releaseShadeContext(context);
}

bool GIImageWorker::renderUnit(GIPathSampler& sampler, GIWorker& worker, uint64_t first, uint64_t block) {
    const uint64_t pixels = uint64_t(store.pixelCount());
    for (uint64_t s = first; s < first + block; ++s) {
        renderSample(sampler, worker, int(s % pixels));
        if (++samplesTaken % samplesPerCheck == 0) {
            worker.splats.flush();
            if (thread == 0) refreshImage();
            if (aborted(abortFlag)) return false;
        }
    }
    return true;
}

void GIImageWorker::renderSample(GIPathSampler& sampler, GIWorker& worker, int pixel) {
    const int x = pixel % width, y = pixel / width;
    const QuilFrameData::ImageToScreen& map = r.frame->imageToScreen;
    const double sx = map.offsetX + map.scaleX * float(x) / float(map.divisorX);
    const double sy = map.offsetY + map.scaleY * float(y) / float(map.divisorY);
    sampler.startLightPath(worker);
    const Color c = sampler.samplePixel(worker, sx, sy, store.sampleCount(pixel) + 1);
    sampler.endLightPath(worker);
    enterAccumulation(r.accumulationLock, lockWaitNs);
    Color value = store.addCameraSample(pixel, c);
    r.accumulationLock.leave();
    if (r.colorProcessor) value = r.colorProcessor->process(value, x, y, 0);
    if (r.image) r.image->setRect(x, y, x + 1, y + 1, value, Color(0.0f, 0.0f, 0.0f));
}

int MyRenderingThreadProc::run(int* abortFlag, int* doneCounter, int threadIndex, int) {
    GIImageWorker(renderer, threadIndex, abortFlag, doneCounter).run();
    return 0;
}

}  // namespace QUtils
