// Limits of the core's ray-casting tree, passed on unchanged.
#include "framework/plugin/RenderSettings.h"
#include "qutils/QuilRenderer.h"
#include "settings/plugins/SettingsDesc.h"

namespace QUtils {

// Passes five tree limits from the scene to the raycaster block of the sequence data. The
// descriptor declares them with defaults, the constructor ties them to members, and
// setupSequenceData refreshes the members before copying them without conversion or clamping.
class SettingsRaycaster final : public QuilRenderSettings {
public:
    explicit SettingsRaycaster(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;

private:
    int maxLevels = 0;
    float minLeafSize = 0.0f;
    float faceLevelCoef = 0.0f;
    int dynMemLimit = 0;
    int optLevel = 0;
};

// The names are matched as text with those in SettingsRaycasterDesc, so a renamed parameter must
// be changed in both places.
SettingsRaycaster::SettingsRaycaster(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("maxLevels", &maxLevels);
    p->setParamCache("minLeafSize", &minLeafSize);
    p->setParamCache("faceLevelCoef", &faceLevelCoef);
    p->setParamCache("dynMemLimit", &dynMemLimit);
    p->setParamCache("optLevel", &optLevel);
}

void SettingsRaycaster::setupSequenceData(QuilSequenceData* sequence) {
    // Refreshes the bound members first; copying earlier would send the initial zeros, for
    // instance a maxLevels of 0 in place of the default 60.
    cacheAtSequenceStart();
    QuilSequenceData::Raycaster& r = sequence->raycaster;
    r.maxLevels = maxLevels;
    r.minLeafSize = minLeafSize;
    r.faceLevelCoef = faceLevelCoef;
    r.dynMemLimit = dynMemLimit;
    r.optLevel = optLevel;
}

SettingsRaycasterDesc::SettingsRaycasterDesc() : SettingsDesc(2005052801, "SettingsRaycaster") {
    params.addParamInt("maxLevels", 60, PARAM_SINGLE, "Max. tree depth");
    params.addParamFloat("minLeafSize", 0.0f, PARAM_SINGLE, "Min. voxel size");
    params.addParamFloat("faceLevelCoef", 2.0f, PARAM_SINGLE, "Balance coefficient between depth and faces per voxel");
    params.addParamInt("dynMemLimit", 500, PARAM_SINGLE, "Limit for dynamic geometry, in megabytes");
    params.addParamInt("optLevel", 0, PARAM_SINGLE, "Optimization level (must be 0)");
}

Plugin* SettingsRaycasterDesc::newPlugin(PluginBase*) { return new SettingsRaycaster(this); }

}  // namespace QUtils
