// The generators of a particle system rendered as mesh copies (spheres and sprites): they hand
// one copy of the instanced mesh's triangles per particle to the scene collector and fill the
// intersection record of hits on them. Triangle first + n * faceCount + f is face f of the copy
// of particle number n (list element n + 1). Spheres scale the mesh by the particle's radius
// (0.5 when the radii list is too short) under the node's transform; sprites turn the mesh to
// the camera and size it by the sprite settings, whatever the node's scale.
//
// A generator keeps the particle lists it was built from (shared handles) so that shading can
// rebuild a hit triangle's corners; render threads only read.
#pragma once

#include "geometry/mesh/BaseShadeData.h"
#include "geometry/simple/particles/plugin/ParticleShadeInstance.h"
#include "qutils/GeometryGenerator.h"

class ParticleInstance;

// One motion sample as a build sees it.
struct MeshCopySample {
    QUtils::RefArray<QUtils::Vector> positions;
    QUtils::RefArray<float> radii;
    QUtils::RefArray<int> ids;
    int count = 0;  // particles every needed list reaches
    QUtils::Matrix m;
    QUtils::Vector offset;
    QUtils::Matrix normalMatrix;
    QUtils::Matrix sprite;
    bool sprites = false;
    MeshInfo* mesh = nullptr;
    const int* faces = nullptr;  // three vertex indices per face
    int faceCount = 0;

    // Reads the lists and takes the transform of motion sample s, with the sprite matrix at
    // the time fraction.
    void load(ParticleInstance* instance, int s, MeshInfo* sampleMesh, float fraction);
    int idAt(int i) const { return ids.count > 0 ? ids.data[i] : i; }
    float radiusAt(int i) const { return i < radii.count ? radii.data[i] : 0.5f; }
    // World corner k of face f of the copy at list index i; false when the face names a vertex
    // the mesh does not have.
    bool corners(int i, int f, QUtils::Vector out[3]) const;
};

class StaticParticleGeomGen final : public QUtils::GeometryGenerator {
public:
    explicit StaticParticleGeomGen(ParticleInstance* instance);
    void build(QUtils::QuilRenderer* renderer);

    void fillShadeRecords(const QUtils::RayRecord* lanes, QUtils::IntersectionData* records, const int* laneIndices,
                          int count) override;
    void fillShadeRecord(const QUtils::RayRecord& ray, QUtils::IntersectionData& record) override;
    PluginBase* getShadeData() override { return shadeData.asShadeable(); }
    PluginBase* getShadeInstance() override { return shadeInstance.asShadeInstance(); }
    QUtils::QuilShadeData* getShadeDataPart() override { return shadeData.asQuilShadeData(); }
    uintptr_t getInstanceHandle() override;

    uintptr_t handle = 0;
    ParticleInstance* instance;
    MeshInfo* mesh = nullptr;
    int firstTriangle = 0;
    int faceCount = 0;
    QUtils::BaseMeshShadeData<0> shadeData;
    QUtils::ParticleShadeInstance<0> shadeInstance;
    const int* renderType;

private:
    MeshCopySample sample;
};

class MovingParticleGeomGen final : public QUtils::GeometryGenerator {
public:
    MovingParticleGeomGen(ParticleInstance* instance, int interval);
    void build(QUtils::QuilRenderer* renderer);

    // Each listed lane is set up as a single ray.
    void fillShadeRecords(const QUtils::RayRecord* lanes, QUtils::IntersectionData* records, const int* laneIndices,
                          int count) override;
    void fillShadeRecord(const QUtils::RayRecord& ray, QUtils::IntersectionData& record) override;
    PluginBase* getShadeData() override { return shadeData.asShadeable(); }
    PluginBase* getShadeInstance() override { return shadeInstance.asShadeInstance(); }
    QUtils::QuilShadeData* getShadeDataPart() override { return shadeData.asQuilShadeData(); }
    uintptr_t getInstanceHandle() override;

    uintptr_t handle = 0;
    ParticleInstance* instance;
    MeshInfo* startMesh = nullptr;
    MeshInfo* endMesh = nullptr;
    int interval;
    int firstTriangle = 0;
    int faceCount = 0;
    QUtils::BaseMeshShadeData<1> shadeData;
    QUtils::ParticleShadeInstance<1> shadeInstance;
    const int* renderType;

private:
    MeshCopySample ends[2];
    float fractions[2] = {0.0f, 0.0f};
    // The end-list index matched to each start-list index (0: no partner).
    QUtils::RefArray<int> partner;
};
