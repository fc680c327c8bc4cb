// The scene collector: where geometry objects copy their world triangles at compile time, and
// the environment-geometry record through which they add the same triangles to the background
// (settings/environment makes it; the collector stands in for its ray server where a test
// needs one).
//
// Stand-in behaviour (no part of the product): triangles are kept in plain arrays and rays are
// traced against them by brute force (closest hit over every triangle, moving triangles blended
// linearly to the ray time within their time range). Tags and face IDs are handed out from 1
// and 0 upwards. A triangle's hit identity is its face ID.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/plugin/PluginBase.h"
#include "qutils/Api.h"
#include "qutils/DynamicPrimitive.h"
#include "qutils/GeometryGenerator.h"
#include "qutils/InfinitePrimitive.h"
#include "qutils/IntersectionData.h"
#include "qutils/RayServer.h"
#include "qutils/Samplers.h"
#include "qutils/RayRecord.h"
#include "qutils/Types.h"

class MeshInfo;
class MeshInfoBase;

namespace QUtils {

class InstanceRegistrar;
class QuilStaticGeometry;
class NodeMaterial;
class QuilContext;

// One collected triangle. A static triangle has end equal to start and both times 0.
struct QUIL_API CollectedTriangle {
    GeometryGenerator* owner = nullptr;
    int faceID = 0;
    int moving = 0;
    Vector start[3];
    Vector end[3];
    double t0 = 0.0, t1 = 0.0;  // normalised times of start and end

    // The corners at normalised time t (start for static triangles).
    void cornersAt(double t, Vector out[3]) const;
};

// Receives world triangles: the scene collector and the environment's ray server.
class QUIL_API TriangleSet {
public:
    virtual ~TriangleSet();
    // Each keeps the triangle and returns 1.
    virtual int addStaticTriangle(GeometryGenerator* owner, int faceID, const Vector vertices[3]);
    virtual int addMovingTriangle(GeometryGenerator* owner, int faceID, const Vector start[3], const Vector end[3],
                                  float t0, float t1);

    // Closest hit of the ray within (tmin, tmax) at its time: writes the hit section (distance,
    // weights, the face ID as face index and hit identity, the owner as primitive, the triangle
    // as hitTriangle) and gives the owner. 1 on a hit.
    int trace(RayRecord& ray, GeometryGenerator** owner = nullptr) const;

    const std::vector<CollectedTriangle>& getTriangles() const { return triangles; }
    void clearTriangles() { triangles.clear(); }

protected:
    std::vector<CollectedTriangle> triangles;
};

// Also the raycaster of on-demand primitives: geometry hands it primitives that carry only their
// bounds (DynamicPrimitive.h), and intersect() generates them when a ray first reaches them.
// As a ray server it keeps triangles and box primitives; it builds nothing, reports no hits
// through intersectAll and counts no rays (the scene is traced through intersect()).
class QUIL_API SceneCollector : public TriangleSet, public OnDemandRaycaster, public RayServerInterface {
public:
    // --- The ray-server operations ---------------------------------------------------------
    int addStaticTriangle(GeometryGenerator* owner, int faceID, const Vector vertices[3]) override;
    int addMovingTriangle(GeometryGenerator* owner, int faceID, const Vector start[3], const Vector end[3],
                          float t0, float t1) override;
    // Sets the primitive's owner and id; the collector does not trace it.
    int addGenericPrimitive(GenericPrimitive* primitive, GeometryGenerator* owner, int id) override;
    int addStaticBoxPrimitive(DynamicPrimitive<StaticBox>* primitive, GeometryGenerator* owner, int id) override {
        return OnDemandRaycaster::addStaticBoxPrimitive(primitive, owner, id);
    }
    int addMovingBoxPrimitive(DynamicPrimitive<MovingBox>* primitive, GeometryGenerator* owner, int id) override {
        return OnDemandRaycaster::addMovingBoxPrimitive(primitive, owner, id);
    }
    int build(int, DynamicGeometryManager*, ProgressCallback*, ThreadManager*) override { return 1; }
    // The box of the triangles' corners (start and end).
    StaticBox getBoundingBox() override;
    int freeGeometry() override { return 0; }
    // Frees every generated primitive (OnDemandRaycaster::freeAll).
    void freeAll() override { OnDemandRaycaster::freeAll(); }
    int intersectAll(RayServerRay&, int, RayServerCallback*, double) override { return 0; }
    uint64_t getPrimitiveCount() override { return triangles.size(); }
    uint64_t getRayCount() override { return 0; }
    int newID() override { return OnDemandRaycaster::newID(); }
    // Reserves count face IDs (allocateFaceIDs).
    int newIDRange(int count) override { return allocateFaceIDs(count); }

    // A new tag for a generator.
    uintptr_t getTag() { return ++lastTag; }
    // Reserves count consecutive face IDs and returns the first.
    int allocateFaceIDs(int count);
    // A mesh whose triangles follow, under the given sample transforms.
    void announceMesh(MeshInfo* mesh, const TraceTransform* transforms, int firstFaceID);
    void meshComplete(QuilStaticGeometry* instance, QuilStaticGeometry* sameInstance);
    void materialChanged(QuilStaticGeometry* instance, NodeMaterial* oldMaterial, NodeMaterial* newMaterial);
    // A mesh for the core's GPU path, placed by transform, under the primitive ID id (lights
    // that show a fixed shape, such as the rectangle's unit square). Kept for tests.
    void addGPUMesh(MeshInfoBase* mesh, const TraceTransform& transform, int id);
    // A generator hands itself over once its primitives are added, with the registration value
    // the core gave it at render begin. Kept for tests.
    void addGenerator(GeometryGenerator* generator, InstanceRegistrar* registration);

    // Traces the ray and, on a hit, has the hit's generator fill the record. 1 on a hit.
    int intersect(RayRecord& ray, IntersectionData& record) const;

    // Forgets every triangle and count (a new frame).
    void reset();

    // --- Infinite primitives and the node being compiled ---------------------------------------
    // Geometry without bounds: intersect() tests every ray against it after the other geometry
    // and has generator fill the record of its hits. The primitive gets the next on-demand
    // primitive ID as its primitiveId (its hit identity). handle is the node's currentHandle().
    void addInfinitePrimitive(InfinitePrimitive* primitive, GeometryGenerator* generator, uintptr_t handle);
    // Forgets an infinite primitive (its owner is going away).
    void removeInfinitePrimitive(InfinitePrimitive* primitive);
    int infinitePrimitiveCount() const { return int(infinite.size()); }
    // The handle of the scene node being compiled, which geometry passes along when it registers
    // primitives; the stand-in's user sets compilingHandle (0 by default).
    uintptr_t currentHandle() const { return compilingHandle; }
    uintptr_t compilingHandle = 0;

    // What the collector was told, for tests.
    int announcedMeshes = 0;
    int completedMeshes = 0;
    int materialChanges = 0;
    int nextFaceID = 0;
    struct GPUMesh {
        MeshInfoBase* mesh;
        TraceTransform transform;
        int id;
    };
    std::vector<GPUMesh> gpuMeshes;
    struct HandOver {
        GeometryGenerator* generator;
        InstanceRegistrar* registration;
    };
    std::vector<HandOver> handOvers;

private:
    struct InfiniteEntry {
        InfinitePrimitive* primitive;
        GeometryGenerator* generator;
        uintptr_t handle;
    };
    uintptr_t lastTag = 0;
    std::vector<InfiniteEntry> infinite;
};

// The ray record of the context's current ray: rayOrigin along raySpan over [rayStart, rayEnd] at
// motionTime, with the context's thread and shading slot.
QUIL_API RayRecord contextRay(const QuilContext& rc);

// Shadow rays against the collected triangles (QuilContext::occluder): a ray that meets a
// triangle within its interval, other than the one whose hit identity is its skipTag, is opaque.
class QUIL_API CollectorOccluder : public ShadowOccluder {
public:
    explicit CollectorOccluder(const SceneCollector& collector) : collector(collector) {}
    Color opacity(const QuilContext& ray) override;

private:
    const SceneCollector& collector;
};

// "EXT_SDATA_ENVIRONMENTGEOMETRY", a record of the sequence data (may be absent): the ray
// server into which the core puts the environment objects' geometry, the report of each object
// once added, and the intersection of rays that left the scene with that geometry.
class SequenceDataEnvironmentGeometry : public PluginInterface {
public:
    static constexpr InterfaceID interfaceID = 0x77BFAEB1;  // 2009050801
    InterfaceID getInterfaceID() const override { return interfaceID; }
    const char* getInterfaceName() const override { return "EXT_SDATA_ENVIRONMENTGEOMETRY"; }
    PluginBase* getPlugin() override { return nullptr; }
    virtual RayServerInterface* getRayServer() = 0;
    // One environment object has added its geometry.
    virtual void objectReported() = 0;
    // Composites the environment geometry along the context's ray over the background into
    // the context's result.
    virtual void intersectEnvironment(QuilContext& context) = 0;
};

// The stand-in's record for tests of geometry sources: its ray server is a scene collector
// (which keeps what it is given), and it counts reports and intersections.
class RecordingEnvironmentGeometry : public SequenceDataEnvironmentGeometry {
public:
    RayServerInterface* getRayServer() override { return &server; }
    void objectReported() override { ++reports; }
    void intersectEnvironment(QuilContext&) override { ++intersections; }

    SceneCollector server;
    int reports = 0;
    int intersections = 0;
};

}  // namespace QUtils
