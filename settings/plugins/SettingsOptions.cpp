// Global switches for geometry, lights, materials and ray bias: the options block of the
// sequence data, and the records lights and materials read them from.
#include "framework/plugin/RenderSettings.h"
#include "qutils/LightingSettings.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilRenderer.h"
#include "settings/plugins/SettingsDesc.h"

namespace QUtils {

// Distributes the global render switches. The constructor binds the parameters to fields, and
// setupSequenceData caches them, copies them into the sequence's options block and ends with
// publish, which repeats some of the values in the lighting and material records. The block and
// the records are filled from the same cached fields, so they agree after each set-up.
class SettingsOptions final : public QuilRenderSettings {
public:
    explicit SettingsOptions(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;

private:
    // Called as the last step of setupSequenceData. It only reads the fields, so they must have
    // been cached before.
    void publish(QuilSequenceData* sequence) const;

    // Switches are ints rather than bools because that is what the cache binding of a Bool
    // parameter writes to here.
    int geomDisplacement = 0;
    int geomDoHidden = 0;
    int lightDoLights = 0;
    int lightDoDefaultLights = 0;
    int lightDoHiddenLights = 0;
    int lightDoShadows = 0;
    int lightOnlyGI = 0;
    // Goes to options.dontRenderImage, which can also hold 2. If the block already holds 2, a 0 or
    // 1 from here is dropped; if it holds 1 from an earlier set-up, a 0 from here replaces it.
    int giDontRenderImage = 0;
    int mtlReflectionRefraction = 0;
    int mtlLimitDepth = 0;
    int mtlMaxDepth = 0;
    int mtlDoMaps = 0;
    int mtlFilterMaps = 0;
    int mtlFilterMapsForSecondaryRays = 0;
    int mtlTranspMaxLevels = 0;
    float mtlTranspCutoff = 0.0f;
    int mtlOverrideOn = 0;
    int mtlGlossy = 0;
    int geomBackfaceCull = 0;
    float rayBias = 0.0f;
    int miscLowThreadPriority = 0;
};

SettingsOptions::SettingsOptions(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    // Each name must also be declared in SettingsOptionsDesc, and the field type must suit the
    // declaration: float for the transparency cutoff and the ray bias, int for the others.
    QuilParameterList* p = getParameterList();
    p->setParamCache("geom_displacement", &geomDisplacement);
    p->setParamCache("geom_doHidden", &geomDoHidden);
    p->setParamCache("light_doLights", &lightDoLights);
    p->setParamCache("light_doDefaultLights", &lightDoDefaultLights);
    p->setParamCache("light_doHiddenLights", &lightDoHiddenLights);
    p->setParamCache("light_doShadows", &lightDoShadows);
    p->setParamCache("light_onlyGI", &lightOnlyGI);
    p->setParamCache("gi_dontRenderImage", &giDontRenderImage);
    p->setParamCache("mtl_reflectionRefraction", &mtlReflectionRefraction);
    p->setParamCache("mtl_limitDepth", &mtlLimitDepth);
    p->setParamCache("mtl_maxDepth", &mtlMaxDepth);
    p->setParamCache("mtl_doMaps", &mtlDoMaps);
    p->setParamCache("mtl_filterMaps", &mtlFilterMaps);
    p->setParamCache("mtl_filterMapsForSecondaryRays", &mtlFilterMapsForSecondaryRays);
    p->setParamCache("mtl_transpMaxLevels", &mtlTranspMaxLevels);
    p->setParamCache("mtl_transpCutoff", &mtlTranspCutoff);
    p->setParamCache("mtl_override_on", &mtlOverrideOn);
    p->setParamCache("mtl_glossy", &mtlGlossy);
    p->setParamCache("geom_backfaceCull", &geomBackfaceCull);
    p->setParamCache("ray_bias", &rayBias);
    p->setParamCache("misc_lowThreadPriority", &miscLowThreadPriority);
}

void SettingsOptions::setupSequenceData(QuilSequenceData* sequence) {
    // Must stay first: both the copies below and publish work from the cached fields.
    cacheAtSequenceStart();
    // A reference, so the assignments change the sequence's own block. They replace what was there
    // without looking at it, dontRenderImage being the exception.
    QuilSequenceData::Options& o = sequence->options;
    o.geomDisplacement = geomDisplacement;
    o.geomDoHidden = geomDoHidden;
    o.lightDoLights = lightDoLights;
    o.lightDoShadows = lightDoShadows;
    o.lightDoDefaultLights = lightDoDefaultLights;
    o.lightOnlyGI = lightOnlyGI;
    o.lightDoHiddenLights = lightDoHiddenLights;
    o.mtlReflectionRefraction = mtlReflectionRefraction;
    // The limit switch and the depth are passed on separately. With the defaults the block gets
    // limitDepth = 0 together with maxDepth = 5, so a reader has to look at the switch before
    // using the depth.
    o.mtlLimitDepth = mtlLimitDepth;
    o.mtlMaxDepth = mtlMaxDepth;
    o.mtlDoMaps = mtlDoMaps;
    o.mtlFilterMaps = mtlFilterMaps;
    o.mtlFilterMapsForSecondaryRays = mtlFilterMapsForSecondaryRays;
    o.mtlTranspMaxLevels = mtlTranspMaxLevels;
    o.mtlTranspCutoff = mtlTranspCutoff;
    o.mtlGlossy = mtlGlossy;
    // 2 is the core's own decision not to render the image; the node does not undo it.
    if (o.dontRenderImage != 2) o.dontRenderImage = giDontRenderImage;
    o.mtlOverrideOn = mtlOverrideOn;
    o.rayBias = rayBias;
    o.lowThreadPriority = miscLowThreadPriority;
    o.geomBackfaceCull = geomBackfaceCull;
    // Done whatever became of dontRenderImage above, so lights and materials get their switches
    // even when the image is not to be rendered.
    publish(sequence);
}

// Lights and materials read these switches from records of their own.
void SettingsOptions::publish(QuilSequenceData* sequence) const {
    // Each find may come back null, and each record is tested on its own, so missing lighting
    // settings do not stop the material settings from being filled. The shadow switch is the same
    // value as options.lightDoShadows.
    if (LightingSettings* lighting = LightingSettings::find(sequence)) lighting->globalShadows = lightDoShadows;
    if (MaterialSettings* materials = MaterialSettings::find(sequence)) {
        // These four repeat values already in the options block. Changing how one is derived in
        // setupSequenceData means changing it here too, or materials would see something other
        // than readers of the block.
        materials->options.reflectionRefraction = mtlReflectionRefraction;
        materials->options.limitDepth = mtlLimitDepth;
        materials->options.maxDepth = mtlMaxDepth;
        materials->options.glossy = mtlGlossy;
    }
}

// Defaults live here, not in the zero-initialised fields; light_doShadows, for example, is on
// unless the scene turns it off. The names must match the bindings in the constructor.
SettingsOptionsDesc::SettingsOptionsDesc() : SettingsDesc(2005112301, "SettingsOptions") {
    params.addParamBool("geom_displacement", true);
    params.addParamBool("geom_doHidden", true);
    params.addParamBool("light_doLights", true);
    params.addParamBool("light_doDefaultLights", true);
    params.addParamBool("light_doHiddenLights", true);
    params.addParamBool("light_doShadows", true);
    params.addParamBool("light_onlyGI", false);
    params.addParamBool("gi_dontRenderImage", false, PARAM_SINGLE, "Don't render final image");
    params.addParamBool("mtl_reflectionRefraction", true);
    params.addParamBool("mtl_limitDepth", false, PARAM_SINGLE, "Limit max depth");
    params.addParamInt("mtl_maxDepth", 5, PARAM_SINGLE, "Max. ray depth for reflections and refractions");
    params.addParamBool("mtl_doMaps", true);
    params.addParamBool("mtl_filterMaps", true);
    // Independent of mtl_filterMaps: the two are not combined here, so with mtl_filterMaps off
    // this one still reaches the block as true.
    params.addParamBool("mtl_filterMapsForSecondaryRays", true, PARAM_SINGLE,
                        "false to turn off filtering for glossy and GI rays");
    params.addParamInt("mtl_transpMaxLevels", 50, PARAM_SINGLE, "Max. transparency levels");
    params.addParamFloat("mtl_transpCutoff", 0.001f, PARAM_SINGLE, "Transparency cutoff");
    params.addParamBool("mtl_override_on", false, PARAM_SINGLE, "Override material");
    params.addParamBool("mtl_glossy", true, PARAM_SINGLE, "Glossy effects");
    params.addParamBool("geom_backfaceCull", false, PARAM_SINGLE,
                        "If true, back faces will be invisible to camera and shadow rays");
    params.addParamFloat("ray_bias", 0.0f, PARAM_SINGLE, "Secondary ray bias");
    params.addParamBool("misc_lowThreadPriority", false);
}

// Returns a new plug-in at each call and keeps no pointer to it; the PluginBase argument is not
// used.
Plugin* SettingsOptionsDesc::newPlugin(PluginBase*) { return new SettingsOptions(this); }

}  // namespace QUtils
