/*
 * Intersects rays with flat triangles, still or moving, and supplies their normals, bounding boxes
 * and split boxes. Both kinds share one hit test: a moving triangle first places its vertices at
 * the ray's time and then runs the same code as a static one. The current hit distance goes into
 * the test and is overwritten on a hit, so testing triangle after triangle leaves the nearest. A
 * new triangle gets only its owner and id from the create functions; vertices, or motion through
 * setupMotion, must follow before it is intersected or bounded.
 */
#include "geometry/smoothed/Triangles.h"

namespace QUtils {

namespace {

struct TriangleHit {
    double t, u, v;
};

// The exact hit test: single-precision edges, double-precision determinant, distance and
// weights against a double-precision origin. True for a hit strictly inside (tMin, tMax) in
// either order and strictly before current.
bool hitTriangle(const Vector P[3], double ox, double oy, double oz, const Vector& d, double tMin, double tMax,
                 double current, TriangleHit& hit) {
    const Vector e1 = P[1] - P[0], e2 = P[2] - P[0];
    const double nx = double(e1.y) * e2.z - double(e1.z) * e2.y;
    const double ny = double(e1.z) * e2.x - double(e1.x) * e2.z;
    const double nz = double(e1.x) * e2.y - double(e1.y) * e2.x;
    const double det = d.x * nx + d.y * ny + d.z * nz;
    // A ray parallel to the plane, or a triangle without area, gives a zero determinant; leaving
    // here avoids dividing by it.
    if (det == 0.0) return false;
    const double r = 1.0 / det;
    const double wx = P[0].x - ox, wy = P[0].y - oy, wz = P[0].z - oz;
    const double t = (nx * wx + ny * wy + nz * wz) * r;
    // The product is negative only between the two bounds, whichever is larger, so a reversed
    // interval needs no swap.
    if ((t - tMin) * (t - tMax) >= 0.0 || t >= current) return false;
    const double qx = wy * d.z - wz * d.y, qy = wz * d.x - wx * d.z, qz = wx * d.y - wy * d.x;
    const double u = (e2.x * qx + e2.y * qy + e2.z * qz) * r;
    // True for u below 0 or above 1 in one comparison; u equal to 0 or 1 passes.
    if (u * u > u) return false;
    const double v = -(e1.x * qx + e1.y * qy + e1.z * qz) * r;
    // The product is positive outside the range from 0 to 1 - u. With u = 0.25, v = 0.8 gives 0.05
    // * 0.8 > 0 and misses, while v = 0.75 gives 0 and hits.
    if ((v - 1.0 + u) * v > 0.0) return false;
    hit = TriangleHit{t, u, v};
    return true;
}

// Leaves the record untouched on a miss, so an earlier hit survives.
bool hitRay(const Vector P[3], RayRecord& ray, const void* primitive, uint32_t id) {
    TriangleHit hit;
    if (!hitTriangle(P, ray.origin.x, ray.origin.y, ray.origin.z, ray.dir, ray.tmin, ray.tmax, ray.hitDistance, hit))
        return false;
    ray.hitDistance = hit.t;
    // The weights follow the vertex order: u belongs to P[1], v to P[2], and P[0] takes the rest.
    ray.hitBary[0] = float(1.0 - hit.u - hit.v);
    ray.hitBary[1] = float(hit.u);
    ray.hitBary[2] = float(hit.v);
    ray.hitPrimitive = primitive;
    ray.hitID = id;
    return true;
}

// Cross product of the two edges, not normalized: its length is twice the area, and its direction
// follows the vertex order.
Vector normalOf(const Vector P[3]) {
    const Vector e1 = P[1] - P[0], e2 = P[2] - P[0];
    return Vector(float(double(e1.y) * e2.z - double(e1.z) * e2.y), float(double(e1.z) * e2.x - double(e1.x) * e2.z),
                  float(double(e1.x) * e2.y - double(e1.y) * e2.x));
}

void extendTime(MovingBox& box, float t0, float t1) {
    if (t0 < box.t0) box.t0 = t0;
    if (t1 > box.t1) box.t1 = t1;
}

// The time range starts inverted, so the first extendTime replaces both ends.
void makeEmpty(MovingBox& box) {
    box.t0 = 1e20f;
    box.t1 = -1e20f;
    box.position.makeEmpty();
    box.velocity.makeEmpty();
}

}  // namespace

Vector StaticTriangle::geometricNormal() const { return normalOf(p); }

Vector* StaticTriangle::getGeomNormal(Vector* out, const RayHit&) {
    *out = geometricNormal();
    return out;
}

Vector* StaticTriangle::getGeomNormalBundle(Vector* out, const RayBundle&, const HitBundle&, uint8_t) {
    *out = geometricNormal();
    return out;
}

int StaticTriangle::intersect(RayRecord& ray) {
    if (primitiveId == ray.skipID) return 0;
    return hitRay(p, ray, this, primitiveId) ? 1 : 0;
}

// The two bounds are indexed differently: tMinByRay by ray number, tMaxByPosition by place in
// rayIndices. Results go to the ray's number. Returns 1 if at least one ray got a nearer hit.
int StaticTriangle::intersectBundle(const RayBundle& rays, HitBundle& hits, const double* tMinByRay,
                                    const double* tMaxByPosition, const uint8_t* rayIndices, unsigned count) {
    const uint32_t id = primitiveId;
    int any = 0;
    for (unsigned k = 0; k < count; ++k) {
        const int i = rayIndices[k];
        if (rays.skipID[i] == id) continue;
        TriangleHit hit;
        const Vector d(rays.dirX[i], rays.dirY[i], rays.dirZ[i]);
        if (!hitTriangle(p, rays.originX[i], rays.originY[i], rays.originZ[i], d, tMinByRay[i], tMaxByPosition[k],
                         hits.distance[i], hit))
            continue;
        hits.distance[i] = hit.t;
        hits.bary0[i] = float(1.0 - hit.u - hit.v);
        hits.bary1[i] = float(hit.u);
        hits.bary2[i] = float(hit.v);
        hits.primitive[i] = this;
        hits.hitID[i] = id;
        hits.hit[i] = 1;
        any = 1;
    }
    return any;
}

void StaticTriangle::getBBox(StaticBox& out) {
    StaticBox box;
    for (const Vector& v : p) box.add(v);
    out = box;
}

// Boxes the parts of the triangle on each side of the plane, so each box can be tighter than the
// whole box cut in two. A vertex on the plane goes to both sides.
void StaticTriangle::splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) {
    lower.makeEmpty();
    upper.makeEmpty();
    float d[3];
    for (int i = 0; i < 3; ++i) {
        d[i] = p[i][axis] - value;
        if (d[i] <= 0.0f) lower.add(p[i]);
        if (d[i] >= 0.0f) upper.add(p[i]);
    }
    for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3;
        // Only an edge with ends strictly on opposite sides adds a crossing point. Distances -1
        // and 3 give lambda = 1 / 4, a quarter of the way from a to b.
        if (d[a] * d[b] < 0.0f) {
            const float lambda = -d[a] / (d[b] - d[a]);
            const Vector x = p[a] + (p[b] - p[a]) * lambda;
            lower.add(x);
            upper.add(x);
        }
    }
    // The interpolated points may round slightly off the plane; writing value makes the two boxes
    // meet exactly.
    lower.pmax[axis] = value;
    upper.pmin[axis] = value;
}

Vector* MovingTriangle::getGeomNormal(Vector* out, const RayHit& ray) { return normalAt(out, ray.time); }

Vector* MovingTriangle::getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle&, uint8_t rayIndex) {
    return normalAt(out, rays.time[rayIndex]);
}

// The vertices move independently, so the normal can turn over time and is rebuilt from their
// places at the given time.
Vector* MovingTriangle::normalAt(Vector* out, float time) const {
    const Vector P[3] = {vertexAt(0, time), vertexAt(1, time), vertexAt(2, time)};
    *out = normalOf(P);
    return out;
}

int MovingTriangle::intersect(RayRecord& ray) {
    if (primitiveId == ray.skipID) return 0;
    // With the end excluded, two triangles whose times meet at one instant are not both hit there.
    if (tStart > ray.time || ray.time >= tEnd) return 0;
    const Vector P[3] = {vertexAt(0, ray.time), vertexAt(1, ray.time), vertexAt(2, ray.time)};
    return hitRay(P, ray, this, primitiveId) ? 1 : 0;
}

// Bounds base points and velocities separately; together with the time range they bound the
// triangle at each of its times.
void MovingTriangle::getBBox(MovingBox& out) {
    MovingBox box;
    box.t0 = tStart;
    box.t1 = tEnd;
    for (int i = 0; i < 3; ++i) {
        box.position.add(base[i]);
        box.velocity.add(velocity[i]);
    }
    out = box;
}

void MovingTriangle::splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) {
    const int axis = code & 3;
    const bool velocities = (code & 4) != 0;
    makeEmpty(lower);
    makeEmpty(upper);
    // Adds a point with its velocity and the triangle's times; a side that receives no point keeps
    // its inverted time range.
    auto extend = [this](MovingBox& box, const Vector& b, const Vector& v) {
        box.position.add(b);
        box.velocity.add(v);
        extendTime(box, tStart, tEnd);
    };
    float d[3];
    for (int i = 0; i < 3; ++i) {
        d[i] = (velocities ? velocity[i][axis] : base[i][axis]) - value;
        if (d[i] <= 0.0f) extend(lower, base[i], velocity[i]);
        if (d[i] >= 0.0f) extend(upper, base[i], velocity[i]);
    }
    for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3;
        if (d[a] * d[b] < 0.0f) {
            // Lambda comes from the split quantity but applies to both, because a point on an edge
            // keeps its share of both ends' base and velocity.
            const float lambda = -d[a] / (d[b] - d[a]);
            const Vector xb = base[a] + (base[b] - base[a]) * lambda;
            const Vector xv = velocity[a] + (velocity[b] - velocity[a]) * lambda;
            extend(lower, xb, xv);
            extend(upper, xb, xv);
        }
    }
    // Only the box of the split quantity is cut at the plane.
    StaticBox& lo = velocities ? lower.velocity : lower.position;
    StaticBox& hi = velocities ? upper.velocity : upper.position;
    lo.pmax[axis] = value;
    hi.pmin[axis] = value;
}

StaticTriangle* createStaticTriangle(StaticTriangleList& list, GeometryGenerator* owner, uint32_t primitiveId) {
    StaticTriangle* triangle = list.push();
    triangle->owner = owner;
    triangle->primitiveId = primitiveId;
    return triangle;
}

MovingTriangle* createMovingTriangle(MovingTriangleList& list, GeometryGenerator* owner, uint32_t primitiveId) {
    MovingTriangle* triangle = list.push();
    triangle->owner = owner;
    triangle->primitiveId = primitiveId;
    return triangle;
}

void setupMotion(MovingTriangle& triangle, const Vector p0[3], const Vector p1[3], float tStart, float tEnd) {
    triangle.tStart = tStart;
    triangle.tEnd = tEnd;
    const float span = tEnd - tStart;
    for (int i = 0; i < 3; ++i) {
        triangle.velocity[i] = span != 0.0f ? (p1[i] - p0[i]) / span : Vector();
        // Extrapolates back to time 0, as vertexAt expects. Moving from 10 at time 2 to 14 at time
        // 4 gives velocity 2 and base 6, and 6 + 2 * 2 is 10 again.
        triangle.base[i] = p0[i] - triangle.velocity[i] * tStart;
    }
}

}  // namespace QUtils
