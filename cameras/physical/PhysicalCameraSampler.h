// The ray-generating core of the physical camera: a thin lens with a film gate, depth of field
// with a round or bladed aperture, lens shifts, vignetting, quadratic, cubic or lens-file
// distortion, interpolated over the shutter between camera states computed at frame begin.
// Derived classes turn their parameters into the states (computeState and the unit queries).
//
// Camera space: the camera looks along -z, the lens lies in the plane z = 0.
#pragma once

#include "cameras/lens/MeasuredCameraDistortion.h"
#include "framework/plugin/Table.h"
#include "qutils/QuilCamera.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

// Everything the ray code needs at one time; lengths in scene units unless marked.
struct CameraState {
    float filmWidth;
    float aperture;       // diameter
    float imageDistance;  // v = F·D / (D − F)
    float focalLength;
    float focalLengthMM;
    float focusDistance;
    float zoom;
    float distortion;
    int distortionType;  // 0 quadratic, 1 cubic, 2 lens file
    const char* lensFile;
    float dofDisplayThreshold;
    Color exposureColor;
    float vignetting;
    float shutterFrames;
    float shutterOffset;
    float lensShift;
    float horizontalShift;
    float horizontalOffset;
    float verticalOffset;
    float fNumber;
    int bladesNum;  // 0: round aperture
    float bladesRotation;  // radians
    float centerBias;
    float anisotropy;
    int specifyFov;
    float fov;
    double coefficients[LENS_COEFFICIENTS];
    // 0 when the parameters leave a value undefined (a division by zero): no rays then.
    int usable;
};

// A lens ray in camera space.
struct LensRay {
    double origin[3];
    float dir[3];
};

class PhysicalCameraSampler : public QuilCamera {
public:
    PhysicalCameraSampler();
    virtual ~PhysicalCameraSampler();
    PhysicalCameraSampler(const PhysicalCameraSampler&) = delete;
    PhysicalCameraSampler& operator=(const PhysicalCameraSampler&) = delete;

    int generateRay(double px, double py, double time, float lensU, float lensV, CameraRay& ray, Color* color) override;
    int generateRays(CameraRayPacket& packet) override;
    int isPerspective() override { return 1; }
    int mapShadePointToScreen(QuilContext& rc, float position[2], float& weight) override;
    ScreenPosition mapPointToScreen(const TracePoint& p) override;
    void frameBegin(QuilRenderer* renderer) override;
    Color getExposureColor() override;

    // Fills a state from the parameters at a time; a focal-length override of 0 keeps the
    // parameters' focal length, any other is a focal length in scene units.
    virtual void computeState(double time, CameraState& state, QuilRenderer* renderer, float focalOverride) = 0;
    virtual int getCameraType() = 0;
    // 1: clipping from getClipNear and getClipFar; 2: from the frame data.
    virtual int getClippingSource() = 0;
    virtual float getClipNear(double time) = 0;
    virtual float getClipFar(double time) = 0;
    // One frame in seconds.
    virtual float getFrameDuration() = 0;
    virtual float getMetersScale() = 0;
    virtual float getSecondsScale() = 0;

    // The horizontal field of view at a time, in radians (at most 3.1101768); with solve on the
    // focal length is first solved for the parameters' field of view when they ask for it.
    // Leaves the last state computed in state. Negative when the state makes no rays.
    float computeFov(double time, CameraState& state, QuilRenderer* renderer, bool solve);

    // The private render data of a projection set-up; kept for the camera's life.
    void setSequenceOverride(QuilSequenceData* sequence) { sequenceOverride = sequence; }
    void setFrameOverride(QuilFrameData* frame) { frameOverride = frame; }

    // The lens ray through normalised screen coordinates with lens samples (u, w) and image
    // distance v; colour, when given, takes the vignetting. Returns 0 when there is none.
    static int computeLensRay(double xs, double ys, double u, double w, float v, const CameraState& state,
                              LensRay& ray, Color* color);
    // The world-space ray for an image position with its direction normalised; near and far,
    // when given, take the clipping distances along it. Returns 0 when there is none.
    int computeRay(double px, double py, double u, double w, double time, CameraRay& ray, Color* color,
                   double* nearDist, double* farDist) const;
    // The state at a time from 0 to 1 over the motion-blur interval.
    void stateAt(double t, CameraState& state) const;
    const Table<CameraState>& getStates() const { return states; }
    int hasLensProfile() const { return lensProfileLoaded; }

protected:
    // The projection's render data when set, else the renderer's.
    QuilFrameData* frameData() const;
    QuilSequenceData* sequenceData() const;

    QuilRenderer* renderer = nullptr;  // of the current frame

private:
    void buildStates(QuilFrameData& frame, QuilSequenceData& sequence);
    void solveFocalLength(double time, CameraState& state, QuilRenderer* r);
    float measureFov(const CameraState& state) const;
    void setMotionBlurInterval(QuilFrameData& frame, QuilSequenceData& sequence);
    void loadLensProfile(QuilFrameData& frame);
    int mapCameraPoint(const TracePoint& world, float position[2]) const;

    Table<CameraState> states;
    int cameraType = 0;
    int clippingOn = 0;
    float clipNear = 0.0f, clipFar = 0.0f;
    QuilSequenceData* sequenceOverride = nullptr;
    QuilFrameData* frameOverride = nullptr;
    MeasuredCameraDistortion distortion;
    int lensProfileLoaded = 0;
};

}  // namespace QUtils
