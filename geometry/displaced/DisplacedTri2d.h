// 2D displaced faces: one primitive per mesh face whose surface is the height field of the
// instance's DisplacementMap2d laid onto the face through its UVs (a point with weights w moves
// along the interpolated, unnormalised normal by the map's height at the interpolated UV).
// Rays are clipped to the shell that bounds the face's heights, walked through the map's
// min/max tree and tested against the two planar triangles of each grid cell. Never
// subdivided; no per-ray state; nothing allocated while tracing.
//
// The hit record: hitPrimitive the face, hitBary the face weights, hitData the cell (fx and fy
// as float bits, column, row, upper triangle), hitID the leaf (a ray whose skipID is that leaf
// does not hit it again).
#pragma once

#include <cstdint>

#include "geometry/displaced/DisplacementMap2d.h"
#include "qutils/DynamicPrimitive.h"

namespace QUtils {

// True when the UV mapping of the face (positions p, UVs u and v) is mirrored: (e1 x e2) .
// (dP/du x dP/dv) < 0.
bool isUVMirrored(const Vector p[3], const float u[3], const float v[3]);

class StaticDisplacedTri2d : public DynamicPrimitive<StaticBox> {
public:
    // Scales UVs and derivatives to cell units and finds the start node and height bounds; the
    // vertex data and the map must be set. A face with a non-finite UV gets an empty range
    // (never hit).
    void initBounds();

    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    Vector* getNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getNormal(Vector* out, const RayHit& ray) override;
    int intersect(RayRecord& ray) override;
    void getBBox(StaticBox& out) override;
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) override;

    // Shell corners: P_i + hmin N_i (0-2), P_i + hmax N_i (3-5).
    void shellCorners(Vector c[6]) const;
    // Geometric and shading normal of a hit record (negated when mirrored).
    Vector geometricNormal(const RayRecord& hit) const;
    Vector shadingNormal(const RayRecord& hit) const;
    // Writes a map hit into the ray's hit section.
    void storeHit(RayRecord& ray, const MapCellHit& hit, const void* primitive) const;

    GenericPrimitive* parent = nullptr;
    int primitiveID = 0;
    Vector p[3];
    Vector n[3];
    float u[3] = {0.0f, 0.0f, 0.0f};
    float v[3] = {0.0f, 0.0f, 0.0f};
    Vector dPdu[3], dPdv[3];
    float hmin = 0.0f, hmax = 0.0f;
    const DisplacementMapNode* startNode = nullptr;
    int16_t startRect[4] = {0, 0, 0, 0};
    const DisplacementMap2d* map = nullptr;
    int mirrored = 0;

    ~StaticDisplacedTri2d() {}
};

// A face of a motion-blurred mesh: positions and normals move linearly; every query works on a
// static snapshot at its time. The motion interval [t0, t1] is closed.
class MovingDisplacedTri2d : public DynamicPrimitive<MovingBox> {
public:
    // Positions and normals at t0 (p0, n0) and t1 (p1, n1); UVs and derivatives in mesh units.
    void init(const Vector p0[3], const Vector p1[3], const Vector n0[3], const Vector n1[3], float start,
              float end);
    // The face at time t: positions and normals base + t velocity, the rest copied.
    void snapshot(float t, StaticDisplacedTri2d& out) const;

    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    Vector* getNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getNormal(Vector* out, const RayHit& ray) override;
    int intersect(RayRecord& ray) override;
    void getBBox(MovingBox& out) override;
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) override;

    // The static record (UVs, derivatives, height bounds, start node, map, mirror flag); its
    // positions and normals are unused.
    StaticDisplacedTri2d shared;
    Vector basePos[3], velPos[3];
    Vector baseNormal[3], velNormal[3];
    float t0 = 0.0f, t1 = 0.0f;

    ~MovingDisplacedTri2d() {}

private:
    Vector shadingNormalAt(const RayRecord& hit, float t) const;
};

}  // namespace QUtils
