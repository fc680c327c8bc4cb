// "TrimmingRegionsComplex": every trim of a NURBS surface packed into three number lists
// ("count", "cvs", "knots"; see geometry/nurbs/PackedTrims.h). It keeps nothing itself: the
// surface asks its TrimsComplexInterface for the trims once per frame.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "geometry/nurbs/TrimData.h"

constexpr InterfaceID NURBS_TRIMS_COMPLEX_INTERFACE_ID = 2009093002;  // 0x77C0538A

class TrimsComplexInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return NURBS_TRIMS_COMPLEX_INTERFACE_ID; }
    const char* getInterfaceName() const override { return "NURBS_TRIMS_COMPLEX_INTERFACE"; }
    // Replaces the contents of trims with the regions the lists describe at time; none when a
    // list is missing.
    virtual void fillTrims(TrimRegionList& trims, double time) = 0;
};

class TrimsComplexPlugin : public QUtils::QuilPlugin, public TrimsComplexInterface {
public:
    explicit TrimsComplexPlugin(QUtils::QuilPluginDesc* desc) : QuilPlugin(desc) {}

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }
    void fillTrims(TrimRegionList& trims, double time) override;
};

class TrimsComplexPluginDesc final : public UserPluginDesc<TrimsComplexPlugin> {
public:
    TrimsComplexPluginDesc();

private:
    QUtils::QuilParameterListDesc params;
};
