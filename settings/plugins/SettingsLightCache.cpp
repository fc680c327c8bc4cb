// The light cache: its sampling, filtering, passes, where it comes from and goes to, and the
// retrace of its samples.
#include "framework/plugin/RenderSettings.h"
#include "qutils/GISettingsRecords.h"
#include "qutils/QuilRenderer.h"
#include "settings/plugins/HeldText.h"
#include "settings/plugins/SceneSettingsDesc.h"

namespace QUtils {

// Carries the light cache parameters from the scene to the core. The descriptor declares names and
// defaults, the constructor ties each name to a field, and setupSequenceData copies the fields
// into the sequence's lightCache block, with the two retrace values going to a record of their
// own. A new parameter needs all four parts: declaration, field, binding and copy.
class SettingsLightCache final : public QuilRenderSettings {
public:
    explicit SettingsLightCache(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;

private:
    // The zeros only hold until the parameter cache fills the fields. The defaults that count,
    // such as 500 for subdivs, are those in the descriptor.
    int subdivs = 0;
    float sampleSize = 0.0f;
    int filterType = 0, filterSamples = 0;
    float filterSize = 0.0f;
    int prefilter = 0, prefilterSamples = 0, depth = 0, showCalcPhase = 0, storeDirectLight = 0;
    int worldScale = 0, mode = 0;
    CharString file;
    int dontDelete = 0, autoSave = 0;
    CharString autoSaveFile;
    int numPasses = 0, useForGlossyRays = 0, adaptiveSampling = 0, multipleViews = 0, retraceEnabled = 0;
    float retraceThreshold = 0.0f;
    // Members rather than locals of setupSequenceData, because the sequence's block keeps what
    // renew returned after that method has ended.
    HeldText heldFile, heldAutoSaveFile;
};

SettingsLightCache::SettingsLightCache(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    // The list is given the address of each field, and each name must match a declaration in
    // SettingsLightCacheDesc. The field types follow the declarations: int for Int and Bool
    // parameters, float for Float, CharString for String.
    QuilParameterList* p = getParameterList();
    p->setParamCache("subdivs", &subdivs);
    p->setParamCache("sample_size", &sampleSize);
    p->setParamCache("filter_type", &filterType);
    p->setParamCache("filter_samples", &filterSamples);
    p->setParamCache("filter_size", &filterSize);
    p->setParamCache("prefilter", &prefilter);
    p->setParamCache("prefilter_samples", &prefilterSamples);
    p->setParamCache("depth", &depth);
    p->setParamCache("show_calc_phase", &showCalcPhase);
    p->setParamCache("store_direct_light", &storeDirectLight);
    p->setParamCache("world_scale", &worldScale);
    p->setParamCache("mode", &mode);
    p->setParamCache("file", &file);
    p->setParamCache("dont_delete", &dontDelete);
    p->setParamCache("auto_save", &autoSave);
    p->setParamCache("auto_save_file", &autoSaveFile);
    p->setParamCache("num_passes", &numPasses);
    p->setParamCache("use_for_glossy_rays", &useForGlossyRays);
    p->setParamCache("adaptive_sampling", &adaptiveSampling);
    p->setParamCache("multiple_views", &multipleViews);
    p->setParamCache("retrace_enabled", &retraceEnabled);
    p->setParamCache("retrace_threshold", &retraceThreshold);
}

void SettingsLightCache::setupSequenceData(QuilSequenceData* sequence) {
    // Has to come before the copies, which read the bound fields; until the cache is filled these
    // still hold their initial zeros.
    cacheAtSequenceStart();
    QuilSequenceData::LightCache& c = sequence->lightCache;
    // The values are copied whatever the mode. Conditions such as ::mode!=3 stand only in the
    // descriptor's hint text, so filterSamples reaches the block even when filter_type is 2.
    c.subdivs = subdivs;
    c.sampleSize = sampleSize;
    c.filterType = filterType;
    c.filterSize = filterSize;
    c.depth = depth;
    c.showCalcPhase = showCalcPhase;
    c.storeDirectLight = storeDirectLight;
    c.worldScale = worldScale;
    c.mode = mode;
    // Each path has its own holder, so renewing the auto-save path further down does not touch the
    // text held for this one.
    c.file = heldFile.renew(file);
    c.dontDelete = dontDelete;
    c.autoSave = autoSave;
    c.autoSaveFile = heldAutoSaveFile.renew(autoSaveFile);
    c.filterSamples = filterSamples;
    c.prefilter = prefilter;
    c.prefilterSamples = prefilterSamples;
    c.useForGlossyRays = useForGlossyRays;
    c.numPasses = numPasses;
    c.adaptiveSampling = adaptiveSampling;
    c.multipleViews = multipleViews;
    // Retrace reaches the core only through its record; without one it is silently dropped.
    if (auto* retrace = static_cast<LightCacheRetrace*>(sequence->getInterface(LightCacheRetrace::ID))) {
        // Both values are written even when retrace is off; the threshold then simply travels
        // beside enabled = 0.
        retrace->enabled = retraceEnabled;
        retrace->threshold = retraceThreshold;
    }
}

// Names declared here are the keys bound in the plug-in's constructor, so a renamed parameter has
// to change in both places.
SettingsLightCacheDesc::SettingsLightCacheDesc() : SettingsDesc(2004121303, "SettingsLightCache") {
    params.addParamInt("subdivs", 500, PARAM_SINGLE, nullptr, "displayName=(Subdivs)");
    params.addParamFloat("sample_size", 0.02f, PARAM_SINGLE, nullptr, "displayName=(Sample size)");
    // The hints tie each filter type to its own parameter. With the defaults filter_type = 1 and
    // mode = 0, the conditions of filter_samples hold, while filter_size stays disabled because it
    // asks for filter_type = 2.
    params.addParamInt("filter_type", 1, PARAM_SINGLE, "0 - no filter; 1 - nearest; 2 - fixed",
                       "enum=(0:None; 1:Nearest; 2:Fixed), displayName=(Filter type), enable=(::mode!=3)");
    params.addParamInt("filter_samples", 5, PARAM_SINGLE, nullptr,
                       "enable=(::filter_type=1, ::mode!=3), displayName=(Filter samples)");
    params.addParamFloat("filter_size", 0.06f, PARAM_SINGLE, nullptr,
                         "enable=(::filter_type=2, ::mode!=3), displayName=(Filter size)");
    params.addParamBool("prefilter", false, PARAM_SINGLE, nullptr, "displayName=(Prefilter), enable=(::mode!=3)");
    params.addParamInt("prefilter_samples", 10, PARAM_SINGLE, nullptr,
                       "enable=(::prefilter!=0, ::mode!=3), displayName=(Prefilter samples)");
    params.addParamInt("depth", 100, PARAM_SINGLE, nullptr, "displayName=(Depth)");
    params.addParamBool("show_calc_phase", true, PARAM_SINGLE, nullptr,
                        "displayName=(Show calc. phase), enable=(::mode!=3)");
    params.addParamBool("store_direct_light", true, PARAM_SINGLE, nullptr, "displayName=(Store direct light)");
    params.addParamBool("world_scale", false, PARAM_SINGLE, nullptr, "displayName=(World scale)");
    params.addParamInt("mode", 0, PARAM_SINGLE, nullptr,
                       "enum=(0:Single frame; 1:Fly-through; 2:From File; 3:Progressive path tracing), "
                       "displayName=(Mode)");
    // Enabled for mode 2 (From File) only, so it starts disabled under the default mode 0;
    // setupSequenceData passes the path on in either case.
    params.addParamString("file", "", PARAM_SINGLE, nullptr, "enable=(::mode=2), displayName=(File)");
    params.addParamBool("dont_delete", true, PARAM_SINGLE, nullptr, "displayName=(Don't delete)");
    params.addParamBool("auto_save", true, PARAM_SINGLE, nullptr, "displayName=(Auto save)");
    params.addParamString("auto_save_file", "", PARAM_SINGLE, nullptr,
                          "enable=(::auto_save=1), displayName=(Auto save file)");
    params.addParamInt("num_passes", 4, PARAM_SINGLE, nullptr, "displayName=(Number of passes)");
    params.addParamBool("use_for_glossy_rays", false, PARAM_SINGLE, nullptr, "displayName=(Use for glossy rays)");
    params.addParamBool("adaptive_sampling", false, PARAM_SINGLE, nullptr, "displayName=(Adaptive sampling)");
    params.addParamBool("multiple_views", false, PARAM_SINGLE, nullptr, "displayName=(Use camera path)");
    params.addParamBool("retrace_enabled", false, PARAM_SINGLE, "true to enable retrace of light cache");
    params.addParamFloat("retrace_threshold", 1.0f, PARAM_SINGLE,
                         "retrace treshold, relative to the light cache sample size");
}

// Each call builds a new plug-in on this descriptor. No pointer to it is kept here, so the caller
// takes it over.
Plugin* SettingsLightCacheDesc::newPlugin(PluginBase*) { return new SettingsLightCache(this); }

}  // namespace QUtils
