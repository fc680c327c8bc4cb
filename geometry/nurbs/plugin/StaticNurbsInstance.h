// The geometry object of one scene node that uses a GeomStaticNURBS surface. It keeps what the
// core hands over for the node and shares its surface's per-thread shading caches. Compiling
// builds, per motion sample, a world-space control net, one evaluator per render thread and
// the domain subdivision, then one keyframe per motion interval that hands the geometry to the
// scene collector.
#pragma once

#include <cstdint>

#include "geometry/mesh/BaseInstance.h"
#include "geometry/nurbs/ShadingCacheRecord.h"
#include "qutils/StaticGeometry.h"

class GeomStaticNURBS;
class StaticNurbsInstanceKeyframe;

namespace QUtils {
class DomainTessellator;
class SurfaceEvaluator;
class ProjectedPixelLengthEvaluator;
class ProgressCallback;
class SceneCollector;
}  // namespace QUtils

class StaticNurbsInstance : public QUtils::QuilStaticGeometry {
public:
    StaticNurbsInstance(GeomStaticNURBS* plugin, QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf,
                        int nodeId, int threadCount, QUtils::InstanceRegistrar* registrar, PluginBase* lightList,
                        int secondNodeId, const char* userAttributeText, NurbsShadeCache& threadCaches,
                        int primaryVisible);
    ~StaticNurbsInstance() override;
    StaticNurbsInstance(const StaticNurbsInstance&) = delete;
    StaticNurbsInstance& operator=(const StaticNurbsInstance&) = delete;

    // Geometry of the frame's motion samples (times increasing). Nothing is made without a
    // sample or a scene collector; a sample whose surface cannot be evaluated (a time that is
    // not finite, no grid, too few points for the degree, degree below 1, decreasing knots, an
    // empty domain, a control point or weight that is not finite in world space) prints
    // "Mistake in NURBS.\n" and the node gets no geometry.
    void compileGeometry(QUtils::QuilRenderer* renderer, const QUtils::TraceTransform* transforms,
                         const double* times, int count) override;
    // Deletes the keyframes (with their partitions), evaluators, tessellators and pixel measure.
    int clearGeometry(QUtils::QuilRenderer* renderer) override;
    PluginBase* getShadeData(QUtils::QuilContext& rc) override { return nullptr; }
    PluginBase* getShadeInstance(QUtils::QuilContext& rc) override { return nullptr; }

    // Number of keyframes of the last compile (0 when none).
    int keyframeCount() const { return keyframes ? (sampleCount > 1 ? sampleCount - 1 : 1) : 0; }

    GeomStaticNURBS* plugin;
    int sampleCount = 0;  // motion samples of the last compile
    QUtils::DomainTessellator* tessellators = nullptr;  // one per sample
    // sampleCount x threadCount, sample-major.
    QUtils::SurfaceEvaluator* evaluators = nullptr;
    StaticNurbsInstanceKeyframe* keyframes = nullptr;
    QUtils::NodeMaterial* material;
    QUtils::BSDFInterface* bsdf;
    QUtils::InstanceRegistrar* registrar;
    PluginBase* lightList;
    int nodeId;
    int secondNodeId;
    int primaryVisible;
    // Render threads of the last compile (at least 1): one evaluator each per sample.
    int threadCount;
    QUtils::UserAttributeTable userAttributes;
    NurbsShadeCache& threadCaches;
    QUtils::ProjectedPixelLengthEvaluator* pixelEvaluator = nullptr;
    // Cells one traversal of a sample's subdivision may make, given to the tessellators at the
    // compile; below the default only where a cut must be cheap to reach.
    int32_t traversalCellBudget;

private:
    // The sample's world-space net in the tessellator's root and its evaluators; false when
    // the surface cannot be evaluated.
    bool setupSample(double time, const QUtils::TraceTransform& transform, QUtils::DomainTessellator& tessellator,
                     QUtils::SurfaceEvaluator* sampleEvaluators);
    void buildKeyframes(QUtils::SceneCollector* sink, QUtils::ProgressCallback* log,
                        const QUtils::TraceTransform* transforms, const double* times, int count);
};
