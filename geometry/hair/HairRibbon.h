// A hair segment as rays see it: a flat ribbon through the segment's axis that turns its face to
// the ray and is as wide as the hair at each end, with the shading normal of a round hair.
//
// The vertex frames: P the position, U and V two vectors perpendicular to the tangent and to
// each other, each as long as the vertex radius. The side vector S of an end lies in the ribbon,
// perpendicular to the axis and the ray, as long as the radius; the ribbon's corners are
// P[0] + S[0], P[1] + S[1], P[1] - S[1], P[0] - S[0].
#pragma once

#include <cstdint>

#include "qutils/Types.h"

namespace QUtils {

struct SegmentEnds {
    Vector P[2], U[2], V[2];
};

// What the static hit test reads of a segment, in one 64-byte record: the end positions and the
// parts of each end's side vector that do not depend on the ray, T = U x V, r^2 and r (as
// sideVector computes them, so that the test's answers are the same to the bit).
struct PackedEnds {
    Vector P[2];
    Vector T[2];
    float r2[2];
    float r[2];
};
static_assert(sizeof(PackedEnds) == 64, "one cache line");

struct RibbonHit {
    double distance;
    float across;  // -1 on the P - S edge, 0 on the axis, +1 on the P + S edge
    float along;   // 0 at the first vertex, 1 at the second
};

namespace ribbon {

// Squared radius of a vertex frame: (|U|^2 + |V|^2) / 2.
float radiusSqr(const Vector& U, const Vector& V);
// S of one end for ray direction d (zero when U x V is parallel to d).
Vector sideVector(const Vector& U, const Vector& V, const Vector& d);
// The side vectors of both ends; the second is the first again when the second end has no
// radius.
void sideVectors(const SegmentEnds& e, const Vector& d, Vector S[2]);

// The ribbon test. quadTest: the moving form (one sign over the four edges) instead of the two
// triangles. A hit lies strictly between tA and tB (either order) and strictly before best.
bool intersect(const SegmentEnds& e, const TracePoint& origin, const Vector& d, double tA, double tB, double best,
               bool quadTest, RibbonHit& hit);

PackedEnds pack(const SegmentEnds& e);
// The two-triangle test on packed ends: the same answers as intersect(e, ..., false, hit) on the
// ends they were packed from. Rays that pass the segment's axis further than its radius (with
// a margin for rounding) are turned away before the side vectors are made.
bool intersect(const PackedEnds& e, const TracePoint& origin, const Vector& d, double tA, double tB, double best,
               RibbonHit& hit);

// What the first check of the packed test reads of four segments, lane by lane: the axes and
// the larger end radii.
struct alignas(16) AxisKeys {
    static constexpr unsigned lanes = 4;
    float x0[lanes], y0[lanes], z0[lanes], x1[lanes], y1[lanes], z1[lanes], largerRadius[lanes], unused[lanes];
};
void setAxisKey(AxisKeys& group, unsigned lane, const PackedEnds& e);
// Bit i set for each of the first count keys of the groups (count at most 64) whose segment the
// packed test may hit: the test turns away every ray whose bit is clear.
uint64_t nearAxisMask(const AxisKeys* groups, unsigned count, const TracePoint& origin, const Vector& d);

// The packed test for a ray whose line nearAxisMask let through for e's key: its answers,
// without that first check again.
bool intersectNearAxis(const PackedEnds& e, const TracePoint& origin, const Vector& d, double tA, double tB, double best,
                       RibbonHit& hit);

// D x (D x d): the ribbon plane's normal facing back against the ray, not normalised.
Vector planeNormal(const SegmentEnds& e, const Vector& d);
// The normal of a round hair at (across, along); flat: the facing normal alone.
Vector shadingNormal(const SegmentEnds& e, const Vector& d, float across, float along, bool flat);
// Parameter along the axis of the point closest to the ray; 0 when they are nearly parallel.
// Not clamped to [0, 1].
float closestParameter(const SegmentEnds& e, const TracePoint& origin, const Vector& d);

}  // namespace ribbon

}  // namespace QUtils
