// "NURBSCurve": one trimming curve of a NURBS surface. At frame begin it reads its parameters
// into `curve`, which the surface copies when it assembles its trims. Its plug-in interface
// answers NURBS_CURVE_INTERFACE_ID (and reports that ID), so a reader finds curve plug-ins by
// asking for it.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "geometry/nurbs/TrimData.h"

constexpr InterfaceID NURBS_CURVE_INTERFACE_ID = 2005022114;  // 0x778235A2

class NURBSCurvePlugin : public QUtils::QuilPlugin {
public:
    explicit NURBSCurvePlugin(QUtils::QuilPluginDesc* desc) : QuilPlugin(desc) {}

    PluginInterface* getInterface(InterfaceID id) override;
    InterfaceID getInterfaceID() const override { return NURBS_CURVE_INTERFACE_ID; }
    // The curve's vertices are (y, x, z) of the given vectors; degree and boundary are read at
    // time 0, the vertices and knots at the frame's time.
    void frameBegin(QUtils::QuilRenderer* renderer) override;

    // The curve plug-in behind an object, or null when it is none.
    static NURBSCurvePlugin* fromObject(PluginBase* object);

    TrimCurveData curve;
};

class NURBSCurvePluginDesc final : public UserPluginDesc<NURBSCurvePlugin> {
public:
    NURBSCurvePluginDesc();

private:
    QUtils::QuilParameterListDesc params;
};
