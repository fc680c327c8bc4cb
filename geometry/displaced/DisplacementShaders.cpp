/*
 * Evaluates the displacement texture at a prepared shading context, either as a local displacement
 * vector or as a bumped normal. Both shaders first set the context's derivatives to one pixel's
 * footprint, because the texture lookup that follows filters over them. Each leaves its answer in
 * result, which the caller reads after shade returns.
 */
#include "geometry/displaced/DisplacementShaders.h"

#include "geometry/mesh/MeshMath.h"
#include "qutils/AutoBump.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

namespace {

// v / |v| when |v| is at least limit; v otherwise.
Vector normalizedFrom(const Vector& v, float limit) {
    // Shorter vectors stay as they are, which avoids dividing by a length near zero.
    const float len = v.length();
    return len >= limit ? v / len : v;
}

}  // namespace

float pixelFootprint(const QuilContext& rc) {
    const QuilFrameData* frame = rc.frameData;
    if (!frame) return 0.0f;
    return float(rc.hitDistance) * frame->fov / float(frame->imgWidth);
}

void DisplacementMeshShader::shade(QuilContext& rc) {
    const float w = pixelFootprint(rc);
    // Textures filter over about one pixel at the hit.
    rc.surfaceDeriv1 = normalizedFrom(rc.surfaceTangent1, 1e-6f) * w;
    rc.surfaceDeriv2 = normalizedFrom(rc.surfaceTangent2, 1e-6f) * w;
    if (shadeInstance) rc.shadeInstance = shadeInstance;

    Vector d;
    if (settings->displacement_tex_color) {
        const Color c = settings->displacement_tex_color->getTexColor(rc).color;
        // In vector mode red and green are centred, so 0.5 means no sideways shift, while blue is
        // used as it is.
        d = settings->vector_displacement ? Vector(2.0f * c.r - 1.0f, 2.0f * c.g - 1.0f, c.b)
                                          : Vector(0.0f, 0.0f, (c.r + c.g + c.b) / 3.0f);
    } else if (settings->displacement_tex_float) {
        d = Vector(0.0f, 0.0f, settings->displacement_tex_float->getTexFloat(rc));
    }
    result = d * settings->displacement_amount;
}

void DisplacementNormalShader::shade(QuilContext& rc) {
    const Vector n = rc.bumpedNormal;
    const float w = pixelFootprint(rc);
    auto project = [&n](const Vector& t) {
        const Vector p = t - n * float(meshmath::dotDouble(t, n));
        return normalizedFrom(p, 1e-6f);
    };
    // The bump is taken across the pixel footprint in the tangent plane.
    rc.dPdx = project(rc.surfaceTangent1) * w;
    rc.dPdy = project(rc.surfaceTangent2) * w;
    rc.dDdx = rc.dDdy = Vector();

    Vector b;
    if (settings->displacement_tex_color)
        b = getAutoBump(rc, settings->displacement_tex_color, 0);
    else if (settings->displacement_tex_float)
        b = getAutoBump(rc, settings->displacement_tex_float, 0);
    b = -b * settings->displacement_amount;

    // Computes n + n x b in double precision. The added part is perpendicular to n, so the sum is
    // never shorter than n apart from rounding, and the fallback to n matters only for a tiny n.
    const double nx = n.x, ny = n.y, nz = n.z;
    const Vector bumped(float(nx + (ny * b.z - nz * b.y)), float(ny + (nz * b.x - nx * b.z)),
                        float(nz + (nx * b.y - ny * b.x)));
    const float len = bumped.length();
    result = len > 1e-6f ? bumped * (n.length() / len) : n;
}

}  // namespace QUtils
