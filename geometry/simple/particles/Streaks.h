// Streak leaves of particle systems: a flat ribbon that trails behind a moving particle, from
// its start point along its axis for its length and its half width to either side, in the plane
// through the axis that faces the camera as closely as possible. Static or moving linearly
// between the two ends of a motion interval; a hit reports its position along the ribbon (0 at
// the start point, 1 at the far end) in the ray's hit parameter. Pooled and immutable after
// set-up like the disks (Disks.h).
#pragma once

#include <cstdint>

#include "geometry/displaced/BlockPool.h"
#include "qutils/DynamicPrimitive.h"

namespace QUtils {

constexpr int kStaticStreakType = 0x702;
constexpr int kMovingStreakType = 0x802;

// One end of a streak: side S, axis A, start point P, normal N, length L, half width H.
struct StreakShape {
    Vector side, axis, start, normal;
    float length = 0.0f, halfWidth = 0.0f;

    // From the start point P, the direction V the ribbon extends in, its length L, the vector W
    // towards the camera and the half width H. |V|^2 below 1e-12 makes a shape that is never
    // hit (all zero).
    void setup(const Vector& P, const Vector& V, float L, const Vector& W, float H);
    // The four corners of the ribbon.
    void corners(Vector out[4]) const;
};

class StaticStreak final : public DynamicPrimitive<StaticBox> {
public:
    StaticStreak() {}
    ~StaticStreak() {}

    void setup(const Vector& P, const Vector& V, float L, const Vector& W, float H);

    Vector* getGeomNormalBundle(Vector* out, const RayBundle&, const HitBundle&, uint8_t) override {
        *out = shape.normal;
        return out;
    }
    Vector* getGeomNormal(Vector* out, const RayHit&) override {
        *out = shape.normal;
        return out;
    }
    int intersect(RayRecord& ray) override;
    int getPrimitiveType() override { return kStaticStreakType; }
    void getBBox(StaticBox& out) override;
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) override;

    StreakShape shape;
    float d = 0.0f;  // plane offset -(P . N)
};

class MovingStreak final : public DynamicPrimitive<MovingBox> {
public:
    MovingStreak() {}
    ~MovingStreak() {}

    void setup(const Vector& P0, const Vector& P1, const Vector& V0, const Vector& V1, float L0, float L1,
               const Vector& W0, const Vector& W1, float H0, float H1, float t0, float t1);

    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override {
        return getGeomNormal(out, bundleRay(rays, hits, rayIndex));
    }
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    int intersect(RayRecord& ray) override;
    int getPrimitiveType() override { return kMovingStreakType; }
    // Time-0 box and rate box of the four corners.
    void getBBox(MovingBox& out) override;
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) override;

    float t0 = 0.0f, t1 = 0.0f;
    StreakShape end0, end1;
};

typedef SubPrimitiveList<StaticStreak> StaticStreakList;
typedef SubPrimitiveList<MovingStreak> MovingStreakList;

}  // namespace QUtils
