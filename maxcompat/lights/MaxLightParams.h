// Parameter descriptions of the package-compatible lights: the point-light rows, then the
// attenuation and soft-shadow-shape rows, then (spot and direct lights) the beam rows.
#pragma once

#include "framework/light/LightParams.h"

class AttenLightParams : public QUtils::PhotoPointLightParams {
public:
    AttenLightParams();
};

class ShapedLightParams : public AttenLightParams {
public:
    ShapedLightParams();
};
