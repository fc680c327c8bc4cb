// The accelerated spot-light interface answered from the light's cone: a light derives from it
// and supplies getSpotCone; the planes, sides and ranges come from the shared cone geometry.
#pragma once

#include "framework/light/LightInterfaces.h"

namespace QUtils {

class SpotConeLight : public AcceleratedSpotLightInterface {
public:
    void getBoundingPlanes(Table<LightPlane>& planes) override;
    int planeSide(const LightPlane& plane) override;
    void getPlaneRange(float range[2], const LightPlane& plane) override;
};

}  // namespace QUtils
