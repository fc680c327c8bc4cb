// Brute-force GI: its subdivisions and depth.
#include "framework/plugin/RenderSettings.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilRenderer.h"
#include "settings/plugins/SceneSettingsDesc.h"

namespace QUtils {

// Carries the brute-force GI subdivisions and depth from the plug-in's parameters, bound by name
// in the constructor, into the sequence's GI block, where SettingsGI fills the other members.
class SettingsDMCGI final : public QuilRenderSettings {
public:
    explicit SettingsDMCGI(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;

private:
    int subdivs = 0;
    int depth = 0;
};

SettingsDMCGI::SettingsDMCGI(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("subdivs", &subdivs);
    p->setParamCache("depth", &depth);
}

void SettingsDMCGI::setupSequenceData(QuilSequenceData* sequence) {
    cacheAtSequenceStart();
    sequence->gi.bruteForceSubdivs = subdivs;
    sequence->gi.bruteForceDepth = depth;
    // Materials get a copy of the subdivisions but not of the depth. A sequence without material
    // settings makes find() return null, and then only the GI block is filled.
    if (MaterialSettings* materials = MaterialSettings::find(sequence)) materials->dmcGI.subdivs = subdivs;
}

SettingsDMCGIDesc::SettingsDMCGIDesc() : SettingsDesc(2004121302, "SettingsDMCGI") {
    params.addParamInt("subdivs", 8, PARAM_SINGLE, nullptr, "displayName=(Subdivs)");
    params.addParamInt("depth", 3, PARAM_SINGLE, nullptr, "displayName=(Depth)");
}

// The caller receives a new object on each call; the descriptor keeps no pointer to it.
Plugin* SettingsDMCGIDesc::newPlugin(PluginBase*) { return new SettingsDMCGI(this); }

}  // namespace QUtils
