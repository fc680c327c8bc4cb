// One leaf of a NURBS keyframe's domain subdivision as an on-demand primitive: the core knows
// it by its box until a ray reaches it, then it triangulates its cell on the exact surface into
// pooled triangles, which it shades; under memory pressure the core frees them again and a later
// expansion makes the same triangles with the same identifiers. A static keyframe's partition
// is registered through its static base, a moving keyframe's through its moving base.
//
// Partitions of one keyframe may expand and free on several render threads at once: the walk of
// the keyframe's tessellator runs under the keyframe's emitLock, and everything else an
// expansion writes is the partition's own.
#pragma once

#include "geometry/nurbs/eval/SurfaceEvaluator.h"
#include "geometry/nurbs/plugin/NurbsShadeFront.h"
#include "geometry/nurbs/tessellation/PartitionCallback.h"
#include "geometry/nurbs/trims/UVLoop.h"
#include "geometry/smoothed/Triangles.h"
#include "qutils/SceneCollector.h"

class StaticNurbsInstanceKeyframe;

class StaticNurbsPartitionPrimitive : public QUtils::DynamicPrimitive<QUtils::StaticBox>,
                                      public QUtils::DynamicPrimitive<QUtils::MovingBox>,
                                      public NurbsShadeFront,
                                      public QUtils::TriCallback {
public:
    typedef QUtils::DynamicPrimitive<QUtils::StaticBox> StaticBase;
    typedef QUtils::DynamicPrimitive<QUtils::MovingBox> MovingBase;

    StaticNurbsPartitionPrimitive() = default;
    // Gives back triangles that were not freed.
    ~StaticNurbsPartitionPrimitive() override;
    StaticNurbsPartitionPrimitive(const StaticNurbsPartitionPrimitive&) = delete;
    StaticNurbsPartitionPrimitive& operator=(const StaticNurbsPartitionPrimitive&) = delete;

    // Bounds of the cell: the control points' box (the convex hull property), or, for a moving
    // keyframe or a net with a weight not above 0, the box of the cell's triangles made once.
    void init(QUtils::DomainTreeCell* cell, StaticNurbsInstanceKeyframe* keyframe);
    // The base the partition is registered through.
    QUtils::GenericPrimitive* registeredBase();

    int isGenerator() override { return 1; }
    int intersect(QUtils::RayHit&) override { return 0; }
    int getPrimitiveType() override { return 0; }
    int getSurfaceFlag() override { return 1; }
    void getBBox(QUtils::StaticBox& out) override { out = staticBox; }
    void getBBox(QUtils::MovingBox& out) override { out = movingBox; }
    void splitBBox(int axis, float position, QUtils::StaticBox& left, QUtils::StaticBox& right) override;
    void splitBBox(int axisCode, float position, QUtils::MovingBox& left, QUtils::MovingBox& right) override;
    // Expansion and release; the bytes the triangles use.
    int generateChildren(QUtils::DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(QUtils::DynamicRaycaster* raycaster, int threadIndex) override;

    void setupHit(const QUtils::RayHit& ray, QUtils::HitInfo& info) override;
    void setupHitBundle(const QUtils::RayBundle& rays, QUtils::HitBundle& hits, const uint8_t* rayIndices,
                        unsigned count) override;
    PluginBase* getShadeData() override { return shadeablePart(); }
    PluginBase* getShadeInstance() override { return nullptr; }
    QUtils::QuilShadeData* getSurfaceShadeData() override { return shadeDataPart(); }
    // The instance's registration object.
    uintptr_t getInstanceObject() override;
    void* getAuxInterface() override { return nullptr; }

    // One triangle of the cell (corners (v, u)), made reversed: (c1, c0, c2).
    void addTriangle(const double* c0, const double* c1, const double* c2) override;

    QUtils::DomainTreeCell* cell = nullptr;
    QUtils::StaticBox staticBox;
    QUtils::MovingBox movingBox;
    QUtils::StaticTriangleList staticTriangles;
    QUtils::MovingTriangleList movingTriangles;
    int baseId = -1;  // first identifier, reserved on the first expansion
    int thread = 0;   // the thread of the current expansion
    int triangleCount = 0;

private:
    // Triangulates the cell into the lists (under the keyframe's lock), evaluating with
    // evaluators of the given thread.
    void emitTriangles(int threadIndex);
    // Takes the box of the made triangles, then gives them back.
    void boundsFromTriangles();
    void releaseTriangles();
    QUtils::SurfaceEvaluator* evaluator0 = nullptr;  // of the current expansion
    QUtils::SurfaceEvaluator* evaluator1 = nullptr;
};

// Makes one partition primitive per leaf and registers it with the sink.
class PartitionSaverCallback : public QUtils::PartitionCallback {
public:
    PartitionSaverCallback(QUtils::SceneCollector* sink, StaticNurbsInstanceKeyframe* keyframe)
        : sink(sink), keyframe(keyframe) {}
    void handlePartition(QUtils::DomainTreeCell& cell) override;

    QUtils::SceneCollector* sink;
    StaticNurbsInstanceKeyframe* keyframe;
};
