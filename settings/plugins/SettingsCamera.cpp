// The camera model, its shape values and an optional field of view. Projection UVW generators
// ask it, through its projection interface, for the same values in their own render data.
#include "framework/plugin/RenderSettings.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SetupForProjection.h"
#include "settings/plugins/SceneSettingsDesc.h"

namespace QUtils {

// Feeds the same values along two routes. The renderer's own set-up calls go through the overrides
// here and can be switched off by "dont_affect_settings"; callers that come through the projection
// interface use the nested class, which ignores that switch. Both share one set of cached members.
class SettingsCamera final : public QuilRenderSettings {
public:
    explicit SettingsCamera(QuilPluginDesc* desc);
    PluginInterface* getInterface(InterfaceID id) override;
    void setupSequenceData(QuilSequenceData* sequence) override;
    void setupFrameData(QuilFrameData* frame) override;

private:
    // Writes whatever "dont_affect_settings" says.
    class Projection final : public QuilSetupForProjectionInterface {
    public:
        explicit Projection(SettingsCamera& camera) : camera(camera) {}
        PluginBase* getPlugin() override { return &camera; }
        void setupSequenceData(QuilSequenceData* sequence) override;
        void setupFrameData(QuilFrameData* frame) override { camera.writeFrame(frame); }

    private:
        SettingsCamera& camera;
    };

    void writeFrame(QuilFrameData* frame);

    // Bound to this object by reference and handed out by address, so the interface is valid only
    // as long as the plug-in lives.
    Projection projection{*this};
    int type = 0;
    float height = 0.0f, dist = 0.0f, fov = 0.0f;
    int autoFit = 0;
    float curve = 0.0f;
    int dontAffectSettings = 0;
};

// Each member is tied to a parameter by name, and the names must match those in the descriptor
// below. The members hold zeros until the first caching.
SettingsCamera::SettingsCamera(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("type", &type);
    p->setParamCache("height", &height);
    p->setParamCache("dist", &dist);
    p->setParamCache("fov", &fov);
    p->setParamCache("auto_fit", &autoFit);
    p->setParamCache("curve", &curve);
    p->setParamCache("dont_affect_settings", &dontAffectSettings);
}

// The projection interface is answered here because it is a member and not a base class; other ids
// go on to the base.
PluginInterface* SettingsCamera::getInterface(InterfaceID id) {
    if (id == QuilSetupForProjectionInterface::ID) return &projection;
    return QuilRenderSettings::getInterface(id);
}

void SettingsCamera::setupSequenceData(QuilSequenceData* sequence) {
    // Must come before the test: the switch is itself a cached value, and setupFrameData later
    // reads the members without caching again.
    cacheAtSequenceStart();
    if (dontAffectSettings) return;
    sequence->cameraType = type;
}

void SettingsCamera::setupFrameData(QuilFrameData* frame) {
    if (!dontAffectSettings) writeFrame(frame);
}

void SettingsCamera::Projection::setupSequenceData(QuilSequenceData* sequence) {
    // Caches on its own, since a projection user may call this without the main sequence set-up
    // having run. It refills the members that the main route reads too.
    camera.cacheAtSequenceStart();
    sequence->cameraType = camera.type;
}

// Shared by both routes, so it does not look at the switch; the caller decides. The descriptor's
// default field of view, about 0.785, does not reach the frame by itself, because a value counts
// only if it was given. A given 0 is written, a given -1 is not.
void SettingsCamera::writeFrame(QuilFrameData* frame) {
    frame->cylinderHeight = height;
    frame->fishEyeAutoFit = autoFit;
    frame->fishEyeDist = dist;
    frame->fishEyeCurve = curve;
    // A negative (or NaN) field of view, or none given, leaves the camera's own.
    if (isGiven("fov") && fov >= 0.0f) frame->fov = fov;
}

SettingsCameraDesc::SettingsCameraDesc() : SettingsDesc(2005092101, "SettingsCamera") {
    params.addParamInt("type", 0, PARAM_SINGLE,
                       "Camera type: 0 - default, 1 - spherical, 2 - cylindrical point, 3 - cylindrical ortho, 4 - "
                       "box, 5 - fish-eye, 6 - warped spherical, 7 - orthogonal, 8 - pinhole");
    params.addParamFloat("height", 400.0f, PARAM_SINGLE, "Height of the cylindrical (ortho) camera");
    params.addParamFloat("dist", 2.0f, PARAM_SINGLE,
                         "Applies only to fish-eye camera. Controls distance to the sphere center");
    // π/4 as the float computation 45 × π ÷ 180 gives it.
    params.addParamFloat("fov", 45.0f * 3.14159265f / 180.0f, PARAM_SINGLE,
                         "Field of view; if negative, the field of view will not be modified");
    params.addParamBool("auto_fit", true, PARAM_SINGLE, "The auto-fit option of the fish-eye camera");
    params.addParamFloat("curve", 1.0f, PARAM_SINGLE,
                         "Controls the way the rendered images is warped. Applies only to fish-eye camera");
    params.addParamBool("dont_affect_settings", false, PARAM_SINGLE,
                        "This is here so we can suppress a SettingsCamera node from affecting the main QuilRenderer "
                        "sequence and frame data.");
}

// The descriptor hands itself to the plug-in, whose parameter list is built from it; the host
// argument is not needed.
Plugin* SettingsCameraDesc::newPlugin(PluginBase*) { return new SettingsCamera(this); }

}  // namespace QUtils
