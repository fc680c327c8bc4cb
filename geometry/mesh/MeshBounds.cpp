// World bounds of a mesh for primitives built from it: displaced along its normals, and as a
// box that moves linearly over a motion segment. All arithmetic in single precision.
#include <cmath>

#include "geometry/mesh/MeshStore.h"

using QUtils::Vector;

namespace {

// Below this length a transformed normal gives no direction to displace along.
constexpr float kMinNormalLength = 1e-8f;

// How far displacement may move points across the surface.
struct Sideways {
    bool any;
    float s;

    Sideways(const Vector& lower, const Vector& upper) {
        // A NaN counts as a displacement across the surface.
        any = !(lower.x == 0.0f) || !(upper.x == 0.0f) || !(lower.y == 0.0f) || !(upper.y == 0.0f);
        s = std::fmax(std::fmax(std::fabs(lower.x), std::fabs(upper.x)),
                      std::fmax(std::fabs(upper.y), std::fabs(lower.y)));
    }
};

Vector transformPoint(const QUtils::TraceTransform& tm, const Vector& p) { return tm.m * p + tm.offs.toVector(); }

// Vertex index of face f's corner k, or -1 when the face or the vertex is missing.
int cornerVertex(MeshInfo& mesh, int face, int corner) {
    if (face < 0 || face >= mesh.getNumFaces())
        return -1;
    const int v = mesh.getFaces()[3 * face + corner];
    return v >= 0 && v < mesh.getNumVertices() ? v : -1;
}

// The corner's point moved to the lowest and highest displacement along its normal.
struct DisplacedCorner {
    Vector lower, upper;
    bool hasNormal;
};

DisplacedCorner displaceCorner(MeshInfo& mesh, int face, int corner, int vertex, int smooth,
                               const QUtils::TraceTransform& tm, const QUtils::Matrix& nm, float lowerZ,
                               float upperZ) {
    const Vector P = transformPoint(tm, mesh.getVertices()[vertex]);
    const Vector m = nm * mesh.getCornerNormal(face, corner, smooth);
    const float length = m.length();
    if (length <= kMinNormalLength)
        return DisplacedCorner{P, P, false};
    return DisplacedCorner{P + m * (lowerZ / length), P + m * (upperZ / length), true};
}

void grow(QUtils::StaticBox& box, const Vector& p, const Sideways& side) {
    if (!side.any) {
        box.add(p);
        return;
    }
    const Vector s(side.s, side.s, side.s);
    box.add(p + s);
    box.add(p - s);
}

// Tracks one point moving from start (at t0) to end (at t1): the position box gets the point
// extrapolated back to time 0, the velocity box its velocity. A segment of no length keeps
// the start point still.
void growMoving(QUtils::MovingBox& box, const Vector& start, const Vector& end, const Sideways& side) {
    const float span = box.t1 - box.t0;
    const Vector v = span != 0.0f ? (end - start) / span : Vector();
    const Vector base = start - v * box.t0;
    grow(box.position, base, side);
    box.velocity.add(v);
}

QUtils::MovingBox emptyMovingBox(float t0, float t1) {
    QUtils::MovingBox box;
    box.t0 = t0;
    box.t1 = t1;
    return box;
}

}  // namespace

QUtils::StaticBox DefMeshInfo::getDisplacedBox(const Vector& lower, const Vector& upper,
                                               const QUtils::TraceTransform& tm, const QUtils::Matrix& nm,
                                               int smooth) {
    const Sideways side(lower, upper);
    QUtils::StaticBox box;
    for (int f = 0; f < numFaces; ++f) {
        if (!hasFace(f))
            continue;
        for (int k = 0; k < 3; ++k) {
            const DisplacedCorner c = displaceCorner(*this, f, k, faces[3 * f + k], smooth, tm, nm, lower.z, upper.z);
            if (!c.hasNormal)
                continue;
            grow(box, c.lower, side);
            grow(box, c.upper, side);
        }
    }
    return box;
}

QUtils::MovingBox DefMeshInfo::getDisplacedMovingBox(const Vector& lower, const Vector& upper, int smooth, float t0,
                                                     float t1, const QUtils::TraceTransform& tm0,
                                                     const QUtils::TraceTransform& tm1, const QUtils::Matrix& nm0,
                                                     const QUtils::Matrix& nm1, MeshInfo* other) {
    if (!other || other->getNumVertices() != numVertices || other->getNumFaces() != numFaces)
        other = this;
    const Sideways side(lower, upper);
    QUtils::MovingBox box = emptyMovingBox(t0, t1);
    for (int f = 0; f < numFaces; ++f) {
        for (int k = 0; k < 3; ++k) {
            const int startVertex = hasFace(f) ? faces[3 * f + k] : -1;
            const int endVertex = cornerVertex(*other, f, k);
            if (startVertex < 0 || endVertex < 0)
                continue;
            const DisplacedCorner a = displaceCorner(*this, f, k, startVertex, smooth, tm0, nm0, lower.z, upper.z);
            const DisplacedCorner b = displaceCorner(*other, f, k, endVertex, smooth, tm1, nm1, lower.z, upper.z);
            growMoving(box, a.lower, b.lower, side);
            growMoving(box, a.upper, b.upper, side);
        }
    }
    return box;
}

QUtils::MovingBox DefMeshInfo::getMovingBox(MeshInfo* other, const QUtils::TraceTransform& tm0,
                                            const QUtils::TraceTransform& tm1, float t0, float t1) {
    const bool sameTopology =
        other && other->getNumVertices() == numVertices && other->getNumFaces() == numFaces;
    const Vector* endVertices = sameTopology ? other->getVertices() : vertices;
    const Sideways still{Vector(), Vector()};
    QUtils::MovingBox box = emptyMovingBox(t0, t1);
    for (int i = 0; i < numVertices; ++i)
        growMoving(box, transformPoint(tm0, vertices[i]), transformPoint(tm1, endVertices[i]), still);
    return box;
}
