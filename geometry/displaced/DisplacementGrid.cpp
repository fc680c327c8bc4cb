/*
 * Turns a displaced triangular grid into micro-triangles a ray tracer can hit, and answers the
 * core's calls on them. expandGrid fills a grid's list with small objects and registers them with
 * the raycaster; collapseGrid takes them back. A micro-triangle finds its geometry by subtracting
 * firstMicroID from its ID, decoding the rest into three lattice corners and reading the shared
 * GridData, so the first ID, resolution and vertices must stay unchanged while a grid is expanded.
 * Static and moving kinds share the decoding and the double-precision ray test; the moving kind
 * first places its vertices at the ray's time.
 */
#include "geometry/displaced/DisplacementGrid.h"

#include <algorithm>

#include "geometry/displaced/Double3.h"

namespace QUtils {

namespace {

Double3 sub(const Vector& a, const TracePoint& b) { return Double3{a.x - b.x, a.y - b.y, a.z - b.z}; }
// Widening a first makes each subtraction run in double, so edges are not rounded to float before
// the cross products.
Double3 sub(const Vector& a, const Vector& b) {
    return Double3{double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z};
}

// The test of one ray against the triangle with edges e1, e2 and normal nrm: distance and the
// weights of corners 1 and 2, or false.
bool rayTriangle(const Double3& v0MinusOrigin, const Double3& dir, const Double3& e1, const Double3& e2,
                 const Double3& nrm, double tmin, double tmax, double best, double& t, double& b1, double& b2) {
    // Either sign of det is accepted, so triangles are hit from both sides. Exactly zero means a
    // ray parallel to the plane or a triangle without area, and must leave before the divisions.
    const double det = dot(dir, nrm);
    if (det == 0.0) return false;
    t = dot(v0MinusOrigin, nrm) / det;
    // The negated form also refuses a NaN distance. The bounds are strict, so a hit at exactly
    // best loses to the one already recorded.
    if (!(t > tmin && t < tmax && t < best)) return false;
    const Double3 q = cross(v0MinusOrigin, dir);
    b1 = dot(e2, q) / det;
    // For example 1.5 < 2.25 and -0.5 < 0.25 are refused, while 0.5 < 0.25 fails and passes on; 0
    // and 1 themselves are kept.
    if (b1 < b1 * b1) return false;  // b1 < 0 or b1 > 1
    b2 = -dot(e1, q) / det;
    // With b1 = 0.5, b2 = 0.3 gives 0.3 * -0.2 < 0 and is kept, b2 = 0.6 gives 0.6 * 0.1 > 0 and
    // is refused. Points on an edge give 0 and count as hits.
    if (b2 * (b2 - 1.0 + b1) > 0.0) return false;  // b2 < 0 or b1 + b2 > 1
    return true;
}

void boxOf(const Vector v[3], StaticBox& box) {
    box.makeEmpty();
    for (int i = 0; i < 3; ++i) box.add(v[i]);
}

// Splits the triangle's points on the plane coordinate axis = s: points at or below widen
// lower, at or above upper; edges crossing the plane add the crossing to both.
void splitTriangle(const Vector v[3], int axis, float s, StaticBox& lower, StaticBox& upper) {
    lower.makeEmpty();
    upper.makeEmpty();
    float d[3];
    for (int i = 0; i < 3; ++i) {
        d[i] = v[i][axis] - s;
        // A corner exactly on the plane enters both boxes here, so the edge loop below needs
        // strict sign changes only.
        if (d[i] <= 0.0f) lower.add(v[i]);
        if (d[i] >= 0.0f) upper.add(v[i]);
    }
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        if ((d[i] < 0.0f && d[j] > 0.0f) || (d[i] > 0.0f && d[j] < 0.0f)) {
            // The signs differ, so the divisor cannot be zero. Distances -1 and 3 give f = -1 / -4
            // = 0.25, a quarter of the way along the edge.
            const float f = d[i] / (d[i] - d[j]);
            Vector p = v[i] + (v[j] - v[i]) * f;
            // Interpolation may miss the plane by a rounding error; setting the coordinate makes
            // both boxes meet exactly at s.
            p[axis] = s;
            lower.add(p);
            upper.add(p);
        }
    }
}

// Consider the micro-triangles of a grid in creation order: for each row the upward one at
// column 0, then the downward and upward ones of each further column.
template <class Make>
void forEachMicroTriangle(int n, Make make) {
    // Row r yields 1 + 2(n - 1 - r) triangles, n * n in total. For n = 2 the order is 0, 5, 1, 2.
    for (int r = 0; r < n; ++r) {
        make(r * n);
        for (int c = 1; c <= n - 1 - r; ++c) {
            make(n * n + r * n + c);
            make(r * n + c);
        }
    }
}

// A micro-triangle is dropped only when all three corners are below the water; one that straddles
// the level is kept whole.
bool anyAboveWater(const GridData& g, int k) {
    if (!g.waterBits) return true;
    int ci[3], cj[3];
    microTriangleCorners(k, g.resolution, ci, cj);
    for (int m = 0; m < 3; ++m)
        if (g.vertexAboveWater(gridVertexIndex(ci[m], cj[m], g.resolution))) return true;
    return false;
}

}  // namespace

// With n = 2, k = 5 is downward: kd = 1, r = 0, c = 1, corners (1, 1), (0, 1), (1, 0). Both kinds
// list their corners in the same turning sense, so normals built from them do not flip between
// neighbours.
void microTriangleCorners(int k, int n, int ci[3], int cj[3]) {
    if (k < n * n) {
        const int r = k / n, c = k % n;
        ci[0] = c, cj[0] = r;
        ci[1] = c + 1, cj[1] = r;
        ci[2] = c, cj[2] = r + 1;
    } else {
        const int kd = k - n * n, r = kd / n, c = kd % n;
        ci[0] = c, cj[0] = r + 1;
        ci[1] = c - 1, cj[1] = r + 1;
        ci[2] = c, cj[2] = r;
    }
}

int intersectMicroTriangle(const Vector v[3], RayRecord& ray, const void* primitive, uint32_t id) {
    if (ray.skipID == id) return 0;
    const Double3 e1 = sub(v[1], v[0]), e2 = sub(v[2], v[0]);
    const Double3 dir{ray.dir.x, ray.dir.y, ray.dir.z};
    double t, b1, b2;
    // hitDistance serves as the nearest hit so far. The test may write t, b1 and b2 even when it
    // fails, so they reach the ray only after success.
    if (!rayTriangle(sub(v[0], ray.origin), dir, e1, e2, cross(e1, e2), ray.tmin, ray.tmax, ray.hitDistance, t, b1,
                     b2))
        return 0;
    ray.hitDistance = t;
    ray.hitPrimitive = primitive;
    ray.hitBary[0] = float(1.0 - b1 - b2);
    ray.hitBary[1] = float(b1);
    ray.hitBary[2] = float(b2);
    ray.hitID = id;
    return 1;
}

Vector GridData::faceCoordinates(int k, const float b[3]) const {
    int ci[3], cj[3];
    microTriangleCorners(k, resolution, ci, cj);
    const float n = float(resolution);
    float a = 0.0f, c = 0.0f;
    for (int m = 0; m < 3; ++m) {
        a += b[m] * (float(ci[m]) / n);
        c += b[m] * (float(cj[m]) / n);
    }
    // a and c are the hit's weights for the grid's corners 1 and 2. Lattice point (1, 1) at n = 2
    // gives a = c = 0.5, the middle of the edge between those corners.
    return corners[0] * (1.0f - a - c) + corners[1] * a + corners[2] * c;
}

// ---------------------------------------------------------------------------------------------
// Static micro-triangles

void StaticGridTriangle::vertices(Vector v[3]) const {
    const GridData& g = grid->grid;
    int ci[3], cj[3];
    microTriangleCorners(id - g.firstMicroID, g.resolution, ci, cj);
    for (int m = 0; m < 3; ++m) v[m] = g.vertices[gridVertexIndex(ci[m], cj[m], g.resolution)];
}

Vector* StaticGridTriangle::getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) {
    return getGeomNormal(out, bundleRay(rays, hits, rayIndex));
}

// The normal is left unnormalised, with a length of twice the triangle's area.
Vector* StaticGridTriangle::getGeomNormal(Vector* out, const RayHit&) {
    Vector v[3];
    vertices(v);
    *out = QUtils::cross(v[1] - v[0], v[2] - v[0]);
    return out;
}

int StaticGridTriangle::intersect(RayRecord& ray) {
    Vector v[3];
    vertices(v);
    return intersectMicroTriangle(v, ray, this, uint32_t(id));
}

void StaticGridTriangle::getBBox(StaticBox& out) {
    Vector v[3];
    vertices(v);
    StaticBox box;
    boxOf(v, box);
    out = box;
}

// Cuts the triangle itself rather than its box, which gives tighter halves; a side the triangle
// does not reach stays empty.
void StaticGridTriangle::splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) {
    Vector v[3];
    vertices(v);
    splitTriangle(v, axis, value, lower, upper);
}

int StaticGridTriangle::intersectBundle(const RayBundle& rays, HitBundle& hits, const double* tMinByRay,
                                        const double* tMaxByPosition, const uint8_t* rayIndices, unsigned count) {
    Vector v[3];
    vertices(v);
    // Edges and normal are the same for every ray, so they are computed once for the bundle.
    const Double3 e1 = sub(v[1], v[0]), e2 = sub(v[2], v[0]), nrm = cross(e1, e2);
    int any = 0;
    for (unsigned i = 0; i < count; ++i) {
        const int k = rayIndices[i];
        if (rays.skipID[k] == uint32_t(id)) continue;
        const Double3 v0MinusOrigin{double(v[0].x) - rays.originX[k], double(v[0].y) - rays.originY[k],
                               double(v[0].z) - rays.originZ[k]};
        const Double3 dir{rays.dirX[k], rays.dirY[k], rays.dirZ[k]};
        double t, b1, b2;
        // The lower limit is indexed by ray number k, the upper one by position i in rayIndices;
        // mixing them up would apply another ray's range.
        if (!rayTriangle(v0MinusOrigin, dir, e1, e2, nrm, tMinByRay[k], tMaxByPosition[i], hits.distance[k], t, b1, b2))
            continue;
        hits.distance[k] = t;
        hits.primitive[k] = this;
        hits.hitID[k] = uint32_t(id);
        hits.bary0[k] = float(1.0 - b1 - b2);
        hits.bary1[k] = float(b1);
        hits.bary2[k] = float(b2);
        hits.hit[k] = 1;
        any = 1;
    }
    return any;
}

// ---------------------------------------------------------------------------------------------
// Moving micro-triangles

void MovingGridTriangle::vertices(float t, Vector v[3]) const {
    const GridData& g = grid->grid;
    int ci[3], cj[3];
    microTriangleCorners(id - g.firstMicroID, g.resolution, ci, cj);
    for (int m = 0; m < 3; ++m) {
        const int index = gridVertexIndex(ci[m], cj[m], g.resolution);
        // t is the absolute ray time, not a fraction of the grid's segment: a segment starting at
        // 0.5 still stores its positions for time 0.
        v[m] = g.vertices[index] + g.changes[index] * t;
    }
}

Vector* MovingGridTriangle::getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) {
    return getGeomNormal(out, bundleRay(rays, hits, rayIndex));
}

Vector* MovingGridTriangle::getGeomNormal(Vector* out, const RayHit& ray) {
    Vector v[3];
    vertices(ray.time, v);
    *out = QUtils::cross(v[1] - v[0], v[2] - v[0]);
    return out;
}

int MovingGridTriangle::intersect(RayRecord& ray) {
    // [start, end): the end time belongs to the next segment.
    if (ray.time < grid->box.t0 || ray.time >= grid->box.t1) return 0;
    Vector v[3];
    vertices(ray.time, v);
    return intersectMicroTriangle(v, ray, this, uint32_t(id));
}

// Bounds positions and changes separately. For t >= 0 each moving vertex then lies inside position
// + t * velocity.
void MovingGridTriangle::getBBox(MovingBox& out) {
    MovingBox box;
    box.t0 = grid->box.t0;
    box.t1 = grid->box.t1;
    const GridData& g = grid->grid;
    int ci[3], cj[3];
    microTriangleCorners(id - g.firstMicroID, g.resolution, ci, cj);
    for (int m = 0; m < 3; ++m) {
        const int index = gridVertexIndex(ci[m], cj[m], g.resolution);
        box.position.add(g.vertices[index]);
        box.velocity.add(g.changes[index]);
    }
    out = box;
}

void MovingGridTriangle::splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) {
    lower = upper = bbox();
    // code packs the axis in its remainder by 4 and the choice of position or velocity in its
    // quotient: 5 cuts velocity on axis 1. Remainder 3 names no axis, and both halves stay the
    // full box.
    const int axis = code % 4;
    if (axis > 2) return;
    (code / 4 == 0 ? lower.position : lower.velocity).pmax[axis] = value;
    (code / 4 == 0 ? upper.position : upper.velocity).pmin[axis] = value;
}

// ---------------------------------------------------------------------------------------------
// Grids

void StaticGrid::splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) {
    lower = upper = box;
    lower.pmax[axis] = value;
    upper.pmin[axis] = value;
}

// Appends to the list without clearing it, so a second expansion needs a collapseGrid in between.
// A grid without vertices, or wholly under water, yields 0 bytes.
int StaticGrid::expandGrid(DynamicRaycaster* raycaster, int threadIndex) {
    const int n = grid.resolution;
    if (n < 1 || !grid.vertices) return 0;
    // The IDs are kept across collapses, so a triangle made again has its former ID and a ray's
    // skipID still matches it.
    if (grid.firstMicroID < 0) grid.firstMicroID = raycaster->reserveIds(2 * n * n);
    forEachMicroTriangle(n, [&](int k) {
        if (anyAboveWater(grid, k)) triangles.push(this, grid.firstMicroID + k);
    });
    // The raycaster receives the address of the list's own element, and collapseGrid releases by
    // that same address, so elements must not move in between.
    triangles.forEach([&](StaticGridTriangle& t) { raycaster->addPrimitive(threadIndex, &t, this, t.id); });
    return kStaticGridTriangleBytes * triangles.count;
}

int StaticGrid::collapseGrid(DynamicRaycaster* raycaster, int threadIndex) {
    triangles.forEach([&](StaticGridTriangle& t) { raycaster->releasePrimitive(threadIndex, &t); });
    // The release above needs live objects and the byte count needs the old length, so the list is
    // cleared last.
    const int bytes = kStaticGridTriangleBytes * triangles.count;
    triangles.clear();
    return bytes;
}

void MovingGrid::splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) {
    lower = upper = box;
    const int axis = code % 4;
    if (axis > 2) return;
    (code / 4 == 0 ? lower.position : lower.velocity).pmax[axis] = value;
    (code / 4 == 0 ? upper.position : upper.velocity).pmin[axis] = value;
}

int MovingGrid::expandGrid(DynamicRaycaster* raycaster, int threadIndex) {
    const int n = grid.resolution;
    // Moving grids also need the changes array, since each vertex lookup reads it.
    if (n < 1 || !grid.vertices || !grid.changes) return 0;
    if (grid.firstMicroID < 0) grid.firstMicroID = raycaster->reserveIds(2 * n * n);
    forEachMicroTriangle(n, [&](int k) {
        if (anyAboveWater(grid, k)) triangles.push(this, grid.firstMicroID + k);
    });
    triangles.forEach([&](MovingGridTriangle& t) { raycaster->addPrimitive(threadIndex, &t, this, t.id); });
    return kMovingGridTriangleBytes * triangles.count;
}

int MovingGrid::collapseGrid(DynamicRaycaster* raycaster, int threadIndex) {
    triangles.forEach([&](MovingGridTriangle& t) { raycaster->releasePrimitive(threadIndex, &t); });
    const int bytes = kMovingGridTriangleBytes * triangles.count;
    triangles.clear();
    return bytes;
}

}  // namespace QUtils
