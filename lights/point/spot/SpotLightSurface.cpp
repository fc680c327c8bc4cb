/*
 * Projects the current hit point through the spot's cone onto a unit square, and swaps itself into
 * the context so that texture lookups made meanwhile receive those coordinates.
 */
#include "lights/point/spot/SpotLightSurface.h"

#include <cmath>

#include "qutils/QuilContext.h"

namespace QUtils {

MayaSpotLightSurface::MayaSpotLightSurface(float halfCone, const TraceTransform& worldToLight, QuilContext& sc)
    : tanX(std::tan(halfCone)), tanY(tanX), worldToLight(worldToLight), context(sc), previous(sc.shadeData) {
    sc.shadeData = this;
}

MayaSpotLightSurface::~MayaSpotLightSurface() { context.shadeData = previous; }

PluginInterface* MayaSpotLightSurface::getInterface(InterfaceID id) {
    return id == MappedSurfaceID ? static_cast<MappedSurface*>(this) : nullptr;
}

Vector MayaSpotLightSurface::localPoint(const QuilContext& rc) const {
    return worldToLight.transformPoint(rc.shadePoint).toVector();
}

Vector MayaSpotLightSurface::getUVW(const QuilContext& rc, int) {
    const Vector q = localPoint(rc);
    // The light looks along -Z, so z is negative and u falls as x grows: with tanX = 1 and z = -2,
    // x = -2 gives 1 and x = 2 gives 0.
    return Vector(0.5f + q.x * 0.5f / (tanX * q.z), 0.5f + q.y * 0.5f / (tanY * q.z), 0.0f);
}

Transform MayaSpotLightSurface::getUVWTransform(const QuilContext& rc, int channel) {
    const Vector q = localPoint(rc);
    // The 1 stored for the constant w keeps the matrix invertible; the product below applies the
    // chain rule.
    const float sx = 0.5f / (tanX * q.z), sy = 0.5f / (tanY * q.z);
    // Rows of d(uvw)/d(local point), stored as columns, then taken back to world space.
    const Matrix local(Vector(sx, 0.0f, 0.0f), Vector(0.0f, sy, 0.0f),
                       Vector(-0.5f * q.x / (tanX * q.z * q.z), -0.5f * q.y / (tanY * q.z * q.z), 1.0f));
    return Transform(local * worldToLight.m, getUVW(rc, channel));
}

}  // namespace QUtils
