// The beam layers of the package-compatible lights: ShapedLight<0> a spot beam (a cone, or a
// pyramid of angles), ShapedLight<1> a parallel beam (a cylinder, or a box of widths).
#pragma once

#include "maxcompat/lights/AttenLight.h"

template <int Parallel>
class ShapedLight : public AttenLight {
public:
    explicit ShapedLight(QUtils::QuilPluginDesc* desc);

    // After the layers below: the spot halves its angles; both compute the beam's extents.
    void frameBegin(QUtils::QuilRenderer* renderer) override;

    float xExtentOfBeam() const { return xExtent; }
    float yExtentOfBeam() const { return yExtent; }

protected:
    // Rectangle aspect as the beam uses it: values of 0 or below have no rectangle and count as 1.
    float usableAspect() const { return rectAspect > 0.0f ? rectAspect : 1.0f; }

    // The spot: half-angles from the end of frame begin on; the parallel beam: radii.
    float fallsize = 1.0f;
    float hotspot = 0.0f;
    int shapeType = 0;
    float rectAspect = 1.0f;
    int overshoot = 0;
    float xExtent = 0.0f;
    float yExtent = 0.0f;
};

extern template class ShapedLight<0>;
extern template class ShapedLight<1>;
