// Points of the mesh surface described or shaded for callers outside the render: the surface
// record at a UVW point of a map channel, and shading a face point through a mesh shader.
#include "geometry/mesh/MapChannel.h"
#include "geometry/mesh/MeshMath.h"
#include "geometry/mesh/MeshShadeData.h"
#include "geometry/mesh/MeshStore.h"
#include "qutils/IntersectionData.h"
#include "qutils/MeshShader.h"
#include "qutils/QuilContext.h"

using QUtils::Vector;

namespace {

// Below this squared length a normal has no direction.
constexpr float kNoDirection = 1e-12f;

// The face's corners in world space (matrix in single precision, offset rounded to single);
// zeros for a face that names a missing vertex.
void worldCorners(DefMeshInfo& mesh, int face, const QUtils::TraceTransform& tm, Vector w[3]) {
    if (!mesh.hasFace(face)) {
        w[0] = w[1] = w[2] = Vector();
        return;
    }
    const QUtils::Transform t = tm.toTransform();
    const int* v = mesh.getFaces() + 3 * face;
    for (int k = 0; k < 3; ++k) w[k] = t.m * mesh.getVertices()[v[k]] + t.offs;
}

}  // namespace

int DefMeshInfo::getSurfaceAtUVW(const Vector& uvw, int channel, QUtils::IntersectionData& record,
                                 const QUtils::TraceTransform& tm, const QUtils::Matrix& nm, float maxDist) {
    record.clearLeading();
    MapChannel* c = getMapChannel(findMapChannel(channel));
    float weights[3];
    const int face = c ? c->findUVW(uvw, weights, maxDist) : -1;
    // A channel face whose mesh face names a missing vertex has no surface to describe.
    if (face < 0 || !hasFace(face))
        return 0;
    const Vector bary(weights[0], weights[1], weights[2]);
    record.faceIndex = face;
    for (int k = 0; k < 3; ++k) record.bary[k] = weights[k];
    record.geomNormal = nm * getFaceNormal(face);
    record.normal = nm * getSmoothNormal(face, bary);
    const QUtils::Transform t = tm.toTransform();
    record.point = QUtils::TracePoint(t.m * getSurfacePoint(face, bary) + t.offs);
    Vector w[3];
    worldCorners(*this, face, tm, w);
    record.p0 = w[0];
    record.edge1 = w[1] - w[0];
    record.edge2 = w[2] - w[0];
    return 1;
}

void DefMeshInfo::shadePoint(QUtils::QuilContext& rc, int face, const Vector& bary, int eyeFlag, int rayKind,
                             double time, const QUtils::TraceTransform& tm, const QUtils::Matrix& nm,
                             MeshShader* shader, QUtils::QuilShadeData* outer, int extra, const Vector* normal,
                             const Vector* position) {
    Vector w[3];
    worldCorners(*this, face, tm, w);
    const Vector point = position ? *position : meshmath::interpolate(w[0], w[1], w[2], bary);
    Vector n = normal ? *normal : nm * getSmoothNormal(face, bary);
    Vector g = nm * getFaceNormal(face);
    // Either normal stands in for the other when that one has no direction.
    if (n.lengthSqr() < kNoDirection && g.lengthSqr() >= kNoDirection)
        n = g;
    else if (g.lengthSqr() < kNoDirection && n.lengthSqr() >= kNoDirection)
        g = n;

    // Seen from the eye, or looked at straight down the normal.
    QUtils::TracePoint origin(point);
    Vector dir = -n;
    if (eyeFlag) {
        origin = rc.eyePoint;
        const QUtils::TracePoint toPoint = QUtils::TracePoint(point) - origin;
        const double length = toPoint.length();
        dir = (length > 0.0 ? toPoint * (1.0 / length) : toPoint).toVector();
    }

    rc.clear();
    rc.setRay(origin, dir, rayKind, time, 0.0, double(1e18f));
    MeshShadeData shadeData(tm, this, outer);

    QUtils::IntersectionData hit;
    hit.shadeData = &shadeData;
    hit.quilShadeData = &shadeData;
    hit.faceIndex = face;
    hit.bary[0] = bary.x;
    hit.bary[1] = bary.y;
    hit.bary[2] = bary.z;
    hit.extra = extra;
    hit.point = QUtils::TracePoint(point);
    const QUtils::TracePoint toPoint = hit.point - origin;
    const double dx = dir.x, dy = dir.y, dz = dir.z;
    const double dirLengthSqr = dx * dx + dy * dy + dz * dz;
    hit.distance = dirLengthSqr > 0.0 ? (toPoint.x * dx + toPoint.y * dy + toPoint.z * dz) / dirLengthSqr : 0.0;
    hit.p0 = w[0];
    hit.edge1 = w[1] - w[0];
    hit.edge2 = w[2] - w[0];
    hit.normal = n;
    hit.geomNormal = g;
    rc.setRayResult(hit, 1);

    if (shader)
        shader->shade(rc);
    // The record and the shade data end here: the context must not keep pointing at them.
    rc.rayResult = nullptr;
    rc.shadeData = nullptr;
}
