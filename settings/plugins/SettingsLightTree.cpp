// The light tree that renders many lights: handed to the core's light-tree record.
#include "framework/plugin/RenderSettings.h"
#include "qutils/GISettingsRecords.h"
#include "qutils/QuilRenderer.h"
#include "settings/plugins/SceneSettingsDesc.h"

namespace QUtils {

// Passes the light tree parameters to the core as one block. The constructor binds the fields;
// setupSequenceData caches them, looks up the LightTreeSettings record and hands it a
// LightTreeBlock built on the stack.
class SettingsLightTree final : public QuilRenderSettings {
public:
    explicit SettingsLightTree(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;

private:
    // An int, as the cache binding wants, but a single byte in the block. Comparing with 0 first
    // keeps a value such as 256 on; a plain cast to an 8-bit byte would make it 0.
    int on = 0;
    int solidsEnabled = 0;
    int buildQuality = 0;
};

SettingsLightTree::SettingsLightTree(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("on", &on);
    p->setParamCache("solids_enabled", &solidsEnabled);
    p->setParamCache("build_quality", &buildQuality);
}

void SettingsLightTree::setupSequenceData(QuilSequenceData* sequence) {
    cacheAtSequenceStart();
    auto* record = static_cast<LightTreeSettings*>(sequence->getInterface(LightTreeSettings::ID));
    // Without the record the settings go nowhere, and no message is printed.
    if (!record) return;
    // The record copies the block before it returns.
    const LightTreeBlock block{static_cast<unsigned char>(on != 0 ? 1 : 0), solidsEnabled, buildQuality};
    record->setSettings(&block);
}

SettingsLightTreeDesc::SettingsLightTreeDesc() : SettingsDesc(2010031002, "SettingsLightTree") {
    params.addParamBool("on", false, PARAM_SINGLE, nullptr, "displayName=(On)");
    // Since "on" defaults to false, this choice and build_quality start out disabled.
    params.addParamInt("solids_enabled", 1, PARAM_SINGLE, nullptr,
                       "enable=(::on!=0), enum=(0:Disabled; 1:Auto; 2:Enabled), displayName=(Use solids)");
    params.addParamInt("build_quality", 0, PARAM_SINGLE, nullptr,
                       "enable=(::on!=0), enum=(0:Auto; 1:Optimal; 2:Fast), displayName=(Tree quality)");
}

Plugin* SettingsLightTreeDesc::newPlugin(PluginBase*) { return new SettingsLightTree(this); }

}  // namespace QUtils
