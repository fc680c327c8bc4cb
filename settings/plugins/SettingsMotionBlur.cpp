// Motion blur: its sampling and interval, camera motion blur and the shutter efficiency.
#include "framework/plugin/RenderSettings.h"
#include "qutils/GISettingsRecords.h"
#include "qutils/MotionBlurInfo.h"
#include "qutils/QuilRenderer.h"
#include "settings/plugins/SceneSettingsDesc.h"

namespace QUtils {

// Moves the motion blur parameters from the scene to the core. After caching, setupSequenceData
// fills the sequence's motionBlur block, then writes camera motion blur and shutter efficiency to
// two separate records, each looked up on its own so that one can be absent without affecting the
// other.
class SettingsMotionBlur final : public QuilRenderSettings {
public:
    explicit SettingsMotionBlur(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;

private:
    int on = 0, geomSamples = 0, lowSamples = 0;
    float duration = 0.0f;
    int subdivs = 0;
    float bias = 0.0f, shutterEfficiency = 0.0f, intervalCenter = 0.0f;
    int cameraMotionBlur = 0;
};

SettingsMotionBlur::SettingsMotionBlur(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("on", &on);
    p->setParamCache("geom_samples", &geomSamples);
    p->setParamCache("low_samples", &lowSamples);
    p->setParamCache("duration", &duration);
    p->setParamCache("subdivs", &subdivs);
    p->setParamCache("bias", &bias);
    p->setParamCache("shutter_efficiency", &shutterEfficiency);
    p->setParamCache("interval_center", &intervalCenter);
    p->setParamCache("camera_motion_blur", &cameraMotionBlur);
}

void SettingsMotionBlur::setupSequenceData(QuilSequenceData* sequence) {
    // Fills the bound fields, so it must run before the first of them is read.
    cacheAtSequenceStart();
    QuilSequenceData::MotionBlur& m = sequence->motionBlur;
    m.on = on;
    m.geomSamples = geomSamples;
    m.lowSamples = lowSamples;
    m.duration = duration;
    m.subdivs = subdivs;
    // The block holds this number twice and both must agree: the default 6 goes into subdivs and
    // subdivsCopy alike.
    m.subdivsCopy = subdivs;
    m.bias = bias;
    m.intervalCenter = intervalCenter;
    // Each record is written only when the core offers it.
    if (auto* camera = static_cast<CameraMotionBlurRecord*>(sequence->getInterface(CameraMotionBlurRecord::ID)))
        camera->cameraMotionBlur = cameraMotionBlur != 0 ? 1 : 0;
    // This is the one place where shutterEfficiency is handed over; if the record is absent, the
    // parameter has no effect.
    if (auto* info = static_cast<MotionBlurInfo*>(sequence->getInterface(MotionBlurInfo::interfaceID)))
        info->shutterEfficiency = shutterEfficiency;
}

// The names must match those bound in the constructor. The calls without PARAM_SINGLE, description
// or hints rely on the default arguments of the add functions.
SettingsMotionBlurDesc::SettingsMotionBlurDesc() : SettingsDesc(2005091901, "SettingsMotionBlur") {
    params.addParamBool("on", false);
    params.addParamInt("geom_samples", 2);
    params.addParamInt("low_samples", 1);
    params.addParamFloat("duration", 1.0f);
    params.addParamInt("subdivs", 6);
    params.addParamFloat("bias", 0.0f);
    params.addParamFloat("shutter_efficiency", 1.0f);
    params.addParamFloat("interval_center", 0.5f);
    params.addParamBool("camera_motion_blur", true);
}

Plugin* SettingsMotionBlurDesc::newPlugin(PluginBase*) { return new SettingsMotionBlur(this); }

}  // namespace QUtils
