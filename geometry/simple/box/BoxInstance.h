// The box of one scene node: it takes the box size and the volumetric flag from the plug-in
// when it is made, and at every compile sets its primitives up from the transform of the
// frame's first motion sample (the box is not motion-blurred) and registers the root with the
// raycaster. A transform without an inverse registers nothing for that frame (the instance base
// has reported it).
#pragma once

#include "geometry/mesh/BaseInstance.h"
#include "geometry/simple/box/BoxPrimitive.h"
#include "qutils/SceneCollector.h"

class BoxInstance final : public QUtils::BaseInstance {
public:
    BoxInstance(PluginBase* source, QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf, int nodeValue1,
                QUtils::InstanceRegistrar* registrar, PluginBase* lightList,
                const QUtils::TraceTransform& baseTransform, int nodeValue2, const char* userAttributes,
                int primaryVisible, const QUtils::Vector& size, int volumetric);
    ~BoxInstance() override;

    void compileGeometry(QUtils::QuilRenderer* renderer, const QUtils::TraceTransform* transforms,
                         const double* times, int count) override;
    int clearGeometry(QUtils::QuilRenderer* renderer) override;
    PluginBase* getShadeData(QUtils::QuilContext&) override { return root.shadeData.asShadeable(); }
    PluginBase* getShadeInstance(QUtils::QuilContext&) override { return root.shadeInstance.asShadeInstance(); }

    // World bounds of the object box under a transform.
    static QUtils::StaticBox worldBounds(const QUtils::Vector& size, const QUtils::TraceTransform& toWorld);

    QUtils::BoxRootPrimitive root;
    QUtils::Vector size;
    int volumetric;

private:
    // Takes the root out of the raycaster it was registered with.
    void unregisterRoot();
    QUtils::SceneCollector* registeredWith = nullptr;
};
