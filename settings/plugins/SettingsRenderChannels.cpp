// Which fragment unfiltered render channels take.
#include "framework/plugin/RenderSettings.h"
#include "qutils/QuilRenderer.h"
#include "settings/plugins/SceneSettingsDesc.h"

namespace QUtils {

// Carries a single choice from the scene to the sequence data: the fragment that unfiltered
// channels use. The constructor binds the parameter, and setupSequenceData caches it and copies it
// on unchecked.
class SettingsRenderChannels final : public QuilRenderSettings {
public:
    explicit SettingsRenderChannels(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
        getParameterList()->setParamCache("unfiltered_fragment_method", &unfilteredFragmentMethod);
    }
    void setupSequenceData(QuilSequenceData* sequence) override {
        // Without this call first, the member would still hold its initial 0 or the last
        // sequence's choice.
        cacheAtSequenceStart();
        sequence->unfilteredFragmentMethod = unfilteredFragmentMethod;
    }

private:
    int unfilteredFragmentMethod = 0;
};

SettingsRenderChannelsDesc::SettingsRenderChannelsDesc() : SettingsDesc(2009091601, "SettingsRenderChannels") {
    // The default 0 selects best coverage; 1 selects the fragment closest to the camera.
    params.addParamInt("unfiltered_fragment_method", 0, PARAM_SINGLE,
                       "Determines which fragment to use for unfiltered render elements (0 - best coverage; 1 - "
                       "closest to camera).");
}

Plugin* SettingsRenderChannelsDesc::newPlugin(PluginBase*) { return new SettingsRenderChannels(this); }

}  // namespace QUtils
