/*
 * Measures how far apart two points lie, each read from the r, g, b of a colour texture and moved
 * by its own transform. Unconnected points are the origin and unconnected transforms the identity,
 * so a bare node gives 0.
 */
#include "textures/maya/nodes/TexDistanceBetween.h"

#include <cmath>

#include "textures/maya/nodes/MayaNodeSupport.h"

namespace QUtils {

namespace {
Transform transformOr(TextureTransformInterface* tex, QuilContext& rc) {
    return tex ? tex->getTexTransform(rc) : Transform(1);
}
}  // namespace

TexDistanceBetweenParams::TexDistanceBetweenParams() {
    addParamTexture("point1");
    addParamTexture("point2");
    addParamTextureTransform("transform1");
    addParamTextureTransform("transform2");
    addOutputParamTextureFloat("distance");
}

TexDistanceBetween::TexDistanceBetween(QuilPluginDesc* desc) : QuilTextureFloat(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("point1", &point1);
    params->setParamCache("point2", &point2);
    params->setParamCache("transform1", &transform1);
    params->setParamCache("transform2", &transform2);
    // The node itself is the distance output, handed over as its float texture interface.
    params->setOutputParamCache("distance", static_cast<TextureFloatInterface*>(this));
}

float TexDistanceBetween::getTexFloat(QuilContext& rc) {
    const AColor origin(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector p1 = mayanodes::rgbVector(colorOr(point1, rc, origin));
    const Vector p2 = mayanodes::rgbVector(colorOr(point2, rc, origin));
    const Transform t1 = transformOr(transform1, rc);
    const Transform t2 = transformOr(transform2, rc);
    const Vector d = t1.transformPoint(p1) - t2.transformPoint(p2);
    const float square = d.x * d.x + d.y * d.y + d.z * d.z;
    // A difference of 3e20 squares to 9e40, past the float limit of about 3.4e38, so the sum
    // becomes infinite and the return below takes over: for d = (3e20, 4e20, 0) it gives 5e20.
    if (std::isfinite(square)) return std::sqrt(square);
    // Squares past the float range: the sum in double, the distance itself within range.
    return float(std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z));
}

void TexDistanceBetween::getTexFloatBounds(float& min, float& max) {
    min = -mayanodes::unbounded;
    max = mayanodes::unbounded;
}

}  // namespace QUtils
