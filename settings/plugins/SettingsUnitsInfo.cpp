// The scene's units and up direction, handed to the core's units record.
#include "framework/plugin/RenderSettings.h"
#include "qutils/QuilRenderer.h"
#include "settings/plugins/SceneSettingsDesc.h"

namespace QUtils {

// Writes the scene's scales and up direction into a units record that is looked up on the sequence
// data. The constructor binds the parameters, and setupSequenceData caches them, finds the record
// and fills it. When there is no record, a message is printed and nothing else is written.
class SettingsUnitsInfo final : public QuilRenderSettings {
public:
    explicit SettingsUnitsInfo(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;

private:
    float metersScale = 0.0f;
    float photometricScale = 0.0f;
    Vector upDir;
    float secondsScale = 0.0f;
};

SettingsUnitsInfo::SettingsUnitsInfo(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("meters_scale", &metersScale);
    p->setParamCache("photometric_scale", &photometricScale);
    p->setParamCache("scene_upDir", &upDir);
    p->setParamCache("seconds_scale", &secondsScale);
}

void SettingsUnitsInfo::setupSequenceData(QuilSequenceData* sequence) {
    cacheAtSequenceStart();
    // The record is an interface attached to the sequence rather than a fixed block of it, so the
    // lookup can yield null and must be checked before the writes.
    UnitsInfo* units = getUnitsInfo(sequence);
    if (!units) {
        printSettingsMessage(sequence, "[SettingsUnitsInfo] Cannot get EXT_SDATA_UNITSINFO interface.\n");
        return;
    }
    // A float widened to the record's double: a scale of 0.01 arrives as the float nearest to
    // 0.01, not as the double 0.01.
    units->metersScale = metersScale;
    units->photometricScale = photometricScale;
    units->upDir = upDir;
    units->secondsScale = secondsScale;
}

SettingsUnitsInfoDesc::SettingsUnitsInfoDesc() : SettingsDesc(2007041202, "SettingsUnitsInfo") {
    params.addParamFloat("meters_scale", 1.0f, PARAM_SINGLE,
                         "The number by which a 3d distance must be multiplied to covert it into meters.");
    params.addParamFloat("photometric_scale", 0.001f, PARAM_SINGLE,
                         "The number by which the power of photometric lights should be scaled when rendering.");
    // Z is up unless the scene says otherwise.
    params.addParamVector("scene_upDir", Vector(0.0f, 0.0f, 1.0f), PARAM_SINGLE, "The 'up' direction for the scene.");
    params.addParamFloat("seconds_scale", 1.0f, PARAM_SINGLE,
                         "The number by which a scene time unit must be multiplied to convert it to seconds.");
}

Plugin* SettingsUnitsInfoDesc::newPlugin(PluginBase*) { return new SettingsUnitsInfo(this); }

}  // namespace QUtils
