// The look of an area light's surface when a ray hits it: shadow rays (the light's own, which
// continue through portals, and other lights', which the surface blocks), visibility, sides,
// portals, and the emitted colour weighed against the light's own sampling.
#include <algorithm>

#include "lights/area/common/PhotoAreaLight.h"
#include "qutils/LightingSettings.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilContext.h"
#include "qutils/ShadeInterfaces.h"

namespace QUtils {

namespace {

// Depth at which the light stops continuing its own shadow rays.
constexpr int MAX_CONTINUATION_DEPTH = 50;
// Ray flag of rays that pass through lights.
constexpr int RAY_THROUGH_LIGHTS = 0x20;
// Render channel alias of light seen directly.
constexpr int SELF_ILLUMINATION_ALIAS = 104;

// Contexts without lighting settings fall back to the defaults, so callers need no null check.
const LightingSettings& surfaceLighting(const QuilContext& sc) {
    return sc.lighting ? *sc.lighting : LightingSettings::defaults();
}

// The transparency t is stored twice, for the colour and for the alpha, so the two cannot
// disagree.
void setResult(QuilContext& sc, const Color& c, const Color& t, const Color& a) {
    sc.mtlResult.color = c;
    sc.mtlResult.transparency = t;
    sc.mtlResult.alpha = a;
    sc.mtlResult.alphaTransparency = t;
}

const Color white(1.0f, 1.0f, 1.0f);

void pass(QuilContext& sc) { setResult(sc, Color(), white, Color()); }
void opaqueBlack(QuilContext& sc) { setResult(sc, Color(), Color(), white); }
// Blocks light by the surface's transparency and adds none: a tau of 0.25 gives an alpha of 0.75.
// It also sets the colour to black, so a caller with a colour to show must write it afterwards.
void occluder(QuilContext& sc, const Color& tau) {
    setResult(sc, Color(), tau,
              Color(std::max(0.0f, 1.0f - tau.r), std::max(0.0f, 1.0f - tau.g), std::max(0.0f, 1.0f - tau.b)));
}

}  // namespace

// Lets the ray through until the transparency depth limit, then ends it in opaque black so that a
// chain of hidden surfaces cannot go on without bound.
void PhotoAreaLight::hidden(QuilContext& sc) const {
    if (sc.rayDepth < surfaceLighting(sc).transpMaxLevels)
        pass(sc);
    else
        opaqueBlack(sc);
}

bool PhotoAreaLight::isOwnShadowRay(const QuilContext& sc) const {
    const QuilContext* parent = sc.parent;
    if (!parent)
        return false;
    // The entry is looked up by the parent's thread and depth, the point the ray came from.
    // Comparing the hit identifier as well rejects an entry that belongs to another shading point
    // at the same depth.
    const ActiveSample* entry = activeSamples.find(parent->threadIndex, parent->rayDepth);
    return entry && entry->active == 1 && entry->hitID == parent->hitInfo.hitID;
}

// The surface the ray left names its lights, and this light is not among them.
bool PhotoAreaLight::surfaceExcludesLight(const QuilContext& sc) {
    // Every missing piece (parent, shade data, list interface, list or a negative count) means no
    // restriction. A list with a count of 0 is different: it excludes the light.
    if (!sc.parent || !sc.parent->shadeData)
        return false;
    auto* iface = static_cast<LightListInterface*>(sc.parent->shadeData->getInterface(ShadeIDs::LightList));
    const NodeLightList* list = iface ? static_cast<const NodeLightList*>(iface->getLightList()) : nullptr;
    if (!list || list->count < 0)
        return false;
    // The cast through the light interface picks the base whose address is compared with the list;
    // another base of this object could have a different address and never match.
    const PluginInterface* self = static_cast<LightInterface*>(this);
    for (int i = 0; i < list->count; ++i)
        if (list->lights[i] == self)
            return false;
    return true;
}

void PhotoAreaLight::continueOwnShadowRay(QuilContext& sc) {
    // Bounds the recursion when portals lie behind one another.
    if (sc.rayDepth >= MAX_CONTINUATION_DEPTH) {
        opaqueBlack(sc);
        return;
    }
    QuilContext* next = sc.newSpawnContext(0, white, 0x8010, sc.rayDir);
    // With the shadow flag gone, the surfaces met next are shaded for their colour; shadeSurface
    // would otherwise treat this as a shadow ray again.
    next->rayFlags &= ~(QuilContext::RAY_KEEP_SOFT_SHADOWS | QuilContext::RAY_SHADOW);
    // The direction came from this light's sampler, so its density becomes the ray's probability.
    // A light met beyond the portal reads it as p in emit.
    next->rayProbability = getSolidAngleFactor(sc);
    // Starts at the portal's hit distance on the same ray, so the part already travelled is not
    // traced twice.
    const Color traced = next->traceRay(sc.rayOrigin, sc.raySpan, sc.hitDistance, sc.rayEnd, sc.skipTag);
    sc.releaseContext(next);
    setResult(sc, traced, Color(), white);
}

void PhotoAreaLight::shadowRayHit(QuilContext& sc) {
    if (!isOwnShadowRay(sc)) {
        if (invisible || lightPortal != PORTAL_OFF)
            pass(sc);
        else {
            // Only the transparency is wanted here; the emitted colour is dropped, since another
            // light's shadow ray is just dimmed by this surface.
            Color emitted, tau;
            getEmittedColor(emitted, sc, tau);
            occluder(sc, tau);
        }
        return;
    }
    if (lightPortal == PORTAL_OFF) {
        setResult(sc, Color(), Color(), Color());
    } else if (lightPortal == PORTAL_ON) {
        continueOwnShadowRay(sc);
    } else {
        // The counter is raised only around this evaluation and must be lowered again, because
        // skipsShadingPoint depends on it.
        ++sc.storedLights;
        sc.evalBeyondLight();
        --sc.storedLights;
    }
}

void PhotoAreaLight::emit(QuilContext& sc) {
    Color emitted, tau;
    getEmittedColor(emitted, sc, tau);
    const float f = getSolidAngleFactor(sc);
    const float p = sc.rayProbability;
    // Power heuristic between light and BRDF sampling; no weight when neither could sample it.
    const float sum = f * f + p * p;
    // With f = 1 and p = 3 the weight is 9 / 10 = 0.9; the light's own sampling covers the rest.
    // An undefined density of 1e18 squares to 1e36, which still fits a float.
    const float w = sum > 0.0f ? p * p / sum : 0.0f;
    Color c;
    if (lightPortal == PORTAL_OFF) {
        c = emitted * w;
        occluder(sc, tau);
    } else if (lightPortal == PORTAL_ON) {
        const Color ww(w, w, w);
        // The portal adds no colour itself. The weight becomes its transparency, so what lies
        // behind is scaled by it: w = 0.9 gives transparency 0.9 and alpha 0.1.
        setResult(sc, Color(), ww, Color(std::max(0.0f, 1.0f - w), std::max(0.0f, 1.0f - w), std::max(0.0f, 1.0f - w)));
    } else {
        c = sc.evalBeyondLight() * w;
        setResult(sc, Color(), Color(), white);
    }
    if (sc.pathFlags & QuilContext::PATH_SPECULAR)
        c *= specularContribution;
    // Written last, because each branch above has reset the colour to black.
    sc.mtlResult.color = c;
    writeChannelByAlias(sc, SELF_ILLUMINATION_ALIAS, c);
}

void PhotoAreaLight::shadeSurface(QuilContext& sc) {
    const int flags = sc.rayFlags;
    // Tested before everything else, so these rays ignore sides, portals and shadow handling.
    if (flags & RAY_THROUGH_LIGHTS) {
        pass(sc);
        return;
    }
    if (flags & QuilContext::RAY_SHADOW) {
        shadowRayHit(sc);
        return;
    }
    const bool gi = (flags & QuilContext::RAY_GI) != 0;
    // Only lights that register the double-sided parameter have a back to test; the others go
    // straight to the mode choice.
    if (parameterFlags & AREA_PARAM_DOUBLE_SIDED) {
        Vector n;
        getNormal(n, sc);
        if (dot(n, sc.rayDir) > 0.0f) {  // seen from behind
            if (!doubleSided) {
                if (lightPortal != PORTAL_OFF || invisible) {
                    hidden(sc);
                } else if (gi && surfaceExcludesLight(sc)) {
                    pass(sc);
                } else {
                    // The back of a visible single-sided light gives no light but still blocks by
                    // its transparency.
                    Color emitted, tau;
                    getEmittedColor(emitted, sc, tau);
                    occluder(sc, tau);
                }
                return;
            }
            // A double-sided portal is still hidden from behind. Any other double-sided light goes
            // on as if seen from the front.
            if (lightPortal != PORTAL_OFF) {
                hidden(sc);
                return;
            }
        }
    }
    // The tests run in order and a later one overrides an earlier one, so HIDDEN can replace BLACK
    // but not the reverse.
    enum { EMIT, HIDDEN, BLACK } mode = EMIT;
    // Outside GI, an invisible light still shows in reflections, unless the reflection test
    // further down hides it.
    const bool reflected = (flags & QuilContext::RAY_REFLECT) != 0;
    if (gi) {
        if (surfaceExcludesLight(sc)) {
            mode = HIDDEN;
        } else if (flags & (QuilContext::RAY_REFLECT | QuilContext::RAY_REFRACT)) {
            const MaterialSettings* settings = getMaterialSettings(sc);
            // With caustics on, GI rays that were reflected or refracted get no light from the
            // surface here.
            if ((settings ? *settings : MaterialSettings::defaults()).caustics.on)
                mode = BLACK;
        }
    } else if (lightPortal != PORTAL_OFF || surfaceLighting(sc).onlyGI || (invisible && !reflected)) {
        mode = HIDDEN;
    }
    if (!(contributionFlags & LIGHT_DIFFUSE) && (sc.pathFlags & QuilContext::PATH_DIFFUSE))
        mode = HIDDEN;
    // Applies to GI reflections too, and here the light list also counts for rays that are not GI.
    if (reflected && (!affectReflections || surfaceExcludesLight(sc)))
        mode = HIDDEN;
    if (mode == HIDDEN)
        hidden(sc);
    else if (mode == BLACK)
        opaqueBlack(sc);
    else
        emit(sc);
}

}  // namespace QUtils

