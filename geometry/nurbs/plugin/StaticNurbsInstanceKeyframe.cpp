/*
 * Turns one motion interval of a NURBS surface into scene geometry and shades the triangles it
 * handed over. setup has to run before build, because build and the triangle callback read the
 * tessellators, evaluators and signs stored there. In the generateStatic route control passes from
 * the leaf walk to handlePartition, into the tessellator, and back through addTriangle, which
 * evaluates the corners and feeds the sink. The face identifier, triangleCount and the corner
 * records advance together, so a hit can be traced back to its parameters. In the partition route
 * the keyframe keeps ownership while the partitions borrow its evaluators and lock.
 */
#include "geometry/nurbs/plugin/StaticNurbsInstanceKeyframe.h"

#include "geometry/displaced/BundleLanes.h"
#include "geometry/nurbs/eval/HomogeneousPoint.h"
#include "geometry/nurbs/plugin/GeomStaticNURBS.h"
#include "geometry/nurbs/plugin/StaticNurbsInstance.h"
#include "geometry/nurbs/plugin/StaticNurbsPartitionPrimitive.h"

using namespace QUtils;

namespace {

// det of the matrix (columns f[0..2]): each 2x2 term in double rounded to float, summed in double.
double transformDeterminant(const Matrix& m) {
    const float m0 = m.f[0].x, m1 = m.f[0].y, m2 = m.f[0].z;
    const float m3 = m.f[1].x, m4 = m.f[1].y, m5 = m.f[1].z;
    const float m6 = m.f[2].x, m7 = m.f[2].y, m8 = m.f[2].z;
    // a, b and c are the cross product of the first two columns, dotted below with the third. The
    // identity gives c = 1 and determinant 1; negating the first column gives -1, which setup
    // reads as mirrored.
    const float a = float(double(m1) * m5 - double(m4) * m2);
    const float b = float(double(m2) * m3 - double(m5) * m0);
    const float c = float(double(m0) * m4 - double(m3) * m1);
    return double(m6) * a + double(m7) * b + double(m8) * c;
}

// Texture normalisation of one direction's domain [lo, hi]: origin and scale.
void domainNormalisation(double lo, double hi, float& origin, float& scale) {
    // A domain of 2 to 6 gives origin 2 and scale 0.25, so 5 maps to 0.75. An empty domain would
    // divide by zero and gets the identity mapping instead.
    if (lo != hi) {
        origin = float(lo);
        scale = float(1.0 / (hi - lo));
    } else {
        origin = 0.0f;
        scale = 1.0f;
    }
}

}  // namespace

// The inherited pointer refers to the object itself here, whereas a partition points it at its
// owner.
StaticNurbsInstanceKeyframe::StaticNurbsInstanceKeyframe() { keyframe = this; }

StaticNurbsInstanceKeyframe::~StaticNurbsInstanceKeyframe() { clearPartitions(); }

void StaticNurbsInstanceKeyframe::setup(StaticNurbsInstance* owner, int isMoving, float t0, float t1,
                                        const TraceTransform& xf0, DomainTessellator* tess0, DomainTessellator* tess1,
                                        SurfaceEvaluator* ev0, SurfaceEvaluator* ev1) {
    instance = owner;
    plugin = owner->plugin;
    moving = isMoving;
    time0 = t0;
    time1 = t1;
    tessellator0 = tess0;
    tessellator1 = tess1;
    // The nets are borrowed from the tessellators, which must outlive these pointers. Both
    // tessellators are dereferenced even when the interval is static.
    surface0 = &tess0->rootNet();
    surface1 = &tess1->rootNet();
    evaluators0 = ev0;
    evaluators1 = ev1;
    spareEvaluator0.build(*surface0);
    spareEvaluator1.build(*surface1);

    flipped0 = transformDeterminant(xf0.m) < 0.0;
    const ControlNet& net = *surface0;
    // The usable domain runs from knot p to knot m - p: with pu = 3 and mu = 7 it lies between
    // knots 3 and 4.
    domainNormalisation(net.knotsU[net.pu], net.knotsU[net.mu - net.pu], uOrigin, uScale);
    domainNormalisation(net.knotsV[net.pv], net.knotsV[net.mv - net.pv], vOrigin, vScale);
    // The two flips cancel: flipNormals on a mirrored transform gives +1 again.
    normalSign = (plugin->flipNormals != 0 ? -1.0f : 1.0f) * (flipped0 ? -1.0f : 1.0f);
    triangleCount = 0;
    primitiveId = uint32_t(owner->nodeId);
}

void StaticNurbsInstanceKeyframe::build(SceneCollector* collector, ProgressCallback* log) {
    sink = collector;
    // Tested first, so a regular grid wins even when generateStatic is set.
    if (plugin->regularSubdiv) {
        regularGrid(*this, log);
    } else if (plugin->generateStatic != 0) {
        // The triangle count is unknown until the walk ends, so the base is read with an empty
        // request and the range is claimed afterwards. Other identifiers taken in between would
        // overlap those addTriangle derives from baseId.
        baseId = sink->allocateFaceIDs(0);
        tessellator0->setTriCallback(this);
        // One traversal for the whole surface: the partitions share one cell budget.
        tessellator0->beginTraversal(tessellator0->rootCell());
        tessellator0->forEachLeaf(*this);
        tessellator0->setTriCallback(nullptr);
        sink->allocateFaceIDs(triangleCount);
        tessellator0->removeMadeCells();
    } else {
        PartitionSaverCallback saver(sink, this);
        tessellator0->forEachLeaf(saver);
    }
}

// Relies on build having installed this object as the triangle callback; the cells' triangles
// arrive in addTriangle.
void StaticNurbsInstanceKeyframe::handlePartition(DomainTreeCell& cell) { tessellator0->emitCells(cell); }

void StaticNurbsInstanceKeyframe::addTriangle(const double* c0, const double* c1, const double* c2) {
    const double* c[3] = {c1, c0, c2};  // reversed winding
    Vector p[3], q[3];
    HomogeneousPoint h;
    // Corners come as (v, u) while evalPoint takes u first, hence index 1 before 0. The first
    // thread's evaluator serves the whole build.
    for (int k = 0; k < 3; ++k) projectHomogeneousIfWeighted(evaluators0[0].evalPoint(h, c[k][1], c[k][0]), p[k]);
    const int id = baseId + triangleCount;
    if (moving) {
        for (int k = 0; k < 3; ++k) projectHomogeneousIfWeighted(evaluators1[0].evalPoint(h, c[k][1], c[k][0]), q[k]);
        sink->addMovingTriangle(static_cast<GeometryGenerator*>(this), id, p, q, time0, time1);
    } else {
        sink->addStaticTriangle(static_cast<GeometryGenerator*>(this), id, p);
    }
    // Stored as (u, v) in the same reversed order as the points, so record k of a triangle belongs
    // to vertex k.
    corners.append({c[0][1], c[0][0]}, {c[1][1], c[1][0]}, {c[2][1], c[2][0]});
    ++triangleCount;
}

void StaticNurbsInstanceKeyframe::setupHit(const RayHit& ray, HitInfo& info) {
    fillLeading(ray, info, 0);
    Vector tri[3];
    int id = ray.faceIndex;
    if (const CollectedTriangle* hit = ray.hitTriangle) {
        hit->cornersAt(ray.time, tri);
        id = hit->faceID;
    }
    // Subtracting the base restores the index counted by addTriangle: identifier 1007 with base
    // 1000 is triangle 7.
    fillHit(ray, info, id - baseId, tri);
}

void StaticNurbsInstanceKeyframe::setupHitBundle(const RayBundle& rays, HitBundle& hits, const uint8_t* rayIndices,
                                                 unsigned count) {
    forListedLanes(rays, hits, rayIndices, count,
                   [&](const RayHit& ray, HitInfo& info, int) { setupHit(ray, info); });
}

PluginInterface* StaticNurbsInstanceKeyframe::getInterface(InterfaceID id) {
    if (id == ShadeIDs::LightList) return static_cast<LightListInterface*>(this);
    return NurbsShadeFront::getInterface(id);
}

PluginBase* StaticNurbsInstanceKeyframe::getLightList() { return instance->lightList; }

StaticNurbsPartitionPrimitive* StaticNurbsInstanceKeyframe::newPartition() {
    const int slot = partitions.count();
    partitions.setCount(slot + 1);
    // The slot is null before the allocation, so if new throws, clearPartitions still finds a
    // pointer it may delete.
    partitions[slot] = nullptr;
    partitions[slot] = new StaticNurbsPartitionPrimitive;
    return partitions[slot];
}

void StaticNurbsInstanceKeyframe::clearPartitions() {
    for (int i = 0; i < partitions.count(); ++i) delete partitions[i];
    partitions.freeMem();
}

SurfaceEvaluator* StaticNurbsInstanceKeyframe::threadEvaluator0(int thread) const {
    // With four threads, 0 to 3 are valid; -1 or 4 gives null, and the partition then falls back
    // to the spare evaluators.
    return thread >= 0 && thread < instance->threadCount ? &evaluators0[thread] : nullptr;
}

SurfaceEvaluator* StaticNurbsInstanceKeyframe::threadEvaluator1(int thread) const {
    return thread >= 0 && thread < instance->threadCount ? &evaluators1[thread] : nullptr;
}
