// UVWGenProjection: gives a texture its uvw by projecting the shading point (planar, spherical,
// cylindrical, ball, cubic, triplanar) or by sending it through a camera (perspective), with the
// exact derivative matrix for bump mapping. It is a render-settings plug-in too, so that the
// core hands it the sequence and frame data on which the perspective projection sets up a
// camera of its own, described by its "camera_settings" and "camera_view" plug-ins.
#include <climits>
#include <cmath>
#include <new>

#include "cameras/projection/CameraSampler.h"
#include "cameras/projection/ProjectionMappings.h"
#include "framework/plugin/RenderSettings.h"
#include "framework/texture/QuilTexture.h"
#include "qutils/BitmapBuffer.h"
#include "qutils/QuilContext.h"
#include "qutils/SetupForProjection.h"
#include "qutils/ShadeInterfaces.h"

namespace QUtils {

namespace {

constexpr InterfaceID kBitmapBuffer = BitmapBufferInterface::interfaceID;

class UVWGenProjectionParams : public QuilParameterListDesc {
public:
    UVWGenProjectionParams() {
        const Transform identity(1);
        addParamTransform("uvw_transform", 0, identity, -1);
        addParamTextureTransform("uvw_transform_tex", identity, -1);
        addParamTransform("tex_transform", 0, identity, -1);
        addParamInt("type", PROJECTION_PLANAR, -1,
                    "Mapping type (0 - none; 1 - planar; 2 - spherical; 3 - cylindrical; 4 - ball; 5 - cubic; 6 - "
                    "triplanar; 8 - perspective");
        addParamFloat("u_angle", 3.1415927f, -1);
        addParamFloat("v_angle", 0.5f * 3.1415927f, -1);
        addParamPlugin("camera_settings", InterfaceIDs::RenderSettings, -1);
        addParamPlugin("camera_view", ::InterfaceIDs::RenderViewExtension, -1);
        addParamInt("fitfill", 0, -1, "0 - Fit fill; 1 - Horizontal; 2 - Vertical;");
        addParamInt("fittype", 0, -1, "0 - None; 1 - Match camera film gate; 2 - Match camera resolution;");
        addParamPlugin("bitmap", kBitmapBuffer, -1,
                       "If we are projecting a bitmap, this is the bitmap's buffer, we need it to implement "
                       "vertical/horizontal fit");
        addParamFloat("film_gate_w", 1.0f, -1);
        addParamFloat("film_gate_h", 1.0f, -1);
        addParamInt("hide_backface", 0, -1, "Project on back faces of polygons");
    }
};

UVWGenProjectionParams projectionParams;

// An image size from a film gate in millimetres-per-thousand; a product beyond int's range
// saturates.
int gateToPixels(float gate) {
    const float pixels = gate * 1000.0f;
    return pixels < 2147483648.0f ? int(pixels) : INT_MAX;
}

}  // namespace

class UVWGenProjection final : public QuilUVWGen, public RenderSettingsInterface {
public:
    explicit UVWGenProjection(QuilPluginDesc* desc);
    ~UVWGenProjection() override { deleteOwnedCamera(); }

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }

    Vector getUVW(QuilContext& rc, bool* valid) override;
    Vector getUVWDerivBox(QuilContext& rc, bool* valid) override;
    Transform getUVWTransform(QuilContext& rc, bool* valid) override;

    void renderBegin(QuilRenderer* renderer) override;
    void frameBegin(QuilRenderer* renderer) override;
    void frameEnd(QuilRenderer* renderer) override;

    void setupSequenceData(QuilSequenceData* sequence) override;
    void setupFrameData(QuilFrameData* frame) override;

private:
    // The uvw point (offset) and its derivatives along the world axes (matrix) at the hit.
    Transform computeUVWTransform(QuilContext& rc, bool* valid) const;
    TraceTransform projectionTransform(QuilContext& rc) const;
    Vector localPoint(QuilContext& rc, const TraceTransform& m) const;
    // The perspective projection's uvw and local derivatives; false when the camera does not
    // see the point.
    bool perspective(QuilContext& rc, LocalProjection& out) const;
    bool cameraSees(QuilContext& rc, float screen[2]) const;

    bool isPerspective() const { return type == PROJECTION_PERSPECTIVE; }
    // Image size, camera, scales and fit factors of the frame: run once both the frame begin and
    // the frame set-up have come, in whichever order the core sends them.
    void setupPerspectiveFrame();
    void setupProjectionImage();
    void setupProjectionCamera();
    void setupScalesAndFit();
    bool filmGateUsable() const { return fittype == 1 && filmGateW > 0.0f && filmGateH > 0.0f; }
    void deleteOwnedCamera();
    template <class Call>
    void forEachProjectionSetup(Call call);

    TraceTransform uvwTransform{1};
    TraceTransform texTransform{1};
    TextureTransformInterface* uvwTransformTex = nullptr;
    int type = PROJECTION_PLANAR;
    ProjectionAngles angles;
    PluginBase* cameraSettings = nullptr;
    PluginBase* cameraView = nullptr;
    CameraSampler* ownedCamera = nullptr;
    int fitfill = 0, fittype = 0;
    float filmGateW = 1.0f, filmGateH = 1.0f;
    float horizontalScale = 1.0f, verticalScale = 1.0f;
    PluginBase* bitmap = nullptr;
    BitmapBufferInterface* bitmapBuffer = nullptr;
    float horizontalFit = 1.0f, verticalFit = 1.0f;
    QuilSequenceData projectionSequence;
    QuilFrameData projectionFrame;
    int hideBackface = 0;

    QuilRenderer* renderer = nullptr;
    bool frameBegun = false, frameSetUp = false;
};

UVWGenProjection::UVWGenProjection(QuilPluginDesc* desc) : QuilUVWGen(desc) {
    QuilParameterList* params = getParameterList();
    if (!params) return;
    params->setParamCache("uvw_transform", &uvwTransform);
    params->setParamCache("uvw_transform_tex", &uvwTransformTex);
    params->setParamCache("tex_transform", &texTransform);
    params->setParamCache("type", &type);
    params->setParamCache("u_angle", &angles.u);
    params->setParamCache("v_angle", &angles.v);
    params->setParamCache("camera_settings", &cameraSettings);
    params->setParamCache("camera_view", &cameraView);
    params->setParamCache("fitfill", &fitfill);
    params->setParamCache("fittype", &fittype);
    params->setParamCache("bitmap", &bitmap);
    params->setParamCache("film_gate_w", &filmGateW);
    params->setParamCache("film_gate_h", &filmGateH);
    params->setParamCache("hide_backface", &hideBackface);
}

PluginInterface* UVWGenProjection::getInterface(InterfaceID id) {
    if (id == InterfaceIDs::RenderSettings) return static_cast<RenderSettingsInterface*>(this);
    return QuilUVWGen::getInterface(id);
}

// --- Per shading point ---------------------------------------------------------------------

Vector UVWGenProjection::getUVW(QuilContext& rc, bool* valid) {
    *valid = true;
    return computeUVWTransform(rc, valid).offs;
}

// The uvw extent over the pixel: the derivatives along both ray differentials, with 0.
Vector UVWGenProjection::getUVWDerivBox(QuilContext& rc, bool* valid) {
    *valid = true;
    return uvwFootprintBox(computeUVWTransform(rc, valid).m, rc.dPdx, rc.dPdy);
}

Transform UVWGenProjection::getUVWTransform(QuilContext& rc, bool* valid) {
    *valid = true;
    return computeUVWTransform(rc, valid);
}

Transform UVWGenProjection::computeUVWTransform(QuilContext& rc, bool* valid) const {
    const TraceTransform m = projectionTransform(rc);
    LocalProjection local;
    if (isPerspective()) {
        if (!perspective(rc, local)) {
            *valid = false;
            return Transform(0);
        }
    } else {
        local = projectLocalPoint(type, localPoint(rc, m), m.m * rc.bumpedNormal, angles);
    }
    const Transform t = texTransform.toTransform();
    return Transform(t.m * (local.deriv * m.m), t.m * local.uvw + t.offs);
}

TraceTransform UVWGenProjection::projectionTransform(QuilContext& rc) const {
    if (uvwTransformTex) return TraceTransform(uvwTransformTex->getTexTransform(rc));
    return uvwTransform;
}

// The world point in projection space: on the reference surface when the hit has one.
Vector UVWGenProjection::localPoint(QuilContext& rc, const TraceTransform& m) const {
    PluginInterface* reference = PluginBase::getInterface(rc.shadeData, ShadeIDs::ReferencedSurface);
    if (reference) {
        const Vector r = static_cast<ReferencedSurface*>(reference)->getReferencePoint(rc).toVector();
        return m.m * r + m.offs.toVector();
    }
    const QuilFrameData* frame = rc.renderer ? rc.renderer->getFrameData() : nullptr;
    const TracePoint world = frame ? rc.shadePoint + frame->originOffset : rc.shadePoint;
    return m.transformPoint(world).toVector();
}

bool UVWGenProjection::perspective(QuilContext& rc, LocalProjection& out) const {
    float screen[2] = {float(rc.imageX), float(rc.imageY)};
    if (projectionSequence.cameraSampler && !cameraSees(rc, screen)) return false;

    float hs = horizontalScale, vs = verticalScale;
    float sx = screen[0] * hs, sy = screen[1] * vs;
    if (bitmapBuffer) {
        if (fitfill == 1) {
            vs *= horizontalFit;
            sy = (sy - 0.5f) * horizontalFit + 0.5f;
        } else if (fitfill == 2) {
            hs *= verticalFit;
            sx = (sx - 0.5f) * verticalFit + 0.5f;
        }
    }
    out.uvw = Vector(sx, 1.0f - sy, 0.0f);

    // How the image position moves with the hit point: the inverse of the frame made of the
    // two ray differentials and the ray, scaled to image units and by the hit distance.
    Matrix b(rc.dPdx, -rc.dPdy, normalize(rc.rayDir));
    b.makeInverseInDouble();
    const float scale[3] = {hs, vs, float(rc.hitDistance)};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i) out.deriv.f[c][i] = scale[i] * b.f[c][i];
    return true;
}

// Whether the projection's camera (its own with "camera_view", else the renderer's) sees the
// hit point, and where. The point is moved into that camera's frame for the question and put
// back before returning. A sequence without a camera sampler renders through the core's own
// camera, whose image position for this hit is the context's image sample.
bool UVWGenProjection::cameraSees(QuilContext& rc, float screen[2]) const {
    QuilSequenceData* rendererSequence = rc.renderer ? rc.renderer->getSequenceData() : nullptr;
    const QuilFrameData* rendererFrame = rc.renderer ? rc.renderer->getFrameData() : nullptr;
    const QuilSequenceData* sequence = cameraView ? &projectionSequence : rendererSequence;
    const TracePoint hitPoint = rc.shadePoint;
    const TracePoint rendererOrigin = rendererFrame ? rendererFrame->originOffset : TracePoint();

    if (PluginInterface* reference = PluginBase::getInterface(rc.shadeData, ShadeIDs::ReferencedSurface))
        rc.shadePoint = static_cast<ReferencedSurface*>(reference)->getReferencePoint(rc) - rendererOrigin;
    // With no motion set the camera's motion is the identity, so the point stays where it is.
    if (rendererSequence && rendererSequence->motionBlurOn && sequence)
        rc.shadePoint = sequence->cameraMotion.pointToTime(rc.shadePoint, rc.motionTime);
    if (cameraView) rc.shadePoint += rendererOrigin - projectionFrame.originOffset;

    bool visible = true;
    if (QuilCamera* camera = sequence ? sequence->cameraSampler : nullptr) {
        float weight = 1.0f;
        visible = camera->mapShadePointToScreen(rc, screen, weight) != 0;
    }
    if (visible && hideBackface) {
        const Vector toCamera = (projectionFrame.cameraPos - rc.shadePoint).toVector();
        visible = !(dot(toCamera, rc.bumpedNormal) < 0.0f);
    }
    rc.shadePoint = hitPoint;
    return visible;
}

// --- Render, frame and settings calls -----------------------------------------------------

void UVWGenProjection::renderBegin(QuilRenderer*) {
    bitmapBuffer = nullptr;
    if (isPerspective() && bitmap)
        bitmapBuffer = static_cast<BitmapBufferInterface*>(bitmap->getInterface(kBitmapBuffer));
}

void UVWGenProjection::frameBegin(QuilRenderer* r) {
    QuilPluginInterface::frameBegin(r);
    renderer = r;
    frameBegun = true;
    if (frameSetUp) setupPerspectiveFrame();
}

void UVWGenProjection::frameEnd(QuilRenderer*) {
    if (ownedCamera) {
        deleteOwnedCamera();
        projectionSequence.cameraSampler = nullptr;
    }
    frameBegun = frameSetUp = false;
}

void UVWGenProjection::deleteOwnedCamera() {
    delete ownedCamera;
    ownedCamera = nullptr;
}

template <class Call>
void UVWGenProjection::forEachProjectionSetup(Call call) {
    for (PluginBase* plugin : {cameraSettings, cameraView})
        if (PluginInterface* setup = PluginBase::getInterface(plugin, QuilSetupForProjectionInterface::ID))
            call(static_cast<QuilSetupForProjectionInterface*>(setup));
}

void UVWGenProjection::setupSequenceData(QuilSequenceData* sequence) {
    if (getParameterList()) getParameterList()->cacheParams(0.0);
    if (sequence) projectionSequence.progress = sequence->progress;
    if (isPerspective())
        forEachProjectionSetup([this](QuilSetupForProjectionInterface* s) { s->setupSequenceData(&projectionSequence); });
}

void UVWGenProjection::setupFrameData(QuilFrameData* frame) {
    if (!frame) return;
    projectionFrame = *frame;
    if (getParameterList()) getParameterList()->cacheParams(frame->frameTime);
    if (isPerspective())
        forEachProjectionSetup([this](QuilSetupForProjectionInterface* s) { s->setupFrameData(&projectionFrame); });
    frameSetUp = true;
    if (frameBegun) setupPerspectiveFrame();
}

void UVWGenProjection::setupPerspectiveFrame() {
    if (!isPerspective() || !renderer) return;
    setupProjectionImage();
    setupProjectionCamera();
    setupScalesAndFit();
}

// The image the projection camera renders: the film gate's, or the renderer's image size (a
// film gate of 0 or below has none).
void UVWGenProjection::setupProjectionImage() {
    const QuilFrameData* frame = renderer->getFrameData();
    if (filmGateUsable()) {
        projectionFrame.imgWidth = gateToPixels(filmGateW);
        projectionFrame.imageHeight = gateToPixels(filmGateH);
    } else {
        projectionFrame.imgWidth = frame->imgWidth;
        projectionFrame.imageHeight = frame->imageHeight;
    }
    projectionFrame.pixelAspect = frame->pixelAspect;
}

// A camera a set-up plug-in placed is used as it is for camera type 0, else wrapped in the
// sampler of that type; without one the sampler of the type is made alone.
void UVWGenProjection::setupProjectionCamera() {
    QuilCamera* placed = projectionSequence.cameraSampler;
    if (placed == ownedCamera) placed = nullptr;  // a frame that never ended
    const int cameraType = projectionSequence.cameraType;
    if (placed && cameraType == 0) {
        placed->frameBegin(renderer);
        return;
    }
    deleteOwnedCamera();
    ownedCamera = createCameraSampler(cameraType, projectionFrame.orthographic, placed);
    ownedCamera->setup(renderer, &projectionSequence, &projectionFrame);
    projectionSequence.cameraSampler = ownedCamera;
}

// Pixels to 0..1 image units, and the factors that fit the image to the bitmap's aspect. A
// bitmap or an image without height has no aspect: the fit is left out.
void UVWGenProjection::setupScalesAndFit() {
    const QuilFrameData* frame = renderer->getFrameData();
    const int width = frame->imgWidth > 0 ? frame->imgWidth : 1;
    const int height = frame->imageHeight > 0 ? frame->imageHeight : 1;
    const bool gate = filmGateUsable();
    horizontalScale = gate ? 1.0f / (filmGateW * 1000.0f) : 1.0f / float(width);
    verticalScale = gate ? 1.0f / (filmGateH * 1000.0f) : 1.0f / float(height);

    horizontalFit = verticalFit = 1.0f;
    if (!bitmapBuffer) return;
    int bitmapWidth = 0, bitmapHeight = 0;
    bitmapBuffer->getSize(bitmapWidth, bitmapHeight);
    const float bitmapAspect = bitmapHeight > 0 ? float(bitmapWidth) / float(bitmapHeight) : 0.0f;
    const float imageAspect = gate ? filmGateW / filmGateH : float(width) / float(height);
    if (!(bitmapAspect > 0.0f) || !(imageAspect > 0.0f)) return;
    horizontalFit = bitmapAspect / imageAspect;
    verticalFit = imageAspect / bitmapAspect;
}

namespace {

class UVWGenProjectionDesc final : public UserPluginDesc<UVWGenProjection> {
public:
    UVWGenProjectionDesc()
        : UserPluginDesc<UVWGenProjection>(2007020102, "UVWGenProjection", &projectionParams,
                                           {TextureInterfaceIDs::UVWGen}) {}

    Plugin* newPlugin(PluginBase*) override {
        try {
            return new UVWGenProjection(this);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
};

UVWGenProjectionDesc projectionDesc;

}  // namespace

}  // namespace QUtils

QUIL_SINGLE_PLUGIN_LIBRARY("UVWGenProjection", "UVWGen plugin for Quil corresponding to Maya's Projection Utility",
                           QUtils::projectionDesc)
