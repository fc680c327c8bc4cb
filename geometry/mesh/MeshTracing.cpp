// Ray tracing of the mesh by its own face tree, surface records, rounded edges and the bounds
// under displacement and motion are built with the face tree and bounds code. Until that
// lands, the mesh answers as one that holds no tree: no hit, no surface, empty bounds.
#include "geometry/mesh/MeshStore.h"

using QUtils::Vector;

QUtils::MovingBox DefMeshInfo::getDisplacedMovingBox(const Vector&, const Vector&, int, float t0, float t1,
                                                     const QUtils::TraceTransform&, const QUtils::TraceTransform&,
                                                     const QUtils::Matrix&, const QUtils::Matrix&, MeshInfo*) {
    QUtils::MovingBox box;
    box.t0 = t0;
    box.t1 = t1;
    return box;
}

QUtils::StaticBox DefMeshInfo::getDisplacedBox(const Vector&, const Vector&, const QUtils::TraceTransform&,
                                               const QUtils::Matrix&, int) {
    return QUtils::StaticBox();
}

QUtils::MovingBox DefMeshInfo::getMovingBox(MeshInfo*, const QUtils::TraceTransform&, const QUtils::TraceTransform&,
                                            float t0, float t1) {
    QUtils::MovingBox box;
    box.t0 = t0;
    box.t1 = t1;
    return box;
}

int DefMeshInfo::buildFaceTree(QUtils::ThreadManager*) { return 0; }

int DefMeshInfo::releaseFaceTree() { return 0; }

int DefMeshInfo::intersectRay(QUtils::RayRecord&, int) { return 0; }

Vector DefMeshInfo::getRoundedNormal(int face, const Vector& bary, float, int) { return getSmoothNormal(face, bary); }

void DefMeshInfo::shadePoint(QUtils::QuilContext&, int, const Vector&, int, int, double, const QUtils::TraceTransform&,
                             const QUtils::Matrix&, MeshShader*, QUtils::QuilShadeData*, int, const Vector*,
                             const Vector*) {}

int DefMeshInfo::getSurfaceAtUVW(const Vector&, int, QUtils::IntersectionData&, const QUtils::TraceTransform&,
                                 const QUtils::Matrix&, float) {
    return 0;
}
