/*
 * Answers texture lookups with the world hit point carried into object space and scaled by the
 * mapping that setObjectMapping stores, which the box sets when it compiles its geometry.
 */
#include "geometry/simple/ObjectMappedShadeData.h"

#include "qutils/QuilContext.h"

namespace QUtils {

PluginInterface* ObjectMappedShadeData::getInterface(InterfaceID id) {
    if (id == ShadeIDs::MappedSurface) return static_cast<MappedSurface*>(this);
    return BaseShadeData::getInterface(id);
}

void ObjectMappedShadeData::setObjectMapping(const TraceTransform& worldToObject) {
    // Matrix and offset are scaled alike, so an object-space x of 250 gives 2.5.
    mapping.m = worldToObject.m * 0.01f;
    mapping.offs = worldToObject.offs * 0.01;
}

Transform ObjectMappedShadeData::getUVWTransform(const QuilContext& rc, int channel) {
    return Transform(mapping.m, getUVW(rc, channel));
}

Vector ObjectMappedShadeData::getUVW(const QuilContext& rc, int) {
    return mapping.transformPoint(rc.shadePoint).toVector();
}

}  // namespace QUtils
