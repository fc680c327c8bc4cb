// The deterministic Monte Carlo sampler shared by every adaptive effect.
#include "framework/plugin/RenderSettings.h"
#include "qutils/QuilRenderer.h"
#include "settings/plugins/SettingsDesc.h"

namespace QUtils {

// Passes six sampler parameters on to the sequence data without changing or checking them. The
// constructor ties each field to a parameter name, and the descriptor declares those names with
// their defaults. At sequence start the fields are cached first and then copied into the
// dmcSampler block.
class SettingsDMCSampler final : public QuilRenderSettings {
public:
    explicit SettingsDMCSampler(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;

private:
    int timeDependent = 0;
    float adaptiveAmount = 0.0f;
    float adaptiveThreshold = 0.0f;
    int adaptiveMinSamples = 0;
    float subdivsMult = 0.0f;
    int pathSamplerType = 0;
};

// The cache receives the addresses of the fields, so the object must stay where it is while its
// parameter list can still write to them. Each name here also appears in the descriptor; rename
// both together.
SettingsDMCSampler::SettingsDMCSampler(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("time_dependent", &timeDependent);
    p->setParamCache("adaptive_amount", &adaptiveAmount);
    p->setParamCache("adaptive_threshold", &adaptiveThreshold);
    p->setParamCache("adaptive_min_samples", &adaptiveMinSamples);
    p->setParamCache("subdivs_mult", &subdivsMult);
    p->setParamCache("path_sampler_type", &pathSamplerType);
}

void SettingsDMCSampler::setupSequenceData(QuilSequenceData* sequence) {
    // Has to precede the copies: until the cache is filled, the fields hold just their zero
    // initialisers, not the descriptor's defaults such as 0.85 and 8.
    cacheAtSequenceStart();
    QuilSequenceData::DMCSampler& s = sequence->dmcSampler;
    s.timeDependent = timeDependent;
    s.adaptiveAmount = adaptiveAmount;
    s.adaptiveThreshold = adaptiveThreshold;
    s.adaptiveMinSamples = adaptiveMinSamples;
    s.subdivsMult = subdivsMult;
    s.pathSamplerType = pathSamplerType;
}

SettingsDMCSamplerDesc::SettingsDMCSamplerDesc() : SettingsDesc(2005041201, "SettingsDMCSampler") {
    params.addParamBool("time_dependent", false, PARAM_SINGLE, nullptr, "displayName=(Time dependent)");
    params.addParamFloat("adaptive_amount", 0.85f, PARAM_SINGLE, nullptr, "displayName=(Adaptive amount)");
    params.addParamFloat("adaptive_threshold", 0.005f, PARAM_SINGLE, nullptr, "displayName=(Adaptive threshold)");
    params.addParamInt("adaptive_min_samples", 8, PARAM_SINGLE, nullptr, "displayName=(Adaptive min samples)");
    params.addParamFloat("subdivs_mult", 1.0f, PARAM_SINGLE, nullptr, "displayName=(Subdivs multiplier)");
    // The stored number is the index from the enum text, so the default 2 selects Schlick.
    params.addParamInt("path_sampler_type", 2, PARAM_SINGLE, nullptr,
                       "displayName=(Path sampler type); enum=(0: Legacy; 1: Latin super cube; 2: Schlick)");
}

Plugin* SettingsDMCSamplerDesc::newPlugin(PluginBase*) { return new SettingsDMCSampler(this); }

}  // namespace QUtils
