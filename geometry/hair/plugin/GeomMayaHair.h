// Explicit hair: every strand given as a list of vertices with a width and colours per vertex.
// The plug-in keeps one copy of its lists per evaluation time during a frame (keyframes), the
// cross-section sample tables that strand bounds use, and makes one MayaHairInstance per scene
// node.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "framework/plugin/Table.h"
#include "geometry/hair/plugin/MayaHairKeyframe.h"
#include "qutils/StaticGeometry.h"

// The cross-section samples strands are bounded with: numSides cosines and sines.
struct HairSideTables {
    int numSides = 0;
    float* cosines = nullptr;
    float* sines = nullptr;
};

class GeomMayaHairPlugin : public QUtils::QuilStaticGeomSource {
public:
    explicit GeomMayaHairPlugin(QUtils::QuilPluginDesc* desc);
    ~GeomMayaHairPlugin() override;

    PluginInterface* getInterface(InterfaceID id) override;
    void frameBegin(QUtils::QuilRenderer* renderer) override;
    void frameEnd(QUtils::QuilRenderer* renderer) override;

    QUtils::QuilStaticGeometry* newInstance(QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf,
                                            int nodeValue1, QUtils::InstanceRegistrar* registrar,
                                            PluginBase* lightList, const QUtils::TraceTransform& baseTransform,
                                            int nodeValue2, const char* userAttributes,
                                            int primaryVisible) override;
    void deleteInstance(QUtils::QuilStaticGeometry* instance) override;

    // The lists at time, read on the first request of the frame (times within 1e-8 share one
    // keyframe). Valid until the next request: callers copy it at once.
    MayaHairKeyframe& getKeyframe(double time);
    int keyframeCount() const { return keyframes.count(); }
    int keyframeCapacity() const { return keyframes.capacity(); }

    float opacity = 1.0f;
    HairSideTables sideTables;

private:
    void freeSideTables();
    void dropKeyframes();

    QUtils::Table<MayaHairKeyframe*> keyframes{128};
    QUtils::ProgressCallback* log = nullptr;
};

// The descriptor embeds the parameter description it fills when the library loads.
class GeomMayaHairPluginDesc final : public UserPluginDesc<GeomMayaHairPlugin> {
public:
    GeomMayaHairPluginDesc();

private:
    QUtils::QuilParameterListDesc params;
};
