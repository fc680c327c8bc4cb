// How rendered colours map to the image: the colour-mapping block of the sequence data, the
// frame's dark and bright multipliers and its exposure record.
#include "framework/plugin/RenderSettings.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SettingsRecords.h"
#include "settings/plugins/SettingsDesc.h"

namespace QUtils {

// Serves three readers from one set of members: the colour-mapping block of the sequence, the
// materials' own record, and the frame with its exposure record. The dark and bright multipliers
// and the exposure are written per frame only, the rest per sequence.
class SettingsColorMapping final : public QuilRenderSettings {
public:
    explicit SettingsColorMapping(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;
    void setupFrameData(QuilFrameData* frame) override;

private:
    int type = 0;
    int affectBackground = 0;
    float darkMult = 0.0f;
    float brightMult = 0.0f;
    float gamma = 0.0f;
    int subpixelMapping = 0;
    int clampOutput = 0;
    float clampLevel = 0.0f;
    int adaptationOnly = 0;
    int linearWorkflow = 0;
    Color exposure;
};

SettingsColorMapping::SettingsColorMapping(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("type", &type);
    p->setParamCache("affect_background", &affectBackground);
    p->setParamCache("dark_mult", &darkMult);
    p->setParamCache("bright_mult", &brightMult);
    p->setParamCache("gamma", &gamma);
    p->setParamCache("subpixel_mapping", &subpixelMapping);
    p->setParamCache("clamp_output", &clampOutput);
    p->setParamCache("clamp_level", &clampLevel);
    p->setParamCache("adaptation_only", &adaptationOnly);
    // Spelled in camel case, unlike the other names here. It must stay identical to the name in
    // the descriptor, or the member would no longer be tied to its parameter.
    p->setParamCache("linearWorkflow", &linearWorkflow);
    p->setParamCache("exposure", &exposure);
}

void SettingsColorMapping::setupSequenceData(QuilSequenceData* sequence) {
    // Has to precede the copies, which read the members and not the parameters.
    cacheAtSequenceStart();
    QuilSequenceData::ColorMapping& m = sequence->colorMapping;
    m.type = type;
    m.affectBackground = affectBackground;
    m.clampOutput = clampOutput;
    m.subpixelMapping = subpixelMapping;
    m.gamma = gamma;
    m.adaptationOnly = adaptationOnly;
    m.clampLevel = clampLevel;
    m.linearWorkflow = linearWorkflow;
    // Materials read gamma and the linear workflow from their own record.
    if (MaterialSettings* materials = MaterialSettings::find(sequence)) {
        // Gamma and the linear workflow thus exist in two places, and a change to how one is
        // written must be made to the other as well. If the sequence has no materials record, only
        // the block above is filled.
        materials->colorMapping.gamma = gamma;
        materials->colorMapping.linearWorkflow = linearWorkflow;
    }
}

void SettingsColorMapping::setupFrameData(QuilFrameData* frame) {
    // The cache is filled here too, so the multipliers and the exposure do not depend on an
    // earlier setupSequenceData call.
    cacheAtSequenceStart();
    frame->darkMult = darkMult;
    frame->brightMult = brightMult;
    // The exposure record is optional. If the frame offers none, the exposure value goes nowhere
    // and no message is written, while the two multipliers are set in either case.
    if (auto* record = static_cast<ExposureRecord*>(frame->getInterface(ExposureRecord::ID)))
        record->exposure = exposure;
}

// The multipliers, gamma and exposure default to 1 and the type to linear. The type numbers are
// passed on unchanged to the sequence data, so the order of the enum text must keep matching what
// its readers expect.
SettingsColorMappingDesc::SettingsColorMappingDesc() : SettingsDesc(2006031300, "SettingsColorMapping") {
    params.addParamInt("type", 0, PARAM_SINGLE, nullptr,
                       "enum=(0: Linear; 1: Exponential; 2: HSV exponential; 3: Intensity exponential; 4: Gamma "
                       "correction; 5: Intensity gamma; 6: Reinhard)");
    params.addParamBool("affect_background", true);
    params.addParamFloat("dark_mult", 1.0f);
    params.addParamFloat("bright_mult", 1.0f);
    params.addParamFloat("gamma", 1.0f);
    params.addParamBool("subpixel_mapping", false);
    params.addParamBool("clamp_output", false);
    params.addParamFloat("clamp_level", 1.0f, PARAM_SINGLE, "The level at which colors will be clamped if clamping is on");
    params.addParamBool("adaptation_only", false);
    params.addParamBool("linearWorkflow", false, PARAM_SINGLE, "true to enforce linear workflow");
    params.addParamColor("exposure", Color(1.0f, 1.0f, 1.0f), PARAM_SINGLE, "Additional image exposure");
}

Plugin* SettingsColorMappingDesc::newPlugin(PluginBase*) { return new SettingsColorMapping(this); }

}  // namespace QUtils
