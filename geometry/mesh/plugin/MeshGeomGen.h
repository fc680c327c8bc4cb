// The copied generators of a mesh instance: they hand the mesh's world triangles to the scene
// collector (and to the environment geometry when the plug-in asks for it) and fill the
// intersection record when one of those triangles is hit. One static generator for a single
// motion sample; one moving generator per interval between consecutive samples.
#pragma once

#include "geometry/mesh/BaseShadeData.h"
#include "geometry/mesh/BaseShadeInstance.h"
#include "qutils/GeometryGenerator.h"
#include "qutils/SceneCollector.h"

class MeshInstance;

// Shared by both generators: the triangle of a face under a sample transform.
struct WorldTriangle {
    QUtils::Vector p[3];
    // False when a corner index names no vertex (reported at mesh set-up).
    bool fromMesh(MeshInfo* mesh, int face, const QUtils::TraceTransform& tm);
};

class StaticMeshGeomGen final : public QUtils::GeometryGenerator {
public:
    StaticMeshGeomGen(MeshInstance* instance, QUtils::BaseMeshShadeData<0>* shadeData);
    void setup(QUtils::QuilRenderer* renderer);

    void setupHitBundle(const QUtils::RayBundle& rays, QUtils::HitBundle& hits, const uint8_t* rayIndices,
                        unsigned count) override;
    void setupHit(const QUtils::RayRecord& ray, QUtils::IntersectionData& record) override;
    PluginBase* getShadeData() override { return shadeData->asShadeable(); }
    PluginBase* getShadeInstance() override { return shadeInstance.asShadeInstance(); }
    QUtils::QuilShadeData* getSurfaceShadeData() override { return shadeData; }
    uintptr_t getInstanceObject() override;
    void* getAuxInterface() override { return nullptr; }

    int getFirstFaceID() const { return firstFaceID; }
    QUtils::SceneCollector* getCollector() const { return collector; }

    MeshInstance* instance;
    MeshInfo* mesh = nullptr;
    int firstFaceID = 0;
    QUtils::BaseMeshShadeData<0>* shadeData;
    QUtils::BaseMeshShadeInstance<0> shadeInstance;
    QUtils::SceneCollector* collector = nullptr;
};

class MovingMeshGeomGen final : public QUtils::GeometryGenerator {
public:
    MovingMeshGeomGen(MeshInstance* instance, int interval, QUtils::BaseMeshShadeData<1>* shadeData);
    void setup(QUtils::QuilRenderer* renderer);

    void setupHitBundle(const QUtils::RayBundle& rays, QUtils::HitBundle& hits, const uint8_t* rayIndices,
                        unsigned count) override;
    void setupHit(const QUtils::RayRecord& ray, QUtils::IntersectionData& record) override;
    PluginBase* getShadeData() override { return shadeData->asShadeable(); }
    PluginBase* getShadeInstance() override { return shadeInstance.asShadeInstance(); }
    QUtils::QuilShadeData* getSurfaceShadeData() override { return shadeData; }
    uintptr_t getInstanceObject() override;
    void* getAuxInterface() override { return nullptr; }

    int getFirstFaceID() const { return firstFaceID; }

    MeshInstance* instance;
    MeshInfo* startMesh;
    MeshInfo* endMesh;
    MeshInfo* firstMesh;
    int interval;
    int firstFaceID = 0;
    QUtils::BaseMeshShadeData<1>* shadeData;
    QUtils::BaseMeshShadeInstance<1> shadeInstance;

private:
    // Normalised times of the interval's two samples.
    double startTime() const;
    double endTime() const;
};
