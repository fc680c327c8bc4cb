#include "gi/engine/GIImageWorker.h"

#include "gi/engine/GIPathSampler.h"
#include "gi/engine/NewGIRenderer.h"
#include "gi/engine/SampleBatch.h"
#include "gi/engine/SplatBuffer.h"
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

bool aborted(const int* abortFlag) { return __atomic_load_n(abortFlag, __ATOMIC_RELAXED) != 0; }

// Checked after every unit and every 1024 samples, when the worker's samples and splats also
// go into the store (unless the lock is busy and they can wait for a later check).
constexpr int samplesPerCheck = 1024;
static_assert(SampleBatch::capacity >= 2 * samplesPerCheck, "a worker's samples can wait for the next check");

// A busy accumulation lock is waited for only when the batch has no room for the samples of
// another check interval; otherwise the worker renders on and flushes at a later check.
void flushAtCheck(GIWorker& worker) {
    if (worker.samples.roomFor(samplesPerCheck))
        worker.splats.tryFlush();
    else
        worker.splats.flush();
}

// Units a worker claims at once. The 32-bit work counter passes the unit count by at most this
// many per worker, far below its range (fewer than 2^30 units).
constexpr uint32_t unitsPerClaim = 64;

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
    void renderSample(GIPathSampler& sampler, GIWorker& worker, uint64_t sample);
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
    // Finished units not yet added to the shared counter: the counter only feeds the progress
    // display, so it is brought up to date at each check rather than written per unit by every
    // worker.
    int unitsDone = 0;
    void reportUnitsDone() {
        if (unitsDone) __atomic_add_fetch(doneCounter, unitsDone, __ATOMIC_RELAXED);
        unitsDone = 0;
    }
    // The next unit of the worker's claimed run; a run of unitsPerClaim consecutive units is
    // claimed with one increment of the shared counter, which every worker would otherwise
    // write once per sample.
    uint64_t nextUnit() {
        if (claimed == claimEnd) {
            claimed = r.workCounter.fetch_add(unitsPerClaim);
            claimEnd = claimed + unitsPerClaim;
        }
        return claimed++;
    }
    uint64_t claimed = 0, claimEnd = 0;
};

void GIImageWorker::run() {
    QuilContext* context = r.renderer->newShadeContext(thread);
    GIWorker worker(r, thread, context, store, r.accumulationLock, r.image, r.colorProcessor);
    const uint64_t pixels = uint64_t(store.pixelCount());
    const GIWorkDivision division = divideWork(pixels * NewGIRenderer::passes);
    GIPathSamplerFactory& factory = r.samplerFactory ? *r.samplerFactory : GIPathSamplerFactory::standard();
    if (std::unique_ptr<GIPathSampler> sampler = factory.newSampler(worker)) {
        for (;;) {
            const uint64_t unit = nextUnit();
            if (unit >= division.units) break;
            if (!renderUnit(*sampler, worker, unit * division.block, division.block) || aborted(abortFlag)) break;
            ++unitsDone;
        }
    }
    reportUnitsDone();
    worker.splats.flush();
    r.lockWaitNs.fetch_add(worker.splats.waitedNs(), std::memory_order_relaxed);
    r.renderer->releaseShadeContext(context);
}

bool GIImageWorker::renderUnit(GIPathSampler& sampler, GIWorker& worker, uint64_t first, uint64_t block) {
    for (uint64_t s = first; s < first + block; ++s) {
        renderSample(sampler, worker, s);
        if (++samplesTaken % samplesPerCheck == 0) {
            reportUnitsDone();
            flushAtCheck(worker);
            if (thread == 0) refreshImage();
            if (aborted(abortFlag)) return false;
        }
    }
    return true;
}

// Sample s is of pixel s mod P in pass s div P. The pixel's earlier samples are those of the
// earlier passes, so this one is the pixel's sample number pass + 1 (counted without asking the
// store, whose sums the worker's batch reaches later).
void GIImageWorker::renderSample(GIPathSampler& sampler, GIWorker& worker, uint64_t sample) {
    const uint64_t pixels = uint64_t(store.pixelCount());
    const int pixel = int(sample % pixels);
    const int pass = int(sample / pixels);
    const int x = pixel % width, y = pixel / width;
    const QuilFrameData::ImageToScreen& map = r.frame->imageToScreen;
    const double sx = map.offsetX + map.scaleX * float(x) / float(map.divisorX);
    const double sy = map.offsetY + map.scaleY * float(y) / float(map.divisorY);
    sampler.startLightPath(worker);
    const Color c = sampler.samplePixel(worker, sx, sy, pass + 1);
    sampler.endLightPath(worker);
    worker.samples.add(pixel, c);
}

int MyRenderingThreadProc::run(int* abortFlag, int* doneCounter, int threadIndex, int) {
    GIImageWorker(renderer, threadIndex, abortFlag, doneCounter).run();
    return 0;
}

}  // namespace QUtils
