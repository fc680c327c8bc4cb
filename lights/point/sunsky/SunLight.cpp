/*
 * Lights surfaces from the sun's disc, emits its photons and describes the sun to the sky texture
 * and the GPU path. frameBegin turns the cached parameters into a description and then into the
 * sky data, which the shading, photon and record methods read, so it has to run before them.
 * Direct light has two routes: getLightAt integrates the shadow samples itself, while
 * newLightSampler lends a sampler to the core's light loop. Those samplers come from one pool per
 * thread, which frameEnd recycles and renderEnd frees.
 */
#include "lights/point/sunsky/SunLight.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "framework/light/CommonLight.h"
#include "framework/plugin/SampleCount.h"
#include "lights/point/common/RTLightRecords.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/Samplers.h"

namespace QUtils {

namespace {

// The sun's shadow samples over its disc, integrated by the core's adaptive sampler.
class SunSampler : public AdaptiveColorSampler {
public:
    // The sky data, the BRDF and the colour doubling match those of sunLightMult; the first two
    // are held by reference, so the sampler must not outlive the getLightAt call that builds it.
    SunSampler(const _SkyData& sky, BRDFSampler& brdf, const Vector& origin, unsigned flags, int shadows,
               int atmosShadows, float probLight)
        : sky(sky), brdf(brdf), origin(origin), colour(sky.sunColor * 2.0f), probLight(probLight), flags(flags),
          shadows(shadows), atmosShadows(atmosShadows) {}

    // Takes one direction in the disc from u and a second sampling value of the spawned context,
    // traces the shadow ray through that context and hands the lit and unshadowed colours to the
    // BRDF.
    void sample(Color& result, const QuilContext& sc, QuilContext& rc, float u, int) override {
        result = Color();
        const Vector d = sunConeDirection(sky, u, rc.getSamplingValue(1));
        // A sun on the horizon passes sunBehindSurface while part of its disc is below the
        // surface; directions from that part give black.
        if (dot(sc.bumpedNormal, d) < 1e-6f)
            return;
        // Stays black when shadows are off, so the whole colour gets through below.
        Color o;
        if (shadows) {
            if (atmosShadows) {
                // The ray leaves the shaded surface: it skips the hit it starts from.
                rc.traceRay(TracePoint(origin), d, 0.0, 1e18, rc.skipTag);
            } else {
                rc.setRay(TracePoint(origin), normalize(d), d, 0.0, 1e18);
                // The flags are restored after the trace so that the change does not outlast this
                // one ray.
                const int kept = rc.rayFlags;
                rc.rayFlags |= 0x4000;  // the shadow ray skips atmospherics
                rc.traceCurrentRay();
                rc.rayFlags = kept;
            }
            o = rc.shadowOpacity;
        }
        // Opacity is per channel: 0.25 in red lets 75% of the red through. The clamp keeps an
        // opacity above 1 from giving negative light.
        Color shadowed(colour.r * std::fmax(0.0f, 1.0f - o.r), colour.g * std::fmax(0.0f, 1.0f - o.g),
                       colour.b * std::fmax(0.0f, 1.0f - o.b));
        // The shadow colour fills in what was blocked, so a half-opaque hit gives half the sun's
        // colour plus half the texture's. The texture is evaluated at the shaded point, not at the
        // blocker.
        if (sky.desc.shadowTex)
            shadowed += sky.desc.shadowTex->getTexColor(const_cast<QuilContext&>(sc)).color * o;
        Color unshadowed = colour;
        result = brdf.eval(sc, d, shadowed, unshadowed, probLight, int(flags));
    }
    void multResult(float m) override { brdf.multiplyLight(m); }

private:
    const _SkyData& sky;
    BRDFSampler& brdf;
    Vector origin;
    Color colour;
    float probLight;
    unsigned flags;
    int shadows, atmosShadows;
};

}  // namespace

SunLightParams::SunLightParams() {
    addSkyDescriptionParams(*this);
    addParamBool("shadows", true, PARAM_SINGLE, "true if the light casts shadows and false otherwise");
    addParamBool("atmos_shadows", true, PARAM_SINGLE,
                 "true if the light casts shadows from atmosperics and false otherwise");
    addParamFloat("shadowBias", 0.0f, PARAM_SINGLE,
                  "Shadow offset from the surface. Helps to prevent polygonal shadow artifacts on low-poly surfaces.");
    addParamInt("shadow_subdivs", 8);
    addParamColor("shadow_color", Color(0.0f, 0.0f, 0.0f), PARAM_SINGLE,
                  "The shadow color. Anything but black is not physically accurate.");
    addParamTexture("shadow_color_tex", PARAM_SINGLE,
                    "A color texture that if present will override the shadowColor parameter");
    addParamFloat("photon_radius", 50.0f);
    addParamInt("photonSubdivs", 500);
    addParamInt("causticSubdivs", 1000);
    addParamFloat("diffuseMult", 1.0f);
    addParamFloat("causticMult", 1.0f);
    addParamBool("enabled", true, PARAM_SINGLE,
                 "true if the light is casting light (turned on) and false otherwise; it only makes sense to use "
                 "this parameter if it is animated, or if another object depends on this node but it must not be "
                 "rendered");
    addParamBool("affectDiffuse", true, PARAM_SINGLE, "true if the light produces diffuse lighting and false otherwise");
    addParamBool("affectSpecular", true, PARAM_SINGLE,
                 "true if the light produces specular hilights and false otherwise");
}

// Ties each parameter to the member that receives its cached value. The names must match those
// registered in SunLightParams, and the members hold the values of the last time cached.
SunLight::SunLight(QuilPluginDesc* desc) : QuilLight(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("transform", &transform);
    p->setParamCache("target_transform", &targetTransform);
    p->setParamCache("turbidity", &turbidity);
    p->setParamCache("ozone", &ozone);
    p->setParamCache("water_vapour", &waterVapour);
    p->setParamCache("intensity_multiplier", &intensityMult);
    p->setParamCache("size_multiplier", &sizeMult);
    p->setParamCache("up_vector", &upVector);
    p->setParamCache("invisible", &invisible);
    p->setParamCache("horiz_illum", &horizIllum);
    p->setParamCache("sky_model", &skyModel);
    p->setParamCache("shadows", &shadows);
    p->setParamCache("atmos_shadows", &atmosShadows);
    p->setParamCache("shadowBias", &shadowBias);
    p->setParamCache("shadow_subdivs", &shadowSubdivs);
    p->setParamCache("shadow_color", &shadowColor);
    p->setParamCache("shadow_color_tex", &shadowColorTex);
    p->setParamCache("photon_radius", &photonRadius);
    p->setParamCache("photonSubdivs", &photonSubdivs);
    p->setParamCache("causticSubdivs", &causticSubdivs);
    p->setParamCache("diffuseMult", &diffuseMult);
    p->setParamCache("causticMult", &causticMult);
    p->setParamCache("enabled", &enabled);
    p->setParamCache("affectDiffuse", &affectDiffuse);
    p->setParamCache("affectSpecular", &affectSpecular);
}

// The class has several interface bases, so the cast selects the one that was asked for; callers
// such as TexSky::frameBegin cast the result back to that type.
PluginInterface* SunLight::getInterface(InterfaceID id) {
    if (id == SunInterfaceIDs::Sun)
        return static_cast<QuilSunInterface*>(this);
    if (id == LightInterfaceIDs::RTLight)
        return static_cast<RTLightInterface*>(this);
    return QuilLight::getInterface(id);
}

void SunLight::getSunParams(double time, SunDescription& d, const TracePoint& refPos, int cache) {
    // With cache at 0 the members are read as they stand, so the parameters must already be cached
    // for this time.
    if (cache)
        getParameterList()->cacheParams(time, refPos);
    // The reset also puts photometricScale back to 1, so callers set the scale after this call.
    d = SunDescription();
    d.sunDir = normalize(transform.m.f[2]);
    d.upDir = normalize(upVector);
    d.turbidity = turbidity;
    d.sizeMult = sizeMult;
    d.intensityMult = intensityMult;
    d.ozone = ozone;
    d.waterVapour = waterVapour;
    // A disabled light hides its disc too, while the sky linked to it still gets the sun's
    // direction and atmosphere.
    d.sunInvisible = (invisible || !enabled) ? 1 : 0;
    d.shadowBias = shadowBias;
    d.shadowSubdivs = shadowSubdivs;
    shadowColorConst.value = AColor(shadowColor, 1.0f);
    // A texture wins over the plain colour. A colour of (0.3, 0, 0) averages 0.1 and selects the
    // constant texture, while black leaves the pointer null. That constant is a member of this
    // light, so the description must not be used after the light is gone.
    if (shadowColorTex)
        d.shadowTex = shadowColorTex;
    else if ((shadowColor.r + shadowColor.g + shadowColor.b) / 3.0f > 1e-6f)
        d.shadowTex = &shadowColorConst;
    d.distance = float((targetTransform.offs - transform.offs).length());
    d.photonRadius = photonRadius;
    d.position = transform.offs.toVector();
    d.skyModel = skyModel;
    d.horizIllum = horizIllum;
    d.affectDiffuse = affectDiffuse;
    d.affectSpecular = affectSpecular;
}

void SunLight::frameBegin(QuilRenderer* renderer) {
    QuilLight::frameBegin(renderer);
    const QuilFrameData* frame = renderer->getFrameData();
    getSunParams(frame->frameTime, desc, frame->originOffset, 0);
    QuilSequenceData* sequence = renderer->getSequenceData();
    // Without units the scale stays 1. It has to be in place before skyData.init, which derives
    // the sky data from the description.
    if (const UnitsInfo* units = getUnitsInfo(sequence))
        desc.photometricScale = float(units->photometricScale);
    motionBlurOn = sequence && sequence->motionBlurOn ? 1 : 0;
    const int threads = sequence ? sequence->threadCount : 1;
    skyData.init(desc, threads);
    // The pools are rebuilt only when the thread count changes; otherwise they carry over from
    // frame to frame.
    if (pools.count() != threads)
        pools.init(threads);
}

void SunLight::frameEnd(QuilRenderer*) {
    for (int i = 0; i < pools.count(); ++i)
        pools.pool(i)->recycle();
}

void SunLight::getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int) {
    result = Color();
    if (!enabled || sunBehindSurface(sc, skyData))
        return;
    const float c = skyData.cosSunRadius;
    // A cone under about 0.08 degrees in radius counts as a point, since 1 - c is then only a few
    // float steps and a poor divisor. At 0.25 degrees 1 - c is about 9.5e-6 and the density below
    // about 105,000.
    const bool discless = c > 0.999999f;
    // The density the sky shows the disc with to the same rays (none for GI rays and hidden suns).
    const float probLight =
        (discless || desc.sunInvisible || (sc.rayFlags & QuilContext::RAY_GI)) ? 1e18f : 1.0f / (1.0f - c);
    SunSampler sampler(skyData, brdf, sunShadowOrigin(sc, desc.shadowBias), sunContributionFlags(sc, desc), shadows,
                       atmosShadows, probLight);
    // This context carries the shadow rays of all samples and must be released at the end.
    QuilContext* spawned = sc.newSpawnContext(2, sunLightMult(skyData, brdf), 8, desc.sunDir);
    // A point sun has no disc to sample, and rays of the type without soft shadows drop to 0
    // subdivs as well, unless they carry the flag that keeps them.
    int n = discless ? 0 : desc.shadowSubdivs;
    if (!(sc.rayFlags & QuilContext::RAY_KEEP_SOFT_SHADOWS) && sc.rayType == QuilContext::RAY_TYPE_NO_SOFT_SHADOWS)
        n = 0;
    adaptiveSample(result, sampler, sc, *spawned, callSamplesOfSubdivs(n), SUN_SAMPLE_STREAM);
    sc.releaseContext(spawned);
}

// Answers 0 when the context asked for the photon's origin data (written here), else the
// context's ray flags.
int SunLight::emitPhoton(QuilContext& sc, float weight) {
    const float mult = weight * ((sc.rayFlags & QuilContext::RAY_DIFFUSE_PHOTON) ? diffuseMult : causticMult);
    // The draws follow a fixed order: two for the direction, one for time if motion blur is on,
    // then radius and angle on the disc. Changing it gives different photons.
    const float u1 = sc.getDMCValue();
    const float u2 = sc.getDMCValue();
    const double time = motionBlurOn ? double(sc.getDMCValue()) : 0.0;
    const Vector d = sunConeDirection(skyData, u1, u2);
    // The square root spreads origins evenly over the area: a draw of 0.25 gives half the radius,
    // which encloses a quarter of the disc.
    const float r = std::sqrt(sc.getDMCValue());
    const float phi = 6.2831855f * sc.getDMCValue();
    const Matrix& f = skyData.sunFrame.m;
    const Vector offset = (f.f[0] * std::cos(phi) + f.f[1] * std::sin(phi)) * (desc.photonRadius * r);
    // The shift by (d - axis) * distance cancels the tilt of the ray: after travelling distance
    // along -d, the photon is at position - axis * distance + offset for any d. The photon disc is
    // therefore sharp at the target's distance and blurs away from it.
    const Vector origin = desc.position + (d - f.f[2]) * desc.distance + offset;
    sc.setRay(TracePoint(origin), -d, time, 0.0, 1e18, Color(1.0f, 1.0f, 1.0f));
    // Power grows with the disc's area and the cone's solid angle, so twice the photon radius
    // means four times the power per photon.
    const float R = desc.photonRadius;
    // A bright sun's photon over a wide disc may pass the float range: it stops at its end.
    const float share = R * R * mult * (1.0f - skyData.cosSunRadius);
    sc.photonPower = limitBrightness(skyData.sunRadiance, share, FLT_MAX);
    if (sc.rayFlags & QuilContext::RAY_PHOTON_ORIGIN) {
        // The density here has to agree with sunPhotonDensity, which getPhotonPdf reports for the
        // same disc; a radius of 50 gives about 1.27e-4.
        sc.emissionWeight = 1.0f;
        // A disc without radius has no finite density.
        sc.emissionSolidAngle = R > 0.0f ? 1.0f / (3.14159265f * R * R) : 1e18f;
        sc.originNormal = Vector();
        return 0;
    }
    return sc.rayFlags;
}

// Returns null for a disabled light. The sampler points at this light's sky data and belongs to
// the pool of the calling thread until deleteLightSampler gives it back.
LightSampler* SunLight::newLightSampler(QuilContext& sc) {
    if (!enabled)
        return nullptr;
    PoolElement<SunLightSampler>* sampler = pools.take(sc.threadIndex);
    if (sampler)
        sampler->bind(&skyData);
    return sampler;
}

void SunLight::deleteLightSampler(QuilContext& sc, LightSampler* sampler) {
    // The two casts step down from the interface to the pooled type that take returned; any other
    // kind of sampler would be invalid here.
    if (sampler)
        pools.giveBack(sc.threadIndex,
                       static_cast<PoolElement<SunLightSampler>*>(static_cast<SunLightSampler*>(sampler)));
}

RTLightRecord* SunLight::getRTLightData() {
    RTLightRecord* record = newRTLightRecord(4, 40);
    // The order of the writes is the layout of the record: direction, doubled sun colour, 1,
    // shadow bias and cosine of the disc's radius.
    RTLightWriter out(record);
    out.putVector(normalize(transform.m.f[2]));
    out.putColor(skyData.sunColor * 2.0f);
    out.putFloat(1.0f);
    out.putFloat(shadowBias);
    out.putFloat(skyData.cosSunRadius);
    return record;
}

void SunLight::freeRTLightData(RTLightRecord* record) { freeRTLightRecord(record); }

}  // namespace QUtils
