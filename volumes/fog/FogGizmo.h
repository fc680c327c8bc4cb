// What the fog asks of a gizmo (EnvFogGizmoInterface, 2010030102, no interface name) and the
// record in which a gizmo reports a stretch of a segment that lies inside it.
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/Types.h"
#include "volumes/fog/FogShadeData.h"

namespace QUtils {
class QuilContext;
}

namespace fog {

class EnvFogGizmoInterface;

// One stretch [start, end] of a segment, in world units from the segment's start point, with
// the gizmo that reported it; reserved belongs to the fog.
struct GizmoInterval {
    double start;
    double end;
    EnvFogGizmoInterface* gizmo;
    int reserved;
};

class EnvFogGizmoInterface : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2010030102;
    InterfaceID getInterfaceID() const override { return ID; }

    // The stretches of the segment [p, q] inside the gizmo, written to records (at most
    // capacity crossings are counted): returns the number of boundary crossings, which is
    // even; crossings / 2 records were written.
    virtual int getIntervals(QUtils::QuilContext& rc, const QUtils::Vector& p, const QUtils::Vector& q,
                             GizmoInterval* records, int capacity) = 0;
    // The distance from p to the gizmo's surface when it is below limit; limit when only the
    // gizmo's box is that near; twice the limit otherwise.
    virtual void getFadeDistance(const QUtils::Vector& p, float limit, float& distance) = 0;
    virtual LightTable* getLights() = 0;
    virtual float getFadeOutRadius() = 0;

    // The gizmo interface of a plug-in, or null.
    static EnvFogGizmoInterface* of(PluginBase* plugin) {
        return plugin ? static_cast<EnvFogGizmoInterface*>(plugin->getInterface(ID)) : nullptr;
    }
};

}  // namespace fog
