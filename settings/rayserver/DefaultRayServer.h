// The ray server of the environment geometry: five structures queried together (the static
// and motion-blur triangle trees, the trees of static-box and moving-box primitives, a plain
// list of generic primitives), reporting every hit along a ray, nearest first, to a callback.
//
// Use: newDefaultRayServer, setParams, add triangles and primitives (triangles from several
// threads at once; primitives and ids from one thread at a time), build once, then
// intersectAll from the render threads, each with its own thread index below the build's
// thread count. freeGeometry returns to the state without geometry (the per-thread records
// stay), freeAll frees everything; releaseRayServer deletes the server.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qutils/RayServer.h"
#include "settings/rayserver/MovingTriangleTree.h"
#include "settings/rayserver/PrimitiveTree.h"
#include "settings/rayserver/StaticTriangleTree.h"

namespace QUtils {

// A ray server whose trees take parameters.
class BSPRayServer : public RayServerInterface {
public:
    virtual int setParams(const RayServerParams& params) = 0;
};

// The hit section of a ray, as a structure keeps it between passes.
struct HeldHit {
    double distance;
    const void* primitive;
    float bary[3];
    uint32_t word;
    int32_t faceIndex;
    int32_t data[5];
    uint32_t id;
    int kind;
    float param;

    static HeldHit of(const RayServerRay& ray);
    void copyTo(RayServerRay& ray) const;
};

// Clears the ray's hit: distance 1e18 (as a float), no primitive, zero weights and face id.
void clearHit(RayServerRay& ray);

// The generic primitives' last results at one nesting level of one thread.
struct PrimitiveHitCache {
    explicit PrimitiveHitCache(size_t count) : holds(count), results(count), hits(count) {}
    std::vector<int> holds;
    std::vector<int> results;
    std::vector<HeldHit> hits;
};

// One render thread's queries: 64 bytes, each record on cache lines of its own.
struct alignas(64) RayServerThreadData {
    uint64_t queries = 0;
    std::vector<std::unique_ptr<PrimitiveHitCache>> levels;  // by nesting level
    int level = 0;
};

class DefaultRayServer : public BSPRayServer {
public:
    DefaultRayServer();
    ~DefaultRayServer() override;
    DefaultRayServer(const DefaultRayServer&) = delete;
    DefaultRayServer& operator=(const DefaultRayServer&) = delete;

    int setParams(const RayServerParams& params) override;
    int addStaticTriangle(GeometryGenerator* owner, int faceID, const Vector vertices[3]) override;
    int addMovingTriangle(GeometryGenerator* owner, int faceID, const Vector verticesAtStart[3],
                          const Vector verticesAtEnd[3], float startTime, float endTime) override;
    int addGenericPrimitive(GenericPrimitive* primitive, GeometryGenerator* owner, int primitiveID) override;
    int addStaticBoxPrimitive(DynamicPrimitive<StaticBox>* primitive, GeometryGenerator* owner,
                              int primitiveID) override;
    int addMovingBoxPrimitive(DynamicPrimitive<MovingBox>* primitive, GeometryGenerator* owner,
                              int primitiveID) override;
    int build(int threadCount, DynamicGeometryManager* geometryManager, ProgressCallback* progress,
              ThreadManager* threadManager) override;
    StaticBox getBoundingBox() override;
    int freeGeometry() override;
    void freeAll() override;
    int intersectAll(RayServerRay& ray, int threadIndex, RayServerCallback* callback, double step) override;
    uint64_t getPrimitiveCount() override { return primitiveCount; }
    uint64_t getRayCount() override;
    int newID() override;
    int newIDRange(int count) override;

    const RayServerParams& getParams() const { return params; }
    int getThreadCount() const { return threadCount; }
    const StaticTriangleTree& staticTriangles() const { return staticTree; }
    const MovingTriangleTree& movingTriangles() const { return movingTree; }
    NDTree::Tree<StaticBox>& staticBoxes() { return staticBoxTree; }
    NDTree::Tree<MovingBox>& movingBoxes() { return movingBoxTree; }

private:
    static constexpr int structureCount = 4;  // the trees, in query order
    void freeTrees();
    void freeThreadData();
    int queryStructure(int index, RayServerRay& ray);
    PrimitiveHitCache& hitCache(RayServerThreadData& thread);
    void releaseHandle(RayServerRay& ray, int threadIndex);

    StaticTriangleTree staticTree;
    MovingTriangleTree movingTree;
    std::vector<DynamicPrimitive<StaticBox>*> staticBoxTable;
    std::vector<DynamicPrimitive<MovingBox>*> movingBoxTable;
    std::vector<GenericPrimitive*> genericTable;
    int threadCount = 0;
    std::unique_ptr<RayServerThreadData[]> threads;
    NDTree::Tree<StaticBox> staticBoxTree;
    NDTree::Tree<MovingBox> movingBoxTree;
    // The generic primitives as the last build found them (the ones queries test).
    std::vector<GenericPrimitive*> generics;
    uint64_t primitiveCount = 0;
    RayServerParams params;
    DynamicGeometryManager* geometryManager = nullptr;
    int idCounter = 1;
};

// A new server with the default parameters; null when it cannot be allocated.
DefaultRayServer* newDefaultRayServer();
// Deletes a server (null is ignored).
void releaseRayServer(RayServerInterface* server);

}  // namespace QUtils
