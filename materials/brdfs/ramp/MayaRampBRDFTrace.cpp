// The ramp sampler's traced colour at a hit: transparency and alpha, Fresnel-weighted refraction
// and reflection rays scaled by the reflectivity ramp, the environment ramp, the ambient term,
// the colour of brightness-indexed colour ramps, and incandescence.
#include <algorithm>
#include <cmath>

#include "materials/brdfs/ramp/MayaRampBRDF.h"
#include "materials/main/core/ParamGuards.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/MaterialServices.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

constexpr float minRayWeight = 0.001f;

bool anyAbove(const Color& c, float limit) { return c.r > limit || c.g > limit || c.b > limit; }

// The scalar weight of the path so far: the mean of its filter colour.
float pathWeight(const QuilContext& sc) { return (sc.filterColor.r + sc.filterColor.g + sc.filterColor.b) / 3.0f; }

float iorOf(QuilVolume* volume, QuilContext& sc) { return volume->getIOR(sc); }

// The IOR of the volume on the far side, which divides: 1 (empty space) when it is not above 0.
float outerIOROf(QuilVolume* volume, QuilContext& sc) { return positiveOr(volume->getIOR(sc), 1.0f); }

}  // namespace

Color MayaRampBRDF::traceWeighted(QuilContext& sc, float w, int flags, const Vector& dir) {
    // The negated test drops NaN weights along with the small ones, which ends chains of rays
    // whose contribution has faded.
    if (!(w >= minRayWeight)) return Color();
    QuilContext* child = sc.newSpawnContext(0, Color(w, w, w), flags, dir);
    if (!child) return Color();
    // The child's filter colour carries the weight on, so a hit further along the path reads it
    // through pathWeight and scales its own rays down.
    child->filterColor = Color(w, w, w);
    const Color traced = child->traceUnitDir(dir, 0.0, 1e18);
    // The child context is given back before returning; its traced colour has already been copied
    // out.
    sc.releaseContext(child);
    return traced * w;
}

// Divides the index of the volume behind the surface by that of the volume on the other side, both
// when entering and when leaving. A volume of 1.5 met from inside one of 1.2 gives 1.25. Without a
// hit volume the material's own ior is used as it is.
float MayaRampBRDF::relativeIOR(QuilContext& sc) const {
    QuilVolume* behind = sc.hitVolume;
    if (!behind) return ior;
    QuilVolume* current = sc.currentVolume(0);
    // The ray runs against the geometric normal, so it is entering the volume.
    if (preciseDot(sc.geomNormal, sc.rayDir) < 0.0) {
        return current ? iorOf(behind, sc) / outerIOROf(current, sc) : iorOf(behind, sc);
    }
    // On leaving, a current volume other than the one behind this surface means the ray is still
    // inside something else, so it is not bent.
    if (current != behind) return 1.0f;
    // The next entry of the volume list is what the ray comes out into; with none there, the index
    // is taken against empty space.
    QuilVolume* outside = sc.currentVolume(1);
    return outside ? iorOf(behind, sc) / outerIOROf(outside, sc) : iorOf(behind, sc);
}

void MayaRampBRDF::traceForward(QuilContext& sc, int) {
    const Color t = getTransparency(sc);
    QuilContext::MaterialResult& result = sc.mtlResult;
    result.transparency = result.alphaTransparency = t;
    result.alpha = alphaOfTransparency(t);
    Color color;

    float r = 0.0f;
    if (!reflectivityRamp->empty())
        r = evalFloat(*reflectivityRamp, sc, rampInputWithoutLight(sc, reflectivityRamp->input));
    if (r >= 1e-6f) {
        const Vector& n = sc.bumpedNormal;
        const Vector& d = sc.rayDir;
        // Includes the weight of the path so far, so deep bounces fall below minRayWeight and
        // stop.
        const float weight = r * pathWeight(sc);
        const bool canRefract = refractions != 0 && sc.rayDepth < refractionDepthLimit;
        const bool canReflect = sc.rayDepth < reflectionDepthLimit;
        // Share of the weight that goes to reflection. It stays 1 when refraction is off, too deep
        // or totally reflected, and becomes the Fresnel value otherwise: with f = 0.04 and weight
        // 0.5, refraction gets 0.48 and reflection 0.02.
        float k = 1.0f;
        if (canRefract) {
            const float eta = relativeIOR(sc);
            Vector refracted;
            unsigned char tir = 0;
            getRefractDir(refracted, d, n, eta, tir);
            if (!tir) {
                const float f = fresnelReflectance(d, n, refracted, eta);
                color += traceWeighted(sc, (1.0f - f) * weight, QuilContext::RAY_REFRACT, refracted);
                k = f;
            }
        }
        if (canReflect && k > 1e-6f) {
            const Vector mirror = mirrorAbout(d, backSide ? -n : n);
            color += traceWeighted(sc, k * weight, QuilContext::RAY_REFLECT, mirror);
        }
        if (!environmentRamp->empty()) {
            const Color e = evalColor(*environmentRamp, sc, rampInputWithoutLight(sc, environmentRamp->input)).color;
            if (anyAbove(e, 1e-6f)) color += e * r;
        }
    }

    // The ambient term does not depend on a light, so it uses the average of the colour ramp at
    // its middle and its end in place of a lookup by input.
    const AColor ambientMean = (evalColor(*colorRamp, sc, 0.5f) + evalColor(*colorRamp, sc, 1.0f)) * 0.5f;
    const AColor q(ambientMean.color * ambient.color, ambientMean.alpha * ambient.alpha);
    const Color ambientTerm = q.color * q.alpha;
    if (brightnessInput) {
        // The brightness total was gathered by diffuseTerm during the light loop. A fully clear
        // surface skips both the lookup and the ambient term.
        if (t.r < 0.999999f || t.g < 0.999999f || t.b < 0.999999f)
            color += ambientTerm + evalColor(*colorRamp, sc, brightness * diffuseFactor).color;
    } else {
        color += ambientTerm;
    }
    // Scales what has been gathered so far by the opaque share: transparency 0.75 leaves a
    // quarter. Incandescence is added afterwards, so it glows at full strength on a clear surface
    // too.
    color *= result.alpha;
    if (!incandescenceRamp->empty())
        color += evalColor(*incandescenceRamp, sc, rampInputWithoutLight(sc, incandescenceRamp->input)).color;
    // Overwrites the context's colour, so the caller has to keep the direct light elsewhere and
    // add it afterwards.
    result.color = color;
}

}  // namespace QUtils
