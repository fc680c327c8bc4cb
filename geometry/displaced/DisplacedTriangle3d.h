// 3D displacement generated on demand. A static face (StaticDisplacedTriangle) cuts itself, in
// barycentric coordinates, into pieces whose edges are short enough (edge rates from the
// instance) and turns each piece into a grid of displaced micro-triangles
// (StaticDisplacedSubTriangle) or, where the pieces would still be far too fine after several
// levels, into a deferred StaticDisplacedTriangle over the piece, expanded only when a ray
// reaches it. A motion-blurred face (MovingDisplacedTriangle) becomes one grid whose resolution
// follows its largest edge rate. Expansion runs on the render thread that needs it.
#pragma once

#include <cstdint>

#include "geometry/displaced/DisplacementFuncs.h"
#include "geometry/displaced/DisplacementGrid.h"

namespace QUtils {

enum DisplacedTypeCode : int {
    kStaticDisplacedTriangleType = 0x1000,
    kStaticDisplacedSubTriangleType = 0x1010,
    kMovingDisplacedTriangleType = 0x1020,
};

// Grid thresholds of the split: a piece whose largest rate is at most this becomes a grid.
constexpr float kGridRateLimit = 16.0f;
// Below depth kDeferDepth + 1 pieces split on; deeper ones with a rate of kDeferRate or more
// are deferred.
constexpr int kDeferDepth = 5;
constexpr float kDeferRate = 512.0f;
// A split never goes deeper than this (a piece there becomes a grid whatever its rates); a
// four-way split reaches its grids by depth 11 (rate below 512 at depth 6, halved five times).
constexpr int kMaxSplitDepth = 16;
// Grids never have a finer resolution than this (rates are bounded only by max_subdivs); a
// capped resolution is reported once to the debug output.
constexpr int kMaxGridResolution = 256;
// Water levels at or below this have no water bits.
constexpr float kNoWaterLevel = -1e10f;

// Grid resolution for a largest edge rate: 1 up to rate 1 (and for a rate that is not a
// number), else 2 to the power ceil(log2 rate), at most kMaxGridResolution.
int gridResolutionFor(float rate);
// An edge rate as the split uses it: a non-finite rate counts as 1.
inline float saneRate(float rate) { return rate == rate && rate <= 3.0e38f && rate >= -3.0e38f ? rate : 1.0f; }

// What the split of a face calls: one piece (rates of its edges 0-1, 1-2, 2-0, barycentric
// corners in the face, 1: grid, 0: deferred) and the edge rate of a world segment.
class DisplacementSubdivCallback {
public:
    virtual void emit(const float rates[3], const Vector corners[3], int asGrid) = 0;  // 0
    virtual float edgeRate(const Vector& a, const Vector& b) = 0;                      // 1

protected:
    ~DisplacementSubdivCallback() {}
};

// The split of the piece with barycentric corners b (in the face with world corners p) at the
// given depth: four-way (corner 0, 1, 2, centre) or bisecting the longest world edge.
void splitDisplacedPiece(DisplacementSubdivCallback& cb, const Vector p[3], const Vector b[3], int depth,
                         int fourWay);

class StaticDisplacedSubTriangle;

class StaticDisplacedTriangle : public DynamicPrimitive<StaticBox> {
public:
    StaticDisplacedTriangle() = default;
    ~StaticDisplacedTriangle();

    // A face: corners and normals, the face's index in its mesh (for the displacement queries),
    // its parent and ID. The rates are not kept: the face computes its own.
    void init(StaticDisplacementFunc* func, const Vector pos[3], const Vector nrm[3], const float rates[3],
              GenericPrimitive* parent, int id, int faceIndex);

    int isGenerator() override { return 1; }
    int getPrimitiveType() override { return kStaticDisplacedTriangleType; }
    void getBBox(StaticBox& out) override;
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) override;
    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override;

    GenericPrimitive* parent = nullptr;
    int primitiveID = 0;
    int faceIndex = 0;
    int firstChildID = -1;
    Vector p[3], n[3];
    Vector bary[3] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};
    StaticDisplacementFunc* func = nullptr;
    SubPrimitiveList<StaticDisplacedSubTriangle> grids;
    SubPrimitiveList<StaticDisplacedTriangle> deferred;
    StaticDisplacedTriangle* face = this;  // the undivided face

private:
    void releaseChildren();
};

class StaticDisplacedSubTriangle : public StaticGrid {
public:
    StaticDisplacedSubTriangle() = default;
    ~StaticDisplacedSubTriangle();

    // Stores the piece and presamples its box (or takes it from the displacement range); a
    // piece without displacement range gets rates 1.
    void init(StaticDisplacementFunc* func, const float rates[3], const Vector pos[3], const Vector nrm[3],
              const Vector faceBary[3], int threadIndex, StaticDisplacedTriangle* face);

    int getPrimitiveType() override { return kStaticDisplacedSubTriangleType; }
    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    // Geometric normals: those of the hit micro-triangle.
    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;

    // The hit's micro-triangle number (hit ID - first micro-triangle ID).
    int microIndex(const RayRecord& hit) const { return int(hit.hitID) - grid.firstMicroID; }
    // Normal of the displaced surface at a hit, sampled over the given footprint; not normalised.
    Vector displacedNormal(const RayRecord& hit, float footprint, int threadIndex);
    // Bytes of the vertex data at resolution n (with or without water bits).
    static int vertexBytes(int n, bool water);

    Vector p[3], n[3], bary[3];
    float rates[3] = {1.0f, 1.0f, 1.0f};
    StaticDisplacementFunc* func = nullptr;
    StaticDisplacedTriangle* emitter = nullptr;
    StaticDisplacedTriangle* face = nullptr;

private:
    void freeVertices();
};

class MovingDisplacedTriangle : public MovingGrid {
public:
    MovingDisplacedTriangle() = default;
    ~MovingDisplacedTriangle();

    // Corners and normals at the segment's start t0 and end t1 (normalised frame times); samples
    // every grid vertex at times 0 and 1 for the box.
    void init(MovingDisplacementFunc* func, const float rates[3], const Vector p0[3], const Vector p1[3],
              const Vector n0[3], const Vector n1[3], float t0, float t1, int threadIndex, GenericPrimitive* parent,
              int id, int faceIndex);

    int getPrimitiveType() override { return kMovingDisplacedTriangleType; }
    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    // Never called by the core for these faces.
    Vector* getNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector displacedNormal(const RayRecord& hit, float footprint, int threadIndex);
    static int vertexBytes(int n, bool water);

    // Corner position and normal at time t.
    Vector cornerAt(int i, float t) const { return basePos[i] + velPos[i] * t; }
    Vector normalAt(int i, float t) const { return baseNormal[i] + velNormal[i] * t; }

    GenericPrimitive* parent = nullptr;
    int faceIndex = 0;
    MovingDisplacementFunc* func = nullptr;
    Vector basePos[3], velPos[3], baseNormal[3], velNormal[3];
    float rates[3] = {1.0f, 1.0f, 1.0f};

private:
    void freeVertices();
    char* allocation = nullptr;  // both vertex buffers, then the water bits
};

// Bytes a child reports to the core (its object, without the list link).
constexpr int kStaticDisplacedSubTriangleBytes = int(sizeof(StaticDisplacedSubTriangle));
constexpr int kStaticDisplacedTriangleBytes = int(sizeof(StaticDisplacedTriangle));

}  // namespace QUtils
