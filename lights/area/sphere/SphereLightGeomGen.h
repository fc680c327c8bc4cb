// The sphere light as rays see it: its tessellated triangles, static or moving between the
// keyframes, with the area light's shade data (no mapped surface).
#pragma once

#include "lights/area/common/AreaLightGeomGen.h"

namespace QUtils {

class SphereLight;

class SphereLightGeomGen : public AreaLightGeomGen {
public:
    explicit SphereLightGeomGen(SphereLight* light);

protected:
    // Triangles run quad by quad (i, then j); a moving sphere has its motion segments within
    // each quad, two triangles each.
    void triangleAt(int index, double t, Vector corners[3]) const override;

private:
    SphereLight* light;
};

}  // namespace QUtils
