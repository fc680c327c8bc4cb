// "TrimmingRegion": one trim region of a NURBS surface, as curve plug-ins: an outer boundary
// ("outerCurve") and inner boundaries ("innerCurves", one list of curves per boundary). At frame
// begin it collects the curve plug-ins its parameters name; the surface copies their curves when
// it assembles its trims. Its plug-in interface answers NURBS_TRIMMING_REGION_INTERFACE_ID (and
// reports that ID).
#pragma once

#include <vector>

#include "framework/plugin/QuilPlugin.h"

class NURBSCurvePlugin;

constexpr InterfaceID NURBS_TRIMMING_REGION_INTERFACE_ID = 2005210218;  // 0x7785146A

class NURBSTrimmingRegionPlugin : public QUtils::QuilPlugin {
public:
    explicit NURBSTrimmingRegionPlugin(QUtils::QuilPluginDesc* desc) : QuilPlugin(desc) {}

    PluginInterface* getInterface(InterfaceID id) override;
    InterfaceID getInterfaceID() const override { return NURBS_TRIMMING_REGION_INTERFACE_ID; }
    // Elements that are not curve plug-ins are left out. Without an "innerCurves" parameter the
    // inner boundaries stay as they were; a single "outerCurve" value counts as a list of one.
    void frameBegin(QUtils::QuilRenderer* renderer) override;

    // The region plug-in behind an object, or null when it is none.
    static NURBSTrimmingRegionPlugin* fromObject(PluginBase* object);

    // Not owned: the core keeps the curve plug-ins alive with the scene.
    std::vector<std::vector<NURBSCurvePlugin*>> innerLoops;
    std::vector<NURBSCurvePlugin*> outerCurves;
};

class NURBSTrimmingRegionPluginDesc final : public UserPluginDesc<NURBSTrimmingRegionPlugin> {
public:
    NURBSTrimmingRegionPluginDesc();

private:
    QUtils::QuilParameterListDesc params;
};
