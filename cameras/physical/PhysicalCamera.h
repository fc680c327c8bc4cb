// The physical camera of the CameraPhysical plug-in: camera states from the plug-in's
// parameters (with unit scales, frame rate and shutter models), a per-time cache of those
// parameters for motion-blurred cameras, and the depth-of-field and motion-blur switches it
// writes at render begin.
#pragma once

#include <cfloat>

#include "cameras/physical/CameraPhysicalParams.h"
#include "cameras/physical/PhysicalCameraSampler.h"

namespace QUtils {

class QuilParameterList;

// The units and frame rate that parameters are read with.
struct CameraUnits {
    float metersScale = 1.0f;
    float photometricScale = 1.0f;
    float framesPerSecond = 30.0f;
    float secondsScale = 1.0f;

    // The frame rate shutters are measured in: framesPerSecond, or the 30 frames a second of a
    // sequence without output options where it is 0, below 0 or too small to divide by.
    float frameRate() const { return framesPerSecond >= FLT_MIN ? framesPerSecond : 30.0f; }
};

class PhysicalCameraBase : public PhysicalCameraSampler {
public:
    void computeState(double time, CameraState& state, QuilRenderer* renderer, float focalOverride) override;
    // The parameter record at a time, and the units of the renderer's sequence data (defaults
    // without a renderer or without the records).
    virtual const CameraPhysicalParams& getParamsAtTime(QuilRenderer* renderer, double time, CameraUnits& units) = 0;
};

// Fills a state from one parameter record: the formulas of the camera model, in scene units.
void fillCameraState(const CameraPhysicalParams& p, const CameraUnits& units, float focalOverride, CameraState& s);

class PhysicalCamera final : public PhysicalCameraBase {
public:
    PhysicalCamera() : cache(16) {}
    ~PhysicalCamera() override;

    // The plug-in's own record and its parameter list, which the per-time cache rebinds.
    void bind(CameraPhysicalParams* record, QuilParameterList* list) {
        params = record;
        paramList = list;
    }

    void renderBegin(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override { inRender = 0; }
    void frameEnd(QuilRenderer* renderer) override { clearCache(); }

    int getCameraType() override { return params->type; }
    int getClippingSource() override { return 2; }
    float getClipNear(double) override { return 0.0f; }
    float getClipFar(double) override { return 0.0f; }
    float getFrameDuration() override;
    float getMetersScale() override;
    float getSecondsScale() override;
    const CameraPhysicalParams& getParamsAtTime(QuilRenderer* renderer, double time, CameraUnits& units) override;

    int cachedTimes() const { return cache.count(); }
    int isInRender() const { return inRender; }

private:
    struct CacheEntry {
        double time;
        CameraPhysicalParams params;
    };
    void clearCache();

    unsigned char inRender = 0;
    CameraPhysicalParams* params = nullptr;
    Table<CacheEntry*> cache;
    QuilParameterList* paramList = nullptr;
};

}  // namespace QUtils
