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

// Ties one parameter record and one PhysicalCamera to the plug-in's parameter list. renderBegin
// and the setup callbacks refresh the record before anything depends on it, the dontAffectSettings
// switch included. With the switch off, sequence setup installs the camera, frame setup writes the
// field of view and renderEnd withdraws the camera. With it on, the plug-in passes the render and
// frame callbacks on to the camera itself. The nested Projection shares the same record and camera
// but does not consult the switch.
class CameraPhysical final : public QuilRenderSettings {
public:
    explicit CameraPhysical(QuilPluginDesc* desc);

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
    // The parameter list and the camera both keep this record's address, so it has to stay in
    // place for as long as they use it.
    CameraPhysicalParams params;
    // Set from renderBegin to renderEnd and null otherwise; the camera then falls back to default
    // units and frame rate.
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
    // Must come before the test below, which reads a field that this call fills.
    cacheAt(0.0);
    if (params.dontAffectSettings) camera.renderBegin(r);
}

void CameraPhysical::renderEnd(QuilRenderer* r) {
    // Uses the switch as last cached. It has to agree with the value seen at setup, or the
    // installed camera would not be withdrawn here.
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
    // Refreshes the record first, so the switch is not read from an earlier sequence.
    cacheAtSequenceStart();
    if (!params.dontAffectSettings && sequence) sequence->cameraSampler = &camera;
}

void CameraPhysical::setupFrameData(QuilFrameData* frame) {
    if (!frame) return;
    // Caches at the frame's own time, so an animated parameter has its value for this frame.
    cacheAt(frame->frameTime);
    if (!params.dontAffectSettings) writeFov(frame);
}

void CameraPhysical::writeFov(QuilFrameData* frame) {
    CameraState state;
    const float fov = camera.computeFov(frame->frameTime, state, renderer, true);
    if (fov >= 0.0f) frame->fov = fov;  // a camera without rays leaves the field of view alone
}

void CameraPhysical::Projection::setupSequenceData(QuilSequenceData* sequence) {
    // Runs even for a null sequence, so the record is filled before the early return.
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

class CameraPhysicalDesc final : public UserPluginDesc<CameraPhysical> {
public:
    CameraPhysicalDesc()
        : UserPluginDesc<CameraPhysical>(2007012401, "CameraPhysical", cameraPhysicalParamDesc(),
                                         {InterfaceIDs::QuilPlugin, InterfaceIDs::RenderSettings}) {}

    Plugin* newPlugin(PluginBase*) override {
        // Turns a failed allocation into a null result, so that bad_alloc does not leave the
        // plug-in's factory call.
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
