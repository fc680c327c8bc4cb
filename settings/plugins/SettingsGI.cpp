// Whether GI is on, the engines of the first and later bounces, the look of the result, the
// ray-distance limit and ambient occlusion.
#include "framework/plugin/RenderSettings.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilRenderer.h"
#include "settings/plugins/SceneSettingsDesc.h"

namespace QUtils {

// Moves the general GI parameters into the sequence data: the main switch, caustics, colour
// adjustment, both engines, the ray-distance limit and ambient occlusion. The constructor binds
// every field to a parameter name that the descriptor declares with its default and its display
// hints. At sequence start the fields are cached, copied into the gi block, and a few of them
// copied again for the materials. Nothing is checked or clamped on the way.
class SettingsGI final : public QuilRenderSettings {
public:
    explicit SettingsGI(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;

private:
    int on = 0;
    int refractCaustics = 0;
    int reflectCaustics = 0;
    float saturation = 0.0f;
    float contrast = 0.0f;
    float contrastBase = 0.0f;
    // An index into the primary engine list. The secondary list differs at 0, which is the
    // irradiance map here but no engine there, so the two numbers can't be compared or swapped
    // freely.
    int primaryEngine = 0;
    float primaryMultiplier = 0.0f;
    int secondaryEngine = 0;
    float secondaryMultiplier = 0.0f;
    int rayDistanceOn = 0;
    float rayDistance = 0.0f;
    int aoOn = 0;
    float aoAmount = 0.0f;
    float aoRadius = 0.0f;
    int aoSubdivs = 0;
};

// A name given here and the one in the descriptor refer to the same parameter, so both have to
// change together.
SettingsGI::SettingsGI(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("on", &on);
    p->setParamCache("refract_caustics", &refractCaustics);
    p->setParamCache("reflect_caustics", &reflectCaustics);
    p->setParamCache("saturation", &saturation);
    p->setParamCache("contrast", &contrast);
    p->setParamCache("contrast_base", &contrastBase);
    p->setParamCache("primary_engine", &primaryEngine);
    p->setParamCache("primary_multiplier", &primaryMultiplier);
    p->setParamCache("secondary_engine", &secondaryEngine);
    p->setParamCache("secondary_multiplier", &secondaryMultiplier);
    p->setParamCache("ray_distance_on", &rayDistanceOn);
    p->setParamCache("ray_distance", &rayDistance);
    p->setParamCache("ao_on", &aoOn);
    p->setParamCache("ao_amount", &aoAmount);
    p->setParamCache("ao_radius", &aoRadius);
    p->setParamCache("ao_subdivs", &aoSubdivs);
}

void SettingsGI::setupSequenceData(QuilSequenceData* sequence) {
    cacheAtSequenceStart();
    // SettingsDMCGI writes bruteForceSubdivs and bruteForceDepth in this same block. The two
    // plug-ins set different members, so neither overwrites the other, whichever runs first.
    QuilSequenceData::GI& g = sequence->gi;
    // The other values are copied even when this is 0. Engines and multipliers in the block
    // therefore don't show that GI is active; this switch does.
    g.on = on;
    g.refractCaustics = refractCaustics;
    g.reflectCaustics = reflectCaustics;
    g.saturation = saturation;
    g.contrast = contrast;
    g.contrastBase = contrastBase;
    g.primaryEngine = primaryEngine;
    g.primaryMultiplier = primaryMultiplier;
    g.secondaryEngine = secondaryEngine;
    g.secondaryMultiplier = secondaryMultiplier;
    g.aoOn = aoOn;
    g.aoRadius = aoRadius;
    g.aoSubdivs = aoSubdivs;
    g.aoAmount = aoAmount;
    // The switch travels beside the distance, because the distance is copied even with the limit
    // off: the defaults give 0 and 100000.
    g.rayDistanceOn = rayDistanceOn;
    g.rayDistance = rayDistance;
    // Materials receive just the switch, the two caustics flags and the ray-distance pair. A new
    // parameter that materials need must be added here as well as above. Without material settings
    // this step is skipped.
    if (MaterialSettings* materials = MaterialSettings::find(sequence)) {
        materials->gi.on = on;
        materials->gi.reflectCaustics = reflectCaustics;
        materials->gi.refractCaustics = refractCaustics;
        materials->gi.rayDistanceOn = rayDistanceOn;
        materials->gi.rayDistance = rayDistance;
    }
}

SettingsGIDesc::SettingsGIDesc() : SettingsDesc(2004121221, "SettingsGI") {
    params.addParamBool("on", false, PARAM_SINGLE, nullptr, "displayName=(On)");
    params.addParamBool("refract_caustics", true, PARAM_SINGLE, nullptr,
                        "enable=(::on!=0), displayName=(Refractive Caustics)");
    params.addParamBool("reflect_caustics", false, PARAM_SINGLE, nullptr,
                        "enable=(::on!=0), displayName=(Reflective Caustics)");
    params.addParamFloat("saturation", 1.0f, PARAM_SINGLE, nullptr, "enable=(::on!=0), displayName=(Saturation)");
    params.addParamFloat("contrast", 1.0f, PARAM_SINGLE, nullptr, "enable=(::on!=0), displayName=(Contrast)");
    params.addParamFloat("contrast_base", 0.5f, PARAM_SINGLE, nullptr, "enable=(::on!=0), displayName=(Contrast Base)");
    // The position in this list is what gets stored and copied, so reordering the entries would
    // change the meaning of saved numbers.
    params.addParamInt("primary_engine", 0, PARAM_SINGLE, nullptr,
                       "enum=(0:Irradiance Map; 1:Photon Map; 2:Brute force; 3:Light Cache;), enable=(::on!=0), "
                       "displayName=(Primary Engine)");
    params.addParamFloat("primary_multiplier", 1.0f, PARAM_SINGLE, nullptr,
                         "enable=(::on!=0), displayName=(Primary Multiplier), minValue=(0.0), maxValue=(1.0), "
                         "spinStep=(0.05)");
    // Default 2 is brute force, the engine whose subdivisions and depth come from SettingsDMCGI.
    params.addParamInt("secondary_engine", 2, PARAM_SINGLE, nullptr,
                       "enum=(0:None; 1:Photon Map; 2:Brute force; 3:Light Cache;), enable=(::on!=0), "
                       "displayName=(Secondary Engine)");
    // Enabled under two conditions at once: GI on and a secondary engine other than None. With on
    // = 1 and secondary_engine = 0 it is disabled, yet its value is still copied.
    params.addParamFloat("secondary_multiplier", 1.0f, PARAM_SINGLE, nullptr,
                         "enable=(::on!=0, ::secondary_engine!=0), displayName=(Secondary Multiplier), "
                         "minValue=(0.0), maxValue=(1.0), spinStep=(0.05)");
    params.addParamBool("ray_distance_on", false, PARAM_SINGLE, nullptr, "displayName=(Ray Distance On)");
    // Depends on its own switch alone, not on the GI switch, unlike the parameters above.
    params.addParamFloat("ray_distance", 100000.0f, PARAM_SINGLE, nullptr,
                         "enable=(::ray_distance_on!=0), displayName=(Ray Distance), minValue=(0.0), "
                         "maxValue=(1e9f), spinStep=(1.0)");
    params.addParamBool("ao_on", false, PARAM_SINGLE, nullptr, "displayName=(Ambient Occlusion On)");
    params.addParamFloat("ao_amount", 0.8f, PARAM_SINGLE, nullptr, "displayName=(Ambient Occlusion Multiplier)");
    params.addParamFloat("ao_radius", 10.0f, PARAM_SINGLE, nullptr,
                         "enable=(::ao_on!=0), displayName=(Ambient Occlusion Radius), minValue=(0.0), "
                         "maxValue=(1.0), spinStep=(0.1)");
    params.addParamInt("ao_subdivs", 8, PARAM_SINGLE, nullptr,
                       "enable=(::ao_on!=0), displayName=(Ambient Occlusion Subdivs)");
}

Plugin* SettingsGIDesc::newPlugin(PluginBase*) { return new SettingsGI(this); }

}  // namespace QUtils
