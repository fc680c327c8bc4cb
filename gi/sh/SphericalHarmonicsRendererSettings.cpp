// SphericalHarmonicsRenderer: renders the sequence from a whole-scene .qush file through the
// ShRenderer it owns, which it installs in the sequence data as the renderer replacement.
#include "framework/plugin/RenderSettings.h"
#include "gi/sh/ShRenderer.h"
#include "gi/sh/ShSettingsDesc.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

// A set-up runs in two steps: the parameter cache fills the fields below, then setupSequenceData
// copies them into the renderer's own settings. A parameter that changes later therefore reaches
// the renderer only with the next set-up.
class SphericalHarmonicsRendererSettings final : public QuilRenderSettings {
public:
    explicit SphericalHarmonicsRendererSettings(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;

private:
    CharString fileName;
    int precalcPerFrame = 1;
    int sampleEnvironment = 1;
    int hemispherical = 1;
    int subdivs = 30;
    int applyFiltering = 0;
    float filterStrength = 0.5f;
    ShRenderer renderer;
};

SphericalHarmonicsRendererSettings::SphericalHarmonicsRendererSettings(QuilPluginDesc* desc)
    : QuilRenderSettings(desc) {
    // Each name is tied to the address of a field, so it has to match a name the descriptor adds,
    // and the field's type has to fit: int for addParamInt, float for addParamFloat.
    QuilParameterList* p = getParameterList();
    p->setParamCache("file_name", &fileName);
    p->setParamCache("precalc_light_per_frame", &precalcPerFrame);
    p->setParamCache("sample_environment", &sampleEnvironment);
    p->setParamCache("is_hemispherical", &hemispherical);
    p->setParamCache("subdivs", &subdivs);
    p->setParamCache("apply_filtering", &applyFiltering);
    p->setParamCache("filter_strength", &filterStrength);
}

void SphericalHarmonicsRendererSettings::setupSequenceData(QuilSequenceData* sequence) {
    cacheAtSequenceStart();
    sequence->rendererKind = RendererKinds::ShRenderer;
    // This is a plain pointer to a member, so this object has to live as long as the sequence data
    // uses it.
    sequence->globalLightManager = &renderer;
    // The copy has to follow cacheAtSequenceStart, or the renderer would get the values of the
    // set-up before.
    ShRenderSettings& s = renderer.settings;
    s.fileName = fileName;
    s.sampleEnvironment = sampleEnvironment;
    s.subdivs = subdivs;
    s.hemispherical = hemispherical;
    s.precalcPerFrame = precalcPerFrame;
    s.applyFiltering = applyFiltering;
    s.filterStrength = filterStrength;
}

SphericalHarmonicsRendererSettingsDesc::SphericalHarmonicsRendererSettingsDesc()
    : SettingsPluginDesc(201003090, "SphericalHarmonicsRenderer", &params) {
    // The numeric defaults repeat the initialisers of the fields above (1, 1, 1, 30, 0 and 0.5);
    // change both together.
    params.addParamString("file_name", "C:\\temp");
    params.addParamInt("precalc_light_per_frame", 1);
    params.addParamInt("sample_environment", 1);
    params.addParamInt("is_hemispherical", 1);
    params.addParamInt("subdivs", 30);
    params.addParamInt("apply_filtering", 0);
    params.addParamFloat("filter_strength", 0.5f);
}

Plugin* SphericalHarmonicsRendererSettingsDesc::newPlugin(PluginBase*) {
    return new SphericalHarmonicsRendererSettings(this);
}

}  // namespace QUtils
