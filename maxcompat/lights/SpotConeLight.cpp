/*
 * Answers each culling query by asking the light for its cone and handing that cone to the shared
 * plane geometry.
 */
#include "maxcompat/lights/SpotConeLight.h"

#include "maxcompat/lights/SpotConePlanes.h"

namespace QUtils {

namespace {

// Nothing is cached: the cone is fetched anew per query, so answers follow the light's current
// state.
SpotCone coneOf(AcceleratedSpotLightInterface& light) {
    SpotCone cone;
    light.getSpotCone(cone.apex, cone.axis, cone.angle);
    return cone;
}

}  // namespace

void SpotConeLight::getBoundingPlanes(Table<LightPlane>& planes) { getConeBoundingPlanes(coneOf(*this), planes); }

int SpotConeLight::planeSide(const LightPlane& plane) { return getConePlaneSide(coneOf(*this), plane); }

void SpotConeLight::getPlaneRange(float range[2], const LightPlane& plane) {
    getConePlaneRange(coneOf(*this), plane, range);
}

}  // namespace QUtils
