// Where a GI image worker takes its path samples. Every pixel sample is one bidirectional path
// sample: a light subpath, then the pixel's camera subpath connected with it, then the light
// subpath's release. The worker makes one sampler when it starts and deletes it when it ends,
// so a sampler holds the worker's path buffers (subpath vertices, connection matrices) and
// allocates nothing per sample.
//
// The renderer makes its samplers through its GIPathSamplerFactory (tests and benchmarks set
// their own); without one set it uses the standard factory, whose sampler is the renderer's
// bidirectional one: a light subpath from a light chosen through the sample tables, a camera
// subpath through the jittered pixel, and their connections (mode 1 averages 200 camera
// subpaths per pixel sample over one light subpath).
#pragma once

#include <memory>

#include "gi/engine/GIImageStore.h"
#include "gi/engine/GIRandom.h"
#include "gi/engine/SampleBatch.h"
#include "gi/engine/SplatBuffer.h"
#include "qutils/Types.h"

namespace QUtils {

class NewGIRenderer;
class QuilContext;

// What one worker owns and hands to its sampler.
struct GIWorker {
    GIWorker(NewGIRenderer& renderer, int threadIndex, QuilContext* cameraContext, GIImageStore& store,
             os::CriticalSection& lock, ImageBuffer* image, ColorProcessor* processor)
        : renderer(renderer), threadIndex(threadIndex), cameraContext(cameraContext), random(threadIndex * 123 + 1),
          samples(store.width(), image, processor), splats(store, lock, &samples) {}

    NewGIRenderer& renderer;
    int threadIndex;
    // The worker's own shading context, which starts every camera subpath (null when the core
    // gave none).
    QuilContext* cameraContext;
    GIRandom random;
    // The worker's finished pixel samples, which reach the store with its splats.
    SampleBatch samples;
    // Light-tracing contributions that land on other pixels go here, at their image position.
    SplatBuffer splats;
};

class GIPathSampler {
public:
    virtual ~GIPathSampler() = default;
    // Builds the light subpath of the next pixel sample.
    virtual void startLightPath(GIWorker& worker) = 0;
    // The pixel sample at screen position (sx, sy), numbered pixelSampleIndex within its pixel
    // (from 1): the camera subpath, its connections with the light subpath and their weights.
    // Answers the sample's colour for the pixel.
    virtual Color samplePixel(GIWorker& worker, double sx, double sy, int pixelSampleIndex) = 0;
    // Releases the light subpath.
    virtual void endLightPath(GIWorker& worker) = 0;
};

class GIPathSamplerFactory {
public:
    virtual ~GIPathSamplerFactory() = default;
    // The sampler of a worker that starts (null: the worker renders nothing).
    virtual std::unique_ptr<GIPathSampler> newSampler(GIWorker& worker) = 0;

    static GIPathSamplerFactory& standard();
};

}  // namespace QUtils
