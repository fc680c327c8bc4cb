// Displacement grids: a triangular lattice of resolution n over one piece of a face, whose
// (n + 1)(n + 2) / 2 vertices hold displaced world positions (filled by the subdivision). When
// expanded, a grid makes n x n micro-triangles that know only their grid and their ID and find
// their three vertices from the ID.
//
// Vertex (i, j) (column i of row j, 0 <= i <= n - j) is at index i + j (2n + 3 - j) / 2.
// Micro-triangle k = ID - first ID: k < n x n is upward (row k / n, column k mod n, vertices
// (c, r), (c + 1, r), (c, r + 1)); otherwise downward (k - n x n likewise, vertices (c, r + 1),
// (c - 1, r + 1), (c, r)). 2 n x n IDs are reserved per grid, n x n of them used.
//
// Micro-triangles are immutable once made: any number of threads intersect them without a lock.
#pragma once

#include <cstdint>

#include "geometry/displaced/BlockPool.h"
#include "qutils/DynamicPrimitive.h"

namespace QUtils {

class StaticGrid;
class MovingGrid;

// Primitive type codes of the grids and their micro-triangles.
enum GridTypeCode : int {
    kStaticGridTriangleType = 0x300,
    kStaticGridType = 0x301,
    kMovingGridTriangleType = 0x302,
    kMovingGridType = 0x303,
};

inline int gridVertexIndex(int i, int j, int n) { return i + j * (2 * n + 3 - j) / 2; }
inline int gridVertexCount(int n) { return (n + 1) * (n + 2) / 2; }

// Grid coordinates (i, j) of a micro-triangle's three corners.
void microTriangleCorners(int k, int n, int ci[3], int cj[3]);

// Ray against the triangle v (double precision); writes the ray's hit section with primitive
// and id on a hit inside (tmin, tmax) nearer than the current one. 1 on a hit.
int intersectMicroTriangle(const Vector v[3], RayRecord& ray, const void* primitive, uint32_t id);

class StaticGridTriangle : public StaticBunchPrimitive {
public:
    StaticGridTriangle(StaticGrid* grid, int id) : grid(grid), id(id) {}
    ~StaticGridTriangle() {}

    void vertices(Vector v[3]) const;
    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    int getPrimitiveType() override { return kStaticGridTriangleType; }
    int intersect(RayRecord& ray) override;
    void getBBox(StaticBox& out) override;
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) override;
    int intersectBundle(const RayBundle& rays, HitBundle& hits, const double* tMinByRay, const double* tMaxByPosition,
                        const uint8_t* rayIndices, unsigned count) override;

    StaticGrid* grid;
    int id;
};

class MovingGridTriangle : public DynamicPrimitive<MovingBox> {
public:
    MovingGridTriangle(MovingGrid* grid, int id) : grid(grid), id(id) {}
    ~MovingGridTriangle() {}

    // Vertices at time t (start position + t x change).
    void vertices(float t, Vector v[3]) const;
    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    int getPrimitiveType() override { return kMovingGridTriangleType; }
    int intersect(RayRecord& ray) override;
    void getBBox(MovingBox& out) override;
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) override;

    MovingGrid* grid;
    int id;
};

// What both grid kinds share: IDs, resolution, vertex data and the corner coordinates that map
// a hit into the undivided face.
struct GridData {
    int firstMicroID = -1;
    int resolution = 0;
    // World positions (static) or positions at time 0 (moving); the change to time 1 (moving).
    Vector* vertices = nullptr;
    Vector* changes = nullptr;
    // One bit per vertex (set: at or above the water level), or null.
    uint8_t* waterBits = nullptr;
    // Barycentric coordinates of the grid's corners within the undivided face.
    Vector corners[3] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};

    bool vertexAboveWater(int index) const { return !waterBits || (waterBits[index >> 3] >> (index & 7)) & 1; }
    // Barycentric coordinates in the undivided face of a hit on micro-triangle k with weights b.
    Vector faceCoordinates(int k, const float b[3]) const;
};

class StaticGrid : public DynamicPrimitive<StaticBox> {
public:
    int isGenerator() override { return 1; }
    int getPrimitiveType() override { return kStaticGridType; }
    void getBBox(StaticBox& out) override { out = box; }
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) override;

    // Makes the micro-triangles (IDs reserved on the first call) and registers them; bytes used.
    int expandGrid(DynamicRaycaster* raycaster, int threadIndex);
    // Releases and frees every micro-triangle; bytes freed.
    int collapseGrid(DynamicRaycaster* raycaster, int threadIndex);
    int microTriangleCount() const { return triangles.count; }

    int primitiveID = 0;
    GridData grid;
    SubPrimitiveList<StaticGridTriangle> triangles;
    StaticBox box;

protected:
    ~StaticGrid() {}
};

class MovingGrid : public DynamicPrimitive<MovingBox> {
public:
    int isGenerator() override { return 1; }
    int getPrimitiveType() override { return kMovingGridType; }
    void getBBox(MovingBox& out) override { out = box; }
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) override;

    int expandGrid(DynamicRaycaster* raycaster, int threadIndex);
    int collapseGrid(DynamicRaycaster* raycaster, int threadIndex);
    int microTriangleCount() const { return triangles.count; }

    int primitiveID = 0;
    GridData grid;
    SubPrimitiveList<MovingGridTriangle> triangles;
    MovingBox box;

protected:
    ~MovingGrid() {}
};

// Bytes a micro-triangle reports to the core (its object, without the list link).
constexpr int kStaticGridTriangleBytes = int(sizeof(StaticGridTriangle));
constexpr int kMovingGridTriangleBytes = int(sizeof(MovingGridTriangle));

}  // namespace QUtils
