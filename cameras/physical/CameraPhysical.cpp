// The CameraPhysical plug-in: a camera described as a photographer describes one. It installs
// its PhysicalCamera as the renderer's camera sampler (unless "dont_affect_settings" is on) and
// sets it up on the private render data of a projection through
// "EXT_QUIL_SETUP_FOR_PROJECTION".
#include <new>

#include "cameras/physical/PhysicalCamera.h"
#include "framework/plugin/RenderSettings.h"
#include "qutils/SetupForProjection.h"

namespace QUtils {

namespace {

class CameraPhysical final : public QuilRenderSettings {
public:
    explicit CameraPhysical(QuilPluginDesc* desc);
    ~CameraPhysical() override { params.lensFile.set(nullptr); }

    PluginInterface* getInterface(InterfaceID id) override;

    void renderBegin(QuilRenderer* r) override;
    void renderEnd(QuilRenderer* r) override;
    void frameBegin(QuilRenderer* r) override;
    void frameEnd(QuilRenderer* r) override;

    void setupSequenceData(QuilSequenceData* sequence) override;
    void setupFrameData(QuilFrameData* frame) override;

private:
    // Sets the camera up whatever "dont_affect_settings" says, and points it at the caller's data.
    class Projection final : public QuilSetupForProjectionInterface {
    public:
        explicit Projection(CameraPhysical& plugin) : plugin(plugin) {}
        PluginBase* getPlugin() override { return &plugin; }
        void setupSequenceData(QuilSequenceData* sequence) override;
        void setupFrameData(QuilFrameData* frame) override;

    private:
        CameraPhysical& plugin;
    };

    void cacheAt(double time) { getParameterList()->cacheParams(time); }
    void writeFov(QuilFrameData* frame);

    PhysicalCamera camera;
    CameraPhysicalParams params;
    QuilRenderer* renderer = nullptr;
    Projection projection{*this};
};

CameraPhysical::CameraPhysical(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    getParameterList()->_setParamCacheStruct(&params);
    camera.bind(&params, getParameterList());
}

PluginInterface* CameraPhysical::getInterface(InterfaceID id) {
    if (id == QuilSetupForProjectionInterface::ID) return &projection;
    return QuilRenderSettings::getInterface(id);
}

void CameraPhysical::renderBegin(QuilRenderer* r) {
    renderer = r;
    cacheAt(0.0);
    if (params.dontAffectSettings) camera.renderBegin(r);
}

void CameraPhysical::renderEnd(QuilRenderer* r) {
    if (params.dontAffectSettings)
        camera.renderEnd(r);
    else if (r)
        r->setCameraRaySampler(nullptr, 1, &camera);  // the renderer must not use it past the render
    renderer = nullptr;
}

void CameraPhysical::frameBegin(QuilRenderer* r) {
    QuilPluginInterface::frameBegin(r);
    if (params.dontAffectSettings) camera.frameBegin(r);
}

void CameraPhysical::frameEnd(QuilRenderer* r) {
    if (params.dontAffectSettings) camera.frameEnd(r);
}

void CameraPhysical::setupSequenceData(QuilSequenceData* sequence) {
    cacheAtSequenceStart();
    if (!params.dontAffectSettings && sequence) sequence->cameraSampler = &camera;
}

void CameraPhysical::setupFrameData(QuilFrameData* frame) {
    if (!frame) return;
    cacheAt(frame->frameTime);
    if (!params.dontAffectSettings) writeFov(frame);
}

void CameraPhysical::writeFov(QuilFrameData* frame) {
    CameraState state;
    const float fov = camera.computeFov(frame->frameTime, state, renderer, true);
    if (fov >= 0.0f) frame->fov = fov;  // a camera without rays leaves the field of view alone
}

void CameraPhysical::Projection::setupSequenceData(QuilSequenceData* sequence) {
    plugin.cacheAt(0.0);
    if (!sequence) return;
    sequence->cameraSampler = &plugin.camera;
    plugin.camera.setSequenceOverride(sequence);
}

void CameraPhysical::Projection::setupFrameData(QuilFrameData* frame) {
    if (!frame) return;
    plugin.cacheAt(frame->frameTime);
    plugin.writeFov(frame);
    plugin.camera.setFrameOverride(frame);
}

// Registered in the order of CameraPhysicalParams, whose fields they fill.
struct CameraPhysicalParamsDesc : QuilParameterListDesc {
    CameraPhysicalParamsDesc() {
        addParamInt("type", 0, PARAM_SINGLE, "0-still camera; 1-movie camera; 2- video camera");
        addParamFloat("film_width", 36.0f, PARAM_SINGLE, "film gate in mm");
        addParamFloat("focal_length", 40.0f, PARAM_SINGLE, "focal length in mm");
        addParamFloat("zoom_factor", 1.0f, PARAM_SINGLE, "zoom factor");
        addParamFloat("distortion", 0.0f, PARAM_SINGLE, "distortion");
        addParamInt("distortion_type", 0, PARAM_SINGLE, "0-quadratic; 1-cubic; 2-lens file");
        addParamFloat("f_number", 8.0f, PARAM_SINGLE, "f-stop");
        addParamFloat("lens_shift", 0.0f, PARAM_SINGLE, "lens shift");
        addParamFloat("shutter_speed", 300.0f, PARAM_SINGLE, "the shutter speed");
        addParamFloat("shutter_angle", 180.0f, PARAM_SINGLE, "shutter angle in degrees");
        addParamFloat("shutter_offset", 0.0f, PARAM_SINGLE, "shutter offset in degrees");
        addParamFloat("latency", 0.0f, PARAM_SINGLE);
        addParamFloat("ISO", 200.0f, PARAM_SINGLE);
        addParamBool("specify_focus", false, PARAM_SINGLE);
        addParamFloat("focus_distance", 200.0f, PARAM_SINGLE, "focus distance in mm");
        addParamBool("targeted", true, PARAM_SINGLE, "1-specify a target distance; 0-target distance not specified");
        addParamFloat("target_distance", 200.0f, PARAM_SINGLE, "target distance");
        addParamFloat("dof_display_threshold", 0.001f, PARAM_SINGLE, "display threshold for depth-of-field");
        addParamBool("exposure", true, PARAM_SINGLE, "1- exposure color correction; 0-disable exposure color correction");
        addParamColor("white_balance", Color(1.0f, 1.0f, 1.0f), PARAM_SINGLE);
        addParamFloat("vignetting", 1.0f, PARAM_SINGLE, "Strength of vignetting effect");
        addParamBool("blades_enable", false, PARAM_SINGLE, "1- enable Bokeh effects; 0- disable Bokeh effects");
        addParamInt("blades_num", 5, PARAM_SINGLE, "number of blades - 0 means its disabled");
        addParamFloat("blades_rotation", 0.0f, PARAM_SINGLE, "blade rotation in radians");
        addParamFloat("center_bias", 0.0f, PARAM_SINGLE, "center bias");
        addParamFloat("anisotropy", 0.0f, PARAM_SINGLE, "Bokeh anisotropy");
        addParamBool("use_dof", false, PARAM_SINGLE);
        addParamBool("use_moblur", false, PARAM_SINGLE);
        addParamInt("subdivs", 6, PARAM_SINGLE);
        addParamBool("dont_affect_settings", false, PARAM_SINGLE,
                     "This is here so we can suppress a PhysicalCamera node from affecting the main QuilRenderer "
                     "sequence and frame data.");
        addParamString("lens_file", "", PARAM_SINGLE, "LENS file with camera lens-type image distortion description");
        addParamBool("specify_fov", false, PARAM_SINGLE,
                     "true to use explicit field of view and false to use the focal length");
        addParamFloat("fov", 0.5f * 3.14159274f, PARAM_SINGLE,
                      "the FOV value (in radians) to use when specify_fov is true");
        addParamFloat("horizontal_shift", 0.0f, PARAM_SINGLE, "the horizontal lens shift");
        addParamFloat("horizontal_offset", 0.0f, PARAM_SINGLE, "The horizontal offset");
        addParamFloat("vertical_offset", 0.0f, PARAM_SINGLE, "The vertical offset");
    }
};

CameraPhysicalParamsDesc cameraPhysicalParams;

class CameraPhysicalDesc final : public UserPluginDesc<CameraPhysical> {
public:
    CameraPhysicalDesc()
        : UserPluginDesc<CameraPhysical>(2007012401, "CameraPhysical", &cameraPhysicalParams,
                                         {InterfaceIDs::QuilPlugin, InterfaceIDs::RenderSettings}) {}

    Plugin* newPlugin(PluginBase*) override {
        try {
            return new CameraPhysical(this);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
};

CameraPhysicalDesc cameraPhysicalDesc;

}  // namespace

}  // namespace QUtils

QUIL_SINGLE_PLUGIN_LIBRARY("CameraPhysical", "Quil physical camera", QUtils::cameraPhysicalDesc)
