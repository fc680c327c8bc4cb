/*
 * Turns the plug-in's parameters into camera states. computeState asks getParamsAtTime for the
 * record at a time, together with the units of the renderer's sequence, and fillCameraState
 * applies the lens, shutter and exposure formulas to them. Records are cached per time until the
 * frame ends, because filling one means rebinding the shared parameter list for a moment. At
 * render begin the camera also copies its depth-of-field and motion-blur settings into the
 * sequence data.
 */
#include "cameras/physical/PhysicalCamera.h"

#include <cmath>

#include "qutils/Parameters.h"
#include "qutils/SettingsRecords.h"

namespace QUtils {

namespace {

constexpr float pi = 3.14159265f;
// Parameters asked for at times closer than this share one cache entry.
constexpr double sameTime = 1e-6;

// Starts from the CameraUnits defaults and replaces only what it finds, so a null renderer, a
// missing sequence or a missing record leaves usable values.
CameraUnits unitsOf(QuilRenderer* renderer) {
    CameraUnits units;
    QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    if (!sequence) return units;
    if (UnitsInfo* info = getUnitsInfo(sequence)) {
        units.metersScale = float(info->metersScale);
        units.photometricScale = float(info->photometricScale);
        units.secondsScale = info->secondsScale;
    }
    if (auto* output = static_cast<OutputOptions*>(PluginBase::getInterface(sequence, OutputOptions::ID)))
        units.framesPerSecond = output->framesPerSecond;
    return units;
}

bool isFinite(const Color& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }

}  // namespace

void fillCameraState(const CameraPhysicalParams& p, const CameraUnits& units, float focalOverride, CameraState& s) {
    const float m = units.metersScale, ss = units.secondsScale;
    // With a metersScale of 0.01 the factor is 0.1, so 36 mm of film become 3.6 scene units.
    const float toScene = m > 0.0f ? 0.001f / m : 1.0f;  // millimetres to scene units
    const float fps = units.frameRate() * (ss > 0.0f ? 1.0f / ss : 1.0f);

    s.filmWidth = toScene * p.filmWidth;
    // An override of 0 means none. Other values are already in scene units and are converted back
    // for the millimetre field.
    if (focalOverride != 0.0f) {
        s.focalLength = focalOverride;
        s.focalLengthMM = focalOverride / toScene;
    } else {
        s.focalLength = toScene * p.focalLength;
        s.focalLengthMM = p.focalLength;
    }
    const float F = s.focalLength;
    const float D = p.specifyFocus ? p.focusDistance : p.targetDistance;
    s.focusDistance = D;
    s.aperture = F / p.fNumber;
    // The thin-lens equation solved for the image side: F = 4 and D = 200 give 800 / 196, about
    // 4.08. D equal to F divides by zero, which the usable flag catches at the end.
    s.imageDistance = F * D / (D - F);

    s.zoom = p.zoomFactor;
    s.distortion = p.distortion;
    s.distortionType = p.distortionType;
    s.dofDisplayThreshold = p.dofDisplayThreshold;
    s.lensShift = p.lensShift;
    s.horizontalShift = p.horizontalShift;
    s.horizontalOffset = p.horizontalOffset;
    s.verticalOffset = p.verticalOffset;
    s.vignetting = p.vignetting;
    s.fNumber = p.fNumber;
    s.centerBias = p.centerBias;
    s.anisotropy = p.anisotropy;
    s.specifyFov = p.specifyFov;
    s.fov = p.fov;
    s.bladesNum = p.bladesEnable ? p.bladesNum : 0;
    s.bladesRotation = pi * p.bladesRotation / 180.0f;

    s.shutterOffset = 0.0f;
    switch (p.type) {
        case 0: s.shutterFrames = fps / p.shutterSpeed; break;
        case 1:
            s.shutterFrames = p.shutterAngle / 360.0f;
            s.shutterOffset = p.shutterOffset / 360.0f;
            break;
        case 2: s.shutterFrames = fps * p.latency + 1.0f; break;
        default: s.shutterFrames = 1.0f; break;
    }
    // A shutter speed of 0 leaves the shutter open without end: it stays open one frame.
    if (!std::isfinite(s.shutterFrames)) s.shutterFrames = 1.0f;

    const float v = s.imageDistance;
    // Close focus dims the image: with F = 4, D = 200 and f/8 the effective number is 8 * (1 +
    // 4.08 / 200), about 8.16.
    const float effectiveF = p.fNumber * (1.0f + v / D);
    // Dividing the open frames by fps gives the exposure time. For a still camera the frame rate
    // cancels out: 0.1 / 30 is 1/300.
    const float E = p.iso * (0.008333334f / (effectiveF * effectiveF)) * (s.shutterFrames / fps) / units.photometricScale;
    s.exposureColor = Color(1.0f, 1.0f, 1.0f);
    if (p.exposure) {
        const Color& wb = p.whiteBalance;
        // The mean of the reciprocals keeps the average over the channels at E. A white balance of
        // (1, 1, 0.5) has reciprocals 1, 1 and 2 with mean 4/3, hence factors 0.75, 0.75 and 1.5.
        const float w = (1.0f / wb.r + 1.0f / wb.g + 1.0f / wb.b) / 3.0f;
        s.exposureColor = Color(1.0f / wb.r / w * E, 1.0f / wb.g / w * E, 1.0f / wb.b / w * E);
    }
    // A white-balance component or photometric scale of 0 leaves the exposure undefined: the
    // image is then not exposed, as with exposure off.
    if (!isFinite(s.exposureColor)) s.exposureColor = Color(1.0f, 1.0f, 1.0f);
    s.lensFile = p.lensFile.ptr();
    for (int i = 0; i < LENS_COEFFICIENTS; ++i) s.coefficients[i] = 0.0;
    s.coefficients[LENS_K0] = s.coefficients[LENS_SQUEEZE] = 1.0;

    // An f-number of 0 or a focus at the focal length leaves the lens undefined: such a camera
    // makes no rays.
    s.usable = std::isfinite(s.aperture) && std::isfinite(v);
}

void PhysicalCameraBase::computeState(double time, CameraState& state, QuilRenderer* renderer, float focalOverride) {
    CameraUnits units;
    const CameraPhysicalParams& p = getParamsAtTime(renderer, time, units);
    fillCameraState(p, units, focalOverride, state);
}

PhysicalCamera::~PhysicalCamera() {
    // The table holds plain pointers, so the entries must be deleted before its own memory is
    // released.
    clearCache();
    cache.freeMem();
}

void PhysicalCamera::clearCache() {
    for (int i = 0; i < cache.count(); ++i) delete cache[i];
    cache.setCount(0);
}

void PhysicalCamera::renderBegin(QuilRenderer* r) {
    inRender = 1;
    renderer = r;
    QuilSequenceData* sequence = sequenceData();
    // Reads the bound record as it stands, so the caller must have cached the parameters
    // beforehand, as CameraPhysical::renderBegin does.
    if (!sequence || !params) return;
    sequence->dof.on = params->useDof;
    sequence->motionBlur.on = params->useMoblur;
    sequence->dof.subdivs = params->subdivs;
    sequence->motionBlur.subdivs = sequence->motionBlur.subdivsCopy = params->subdivs;
}

float PhysicalCamera::getFrameDuration() {
    // A frame rate of 0 or below would stretch the shutter interval without end.
    return 1.0f / unitsOf(renderer).frameRate();
}

float PhysicalCamera::getMetersScale() { return unitsOf(renderer).metersScale; }

float PhysicalCamera::getSecondsScale() { return unitsOf(renderer).secondsScale; }

const CameraPhysicalParams& PhysicalCamera::getParamsAtTime(QuilRenderer* r, double time, CameraUnits& units) {
    // Units are read anew on each call, even when the record comes from the cache.
    units = unitsOf(r);
    for (int i = 0; i < cache.count(); ++i)
        if (std::fabs(cache[i]->time - time) < sameTime) return cache[i]->params;
    // Entries are allocated one by one, so a returned reference survives growth of the table. It
    // ends with clearCache, at frame end or destruction.
    CacheEntry* entry = new CacheEntry{time, CameraPhysicalParams()};
    cache.append(entry);
    if (paramList) {
        // Points the list at the new entry just for this evaluation and then back at the plug-in's
        // record. Without the last step, later caching would write into an entry that frameEnd
        // deletes.
        paramList->_setParamCacheStruct(&entry->params);
        paramList->cacheParams(time);
        paramList->_setParamCacheStruct(params);
    }
    return entry->params;
}

}  // namespace QUtils
