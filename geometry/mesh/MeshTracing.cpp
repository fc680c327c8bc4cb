// Ray queries of a mesh by its own face tree: the tree's life by use count, and the closest
// hit along a ray in double precision from the single-precision vertices.
#include <alloca.h>

#include <climits>
#include <cmath>

#include "geometry/mesh/MeshInfoTree.h"
#include "geometry/mesh/MeshStore.h"
#include "qutils/RayRecord.h"

using QUtils::Vector;

namespace {

// Faces shorter than this in cross-product length (the single-precision 1e-12) have no area
// worth a place in the tree.
constexpr double kMinFaceArea = 9.999999960041972e-13;

bool hasArea(const Vector& p0, const Vector& p1, const Vector& p2) {
    const double e1[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const double e2[3] = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return std::isfinite(length) && length >= kMinFaceArea;
}

// The ray as the walk and the face test read it.
struct TraceRay {
    double origin[3];
    double dir[3];
    double invDir[3];
    bool negative[3];  // sign bit of the direction: -0.0 counts as negative
    uint32_t skipID;
    uint32_t instanceBits;  // the instance number shifted into bits 16 and up
};

struct ClosestHit {
    double distance;
    int face = -1;
    float u = 0.0f, v = 0.0f;
    uint32_t id = 0;
};

// The face test over the interval (lo, hi): both sides of a face are hit, a ray parallel to
// it never is, and a hit exactly at either end is not taken. A hit becomes the best and
// closes the interval at its distance.
inline void testFace(const TraceRay& ray, const TracedFace* traced, int face, double lo, double& hi,
                     ClosestHit& best) {
    const uint32_t id = static_cast<uint32_t>(face) ^ ray.instanceBits;
    if (id == ray.skipID)
        return;
    const TracedFace& t = traced[face];
    const float* p0 = t.p0;
    const double e1[3] = {t.e1[0], t.e1[1], t.e1[2]};
    const double e2[3] = {t.e2[0], t.e2[1], t.e2[2]};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double* d = ray.dir;
    const double D = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
    const double B[3] = {p0[0] - ray.origin[0], p0[1] - ray.origin[1], p0[2] - ray.origin[2]};
    const double s = n[0] * B[0] + n[1] * B[1] + n[2] * B[2];
    if ((s - lo * D) * (s - hi * D) >= 0.0)
        return;
    const double c[3] = {B[1] * d[2] - B[2] * d[1], B[2] * d[0] - B[0] * d[2], B[0] * d[1] - B[1] * d[0]};
    const float u = static_cast<float>((e2[0] * c[0] + e2[1] * c[1] + e2[2] * c[2]) / D);
    if (!(u * u <= u))
        return;
    const float v = static_cast<float>(-(e1[0] * c[0] + e1[1] * c[1] + e1[2] * c[2]) / D);
    if (!((v - 1.0f + u) * v <= 0.0f))
        return;
    hi = s / D;
    best.distance = hi;
    best.face = face;
    best.u = u;
    best.v = v;
    best.id = id;
}

struct WalkEntry {
    const QUtils::SDTreeNode* node;
    double tn, tf;
};

}  // namespace

uint64_t DefMeshInfo::faceTreeMemory() const {
    return faceTree->getMemoryUsage() + sizeof(TracedFace) * static_cast<uint64_t>(numFaces);
}

int DefMeshInfo::buildFaceTree(QUtils::ThreadManager* threadManager) {
    ++faceTreeUses;
    if (faceTree)
        return 0;
    faceTree = new MeshInfoTree;
    faceTree->faceSource = static_cast<MeshInfo*>(this);
    tracedFaces = new TracedFace[numFaces > 0 ? numFaces : 0];
    for (int f = 0; f < numFaces; ++f) {
        if (!hasFace(f))
            continue;
        const int* v = faces + 3 * f;
        const Vector &p0 = vertices[v[0]], &p1 = vertices[v[1]], &p2 = vertices[v[2]];
        if (!hasArea(p0, p1, p2))
            continue;
        tracedFaces[f] = TracedFace{{p0.x, p0.y, p0.z},
                                    {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z},
                                    {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z}};
        faceTree->addFace(MeshInfoFace{f});
    }
    faceTree->multiThreaded = 1;
    faceTree->build(nullptr, threadManager);
    const uint64_t memory = faceTreeMemory();
    return memory < uint64_t(INT_MAX) ? static_cast<int>(memory) : INT_MAX;
}

int DefMeshInfo::releaseFaceTree() {
    const int usesBefore = faceTreeUses--;
    if (usesBefore >= 2 || !faceTree)
        return 0;
    const uint64_t memory = faceTreeMemory();
    faceTree->freeTree();
    delete faceTree;
    faceTree = nullptr;
    delete[] tracedFaces;
    tracedFaces = nullptr;
    return memory < uint64_t(INT_MAX) ? static_cast<int>(memory) : INT_MAX;
}

int DefMeshInfo::intersectRay(QUtils::RayRecord& record, int instanceNumber) {
    // A mesh whose tree was never built (or already freed) has nothing to hit.
    if (!faceTree || !faceTree->root)
        return 0;
    const MeshInfoTree& tree = *faceTree;

    TraceRay ray;
    double tn = record.tmin;
    double tf = record.tmax;
    for (int a = 0; a < 3; ++a) {
        const double d = record.dir[a];
        double inv = 1.0 / d;
        if (inv > 1e18) inv = 1e18;
        if (inv < -1e18) inv = -1e18;
        ray.origin[a] = record.origin[a];
        ray.dir[a] = d;
        ray.invDir[a] = inv;
        ray.negative[a] = std::signbit(record.dir[a]);
        const double entry = ray.negative[a] ? tree.bbox.bmax[a] : tree.bbox.bmin[a];
        const double exit = ray.negative[a] ? tree.bbox.bmin[a] : tree.bbox.bmax[a];
        const double tEntry = (entry - ray.origin[a]) * inv;
        const double tExit = (exit - ray.origin[a]) * inv;
        if (tEntry > tn) tn = tEntry;
        if (tExit < tf) tf = tExit;
    }
    ray.skipID = record.skipID;
    ray.instanceBits = static_cast<uint32_t>(instanceNumber) << 16;

    ClosestHit best;
    best.distance = record.tmax < 1.0000000150474662e30 ? record.tmax : 1.0000000150474662e30;
    if (tf * 1.0000009536743164 < tn)
        return 0;

    // Every inner node on the way down pushes at most one entry, so the deepest node bounds
    // the stack (empty-space cuts deepen the tree without raising its level).
    WalkEntry* stack = static_cast<WalkEntry*>(alloca(sizeof(WalkEntry) * (tree.maxNodeDepth + 1)));
    int top = 0;
    const QUtils::SDTreeNode* node = tree.root;
    const TracedFace* traced = tracedFaces;
    for (;;) {
        while (!node->isLeaf()) {
            const int a = node->axis();
            const QUtils::SDTreeNode* children = node->children();
            const QUtils::SDTreeNode* nearChild = children + (ray.negative[a] ? 1 : 0);
            const QUtils::SDTreeNode* farChild = children + (ray.negative[a] ? 0 : 1);
            const double d = (node->split - ray.origin[a]) * ray.invDir[a];
            if ((d - tf) * (d - tn) > 0.0) {
                node = d > tf ? nearChild : farChild;
            } else {
                stack[top++] = WalkEntry{farChild, d, tf};
                node = nearChild;
                tf = d;
            }
        }
        const double lo = std::fmax(record.tmin, tn * 0.99999 - 1e-5);
        double hi = std::fmin(best.distance, tf * 1.00001 + 1e-5);
        const MeshInfoFace* const* refs = MeshInfoTree::leafFaces(*node);
        for (int i = node->count - 1; i >= 0; --i)
            testFace(ray, traced, refs[i]->index, lo, hi, best);

        if (top == 0)
            break;
        const WalkEntry& next = stack[--top];
        if (next.tn > best.distance)
            break;
        node = next.node;
        tn = next.tn;
        tf = next.tf;
    }

    if (best.face < 0)
        return 0;
    record.hitDistance = best.distance;
    record.hitBary[0] = 1.0f - best.u - best.v;
    record.hitBary[1] = best.u;
    record.hitBary[2] = best.v;
    record.faceIndex = best.face;
    record.hitID = best.id;
    return 1;
}
