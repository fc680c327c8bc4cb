/*
 * Shades a hit with the measured table, both for direct light in eval and for reflection rays,
 * which getNewContext creates and setupContext then aims and weights. Both paths take their
 * reflectance from tableValue, which expects unit directions in the hit's local frame. World
 * directions therefore go through inverse first, and a sampled light returns to world space
 * through the three axes.
 */
#include "materials/brdfs/sampled/SampledBSDF.h"

#include <algorithm>
#include <cmath>

#include "materials/brdfs/sampled/SampledMath.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

constexpr int reflectionKind = 3;
constexpr int reflectionRayFlags = 0x9002;
constexpr int irradiancePrePass = 3;

Color nonNegative(const Color& c) { return Color(std::max(0.0f, c.r), std::max(0.0f, c.g), std::max(0.0f, c.b)); }

}  // namespace

Color SampledBSDF::passLight(Color& light) const {
    // Without reflection samples the light passes unchanged. The argument itself is modified,
    // which callers such as getDiffuseColor rely on.
    if (sampleCount > 0) light *= transparency;
    return light;
}

Color SampledBSDF::getDiffuseColor(Color& light) {
    passLight(light);
    return Color();
}

Color SampledBSDF::getLightMult(Color& light) {
    passLight(light);
    return reflectionColor;
}

Color SampledBSDF::tableValue(const Vector& v, const Vector& l) const {
    const PhongLobeFit* lobe = importance ? importance->lobe() : nullptr;
    if (!lobe || v.z <= 0.0f || l.z <= 0.0f) return Color();
    const PhongLobeFit::Params p = lobe->directionToParams(v, l);
    Color value;
    if (!lobe->resampledValue(float(p.uh), float(p.vh), float(p.uo), float(p.vo), value)) return Color();
    // resampledValue has divided by the lobe density, and p1 undoes that: a table value of 0.6 at
    // density 2 comes back as 0.3 and leaves as 0.6.
    return value * float(p.p1);
}

Color SampledBSDF::eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
                        int flags) {
    Color result;
    if (!noTrace && (flags & 2)) {
        const Vector v = -normalize(inverse * sc.rayDir);
        const Vector l = normalize(inverse * dir);
        const Color c = nonNegative(tableValue(v, l));
        const float weight = lightSampleWeight(probLight, c.intensity());
        result = c * (weight * 0.5f) * reflectionColor * lightColor;
    }
    // This must follow the computation of result, which uses the light before it is attenuated.
    passLight(lightColor);
    passLight(rawColor);
    return result;
}

int SampledBSDF::getNumSamples(const QuilContext& sc, int) {
    if (sc.rayType == irradiancePrePass || (sc.rayFlags & QuilContext::RAY_CAUSTICS)) return 0;
    return sampleCount;
}

QuilContext* SampledBSDF::getNewContext(QuilContext& sc, int&, int) {
    if (noTrace || sampleCount == 0) return nullptr;
    QuilContext* spawned = sc.newSpawnContext(reflectionKind, reflectionColor, reflectionRayFlags, mirror);
    spawned->rayOrigin = sc.shadePoint;
    spawned->rayStart = 0.0;
    spawned->rayEnd = double(1e18f);
    // setupContext replaces these zeros once it has accepted a direction.
    spawned->dDdx = spawned->dDdy = Vector();
    return spawned;
}

float SampledBSDF::setupContext(const QuilContext& sc, QuilContext& newContext, float u, int) {
    const Vector v = normalize(inverse * -sc.rayDir);
    Vector l;
    float inverseDensity = 1.0f;
    if (importanceOn) {
        float p = 1.0f;
        importance->sampleDirection(v, getDMCParam(newContext, 2), u, getDMCParam(newContext, 1), l, p);
        // A density near 0 gives the sample no weight instead of a huge one; p = 4 gives 0.25.
        inverseDensity = p < 1e-6f ? 0.0f : 1.0f / p;
        newContext.rayProbability = p;
    } else {
        // A cosine uniform in 0..1 spreads directions evenly over the hemisphere, so the relative
        // density is 1 and inverseDensity keeps its start value.
        const float cosTheta = u, sinTheta = std::sqrt(std::max(0.0f, 1.0f - u * u));
        const float phi = sampled::twoPi * getDMCParam(newContext, 1);
        l = Vector(sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta);
        newContext.rayProbability = 1.0f;
    }
    const Vector world = xAxis * l.x + yAxis * l.y + zAxis * l.z;

    Color weight = tableValue(v, l) * reflectionColor * inverseDensity;
    // Where the factored density falls short of the table, the quotient can exceed 1; the clamp
    // bounds it.
    if (importanceOn) weight = clampColor(weight, 0.0f, 1.0f);
    newContext.filterColor = weight;
    // The local frame's horizon can differ from the geometric surface, so a direction pointing
    // below the latter is rejected here.
    if (dot(world, gnormal) < 0.0f) return 0.0f;

    const Vector h = differentialAxis(world, sc.rayDir);
    newContext.dDdx = mirrorAbout(sc.dDdx, h);
    newContext.dDdy = mirrorAbout(sc.dDdy, h);
    newContext.setRay(sc.shadePoint, world, world, newContext.rayStart, newContext.rayEnd);
    return 1.0f;
}

BRDFSampler* SampledBSDF::getBRDF(int side) {
    // When double-sided, backSide selects which side answers; otherwise it is ignored and only
    // side 1 gets null.
    if (doubleSided) return ((side == 0 && !backSide) || (side != 0 && backSide)) ? this : nullptr;
    return side == 1 ? nullptr : this;
}

}  // namespace QUtils
