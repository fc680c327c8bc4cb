/*
 * Turns explicit strand lists into ray-traceable hair and describes hits on it. The constructor
 * fetches the keyframes, fixes the bounds and creates the shading objects; generateChildren later
 * builds per-vertex position and axis tables and hands out strands that point into them, and
 * freeChildren undoes this. Moving hair is stored everywhere as a value at time 0 plus a velocity,
 * so one evaluation at the ray's time is enough. Hits carry strand and segment numbers from which
 * the shade data finds its vertices again.
 */
#include "geometry/hair/plugin/MayaHairPrimitive.h"

#include <cmath>
#include <initializer_list>

#include "geometry/hair/HairHitRecord.h"
#include "geometry/hair/HairSplit.h"
#include "geometry/hair/plugin/MayaHairInstance.h"
#include "geometry/hair/plugin/MayaHairShadeData.h"
#include "geometry/mesh/SharedArrays.h"

using namespace QUtils;

namespace {

// Tangent of a strand with a single vertex, or of repeated positions.
const Vector fixedTangent(0.0f, 0.0f, 1.0f);

Vector transformPoint(const TraceTransform& t, const Vector& v) {
    const Vector offset(float(t.offs.x), float(t.offs.y), float(t.offs.z));
    return t.m * v + offset;
}

// Same strand structure: strand count, hair vertex count and every strand's vertex count.
bool sameTopology(const MayaHairKeyframe& a, const MayaHairKeyframe& b) {
    // Equal totals let the bounds and frame code pair vertex i of one keyframe with vertex i of
    // the other; the per-strand check below keeps each pair on the same strand.
    if (a.numHairVertices.count != b.numHairVertices.count || a.hairVertices.count != b.hairVertices.count)
        return false;
    for (int s = 0; s < a.numHairVertices.count; ++s)
        if (a.numHairVertices[s] != b.numHairVertices[s]) return false;
    return true;
}

// Adding both corners makes the sign of r irrelevant, which computeBounds relies on: a shrinking
// radius gives a negative rate, and r = -2 yields the same two corners as r = 2.
void addRadius(StaticBox& box, const Vector& p, float r) {
    box.add(p - Vector(r, r, r));
    box.add(p + Vector(r, r, r));
}

// The two overloads are chosen by box type, so splitBBox needs only one body for static and moving
// hair.
void setSplitCoordinate(int axis, float value, StaticBox& lower, StaticBox& upper) {
    closeSplit(axis, value, lower, upper);
}

void setSplitCoordinate(int code, float value, MovingBox& lower, MovingBox& upper) {
    closeMovingSplit(code, value, lower, upper);
}

}  // namespace

template <int Moving>
MayaHairPrimitive<Moving>::MayaHairPrimitive(MayaHairInstance* instance, int sampleIndex)
    : instance(instance), sampleIndex(sampleIndex), sideTables(&instance->plugin->sideTables) {
    GeomMayaHairPlugin* plugin = instance->plugin;
    keyframe = plugin->getKeyframe(instance->sampleTimes[sampleIndex]);
    if (Moving) {
        const int n = instance->sampleCount;
        nextKeyframe = plugin->getKeyframe(instance->sampleTimes[sampleIndex + 1]);
        // Sample positions are spread evenly over 0 to 1: with three samples, index 1 covers 0.5
        // to 1. A moving primitive needs a sample after its own, so n is at least 2 and the
        // divisor is not zero.
        t0 = float(sampleIndex) / float(n - 1);
        t1 = float(sampleIndex + 1) / float(n - 1);
        // Different strands at the two ends: the interval keeps its shape (the transforms still move).
        if (!sameTopology(keyframe, nextKeyframe)) nextKeyframe = keyframe;
    }
    computeBounds();
    shadeData = new MayaHairShadeData<Moving>(instance, this);
    // The shade instance receives the addresses of the data pointers, not the pointers themselves,
    // because positionVelocities is filled only in generateChildren and released again in
    // freeChildren.
    shadeInstance = new MayaHairShadeInstance<Moving>(&keyframe.strandOffsets.data, &positionVelocities.data,
                                                      sampleIndex, instance, shadeData);
}

template <int Moving>
MayaHairPrimitive<Moving>::~MayaHairPrimitive() {
    strands.forEach([](Strand& s) { s.segments.clear(); });
    strands.clear();
    delete shadeData;
    delete shadeInstance;
}

// Computed once, before the primitive is registered: tree builds read it from several threads.
template <int Moving>
void MayaHairPrimitive<Moving>::computeBounds() {
    const TraceTransform& first = instance->sampleTransforms[sampleIndex];
    const int count = keyframe.hairVertices.count;
    if constexpr (Moving == 0) {
        bounds.makeEmpty();
        for (int i = 0; i < count; ++i)
            addRadius(bounds, transformPoint(first, keyframe.hairVertices[i]), keyframe.widths[i]);
        return;
    } else {
    MovingBox& box = bounds;
    makeEmpty(box);
    box.t0 = t0;
    box.t1 = t1;
    const TraceTransform& second = instance->sampleTransforms[sampleIndex + 1];
    const float span = t1 - t0;
    for (int i = 0; i < count; ++i) {
        const Vector p0 = transformPoint(first, keyframe.hairVertices[i]);
        const Vector p1 = transformPoint(second, nextKeyframe.hairVertices[i]);
        // Each vertex moves on the line b + w * t through both samples. With t0 = 0.5, t1 = 1, p0
        // = 2 and p1 = 3, w is 2 and b is 1, which gives 2 and 3 at the two ends.
        const Vector w = (p1 - p0) / span;
        const Vector b = p0 - w * t0;
        const float r0 = keyframe.widths[i], r1 = nextKeyframe.widths[i];
        const float rate = (r1 - r0) / span;
        // The radius is extended to time 0 in the same way and may be negative there: growing from
        // 0 to 1 over 0.5 to 1 gives a rate of 2 and a start of -1. As t is not negative, the
        // position box plus t times the velocity box still encloses every vertex with its radius.
        addRadius(box.position, b, r0 - rate * t0);
        addRadius(box.velocity, w, rate);
    }
    }
}

template <int Moving>
void MayaHairPrimitive<Moving>::splitBBox(int code, float value, Box& lower, Box& upper) {
    lower = bounds;
    upper = bounds;
    setSplitCoordinate(code, value, lower, upper);
}

template <int Moving>
int MayaHairPrimitive<Moving>::getNumKnots(int strandId) {
    // Strand ids are offset by the reserved block: if firstStrandId is 100, id 103 is strand 3.
    // Ids outside this primitive's strands give 0 knots.
    const int s = strandId - firstStrandId;
    return s >= 0 && s < keyframe.numHairVertices.count ? keyframe.numHairVertices[s] : 0;
}

template <int Moving>
void MayaHairPrimitive<Moving>::computeFrames(const MayaHairKeyframe& frame, int sample, RefArray<Vector>& P,
                                              RefArray<Vector>& U, RefArray<Vector>& V) const {
    const int count = frame.hairVertices.count;
    allocateRefArray(P, count);
    allocateRefArray(U, count);
    allocateRefArray(V, count);
    const TraceTransform& t = instance->sampleTransforms[sample];
    for (int i = 0; i < count; ++i) P.data[i] = transformPoint(t, frame.hairVertices[i]);
    for (int s = 0; s < frame.numHairVertices.count; ++s) {
        const int n = frame.numHairVertices[s];
        const Vector* p = P.data + frame.strandOffsets[s];
        for (int j = 0; j < n; ++j) {
            Vector tangent = fixedTangent;
            // Inner vertices take the direction between their two neighbours, so adjoining
            // segments share one cross-section; the ends use their only segment. A single vertex
            // keeps the fixed tangent.
            if (n > 1) tangent = j == 0 ? p[1] - p[0] : (j == n - 1 ? p[n - 1] - p[n - 2] : p[j + 1] - p[j - 1]);
            const float length = tangent.length();
            // Repeated positions give a length near zero, and dividing by it would spoil the
            // basis, so the fixed tangent steps in.
            tangent = length > 1e-12f ? tangent / length : fixedTangent;
            Vector u, v;
            makeOrthonormalBasis(tangent, u, v);
            const int i = frame.strandOffsets[s] + j;
            U.data[i] = u * frame.widths[i];
            V.data[i] = v * frame.widths[i];
        }
    }
}

template <int Moving>
int MayaHairPrimitive<Moving>::memoryFigure() const {
    // Moving hair keeps six vector tables instead of three, hence the doubled figure. The result
    // depends on the strand count and the keyframe, not on the tables, so it is the same before
    // and after they are released.
    const int perVertex = Moving ? 72 : 36;
    return strandCount * int(sizeof(typename SubPrimitiveList<Strand>::Node)) + perVertex * keyframe.usedVertexCount();
}

template <int Moving>
int MayaHairPrimitive<Moving>::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    strandCount = keyframe.numHairVertices.count;
    // Ids are reserved on the first expansion only; expanding again after freeChildren gives every
    // strand the same id as before.
    if (firstStrandId == -1) firstStrandId = raycaster->reserveIds(strandCount);
    computeFrames(keyframe, sampleIndex, positions, uAxes, vAxes);
    if (Moving) {
        // The velocity tables first hold the frames at the end of the interval; the loop below
        // turns them into velocities in place.
        computeFrames(nextKeyframe, sampleIndex + 1, positionVelocities, uAxisVelocities, vAxisVelocities);
        const float span = t1 - t0;
        RefArray<Vector>* base[3] = {&positions, &uAxes, &vAxes};
        RefArray<Vector>* rate[3] = {&positionVelocities, &uAxisVelocities, &vAxisVelocities};
        for (int q = 0; q < 3; ++q)
            for (int i = 0; i < base[q]->count; ++i) {
                const Vector x0 = base[q]->data[i];
                // Both ends must be read before either table is overwritten. A value going from 4
                // to 5 over 0.5 to 1 becomes velocity 2 and base 3.
                const Vector velocity = (rate[q]->data[i] - x0) / span;
                rate[q]->data[i] = velocity;
                base[q]->data[i] = x0 - velocity * t0;
            }
    }
    for (int s = 0; s < strandCount; ++s) {
        Strand* strand = strands.push();
        strand->owner = this;
        strand->primitiveId = uint32_t(firstStrandId + s);
        strand->generator = this;
        const int o = keyframe.strandOffsets[s];
        // Strands borrow slices of the shared tables, so the tables must stay allocated and
        // unmoved for as long as the strands exist.
        strand->positions = positions.data + o;
        strand->uAxes = uAxes.data + o;
        strand->vAxes = vAxes.data + o;
        if constexpr (Moving != 0) {
            strand->t0 = t0;
            strand->t1 = t1;
            strand->positionVelocities = positionVelocities.data + o;
            strand->uAxisVelocities = uAxisVelocities.data + o;
            strand->vAxisVelocities = vAxisVelocities.data + o;
        }
    }
    strands.forEach([&](Strand& s) { raycaster->addPrimitive(threadIndex, &s, this, int(s.primitiveId)); });
    return memoryFigure();
}

template <int Moving>
int MayaHairPrimitive<Moving>::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    // Teardown runs from user to owner: the raycaster lets go of the strands, then segments and
    // strands are cleared, and only then are the tables they point into released.
    strands.forEach([&](Strand& s) { raycaster->releasePrimitive(threadIndex, &s); });
    strands.forEach([](Strand& s) { s.segments.clear(); });
    strands.clear();
    // strandCount is kept when the list is cleared, so this equals the figure generateChildren
    // returned.
    const int bytes = memoryFigure();
    releaseTables();
    return bytes;
}

template <int Moving>
void MayaHairPrimitive<Moving>::releaseTables() {
    for (RefArray<Vector>* t : {&positions, &uAxes, &vAxes, &positionVelocities, &uAxisVelocities, &vAxisVelocities})
        t->release();
}

template <int Moving>
PluginBase* MayaHairPrimitive<Moving>::getShadeData() {
    return shadeData ? shadeData->asShadeable() : nullptr;
}

template <int Moving>
PluginBase* MayaHairPrimitive<Moving>::getShadeInstance() {
    return shadeInstance ? shadeInstance->asShadeInstance() : nullptr;
}

template <int Moving>
QuilShadeData* MayaHairPrimitive<Moving>::getSurfaceShadeData() {
    return shadeData ? shadeData->asQuilShadeData() : nullptr;
}

template <int Moving>
void MayaHairPrimitive<Moving>::fillRecord(const RayRecord& ray, IntersectionData& record,
                                           bool singlePrecisionPoint) {
    Segment* segment = static_cast<Segment*>(const_cast<void*>(ray.hitPrimitive));
    fillHairHitRecord(ray, record, segment, getShadeData(), getSurfaceShadeData(), getShadeInstance(), singlePrecisionPoint);
    record.faceIndex = segment->segmentIndex();
    // Stores the strand number within this primitive, not the global id, since locate uses it to
    // index the keyframe lists: id 103 with first id 100 gives 3.
    setHitUserWord(record, int(segment->strand().primitiveId) - firstStrandId);
    record.bary[0] = segment->closestParameter(ray);
    record.bary[1] = record.bary[2] = 0.0f;
    // No mesh triangle lies behind a hair hit, so the corner and edges get default values instead
    // of keeping old ones.
    record.p0 = record.edge1 = record.edge2 = Vector();
}

template <int Moving>
void MayaHairPrimitive<Moving>::setupHit(const RayRecord& ray, IntersectionData& record) {
    fillRecord(ray, record, false);
}

// Lane by lane, each with its own time (moving hair included).
template <int Moving>
void MayaHairPrimitive<Moving>::setupHitBundle(const QUtils::RayBundle& rays, QUtils::HitBundle& hits,
                                    const uint8_t* rayIndices, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        const int lane = rayIndices[i];
        fillRecord(QUtils::bundleRay(rays, hits, lane), hits.info[lane], true);
    }
}

// The template bodies are defined here and the header declares both instantiations extern, so
// these lines provide the code other sources link to.
template class MayaHairPrimitive<0>;
template class MayaHairPrimitive<1>;
