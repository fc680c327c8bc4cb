/*
 * Prepares the per-hit and per-side state that the layers and samplers read. initHit must run
 * first: it stores the context and the base glossiness values. getBRDF then picks the normals for
 * the requested side and calls setupSide, which copies the base values, relates the IORs to the
 * surrounding medium, finds the directions and shares the energy among reflection, refraction and
 * diffuse. The weights in params are overwritten on the way, so each accepted request starts again
 * from the colours. The fill methods pass the results on to a reflection sampler.
 */
#include "materials/main/core/LayeredBRDF.h"

#include <algorithm>
#include <cmath>

#include "materials/main/core/LayerRays.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/LightManager.h"
#include "qutils/MaterialServices.h"

namespace QUtils {

namespace {

// Glossiness at or above this is a mirror (or a sharp refraction).
constexpr float sharpGlossiness = 0.99999f;

// What is left of c after `taken` takes its share: per channel max(0, 1 - taken) in colour mode
// (energyMode 0), else 1 - the mean of taken in every channel.
Color leftAfter(const Color& c, const Color& taken, int energyMode) {
    if (energyMode == 0) return c * passedLight(taken);
    return c * (1.0f - taken.intensity());
}

}  // namespace

void LayeredBRDFBase::initHit(QuilContext& sc) {
    const LayeredBRDFParams& p = params;
    context = &sc;
    baseReflectGlossy = p.reflectGlossiness >= sharpGlossiness ? 0 : 1;
    baseReflectParam = baseReflectGlossy ? glossinessToParam(std::max(p.reflectGlossiness, 0.0f)) : 0.0f;
    const bool sharpHilight = p.hilightGlossiness >= sharpGlossiness;
    baseHilightGlossy = sharpHilight ? 0 : p.reflectionOn;
    baseHilightParam = sharpHilight ? 0.0f : glossinessToParam(std::max(p.hilightGlossiness, 0.0f));
    if (p.refractGlossiness < sharpGlossiness) {
        refractGlossy = 1;
        refractExponent = phongExponent(std::max(p.refractGlossiness, 0.0f));
    } else {
        // Dispersion always samples a lobe: a sharp refraction takes the lobe of 0.9999.
        refractGlossy = p.dispersionOn ? 1 : 0;
        refractExponent = p.dispersionOn ? phongExponent(0.9999f) : 0.0f;
    }
}

BRDFSampler* LayeredBRDFBase::getBRDF(int requested) {
    const bool front = requested == 0;
    // When single-sided, request 0 covers both faces, and backSide tells them apart.
    if (!params.doubleSided) {
        if (!front) return nullptr;
        params.normal = params.orientedNormal;
        params.gnormal = params.orientedGNormal;
        params.backSide = params.orientedBackSide;
    } else if (front) {
        // A double-sided hit answers just one of the two kinds of request; a null return leaves
        // the state of an earlier side untouched.
        if (params.orientedBackSide) return nullptr;
        params.normal = params.orientedNormal;
        params.gnormal = params.orientedGNormal;
        params.backSide = 0;
    } else {
        if (!params.orientedBackSide) return nullptr;
        params.normal = -params.orientedNormal;
        params.gnormal = -params.orientedGNormal;
        params.backSide = 0;
    }
    side = requested;
    setupSide();
    return this;
}

void LayeredBRDFBase::setupSide() {
    LayeredBRDFParams& p = params;
    QuilGlobalLightManager* lights = getLightManager(*context);
    lightMisWeights = lights ? lights->weightsLightSamples(*context) : 0;

    p.diffuseWeight = p.diffuseColor;
    p.reflectWeight = p.reflectionColor;
    p.refractWeight = p.refractionColor;
    p.translucencyWeight = p.translucencyColor;
    p.sideReflectTrace = p.reflectTrace;
    reflectGlossy = baseReflectGlossy;
    reflectParam = baseReflectParam;
    hilightGlossy = baseHilightGlossy;
    hilightParam = baseHilightParam;
    if (p.clampColors) {
        // A cap below 1 makes long GI chains fade: ten bounces at 0.95 keep about 0.6.
        const float top = (context->rayFlags & QuilContext::RAY_GI) ? 0.95f : 1.0f;
        p.diffuseWeight = clampColor(p.diffuseWeight, 0.0f, top);
        p.reflectWeight = clampColor(p.reflectWeight, 0.0f, top);
        p.refractWeight = clampColor(p.refractWeight, 0.0f, top);
        p.translucencyWeight = clampColor(p.translucencyWeight, 0.0f, 1.0f);
    }
    relRefractIOR = p.refractIOR;
    relFresnelIOR = p.fresnelIOR;
    lightSum = lightTotal = Color();

    // The order matters: the directions need the relative IORs, the sharing needs refractDir and
    // the internal reflection flag, and sideReady comes after the sharing has settled the weights
    // and reflectParam.
    relateIORsToMedium();
    findDirections();
    shareEnergy();
    setupAnisotropicFrame();
    sideReady();
}

void LayeredBRDFBase::relateIORsToMedium() {
    QuilContext& sc = *context;
    QuilVolume* medium = sc.currentVolume(0);
    if (!medium) return;
    if (params.backSide) {
        if (medium != sc.hitVolume) {
            // Inside another medium than the surface's own: the surface neither bends nor
            // reflects by Fresnel.
            relRefractIOR = relFresnelIOR = 1.0f;
            return;
        }
        medium = sc.currentVolume(1);  // the medium behind the surface's own
        if (!medium) return;
    }
    const float ior = medium->getIOR(sc);
    // Glass of 1.5 in water of 1.33 gets a relative IOR of about 1.128.
    relRefractIOR /= ior;
    relFresnelIOR /= ior;
}

void LayeredBRDFBase::findDirections() {
    LayeredBRDFParams& p = params;
    const Vector& v = context->rayDir;
    reflectDir = mirrorAbout(v, p.normal);
    Vector bending = p.normal;
    // A mirror ray that would enter the surface it leaves is mirrored about the geometry.
    if (preciseDot(v, p.gnormal) * preciseDot(reflectDir, p.gnormal) > 0.0) {
        reflectDir = mirrorAbout(v, p.gnormal);
        bending = p.gnormal;
    }
    const Color& t = p.refractWeight;
    // The Fresnel reflectance reads refractDir even when the refraction colour is black.
    if (t.r * t.r + t.g * t.g + t.b * t.b > 1e-6f || p.fresnel) {
        getRefractDir(refractDir, v, bending, relRefractIOR, p.internalReflection);
    } else {
        // Clears a flag that an earlier side or hit may have left, as shareEnergy branches on it.
        p.internalReflection = 0;
        refractDir = -bending;
    }
}

void LayeredBRDFBase::shareEnergy() {
    LayeredBRDFParams& p = params;
    const QuilContext& sc = *context;
    if (p.internalReflection) {
        fresnelCoeff = 0.0f;
        // With dispersion the reflection gets nothing here and refractWeight stays, since the
        // dispersive sampler handles total internal reflection in its own side test.
        if (!p.dispersionOn) {
            relRefractIOR = relFresnelIOR = 1.0f;
            if (sc.rayDepth < p.refractDepth) {
                // The refraction turns into a sharp mirror reflection.
                fresnelCoeff = 1.0f;
                // This copy must come before refractWeight is blacked out; the refraction's trace
                // switch moves along with it.
                p.reflectWeight = p.refractWeight;
                p.sideReflectTrace = p.refractTrace;
                reflectGlossy = hilightGlossy = 0;
                reflectParam = 1.0f;
                p.refractWeight = Color();
            }
        }
    } else if (p.backSide && !p.reflectOnBack) {
        fresnelCoeff = 0.0f;
    } else if (!p.fresnel) {
        fresnelCoeff = 1.0f;
    } else if (std::fabs(relFresnelIOR - 1.0f) < 1e-6f) {
        fresnelCoeff = 0.0f;
    } else {
        fresnelCoeff = std::min(1.0f, std::max(0.0f, fresnelReflectance(sc.rayDir, p.normal, refractDir, relFresnelIOR)));
    }
    p.reflectWeight *= fresnelCoeff;
    // In colour mode a refraction of 0.8 under a reflection of 0.25 keeps 0.6.
    if (p.reflectTraceParam) p.refractWeight = leftAfter(p.refractWeight, p.reflectWeight, p.energyMode);

    const int t = p.translucencyMode;
    // Mode 1 applies whatever the ray flags, other nonzero modes only to rays without flag 0x40,
    // and all of them only on the back side.
    if ((((sc.rayFlags & 0x40) == 0 && t != 0) || t == 1) && p.backSide) {
        p.reflectWeight = Color();
        if (t == 1 || t == 3) {
            p.diffuseWeight = p.translucencyWeight;
            p.refractWeight = Color();
        } else {
            const float r = p.refractGlossiness;
            // A glossiness of 0.7 sends 70% of the translucency to refraction and 30% to diffuse.
            p.refractWeight = p.translucencyWeight * r;
            p.diffuseWeight = p.translucencyWeight * (1.0f - r);
        }
    } else {
        Color taken;
        if (p.reflectTraceParam) taken += p.reflectWeight;
        if (p.refractTraceParam) taken += p.refractWeight;
        // In colour mode, reflection 0.3 and refraction 0.5 leave 0.2 of the diffuse colour; a
        // layer whose trace parameter is off takes nothing.
        p.diffuseWeight = leftAfter(p.diffuseWeight, taken, p.energyMode);
    }

    if (!p.reflectTraceParam) {
        p.refractFilter = p.refractWeight;
        return;
    }
    // Divides the reflection's share back out: in colour mode 0.6 / (1 - 0.25) = 0.8, the
    // refraction before sharing. The limit avoids dividing by nearly 0.
    for (int i = 0; i < 3; ++i)
        p.refractFilter[i] = p.reflectWeight[i] < 0.999999f ? p.refractWeight[i] / (1.0f - p.reflectWeight[i]) : 0.0f;
}

void LayeredBRDFBase::fillReflectionPolicy(ReflectionSamplerBase& s, const Matrix& frame, const Matrix& inverseFrame,
                                           float viewSign, float soften) const {
    s.param = reflectParam;
    // Only the address is kept, so both matrices must outlive the sampler's use of them.
    s.frame = &frame;
    s.inverseFrame = &inverseFrame;
    s.normal = params.normal;
    s.gnormal = params.gnormal;
    s.color = params.reflectWeight;
    s.sum = Color();
    s.viewSign = viewSign;
    s.soften = soften;
}

void LayeredBRDFBase::fillGlossyPolicy(GlossyReflectionSampler& s) const {
    s.fixDarkEdges = params.fixDarkEdges;
    s.dimOn = params.dimDistanceOn;
    // With dimming off, the two values below keep whatever they held, so readers must test dimOn
    // first.
    if (!s.dimOn) return;
    s.dimDistance = params.dimDistance;
    s.dimFalloff = params.dimFalloff;
}

}  // namespace QUtils
