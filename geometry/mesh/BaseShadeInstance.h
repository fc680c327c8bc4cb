// Shade instances of geometry objects: what a hit answers about its placement (object/world
// transforms at the hit time, velocity, the hit in the node's base space, the point on the
// reference mesh). <0> reads motion sample 0; <1> reads the interval from sample i to i+1,
// transforming at both ends and blending by the ray time.
//
// Called from render threads: read-only, no locks, no allocation.
#pragma once

#include "geometry/mesh/BaseInstance.h"
#include "qutils/ShadeInterfaces.h"

namespace QUtils {

template <int Moving>
class BaseShadeInstance : public QuilShadeInstance, public ObjectShadeInstance, public DefaultQuilShadeInstance {
public:
    BaseShadeInstance(int sampleIndex, BaseInstance* instance) : sampleIndex(sampleIndex), instance(instance) {}

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return nullptr; }

    Vector getObjectPoint(QuilContext& rc) override;
    Vector worldToObjectVector(QuilContext& rc, const Vector& v) override;
    Vector worldToObjectPoint(QuilContext& rc, const Vector& p) override;
    Vector objectToWorldVector(QuilContext& rc, const Vector& v) override;
    Vector objectToWorldPoint(QuilContext& rc, const Vector& p) override;
    Vector getVelocity(QuilContext& rc) override { return Vector(); }
    TracePoint getWorldPoint(QuilContext& rc) override;

    Vector getBasePoint(QuilContext& rc, int firstSample) override;
    Vector getBaseShadingNormal(QuilContext& rc, int firstSample) override;
    Vector getBaseSmoothNormal(QuilContext& rc, int firstSample) override;
    Vector getBaseGeomNormal(QuilContext& rc, int firstSample) override;

    int getSampleIndex() const { return sampleIndex; }
    // The part the core knows a shade instance by.
    PluginBase* asShadeInstance() { return static_cast<QuilShadeInstance*>(this); }

protected:
    // Object-space smooth and geometric normals of the hit; meshes read them from the mesh.
    virtual Vector objectSmoothNormal(QuilContext& rc);
    virtual Vector objectGeomNormal(QuilContext& rc);
    float blendFraction(const QuilContext& rc) const;
    // World normal of an object-space normal under the base or first-sample normal matrix:
    // normalised, negated for back-side hits.
    Vector baseNormal(QuilContext& rc, const Vector& objectNormal, int firstSample);

    int sampleIndex;
    BaseInstance* instance;
};

template <int Moving>
class BaseShadeInstanceReferenceMesh : public BaseShadeInstance<Moving>, public ReferencedSurface {
public:
    BaseShadeInstanceReferenceMesh(int sampleIndex, BaseMeshInstance* instance)
        : BaseShadeInstance<Moving>(sampleIndex, instance) {}

    // The referenced surface is there only while the frame has a reference mesh.
    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return nullptr; }
    TracePoint getReferencePoint(QuilContext& rc) override;

protected:
    BaseMeshInstance* meshInstance() const { return static_cast<BaseMeshInstance*>(this->instance); }
};

template <int Moving>
class BaseMeshShadeInstance : public BaseShadeInstanceReferenceMesh<Moving> {
public:
    BaseMeshShadeInstance(int sampleIndex, BaseMeshInstance* instance)
        : BaseShadeInstanceReferenceMesh<Moving>(sampleIndex, instance) {}

    // The exact point of the hit face in the sample's mesh.
    Vector getObjectPoint(QuilContext& rc) override;
    Vector getVelocity(QuilContext& rc) override;

protected:
    Vector objectSmoothNormal(QuilContext& rc) override;
    Vector objectGeomNormal(QuilContext& rc) override;
};

extern template class BaseShadeInstance<0>;
extern template class BaseShadeInstance<1>;
extern template class BaseShadeInstanceReferenceMesh<0>;
extern template class BaseShadeInstanceReferenceMesh<1>;
extern template class BaseMeshShadeInstance<0>;
extern template class BaseMeshShadeInstance<1>;

}  // namespace QUtils
