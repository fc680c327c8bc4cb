// The explicit-hair geometry of one scene node: per frame one static primitive (one motion
// sample) or one moving primitive per interval between consecutive samples, registered with the
// renderer's ray server. Hits get their shade data from the primitives, not from the instance.
#pragma once

#include "geometry/mesh/TopPrimitives.h"
#include "qutils/SceneCollector.h"
#include "geometry/mesh/BaseInstance.h"

class GeomMayaHairPlugin;
template <int Moving>
class MayaHairPrimitive;

namespace QUtils {
class SceneCollector;
}

class MayaHairInstance : public QUtils::BaseInstance {
public:
    MayaHairInstance(GeomMayaHairPlugin* plugin, QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf,
                     int nodeValue1, QUtils::InstanceRegistrar* registrar, PluginBase* lightList,
                     const QUtils::TraceTransform& baseTransform, int nodeValue2, const char* userAttributes,
                     int primaryVisible);
    ~MayaHairInstance() override;

    void compileGeometry(QUtils::QuilRenderer* renderer, const QUtils::TraceTransform* transforms,
                         const double* times, int count) override;
    int clearGeometry(QUtils::QuilRenderer* renderer) override;
    PluginBase* getShadeData(QUtils::QuilContext&) override { return nullptr; }
    PluginBase* getShadeInstance(QUtils::QuilContext&) override { return nullptr; }

    GeomMayaHairPlugin* plugin;
    QUtils::TopPrimitives<MayaHairPrimitive<0>, MayaHairPrimitive<1>> primitives;

private:
    void deletePrimitives();
    QUtils::SceneCollector* rayServer = nullptr;
};
