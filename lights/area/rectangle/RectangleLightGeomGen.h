// The rectangle light as rays see it: the area light's two triangles per motion segment, and a
// mapped surface on their hits (UVW (1 - u, v, 0)).
#pragma once

#include "lights/area/common/AreaLightGeomGen.h"

namespace QUtils {

class RectangleLight;

class RectangleLightGeomGen : public AreaLightGeomGen, public MappedSurface {
public:
    explicit RectangleLightGeomGen(RectangleLight* light);

    // 0x77780010 the mapped surface, then the area light's answers.
    PluginInterface* getInterface(InterfaceID id) override;

    // --- Mapped surface ----------------------------------------------------------------------
    Transform getUVWTransform(const QuilContext& rc, int channel) override;
    Vector getUVW(const QuilContext& rc, int channel) override;

protected:
    void triangleAt(int index, double t, Vector corners[3]) const override;

private:
    RectangleLight* light;
};

}  // namespace QUtils
