/*
 * Builds the traced geometry of one scene node from the surface's control data. For each motion
 * sample, compileGeometry has setupSample turn the plug-in's keyframe into a world-space control
 * net with one evaluator per thread, then lets that sample's tessellator subdivide the net. Only
 * when all samples are done does buildKeyframes pair neighbouring ones into keyframes that hand
 * their triangles to the sink. The instance owns the tessellators, evaluators and keyframes, and
 * keyframes point into the other two arrays, so these must outlive them.
 */
#include "geometry/nurbs/plugin/StaticNurbsInstance.h"

#include <cmath>
#include <cstdio>

#include "framework/plugin/ShadeCache.h"
#include "geometry/nurbs/eval/DomainRestriction.h"
#include "geometry/nurbs/eval/HomogeneousPoint.h"
#include "geometry/nurbs/plugin/GeomStaticNURBS.h"
#include "geometry/nurbs/plugin/StaticNurbsInstanceKeyframe.h"
#include "geometry/nurbs/tessellation/DomainTessellator.h"
#include "geometry/nurbs/tessellation/FlatnessEvaluators.h"
#include "qutils/QuilRenderer.h"

using namespace QUtils;

namespace {

bool nonDecreasing(const std::vector<double>& knots) {
    // The negated <= also rejects NaN knots, for which comparisons are false. Repeated knots pass.
    for (size_t k = 1; k < knots.size(); ++k)
        if (!(knots[k - 1] <= knots[k])) return false;
    return true;
}

// Knots that evaluation can use: non-decreasing, with a domain of positive length.
bool evaluableKnots(const ControlNet& net) {
    // Order is checked over all knots, length only over the domain: knots 0 0 1 1 with degree 1
    // and m = 3 have the domain from knot 1 to knot 2, which is 0 to 1, and pass.
    return nonDecreasing(net.knotsU) && nonDecreasing(net.knotsV) && net.knotsU[net.pu] < net.knotsU[net.mu - net.pu] &&
           net.knotsV[net.pv] < net.knotsV[net.mv - net.pv];
}

bool isFinite(const HomogeneousPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.w);
}

}  // namespace

// Makes no geometry; that waits for compileGeometry, which also replaces threadCount.
StaticNurbsInstance::StaticNurbsInstance(GeomStaticNURBS* plugin, NodeMaterial* material, BSDFInterface* bsdf,
                                         int nodeId, int threadCount, InstanceRegistrar* registrar,
                                         PluginBase* lightList, int secondNodeId, const char* userAttributeText,
                                         NurbsShadeCache& threadCaches, int primaryVisible)
    : plugin(plugin),
      material(material),
      bsdf(bsdf),
      registrar(registrar),
      lightList(lightList),
      nodeId(nodeId),
      secondNodeId(secondNodeId),
      primaryVisible(primaryVisible),
      threadCount(threadCount),
      threadCaches(threadCaches),
      traversalCellBudget(kTraversalCellBudget) {
    parseUserAttributes(userAttributeText, userAttributes);
}

StaticNurbsInstance::~StaticNurbsInstance() { clearGeometry(nullptr); }

// Can be called repeatedly, since each pointer is nulled after its delete and deleting null does
// nothing. The renderer is not used, so the destructor can pass null.
int StaticNurbsInstance::clearGeometry(QuilRenderer*) {
    // Keyframes first: their partitions read the tessellators' cells.
    delete[] keyframes;
    keyframes = nullptr;
    delete pixelEvaluator;
    pixelEvaluator = nullptr;
    delete[] evaluators;
    evaluators = nullptr;
    delete[] tessellators;
    tessellators = nullptr;
    sampleCount = 0;
    return 0;
}

// All or nothing: the old geometry goes first, and a sample that cannot be set up frees everything
// built so far. No keyframe has been built by then, so the sink has received no triangles from
// this call.
void StaticNurbsInstance::compileGeometry(QuilRenderer* renderer, const TraceTransform* transforms,
                                          const double* times, int n) {
    clearGeometry(renderer);
    if (n < 1 || !transforms || !times || !renderer) return;
    QuilSequenceData* sequence = renderer->getSequenceData();
    SceneCollector* sink = sequence ? sequence->collector : nullptr;
    if (!sink) return;

    // The render threads of this frame: the count at newInstance may precede render begin.
    const int threads = renderThreadCount(renderer);
    // At least one, so that sampleEvaluators[0] exists for the trims evaluator below.
    threadCount = threads > 0 ? threads : 1;
    pixelEvaluator = new ProjectedPixelLengthEvaluator(*renderer->getFrameData());
    tessellators = new DomainTessellator[size_t(n)];
    // Laid out sample by sample: with 4 threads, thread 2 of sample 1 has its evaluator at 1 * 4 +
    // 2 = 6.
    evaluators = new SurfaceEvaluator[size_t(n) * size_t(threadCount)];
    for (int i = 0; i < n; ++i) {
        DomainTessellator& tessellator = tessellators[i];
        tessellator.cellBudget = traversalCellBudget;
        SurfaceEvaluator* sampleEvaluators = evaluators + size_t(i) * size_t(threadCount);
        if (!setupSample(times[i], transforms[i], tessellator, sampleEvaluators)) {
            std::printf("Mistake in NURBS.\n");
            clearGeometry(renderer);
            return;
        }
        // Comes after setupSample because it needs the filled root net and a built evaluator.
        TrimsFlatnessEvaluator trimsEvaluator(tessellator.rootNet(), sampleEvaluators[0], *pixelEvaluator);
        tessellator.build(plugin->maxSubdivDepth, double(plugin->flatnessCoef), plugin->trims, pixelEvaluator,
                          &trimsEvaluator, plugin->generateStatic);
    }
    sampleCount = n;
    buildKeyframes(sink, sequence->progress, transforms, times, n);
}

// n samples give n - 1 keyframes that share their inner samples: of 3 samples, sample 1 ends the
// first keyframe and starts the second. A single sample gives one keyframe with both ends the same
// and its time not normalised.
void StaticNurbsInstance::buildKeyframes(SceneCollector* sink, ProgressCallback* log,
                                         const TraceTransform* transforms, const double* times, int n) {
    if (n == 1) {
        keyframes = new StaticNurbsInstanceKeyframe[1];
        keyframes[0].setup(this, 0, float(times[0]), float(times[0]), transforms[0], &tessellators[0], &tessellators[0],
                           evaluators, evaluators);
        keyframes[0].build(sink, log);
        return;
    }
    keyframes = new StaticNurbsInstanceKeyframe[size_t(n - 1)];
    // Equal first and last times leave nothing to normalise by: the samples are spread evenly.
    const double span = times[n - 1] - times[0];
    // Maps the times to 0 to 1: times 10, 11 and 14 give 0, 0.25 and 1.
    auto normalised = [&](int i) {
        return span != 0.0 ? float((times[i] - times[0]) * (1.0 / span)) : float(double(i) / double(n - 1));
    };
    for (int i = 0; i + 1 < n; ++i) {
        keyframes[i].setup(this, 1, normalised(i), normalised(i + 1), transforms[i], &tessellators[i],
                           &tessellators[i + 1], evaluators + size_t(i) * size_t(threadCount),
                           evaluators + size_t(i + 1) * size_t(threadCount));
        keyframes[i].build(sink, log);
    }
}

// Returns false when the time, degrees, point counts, knots or transformed points cannot be used;
// the caller then drops all geometry. The evaluators are built last, so they see the finished net.
bool StaticNurbsInstance::setupSample(double time, const TraceTransform& transform, DomainTessellator& tessellator,
                                      SurfaceEvaluator* sampleEvaluators) {
    if (!std::isfinite(time)) return false;
    // Must come before the degrees and direction types are used: the frame's first request also
    // reads the settings and trims.
    const NurbsKeyframeData& key = plugin->getKeyframeData(time);
    const int R = int(key.cvs.size());
    // The first row sets the column count, and the other rows are read up to it, so they must be
    // no shorter.
    const int C = R > 0 ? int(key.cvs[0].size()) : 0;
    // A degree p needs at least p + 1 points: degree 3 is refused with 3 rows and accepted with 4.
    if (plugin->uDegree < 1 || plugin->vDegree < 1 || R <= plugin->uDegree || C <= plugin->vDegree) return false;

    ControlNet& net = tessellator.rootNet();
    net.allocate(plugin->uDegree, plugin->vDegree, R, C, plugin->uDirectionType != 0, plugin->vDirectionType != 0);
    // Given knots beyond the vectors are reported (u only) and left out.
    for (size_t k = 0; k < key.uKnots.size(); ++k)
        if (checkCondition(k <= size_t(net.mu), "")) net.knotsU[k] = key.uKnots[k];
    // A list shorter than the vector leaves the remaining knots as allocate set them; the check
    // below then covers the mixture.
    for (size_t k = 0; k < key.vKnots.size() && k <= size_t(net.mv); ++k) net.knotsV[k] = key.vKnots[k];
    if (!evaluableKnots(net)) return false;

    const Matrix& m = transform.m;
    const Vector offset(float(transform.offs.x), float(transform.offs.y), float(transform.offs.z));
    for (int i = 0; i < R; ++i) {
        for (int j = 0; j < C; ++j) {
            const bool weighted = size_t(i) < key.weights.size() && size_t(j) < key.weights[size_t(i)].size();
            double w = weighted ? key.weights[size_t(i)][size_t(j)] : 1.0;
            // Missing weights already count as 1; zero is replaced as well because the point is
            // divided by its weight.
            if (w == 0.0) w = 1.0;
            const Vector& c = key.cvs[size_t(i)][size_t(j)];
            const float fw = float(w);
            // The given vertices are already multiplied by their weight, so it is divided out
            // before the transform and multiplied back after it. Otherwise the offset would be
            // scaled wrongly: (4, 0, 0) with weight 2 lies at x = 2, an offset of 3 moves it to 5,
            // and it is stored as x = 10, w = 2.
            const Vector p(c.x / fw, c.y / fw, c.z / fw);
            const Vector q = m.f[0] * p.x + m.f[1] * p.y + m.f[2] * p.z + offset;
            const HomogeneousPoint h{double(q.x) * w, double(q.y) * w, double(q.z) * w, w};
            // A point or weight that is not finite would take every triangle of its support.
            if (!isFinite(h)) return false;
            net.rows[size_t(i)][size_t(j)] = h;
        }
    }
    // Type 1 cuts the net down to its domain in place, before the evaluators are built from it.
    if (plugin->uDirectionType == 1) restrictSurfaceToDomainU(net, net);
    if (plugin->vDirectionType == 1) restrictSurfaceToDomainV(net, net);
    for (int t = 0; t < threadCount; ++t) sampleEvaluators[t].build(net);
    return true;
}
