// The projection camera samplers: complete cameras of the core around one camera model each,
// set up from a sequence and frame data. A sampler adds near and far clipping to its model's
// rays, serves ray packets, maps shading points and world points to image positions and can
// wrap an inner camera, to which it passes render and frame events and whose exposure colour
// it answers. createCameraSampler picks the sampler for a camera type.
//
// Set-up and the render and frame events run before the render threads use a sampler; rays
// and point mappings only read it.
#pragma once

#include "cameras/projection/CameraModels.h"
#include "qutils/QuilCamera.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

class CameraSampler : public QuilCamera {
public:
    explicit CameraSampler(QuilCamera* innerCamera) : inner(innerCamera) {}
    virtual ~CameraSampler() = default;
    CameraSampler(const CameraSampler&) = delete;
    CameraSampler& operator=(const CameraSampler&) = delete;

    // The model's ray clipped to the frame's near and far distances along the view axis; 0
    // without a ray (no set-up yet, an image of no size or a position the model does not see).
    // The time and colour are not used.
    int generateRay(double px, double py, double time, float lensU, float lensV, CameraRay& ray,
                    Color* color) override;
    // A ray that does not exist gets near = far = -1e18 and zero weights, the others weight 1.
    int generateRays(CameraRayPacket& packet) override;
    // The image position of the context's hit point; 0 with (0, 0) when the point is not in
    // front. Lens samples come from the context's sampler when its lensSampling is set.
    int mapShadePointToScreen(QuilContext& rc, float position[2], float& weight) override;
    ScreenPosition mapPointToScreen(const TracePoint& p) override;
    void renderBegin(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override;
    // Passes the event to the inner camera, keeping the frame's field of view, then sets the
    // sampler up from the renderer's data.
    void frameBegin(QuilRenderer* renderer) override;
    void frameEnd(QuilRenderer* renderer) override;
    Color getExposureColor() override;

    // Places the model from the frame's camera, gives it the sampler's own values and the
    // frame's clipping. Does nothing without sequence or frame data.
    virtual void setup(QuilRenderer* renderer, QuilSequenceData* sequence, QuilFrameData* frame);

    const Camera* getModel() const { return model; }
    QuilCamera* getInnerCamera() const { return inner; }

protected:
    // The sampler's own model, and its values from the render data.
    virtual Camera& embeddedModel() = 0;
    virtual void setupModel(QuilRenderer* renderer, QuilSequenceData& sequence, QuilFrameData& frame) = 0;
    // The model's ray with the unclipped range; false without one.
    bool modelRay(double px, double py, float lensU, float lensV, CameraRay& ray) const;
    // The ray's range between the model's clipping distances along its view axis.
    void clip(CameraRay& ray) const;

private:
    QuilCamera* inner;
    Camera* model = nullptr;
    // 0 until a set-up with an image of positive width, height and pixel aspect: the model's
    // pixel scales are infinite otherwise.
    int imageUsable = 0;
};

// A sampler around an embedded model of its own.
template <class Model>
class ModelCameraSampler : public CameraSampler {
public:
    using CameraSampler::CameraSampler;
    Model camera;

protected:
    Camera& embeddedModel() override { return camera; }
};

class PinholeCameraSampler : public ModelCameraSampler<PinholeCamera> {
public:
    using ModelCameraSampler::ModelCameraSampler;
    int isPerspective() override { return 1; }

protected:
    void setupModel(QuilRenderer* renderer, QuilSequenceData& sequence, QuilFrameData& frame) override;
};

// Starts its rays behind the whole scene when the renderer's frame asks for it (orthoBackOff).
class OrthoCameraSampler : public ModelCameraSampler<OrthoCamera> {
public:
    using ModelCameraSampler::ModelCameraSampler;
    int generateRay(double px, double py, double time, float lensU, float lensV, CameraRay& ray,
                    Color* color) override;

protected:
    void setupModel(QuilRenderer* renderer, QuilSequenceData& sequence, QuilFrameData& frame) override;

private:
    QuilRenderer* renderer = nullptr;  // of the last set-up, read at ray time
};

class SphericalCameraSampler : public ModelCameraSampler<SphereCamera> {
public:
    using ModelCameraSampler::ModelCameraSampler;

protected:
    void setupModel(QuilRenderer* renderer, QuilSequenceData& sequence, QuilFrameData& frame) override;
};

class WarpedSphericalCameraSampler : public ModelCameraSampler<WarpedSphereCamera> {
public:
    using ModelCameraSampler::ModelCameraSampler;

protected:
    void setupModel(QuilRenderer* renderer, QuilSequenceData& sequence, QuilFrameData& frame) override;
};

class CylindricalCameraSampler : public ModelCameraSampler<CylindricCamera> {
public:
    using ModelCameraSampler::ModelCameraSampler;

protected:
    void setupModel(QuilRenderer* renderer, QuilSequenceData& sequence, QuilFrameData& frame) override;
};

class CylindricalOrthoCameraSampler : public ModelCameraSampler<CylindricCamera> {
public:
    using ModelCameraSampler::ModelCameraSampler;

protected:
    void setupModel(QuilRenderer* renderer, QuilSequenceData& sequence, QuilFrameData& frame) override;
};

class BoxCameraSampler : public ModelCameraSampler<BoxCamera> {
public:
    using ModelCameraSampler::ModelCameraSampler;

protected:
    void setupModel(QuilRenderer* renderer, QuilSequenceData& sequence, QuilFrameData& frame) override;
};

class FishEyeCameraSampler : public ModelCameraSampler<FishEyeCamera> {
public:
    using ModelCameraSampler::ModelCameraSampler;

protected:
    void setupModel(QuilRenderer* renderer, QuilSequenceData& sequence, QuilFrameData& frame) override;
};

// The sampler for a camera type (the sequence data's cameraType): an orthographic flag gives
// the orthographic sampler whatever the type; 1 spherical, 2 cylindrical, 3 orthographic
// cylindrical, 4 box, 5 fish-eye, 6 warped spherical, 7 orthographic, each around the inner
// camera; 8 the pinhole around the inner camera; 0 and any other value the pinhole without it.
// The caller deletes the sampler; the inner camera stays the caller's.
CameraSampler* createCameraSampler(int cameraType, int orthographic, QuilCamera* innerCamera);

}  // namespace QUtils
