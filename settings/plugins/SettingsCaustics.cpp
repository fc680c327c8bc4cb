// The caustics photon map: whether caustics are on, the map's search and where it comes from
// and goes to.
#include "framework/plugin/RenderSettings.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilRenderer.h"
#include "settings/plugins/HeldText.h"
#include "settings/plugins/SceneSettingsDesc.h"

namespace QUtils {

// Copies the cached parameters into the caustics block at sequence set-up and has no frame part.
// The two file names need extra care, because the block receives pointers to text and not copies.
class SettingsCaustics final : public QuilRenderSettings {
public:
    explicit SettingsCaustics(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;

private:
    int on = 0, maxPhotons = 0;
    float searchDistance = 0.0f, maxDensity = 0.0f, multiplier = 0.0f;
    int mode = 0;
    CharString file;
    int dontDelete = 0, autoSave = 0;
    CharString autoSaveFile;
    int showCalcPhase = 0;
    // One holder per file name. With a shared one, renewing it for the second name would give up
    // the reference that keeps the first text valid.
    HeldText heldFile, heldAutoSaveFile;
};

SettingsCaustics::SettingsCaustics(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("on", &on);
    p->setParamCache("max_photons", &maxPhotons);
    p->setParamCache("search_distance", &searchDistance);
    p->setParamCache("max_density", &maxDensity);
    p->setParamCache("multiplier", &multiplier);
    p->setParamCache("mode", &mode);
    p->setParamCache("file", &file);
    p->setParamCache("dont_delete", &dontDelete);
    p->setParamCache("auto_save", &autoSave);
    p->setParamCache("auto_save_file", &autoSaveFile);
    p->setParamCache("show_calc_phase", &showCalcPhase);
}

void SettingsCaustics::setupSequenceData(QuilSequenceData* sequence) {
    // Needed before any copy below. It may replace the cached strings, which is why the record is
    // given the held text and not the cached one.
    cacheAtSequenceStart();
    QuilSequenceData::Caustics& c = sequence->caustics;
    c.on = on;
    c.searchDistance = searchDistance;
    c.maxPhotons = maxPhotons;
    c.multiplier = multiplier;
    c.maxDensity = maxDensity;
    c.mode = mode;
    c.dontDelete = dontDelete;
    c.autoSave = autoSave;
    // Renewing drops the reference taken at the previous set-up, so a pointer read from this block
    // then must not be used after this line. The result can be null, and readers of the block have
    // to allow for that.
    c.autoSaveFile = heldAutoSaveFile.renew(autoSaveFile);
    c.file = heldFile.renew(file);
    c.showCalcPhase = showCalcPhase;
    // Materials have their own switch for caustics, which must agree with the one in the sequence
    // data. Without a materials record this step is skipped and no message is written.
    if (MaterialSettings* materials = MaterialSettings::find(sequence)) materials->caustics.on = on;
}

// The enable conditions are part of the parameter descriptions only; setupSequenceData does not
// check them. With mode 0, for example, a file name that was set is still handed over, so the
// reader has to look at mode.
SettingsCausticsDesc::SettingsCausticsDesc() : SettingsDesc(2005061700, "SettingsCaustics") {
    params.addParamBool("on", true);
    params.addParamInt("max_photons", 30, PARAM_SINGLE, nullptr, "enable=(::on=1)");
    params.addParamFloat("search_distance", 1e18f, PARAM_SINGLE, nullptr, "enable=(::on=1)");
    params.addParamFloat("max_density", 0.0f, PARAM_SINGLE, nullptr, "enable=(::on=1)");
    params.addParamFloat("multiplier", 1.0f, PARAM_SINGLE, nullptr, "enable=(::on=1)");
    params.addParamInt("mode", 0, PARAM_SINGLE, nullptr, "enable=(::on=1), enum=(0:New map; 1: From file)");
    params.addParamString("file", "", PARAM_SINGLE, nullptr, "enable=(::on=1, ::mode=1)");
    params.addParamBool("dont_delete", true, PARAM_SINGLE, nullptr, "enable=(::on=1)");
    params.addParamBool("auto_save", false, PARAM_SINGLE, nullptr, "enable=(::on=1)");
    params.addParamString("auto_save_file", "", PARAM_SINGLE, nullptr, "enable=(::on=1, ::auto_save=1)");
    params.addParamBool("show_calc_phase", false);
}

Plugin* SettingsCausticsDesc::newPlugin(PluginBase*) { return new SettingsCaustics(this); }

}  // namespace QUtils
