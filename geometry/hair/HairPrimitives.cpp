/*
 * Cuts each hair strand into one segment per pair of neighbouring knots and tests rays against the
 * segments, for still hairs and for hairs whose knots move linearly. A strand's generateChildren
 * sets a segment's owner and ID, then has it copy its two ends, and the ray tests work on that
 * copy. Bounds, splits and normals go back to the knot arrays the strand points to, so these must
 * stay valid as long as the segments are in use. A hit leaves its position across and along the
 * segment in the ray, and the shading normal is computed from those two numbers later.
 */
#include "geometry/hair/HairPrimitives.h"

#include <algorithm>
#include <new>

#include "geometry/hair/HairSplit.h"

namespace QUtils {

namespace {

// The four long edges of a segment's prism: sign pairs of U and V.
constexpr float prismSigns[4][2] = {{1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}};

// One corner of the prism's cross-section at a knot. It also serves for rates: the corner is
// linear in P, U and V, so the same signs applied to their rates give the corner's own rate.
Vector prismPoint(const Vector& P, const Vector& U, const Vector& V, float su, float sv) {
    return P + U * su + V * sv;
}

Vector laneDirection(const RayBundle& rays, int slot) { return Vector(rays.dirX[slot], rays.dirY[slot], rays.dirZ[slot]); }

TracePoint laneOrigin(const RayBundle& rays, int slot) {
    return TracePoint(rays.originX[slot], rays.originY[slot], rays.originZ[slot]);
}

// Overwrites the ray's current hit without comparing distances, so call it only after a test has
// accepted the hit. getNormal reads hitBary[0] as across and hitBary[1] as along, so this order
// must stay.
void writeHit(RayRecord& ray, const RibbonHit& hit, const void* primitive, uint32_t id) {
    ray.hitDistance = hit.distance;
    ray.hitPrimitive = primitive;
    ray.hitBary[0] = hit.across;
    ray.hitBary[1] = hit.along;
    ray.hitBary[2] = 0.0f;
    ray.hitID = id;
}

// The static test on a segment's packed frames and ID (the segment's own test and the record
// a tree's leaf keeps of it).
struct InlineSegment {
    // A copy of the segment's frames, which lets a leaf test rays without reading the segment or
    // its strand.
    PackedEnds frames;
    uint32_t id;
};
static_assert(sizeof(InlineSegment) <= StaticBunchPrimitive::inlineHitBytes, "fits a leaf record");

// Leaves the ray as it was and returns 0 on a miss or when the ray is to skip this ID; otherwise
// it records the hit and returns 2. The primitive pointer is only stored, not followed.
int intersectPacked(const PackedEnds& frames, uint32_t id, const void* primitive, RayRecord& ray) {
    if (id == ray.skipID) return 0;
    RibbonHit hit;
    if (!ribbon::intersect(frames, ray.origin, ray.dir, ray.tmin, ray.tmax, ray.hitDistance, hit)) return 0;
    writeHit(ray, hit, primitive, id);
    return 2;
}

int intersectInline(const void* record, DynamicPrimitive<StaticBox>* segment, RayRecord& ray) {
    const InlineSegment& s = *static_cast<const InlineSegment*>(record);
    return intersectPacked(s.frames, s.id, segment, ray);
}

// The same for a ray that the segment's axis key let through.
int intersectInlineNearAxis(const void* record, DynamicPrimitive<StaticBox>* segment, RayRecord& ray) {
    const InlineSegment& s = *static_cast<const InlineSegment*>(record);
    if (s.id == ray.skipID) return 0;
    RibbonHit hit;
    if (!ribbon::intersectNearAxis(s.frames, ray.origin, ray.dir, ray.tmin, ray.tmax, ray.hitDistance, hit)) return 0;
    writeHit(ray, hit, segment, s.id);
    return 2;
}

// The keys must match in size exactly, not just fit, because nearAxisKeys reads the leaf's bytes
// as AxisKeys objects.
static_assert(sizeof(ribbon::AxisKeys) == StaticBunchPrimitive::inlineKeyLanes * StaticBunchPrimitive::inlineKeyBytes &&
                  ribbon::AxisKeys::lanes == StaticBunchPrimitive::inlineKeyLanes,
              "a leaf's group of keys");

uint64_t nearAxisKeys(const void* groups, unsigned count, const RayHit& ray) {
    return ribbon::nearAxisMask(static_cast<const ribbon::AxisKeys*>(groups), count, ray.origin, ray.dir);
}

// Maps x within segment k of a strand with n knots to a fraction of the whole strand, counting
// knots and not length. For k = 2, n = 5 and x = 0.5 it is 0.5 * 0.5 + 0.75 * 0.5 = 0.625. Segment
// k at x = 1 and segment k + 1 at x = 0 agree, so there is no jump at a knot. n must be at least
// 2, which holds for any strand that has segments.
float strandFraction(int k, int n, float x) {
    const float last = float(n - 1);
    return (float(k) / last) * (1.0f - x) + (float(k + 1) / last) * x;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Static segment

StaticHairStrand& StaticHairSegmentLine::strand() const { return *static_cast<StaticHairStrand*>(owner); }

// Works because a strand numbers its segments consecutively: with firstSegmentId 100, ID 103 is
// segment 3, between knots 3 and 4.
int StaticHairSegmentLine::segmentIndex() const { return int(primitiveId) - strand().firstSegmentId; }

// Reads knots k and k + 1 from the strand. The second stays in range because n knots make only n -
// 1 segments.
SegmentEnds StaticHairSegmentLine::ends() const {
    const StaticHairStrand& s = strand();
    const int k = segmentIndex();
    SegmentEnds e;
    for (int i = 0; i < 2; ++i) {
        e.P[i] = s.positions[k + i];
        e.U[i] = s.uAxes[k + i];
        e.V[i] = s.vAxes[k + i];
    }
    return e;
}

// Needs owner and primitiveId to be set, as ends() finds the knots through them. If the strand's
// knots changed later, the ray tests would go on using the old frames until this ran again.
void StaticHairSegmentLine::captureEnds() { frames = ribbon::pack(ends()); }

Vector* StaticHairSegmentLine::getGeomNormal(Vector* out, const RayHit& ray) {
    *out = ribbon::planeNormal(ends(), ray.dir);
    return out;
}

// Turns one ray of the bundle into a single hit and reuses the single-ray method, so both give
// normals by the same formula.
Vector* StaticHairSegmentLine::getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) {
    return getGeomNormal(out, bundleRay(rays, hits, rayIndex));
}

// The ray must carry the hitBary values of a hit on this very segment. The flat or smooth choice
// is asked of the generator at each call.
Vector* StaticHairSegmentLine::getNormal(Vector* normal, const RayHit& ray) {
    *normal = ribbon::shadingNormal(ends(), ray.dir, ray.hitBary[0], ray.hitBary[1],
                                    strand().generator->useFlatNormals() != 0);
    return normal;
}

Vector* StaticHairSegmentLine::getNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) {
    return getNormal(out, bundleRay(rays, hits, rayIndex));
}

int StaticHairSegmentLine::intersect(RayRecord& ray) { return intersectPacked(frames, primitiveId, this, ray); }

StaticBunchPrimitive::InlineHitTest StaticHairSegmentLine::packInlineHit(void* record) {
    // Builds the record in memory the caller provides. It is a snapshot, so captureEnds must have
    // run before.
    new (record) InlineSegment{frames, primitiveId};
    return &intersectInline;
}

// Stores this segment's key in one lane of a group shared with other segments and returns the
// filter that tests whole groups. The caller's test is replaced by the near-axis one, which is
// meant only for rays the filter let through; use the two together.
StaticBunchPrimitive::InlineHitFilter StaticHairSegmentLine::packInlineKey(void* group, unsigned lane,
                                                                          InlineHitTest& checkedTest) {
    ribbon::setAxisKey(*static_cast<ribbon::AxisKeys*>(group), lane, frames);
    checkedTest = &intersectInlineNearAxis;
    return &nearAxisKeys;
}

// Tests the listed rays one after another and keeps each hit in its ray's slot. Returns 1 if at
// least one ray hit, else 0.
int StaticHairSegmentLine::intersectBundle(const RayBundle& rays, HitBundle& hits, const double* tMinByRay,
                                           const double* tMaxByPosition, const uint8_t* rayIndices, unsigned count) {
    const uint32_t id = primitiveId;
    const PackedEnds& e = frames;
    int any = 0;
    for (unsigned i = 0; i < count; ++i) {
        // j is the ray's slot in the bundle and i its place in the list. The minimum distance goes
        // by slot but the maximum by place: with rayIndices {4, 7}, the second ray uses
        // tMinByRay[7] and tMaxByPosition[1].
        const int j = rayIndices[i];
        if (rays.skipID[j] == id) continue;
        RibbonHit hit;
        if (!ribbon::intersect(e, laneOrigin(rays, j), laneDirection(rays, j), tMinByRay[j], tMaxByPosition[i],
                               hits.distance[j], hit))
            continue;
        hits.distance[j] = hit.distance;
        hits.hit[j] = 1;
        hits.primitive[j] = this;
        hits.hitID[j] = id;
        hits.bary0[j] = hit.across;
        hits.bary1[j] = hit.along;
        hits.bary2[j] = 0.0f;
        any = 1;
    }
    return any;
}

// Adds the four corners at each end. The segment runs straight between its ends, so a box around
// these eight points holds everything between them.
void StaticHairSegmentLine::getBBox(StaticBox& out) {
    const SegmentEnds e = ends();
    StaticBox box;
    for (int i = 0; i < 2; ++i)
        for (const auto& s : prismSigns) box.add(prismPoint(e.P[i], e.U[i], e.V[i], s[0], s[1]));
    out = box;
}

void StaticHairSegmentLine::splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) {
    const SegmentEnds e = ends();
    lower.makeEmpty();
    upper.makeEmpty();
    // Each long edge joins the corners with the same signs at both ends; mixing signs would clip
    // lines that are not edges of the prism.
    for (const auto& s : prismSigns)
        clipEdge(prismPoint(e.P[0], e.U[0], e.V[0], s[0], s[1]), prismPoint(e.P[1], e.U[1], e.V[1], s[0], s[1]), axis,
                 value, lower, upper);
    closeSplit(axis, value, lower, upper);
}

float StaticHairSegmentLine::closestParameter(const RayRecord& ray) const {
    return ribbon::closestParameter(ends(), ray.origin, ray.dir);
}

float StaticHairSegmentLine::closestParameterBundle(const RayBundle& rays, int slot) const {
    return ribbon::closestParameter(ends(), laneOrigin(rays, slot), laneDirection(rays, slot));
}

float StaticHairSegmentLine::strandParameter(float x) const {
    return strandFraction(segmentIndex(), strand().numKnots(), x);
}

// The point on the centre line, without the width; x = 0 and x = 1 give the two knots themselves.
Vector StaticHairSegmentLine::pointAt(float x) const {
    const SegmentEnds e = ends();
    return e.P[0] * (1.0f - x) + e.P[1] * x;
}

// ---------------------------------------------------------------------------------------------
// Moving segment

MovingHairStrand& MovingHairSegmentLine::strand() const { return *static_cast<MovingHairStrand*>(owner); }

int MovingHairSegmentLine::segmentIndex() const { return int(primitiveId) - strand().firstSegmentId; }

// Copies base values, rates and the interval, so that a ray test does not have to visit the
// strand. Like the static version it needs owner and primitiveId first.
void MovingHairSegmentLine::captureEnds() {
    const MovingHairStrand& s = strand();
    const int k = segmentIndex();
    t0 = s.t0;
    t1 = s.t1;
    for (int i = 0; i < 2; ++i) {
        base.P[i] = s.positions[k + i];
        base.U[i] = s.uAxes[k + i];
        base.V[i] = s.vAxes[k + i];
        rate.P[i] = s.positionVelocities[k + i];
        rate.U[i] = s.uAxisVelocities[k + i];
        rate.V[i] = s.vAxisVelocities[k + i];
    }
}

// The base values belong to time 0, so the time is multiplied in directly, without subtracting t0.
// Uses the segment's own copy and serves the ray test.
SegmentEnds MovingHairSegmentLine::packedEndsAt(float time) const {
    SegmentEnds e;
    for (int i = 0; i < 2; ++i) {
        e.P[i] = base.P[i] + rate.P[i] * time;
        e.U[i] = base.U[i] + rate.U[i] * time;
        e.V[i] = base.V[i] + rate.V[i] * time;
    }
    return e;
}

// Computes the same ends from the strand's arrays, for normals and parameters, which are needed
// less often than ray tests.
SegmentEnds MovingHairSegmentLine::endsAt(float time) const {
    const MovingHairStrand& s = strand();
    const int k = segmentIndex();
    SegmentEnds e;
    for (int i = 0; i < 2; ++i) {
        e.P[i] = s.positions[k + i] + s.positionVelocities[k + i] * time;
        e.U[i] = s.uAxes[k + i] + s.uAxisVelocities[k + i] * time;
        e.V[i] = s.vAxes[k + i] + s.vAxisVelocities[k + i] * time;
    }
    return e;
}

Vector* MovingHairSegmentLine::getGeomNormal(Vector* out, const RayHit& ray) {
    *out = ribbon::planeNormal(endsAt(ray.time), ray.dir);
    return out;
}

Vector* MovingHairSegmentLine::getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) {
    return getGeomNormal(out, bundleRay(rays, hits, rayIndex));
}

Vector* MovingHairSegmentLine::getNormal(Vector* normal, const RayHit& ray) {
    *normal = ribbon::shadingNormal(endsAt(ray.time), ray.dir, ray.hitBary[0], ray.hitBary[1],
                                    strand().generator->useFlatNormals() != 0);
    return normal;
}

Vector* MovingHairSegmentLine::getNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) {
    return getNormal(out, bundleRay(rays, hits, rayIndex));
}

int MovingHairSegmentLine::intersect(RayRecord& ray) {
    if (primitiveId == ray.skipID) return 0;
    // The product is positive only when the time lies outside the interval on either side. For 0.2
    // to 0.6, time 0.1 gives -0.1 * -0.5 = 0.05 and is turned away, 0.4 gives -0.04 and passes,
    // and the ends give 0 and pass.
    if ((ray.time - t0) * (ray.time - t1) > 0.0f) return 0;
    RibbonHit hit;
    if (!ribbon::intersect(packedEndsAt(ray.time), ray.origin, ray.dir, ray.tmin, ray.tmax, ray.hitDistance, true, hit))
        return 0;
    writeHit(ray, hit, this, primitiveId);
    return 2;
}

// Bounds the corners at time 0 and the corners' rates in two boxes. The position box moved by the
// velocity box over time t then holds the segment at t.
void MovingHairSegmentLine::getBBox(MovingBox& out) {
    const MovingHairStrand& s = strand();
    const int k = segmentIndex();
    MovingBox box;
    makeEmpty(box);
    box.t0 = s.t0;
    box.t1 = s.t1;
    for (int i = k; i <= k + 1; ++i)
        for (const auto& g : prismSigns) {
            box.position.add(prismPoint(s.positions[i], s.uAxes[i], s.vAxes[i], g[0], g[1]));
            box.velocity.add(prismPoint(s.positionVelocities[i], s.uAxisVelocities[i], s.vAxisVelocities[i], g[0], g[1]));
        }
    out = box;
}

void MovingHairSegmentLine::splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) {
    const MovingHairStrand& s = strand();
    const int k = segmentIndex();
    makeEmpty(lower);
    makeEmpty(upper);
    for (const auto& g : prismSigns) {
        // Base and velocity of one corner must use the same signs, or the clipped edge would
        // follow a path that no corner takes.
        MovingPoint end[2];
        for (int i = 0; i < 2; ++i) {
            end[i].base = prismPoint(s.positions[k + i], s.uAxes[k + i], s.vAxes[k + i], g[0], g[1]);
            end[i].velocity = prismPoint(s.positionVelocities[k + i], s.uAxisVelocities[k + i],
                                         s.vAxisVelocities[k + i], g[0], g[1]);
        }
        clipMovingEdge(end[0], end[1], code, value, s.t0, s.t1, lower, upper);
    }
    closeMovingSplit(code, value, lower, upper);
}

float MovingHairSegmentLine::closestParameter(const RayRecord& ray) const {
    return ribbon::closestParameter(endsAt(ray.time), ray.origin, ray.dir);
}

float MovingHairSegmentLine::strandParameter(float x) const {
    return strandFraction(segmentIndex(), strand().numKnots(), x);
}

Vector MovingHairSegmentLine::pointAt(float x, float time) const {
    const SegmentEnds e = endsAt(time);
    return e.P[0] * (1.0f - x) + e.P[1] * x;
}

// ---------------------------------------------------------------------------------------------
// Strands

template <class Segment, class Box>
int HairStrandBase<Segment, Box>::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    // Five knots make four segments; a strand with none or one makes no segments.
    const int n = numKnots();
    const int count = n > 1 ? n - 1 : 0;
    // The range is kept when the children are freed, so expanding the same strand again gives its
    // segments the same IDs.
    if (firstSegmentId == -1) firstSegmentId = raycaster->reserveIds(count);
    for (int i = 0; i < count; ++i) {
        Segment* segment = segments.push();
        segment->owner = this;
        segment->primitiveId = uint32_t(firstSegmentId + i);
        // Must follow the two assignments above, since it derives the segment's index from the
        // owner and the ID.
        segment->captureEnds();
    }
    segments.forEach([&](Segment& s) { raycaster->addPrimitive(threadIndex, &s, this, int(s.primitiveId)); });
    return count * int(sizeof(Segment));
}

template <class Segment, class Box>
int HairStrandBase<Segment, Box>::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    // The raycaster has to let go of the segments before clear() ends them, and the count is read
    // before clear() as well.
    segments.forEach([&](Segment& s) { raycaster->releasePrimitive(threadIndex, &s); });
    const int count = segments.count;
    segments.clear();
    return count * int(sizeof(Segment));
}

// The template's member bodies are only in this source file, so these two lines provide the code
// that other files link to.
template class HairStrandBase<StaticHairSegmentLine, StaticBox>;
template class HairStrandBase<MovingHairSegmentLine, MovingBox>;

void StaticHairStrand::getBBox(StaticBox& out) {
    StaticBox box;
    for (int k = 0, n = numKnots(); k < n; ++k) addPadded(box, positions[k], knotRadius(uAxes[k], vAxes[k]));
    out = box;
}

void StaticHairStrand::splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) {
    lower.makeEmpty();
    upper.makeEmpty();
    for (int k = 0, n = numKnots(); k + 1 < n; ++k) {
        // An edge takes one padding for its whole length, so the wider knot decides: radii 0.1 and
        // 0.3 pad all of it by 0.3.
        const float pad = std::max(knotRadius(uAxes[k], vAxes[k]), knotRadius(uAxes[k + 1], vAxes[k + 1]));
        clipPaddedEdge(positions[k], positions[k + 1], pad, axis, value, lower, upper);
    }
    closeSplit(axis, value, lower, upper);
}

// The axes change over the interval, so the radius is taken from their values, their rates and
// both times. getBBox puts only the knots' own rates into the velocity box, so any growth in width
// has to be covered by this padding.
float MovingHairStrand::knotPadding(int k) const {
    return movingKnotRadius(uAxes[k], uAxisVelocities[k], vAxes[k], vAxisVelocities[k], t0, t1);
}

void MovingHairStrand::getBBox(MovingBox& out) {
    MovingBox box;
    makeEmpty(box);
    box.t0 = t0;
    box.t1 = t1;
    for (int k = 0, n = numKnots(); k < n; ++k) {
        addPadded(box.position, positions[k], knotPadding(k));
        box.velocity.add(positionVelocities[k]);
    }
    out = box;
}

void MovingHairStrand::splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) {
    makeEmpty(lower);
    makeEmpty(upper);
    // A strand with fewer than two knots has no edge to clip, and the boxes go to closeMovingSplit
    // as they were emptied.
    for (int k = 0, n = numKnots(); k + 1 < n; ++k)
        clipPaddedMovingEdge({positions[k], positionVelocities[k]}, {positions[k + 1], positionVelocities[k + 1]},
                             std::max(knotPadding(k), knotPadding(k + 1)), code, value, t0, t1, lower, upper);
    closeMovingSplit(code, value, lower, upper);
}

}  // namespace QUtils
