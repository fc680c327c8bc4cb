/*
 * Supplies the steps around a lobe sample: correct or reject the direction, write the ray, then
 * trace and dim it. Dimming runs before accumulation, so the sum holds dimmed colours.
 */
#include "materials/main/core/GlossyReflectionSampler.h"

#include "materials/main/core/DistanceDimming.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

// Dot products of the edge tests: double precision, stored as floats.
float edgeDot(const Vector& a, const Vector& b) { return float(preciseDot(a, b)); }

}  // namespace

bool GlossyReflectionSampler::mirrorAboveGeometry(Vector& r) const {
    const float height = edgeDot(r, gnormal);
    if (!(height < 0.0f)) return false;
    // Adding twice the depth along the normal mirrors r: height -0.2 becomes 0.2.
    r = r - gnormal * (2.0f * height);
    return true;
}

bool GlossyReflectionSampler::softenOrReject(Vector& r) const {
    if (soften != 0.0f) {
        r = foldAbovePlane(r, normal, viewSign, soften);
        r = foldAbovePlane(r, gnormal, viewSign, soften);
        return true;
    }
    // With viewSign -1, r needs a dot product of at least 0.001 with both normals.
    return !(viewSign * edgeDot(r, normal) > -0.001f || viewSign * edgeDot(r, gnormal) > -0.001f);
}

float GlossyReflectionSampler::writeSample(const QuilContext& context, QuilContext& newContext,
                                           const Vector& r) const {
    const Vector h = differentialAxis(r, context.rayDir);
    newContext.dDdx = mirrorAbout(context.dDdx, h);
    newContext.dDdy = mirrorAbout(context.dDdy, h);
    // With dimming on, the ray ends at dimDistance, which keeps the unclamped blend factor of the
    // dimming from falling below 0.
    newContext.setRay(newContext.rayOrigin, r, r, 0.0, dimOn ? double(dimDistance) : 1e18);
    return 1.0f;
}

Color GlossyReflectionSampler::traceSample(QuilContext& spawned, float weight) {
    // A rejected sample has had no ray written, so it must not be traced.
    if (weight == 0.0f) return Color();
    Color traced = spawned.traceCurrentRay();
    if (dimOn) traced = dimTowardsEnvironment(spawned, traced, dimDistance, dimFalloff);
    return accumulate(traced);
}

}  // namespace QUtils
