// Rays against a moving mesh at one moment of its segment: the walk of the motion-blur tree and
// the double-precision test of a face interpolated to that moment. Render threads call this
// concurrently; it reads the tree and meshes and writes only the ray record.
#include <cmath>

#include "geometry/mesh/MovingMeshInfo.h"
#include "qutils/RayRecord.h"

using QUtils::MBTreeNode;
using QUtils::Vector;

namespace {

constexpr double unbounded = 1.0000000150474662e30;  // 1e30 in single precision
constexpr double reciprocalLimit = 1e18;

struct StackEntry {
    const MBTreeNode* node;
    double tn, tf;
};

// What the walk needs of the ray and the mesh, read once per ray.
struct MovingRay {
    double origin[3];
    double dir[3];
    double inv[3];
    bool negative[3];
    double tmin;
    float time;
    uint32_t skipID;
    uint32_t instanceBits;
    const Vector* start;
    const Vector* end;
    const int* faces;

    // Best hit so far.
    double best;
    int face = -1;
    float u = 0.0f, v = 0.0f;
};

// The face interpolated to the ray's time, tested in double precision within [lo, hi]; a hit
// exactly at either end counts. On a hit it becomes the best one.
void testMovingFace(MovingRay& r, int index, double lo, double hi) {
    if ((static_cast<uint32_t>(index) ^ r.instanceBits) == r.skipID) return;
    const int* f = r.faces + 3 * static_cast<int64_t>(index);
    float p[3][3];
    for (int i = 0; i < 3; ++i) {
        const Vector& a = r.start[f[i]];
        const Vector& b = r.end[f[i]];
        for (int k = 0; k < 3; ++k) p[i][k] = a[k] + (b[k] - a[k]) * r.time;
    }
    double e1[3], e2[3], B[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = static_cast<double>(p[1][k] - p[0][k]);
        e2[k] = static_cast<double>(p[2][k] - p[0][k]);
        B[k] = static_cast<double>(p[0][k]) - r.origin[k];
    }
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double* d = r.dir;
    const double D = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
    if (D == 0.0) return;  // seen edge-on
    const double s = n[0] * B[0] + n[1] * B[1] + n[2] * B[2];
    if ((s - hi * D) * (s - lo * D) > 0.0) return;
    const double c[3] = {B[1] * d[2] - B[2] * d[1], B[2] * d[0] - B[0] * d[2], B[0] * d[1] - B[1] * d[0]};
    const float u = static_cast<float>((e2[0] * c[0] + e2[1] * c[1] + e2[2] * c[2]) / D);
    if (u < u * u) return;
    const float v = static_cast<float>(-(e1[0] * c[0] + e1[1] * c[1] + e1[2] * c[2]) / D);
    if ((1.0f - u - v) * v < 0.0f) return;
    r.best = s / D;
    r.face = index;
    r.u = u;
    r.v = v;
}

void testLeaf(MovingRay& r, const MBTreeNode& leaf, double tn, double tf) {
    const double lo = std::fmax(r.tmin, tn * 0.99999 - 1e-5);
    const MeshInfoFace_mb* const* refs = MeshInfoTree_mb::leafFaces(leaf);
    for (int i = 0; i < leaf.count; ++i) {
        const double hi = std::fmin(r.best, tf * 1.00001 + 1e-5);
        testMovingFace(r, refs[i]->index, lo, hi);
    }
}

}  // namespace

int DefMovingMeshInfo::intersectMovingRay(QUtils::RayRecord& ray, int instanceNumber, float time) {
    if (!isMoving()) return firstMesh->intersectRay(ray, instanceNumber);
    if (!motionTree || !motionTree->root) return 0;  // no tree built: nothing to hit
    if ((time - 1.0f) * time > 0.0f) return 0;       // outside the segment

    MovingRay r;
    for (int k = 0; k < 3; ++k) {
        r.origin[k] = ray.origin[k];
        r.dir[k] = ray.dir[k];
        r.negative[k] = std::signbit(ray.dir[k]);
        double inv = 1.0 / r.dir[k];
        r.inv[k] = inv > reciprocalLimit ? reciprocalLimit : (inv < -reciprocalLimit ? -reciprocalLimit : inv);
    }
    r.tmin = ray.tmin;
    r.time = time;
    r.skipID = ray.skipID;
    r.instanceBits = static_cast<uint32_t>(instanceNumber) << 16;
    r.start = firstMesh->getVertices();
    r.end = endMesh->getVertices();
    r.faces = firstMesh->getFaces();
    r.best = std::fmin(ray.tmax, unbounded);

    // Clip against the box of all faces at all times.
    const QUtils::TreeBox& box = motionTree->rootBounds.box;
    double tn = ray.tmin, tf = ray.tmax;
    for (int k = 0; k < 3; ++k) {
        const double entry = ((r.negative[k] ? box.bmax[k] : box.bmin[k]) - r.origin[k]) * r.inv[k];
        const double exit = ((r.negative[k] ? box.bmin[k] : box.bmax[k]) - r.origin[k]) * r.inv[k];
        tn = std::fmax(tn, entry);
        tf = std::fmin(tf, exit);
    }
    if (tf * 1.0000009536743164 < tn) return 0;

    StackEntry stack[2 * QUtils::MBTreeBase::depthLimit + 5];
    int top = 0;
    const MBTreeNode* node = motionTree->root;
    for (;;) {
        while (node && !node->isLeaf()) {
            if (node->kind == MBTreeNode::timeSplit) {
                node = time > node->split ? node->right : node->left;
                continue;
            }
            const int a = node->kind;
            // The node's box moves: compare in its frame at the ray's time.
            const double o = r.origin[a] - static_cast<double>(node->velocity[a]) * static_cast<double>(time);
            const double d = (static_cast<double>(node->split) - o) * r.inv[a];
            const MBTreeNode* nearChild = r.negative[a] ? node->right : node->left;
            const MBTreeNode* farChild = r.negative[a] ? node->left : node->right;
            if ((d - tf) * (d - tn) > 0.0) {
                node = d > tf ? nearChild : farChild;
            } else {
                if (farChild) stack[top++] = {farChild, d, tf};
                node = nearChild;
                tf = d;
            }
        }
        if (node) testLeaf(r, *node, tn, tf);
        if (top == 0) break;
        const StackEntry& entry = stack[--top];
        if (entry.tn > r.best) break;
        node = entry.node;
        tn = entry.tn;
        tf = std::fmin(entry.tf, r.best);
    }

    if (r.face < 0) return 0;
    ray.hitDistance = r.best;
    ray.hitBary[0] = 1.0f - r.u - r.v;
    ray.hitBary[1] = r.u;
    ray.hitBary[2] = r.v;
    ray.faceIndex = r.face;
    ray.hitID = static_cast<uint32_t>(r.face) ^ r.instanceBits;
    return 1;
}
