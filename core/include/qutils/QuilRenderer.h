// The renderer as plug-ins see it: per-sequence data (threads, log, thread manager, records
// found by interface ID) and per-frame data (times, camera, origin offset).
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/Api.h"
#include "qutils/CameraMotion.h"
#include "qutils/Types.h"

namespace QUtils {

class ProgressCallback;
class ThreadManager;
class QuilContext;
class SceneCollector;

// Records published for the sequence (units, environment geometry ...) are found with
// getInterface(record ID); a record may be absent. The stand-in lists records that tests add
// with addInterface.
class QUIL_API QuilSequenceData : public PluginBase {
public:
    int threadCount = 1;                       // render threads; pools hold one slot each
    ProgressCallback* progress = nullptr;      // may be null
    ThreadManager* threadManager = nullptr;    // may be null
    int motionBlurOn = 0;
    int blurSamples = 1;                       // the core's own motion-sample count
    // Where geometry objects copy their world triangles (may be null).
    SceneCollector* collector = nullptr;
    // The tree-build setting that on-demand primitives hand to their trees' builds: the thread
    // manager those builds share their work with (null: a build runs on the generating thread).
    ThreadManager* treeBuildThreads = nullptr;
    // The camera's movement over the blur interval and the scene (its bounding box); the
    // stand-in renderer points scene at its own.
    CameraMotion cameraMotion;
    QuilScene* scene = nullptr;
};

class QUIL_API QuilFrameData : public PluginBase {
public:
    double frameTime = 0.0;
    double blurStart = 0.0;  // motion-blur interval of the frame
    double blurEnd = 0.0;
    // The origin offset of the frame: world positions are stored relative to it, so object
    // transforms have it subtracted from their offsets when parameters are cached. It is the
    // world offset of the frame: world position = rendering-space position + originOffset.
    TracePoint originOffset;
    TracePoint cameraPos;
    float fov = 0.785398f;  // horizontal field of view, radians
    int imgWidth = 640;
    // The frame's camera (rendering space) and the image height in pixels.
    TraceTransform worldToCamera{1};
    TraceTransform cameraToWorld{1};
    int imageHeight = 480;
    // Exposure of the frame's camera as a colour multiplier (white: none); lights that
    // compensate for it read it through the context's frameData.
    Color cameraExposure{1.0f, 1.0f, 1.0f};
    // Non-zero when the camera moves over the blur interval: its position and directions at a
    // time then come from the sequence's cameraMotion (0: a still camera).
    int cameraMoving = 0;
};

class QUIL_API QuilRenderer : public PluginBase {
public:
    virtual QuilSequenceData* getSequenceData() = 0;
    virtual QuilFrameData* getFrameData() = 0;
    int getNumRenderThreads() { return getSequenceData()->threadCount; }
    // The shading context of a render thread (index 0 .. getNumRenderThreads() - 1), which
    // geometry uses to shade points of its own surface on that thread; null outside that
    // range or when the renderer keeps none.
    virtual QuilContext* getShadeContext(int threadIndex) { return nullptr; }
    // A shading context of the caller's own for a render thread (geometry that evaluates
    // textures at points of its own, such as fur roots), kept until releaseShadeContext; null
    // outside the render threads or when the renderer makes none.
    virtual QuilContext* newShadeContext(int threadIndex) { return nullptr; }
    virtual void releaseShadeContext(QuilContext* context) {}
    // Index of the render thread making the call, or -1 when the caller is no render thread
    // (or the renderer does not say).
    virtual int getCallingThreadIndex() { return -1; }
};

// Number of motion samples for a requested count (0: the core's choice). Motion blur off gives 1;
// otherwise the request, or for 0 the sequence's own count; never less than 1. A null sequence
// counts as motion blur off.
QUIL_API int determineMotionBlurSamples(QuilSequenceData* sequence, int requested);

// The units record of the render settings (interface 2007041201), published in the sequence data.
class UnitsInfo : public PluginInterface {
public:
    static constexpr InterfaceID interfaceID = 2007041201;
    UnitsInfo(double metersScale = 1.0, double photometricScale = 1.0)
        : metersScale(metersScale), photometricScale(photometricScale) {}
    InterfaceID getInterfaceID() const override { return interfaceID; }
    PluginBase* getPlugin() override { return nullptr; }

    double metersScale;       // "meters_scale"
    double photometricScale;  // "photometric_scale"
};

// The render's default displacement settings (interface 2006110701 in the stand-in), published
// in the sequence data; absent by default (tests publish it). Fields in this order.
class DefaultDisplacementSettings : public PluginInterface {
public:
    static constexpr InterfaceID interfaceID = 2006110701;
    InterfaceID getInterfaceID() const override { return interfaceID; }
    PluginBase* getPlugin() override { return nullptr; }

    int overrideOn = 0;
    float edgeLength = 4.0f;
    int viewDependent = 1;
    int maxSubdivs = 256;
    int tightBounds = 0;
    float amount = 1.0f;
    int relative = 0;
};

inline DefaultDisplacementSettings* getDefaultDisplacementSettings(QuilSequenceData* sequence) {
    return static_cast<DefaultDisplacementSettings*>(
        PluginBase::getInterface(sequence, DefaultDisplacementSettings::interfaceID));
}

// The units record of a sequence, or null when none is published.
inline UnitsInfo* getUnitsInfo(QuilSequenceData* sequence) {
    return static_cast<UnitsInfo*>(PluginBase::getInterface(sequence, UnitsInfo::interfaceID));
}

}  // namespace QUtils
