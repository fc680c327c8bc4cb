/*
 * Implements a directional light whose colour, intensity and shadow colour come from textures,
 * motion samples or plain parameters, in that order of preference. frameBegin derives the
 * direction and fills the motion tables, which evaluateState later blends at the context's time.
 * Direct lighting runs through a SoftShadowSampler, either local to getLightAt or taken from
 * per-thread pools. Those pools exist from renderBegin to renderEnd and are recycled at each
 * frame's end.
 */
#include "lights/point/mayadirect/MayaDirectLight.h"

#include <cmath>

#include "framework/light/LightParams.h"
#include "lights/point/common/PointLightMath.h"
#include "lights/point/common/RTLightRecords.h"
#include "qutils/LightingSettings.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

namespace {

// The names are also used as lookup keys by the constructor and sampleMotionValues, so renaming
// one here means changing it there too.
struct MayaDirectLightParams : QuilParameterListDesc {
    MayaDirectLightParams() {
        addParamColor("color", Color(1.0f, 1.0f, 1.0f), PARAM_SINGLE, "Color of the light");
        addParamTexture("color_tex", PARAM_SINGLE, "A color texture that if present will override the color parameter");
        addParamFloat("intensity", 1.0f, PARAM_SINGLE, "Light intensity");
        addParamTextureFloat("intensity_tex", PARAM_SINGLE,
                             "A float texture that if present will override the intensity parameter");
        addParamTransform("transform", 1, Transform(1), PARAM_SINGLE);
        addParamFloat("shadowBias", 0.0f, PARAM_SINGLE,
                      "Shadow offset from the surface. Helps to prevent polygonal shadow artifacts on low-poly "
                      "surfaces.");
        addParamInt("photonSubdivs", 500, PARAM_SINGLE);
        addParamInt("causticSubdivs", 1000, PARAM_SINGLE);
        addParamBool("shadows", true, PARAM_SINGLE);
        addParamFloat("shadowRadius", 0.0f, PARAM_SINGLE,
                      "The size of the light; 0.0 is a point light, larger values produces soft (area) shadows");
        addParamInt("shadowSubdivs", 8, PARAM_SINGLE);
        addParamColor("shadowColor", Color(0.0f, 0.0f, 0.0f), PARAM_SINGLE,
                      "The shadow color. Anything but black is not physically accurate.");
        addParamTexture("shadowColor_tex", PARAM_SINGLE,
                        "A color texture that if present will override the shadowColor parameter");
        addParamBool("enabled", true, PARAM_SINGLE,
                     "true if the light is casting light (turned on) and false otherwise; it only makes sense to use "
                     "this parameter if it is animated, or if another object depends on this node but it must not "
                     "be rendered");
        addParamBool("affectDiffuse", true, PARAM_SINGLE, "true if the light produces diffuse lighting and false otherwise");
        addParamBool("affectSpecular", true, PARAM_SINGLE,
                     "true if the light produces specular hilights and false otherwise");
        addParamInt("nsamples", 0, PARAM_SINGLE, "Number of parameter samples for motion blur.");
        addLightChannelParams(*this);
    }
};

// Reads entry k + 1 as well, so k may be at most the count minus two. With k = 1 and w = 0.25 the
// result is three quarters of sample 1 plus one quarter of sample 2.
template <class T>
T blend(const Table<T>& samples, int k, float w) {
    return samples[k] * (1.0f - w) + samples[k + 1] * w;
}

}  // namespace

MayaDirectLight::MayaDirectLight(QuilPluginDesc* desc) : CommonLight(desc) {
    QuilParameterList* params = getParameterList();
    if (!params)
        return;
    params->setParamCache("intensity", &intensity);
    params->setParamCache("intensity_tex", &intensityTex);
    params->setParamCache("shadowRadius", &shadowRadius);
    params->setParamCache("shadowSubdivs", &shadowSubdivs);
}

// Covers a light destroyed without renderEnd; after renderEnd the pointer is null and the delete
// does nothing.
MayaDirectLight::~MayaDirectLight() { delete samplerPools; }

PluginInterface* MayaDirectLight::getInterface(InterfaceID id) {
    if (id == LightInterfaceIDs::RTLight)
        return static_cast<RTLightInterface*>(this);
    return CommonLight::getInterface(id);
}

void MayaDirectLight::renderBegin(QuilRenderer* renderer) {
    CommonLight::renderBegin(renderer);
    if (!samplerPools)
        samplerPools = new ObjectPoolArray<PooledSampler>;
    // One pool per render thread, so that sc.threadIndex can select a pool directly. An array left
    // from an earlier renderBegin is initialised again, not leaked.
    samplerPools->init(renderer->getSequenceData()->threadCount);
}

void MayaDirectLight::renderEnd(QuilRenderer* renderer) {
    CommonLight::renderEnd(renderer);
    delete samplerPools;
    samplerPools = nullptr;
}

// Recycles every thread's pool between frames while keeping the pool array itself for the next
// one.
void MayaDirectLight::frameEnd(QuilRenderer*) {
    if (!samplerPools)
        return;
    for (int i = 0; i < samplerPools->count(); ++i)
        samplerPools->pool(i)->recycle();
}

void MayaDirectLight::frameBegin(QuilRenderer* renderer) {
    CommonLight::frameBegin(renderer);
    direction = normalize(transform.m.f[2]);
    // A radius of 1e-6 or less counts as no size at all, which turns soft shadows off.
    softShadows = shadowRadius > 1e-6f ? 1 : 0;
    // Blending needs two neighbouring samples, so with fewer the tables are left alone and
    // evaluateState uses the plain members.
    if (motionSamples >= 2)
        sampleMotionValues(renderer);
}

// Colour, shadow colour and intensity at each motion sample, where no texture decides them.
void MayaDirectLight::sampleMotionValues(QuilRenderer* renderer) {
    const int n = motionSamples;
    QuilPluginParameter* colorParam = getParameter("color");
    QuilPluginParameter* shadowParam = getParameter("shadowColor");
    QuilPluginParameter* intensityParam = getParameter("intensity");
    // Tables are sized only for values without a texture. evaluateState makes the same choice
    // before it reads them, so the two sets of conditions must stay in step.
    if (!colorTex)
        colorSamples.setCount(n);
    if (!shadowColorTex)
        shadowColorSamples.setCount(n);
    if (!intensityTex)
        intensitySamples.setCount(n);
    for (int i = 0; i < n; ++i) {
        const double t = motionSampleTime(renderer, i, n);
        // A missing parameter falls back to a neutral value: white here, black for the shadow
        // colour and 1 for the intensity.
        if (!colorTex)
            colorSamples[i] = colorParam ? colorParam->getColor(0, t) : Color(1.0f, 1.0f, 1.0f);
        if (!shadowColorTex)
            shadowColorSamples[i] = shadowParam ? shadowParam->getColor(0, t) : Color();
        if (!intensityTex)
            intensitySamples[i] = intensityParam ? intensityParam->getFloat(0, t) : 1.0f;
    }
}

// Fills the sampler's state for the context's moment in time. The light's frame has to be settled
// first, because its inverse provides the coordinates at which the textures below are looked up.
void MayaDirectLight::evaluateState(QuilContext& sc, SoftShadowSampler::State& state,
                                    LightDirectSurface& surface) const {
    int k = 0;
    float w = 0.0f;
    const bool moving = motionSamples >= 2;
    if (moving) {
        motionSegment(motionSamples, sc.motionTime, k, w);
        state.frame = blendTransforms(sampleTransforms[k], sampleTransforms[k + 1], w);
    } else {
        state.frame = transform;
    }
    surface.worldToLight = invertLightTransform(state.frame);
    // Textures evaluated from here on see the light's surface as shade data; the previous data
    // returns on leaving the function.
    ShadeDataScope scope(sc, &surface);
    float level;
    if (intensityTex)
        level = intensityTex->getTexFloat(sc);
    else
        level = moving ? blend(intensitySamples, k, w) : intensity;
    Color base;
    if (colorTex)
        base = colorTex->getTexColor(sc).color;
    else
        base = moving ? blend(colorSamples, k, w) : color;
    // Intensity is folded into the colour: (1, 0.5, 0) at level 2 gives (2, 1, 0).
    state.lightColor = base * level;
    if (shadowColorTex)
        state.shadowColor = shadowColorTex->getTexColor(sc).color;
    else
        state.shadowColor = moving ? blend(shadowColorSamples, k, w) : shadowColor;
}

// The light's own switch and the global one must both be on, unless LIGHT_FORCE_SHADOWS is set,
// which overrides both.
bool MayaDirectLight::shadowsActive(const QuilContext& sc, unsigned flags) const {
    return (shadows && lightingOf(sc).globalShadows) || (flags & LIGHT_FORCE_SHADOWS);
}

void MayaDirectLight::getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) {
    // Cleared before the early returns, so a disabled light, a nonzero flag or a failed first
    // sample yields black.
    result = Color();
    if (!enabled || flag)
        return;
    SoftShadowSampler sampler;
    sampler.init(this, sc);
    int handle = 0;
    unsigned flags = 0;
    QuilContext* spawned = sampler.sampleLight(sc, &brdf, &handle, &flags);
    if (!spawned)
        return;
    // The first sample's context and handle are passed on to the adaptive loop, so the context can
    // be released only afterwards.
    adaptiveSample(result, sampler, sc, *spawned, sampler.getNumSamples(sc), handle);
    sc.releaseContext(spawned);
    // The sampler holds the raw, diffuse and specular parts, so the channels are written once
    // sampling has finished.
    writeChannels(sc, result, sampler.rawResult(), sampler.diffuseResult(), sampler.specularResult());
}

// Returns null outside renderBegin and renderEnd or when the pool supplies nothing. Pooled
// samplers are reused, so each one taken is initialised again for this light and context.
LightSampler* MayaDirectLight::newLightSampler(QuilContext& sc) {
    if (!samplerPools)
        return nullptr;
    PooledSampler* sampler = samplerPools->take(sc.threadIndex);
    if (sampler)
        sampler->init(this, sc);
    return sampler;
}

void MayaDirectLight::deleteLightSampler(QuilContext& sc, LightSampler* sampler) {
    if (!sampler || !samplerPools)
        return;
    // The downcast holds only for samplers obtained from newLightSampler. The context should carry
    // the same thread index as when the sampler was taken, so that it goes back to its own pool.
    samplerPools->giveBack(sc.threadIndex, static_cast<PooledSampler*>(static_cast<SoftShadowSampler*>(sampler)));
}

// Values are written in sequence, so inserting or swapping one shifts what follows it in the
// record. The direction is the one computed by frameBegin, which must have run before.
RTLightRecord* MayaDirectLight::getRTLightData() {
    RTLightRecord* record = newRTLightRecord(1, 36);
    RTLightWriter out(record);
    out.putVector(direction);
    out.putColor(color);
    out.putFloat(1.0f);
    out.putFloat(shadowBias);
    return record;
}

void MayaDirectLight::freeRTLightData(RTLightRecord* record) { freeRTLightRecord(record); }

namespace {

// Defined ahead of the descriptor that takes its address, since objects in one source file are
// constructed from top to bottom.
MayaDirectLightParams mayaDirectLightParams;
UserPluginDesc<MayaDirectLight> mayaDirectLightDesc(2005030816, "MayaLightDirect", &mayaDirectLightParams,
                                                    {LightInterfaceIDs::Light});

}  // namespace

}  // namespace QUtils

QUIL_SINGLE_PLUGIN_LIBRARY("MayaLightDirect", "Maya Direct light plugin for Quil", QUtils::mayaDirectLightDesc)
