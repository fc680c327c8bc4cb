// How many camera samples a pixel gets: the image sampler block of the sequence data.
#include "framework/plugin/RenderSettings.h"
#include "qutils/QuilRenderer.h"
#include "settings/plugins/SettingsDesc.h"

namespace QUtils {

// Transfers the parameters of three image samplers, fixed rate, adaptive DMC and adaptive
// subdivision, into the sequence's imageSampler block. The constructor binds the fields by name,
// and the descriptor gives the defaults and ties each group to its sampler type. At sequence start
// the fields are cached and copied. The settings of all three samplers are passed on whatever the
// type, except the two show-samples switches, which are merged into one value.
class SettingsImageSampler final : public QuilRenderSettings {
public:
    explicit SettingsImageSampler(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;

private:
    // 0 is fixed rate, 1 adaptive DMC and 2 adaptive subdivision. The same numbers appear in the
    // merge of the show-samples switches and in the descriptor's enable conditions, so all three
    // places must agree.
    int type = 0;
    int fixedSubdivs = 0;
    int dmcMinSubdivs = 0;
    int dmcMaxSubdivs = 0;
    float dmcThreshold = 0.0f;
    // Has no member of its own in the sequence block: it shares showSamples with
    // subdivShowSamples, and type decides between them.
    int dmcShowSamples = 0;
    int subdivMinRate = 0;
    int subdivMaxRate = 0;
    int subdivJitter = 0;
    float subdivThreshold = 0.0f;
    int subdivEdges = 0;
    int subdivNormals = 0;
    float subdivNormalsThreshold = 0.0f;
    int subdivShowSamples = 0;
};

// Binding is by exact name, including the mixed spelling such as dmc_minSubdivs. The descriptor
// uses the same strings.
SettingsImageSampler::SettingsImageSampler(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("type", &type);
    p->setParamCache("fixed_subdivs", &fixedSubdivs);
    p->setParamCache("dmc_minSubdivs", &dmcMinSubdivs);
    p->setParamCache("dmc_maxSubdivs", &dmcMaxSubdivs);
    p->setParamCache("dmc_threshold", &dmcThreshold);
    p->setParamCache("dmc_show_samples", &dmcShowSamples);
    p->setParamCache("subdivision_minRate", &subdivMinRate);
    p->setParamCache("subdivision_maxRate", &subdivMaxRate);
    p->setParamCache("subdivision_jitter", &subdivJitter);
    p->setParamCache("subdivision_threshold", &subdivThreshold);
    p->setParamCache("subdivision_edges", &subdivEdges);
    p->setParamCache("subdivision_normals", &subdivNormals);
    p->setParamCache("subdivision_normals_threshold", &subdivNormalsThreshold);
    p->setParamCache("subdivision_show_samples", &subdivShowSamples);
}

void SettingsImageSampler::setupSequenceData(QuilSequenceData* sequence) {
    // The type has to be current before the merge below reads it; a stale type could pick the
    // other sampler's switch.
    cacheAtSequenceStart();
    QuilSequenceData::ImageSampler& s = sequence->imageSampler;
    s.type = type;
    s.fixedSubdivs = fixedSubdivs;
    s.dmcMinSubdivs = dmcMinSubdivs;
    s.dmcMaxSubdivs = dmcMaxSubdivs;
    s.dmcThreshold = dmcThreshold;
    s.subdivMinRate = subdivMinRate;
    s.subdivMaxRate = subdivMaxRate;
    s.subdivThreshold = subdivThreshold;
    // For the line after this: type 1 with dmc_show_samples off and subdivision_show_samples on
    // gives 0, and type 2 with the same switches gives 1. Type 0, or a number outside the list,
    // gives 0.
    s.subdivJitter = subdivJitter;
    // Only the chosen sampler's switch counts.
    s.showSamples = type == 1 ? dmcShowSamples : type == 2 ? subdivShowSamples : 0;
    s.subdivEdges = subdivEdges;
    s.subdivNormals = subdivNormals;
    s.subdivNormalsThreshold = subdivNormalsThreshold;
}

SettingsImageSamplerDesc::SettingsImageSamplerDesc() : SettingsDesc(2004121210, "SettingsImageSampler") {
    params.addParamInt("type", 0, PARAM_SINGLE, nullptr,
                       "enum=(0:Fixed rate; 1:Adaptive DMC; 2:Adaptive subdivision;), displayName=(Sampler Type)");
    params.addParamInt("fixed_subdivs", 1, PARAM_SINGLE, nullptr, "enable=(::type=0), displayName=(Subdivs)");
    // The minimum and maximum are separate parameters, and no code here keeps them in order; a
    // minimum of 6 with a maximum of 4 is copied as it stands.
    params.addParamInt("dmc_minSubdivs", 1, PARAM_SINGLE, nullptr, "enable=(::type=1), displayName=(Min subdivs)");
    params.addParamInt("dmc_maxSubdivs", 4, PARAM_SINGLE, nullptr, "enable=(::type=1), displayName=(Max subdivs)");
    params.addParamFloat("dmc_threshold", 0.01f, PARAM_SINGLE, nullptr, "enable=(::type=1), displayName=(Threshold)");
    params.addParamBool("dmc_show_samples", false, PARAM_SINGLE, nullptr,
                        "enable=(::type=1), displayName=(Show samples)");
    // The default is negative, so the field and the block's member have to hold signed values.
    params.addParamInt("subdivision_minRate", -1, PARAM_SINGLE, nullptr, "enable=(::type=2), displayName=(Min rate)");
    params.addParamInt("subdivision_maxRate", 2, PARAM_SINGLE, nullptr, "enable=(::type=2), displayName=(Max rate)");
    params.addParamBool("subdivision_jitter", true, PARAM_SINGLE, nullptr, "enable=(::type=2), displayName=(Jitter)");
    params.addParamFloat("subdivision_threshold", 0.15f, PARAM_SINGLE, nullptr,
                         "enable=(::type=2), displayName=(Threshold)");
    params.addParamBool("subdivision_edges", false, PARAM_SINGLE, nullptr, "enable=(::type=2), displayName=(Edges)");
    params.addParamBool("subdivision_normals", false, PARAM_SINGLE, nullptr,
                        "enable=(::type=2), displayName=(Normals)");
    params.addParamFloat("subdivision_normals_threshold", 0.1f, PARAM_SINGLE, nullptr,
                         "enable=(::type=2), displayName=(Normals threshold)");
    params.addParamBool("subdivision_show_samples", false, PARAM_SINGLE, nullptr,
                        "enable=(::type=2), displayName=(Show samples)");
}

// Passes this descriptor to the plug-in, whose base class takes it, and leaves the new object to
// the caller.
Plugin* SettingsImageSamplerDesc::newPlugin(PluginBase*) { return new SettingsImageSampler(this); }

}  // namespace QUtils
