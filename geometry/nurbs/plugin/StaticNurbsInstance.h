// The geometry object of one scene node that uses a GeomStaticNURBS surface. It keeps what the
// core hands over for the node and shares its surface's per-thread shading caches.
#pragma once

#include "geometry/mesh/BaseInstance.h"
#include "geometry/nurbs/ShadingCacheRecord.h"
#include "qutils/StaticGeometry.h"

class GeomStaticNURBS;

class StaticNurbsInstance : public QUtils::QuilStaticGeometry {
public:
    StaticNurbsInstance(GeomStaticNURBS* plugin, QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf,
                        int nodeId, int threadCount, QUtils::InstanceRegistrar* registrar, PluginBase* lightList,
                        int secondNodeId, const char* userAttributeText, NurbsShadeCache& threadCaches,
                        int primaryVisible);

    int clearGeometry(QUtils::QuilRenderer* renderer) override { return 0; }
    PluginBase* getShadeData(QUtils::QuilContext& rc) override { return nullptr; }
    PluginBase* getShadeInstance(QUtils::QuilContext& rc) override { return nullptr; }

    GeomStaticNURBS* plugin;
    int sampleCount = 0;  // motion samples of the last compile
    QUtils::NodeMaterial* material;
    QUtils::BSDFInterface* bsdf;
    QUtils::InstanceRegistrar* registrar;
    PluginBase* lightList;
    int nodeId;
    int secondNodeId;
    int primaryVisible;
    int threadCount;  // the plug-in's when the instance was made
    QUtils::UserAttributeTable userAttributes;
    NurbsShadeCache& threadCaches;
};
