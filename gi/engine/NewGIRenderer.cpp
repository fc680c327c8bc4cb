#include "gi/engine/NewGIRenderer.h"

#include <cstdint>
#include <cstdio>

#include "framework/light/LightInterfaces.h"
#include "gi/engine/GIImageDisplay.h"
#include "gi/engine/GIImageWorker.h"
#include "gi/engine/GISampleTables.h"
#include "qutils/ImageOutput.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"
#include "qutils/ThreadManager.h"

namespace QUtils {

NewGIRenderer::NewGIRenderer() = default;

NewGIRenderer::~NewGIRenderer() = default;

void NewGIRenderer::beginRender(QuilRenderer*) { GISampleTables::build(); }

void NewGIRenderer::renderFrame(QuilRenderer* core) {
    if (!core || !core->getSequenceData() || !core->getFrameData()) return;
    renderer = core;
    sequence = core->getSequenceData();
    frame = core->getFrameData();
    defaultManager = sequence->defaultLightManager;
    image = sequence->outputImage;
    colorProcessor = sequence->colorProcessor;
    progress = sequence->progress;

    // Workers write camera sums and read the lights in every mode, so every mode gets both.
    store = GIImageStore::create(*frame);
    if (!store && progress)
        progress->error("GI engine: no memory for the image store of a %d x %d region", frame->region.width,
                        frame->region.height);
    collectLights();
    if (mode == 2 || mode == 3) warnWithoutPhotonManager();

    const int threads = core->getNumRenderThreads() > 0 ? core->getNumRenderThreads() : 1;
    ThreadManager* manager = sequence->threadManager;
    const bool rendering = store && manager;
    if (sequence->renderStartHook) sequence->renderStartHook->renderStarting();
    workCounter.store(0);
    lightPaths.store(0);
    lockWaitNs.store(0);
    sequence->replacementImageState[0] = 100;
    sequence->replacementImageState[1] = 0;
    sequence->replacementImageState[2] = 1;
    sequence->replacementImageState[3] = 1;
    if (rendering) renderImage(*manager, threads);
    if (mode == 2) store.reset();
}

// The frame closes here rather than in a worker: the thread manager may run fewer workers than
// render threads, so no worker can wait for the others, while runJob returns once all are done.
// Only then does every pixel's value stand still, so the final values are written here.
void NewGIRenderer::renderImage(ThreadManager& manager, int threads) {
    if (progress) {
        progress->setTotal(int(divideWork(uint64_t(store->pixelCount()) * passes).units));
        progress->setText("Rendering image");
        progress->startPhase();
    }
    MyRenderingThreadProc job(*this);
    manager.runJob(threads, &job, progress, 1);
    GIImageDisplay(store->width(), image, colorProcessor).showFinalValues(*store);
    if (image) image->refresh(0, 0, store->width(), store->height());
    if (progress) progress->endPhase();
}

void NewGIRenderer::collectLights() {
    lights.setCount(0);
    auto* manager = dynamic_cast<DefaultGlobalLightManager*>(defaultManager);
    if (!manager) return;
    const int count = manager->getNumSceneLights();
    for (int i = 0; i < count; ++i) lights.append(manager->getSceneLight(i));
}

void NewGIRenderer::warnWithoutPhotonManager() {
    if (PluginBase::getInterface(defaultManager, PhotonLightManager::ID)) return;
    std::fputs("Warning: Cannot obtain a photon light manager, the rendering will fail!\n", stdout);
    std::fflush(stdout);
}

}  // namespace QUtils
