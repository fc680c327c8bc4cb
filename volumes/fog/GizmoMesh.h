// The world-space triangles of a fog gizmo in the ray server's static triangle tree, and the
// two questions the fog asks of them: where a segment runs inside the closed mesh, and how far
// a point is from its surface. Queries take no lock and allocate nothing; they run on the
// render threads the tree was built for.
#pragma once

#include <memory>

#include "settings/rayserver/StaticTriangleTree.h"
#include "volumes/fog/FogGizmo.h"

namespace fog {

class GizmoMesh {
public:
    GizmoMesh();
    ~GizmoMesh();

    // Adds the triangle (id: its face index + 1) unless it is degenerate; 1 when added.
    int addTriangle(const QUtils::Vector& v0, const QUtils::Vector& v1, const QUtils::Vector& v2, int id);
    void build(QUtils::ThreadManager* threadManager, int renderThreadCount);
    int numTriangles() { return tree->getNumFaces(); }

    // Crossings of the segment [p, q] with the mesh on the thread threadIndex, as
    // EnvFogGizmoInterface::getIntervals counts them; gizmo goes into every record written.
    int getIntervals(int threadIndex, const QUtils::Vector& p, const QUtils::Vector& q, GizmoInterval* records,
                     int capacity, EnvFogGizmoInterface* gizmo) const;
    // As EnvFogGizmoInterface::getFadeDistance.
    float getFadeDistance(const QUtils::Vector& p, float limit) const;

private:
    // The nearest triangle hit by ray within [tmin, tmax], the triangle with ID skip aside.
    int firstHit(QUtils::RayServerRay& ray, double tmin, double tmax, uint32_t skip) const;
    void searchNode(const QUtils::SDTreeNode& node, const QUtils::StaticBox& box, const QUtils::Vector& p,
                    float& best2, float& tolerance) const;

    std::unique_ptr<QUtils::StaticTriangleTree> tree;
};

}  // namespace fog
