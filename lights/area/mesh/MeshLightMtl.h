// The material of a mesh light's render instance: rays that hit the light's mesh are shaded by
// the light's surface rules (visibility, double-sidedness, portals, weighting against light
// sampling).
#pragma once

#include "qutils/ShadeInterfaces.h"

namespace QUtils {

class PhotoAreaLight;

class MeshLightMtl : public NodeMaterial {
public:
    explicit MeshLightMtl(PhotoAreaLight* light) : light(light) {}
    int shade(QuilContext& rc) override;
    int query(int) override { return 0; }

private:
    PhotoAreaLight* light;
};

}  // namespace QUtils
