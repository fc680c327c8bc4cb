// MtlMayaRamp: parameters, bindings, frame set-up, pools, the per-hit sampler and the material's
// own shading of a hit.
#include "materials/brdfs/ramp/MtlRampPlugin.h"

#include <cmath>
#include <string>

#include "materials/main/core/ShadingMath.h"
#include "qutils/MaterialServices.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/TextureInterfaces.h"
#include "textures/single/common/ColorInputs.h"

namespace QUtils {

namespace {

const char* const interpolationHelp = "0: none, 1: linear, 2: smooth, 3: spline";

// The three names are the prefix plus a fixed suffix. frameBegin looks them up by the full string,
// so a change to a prefix or suffix here must be repeated there.
void addColorRampParams(QuilParameterListDesc& params, const char* prefix, const char* title) {
    const std::string p(prefix), t(title);
    params.addParamFloat((p + "_positions").c_str(), 0.5f, PARAM_SINGLE, ("positions of the " + t).c_str());
    params.addParamTexture((p + "_colors").c_str(), PARAM_LIST, ("colors of the " + t).c_str());
    params.addParamInt((p + "_interpolations").c_str(), 0, PARAM_SINGLE, interpolationHelp);
}

void addFloatRampParams(QuilParameterListDesc& params, const char* prefix, const char* title) {
    const std::string p(prefix), t(title);
    params.addParamFloat((p + "_positions").c_str(), 0.5f, PARAM_SINGLE, ("positions of the " + t).c_str());
    params.addParamTextureFloat((p + "_values").c_str(), PARAM_LIST, ("values of the " + t).c_str());
    params.addParamInt((p + "_interpolations").c_str(), 0, PARAM_SINGLE, interpolationHelp);
}

// The list is static, so the returned pointer stays valid for the plug-in description. Each call
// appends the parameters again, so it is meant to be called once, as the description below does.
QuilParameterListDesc* registerParams() {
    static QuilParameterListDesc params;
    addColorRampParams(params, "color", "color ramp");
    // The number goes unconverted into the colour ramp's input selector, so the order given in the
    // help text has to match the selector constants.
    params.addParamInt("color_input", 0, PARAM_SINGLE,
                       "0: light angle, 1: facing angle, 2: brightness, 3: normalized brightness");
    addColorRampParams(params, "transp", "transparency ramp");
    addColorRampParams(params, "incan", "incandescence ramp");
    addColorRampParams(params, "specular", "specular ramp");
    addColorRampParams(params, "environm", "environment ramp");
    addFloatRampParams(params, "specularRollOff", "specular roll off ramp");
    addFloatRampParams(params, "reflectivity", "reflectivity ramp");
    params.addParamTexture("ambient_tex", PARAM_LIST, "ambient texture");
    params.addParamTextureFloat("eccentricity_tex", PARAM_LIST, "eccentricity float texture");
    params.addParamTextureFloat("specularity_tex", PARAM_LIST, "specularity float texture");
    params.addParamTextureFloat("diffuse_tex", PARAM_LIST, "diffuse float texture");
    params.addParamTextureFloat("fscatter_tex", PARAM_LIST, "forward scatter float texture");
    // traceForward reflects only while the ray depth is below this limit, so the default of 0
    // gives no reflection rays from depth 0 on.
    params.addParamInt("reflection_limit", 0, PARAM_SINGLE, "reflection limit");
    params.addParamBool("refractions", false, PARAM_SINGLE);
    params.addParamFloat("ior", 1.55f, PARAM_SINGLE,
                         "IOR for the material; this is ignored if the surface has a volume shader (the volume IOR is "
                         "used).");
    // Compared in the same way as the reflection limit: at -1 a ray of depth 0 or more is not
    // refracted, even with refractions switched on.
    params.addParamInt("refraction_limit", -1, PARAM_SINGLE, "The maximum refraction bounces");
    params.addParamPlugin("volume", VolumetricInterface::ID, PARAM_SINGLE);
    params.addParamPlugin("bump_brdf", InterfaceIDs::BSDF, PARAM_SINGLE, "bump BRDF");
    return &params;
}

// Rejects NaN, infinities and negative values; there is no upper limit.
bool isValidComponent(float v) { return std::isfinite(v) && v >= 0.0f; }

float validOrZero(float v) { return isValidComponent(v) ? v : 0.0f; }

}  // namespace

// Binds the single-valued parameters to members. The ramp lists are not bound, as frameBegin reads
// them by name into the ramp set.
MtlRampPlugin::MtlRampPlugin(QuilPluginDesc* desc) : QuilMaterial(desc) {
    QuilParameterList* list = getParameterList();
    list->setParamCache("color_input", &colorInput);
    list->setParamCache("reflection_limit", &reflectionLimit);
    list->setParamCache("refractions", &refractions);
    list->setParamCache("ior", &ior);
    list->setParamCache("refraction_limit", &refractionLimit);
    list->setParamCache("volume", &volume);
    list->setParamCache("bump_brdf", &bumpBRDF);
    list->setParamCache("ambient_tex", &ambientTex);
    list->setParamCache("eccentricity_tex", &eccentricityTex);
    list->setParamCache("specularity_tex", &specularityTex);
    list->setParamCache("diffuse_tex", &diffuseTex);
    list->setParamCache("fscatter_tex", &fscatterTex);
}

// Covers a plug-in destroyed without a renderEnd. After a normal render the pools are freed a
// second time here, so freeMem has to accept that.
MtlRampPlugin::~MtlRampPlugin() { pools.freeMem(); }

// The pools are sized by thread count because newBSDF and deleteBSDF pick theirs by the context's
// thread index.
void MtlRampPlugin::renderBegin(QuilRenderer* renderer) { pools.init(renderer ? renderer->getNumRenderThreads() : 0); }

void MtlRampPlugin::renderEnd(QuilRenderer*) { pools.freeMem(); }

void MtlRampPlugin::readColorRamp(ColorRamp& ramp, const char* positions, const char* colors,
                                  const char* interpolations, double t) {
    QuilParameterList* list = getParameterList();
    ramp.read(list->getParam(positions), list->getParam(colors), list->getParam(interpolations), t);
}

void MtlRampPlugin::readFloatRamp(FloatRamp& ramp, const char* positions, const char* values,
                                  const char* interpolations, double t) {
    QuilParameterList* list = getParameterList();
    ramp.read(list->getParam(positions), list->getParam(values), list->getParam(interpolations), t);
}

// Prepares what newBSDF only reads while hits are shaded: the volume interface and the seven
// ramps. Samplers point into these ramps, so none may be in use while they are read again.
void MtlRampPlugin::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    volumeInterface = static_cast<VolumetricInterface*>(PluginBase::getInterface(volume, VolumetricInterface::ID));
    ramps.color.input = colorInput;
    // These two ramps are looked up by the highlight cosine, whatever color_input says.
    // Transparency, incandescence, environment and reflectivity keep the selector they already
    // hold.
    ramps.specular.input = RAMP_HIGHLIGHT;
    ramps.rollOff.input = RAMP_HIGHLIGHT;
    // Without a renderer or its frame data the ramps are read at time 0.
    const double t = renderer && renderer->getFrameData() ? renderer->getFrameData()->frameTime : 0.0;
    readColorRamp(ramps.color, "color_positions", "color_colors", "color_interpolations", t);
    readColorRamp(ramps.transparency, "transp_positions", "transp_colors", "transp_interpolations", t);
    readColorRamp(ramps.incandescence, "incan_positions", "incan_colors", "incan_interpolations", t);
    readColorRamp(ramps.specular, "specular_positions", "specular_colors", "specular_interpolations", t);
    readColorRamp(ramps.environment, "environm_positions", "environm_colors", "environm_interpolations", t);
    readFloatRamp(ramps.rollOff, "specularRollOff_positions", "specularRollOff_values",
                  "specularRollOff_interpolations", t);
    readFloatRamp(ramps.reflectivity, "reflectivity_positions", "reflectivity_values", "reflectivity_interpolations",
                  t);
    // Lets checkResultColor report again in the new frame.
    overbrightWarned.reset();
}

// Evaluates the scalar textures at the hit and fills a pooled element with them. A null return
// means the pool had no element to give, and the caller must cope with it. What is returned has to
// go back through deleteBSDF.
BSDFSampler* MtlRampPlugin::newBSDF(QuilContext& sc, int) {
    PooledSampler* element = pools.take(sc.threadIndex);
    if (!element) return nullptr;
    MayaRampHitValues values;
    const float d = floatOr(diffuseTex, sc, 1.0f);
    const float f = floatOr(fscatterTex, sc, 0.0f);
    // The forward-scattered share is taken out of the diffuse value: 0.8 with a scatter of 0.25
    // leaves 0.6.
    values.diffuseFactor = d - f * d;
    // Without a texture the ambient colour is black with alpha 1, so traceForward's ambient term
    // comes to nothing.
    values.ambient = colorOr(ambientTex, sc, AColor(0.0f, 0.0f, 0.0f, 1.0f));
    values.eccentricity = floatOr(eccentricityTex, sc, 0.5f);
    values.specularity = floatOr(specularityTex, sc, 1.0f);
    values.refractions = refractions;
    values.refractionLimit = refractionLimit;
    values.reflectionLimit = reflectionLimit;
    values.ior = ior;
    values.volume = volumeInterface;
    element->fill(sc, ramps, values);
    // The sampler has two sampler bases, so this cast may change the address. deleteBSDF casts
    // back from the same base to recover the element.
    return static_cast<BSDFSampler*>(element);
}

// Takes only samplers made by newBSDF of this class, because the cast is unchecked. The context
// must carry the same thread index as when the sampler was taken, or the element goes back to
// another thread's pool.
void MtlRampPlugin::deleteBSDF(QuilContext& sc, BSDFSampler* bsdf) {
    if (!bsdf) return;
    pools.giveBack(sc.threadIndex, static_cast<PooledSampler*>(bsdf));
}

// Gets a sampler, publishes its volume and transparency in the context, lights it, traces it and
// gives it back. The order matters, since the sampler reads back what is stored here.
int MtlRampPlugin::shade(QuilContext& sc) {
    BSDFInterface* bsdfs = this;
    // A bump BRDF replaces this material's own sampler completely. If it does not offer the BSDF
    // interface, bsdfs becomes null and the hit is left without shading.
    if (bumpBRDF) bsdfs = static_cast<BSDFInterface*>(bumpBRDF->getInterface(InterfaceIDs::BSDF));
    if (BSDFSampler* bsdf = bsdfs ? bsdfs->newBSDF(sc, 1) : nullptr) {
        // Set before tracing because relativeIOR reads the hit volume to find the index of
        // refraction.
        sc.hitVolume = bsdf->getVolume(sc);
        const Color t = bsdf->getBSDFTransparency(sc);
        QuilContext::MaterialResult& result = sc.mtlResult;
        // Must be in place before the lights are evaluated: the ramp sampler's eval multiplies the
        // passing light by this transparency.
        result.transparency = result.alphaTransparency = t;
        result.alpha = alphaOfTransparency(t);
        // A shadow ray needs just the transparency stored above, so lighting and tracing are
        // skipped.
        if (sc.rayFlags & QuilContext::RAY_SHADOW) {
            result.color = Color();
        } else {
            // Lighting comes first because it builds up the brightness total that the traced pass
            // looks up. The sum is held in a local, since the ramp sampler's traceForward
            // overwrites result.color.
            const Color light = sc.evalLight(*bsdf);
            bsdf->traceBSDFForward(sc, 0);
            // Direct and traced light are limited together, not one by one: 0.7 + 0.6 ends at 1.
            result.color = clampColor(result.color + light, 0.0f, 1.0f);
        }
        // Returned to the interface that made it, which may be the bump BRDF and not this
        // material.
        bsdfs->deleteBSDF(sc, bsdf);
    }
    checkResultColor(sc);
    return 1;
}

// Replaces invalid components in the stored result. shade calls it on each path, also for shadow
// rays and when no sampler was available.
void MtlRampPlugin::checkResultColor(QuilContext& sc) {
    Color& c = sc.mtlResult.color;
    if (isValidComponent(c.r) && isValidComponent(c.g) && isValidComponent(c.b)) return;
    // Many hits may be invalid in one frame, so the message is tied to this flag, while the repair
    // below is made every time.
    if (overbrightWarned.first()) {
        QuilSequenceData* sequence = sc.renderer ? sc.renderer->getSequenceData() : nullptr;
        if (ProgressCallback* log = sequence ? sequence->progress : nullptr) {
            const char* name = getPluginName();
            // Logged before the repair, so the message shows the values as they were produced.
            log->printMessage("Material \"%s\" produced overbright or invalid color (rgb=%f %f %f).\n", name ? name : "",
                              double(c.r), double(c.g), double(c.b));
        }
    }
    // Each component is judged alone: (NaN, 0.5, -1) becomes (0, 0.5, 0).
    c = Color(validOrZero(c.r), validOrZero(c.g), validOrZero(c.b));
}

namespace {
// The BSDF entry matters besides Material: shade requests that interface from whatever is plugged
// into bump_brdf. The parameter list is built while this object is initialized.
UserPluginDesc<MtlRampPlugin> mtlRampPluginDesc(2009111901, "MtlMayaRamp", registerParams(),
                                                {InterfaceIDs::Material, InterfaceIDs::BSDF});
}  // namespace

}  // namespace QUtils

QUIL_SINGLE_PLUGIN_LIBRARY("MtlMayaRamp", "Ramp material for Maya", QUtils::mtlRampPluginDesc)
