// The irradiance map: sampling rates, interpolation, thresholds, detail enhancement and where
// the map comes from and goes to.
#include "framework/plugin/RenderSettings.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilRenderer.h"
#include "settings/plugins/HeldText.h"
#include "settings/plugins/SceneSettingsDesc.h"

namespace QUtils {

// Delivers the irradiance map parameters to the sequence data and a small part of them to the
// materials. The constructor binds 27 fields by name to the parameters that the descriptor
// declares. Sequence set-up caches them, then copies numbers and switches directly, while the two
// file names go through HeldText members that live as long as the plug-in. Values that belong to a
// switched-off option are copied too, so the switches and the mode have to be read along with
// them.
class SettingsIrradianceMap final : public QuilRenderSettings {
public:
    explicit SettingsIrradianceMap(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;

private:
    // Rates may be negative (min_rate starts at -3), so they need signed types. interpSamples and
    // calcInterpSamples are separate parameters, 20 and 15 by default, and are copied separately.
    int minRate = 0, maxRate = 0, subdivs = 0, interpSamples = 0, calcInterpSamples = 0, interpFrames = 0;
    float colorThreshold = 0.0f, normalThreshold = 0.0f, distanceThreshold = 0.0f;
    int detailEnhancement = 0;
    float detailRadius = 0.0f, detailSubdivsMult = 0.0f;
    int detailScale = 0, randomizeSamples = 0, interpolationMode = 0, lookupMode = 0, mode = 0, dontDelete = 0;
    CharString file;
    int showSamples = 0, showCalcPhase = 0, showDirectLight = 0, multipleViews = 0, multipass = 0;
    int checkSampleVisibility = 0, autoSave = 0;
    CharString autoSaveFile;
    // One holder for each file name. Sharing a single one would let the second renew() replace the
    // text behind the first name.
    HeldText heldFile, heldAutoSaveFile;
};

// Numbers, switches and the two CharString fields are all bound by address, so the cache writes
// straight into this object. A parameter missing from this list would leave its field at the
// initial value for every sequence.
SettingsIrradianceMap::SettingsIrradianceMap(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("min_rate", &minRate);
    p->setParamCache("max_rate", &maxRate);
    p->setParamCache("subdivs", &subdivs);
    p->setParamCache("interp_samples", &interpSamples);
    p->setParamCache("calc_interp_samples", &calcInterpSamples);
    p->setParamCache("interp_frames", &interpFrames);
    p->setParamCache("color_threshold", &colorThreshold);
    p->setParamCache("normal_threshold", &normalThreshold);
    p->setParamCache("distance_threshold", &distanceThreshold);
    p->setParamCache("detail_enhancement", &detailEnhancement);
    p->setParamCache("detail_radius", &detailRadius);
    p->setParamCache("detail_subdivs_mult", &detailSubdivsMult);
    p->setParamCache("detail_scale", &detailScale);
    p->setParamCache("randomize_samples", &randomizeSamples);
    p->setParamCache("interpolation_mode", &interpolationMode);
    p->setParamCache("lookup_mode", &lookupMode);
    p->setParamCache("mode", &mode);
    p->setParamCache("dont_delete", &dontDelete);
    p->setParamCache("file", &file);
    p->setParamCache("show_samples", &showSamples);
    p->setParamCache("show_calc_phase", &showCalcPhase);
    p->setParamCache("show_direct_light", &showDirectLight);
    p->setParamCache("multiple_views", &multipleViews);
    p->setParamCache("multipass", &multipass);
    p->setParamCache("check_sample_visibility", &checkSampleVisibility);
    p->setParamCache("auto_save", &autoSave);
    p->setParamCache("auto_save_file", &autoSaveFile);
}

void SettingsIrradianceMap::setupSequenceData(QuilSequenceData* sequence) {
    // Everything below reads the cached fields, including the file names given to renew(), so
    // caching has to come first.
    cacheAtSequenceStart();
    QuilSequenceData::IrradianceMap& m = sequence->irradianceMap;
    m.minRate = minRate;
    m.maxRate = maxRate;
    m.subdivs = subdivs;
    m.interpSamples = interpSamples;
    m.calcInterpSamples = calcInterpSamples;
    m.colorThreshold = colorThreshold;
    m.normalThreshold = normalThreshold;
    m.distanceThreshold = distanceThreshold;
    m.showSamples = showSamples;
    m.interpolationMode = interpolationMode;
    m.mode = mode;
    m.dontDelete = dontDelete;
    m.randomizeSamples = randomizeSamples;
    m.showCalcPhase = showCalcPhase;
    m.showDirectLight = showDirectLight;
    m.multipass = multipass;
    m.autoSave = autoSave;
    // The block gets what the holder returns, not the cached string itself, because the next
    // caching may change autoSaveFile. The name is passed on even with autoSave at 0.
    m.autoSaveFile = heldAutoSaveFile.renew(autoSaveFile);
    m.lookupMode = lookupMode;
    m.checkSampleVisibility = checkSampleVisibility;
    // Not a parameter: each sequence set-up puts it back to 0, whatever the previous sequence left
    // there.
    m.cleared = 0;
    // Copied in every mode, although the descriptor enables the parameter only for mode 2, From
    // file.
    m.file = heldFile.renew(file);
    // With the enhancement off, the radius, multiplier and scale below still arrive with their
    // values, for example 0 beside a radius of 60.
    m.detailEnhancement = detailEnhancement;
    m.detailRadius = detailRadius;
    m.detailSubdivsMult = detailSubdivsMult;
    m.detailScale = detailScale;
    m.interpFrames = interpFrames;
    m.multipleViews = multipleViews;
    // Materials get six of the values: both rates, the subdivisions, interpSamples, multipass and
    // the interpolation mode. Thresholds, files and detail settings stay in the sequence block
    // alone. If no material settings are found, the block above is already complete.
    if (MaterialSettings* materials = MaterialSettings::find(sequence)) {
        materials->irradianceMap.minRate = minRate;
        materials->irradianceMap.maxRate = maxRate;
        materials->irradianceMap.subdivs = subdivs;
        materials->irradianceMap.interpSamples = interpSamples;
        materials->irradianceMap.multipass = multipass;
        materials->irradianceMap.interpolationMode = interpolationMode;
    }
}

SettingsIrradianceMapDesc::SettingsIrradianceMapDesc() : SettingsDesc(2004121301, "SettingsIrradianceMap") {
    // Only the defaults put the minimum below the maximum (-3 and 0); set-up copies both without
    // comparing them.
    params.addParamInt("min_rate", -3, PARAM_SINGLE, nullptr, "displayName=(Min rate)");
    params.addParamInt("max_rate", 0, PARAM_SINGLE, nullptr, "displayName=(Max rate)");
    params.addParamInt("subdivs", 50, PARAM_SINGLE, nullptr, "displayName=(Subdivs)");
    params.addParamInt("interp_samples", 20, PARAM_SINGLE, nullptr, "displayName=(Interp. samples)");
    params.addParamInt("calc_interp_samples", 15, PARAM_SINGLE, nullptr, "displayName=(Calc. interp. samples)");
    params.addParamInt("interp_frames", 2, PARAM_SINGLE, nullptr, "displayName=(Interp. frames)");
    params.addParamFloat("color_threshold", 0.3f, PARAM_SINGLE, nullptr, "displayName=(Color threshold)");
    params.addParamFloat("normal_threshold", 0.1f, PARAM_SINGLE, nullptr, "displayName=(Normal threshold)");
    params.addParamFloat("distance_threshold", 0.1f, PARAM_SINGLE, nullptr, "displayName=(Distance threshold)");
    params.addParamBool("detail_enhancement", false, PARAM_SINGLE, nullptr, "displayName=(Detail enhancement)");
    // The three detail parameters are enabled by detail_enhancement = 1, which is off by default.
    params.addParamFloat("detail_radius", 60.0f, PARAM_SINGLE, nullptr,
                         "displayName=(Detail radius [px]);enable=(::detail_enhancement=1)");
    params.addParamFloat("detail_subdivs_mult", 60.0f, PARAM_SINGLE, nullptr,
                         "displayName=(Detail subdivs mult);enable=(::detail_enhancement=1)");
    // 0 is Screen and 1 is World. The label of detail_radius names pixels, which fits the default,
    // Screen.
    params.addParamInt("detail_scale", 0, PARAM_SINGLE, nullptr,
                       "displayName=(Detail scale);enable=(::detail_enhancement=1);enum=(0:Screen; 1:World)");
    params.addParamInt("randomize_samples", 1, PARAM_SINGLE, nullptr, "displayName=(Randomize samples)");
    // The number selects the method by its place in the list: the default 1 is the least-squares
    // fit. Materials receive the same number, so a change to the list affects them too.
    params.addParamInt("interpolation_mode", 1, PARAM_SINGLE, nullptr,
                       "enum=(0:Weighted average; 1:Least-squares fit; 2:Local Delaunay triangulation; "
                       "3:Least-squares with Voronoi weights), displayName=(Interpolation mode)");
    params.addParamInt("lookup_mode", 3, PARAM_SINGLE, nullptr,
                       "enum=(0:Nearest (draft); 1:Quad-balanced (good); 2:Overlapping (very good/fast); "
                       "3:Density-based (best)), displayName=(Lookup mode)");
    // Default 0 computes for a single frame. Mode 2 is the one that enables the file parameter
    // below, so renumbering this list means changing that condition as well.
    params.addParamInt("mode", 0, PARAM_SINGLE, nullptr,
                       "enum=(0:Single frame; 1:Multiframe incremental; 2:From file; 3:Add to current map; "
                       "4:Incremental add to current map; 5:Bucket mode), displayName=(Mode)");
    params.addParamBool("dont_delete", true, PARAM_SINGLE, nullptr, "displayName=(Don't delete)");
    params.addParamString("file", "", PARAM_SINGLE, nullptr, "enable=(::mode=2), displayName=(File)");
    params.addParamBool("show_samples", false, PARAM_SINGLE, nullptr, "displayName=(Show samples)");
    params.addParamBool("show_calc_phase", true, PARAM_SINGLE, nullptr, "displayName=(Show calc phase)");
    // Enabled only while the calculation phase is shown. Set-up doesn't combine the two switches,
    // so this one can arrive as 1 while showCalcPhase is 0.
    params.addParamBool("show_direct_light", false, PARAM_SINGLE, nullptr,
                        "enable=(::show_calc_phase=1), displayName=(Show direct light)");
    params.addParamBool("multiple_views", false, PARAM_SINGLE, nullptr, "displayName=(Use camera path)");
    params.addParamBool("multipass", true, PARAM_SINGLE, nullptr, "displayName=(Multipass)");
    params.addParamBool("check_sample_visibility", false, PARAM_SINGLE, nullptr,
                        "displayName=(Check sample visibility)");
    params.addParamBool("auto_save", false, PARAM_SINGLE, nullptr, "displayName=(Auto save)");
    // Empty by default and separate from file, so loading a map and saving one can use different
    // names.
    params.addParamString("auto_save_file", "", PARAM_SINGLE, nullptr,
                          "enable=(::auto_save=1), displayName=(Auto save file)");
}

// Each call makes an independent plug-in with its own fields and text holders; the host argument
// isn't used.
Plugin* SettingsIrradianceMapDesc::newPlugin(PluginBase*) { return new SettingsIrradianceMap(this); }

}  // namespace QUtils
