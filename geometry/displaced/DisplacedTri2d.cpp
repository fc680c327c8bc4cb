/*
 * Finds ray hits, normals and bounds for one mesh triangle carrying a height map, at rest or in
 * linear motion. initBounds has to run first: it converts the UVs to map cells and derives the
 * height range and the tree node where the map starts its walk. intersect leaves the walk to the
 * map and packs the hit cell into the ray, and the normal methods later rebuild the cell from
 * there. The moving face keeps one static record for what does not change and answers ray queries
 * through a still copy built at the ray's time.
 */
#include "geometry/displaced/DisplacedTri2d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/mesh/MeshMath.h"

namespace QUtils {

namespace {

// Footprints over more tiles than this take the whole map's height range.
constexpr double kMaxTightTiles = 64.0;

constexpr int kShellEdges[9][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {0, 3}, {1, 4}, {2, 5}};

// The absolute part keeps a margin at height 0, the relative part one that grows with the height:
// padBelow(10) is about 9.999989.
float padBelow(float h) { return h - 1e-6f - std::fabs(h) * 1e-6f; }
float padAbove(float h) { return h + 1e-6f + std::fabs(h) * 1e-6f; }

int32_t floatBits(float f) {
    int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i;
}
float bitsFloat(int32_t i) {
    float f;
    std::memcpy(&f, &i, sizeof f);
    return f;
}

// Inverse of storeHit for the cell fields: the slot order in both must agree. Distance, weights
// and leaf are not restored, so the result serves the normal methods and not a new hit test.
MapCellHit cellHitOf(const RayRecord& ray) {
    MapCellHit hit;
    hit.fx = bitsFloat(ray.hitData[0]);
    hit.fy = bitsFloat(ray.hitData[1]);
    hit.column = ray.hitData[2];
    hit.row = ray.hitData[3];
    hit.upper = ray.hitData[4];
    return hit;
}

// Splits points (and the crossings of edges between them) by value on one coordinate: each
// point with coordinate at or below x widens lower, at or above x upper; an edge whose ends
// lie strictly on both sides adds its crossing to both.
template <class Add>
void splitPoints(const float* coord, int edges, const int (*edgeList)[2], float x, Add add) {
    for (int i = 0; i < 6; ++i) {
        if (coord[i] <= x) add(0, i, i, 0.0f);
        if (coord[i] >= x) add(1, i, i, 0.0f);
    }
    for (int e = 0; e < edges; ++e) {
        const int a = edgeList[e][0], b = edgeList[e][1];
        // The strict tests leave out edges that end on x, whose end point is already on both
        // sides, and keep the divisor from being zero. Coordinates 2 and 6 with x = 3 give s =
        // 0.25.
        if ((coord[a] < x && coord[b] > x) || (coord[a] > x && coord[b] < x)) {
            const float s = (x - coord[a]) / (coord[b] - coord[a]);
            add(0, a, b, s);
            add(1, a, b, s);
        }
    }
}

}  // namespace

// Solves the two edge equations for dP/du and dP/dv and compares their orientation with that of
// the edges. UVs (0,0), (1,0), (0,1) give dP/du = e1 and dP/dv = e2, so not mirrored; (0,0),
// (0,1), (1,0) swap the two, the dot product turns negative and the result is true.
bool isUVMirrored(const Vector p[3], const float u[3], const float v[3]) {
    const Vector e1 = p[1] - p[0], e2 = p[2] - p[0];
    const float du1 = u[1] - u[0], dv1 = v[1] - v[0], du2 = u[2] - u[0], dv2 = v[2] - v[0];
    const float det = du1 * dv2 - du2 * dv1;
    Vector dPdu, dPdv;
    if (std::fabs(det) >= 1e-12f) {
        dPdu = (e1 * dv2 - e2 * dv1) / det;
        dPdv = (e2 * du1 - e1 * du2) / det;
    } else {
        // UVs with almost no area have no usable inverse, so each derivative comes from the first
        // edge along which its coordinate changes by more than 1e-6.
        if (std::fabs(du1) > 1e-6f)
            dPdu = e1 / du1;
        else if (std::fabs(du2) > 1e-6f)
            dPdu = e2 / du2;
        if (std::fabs(dv1) > 1e-6f)
            dPdv = e1 / dv1;
        else if (std::fabs(dv2) > 1e-6f)
            dPdv = e2 / dv2;
    }
    const Vector a = meshmath::crossRounded(e1, e2);
    const Vector b = meshmath::crossRounded(dPdu, dPdv);
    return meshmath::dotDouble(a, b) < 0.0;
}

// ---------------------------------------------------------------------------------------------
// StaticDisplacedTri2d

void StaticDisplacedTri2d::initBounds() {
    startNode = nullptr;
    // Starts from an inverted range, which intersect, getBBox and splitBBox take as an empty face,
    // so the early returns for a missing map or a bad UV leave a face without a surface.
    hmin = 1e20f;
    hmax = -1e20f;
    const int cells = map ? map->cells : 0;
    if (!map || !map->root || cells < 1) return;
    const float g = float(cells);
    for (int i = 0; i < 3; ++i) {
        // Scaled in place, so a second call on the same UVs would scale them twice. On a map of
        // 256 cells u = 0.5 becomes 128, and the derivative shrinks by 256 to stay per unit of u.
        u[i] *= g;
        v[i] *= g;
        dPdu[i] = dPdu[i] / g;
        dPdv[i] = dPdv[i] / g;
        // A face whose UVs are not numbers keeps its empty range: no ray hits it.
        if (!std::isfinite(u[i]) || !std::isfinite(v[i])) return;
    }
    const double tu0 = std::floor(double(std::min({u[0], u[1], u[2]})) / g);
    const double tu1 = std::floor(double(std::max({u[0], u[1], u[2]})) / g);
    const double tv0 = std::floor(double(std::min({v[0], v[1], v[2]})) / g);
    const double tv1 = std::floor(double(std::max({v[0], v[1], v[2]})) / g);
    // Counted in double so that far-apart UVs cannot overflow an integer; 9 by 8 tiles make 72 and
    // pass the limit.
    const bool manyTiles = (tu1 - tu0 + 1.0) * (tv1 - tv0 + 1.0) > kMaxTightTiles;
    const DisplacementMapNode* root = map->root;
    const MapRect rootRect = map->rootRect();
    const bool tight = map->tightBounds && !manyTiles;

    if (tight) {
        float lo = 1e20f, hi = -1e20f;
        for (double tu = tu0; tu <= tu1; tu += 1.0)
            for (double tv = tv0; tv <= tv1; tv += 1.0) {
                float us[3], vs[3];
                for (int i = 0; i < 3; ++i) {
                    us[i] = std::min(std::max(float(u[i] - tu * g), 0.0f), g);
                    vs[i] = std::min(std::max(float(v[i] - tv * g), 0.0f), g);
                }
                float l, h;
                map->rangeUnder(root, rootRect, us, vs, l, h);
                lo = std::min(lo, l);
                hi = std::max(hi, h);
            }
        hmin = padBelow(lo);
        hmax = padAbove(hi);
    }
    // A footprint that crosses a tile border has no single subtree, so its walk starts at the root
    // over the full rectangle.
    if (tu0 != tu1 || tv0 != tv1) {
        startNode = root;
        startRect[0] = int16_t(rootRect.x0);
        startRect[1] = int16_t(rootRect.y0);
        startRect[2] = int16_t(rootRect.x1);
        startRect[3] = int16_t(rootRect.y1);
        if (!tight) {
            hmin = root->minHeight - 1e-6f;
            hmax = root->maxHeight + 1e-6f;
        }
        return;
    }
    float us[3], vs[3];
    for (int i = 0; i < 3; ++i) {
        // Moves the footprint into the map's own tile: 256 cells, u = 300 and tu0 = 1 give 44.
        us[i] = float(u[i] - tu0 * g);
        vs[i] = float(v[i] - tv0 * g);
    }
    const DisplacementMapNode* node = root;
    MapRect rect = rootRect;
    // Descends while the three corners lie on one side of the split, which puts the whole triangle
    // there. In a rectangle from 0 to 256, corners at 10, 40 and 90 lead left of 128; corners at
    // 90 and 140 straddle it and end the descent.
    while (!node->leaf) {
        const bool onU = node->axis == 0;
        const float* c = onU ? us : vs;
        const int mid = onU ? (rect.x0 + rect.x1) >> 1 : (rect.y0 + rect.y1) >> 1;
        const float m = float(mid);
        MapRect lo = rect, hi = rect;
        if (onU)
            lo.x1 = hi.x0 = mid;
        else
            lo.y1 = hi.y0 = mid;
        const DisplacementMapNode* child;
        if (c[0] <= m && c[1] <= m && c[2] <= m) {
            // rect changes together with node; a missing child leaves both at the parent, so
            // startRect still describes startNode.
            child = node->left;
            rect = child ? lo : rect;
        } else if (c[0] >= m && c[1] >= m && c[2] >= m) {
            child = node->right;
            rect = child ? hi : rect;
        } else {
            break;
        }
        if (!child) break;
        node = child;
    }
    startNode = node;
    startRect[0] = int16_t(rect.x0);
    startRect[1] = int16_t(rect.y0);
    startRect[2] = int16_t(rect.x1);
    startRect[3] = int16_t(rect.y1);
    if (!tight) {
        hmin = padBelow(node->minHeight);
        hmax = padAbove(node->maxHeight);
    }
}

void StaticDisplacedTri2d::shellCorners(Vector c[6]) const {
    for (int i = 0; i < 3; ++i) {
        c[i] = p[i] + n[i] * hmin;
        c[i + 3] = p[i] + n[i] * hmax;
    }
}

// primitive is separate from this because a moving face stores the hit from a temporary snapshot
// and must record itself, not the snapshot.
void StaticDisplacedTri2d::storeHit(RayRecord& ray, const MapCellHit& hit, const void* primitive) const {
    ray.hitDistance = hit.distance;
    ray.hitPrimitive = primitive;
    ray.hitBary[0] = 1.0f - hit.b1 - hit.b2;
    ray.hitBary[1] = hit.b1;
    ray.hitBary[2] = hit.b2;
    ray.hitWord = 0;
    ray.faceIndex = primitiveID;
    ray.hitData[0] = floatBits(hit.fx);
    ray.hitData[1] = floatBits(hit.fy);
    ray.hitData[2] = hit.column;
    ray.hitData[3] = hit.row;
    ray.hitData[4] = hit.upper;
    ray.hitID = hit.leafID;
}

int StaticDisplacedTri2d::intersect(RayRecord& ray) {
    // Written as a negation so that a NaN range counts as empty too.
    if (!(hmin <= hmax) || !map) return 0;
    MapCellHit hit;
    // The search ends at the nearest hit so far, and the strict comparison keeps the earlier hit
    // when the distances are equal.
    if (!map->intersect(*this, ray, std::min(ray.tmax, ray.hitDistance), hit) || !(hit.distance < ray.hitDistance))
        return 0;
    storeHit(ray, hit, this);
    return 1;
}

Vector StaticDisplacedTri2d::geometricNormal(const RayRecord& ray) const {
    const MapCellHit hit = cellHitOf(ray);
    const int x = hit.column, y = hit.row;
    Vector c[3];
    // The upper triangle starts at the opposite corner so that both wind the same way in UV: its
    // edges (-1,0) and (0,-1) have cross product +1, as do (1,0) and (0,1) of the lower one.
    if (hit.upper) {
        c[0] = map->gridPoint(*this, x + 1, y + 1);
        c[1] = map->gridPoint(*this, x, y + 1);
        c[2] = map->gridPoint(*this, x + 1, y);
    } else {
        c[0] = map->gridPoint(*this, x, y);
        c[1] = map->gridPoint(*this, x + 1, y);
        c[2] = map->gridPoint(*this, x, y + 1);
    }
    Vector normal = QUtils::cross(c[1] - c[0], c[2] - c[0]);
    if (normal.lengthSqr() < 1e-12f) normal = QUtils::cross(p[1] - p[0], p[2] - p[0]);
    return mirrored ? -normal : normal;
}

Vector StaticDisplacedTri2d::shadingNormal(const RayRecord& ray) const {
    const Vector normal = map->shadingNormal(*this, cellHitOf(ray), ray.threadIndex);
    return mirrored ? -normal : normal;
}

Vector* StaticDisplacedTri2d::getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits,
                                                  uint8_t rayIndex) {
    return getGeomNormal(out, bundleRay(rays, hits, rayIndex));
}
Vector* StaticDisplacedTri2d::getGeomNormal(Vector* out, const RayHit& ray) {
    *out = geometricNormal(ray);
    return out;
}
Vector* StaticDisplacedTri2d::getNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits,
                                              uint8_t rayIndex) {
    return getNormal(out, bundleRay(rays, hits, rayIndex));
}
Vector* StaticDisplacedTri2d::getNormal(Vector* normal, const RayHit& ray) {
    *normal = shadingNormal(ray);
    return normal;
}

void StaticDisplacedTri2d::getBBox(StaticBox& out) {
    StaticBox box;
    if (!(hmin <= hmax)) {
        out = box;
        return;
    }
    Vector c[6];
    shellCorners(c);
    // Positions and normals are interpolated with the same weights, so a point at a height between
    // hmin and hmax is a weighted mean of points between the shell corners and lies inside this
    // box.
    for (const Vector& x : c) box.add(x);
    out = box;
}

void StaticDisplacedTri2d::splitBBox(int axis, float x, StaticBox& lower, StaticBox& upper) {
    lower.makeEmpty();
    upper.makeEmpty();
    if (hmin <= hmax) {
        Vector c[6];
        shellCorners(c);
        float coord[6];
        for (int i = 0; i < 6; ++i) coord[i] = c[i][axis];
        StaticBox* out[2] = {&lower, &upper};
        splitPoints(coord, 9, kShellEdges, x, [&](int side, int a, int b, float s) {
            out[side]->add(a == b ? c[a] : c[a] + (c[b] - c[a]) * s);
        });
    }
    lower.pmax[axis] = x;
    upper.pmin[axis] = x;
}

// ---------------------------------------------------------------------------------------------
// MovingDisplacedTri2d

void MovingDisplacedTri2d::init(const Vector p0[3], const Vector p1[3], const Vector n0[3], const Vector n1[3],
                                float start, float end) {
    t0 = start;
    t1 = end;
    const float span = end - start;
    for (int i = 0; i < 3; ++i) {
        // Rewrites the motion as base + t velocity, where base is the value at time 0. From 2 at
        // time 1 to 6 at time 3: velocity 2, base 0. A zero span keeps the start values.
        velPos[i] = span != 0.0f ? (p1[i] - p0[i]) / span : Vector();
        velNormal[i] = span != 0.0f ? (n1[i] - n0[i]) / span : Vector();
        basePos[i] = p0[i] - velPos[i] * start;
        baseNormal[i] = n0[i] - velNormal[i] * start;
    }
}

void MovingDisplacedTri2d::snapshot(float t, StaticDisplacedTri2d& out) const {
    out.parent = shared.parent;
    out.primitiveID = shared.primitiveID;
    for (int i = 0; i < 3; ++i) {
        out.p[i] = basePos[i] + velPos[i] * t;
        out.n[i] = baseNormal[i] + velNormal[i] * t;
        // UVs, derivatives and range were already prepared by initBounds, which must not run again
        // on the copy.
        out.u[i] = shared.u[i];
        out.v[i] = shared.v[i];
        out.dPdu[i] = shared.dPdu[i];
        out.dPdv[i] = shared.dPdv[i];
    }
    out.hmin = shared.hmin;
    out.hmax = shared.hmax;
    out.startNode = shared.startNode;
    std::memcpy(out.startRect, shared.startRect, sizeof out.startRect);
    out.map = shared.map;
    out.mirrored = shared.mirrored;
}

int MovingDisplacedTri2d::intersect(RayRecord& ray) {
    if (ray.time < t0 || ray.time > t1 || !(shared.hmin <= shared.hmax) || !shared.map) return 0;
    StaticDisplacedTri2d face;
    snapshot(ray.time, face);
    MapCellHit hit;
    if (!face.map->intersect(face, ray, std::min(ray.tmax, ray.hitDistance), hit) ||
        !(hit.distance < ray.hitDistance))
        return 0;
    face.storeHit(ray, hit, this);
    return 1;
}

Vector MovingDisplacedTri2d::shadingNormalAt(const RayRecord& ray, float t) const {
    StaticDisplacedTri2d face;
    snapshot(t, face);
    const Vector normal = face.map->shadingNormal(face, cellHitOf(ray), ray.threadIndex, baseNormal);
    return face.mirrored ? -normal : normal;
}

Vector* MovingDisplacedTri2d::getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits,
                                                  uint8_t rayIndex) {
    return getGeomNormal(out, bundleRay(rays, hits, rayIndex));
}
Vector* MovingDisplacedTri2d::getGeomNormal(Vector* out, const RayHit& ray) {
    StaticDisplacedTri2d face;
    snapshot(ray.time, face);
    *out = face.geometricNormal(ray);
    return out;
}
Vector* MovingDisplacedTri2d::getNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits,
                                              uint8_t rayIndex) {
    return getNormal(out, bundleRay(rays, hits, rayIndex));
}
Vector* MovingDisplacedTri2d::getNormal(Vector* normal, const RayHit& ray) {
    *normal = shadingNormalAt(ray, ray.time);
    return normal;
}

void MovingDisplacedTri2d::getBBox(MovingBox& out) {
    MovingBox box;
    box.t0 = t0;
    box.t1 = t1;
    if (!(shared.hmin <= shared.hmax)) {
        out = box;
        return;
    }
    for (int i = 0; i < 3; ++i)
        for (float h : {shared.hmin, shared.hmax}) {
            // At a fixed height a corner moves linearly, (P + N h) + t (VP + VN h), so its place
            // at time 0 and its velocity are bounded separately.
            box.position.add(basePos[i] + baseNormal[i] * h);
            box.velocity.add(velPos[i] + velNormal[i] * h);
        }
    out = box;
}

void MovingDisplacedTri2d::splitBBox(int code, float x, MovingBox& lower, MovingBox& upper) {
    // code packs the choice and the axis: 6 means velocity (1) and axis 2. An axis of 3 leaves
    // both boxes empty.
    const int which = code / 4, axis = code % 4;
    MovingBox* out[2] = {&lower, &upper};
    for (MovingBox* b : out) {
        b->t0 = 1e20f;
        b->t1 = -1e20f;
        b->position.makeEmpty();
        b->velocity.makeEmpty();
    }
    if (shared.hmin <= shared.hmax && axis < 3) {
        Vector pos[6], vel[6];
        for (int i = 0; i < 3; ++i) {
            pos[i] = basePos[i] + baseNormal[i] * shared.hmin;
            pos[i + 3] = basePos[i] + baseNormal[i] * shared.hmax;
            vel[i] = velPos[i] + velNormal[i] * shared.hmin;
            vel[i + 3] = velPos[i] + velNormal[i] * shared.hmax;
        }
        float coord[6];
        for (int i = 0; i < 6; ++i) coord[i] = which == 0 ? pos[i][axis] : vel[i][axis];
        splitPoints(coord, 9, kShellEdges, x, [&](int side, int a, int b, float s) {
            MovingBox& box = *out[side];
            box.position.add(a == b ? pos[a] : pos[a] + (pos[b] - pos[a]) * s);
            box.velocity.add(a == b ? vel[a] : vel[a] + (vel[b] - vel[a]) * s);
            box.t0 = std::min(box.t0, t0);
            box.t1 = std::max(box.t1, t1);
        });
    }
    if (axis < 3) {
        (which == 0 ? lower.position : lower.velocity).pmax[axis] = x;
        (which == 0 ? upper.position : upper.velocity).pmin[axis] = x;
    }
}

}  // namespace QUtils
