// The geometry object of a GeomStaticMesh for one scene node. Each frame it builds the shade
// data of every motion interval and hands the node's world triangles to the core: one static
// generator for a single sample, one moving generator per interval otherwise.
#pragma once

#include "geometry/mesh/BaseInstance.h"
#include "geometry/mesh/BaseShadeData.h"
#include "geometry/mesh/QueryShadeData.h"

class GeomStaticMesh;
class StaticMeshGeomGen;
class MovingMeshGeomGen;
class StaticDMesh;
class MovingDMesh;

class MeshInstance : public QUtils::BaseMeshInstance, public QueryShadeDataInterface {
public:
    MeshInstance(GeomStaticMesh* plugin, QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf,
                 int nodeValue1, QUtils::InstanceRegistrar* registrar, PluginBase* lightList,
                 const QUtils::TraceTransform& baseTransform, int nodeValue2, const char* userAttributeText,
                 int primaryVisible);
    ~MeshInstance() override;

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<QUtils::BaseInstance*>(this); }

    void compileGeometry(QUtils::QuilRenderer* renderer, const QUtils::TraceTransform* transforms,
                         const double* times, int count) override;
    int clearGeometry(QUtils::QuilRenderer* renderer) override;
    void updateInstance(QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf, int nodeValue1,
                        void* registration, PluginBase* lightList, int nodeValue2) override;
    PluginBase* getShadeData(QUtils::QuilContext& rc) override;
    PluginBase* getShadeInstance(QUtils::QuilContext& rc) override;
    int invertMapping(const QUtils::Vector& uvw, int channel, QUtils::IntersectionData& result) override;

    void compileShadeData(QUtils::QuilRenderer* renderer, const QUtils::TraceTransform* transforms,
                          const double* times, int count) override;
    QUtils::QuilShadeData* getShadeDataAtTime(double t) override;

    // Interval of a sample time t: the last interval j (j <= n - 2) that starts at or before t,
    // so an exact sample time t(j) maps to interval j; interval 0 before the first sample (or
    // for NaN), the last after the last.
    int intervalAtTime(double t) const;
    // The same for a normalised ray time, against the normalised sample times.
    int intervalAt(double tau) const;
    // (t(j) - t(0)) / (t(n-1) - t(0)), as the moving generators compute their interval times.
    double normalisedSampleTime(int j) const;

    GeomStaticMesh* getSourcePlugin() const { return sourcePlugin; }
    StaticMeshGeomGen* getStaticGen() const { return staticGen; }
    MovingMeshGeomGen* getMovingGen(int i) const { return movingGens ? movingGens[i] : nullptr; }
    StaticDMesh* getStaticDMesh() const { return staticDMesh; }
    MovingDMesh* getMovingDMesh(int i) const { return movingDMeshes ? movingDMeshes[i] : nullptr; }

private:
    void deleteGenerators();
    void deleteShadeData();
    // Registers on-demand primitives instead of copied triangles; false when it did not.
    bool compileDynamic(QUtils::QuilRenderer* renderer);

    StaticMeshGeomGen* staticGen = nullptr;
    MovingMeshGeomGen** movingGens = nullptr;
    // "dynamic_geometry": on-demand primitives in place of the copied generators.
    StaticDMesh* staticDMesh = nullptr;
    MovingDMesh** movingDMeshes = nullptr;
    GeomStaticMesh* sourcePlugin;
    QUtils::BaseMeshShadeData<0>* staticShadeData = nullptr;
    QUtils::BaseMeshShadeData<1>** movingShadeData = nullptr;
    int compiledCount = 0;
    double invTimeSpan = 1.0;
    int dynamic;
};
