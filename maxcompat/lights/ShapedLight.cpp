/*
 * Turns the light's beam parameters into the extents that limit the beam. The constructor binds
 * the fields to the parameters; frame begin derives both extents, as widths for the parallel beam
 * and as tangents of the half-angle for the spot.
 */
#include "maxcompat/lights/ShapedLight.h"

#include <cmath>

#include "qutils/Parameters.h"

using namespace QUtils;

template <int Parallel>
ShapedLight<Parallel>::ShapedLight(QuilPluginDesc* desc) : AttenLight(desc) {
    QuilParameterList* params = getParameterList();
    if (!params)
        return;
    params->setParamCache("fallsize", &fallsize);
    params->setParamCache("hotspot", &hotspot);
    params->setParamCache("shape_type", &shapeType);
    params->setParamCache("rect_aspect", &rectAspect);
    params->setParamCache("overshoot", &overshoot);
}

template <int Parallel>
void ShapedLight<Parallel>::frameBegin(QuilRenderer* renderer) {
    // Must come before the halving: the spot's power normalization is called in here and expects
    // full angles.
    AttenLight::frameBegin(renderer);
    if (Parallel) {
        xExtent = fallsize;
        yExtent = shapeType == 1 ? fallsize / usableAspect() : fallsize;
        return;
    }
    fallsize *= 0.5f;
    hotspot *= 0.5f;
    const float t = std::tan(fallsize);
    if (shapeType == 1) {
        // The rectangle keeps the area of the square of half-width t.
        xExtent = t * std::sqrt(usableAspect());
        // With t = 1 and aspect 4 the extents are 2 and 0.5, whose product is still 1.
        yExtent = xExtent / usableAspect();
    } else {
        xExtent = yExtent = t;
    }
}

template class ShapedLight<0>;
template class ShapedLight<1>;
