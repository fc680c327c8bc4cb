// The GI engine's renderer: the global light manager that the NewGI settings plug-in installs
// in the sequence data. The core asks it to render each frame; it prepares the frame (image
// store, the scene's lights), runs one image worker per render thread on the core's thread
// manager and cleans up when all of them have returned. The workers write their samples into
// the core's image buffer as they go (a batch at a check every 1024 samples, or at a later one
// while another worker holds the store), so the image refines while the frame renders.
//
// Modes (set by the plug-in from the core's GI-mode record): 1, 2 or 3. Every mode gets a full
// image store and the lights table; modes 2 and 3 also look for the core's photon light
// manager. Once every worker has returned, every pixel with samples is shown at its final value
// in the store, the image is refreshed and the progress ended; mode 2 then drops the store,
// modes 1 and 3 keep it until the next frame.
#pragma once

#include <atomic>
#include <memory>

#include "framework/plugin/Table.h"
#include "gi/engine/GIImageStore.h"
#include "platform/os/CriticalSection.h"
#include "qutils/LightManager.h"

namespace QUtils {

class ColorProcessor;
class GIPathSamplerFactory;
class ImageBuffer;
class LightInterface;
class ProgressCallback;
class QuilFrameData;
class ThreadManager;

class NewGIRenderer : public QuilGlobalLightManager {
public:
    static constexpr int passes = 100;     // image passes per frame
    static constexpr int maxDepth = 8;     // a subpath has at most maxDepth + 1 vertices
    static constexpr bool weightEnvironmentHits = true;
    static constexpr float contributionThreshold = 0.0f;

    NewGIRenderer();
    ~NewGIRenderer() override;
    NewGIRenderer(const NewGIRenderer&) = delete;
    NewGIRenderer& operator=(const NewGIRenderer&) = delete;

    void beginRender(QuilRenderer* renderer) override;
    void renderFrame(QuilRenderer* renderer) override;
    Color eval(QuilContext&, BRDFSampler&) override { return Color(); }
    Color getDiffuseLighting(QuilContext&) override { return Color(1.0f / 255.0f, 1.0f / 255.0f, 1.0f / 255.0f); }
    int weightsLightSamples(const QuilContext&) override { return 0; }
    Color getLightMultiplier(const QuilContext&) override { return Color(1.0f, 1.0f, 1.0f); }

    int mode = 1;

    // The path samplers of the workers (null: the standard factory). Borrowed.
    void setPathSamplerFactory(GIPathSamplerFactory* factory) { samplerFactory = factory; }

    // What the workers and their samplers read during a frame.
    QuilRenderer* getRenderer() const { return renderer; }
    QuilSequenceData* getSequenceData() const { return sequence; }
    QuilFrameData* getFrameData() const { return frame; }
    int getNumLights() const { return lights.count(); }
    LightInterface* getLight(int index) const { return lights[index]; }
    // The number of the frame's next light subpath (from 1). The count restarts with every
    // frame, so that a frame rendered twice on one thread gives the same image.
    uint32_t nextLightPathNumber() { return lightPaths.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Seconds the frame's workers spent waiting for the accumulation lock (adding samples and
    // flushing splats), summed over the workers.
    double getAccumulationWaitSeconds() const { return double(lockWaitNs.load()) * 1e-9; }
    // The frame's store; after a frame, the store mode 1 or 3 kept (null once mode 2 dropped it).
    GIImageStore* getImageStore() const { return store.get(); }

private:
    friend class GIImageWorker;

    void collectLights();
    void warnWithoutPhotonManager();
    void renderImage(ThreadManager& manager, int threads);

    QuilRenderer* renderer = nullptr;
    QuilSequenceData* sequence = nullptr;
    QuilFrameData* frame = nullptr;
    QuilGlobalLightManager* defaultManager = nullptr;
    ImageBuffer* image = nullptr;
    ColorProcessor* colorProcessor = nullptr;
    ProgressCallback* progress = nullptr;
    GIPathSamplerFactory* samplerFactory = nullptr;

    std::atomic<uint32_t> workCounter{0};
    std::atomic<uint32_t> lightPaths{0};
    std::atomic<uint64_t> lockWaitNs{0};
    os::CriticalSection accumulationLock{2000};
    std::unique_ptr<GIImageStore> store;
    Table<LightInterface*> lights{100};
};

}  // namespace QUtils
