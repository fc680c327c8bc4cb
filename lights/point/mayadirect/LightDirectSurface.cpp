/*
 * Gives a light's textures planar coordinates by taking the shading point through worldToLight and
 * dropping z; ShadeDataScope makes such a surface the context's shade data while they are
 * evaluated.
 */
#include "lights/point/mayadirect/LightDirectSurface.h"

#include "qutils/QuilContext.h"

namespace QUtils {

PluginInterface* LightDirectSurface::getInterface(InterfaceID id) {
    return id == MappedSurfaceID ? static_cast<MappedSurface*>(this) : nullptr;
}

Vector LightDirectSurface::getUVW(const QuilContext& rc, int) {
    const Vector p = worldToLight.transformPoint(rc.shadePoint).toVector();
    return Vector(p.x, p.y, 0.0f);
}

Transform LightDirectSurface::getUVWTransform(const QuilContext& rc, int channel) {
    return Transform(worldToLight.m, getUVW(rc, channel));
}

ShadeDataScope::ShadeDataScope(QuilContext& sc, PluginBase* data) : context(sc), previous(sc.shadeData) {
    // The initialiser list has already saved the old pointer, which the destructor restores.
    sc.shadeData = data;
}

ShadeDataScope::~ShadeDataScope() { context.shadeData = previous; }

}  // namespace QUtils
