/*
 * Answers two questions about a closed triangle mesh: where a segment runs inside it, and how far
 * a point is from its surface. Triangles are added first, then build makes the tree; while the
 * tree has no root both queries answer as for an empty mesh. The segment query walks from hit to
 * hit and tells entering from leaving by the sign of the normal, so it relies on the triangles
 * being wound outward. The distance query descends the tree nearest side first and shrinks its
 * search radius as it finds closer triangles.
 */
#include "volumes/fog/GizmoMesh.h"

#include <algorithm>
#include <cmath>

namespace fog {

using namespace QUtils;

namespace {

constexpr uint32_t noTriangle = 0xFFFFFFFFu;
constexpr double farAway = 1e18;

const SimpleStaticTriangle& triangleOf(const RayServerRay& hit) {
    return *static_cast<const SimpleStaticTriangle*>(static_cast<const GeometryGenerator*>(hit.hitPrimitive));
}

Vector cornerOf(const SimpleStaticTriangle& t, int i) { return Vector(t.v[i][0], t.v[i][1], t.v[i][2]); }

// The unnormalised geometric normal (v1 - v0) x (v2 - v0).
Vector geometricNormal(const SimpleStaticTriangle& t) {
    const Vector v0 = cornerOf(t, 0);
    return cross(cornerOf(t, 1) - v0, cornerOf(t, 2) - v0);
}

// Squared distance from p to the segment [a, b] where the foot lies strictly inside it, else -1.
float edgeDistance2(const Vector& p, const Vector& a, const Vector& b) {
    const Vector e = b - a;
    const float len2 = e.lengthSqr();
    // Written as a negation so that NaN is turned away along with a zero length.
    if (!(len2 > 0.0f)) return -1.0f;
    const float s = dot(p - a, e) / len2;
    if (!(s > 0.0f && s < 1.0f)) return -1.0f;
    return (p - (a + e * s)).lengthSqr();
}

// Squared distance from p to the triangle's plane where the foot lies inside the triangle,
// else -1. The foot's weights are solved in the coordinate plane the triangle faces most; a
// triangle too thin to solve there (2D determinant within +-1e-6) gives -1 too.
float planeDistance2(const Vector& p, const Vector& v0, const Vector& e1, const Vector& e2) {
    const Vector n = cross(e1, e2);
    const float n2 = n.lengthSqr();
    if (!(n2 > 0.0f)) return -1.0f;
    const Vector w = p - v0;
    const float height = dot(w, n);
    const Vector foot = w - n * (height / n2);
    const Vector an(std::fabs(n.x), std::fabs(n.y), std::fabs(n.z));
    // Dropping the largest normal component leaves the widest projection: a normal of (0.1, 0.9,
    // 0.2) drops y and solves in z and x.
    const int drop = an.x >= an.y && an.x >= an.z ? 0 : (an.y >= an.z ? 1 : 2);
    const int i = (drop + 1) % 3, j = (drop + 2) % 3;
    const float det = e1[i] * e2[j] - e1[j] * e2[i];
    if (det > -1e-6f && det < 1e-6f) return -1.0f;
    const float u = (foot[i] * e2[j] - foot[j] * e2[i]) / det;
    const float v = (e1[i] * foot[j] - e1[j] * foot[i]) / det;
    if (u < 0.0f || v < 0.0f || u + v > 1.0f) return -1.0f;
    return height * height / n2;
}

// 2^(e - 9) for best2 = m * 2^e, 0.5 <= m < 1: a thousandth of best2, rounded to a power of two.
float toleranceOf(float best2) {
    // For best2 = 1.5625, which is 0.78125 * 2^1, e is 1 and the tolerance 2^-8, about 0.0039.
    int e = 0;
    std::frexp(best2, &e);
    return std::ldexp(1.0f, e - 9);
}

StaticBox boxOf(const TreeBox& b) {
    return StaticBox(Vector(b.bmin[0], b.bmin[1], b.bmin[2]), Vector(b.bmax[0], b.bmax[1], b.bmax[2]));
}

}  // namespace

GizmoMesh::GizmoMesh() : tree(new StaticTriangleTree) {}
GizmoMesh::~GizmoMesh() {}

int GizmoMesh::addTriangle(const Vector& v0, const Vector& v1, const Vector& v2, int id) {
    const float area = cross(v1 - v0, v2 - v0).length();
    if (!std::isfinite(area) || area < 1e-12f) return 0;
    SimpleStaticTriangle t;
    for (int k = 0; k < 3; ++k) {
        t.v[0][k] = v0[k];
        t.v[1][k] = v1[k];
        t.v[2][k] = v2[k];
    }
    t.primitiveId = static_cast<uint32_t>(id);
    tree->addFace(t);
    return 1;
}

void GizmoMesh::build(ThreadManager* threadManager, int renderThreadCount) {
    tree->build(nullptr, threadManager, renderThreadCount);
}

int GizmoMesh::firstHit(RayServerRay& ray, double tmin, double tmax, uint32_t skip) const {
    ray.tmin = tmin;
    ray.tmax = tmax;
    ray.hitDistance = farAway;
    ray.hitPrimitive = nullptr;
    ray.skipID = skip;
    return tree->traverse(ray);
}

int GizmoMesh::getIntervals(int threadIndex, const Vector& p, const Vector& q, GizmoInterval* records, int capacity,
                            EnvFogGizmoInterface* gizmo) const {
    if (!tree->root || capacity <= 0 || !records) return 0;
    const Vector span = q - p;
    const float length = span.length();
    if (!(length >= 1e-6f)) return 0;  // too short to have a direction
    const Vector dir = span / length;
    RayServerRay ray;
    ray.origin = TracePoint(p);
    ray.dir = dir;
    for (int k = 0; k < 3; ++k) {
        // A zero component gets a huge finite inverse, and the inverses of tiny ones are clamped
        // to it, so that no infinity reaches the traversal.
        const double inv = dir[k] != 0.0f ? 1.0 / dir[k] : farAway;
        ray.invDir[k] = std::max(-farAway, std::min(farAway, inv));
        ray.dirNegative[k] = dir[k] < 0.0f ? 1 : 0;
    }
    ray.flags = cullNone;
    ray.threadIndex = threadIndex;

    auto facing = [&](const RayServerRay& hit) {
        return dot(geometricNormal(triangleOf(hit)), span);
    };
    int count = 0;
    bool inside = false;
    // The first probe looks past q, up to farAway: if the nearest surface ahead faces along the
    // segment, p lies inside and the first stretch opens at 0. This also finds a segment that lies
    // inside without touching a triangle itself.
    if (firstHit(ray, 0.0, farAway, noTriangle) && facing(ray) >= 1e-10f) {
        records[0].start = 0.0;
        count = 1;
        inside = true;
    }
    double t = 0.0;
    double tolerance = 1e-10;
    float extra = 0.0f;
    uint32_t excluded = noTriangle;
    while (firstHit(ray, t, length, excluded)) {
        const double h = ray.hitDistance;
        const SimpleStaticTriangle& triangle = triangleOf(ray);
        const bool entering = facing(ray) < 0.0f;
        // inside is true exactly while count is odd, so a crossing is an entry from outside or an
        // exit from inside; a hit that fits neither changes nothing but where the walk stands.
        const bool crossing = entering == !inside;
        if (h <= t + tolerance && !(crossing && count < capacity)) {
            // A second hit where the walk stands (a shared edge): step over it by a growing
            // amount. A hit that crosses back is a crossing still, or a grazing segment would
            // be taken as inside up to its end.
            extra = float(2.0 * extra + tolerance);
            t += extra;
            if (count >= capacity) break;
            continue;
        }
        if (count >= capacity) break;
        if (crossing) {
            // Two crossings share a record: counts 0 and 1 give the start and end of records[0],
            // count 2 the start of records[1].
            GizmoInterval& record = records[count / 2];
            (entering ? record.start : record.end) = h;
            ++count;
            inside = !inside;
        }
        t = h;
        tolerance = 1e-6;
        extra = 0.0f;
        excluded = triangle.primitiveId;
    }
    // A stretch still open ends at q. With an odd capacity this can make the count one larger than
    // the capacity: 3 becomes 4, so records needs room for that last half.
    if (count % 2 == 1) {
        records[count / 2].end = length;
        ++count;
    }
    if (count == 2 && records[0].end - records[0].start < 1e-6) return 0;
    for (int i = 0; i < count / 2; ++i) records[i].gizmo = gizmo;
    return count;
}

float GizmoMesh::getFadeDistance(const Vector& p, float limit) const {
    // Twice the limit stands for a surface out of reach.
    if (!tree->root) return 2.0f * limit;
    const StaticBox bounds = boxOf(tree->bbox);
    const float limit2 = limit * limit;
    if (bounds.distance2(p) > limit2) return 2.0f * limit;
    float best2 = limit2;
    float tolerance = toleranceOf(best2);
    searchNode(*tree->root, bounds, p, best2, tolerance);
    return std::sqrt(best2);
}

void GizmoMesh::searchNode(const SDTreeNode& node, const StaticBox& box, const Vector& p, float& best2,
                           float& tolerance) const {
    if (node.isLeaf()) {
        SimpleStaticTriangle* const* triangles = StaticTriangleTree::leafFaces(node);
        for (int i = 0; i < node.count; ++i) {
            const SimpleStaticTriangle& t = *triangles[i];
            const Vector v0 = cornerOf(t, 0), v1 = cornerOf(t, 1), v2 = cornerOf(t, 2);
            const Vector e1 = v1 - v0, e2 = v2 - v0;
            const float d0 = (p - v0).lengthSqr();
            // Every point of the triangle lies within the longer of e1 and e2 from v0, so by (a +
            // b)^2 <= 2(a^2 + b^2) nothing here can be nearer than best2. With edges of length 1
            // and best2 = 1, a triangle is skipped once v0 is more than 2 away.
            if (d0 > 2.0f * (std::max(e1.lengthSqr(), e2.lengthSqr()) + best2)) continue;
            // The corners always count; edges and face add a candidate only where the foot falls
            // inside them, and -1 marks none.
            float d2 = std::min({d0, (p - v1).lengthSqr(), (p - v2).lengthSqr()});
            for (float candidate : {edgeDistance2(p, v0, v1), edgeDistance2(p, v1, v2), edgeDistance2(p, v2, v0),
                                    planeDistance2(p, v0, e1, e2)})
                if (candidate >= 0.0f) d2 = std::min(d2, candidate);
            if (d2 <= best2 + tolerance && d2 != best2) {
                best2 = d2;
                tolerance = toleranceOf(best2);
            }
        }
        return;
    }
    const int axis = node.axis();
    StaticBox below = box, above = box;
    below.pmax[axis] = node.split;
    above.pmin[axis] = node.split;
    const SDTreeNode* children = node.children();
    const bool pBelow = p[axis] < node.split;
    const SDTreeNode& nearChild = children[pBelow ? 0 : 1];
    const SDTreeNode& farChild = children[pBelow ? 1 : 0];
    searchNode(nearChild, pBelow ? below : above, p, best2, tolerance);
    const StaticBox& farBox = pBelow ? above : below;
    // Tested after the near side, whose finds may have shrunk best2 enough to skip this side.
    if (farBox.distance2(p) < best2) searchNode(farChild, farBox, p, best2, tolerance);
}

}  // namespace fog
