// The fur of one scene node: per frame one static fur primitive (one motion sample) or one
// moving fur primitive per interval between consecutive samples, over the mesh data that the
// mesh-instance base gathers for every sample.
#pragma once

#include "geometry/mesh/TopPrimitives.h"
#include "qutils/SceneCollector.h"
#include "geometry/mesh/BaseInstance.h"

class GeomHairPlugin;
template <int Moving>
class HairyMeshPrimitive;

namespace QUtils {
class SceneCollector;
}

class GeomHairInstance : public QUtils::BaseMeshInstance {
public:
    GeomHairInstance(GeomHairPlugin* plugin, QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf,
                     int nodeValue1, QUtils::InstanceRegistrar* registrar, PluginBase* lightList,
                     const QUtils::TraceTransform& baseTransform, int nodeValue2, const char* userAttributes,
                     int primaryVisible);
    ~GeomHairInstance() override;

    void compileGeometry(QUtils::QuilRenderer* renderer, const QUtils::TraceTransform* transforms,
                         const double* times, int count) override;
    int clearGeometry(QUtils::QuilRenderer* renderer) override;
    PluginBase* getShadeData(QUtils::QuilContext&) override { return nullptr; }
    PluginBase* getShadeInstance(QUtils::QuilContext&) override { return nullptr; }

    GeomHairPlugin* plugin;
    QUtils::TopPrimitives<HairyMeshPrimitive<0>, HairyMeshPrimitive<1>> primitives;

private:
    void deletePrimitives();
    QUtils::SceneCollector* rayServer = nullptr;
};
