// The samplers' own values from the render data. w and h are the frame's image width and
// height, s its pixel aspect, fov its horizontal field of view.
#include <algorithm>
#include <cmath>

#include "cameras/projection/CameraConstants.h"
#include "cameras/projection/CameraSampler.h"
#include "qutils/ImageFilter.h"
#include "qutils/ProgressCallback.h"

namespace QUtils {

namespace {

// The widest vertical angle of the cylindrical cameras, short of π.
constexpr float widestCylinderAngle = 3.139847f;

void setImageSize(Camera& model, const QuilFrameData& frame) {
    model.imageWidth = float(frame.imgWidth);
    model.imageHeight = float(frame.imageHeight);
}

// Scales pixels so that kx·w is fov/2π, the share of a full turn the image covers: a fov of 2π at
// width 1000 gives kx = 0.001.
void setupSphere(SphereCamera& model, const QuilFrameData& frame) {
    const float w = float(frame.imgWidth), h = float(frame.imageHeight), s = frame.pixelAspect, fov = frame.fov;
    model.kx = float(0.5f * fov / (w * cameraPi));
    // The cap at π keeps ky·h at 1 or less. For fov 2π, aspect 1 and an image twice as wide as
    // high, the uncapped value is π²/2, about 4.93, so the cap applies and ky is 1/h.
    model.ky = float(std::min((fov / s) * 0.5 * cameraPi * (h / w), cameraPi) / (h * cameraPi));
    setImageSize(model, frame);
}

void setupCylinder(CylindricCamera& model, const QuilFrameData& frame) {
    const float w = float(frame.imgWidth), h = float(frame.imageHeight);
    // The vertical angle must stay below π, where tan(V/2) grows without bound and then changes
    // sign; at the limit the tangent is about 1146. The horizontal angle is not limited and may go
    // all the way round.
    const float V = std::max(std::min(frame.fov / frame.pixelAspect, widestCylinderAngle), 0.0f);
    model.angle = frame.fov;
    // A 90° fov with aspect 1 at 640 by 480 gives 2 · 1 · 0.75 = 1.5.
    model.kv = 2.0f * std::tan(V / 2.0f) * (h / w);
    model.invWidth = 1.0f / w;
    model.invHeight = 1.0f / h;
    setImageSize(model, frame);
}

}  // namespace

void PinholeCameraSampler::setupModel(QuilRenderer*, QuilSequenceData& sequence, QuilFrameData& frame) {
    PinholeCamera& model = camera;
    const bool dof = sequence.dof.on != 0;
    const float bias = dof ? sequence.dof.centerBias : 0.0f;
    // With depth of field off, the lens shrinks to a point, focus is 1, the blades are off and the
    // bias exponent becomes 1.
    model.aperture = dof ? frame.aperture : 0.0f;
    model.focus = dof ? frame.focalDistance : 1.0f;
    model.bladesOn = dof ? sequence.dof.bladesOn : 0;
    model.bladeCount = sequence.dof.bladeCount;
    model.bladeRotation = frame.bladeRotation;
    model.anisotropy = sequence.dof.anisotropy;
    const float fov = frame.fov;
    // Only a warning; the set-up carries on with the small angle.
    if (fov < 0.01f && sequence.progress)
        sequence.progress->logMessage(1, 10000, "Camera FOV is too small, possible round-off errors.\n");
    model.fov = fov;
    model.w = float(frame.imgWidth);
    model.h = float(frame.imageHeight);
    // The image plane at distance 1 is 2·tan(fov/2) wide: 90° across 200 pixels at scale 1 gives
    // 0.01 per pixel.
    model.pw = 2.0f * std::tan(0.5f * fov) * frame.imagePlaneScale / model.w;
    // Negative because image y runs down while the up axis runs up.
    model.ph = -model.pw / frame.pixelAspect;
    // Opposite biases give reciprocal exponents: 1 gives 0.5, -1 gives 2, and 0 gives 1.
    model.centerBiasExponent = bias > 0.0f ? 1.0f / (bias + 1.0f) : 1.0f - bias;
}

void OrthoCameraSampler::setupModel(QuilRenderer* r, QuilSequenceData&, QuilFrameData& frame) {
    // Kept because the back-off in generateRay needs the frame and scene, which the model does not
    // know.
    renderer = r;
    const float w = float(frame.imgWidth), h = float(frame.imageHeight);
    // Half the width a perspective view of the same fov would cover at the focal distance: 90° at
    // distance 100 and scale 1 gives a view 200 wide.
    const float c = std::tan(0.5f * frame.fov) * frame.focalDistance * frame.imagePlaneScale;
    camera.viewWidth = 2.0f * c;
    camera.viewHeight = 2.0f * c * (h / w) / frame.pixelAspect;
    camera.invWidth = 1.0f / w;
    camera.invHeight = 1.0f / h;
    setImageSize(camera, frame);
}

int OrthoCameraSampler::generateRay(double px, double py, double, float lensU, float lensV, CameraRay& out, Color*) {
    CameraRay ray;
    if (!modelRay(px, py, lensU, lensV, ray)) return 0;
    QuilFrameData* frame = renderer ? renderer->getFrameData() : nullptr;
    if (frame && frame->orthoBackOff) {
        // Back off along the camera's back axis by the diagonal of the scene and the camera.
        QuilSequenceData* sequence = renderer->getSequenceData();
        // The bounds start inverted, so without a scene the box shrinks to the eye alone, the
        // diagonal is 0 and the origin stays put.
        Vector lo(1e20f, 1e20f, 1e20f), hi(-1e20f, -1e20f, -1e20f);
        if (sequence && sequence->scene) sequence->scene->getBoundingBox(lo, hi);
        const TracePoint& eye = frame->cameraToWorld.offs;
        const Vector e(float(eye.x), float(eye.y), float(eye.z));
        lo = Vector(std::min(lo.x, e.x), std::min(lo.y, e.y), std::min(lo.z, e.z));
        hi = Vector(std::max(hi.x, e.x), std::max(hi.y, e.y), std::max(hi.z, e.z));
        const Vector back = frame->cameraToWorld.m.f[2];
        // A flat box from (0, 0, 0) to (3, 0, 0) with the eye at (0, 4, 0) gives 5.
        const double diagonal = (hi - lo).length();
        ray.origin = TracePoint(ray.origin.x + back.x * diagonal, ray.origin.y + back.y * diagonal,
                                ray.origin.z + back.z * diagonal);
    }
    // Clipping must follow the back-off because it measures from the ray's origin. Moving back by
    // 50 along the view axis turns a near distance of 10 into 60, so the plane stays where it was
    // in the scene.
    clip(ray);
    out = ray;
    return 1;
}

void SphericalCameraSampler::setupModel(QuilRenderer*, QuilSequenceData&, QuilFrameData& frame) {
    setupSphere(camera, frame);
}

void WarpedSphericalCameraSampler::setupModel(QuilRenderer*, QuilSequenceData&, QuilFrameData& frame) {
    setupSphere(camera, frame);
}

void CylindricalCameraSampler::setupModel(QuilRenderer*, QuilSequenceData&, QuilFrameData& frame) {
    setupCylinder(camera, frame);
    camera.perspective = 1;
    camera.viewHeight = 100.0f;
}

void CylindricalOrthoCameraSampler::setupModel(QuilRenderer*, QuilSequenceData&, QuilFrameData& frame) {
    setupCylinder(camera, frame);
    camera.perspective = 0;
    camera.viewHeight = frame.cylinderHeight;
}

void BoxCameraSampler::setupModel(QuilRenderer*, QuilSequenceData& sequence, QuilFrameData& frame) {
    BoxCamera& model = camera;
    // The filter radius is rounded up to whole pixels, so 1.5 gives 2, and samples taken just past
    // a face edge can still find a ray.
    model.margin = sequence.imageFilterOn && sequence.imageFilter ? std::ceil(sequence.imageFilter->getRadius()) : 0.0f;
    std::fill(model.size, model.size + 3, 1.0f);
    std::fill(model.halfSize, model.halfSize + 3, 0.5f);
    // The image always spans 3 by 4 grid cells, so 300 by 400 pixels gives faces of 100 by 100.
    model.gx = 3.0f / float(frame.imgWidth);
    model.gy = 4.0f / float(frame.imageHeight);
    model.c1 = 1.0f, model.c2 = 2.0f;
    model.r1 = 1.0f, model.r2 = 2.0f, model.r3 = 3.0f;
    setImageSize(model, frame);
}

void FishEyeCameraSampler::setupModel(QuilRenderer*, QuilSequenceData&, QuilFrameData& frame) {
    FishEyeCamera& model = camera;
    const float w = float(frame.imgWidth), h = float(frame.imageHeight), fov = frame.fov;
    const float V = fov / frame.pixelAspect;
    // A ball of radius 1 at distance D fills a cone of half-angle asin(1/D), so the narrower angle
    // sets the fit: 30° gives D = 2. Both branches keep D at 1 or more.
    const float D = frame.fishEyeAutoFit ? std::max(1.0f, 1.0f / std::sin(std::min(fov, V)))
                                         : std::max(frame.fishEyeDist, 1.0f);
    // At the image edge px·w/2 equals tan(fov), so the fov acts here as the angle from the axis to
    // the edge, not across the image.
    model.px = 2.0f * std::tan(fov) / w;
    model.py = (h / w) * 2.0f * std::tan(V) / h;
    model.cx = w / 2.0f;
    model.cy = h / 2.0f;
    model.curve = frame.fishEyeCurve;
    // The middle component is the one along forward, so the ball sits straight ahead.
    model.ballCentre = Vector(0.0f, D, 0.0f);
    model.lensRadius = 0.0f;
    setImageSize(model, frame);
}

}  // namespace QUtils
