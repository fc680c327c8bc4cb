/*
 * Passes hits on the light's mesh to the light itself and returns 1.
 */
#include "lights/area/mesh/MeshLightMtl.h"

#include "lights/area/common/PhotoAreaLight.h"

namespace QUtils {

int MeshLightMtl::shade(QuilContext& rc) {
    light->shadeSurface(rc);
    return 1;
}

}  // namespace QUtils
