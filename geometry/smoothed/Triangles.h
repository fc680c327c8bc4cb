// The flat triangles that smoothed and tessellated surfaces end in: pooled, final primitives
// that the core intersects directly. A static triangle holds three object-space vertices; a
// moving one holds base points and velocities (vertex i at time t is base[i] + velocity[i] * t)
// and exists for tStart <= t < tEnd.
//
// The hit test has no epsilon: points on edges and corners hit, both sides hit, and a hit
// exactly at a bound or at the current hit distance does not count.
#pragma once

#include <cstdint>

#include "geometry/displaced/BlockPool.h"
#include "qutils/DynamicPrimitive.h"

namespace QUtils {

constexpr int kStaticTriangleType = 0x300;
constexpr int kMovingTriangleType = 0x500;

class StaticTriangle final : public StaticBunchPrimitive {
public:
    StaticTriangle() {}
    ~StaticTriangle() {}

    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    int getPrimitiveType() override { return kStaticTriangleType; }
    int getSurfaceFlag() override { return 1; }
    int intersect(RayRecord& ray) override;
    void getBBox(StaticBox& out) override;
    void splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) override;
    int intersectBundle(const RayBundle& rays, HitBundle& hits, const double* tMinByRay,
                        const double* tMaxByPosition, const uint8_t* rayIndices, unsigned count) override;

    Vector geometricNormal() const;

    Vector p[3];
};

class MovingTriangle final : public DynamicPrimitive<MovingBox> {
public:
    MovingTriangle() {}
    ~MovingTriangle() {}

    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    int getPrimitiveType() override { return kMovingTriangleType; }
    int getSurfaceFlag() override { return 1; }
    int intersect(RayRecord& ray) override;
    void getBBox(MovingBox& out) override;
    // code bits 0-1: the axis; bit 2 set: split the velocities, clear: the base points.
    void splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) override;

    Vector vertexAt(int i, float time) const { return velocity[i] * time + base[i]; }
    Vector* normalAt(Vector* out, float time) const;

    float tStart = 0.0f, tEnd = 0.0f;
    Vector base[3];
    Vector velocity[3];
};

// The triangles of one face, newest first, from the library's pools.
typedef SubPrimitiveList<StaticTriangle> StaticTriangleList;
typedef SubPrimitiveList<MovingTriangle> MovingTriangleList;

// A triangle from the pool, pushed at the head of list; the caller writes its vertices.
StaticTriangle* createStaticTriangle(StaticTriangleList& list, GeometryGenerator* owner, uint32_t primitiveId);
MovingTriangle* createMovingTriangle(MovingTriangleList& list, GeometryGenerator* owner, uint32_t primitiveId);

// p0 are the vertices at tStart, p1 at tEnd. Equal times give zero velocities (the triangle
// stands still at p0).
void setupMotion(MovingTriangle& triangle, const Vector p0[3], const Vector p1[3], float tStart, float tEnd);

// The counted size of a pooled triangle (without its list link).
constexpr int kStaticTriangleSize = int(sizeof(StaticTriangle));
constexpr int kMovingTriangleSize = int(sizeof(MovingTriangle));

}  // namespace QUtils
