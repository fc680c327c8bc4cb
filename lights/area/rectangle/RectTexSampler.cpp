/*
 * Evaluates the light texture for the presampling table as though a ray had hit the rectangle.
 * evaluate() turns (a, b) into a point, fills a hit record that names this object as its shade
 * data, and calls the texture. A texture that asks the hit for mapped coordinates is answered by
 * getInterface() and getUVW(), which read the same (a, b) back.
 */
#include "lights/area/rectangle/RectTexSampler.h"

#include "qutils/IntersectionData.h"
#include "qutils/QuilContext.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

PluginInterface* RectTexSampler::getInterface(InterfaceID id) {
    return id == MappedSurfaceID ? static_cast<MappedSurface*>(this) : nullptr;
}

Vector RectTexSampler::getUVW(const QuilContext& rc, int) { return Vector(1.0f - rc.bary.x, rc.bary.y, 0.0f); }

Transform RectTexSampler::getUVWTransform(const QuilContext& rc, int channel) {
    return Transform(Matrix(0.0f), getUVW(rc, channel));
}

void RectTexSampler::evaluate(Color& out, QuilContext& sc, TextureInterface* texture, float a, float b) {
    out = Color();
    if (!texture)
        return;
    const Vector* axes = frame.m.f;
    // Centred offsets along the unit axes: with halfU = 2, a = 0.75 gives x = 1.
    const float x = (a - 0.5f) * 2.0f * halfU, y = (b - 0.5f) * 2.0f * halfV;
    IntersectionData hit;
    hit.point = frame.offs + axes[0] * x + axes[1] * y;
    hit.normal = hit.geomNormal = -axes[2];
    hit.bary[0] = a;
    hit.bary[1] = b;
    hit.bary[2] = 1.0f - a - b;
    hit.shadeData = static_cast<QuilShadeData*>(this);
    hit.quilShadeData = this;
    sc.clear();
    sc.setRay(TracePoint(), Vector(0.0f, 0.0f, -1.0f), 0, 0.0, 0.0, double(1e18f));
    sc.setRayResult(hit, 1);
    out = texture->getTexColor(sc).color;
    sc.rayResult = nullptr;  // the record lives only for this evaluation
}

}  // namespace QUtils
