// The plane of one scene node: an infinite plane through the object's origin, perpendicular to
// its local z axis, placed by the transform of the frame's first motion sample (the plane is not
// motion-blurred). The instance is the generator of its one infinite primitive and fills the
// intersection record of its hits as a triangle hit (corner 0 at the object origin, edges along
// the object's x and y axes), so that barycentric mapping works on the plane.
#pragma once

#include "geometry/mesh/BaseInstance.h"
#include "geometry/mesh/BaseShadeInstance.h"
#include "geometry/simple/ObjectMappedShadeData.h"
#include "qutils/GeometryGenerator.h"
#include "qutils/InfinitePrimitive.h"
#include "qutils/SceneCollector.h"

constexpr int kPlanePrimitiveType = 0x4020212;

class PlanePrimitive final : public QUtils::InfinitePrimitive {
public:
    PlanePrimitive() {}
    ~PlanePrimitive() {}

    uint32_t identity() const { return primitiveId; }

    QUtils::Vector* getGeomNormalBundle(QUtils::Vector* out, const QUtils::RayBundle&, const QUtils::HitBundle&,
                                        uint8_t) override {
        *out = normal;
        return out;
    }
    QUtils::Vector* getGeomNormal(QUtils::Vector* out, const QUtils::RayHit&) override {
        *out = normal;
        return out;
    }
    // The crossing of the plane within the ray's searched interval, below 1e8 and closer than
    // the ray's hit so far. An interval that only touches the plane misses.
    int intersect(QUtils::RayRecord& ray) override;
    int getPrimitiveType() override { return kPlanePrimitiveType; }

    QUtils::Vector point;
    QUtils::Vector normal;  // not normalised
};

class PlaneInstance final : public QUtils::BaseInstance, public QUtils::GeometryGenerator {
public:
    PlaneInstance(PluginBase* source, QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf, int nodeValue1,
                  QUtils::InstanceRegistrar* registrar, PluginBase* lightList,
                  const QUtils::TraceTransform& baseTransform, int nodeValue2, const char* userAttributes,
                  int primaryVisible);
    ~PlaneInstance() override;

    void compileGeometry(QUtils::QuilRenderer* renderer, const QUtils::TraceTransform* transforms,
                         const double* times, int count) override;
    int clearGeometry(QUtils::QuilRenderer* renderer) override;
    PluginBase* getShadeData(QUtils::QuilContext&) override { return shadeData.asShadeable(); }
    PluginBase* getShadeInstance(QUtils::QuilContext&) override { return shadeInstance.asShadeInstance(); }

    // As the primitive's generator.
    void setupHitBundle(const QUtils::RayBundle& rays, QUtils::HitBundle& hits, const uint8_t* rayIndices,
                        unsigned count) override;
    void setupHit(const QUtils::RayRecord& ray, QUtils::IntersectionData& record) override;
    PluginBase* getShadeData() override { return shadeData.asShadeable(); }
    PluginBase* getShadeInstance() override { return shadeInstance.asShadeInstance(); }
    QUtils::QuilShadeData* getSurfaceShadeData() override { return shadeData.asQuilShadeData(); }
    uintptr_t getInstanceObject() override { return registration; }

    PlanePrimitive primitive;
    QUtils::ObjectMappedShadeData shadeData;
    QUtils::BaseShadeInstance<0> shadeInstance;

private:
    void unregisterPrimitive();
    QUtils::SceneCollector* registeredWith = nullptr;
};
