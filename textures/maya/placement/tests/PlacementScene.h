// A scene for the Maya placement plug-ins: the Maya library and the value and UVW fixtures,
// and a shade data of the test's own that answers the mapped-surface interface with a set UVW
// transform (and records the channel asked for). begin() starts the render and the frame.
#pragma once

#include "qutils/MappedSurface.h"
#include "textures/maya/nodes/tests/MayaNodeScene.h"

namespace mayatest {

class SurfaceData : public PluginBase, public MappedSurface {
public:
    PluginInterface* getInterface(InterfaceID id) override {
        return id == MappedSurfaceID ? static_cast<MappedSurface*>(this) : nullptr;
    }
    Transform getUVWTransform(const QuilContext&, int channel) override {
        lastChannel = channel;
        return transform;
    }
    Transform transform{1};
    int lastChannel = -1;
};

struct PlacementScene : NodeScene {
    // A fresh shading point on the surface with UVW origin (u, v, w).
    QuilContext& at(float u, float v, float w = 0.0f) {
        surface.transform.offs = Vector(u, v, w);
        QuilContext& c = rc();
        c.shadeData = &surface;
        ++c.shadeStamp;
        return c;
    }
    UVWGenInterface* gen(Plugin* p) {
        rc();
        return uvwGenOf(p);
    }
    SurfaceData surface;
};

}  // namespace mayatest
