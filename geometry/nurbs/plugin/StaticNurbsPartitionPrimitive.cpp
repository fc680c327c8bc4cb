/*
 * Expands one leaf of the subdivision into triangles on request and drops them again. init must
 * fix the bounds before the primitive is registered. An expansion goes from generateChildren to
 * emitTriangles, where the tessellator calls back addTriangle for the cell; the finished triangles
 * are then numbered and registered with the raycaster. freeChildren withdraws them but keeps the
 * reserved base, so identifiers stay stable across expansions. Hits are resolved from the pooled
 * triangles, whose identifier minus the base gives the local index.
 */
#include "geometry/nurbs/plugin/StaticNurbsPartitionPrimitive.h"

#include "geometry/displaced/BundleLanes.h"
#include "geometry/nurbs/eval/HomogeneousPoint.h"
#include "geometry/nurbs/plugin/StaticNurbsInstance.h"
#include "geometry/nurbs/plugin/StaticNurbsInstanceKeyframe.h"
#include "geometry/simple/SplitBounds.h"

using namespace QUtils;

namespace {

void emptyMovingBoxes(MovingBox& box) {
    box.position.makeEmpty();
    box.velocity.makeEmpty();
}

// False when a control point has a weight not above 0: the net then bounds nothing.
bool controlPointBox(const ControlNet& net, StaticBox& box) {
    box.makeEmpty();
    for (int r = 0; r <= net.lastRow; ++r)
        for (const HomogeneousPoint& point : net.rows[size_t(r)]) {
            // Written as a negated comparison so that a NaN weight is rejected as well. On this
            // exit the box holds just the points seen so far, and the caller has to empty it.
            if (!(point.w > 0.0)) return false;
            Vector p;
            projectHomogeneous(point, p);
            box.add(p);
        }
    return true;
}

}  // namespace

StaticNurbsPartitionPrimitive::~StaticNurbsPartitionPrimitive() { releaseTriangles(); }

// The class has two primitive bases, so a plain conversion would be ambiguous. The choice must
// match the base PartitionSaverCallback registers, since the triangles name it as their parent.
GenericPrimitive* StaticNurbsPartitionPrimitive::registeredBase() {
    if (keyframe->moving) return static_cast<MovingBase*>(this);
    return static_cast<StaticBase*>(this);
}

void StaticNurbsPartitionPrimitive::init(DomainTreeCell* leaf, StaticNurbsInstanceKeyframe* owner) {
    cell = leaf;
    keyframe = owner;
    baseId = -1;
    triangleCount = 0;
    const bool hullBounds = controlPointBox(cell->net, staticBox);
    // For a moving keyframe the hull box is discarded even when valid, because it covers the first
    // sample's net alone.
    if (!owner->moving && hullBounds) return;

    // Moving bounds (and static bounds the hull cannot give) come from the triangles, made once
    // on the compile thread.
    movingBox.t0 = owner->time0;
    movingBox.t1 = owner->time1;
    emptyMovingBoxes(movingBox);
    // Clears whatever the hull attempt left behind before triangle corners are added.
    staticBox.makeEmpty();
    // This trial expansion reserves no identifiers, so baseId stays -1 for the first real one. The
    // bounds have to be taken before the triangles are released.
    emitTriangles(0);
    boundsFromTriangles();
    corners.release();
    releaseTriangles();
}

void StaticNurbsPartitionPrimitive::boundsFromTriangles() {
    staticTriangles.forEach([this](StaticTriangle& t) {
        for (const Vector& p : t.p) staticBox.add(p);
    });
    // Base positions and velocities are bounded separately. The list of the other kind is empty,
    // so one of the two loops does nothing.
    movingTriangles.forEach([this](MovingTriangle& t) {
        for (int k = 0; k < 3; ++k) {
            movingBox.position.add(t.base[k]);
            movingBox.velocity.add(t.velocity[k]);
        }
    });
}

// The corner records are not touched here; init and freeChildren release them separately.
void StaticNurbsPartitionPrimitive::releaseTriangles() {
    staticTriangles.clear();
    movingTriangles.clear();
    triangleCount = 0;
}

void StaticNurbsPartitionPrimitive::emitTriangles(int threadIndex) {
    // The callback slot of the tessellator is shared by the keyframe's partitions. Without the
    // lock, another expansion could replace it mid-walk and receive this cell's triangles.
    os::SectionGuard guard(keyframe->emitLock);
    thread = threadIndex;
    evaluator0 = keyframe->threadEvaluator0(threadIndex);
    evaluator1 = keyframe->threadEvaluator1(threadIndex);
    // Both evaluators depend on the same thread range, so testing the first covers the second.
    // Sharing the spares between threads works because the lock is held until the walk is over.
    if (!evaluator0) {
        evaluator0 = &keyframe->spareEvaluator0;
        evaluator1 = &keyframe->spareEvaluator1;
    }
    // addTriangle uses the counter as the local index, so it has to restart at zero for each walk.
    triangleCount = 0;
    DomainTessellator& tessellator = cell->tessellator;
    tessellator.setTriCallback(this);
    tessellator.emitCells(*cell);
    tessellator.setTriCallback(nullptr);
}

void StaticNurbsPartitionPrimitive::addTriangle(const double* c0, const double* c1, const double* c2) {
    const double* c[3] = {c1, c0, c2};  // reversed winding
    Vector p[3];
    HomogeneousPoint h;
    for (int k = 0; k < 3; ++k) projectHomogeneousIfWeighted(evaluator0->evalPoint(h, c[k][1], c[k][0]), p[k]);
    // The local index until the expansion knows its identifiers.
    if (keyframe->moving) {
        Vector q[3];
        for (int k = 0; k < 3; ++k) projectHomogeneousIfWeighted(evaluator1->evalPoint(h, c[k][1], c[k][0]), q[k]);
        // The triangle is created with its local index as identifier; generateChildren adds the
        // base later.
        MovingTriangle* t = createMovingTriangle(movingTriangles, static_cast<MovingBase*>(this), triangleCount);
        setupMotion(*t, p, q, keyframe->time0, keyframe->time1);
    } else {
        StaticTriangle* t = createStaticTriangle(staticTriangles, static_cast<StaticBase*>(this), triangleCount);
        for (int k = 0; k < 3; ++k) t->p[k] = p[k];
    }
    // Appended once per triangle in creation order, so the record's position equals the local
    // index.
    corners.append({c[0][1], c[0][0]}, {c[1][1], c[1][0]}, {c[2][1], c[2][0]});
    ++triangleCount;
}

int StaticNurbsPartitionPrimitive::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    emitTriangles(threadIndex);
    // One reservation, after the triangles are counted: every later expansion makes the same
    // triangles and reuses the identifiers.
    if (baseId == -1) baseId = raycaster->reserveIds(triangleCount);
    GenericPrimitive* parent = registeredBase();
    if (keyframe->moving) {
        movingTriangles.forEach([&](MovingTriangle& t) {
            // Local index 3 with base 500 becomes 503. The addition is correct once per expansion,
            // because emitTriangles creates the triangles afresh with local indices.
            t.primitiveId += uint32_t(baseId);
            raycaster->addPrimitive(thread, &t, parent, int(t.primitiveId));
        });
    } else {
        staticTriangles.forEach([&](StaticTriangle& t) {
            t.primitiveId += uint32_t(baseId);
            raycaster->addPrimitive(thread, &t, parent, int(t.primitiveId));
        });
    }
    // Other partitions may change this total at the same moment, which is why it is atomic; the
    // lock is no longer held here.
    keyframe->triangleCount += triangleCount;
    return triangleCount * (keyframe->moving ? kMovingTriangleSize : kStaticTriangleSize);
}

// The raycaster has to let go of the triangles before the pools are cleared, otherwise it would
// keep pointers to released storage. baseId is left alone for the next expansion.
int StaticNurbsPartitionPrimitive::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    corners.release();
    int n = 0;
    staticTriangles.forEach([&](StaticTriangle& t) {
        raycaster->releasePrimitive(threadIndex, &t);
        ++n;
    });
    movingTriangles.forEach([&](MovingTriangle& t) {
        raycaster->releasePrimitive(threadIndex, &t);
        ++n;
    });
    keyframe->triangleCount -= n;
    releaseTriangles();
    return n * (keyframe->moving ? kMovingTriangleSize : kStaticTriangleSize);
}

// Cuts the box stored by init, so no triangles are needed; the moving overload does the same.
void StaticNurbsPartitionPrimitive::splitBBox(int axis, float position, StaticBox& left, StaticBox& right) {
    splitStaticBox(staticBox, axis, position, left, right);
}

void StaticNurbsPartitionPrimitive::splitBBox(int axisCode, float position, MovingBox& left, MovingBox& right) {
    splitMovingBox(movingBox, axisCode, position, left, right);
}

uintptr_t StaticNurbsPartitionPrimitive::getInstanceObject() {
    return reinterpret_cast<uintptr_t>(keyframe->instance->registrar);
}

void StaticNurbsPartitionPrimitive::setupHit(const RayHit& ray, HitInfo& info) {
    fillLeading(ray, info, getInstanceObject());
    Vector tri[3];
    int face = -1;
    // The motion flag tells which type addTriangle made, and so which cast is valid. Moving
    // corners are taken at the ray's time.
    if (keyframe->moving) {
        const MovingTriangle* t = static_cast<const MovingTriangle*>(ray.hitPrimitive);
        for (int k = 0; k < 3; ++k) tri[k] = t->vertexAt(k, ray.time);
        face = int(t->primitiveId) - baseId;
    } else {
        const StaticTriangle* t = static_cast<const StaticTriangle*>(ray.hitPrimitive);
        for (int k = 0; k < 3; ++k) tri[k] = t->p[k];
        face = int(t->primitiveId) - baseId;
    }
    fillHit(ray, info, face, tri);
}

void StaticNurbsPartitionPrimitive::setupHitBundle(const RayBundle& rays, HitBundle& hits, const uint8_t* rayIndices,
                                                   unsigned count) {
    forListedLanes(rays, hits, rayIndices, count,
                   [&](const RayHit& ray, HitInfo& info, int) { setupHit(ray, info); });
}

void PartitionSaverCallback::handlePartition(DomainTreeCell& cell) {
    StaticNurbsPartitionPrimitive* partition = keyframe->newPartition();
    // Bounds and owner must be set before the sink receives the partition. The moving flag picks
    // the same base as registeredBase, and the keyframe keeps ownership.
    partition->init(&cell, keyframe);
    if (keyframe->moving)
        sink->addMovingBoxPrimitive(partition, nullptr, sink->newID());
    else
        sink->addStaticBoxPrimitive(partition, nullptr, sink->newID());
}
