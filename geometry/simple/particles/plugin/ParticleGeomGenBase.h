// What the mesh-copy generators of a particle system share (spheres and sprites): one motion
// sample's particle lists and transform as a build sees it, and the generator base that owns the
// shade data and shade instance and answers the shading of hits on the copies. Triangle
// first + n * faceCount + f is face f of the copy of particle number n (list element n + 1).
// Spheres scale the mesh by the particle's radius (0.5 when the radii list is too short) under
// the node's transform; sprites turn the mesh to the camera and size it by the sprite settings,
// whatever the node's scale.
//
// Generators keep the particle lists they were built from (shared handles) so that shading can
// rebuild a hit triangle's corners; render threads only read.
#pragma once

#include "geometry/mesh/BaseShadeData.h"
#include "geometry/simple/particles/plugin/ParticleShadeInstance.h"
#include "qutils/GeometryGenerator.h"

class ParticleInstance;

namespace QUtils {
class SceneCollector;
}

// One motion sample as a build sees it.
struct MeshCopySample {
    QUtils::RefArray<QUtils::Vector> positions;
    QUtils::RefArray<float> radii;
    QUtils::RefArray<int> ids;
    int count = 0;  // particles the positions give; a build that matches ids stops at them too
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
    // Only as far as the ids reach (without ids, particles are numbered by index): for builds
    // that match particles by id.
    void limitToIds() {
        if (ids.count > 0 && ids.count < count) count = ids.count;
    }
    int idAt(int i) const { return ids.count > 0 ? ids.data[i] : i; }
    float radiusAt(int i) const { return i < radii.count ? radii.data[i] : 0.5f; }
    // World corner k of face f of the copy at list index i; false when the face names a vertex
    // the mesh does not have.
    bool corners(int i, int f, QUtils::Vector out[3]) const;
};

template <int Moving>
class ParticleGeomGenBase : public QUtils::GeometryGenerator {
public:
    ParticleGeomGenBase(ParticleInstance* instance, int sampleIndex);

    // Each listed lane is set up as a single ray (its hit ID, the collected triangle's ID, read as
    // the ray's face index).
    void setupHitBundle(const QUtils::RayBundle& rays, QUtils::HitBundle& hits, const uint8_t* rayIndices,
                        unsigned count) override;
    PluginBase* getShadeData() override { return shadeData.asShadeable(); }
    PluginBase* getShadeInstance() override { return shadeInstance.asShadeInstance(); }
    QUtils::QuilShadeData* getSurfaceShadeData() override { return shadeData.asQuilShadeData(); }
    uintptr_t getInstanceObject() override;

    uintptr_t handle = 0;
    ParticleInstance* instance;
    int firstTriangle = 0;
    int faceCount = 0;
    QUtils::BaseMeshShadeData<Moving> shadeData;
    QUtils::ParticleShadeInstance<Moving> shadeInstance;
    const int* renderType;

protected:
    // Takes triangle IDs for faceCount faces of every particle from list index 1 on; false when
    // there is no collector, no particle to build (one position or none) or the range does not fit.
    bool reserveTriangles(QUtils::SceneCollector* collector, int particleCount);
    // The parts of the record every hit shares; the hit's particle number and face.
    void fillCommon(const QUtils::RayRecord& ray, QUtils::IntersectionData& record, int& particle, int& face);
    // The triangle's corner and edges, its normal (turned for mirroring nodes) as the geometric
    // normal, and the smooth normal (the geometric one for sprites).
    void fillTriangle(QUtils::IntersectionData& record, const QUtils::Vector c[3], const QUtils::Vector* smooth) const;
};

extern template class ParticleGeomGenBase<0>;
extern template class ParticleGeomGenBase<1>;

// The renderer's scene collector, or null.
QUtils::SceneCollector* sceneCollectorOf(QUtils::QuilRenderer* renderer);
