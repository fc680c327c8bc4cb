// The global photon map: photon tracing, the map's search and where it comes from and goes to.
#include "framework/plugin/RenderSettings.h"
#include "qutils/QuilRenderer.h"
#include "settings/plugins/HeldText.h"
#include "settings/plugins/SceneSettingsDesc.h"

namespace QUtils {

// Copies the scene's photon map parameters into the photonMap block of the sequence data. The
// constructor binds each parameter name to a member, the cache call at sequence start fills the
// members, and setupSequenceData then writes them out. Numbers go over as they are, while the two
// file names pass through HeldText members first. No value is range-checked or made to depend on
// another one here.
class SettingsPhotonMap final : public QuilRenderSettings {
public:
    explicit SettingsPhotonMap(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;

private:
    int bounces = 0, maxPhotons = 0, prefilter = 0, prefilterSamples = 0, mode = 0;
    CharString file;
    int autoSearchDistance = 0;
    float searchDistance = 0.0f;
    int convexHullEstimate = 0, dontDelete = 0, autoSave = 0;
    CharString autoSaveFile;
    int storeDirectLight = 0;
    float multiplier = 0.0f, maxDensity = 0.0f, retraceCorners = 0.0f;
    int retraceBounces = 0, showCalcPhase = 0;
    // Members rather than locals of setupSequenceData, so they outlast the call that puts the
    // results of renew into the sequence data.
    HeldText heldFile, heldAutoSaveFile;
};

// Each name must match one declared in SettingsPhotonMapDesc, and the member's type must fit its
// kind: int for both int and bool parameters, float for float, CharString for string. A parameter
// added to the descriptor also needs a binding here and a copy in setupSequenceData to have an
// effect.
SettingsPhotonMap::SettingsPhotonMap(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("bounces", &bounces);
    p->setParamCache("max_photons", &maxPhotons);
    p->setParamCache("prefilter", &prefilter);
    p->setParamCache("prefilter_samples", &prefilterSamples);
    p->setParamCache("mode", &mode);
    p->setParamCache("file", &file);
    p->setParamCache("auto_search_distance", &autoSearchDistance);
    p->setParamCache("search_distance", &searchDistance);
    p->setParamCache("convex_hull_estimate", &convexHullEstimate);
    p->setParamCache("dont_delete", &dontDelete);
    p->setParamCache("auto_save", &autoSave);
    p->setParamCache("auto_save_file", &autoSaveFile);
    p->setParamCache("store_direct_light", &storeDirectLight);
    p->setParamCache("multiplier", &multiplier);
    p->setParamCache("max_density", &maxDensity);
    p->setParamCache("retrace_corners", &retraceCorners);
    p->setParamCache("retrace_bounces", &retraceBounces);
    p->setParamCache("show_calc_phase", &showCalcPhase);
}

void SettingsPhotonMap::setupSequenceData(QuilSequenceData* sequence) {
    // Has to come before the copies: until then the members hold their zero initialisers or the
    // values of the previous sequence.
    cacheAtSequenceStart();
    QuilSequenceData::PhotonMap& m = sequence->photonMap;
    m.bounces = bounces;
    m.searchDistance = searchDistance;
    m.maxPhotons = maxPhotons;
    m.prefilter = prefilter;
    m.prefilterSamples = prefilterSamples;
    m.mode = mode;
    m.multiplier = multiplier;
    m.autoSearchDistance = autoSearchDistance;
    m.convexHullEstimate = convexHullEstimate;
    m.dontDelete = dontDelete;
    m.autoSave = autoSave;
    // Renewed at each sequence start, even when auto_save is off; the same goes for file below
    // when mode is 0.
    m.autoSaveFile = heldAutoSaveFile.renew(autoSaveFile);
    m.retraceCorners = retraceCorners;
    m.retraceBounces = retraceBounces;
    m.storeDirectLight = storeDirectLight;
    m.maxDensity = maxDensity;
    m.file = heldFile.renew(file);
    m.showCalcPhase = showCalcPhase;
}

// These defaults, not the zeros in the class, are what an unset parameter yields: bounces starts
// as 0 in the member but is cached as 10.
SettingsPhotonMapDesc::SettingsPhotonMapDesc() : SettingsDesc(2005041200, "SettingsPhotonMap") {
    params.addParamInt("bounces", 10, PARAM_SINGLE, nullptr, "displayName=(Bounces)");
    params.addParamInt("max_photons", 30, PARAM_SINGLE, nullptr, "displayName=(Max photons)");
    params.addParamBool("prefilter", false, PARAM_SINGLE, nullptr, "displayName=(Prefilter)");
    // The enable condition is only hint text. With prefilter off, setupSequenceData still copies
    // the 10 into m.prefilterSamples, so a reader of the block has to look at m.prefilter too.
    params.addParamInt("prefilter_samples", 10, PARAM_SINGLE, nullptr,
                       "enable=(::prefilter=1), displayName=(Prefilter samples)");
    // The enum names 0 and 1, but another integer would reach m.mode unchanged.
    params.addParamInt("mode", 0, PARAM_SINGLE, nullptr, "enum=(0:New map; 1:From file), displayName=(Mode)");
    params.addParamString("file", "", PARAM_SINGLE, nullptr, "enable=(::mode=1), displayName=(File)");
    // The hint's spelling is the one scenes and tools know.
    params.addParamBool("auto_search_distance", true, PARAM_SINGLE, nullptr, "dispalyName=(Auto search distance)");
    params.addParamFloat("search_distance", 1e18f, PARAM_SINGLE, nullptr,
                         "enable=(::auto_search_distance!=1), displayName=(Search distance)");
    params.addParamBool("convex_hull_estimate", false, PARAM_SINGLE, nullptr, "displayName=(Convex hull estimate)");
    params.addParamBool("dont_delete", true, PARAM_SINGLE, nullptr, "displayName=(Don't delete)");
    params.addParamBool("auto_save", false, PARAM_SINGLE, nullptr, "displayName=(Auto save)");
    params.addParamString("auto_save_file", "", PARAM_SINGLE, nullptr, "enable=(::auto_save=1)");
    params.addParamBool("store_direct_light", true, PARAM_SINGLE, nullptr, "displayName=(Store direct light)");
    params.addParamFloat("multiplier", 1.0f, PARAM_SINGLE, nullptr, "displayName=(Multiplier)");
    params.addParamFloat("max_density", 0.0f, PARAM_SINGLE, nullptr, "displayName=(Max density)");
    params.addParamFloat("retrace_corners", 0.0f, PARAM_SINGLE, nullptr, "displayName=(Retrace corners)");
    // With the default retrace_corners of 0.0 the hint's condition is false, yet the 10 is handed
    // on all the same.
    params.addParamInt("retrace_bounces", 10, PARAM_SINGLE, nullptr,
                       "enable=(::retrace_corners>0.0), displayName=(Retrace bounces)");
    params.addParamBool("show_calc_phase", false);
}

Plugin* SettingsPhotonMapDesc::newPlugin(PluginBase*) { return new SettingsPhotonMap(this); }

}  // namespace QUtils
