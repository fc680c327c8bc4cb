/*
 * Turns each pixel sample into a colour by joining a camera subpath to a light subpath that stays
 * alive from startLightPath to endLightPath. samplePixel reads the light subpath's vertices and
 * the motion time of its start context, so it must run between those two calls. With no context,
 * light or camera ray there is nothing to join, and the sample is black. Contributions to other
 * pixels bypass the returned colour and go into the worker's splats.
 */
#include "gi/engine/GIPathSampler.h"

#include <algorithm>
#include <cmath>

#include "framework/light/LightInterfaces.h"
#include "gi/engine/GIConnection.h"
#include "gi/engine/GISampleTables.h"
#include "gi/engine/GISubpath.h"
#include "gi/engine/NewGIRenderer.h"
#include "qutils/PathSampling.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

namespace {

// Ray flags and modes of the contexts that start the two subpaths (the core's words).
constexpr int lightRayFlags = 0x4000001, lightClearMode = 3;
constexpr int cameraRayFlags = 0x4010001, cameraClearMode = 0x18033;
// Kind of the path records the subpaths draw from.
constexpr int recordKind = 2;
// Dimension of the sample tables that chooses the emitting light.
constexpr uint32_t lightChoiceDimension = 798;
// Mode 1 averages this many camera subpaths per pixel sample.
constexpr int modeOneCameraPaths = 200;

// The renderer's bidirectional path sampler: per pixel sample a light subpath from a light
// chosen through the sample tables, and a camera subpath through the jittered pixel, joined
// by the connections. The worker's buffers (both subpaths, the connection matrices and the
// context that starts light subpaths) are made once, with the sampler.
class BidirectionalSampler final : public GIPathSampler {
public:
    explicit BidirectionalSampler(GIWorker& worker);
    ~BidirectionalSampler() override;
    void startLightPath(GIWorker& worker) override;
    Color samplePixel(GIWorker& worker, double sx, double sy, int pixelSampleIndex) override;
    void endLightPath(GIWorker& worker) override;

private:
    // splatScale is passed on to the connection setup for the splats; averaging the returned
    // colour is left to the caller.
    Color cameraSample(GIWorker& worker, double sx, double sy, int pixelSampleIndex, float splatScale);
    PathVertex* takeRecord(int thread) { return paths ? paths->getRecord(thread, recordKind) : nullptr; }
    void giveBack(PathVertex* record) {
        if (paths) paths->handBack(record);
    }

    NewGIRenderer& renderer;
    QuilRenderer* core;
    // Must stay declared before paths, whose initialiser reads it: members are initialised in
    // declaration order.
    QuilSequenceData* sequence;
    QuilFrameData* frame;
    PathSamplingSource* paths;
    QuilContext* lightStart = nullptr;
    // Held from startLightPath to endLightPath, because lightStart is cleared with it; null
    // between samples.
    PathVertex* lightRecord = nullptr;
    GISubpath light, camera;
    GIConnectionMatrices matrices;
};

BidirectionalSampler::BidirectionalSampler(GIWorker& worker)
    : renderer(worker.renderer), core(worker.renderer.getRenderer()), sequence(worker.renderer.getSequenceData()),
      frame(worker.renderer.getFrameData()), paths(sequence ? sequence->pathSampling : nullptr) {
    GISampleTables::build();
    if (core) lightStart = core->newShadeContext(worker.threadIndex);
}

BidirectionalSampler::~BidirectionalSampler() {
    if (core && lightStart) core->releaseShadeContext(lightStart);
}

void BidirectionalSampler::startLightPath(GIWorker& worker) {
    // Emptied before any early return, so that cameraSample finds length 0 instead of the previous
    // sample's vertices.
    light.length = 0;
    light.result = 1;
    light.light = nullptr;
    light.startContext = lightStart;
    if (!lightStart) return;
    lightRecord = takeRecord(worker.threadIndex);
    if (lightRecord) {
        lightRecord->stream = 1;
        const uint32_t number = renderer.nextLightPathNumber();
        lightRecord->reset(0);
        lightRecord->budget = 1;
        lightRecord->index = number;
    }
    lightStart->clear(lightRayFlags, lightClearMode, lightRecord);
    const int lights = renderer.getNumLights();
    if (lights > 0) {
        // For stream 1, index 5 and dimension 798, value() forms k = 5 + 256 + 817152 = 817413 and
        // combines table entries 30981 (low half) and 12 (high half).
        const double u = lightRecord ? GISampleTables::value(uint32_t(lightRecord->stream), lightRecord->index,
                                                             lightChoiceDimension)
                                     : 0.0;
        // With 4 lights, u = 0.7 gives int(2.8) = 2; the min keeps the index in range whatever the
        // rounding.
        light.light = renderer.getLight(std::min(int(u * lights), lights - 1));
        if (light.light) {
            light.light->emitPhoton(*lightStart, 1.0f);
            // Each of the lights is chosen with probability 1/lights, so the power is divided by
            // that: with 4 lights it is multiplied by 4.
            lightStart->photonPower *= float(lights);
        }
    }
    // The vertex buffer is reused, so a fresh vertex clears the flags and context pointers of the
    // last path.
    GIPathVertex& v = light.vertices[0];
    v = GIPathVertex();
    v.position = lightStart->rayOrigin.toVector();
    v.direction = lightStart->rayDir;
    v.normal = lightStart->originNormal;
    v.colour = lightStart->photonPower;
    v.areaDensity = lightStart->emissionWeight;
    v.directionDensity = lightStart->emissionSolidAngle;
    // Converts the density from solid angle to projected solid angle: 0.5 at cosine 0.5 becomes 1.
    // Grazing or backward directions get 0, and a vertex without a normal keeps its value.
    if (!isZeroVector(v.normal)) {
        const float c = dot(v.direction, v.normal);
        v.directionDensity = c < 1e-6f ? 0.0f : v.directionDensity / c;
    }
    if (!light.light) return;
    light.length = 1;
    // The flag makes distancePosition() step far back along the direction and pathDensities leave
    // out the squared-distance division.
    if (light.light->getFlags() & GI_LIGHT_INFINITE) v.flags |= GI_VERTEX_AT_INFINITY;
    const GIExtension how{core, worker.random, true, std::min(NewGIRenderer::maxDepth, GISubpath::capacity - 1),
                          nullptr};
    light.result = extendSubpath(light, *lightStart, how);
}

Color BidirectionalSampler::samplePixel(GIWorker& worker, double sx, double sy, int pixelSampleIndex) {
    if (renderer.mode != 1) return cameraSample(worker, sx, sy, pixelSampleIndex, 1.0f);
    Color sum;
    // All 200 camera subpaths meet the same light subpath and differ by their random draws. Each
    // splats at 1/200, matching the division of the summed colour below.
    for (int k = 0; k < modeOneCameraPaths; k++)
        sum += cameraSample(worker, sx, sy, pixelSampleIndex, 1.0f / modeOneCameraPaths);
    return sum / float(modeOneCameraPaths);
}

Color BidirectionalSampler::cameraSample(GIWorker& worker, double sx, double sy, int pixelSampleIndex,
                                         float splatScale) {
    QuilContext* start = worker.cameraContext;
    if (!start || !frame || !sequence) return Color();
    PathVertex* record = takeRecord(worker.threadIndex);
    if (record) {
        record->setPixel(int(std::floor(sx)), int(std::floor(sy)));
        record->reset(0);
        record->budget = 10000;
        record->index = uint32_t(pixelSampleIndex);
    }
    start->clear(cameraRayFlags, cameraClearMode, record);
    // Separate declarators are evaluated left to right, so u1 takes the first draw; as arguments
    // of one call the order would be unspecified.
    const float u1 = worker.random.draw(), u2 = worker.random.draw();
    const QuilFrameData::ImageToScreen& map = frame->imageToScreen;
    // With offset -1, scale 2 and divisor 100, sx = 25 and u1 = 0.5 give x = -1 + 2 * 25.5 / 100 =
    // -0.49.
    const double x = map.offsetX + map.scaleX * float(float(sx) + u1) / float(map.divisorX);
    const double y = map.offsetY + map.scaleY * float(float(sy) + u2) / float(map.divisorY);
    const float lensU = start->getDMCValue(), lensV = start->getDMCValue();
    // Both subpaths must see the scene at the same moment, so the camera ray takes the light
    // subpath's time.
    const double time = lightStart ? lightStart->motionTime : 0.0;
    Color result;
    if (sequence->cameraRays.setRay(*start, x, y, lensU, lensV, time) && light.length > 0 && light.result != 0) {
        GIPathVertex& v = camera.vertices[0];
        v = GIPathVertex();
        v.position = start->rayOrigin.toVector();
        v.direction = start->rayDir;
        v.colour = Color(1.0f, 1.0f, 1.0f);
        v.areaDensity = start->emissionWeight;
        v.directionDensity = start->emissionSolidAngle;
        camera.length = 1;
        camera.startContext = start;
        const GIExtension how{core, worker.random, false, std::min(GISubpath::capacity - 1, NewGIRenderer::maxDepth),
                              light.light};
        extendSubpath(camera, *start, how);
        const GIConnectionSetup setup{*frame, sequence->cameraSampler, renderer.getNumLights(), NewGIRenderer::maxDepth,
                                      splatScale};
        // Needs both subpaths unreleased. Only the camera's is released afterwards, since mode 1
        // joins the light subpath again.
        result = connectSubpaths(setup, camera, light, light.light, &worker.splats, matrices);
        releaseSubpath(camera);
    }
    giveBack(record);
    return result;
}

void BidirectionalSampler::endLightPath(GIWorker&) {
    releaseSubpath(light);
    giveBack(lightRecord);
    lightRecord = nullptr;
}

class StandardFactory final : public GIPathSamplerFactory {
public:
    std::unique_ptr<GIPathSampler> newSampler(GIWorker& worker) override {
        return std::make_unique<BidirectionalSampler>(worker);
    }
};

}  // namespace

GIPathSamplerFactory& GIPathSamplerFactory::standard() {
    // Initialised once even when several threads arrive together; callers share the reference and
    // do not own it.
    static StandardFactory factory;
    return factory;
}

}  // namespace QUtils
