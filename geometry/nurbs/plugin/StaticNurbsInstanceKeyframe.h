// One motion interval of a NURBS instance: static (one sample) or moving (two consecutive
// samples). It hands the interval's geometry to the scene collector as a regular grid, as all
// triangles of the adaptive subdivision at once, or as one on-demand partition primitive per
// leaf; it shades the triangles it hands over itself and owns the partitions.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/plugin/Table.h"
#include "geometry/nurbs/eval/SurfaceEvaluator.h"
#include "geometry/nurbs/plugin/NurbsShadeFront.h"
#include "geometry/nurbs/tessellation/DomainTessellator.h"
#include "geometry/nurbs/tessellation/PartitionCallback.h"
#include "geometry/nurbs/trims/UVLoop.h"
#include "platform/os/CriticalSection.h"
#include "qutils/SceneCollector.h"

class GeomStaticNURBS;
class StaticNurbsInstance;
class StaticNurbsPartitionPrimitive;

namespace QUtils {
class ProgressCallback;
}

class StaticNurbsInstanceKeyframe : public QUtils::PartitionCallback,
                                    public QUtils::TriCallback,
                                    public QUtils::GeometryGenerator,
                                    public NurbsShadeFront,
                                    public QUtils::LightListInterface {
public:
    StaticNurbsInstanceKeyframe();
    ~StaticNurbsInstanceKeyframe() override;
    StaticNurbsInstanceKeyframe(const StaticNurbsInstanceKeyframe&) = delete;
    StaticNurbsInstanceKeyframe& operator=(const StaticNurbsInstanceKeyframe&) = delete;

    // evaluators0/1: the per-thread evaluators of the two samples (instance.threadCount each).
    // transform0, the first sample's object-to-world transform, decides whether the normals are
    // mirrored.
    void setup(StaticNurbsInstance* instance, int moving, float time0, float time1,
               const QUtils::TraceTransform& transform0, QUtils::DomainTessellator* tessellator0, QUtils::DomainTessellator* tessellator1,
               QUtils::SurfaceEvaluator* evaluators0, QUtils::SurfaceEvaluator* evaluators1);
    // Hands the interval's geometry to sink; warnings go to log (may be null).
    void build(QUtils::SceneCollector* sink, QUtils::ProgressCallback* log);

    // generateStatic: triangulates one leaf into addTriangle.
    void handlePartition(QUtils::DomainTreeCell& cell) override;
    // One triangle of the subdivision (corners (v, u)), handed to the sink reversed: (c1, c0, c2).
    void addTriangle(const double* c0, const double* c1, const double* c2) override;

    // The generator of the sink's triangles.
    void setupHit(const QUtils::RayHit& ray, QUtils::HitInfo& info) override;
    void setupHitBundle(const QUtils::RayBundle& rays, QUtils::HitBundle& hits, const uint8_t* rayIndices,
                        unsigned count) override;
    PluginBase* getShadeData() override { return shadeablePart(); }
    PluginBase* getShadeInstance() override { return nullptr; }
    QUtils::QuilShadeData* getSurfaceShadeData() override { return shadeDataPart(); }
    uintptr_t getInstanceObject() override { return 0; }
    void* getAuxInterface() override { return nullptr; }

    // The shade-data parts plus the light list.
    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getLightList() override;
    PluginBase* getPlugin() override { return nullptr; }

    // A new partition primitive, owned by the keyframe.
    StaticNurbsPartitionPrimitive* newPartition();
    // Deletes every partition (their triangles first) and empties the table.
    void clearPartitions();

    // The evaluator of a render thread on the first / second sample; null for a thread outside
    // the evaluators.
    QUtils::SurfaceEvaluator* threadEvaluator0(int thread) const;
    QUtils::SurfaceEvaluator* threadEvaluator1(int thread) const;

    StaticNurbsInstance* instance = nullptr;
    GeomStaticNURBS* plugin = nullptr;
    int moving = 0;
    float time0 = 0.0f, time1 = 0.0f;
    QUtils::DomainTessellator* tessellator0 = nullptr;
    QUtils::DomainTessellator* tessellator1 = nullptr;
    QUtils::ControlNet* surface0 = nullptr;
    QUtils::ControlNet* surface1 = nullptr;
    QUtils::SurfaceEvaluator* evaluators0 = nullptr;
    QUtils::SurfaceEvaluator* evaluators1 = nullptr;
    // Evaluators of partition expansions on a thread without evaluators of its own; used only
    // under emitLock.
    QUtils::SurfaceEvaluator spareEvaluator0, spareEvaluator1;
    float uOrigin = 0.0f, uScale = 1.0f, vOrigin = 0.0f, vScale = 1.0f;
    bool flipped0 = false;
    float normalSign = 1.0f;
    QUtils::SceneCollector* sink = nullptr;
    int baseId = 0;
    // Triangles handed out: the keyframe's own, or the partitions' while they are expanded.
    // Partitions expand and free on any render thread.
    std::atomic<int> triangleCount{0};
    QUtils::Table<StaticNurbsPartitionPrimitive*> partitions{100};
    // Held around every walk of tessellator0 that may run on render threads (its triangle
    // callback and its cells made on demand are shared by the keyframe's partitions).
    QUtils::os::CriticalSection emitLock{2000};
};

// The regular grid of the plug-in's regularUSteps x regularVSteps cells over surface0's domain,
// two triangles a cell, trims ignored. Step counts below 1, or a triangle count beyond the
// identifier range, make no triangle and one warning on log.
void regularGrid(StaticNurbsInstanceKeyframe& keyframe, QUtils::ProgressCallback* log);
