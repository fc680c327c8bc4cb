// The displacement settings that geometry without its own uses.
#include "framework/plugin/RenderSettings.h"
#include "qutils/QuilRenderer.h"
#include "settings/plugins/SceneSettingsDesc.h"

namespace QUtils {

// Hands the default displacement parameters to the sequence data and then publishes them. The
// constructor binds the fields by parameter name, and the descriptor supplies the defaults. Set-up
// has three ordered steps: cache the fields, copy them into the shared block, publish that block.
class SettingsDefaultDisplacement final : public QuilRenderSettings {
public:
    explicit SettingsDefaultDisplacement(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;

private:
    int overrideOn = 0;
    float edgeLength = 0.0f;
    // The two switches are held as ints although the descriptor declares them as bools; maxSubdivs
    // between them is a real number of subdivisions.
    int viewDependent = 0, maxSubdivs = 0, tightBounds = 0;
    float amount = 0.0f;
    int relative = 0;
};

SettingsDefaultDisplacement::SettingsDefaultDisplacement(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("override_on", &overrideOn);
    p->setParamCache("edgeLength", &edgeLength);
    p->setParamCache("viewDependent", &viewDependent);
    p->setParamCache("maxSubdivs", &maxSubdivs);
    p->setParamCache("tightBounds", &tightBounds);
    p->setParamCache("amount", &amount);
    p->setParamCache("relative", &relative);
}

void SettingsDefaultDisplacement::setupSequenceData(QuilSequenceData* sequence) {
    cacheAtSequenceStart();
    DefaultDisplacementSettings& d = sequence->defaultDisplacement;
    d.overrideOn = overrideOn;
    d.edgeLength = edgeLength;
    d.viewDependent = viewDependent;
    d.maxSubdivs = maxSubdivs;
    d.tightBounds = tightBounds;
    d.amount = amount;
    d.relative = relative;
    // Comes after all seven assignments, so the block is complete when it is published. A new
    // member of the block must be assigned above this call.
    sequence->publishDefaultDisplacement();
}

SettingsDefaultDisplacementDesc::SettingsDefaultDisplacementDesc()
    : SettingsDesc(2006051202, "SettingsDefaultDisplacement") {
    // On by default, so an untouched scene passes overrideOn as 1 together with the values below.
    params.addParamBool("override_on", true);
    params.addParamFloat("edgeLength", 4.0f, PARAM_SINGLE, "Max. height");
    params.addParamBool("viewDependent", true);
    params.addParamInt("maxSubdivs", 256);
    params.addParamBool("tightBounds", true);
    params.addParamFloat("amount", 1.0f);
    params.addParamBool("relative", false);
}

Plugin* SettingsDefaultDisplacementDesc::newPlugin(PluginBase*) { return new SettingsDefaultDisplacement(this); }

}  // namespace QUtils
