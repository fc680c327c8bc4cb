// On-demand ("dynamic_geometry") primitives of a mesh instance. Instead of copying its triangles
// into the core, an instance registers one box primitive per motion interval that carries only
// the mesh's world bounds. When a ray first reaches the box the core has the primitive generate
// itself: the mesh builds its object-space tree (shared by every node showing the mesh) and a
// tree primitive that intersects rays in object space is registered; under memory pressure the
// core frees it again and the next ray regenerates it under the same raycaster ID.
#pragma once

#include "geometry/mesh/BaseShadeData.h"
#include "geometry/mesh/BaseShadeInstance.h"
#include "qutils/DynamicPrimitive.h"
#include "qutils/SceneCollector.h"

class MeshInstance;
class MeshInfo;
class GeomStaticMesh;
class MovingMeshInfoReference;
class StaticDMesh;
class MovingDMesh;

// What a tree primitive answers for a hit: the dynamic mesh's shade data and shade instance,
// no registration. Packets are not set up here (the core sends single rays to on-demand
// geometry).
template <class Box, class Mesh>
class DMeshTreePrimitive : public QUtils::DynamicPrimitive<Box> {
public:
    explicit DMeshTreePrimitive(Mesh* mesh) : mesh(mesh) {}

    int isGenerator() override { return 0; }
    int getMemorySize() override { return static_cast<int>(sizeof(*this)); }
    void setupHitBundle(const QUtils::RayBundle&, QUtils::HitBundle&, const uint8_t*, unsigned) override;
    PluginBase* getShadeData() override;
    PluginBase* getShadeInstance() override;
    QUtils::QuilShadeData* getSurfaceShadeData() override;
    uintptr_t getInstanceObject() override { return 0; }
    void getBBox(Box& out) override;
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int code, float value, Box& lower, Box& upper) override;

    Mesh* mesh;
};

class StaticDMeshTreePrimitive final : public DMeshTreePrimitive<QUtils::StaticBox, StaticDMesh> {
public:
    using DMeshTreePrimitive::DMeshTreePrimitive;
    int intersect(QUtils::RayRecord& ray) override;
    void setupHit(const QUtils::RayRecord& ray, QUtils::IntersectionData& record) override;
};

class MovingDMeshTreePrimitive final : public DMeshTreePrimitive<QUtils::MovingBox, MovingDMesh> {
public:
    using DMeshTreePrimitive::DMeshTreePrimitive;
    // Only rays whose time lies in the interval's half-open share of the frame.
    int intersect(QUtils::RayRecord& ray) override;
    void setupHit(const QUtils::RayRecord& ray, QUtils::IntersectionData& record) override;
};

// The box the core sees; never hit itself.
template <class Box, class Mesh, class Tree>
class DMeshPrimitive final : public QUtils::DynamicPrimitive<Box> {
public:
    explicit DMeshPrimitive(Mesh* mesh) : tree(mesh), mesh(mesh) {}

    int isGenerator() override { return 1; }
    int getMemorySize() override { return static_cast<int>(sizeof(*this)); }
    int intersect(QUtils::RayRecord&) override { return 0; }
    void getBBox(Box& out) override { tree.getBBox(out); }
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int code, float value, Box& lower, Box& upper) override { tree.splitBBox(code, value, lower, upper); }
    int generateChildren(QUtils::DynamicRaycaster* raycaster, int arg) override;
    int freeChildren(QUtils::DynamicRaycaster* raycaster, int arg) override;

    bool isGenerated() const { return generatedBy != nullptr; }

    Tree tree;
    Mesh* mesh;
    int raycasterID = -1;  // taken on the first generation and kept
    // While generated: the raycaster that holds the tree primitive, and its argument.
    QUtils::DynamicRaycaster* generatedBy = nullptr;
    int generatedArg = 0;
};

class StaticDMesh final : public QUtils::GeometryGenerator {
public:
    StaticDMesh(MeshInstance* instance, QUtils::BaseMeshShadeData<0>* shadeData);
    // Frees a tree still generated and leaves the raycaster.
    ~StaticDMesh();
    StaticDMesh(const StaticDMesh&) = delete;
    StaticDMesh& operator=(const StaticDMesh&) = delete;

    // Registers the box primitive with the scene collector; nothing for an empty mesh.
    void setup(QUtils::QuilRenderer* renderer);

    int buildTree() const;
    int freeTree() const;

    MeshInfo* mesh;
    MeshInstance* instance;
    QUtils::BaseMeshShadeData<0>* shadeData;
    QUtils::BaseMeshShadeInstance<0> shadeInstance;
    QUtils::StaticBox box;
    DMeshPrimitive<QUtils::StaticBox, StaticDMesh, StaticDMeshTreePrimitive> primitive;
    QUtils::ThreadManager* treeBuildThreads = nullptr;
    QUtils::SceneCollector* collector = nullptr;  // where the primitive is registered
};

class MovingDMesh final : public QUtils::GeometryGenerator {
public:
    MovingDMesh(MeshInstance* instance, int interval, QUtils::BaseMeshShadeData<1>* shadeData, GeomStaticMesh* plugin);
    // Frees a tree still generated, leaves the raycaster and gives the moving mesh back.
    ~MovingDMesh();
    MovingDMesh(const MovingDMesh&) = delete;
    MovingDMesh& operator=(const MovingDMesh&) = delete;

    void setup(QUtils::QuilRenderer* renderer);

    int buildTree() const;
    int freeTree() const;
    // The ray time's place in the interval (0 at its start, 1 at its end) when the interval
    // takes the time (start <= time < end, between its normalised sample times), else a
    // negative value.
    float fractionOf(float time) const;

    MovingMeshInfoReference* movingMesh;
    GeomStaticMesh* plugin;
    int interval;
    MeshInstance* instance;
    QUtils::BaseMeshShadeData<1>* shadeData;
    QUtils::BaseMeshShadeInstance<1> shadeInstance;
    QUtils::MovingBox box;
    DMeshPrimitive<QUtils::MovingBox, MovingDMesh, MovingDMeshTreePrimitive> primitive;
    QUtils::ThreadManager* treeBuildThreads = nullptr;
    QUtils::SceneCollector* collector = nullptr;
};
