/*
 * Keeps the triangles of a mesh light at one time sample and answers two questions about them:
 * which face a number from 0 to 1 selects, in proportion to area, and whether the light comes
 * within a given distance of a point. build copies the geometry from the light, lays the face
 * areas end to end as running sums and puts the faces with enough area into a tree. The selection
 * searches the sums, the distance test walks the tree, and both need build to have run. Distances
 * are compared as squares, which avoids square roots.
 */
#include "lights/area/mesh/MeshLightAtTime.h"

#include <cmath>

#include "lights/area/mesh/MeshLightInfo.h"

namespace QUtils {

namespace {

// Depth budget of the cut-off walk below the root's children.
constexpr int cutOffDepthBudget = 29;
// Faces whose doubled area is below this (or not finite) stay out of the light-face tree.
constexpr double minDoubledArea = 1e-12;

double lengthD(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// |(v1 - v0) x (v2 - v0)| in double precision.
double doubledArea(const Vector& v0, const Vector& v1, const Vector& v2) {
    const double ax = double(v1.x) - v0.x, ay = double(v1.y) - v0.y, az = double(v1.z) - v0.z;
    const double bx = double(v2.x) - v0.x, by = double(v2.y) - v0.y, bz = double(v2.z) - v0.z;
    return lengthD(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx);
}

double squaredDistance(const Vector& a, const Vector& p) {
    const double x = double(p.x) - a.x, y = double(p.y) - a.y, z = double(p.z) - a.z;
    return x * x + y * y + z * z;
}

// Squared distance from p to the segment a-b where its projection falls strictly inside it.
bool edgeWithin(const Vector& a, const Vector& b, const Vector& p, double r2) {
    const double ex = double(b.x) - a.x, ey = double(b.y) - a.y, ez = double(b.z) - a.z;
    const double px = double(p.x) - a.x, py = double(p.y) - a.y, pz = double(p.z) - a.z;
    const double len2 = ex * ex + ey * ey + ez * ez;
    // An edge without length has no direction to project on; the negated test also turns away NaN.
    if (!(len2 > 0.0))
        return false;
    // t is the place of p's projection along the edge. For a = (0, 0, 0), b = (4, 0, 0) and p =
    // (1, 2, 0) it is 4 / 16 = 0.25, which leaves the offset (0, 2, 0) and a squared distance of
    // 4.
    const double t = (px * ex + py * ey + pz * ez) / len2;
    if (!(t > 0.0 && t < 1.0))
        return false;
    const double dx = px - t * ex, dy = py - t * ey, dz = pz - t * ez;
    return dx * dx + dy * dy + dz * dz < r2;
}

}  // namespace

// Gives the squared distances from p to the nearest and farthest points of the box, summed axis by
// axis. An axis spanning 1 to 3 with p at 0 adds 1 to nearest and 9 to farthest; where p lies
// between the two sides, nearest gains nothing.
void boxDistances(const TreeBox& box, const Vector& p, double& nearest, double& farthest) {
    const float q[3] = {p.x, p.y, p.z};
    nearest = farthest = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double lo = box.bmin[k], hi = box.bmax[k], x = q[k];
        const double below = lo - x, above = x - hi;
        const double out = below > 0.0 ? below : (above > 0.0 ? above : 0.0);
        nearest += out * out;
        const double far = std::fmax(std::fabs(x - lo), std::fabs(x - hi));
        farthest += far * far;
    }
}

// A face stores just its index, so the corners come from the table passed as faceSource, which
// must be the MeshLightAtTime that build entered in the tree.
void MeshLightAtTimeFace::getCorners(void* faceSource, float corners[3][3]) const {
    Vector v[3];
    static_cast<const MeshLightAtTime*>(faceSource)->corners(index, v[0], v[1], v[2]);
    for (int i = 0; i < 3; ++i) {
        corners[i][0] = v[i].x;
        corners[i][1] = v[i].y;
        corners[i][2] = v[i].z;
    }
}

void MeshLightAtTimeFace::getCornerAndEdges(void* faceSource, float corner[3], float edge1[3],
                                            float edge2[3]) const {
    float c[3][3];
    getCorners(faceSource, c);
    for (int k = 0; k < 3; ++k) {
        corner[k] = c[0][k];
        edge1[k] = c[1][k] - c[0][k];
        edge2[k] = c[2][k] - c[0][k];
    }
}

void MeshLightAtTime::build(MeshLightInfo& light, int sample, ProgressCallback* progress, ThreadManager* threads) {
    numVertices = light.getNumVertices(sample);
    numFaces = light.getNumFaces(sample);
    if (numVertices < 0)
        numVertices = 0;
    if (numFaces < 0)
        numFaces = 0;
    vertices.resize(size_t(numVertices));
    for (int v = 0; v < numVertices; ++v)
        vertices[size_t(v)] = light.getVertex(v, sample);
    faces.resize(size_t(numFaces) * 3);
    for (int f = 0; f < numFaces; ++f) {
        int32_t* idx = &faces[size_t(f) * 3];
        light.getFace(f, idx[0], idx[1], idx[2], sample);
        // One index out of range spoils the whole face. All three become -1, so testing the first
        // is enough later on.
        for (int k = 0; k < 3; ++k)
            if (idx[k] < 0 || idx[k] >= numVertices)
                idx[0] = idx[1] = idx[2] = -1;  // no valid corners: a face without area
    }
    // The extra record closes the last face, so the width of face f is the sum at f + 1 minus the
    // sum at f. Areas 2, 0 and 3 give the sums 0, 2, 2, 5.
    faceRecords.resize(size_t(numFaces) + 1);
    double total = 0.0;
    for (int f = 0; f < numFaces; ++f) {
        Vector v0, v1, v2;
        corners(f, v0, v1, v2);
        const double doubled = faces[size_t(f) * 3] < 0 ? 0.0 : doubledArea(v0, v1, v2);
        const float area = float(doubled / 2.0);
        // A face whose area is not finite keeps a zero-width place, as degenerate faces do.
        const float kept = std::isfinite(area) ? area : 0.0f;
        faceRecords[size_t(f)] = {kept, total, f};
        total += double(kept);
        // This limit concerns the tree alone; a smaller face still keeps its place in the sums.
        if (std::isfinite(doubled) && doubled >= minDoubledArea) {
            MeshLightAtTimeFace face;
            face.index = f;
            tree.addFace(face);
        }
    }
    faceRecords[size_t(numFaces)] = {0.0f, total, numFaces};
    totalArea = total;
    // Set before the tree is built, since the faces find their corners through it. The tree keeps
    // this address, so the object must not move afterwards; MeshLight holds each one by pointer.
    tree.faceSource = this;
    tree.build(progress, threads);
}

void MeshLightAtTime::corners(int face, Vector& v0, Vector& v1, Vector& v2) const {
    const int32_t* idx = &faces[size_t(face) * 3];
    if (idx[0] < 0) {
        v0 = v1 = v2 = Vector();
        return;
    }
    v0 = vertices[size_t(idx[0])];
    v1 = vertices[size_t(idx[1])];
    v2 = vertices[size_t(idx[2])];
}

bool MeshLightAtTime::pickFace(float u, int& face, double& rest) const {
    if (numFaces <= 0)
        return false;
    const double A = std::fmax(0.0, double(u) * totalArea);
    face = 0;
    if (A >= totalArea) {
        face = numFaces - 1;
    } else {
        int lo = 0, hi = numFaces - 1;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            if (A >= faceRecords[size_t(mid) + 1].cumulative)
                lo = mid + 1;
            else if (A < faceRecords[size_t(mid)].cumulative)
                hi = mid - 1;
            else {
                face = mid;
                break;
            }
        }
    }
    const double width = faceRecords[size_t(face) + 1].cumulative - faceRecords[size_t(face)].cumulative;
    // When no face has area, totalArea is 0 and every u ends at the last face, whose zero width
    // means that there is nothing to pick.
    if (!(width > 0.0))
        return false;
    rest = (A - faceRecords[size_t(face)].cumulative) / width;
    rest = rest < 0.0 ? 0.0 : (rest > 1.0 ? 1.0 : rest);
    return true;
}

bool MeshLightAtTime::faceWithin(int face, const Vector& p, double r2) const {
    Vector v[3];
    corners(face, v[0], v[1], v[2]);
    // Corners are tested here because edgeWithin leaves out the ends of a segment.
    for (int i = 0; i < 3; ++i)
        if (squaredDistance(v[i], p) < r2)
            return true;
    for (int i = 0; i < 3; ++i)
        if (edgeWithin(v[i], v[(i + 1) % 3], p, r2))
            return true;
    return false;
}

bool MeshLightAtTime::leafWithin(const SDTreeNode& leaf, const Vector& p, double r2) const {
    MeshLightAtTimeFace* const* refs = MeshLightAtTimeTree::leafFaces(leaf);
    for (int i = 0; i < leaf.count; ++i)
        if (faceWithin(refs[i]->index, p, r2))
            return true;
    return false;
}

// Visits the two children of an inner node, lower side first, each with the box narrowed to
// its side: a child beyond reach is skipped, one wholly within reach ends the walk as near, and
// so does one reached without budget left.
bool MeshLightAtTime::childrenWithin(const SDTreeNode& node, const TreeBox& box, const Vector& p, double r2,
                                     int budget) const {
    const int axis = node.axis();
    for (int side = 0; side < 2; ++side) {
        // A box from 0 to 10 split at 4 becomes 0 to 4 and 4 to 10. For p at 12 on that axis,
        // level with the box on the others, and r2 = 25, the lower child is skipped at 64 and the
        // upper one, at 4, is looked into.
        TreeBox childBox = box;
        if (side == 0)
            childBox.bmax[axis] = node.split;
        else
            childBox.bmin[axis] = node.split;
        double nearest, farthest;
        boxDistances(childBox, p, nearest, farthest);
        if (r2 < nearest)
            continue;
        // True can therefore mean only that a box is in reach, with no face tested. The budget
        // bounds the recursion, and a leaf reached at 0 also counts as near.
        if (r2 >= farthest || budget == 0)
            return true;
        const SDTreeNode& child = node.children()[side];
        if (child.isLeaf() ? leafWithin(child, p, r2) : childrenWithin(child, childBox, p, r2, budget - 1))
            return true;
    }
    return false;
}

bool MeshLightAtTime::anyFaceWithin(const Vector& p, double r2) const {
    const SDTreeNode* root = tree.root;
    // A tree without a root has no faces to reach.
    if (!root)
        return false;
    double nearest, farthest;
    boxDistances(tree.bbox, p, nearest, farthest);
    if (r2 < nearest)
        return false;
    if (r2 >= farthest)
        return true;
    // The root's children start with the full budget and each level below has one less, so it
    // reaches 0 thirty levels under the root.
    return root->isLeaf() ? leafWithin(*root, p, r2) : childrenWithin(*root, tree.bbox, p, r2, cutOffDepthBudget);
}

}  // namespace QUtils
