// One time sample of a mesh light: its mesh in world space, the area CDF over its faces by which
// samples pick a face, and the light-face tree over its non-degenerate faces by which distant
// shading points are cut off. Built at frame begin, read-only while rendering.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/mesh/SDTree.h"
#include "qutils/Types.h"

namespace QUtils {

class MeshLightInfo;
class ProgressCallback;
class ThreadManager;
class MeshLightAtTime;

// A face's area and the summed area of the faces before it; the record after the last face
// holds only the total.
struct MeshLightFaceRecord {
    float area;
    double cumulative;
    int32_t face;
};

// A face of the light-face tree, by index; its corners come from the MeshLightAtTime set as the
// tree's face source.
struct MeshLightAtTimeFace {
    int32_t index = 0;

    void getCorners(void* faceSource, float corners[3][3]) const;
    void getCornerAndEdges(void* faceSource, float corner[3], float edge1[3], float edge2[3]) const;
};

class MeshLightAtTimeTree : public SDTree<MeshLightAtTimeFace, 1000, 1000> {};

class MeshLightAtTime {
public:
    MeshLightAtTime() = default;
    MeshLightAtTime(const MeshLightAtTime&) = delete;
    MeshLightAtTime& operator=(const MeshLightAtTime&) = delete;

    // Reads the mesh of time sample `sample` from the light (world-space vertices, faces), sums
    // the face areas and builds the light-face tree (on threads when given). Faces with a vertex
    // index outside the mesh count as degenerate.
    void build(MeshLightInfo& light, int sample, ProgressCallback* progress, ThreadManager* threads);

    // The face that u in [0, 1] picks by area and the rest of u within it (0 to 1). False when
    // there are no faces or the picked face has no width (a degenerate face reached through the
    // fall-backs): such a pick gives no sample.
    bool pickFace(float u, int& face, double& rest) const;

    // The face's three corners (indices checked at build: degenerate faces give their own
    // corners, which may coincide).
    void corners(int face, Vector& v0, Vector& v1, Vector& v2) const;

    // True when some face has a vertex or an edge point closer than sqrt(r2) to p (the cut-off
    // walk of the light-face tree: boxes first, stopping at the first such face).
    bool anyFaceWithin(const Vector& p, double r2) const;

    int numVertices = 0;
    std::vector<Vector> vertices;
    int numFaces = 0;
    std::vector<int32_t> faces;  // three vertex indices per face
    std::vector<MeshLightFaceRecord> faceRecords;  // numFaces + 1
    double totalArea = 0.0;
    MeshLightAtTimeTree tree;

private:
    bool faceWithin(int face, const Vector& p, double r2) const;
    bool leafWithin(const SDTreeNode& leaf, const Vector& p, double r2) const;
    bool childrenWithin(const SDTreeNode& node, const TreeBox& box, const Vector& p, double r2, int budget) const;
};

// Squared distances from p to the nearest point of a box (0 inside) and to its farthest corner.
void boxDistances(const TreeBox& box, const Vector& p, double& nearest, double& farthest);

}  // namespace QUtils
