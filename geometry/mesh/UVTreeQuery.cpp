// Inverse mapping through a UV tree: the face whose UV triangle holds a point, found by a ray
// along +z (mirrored faces lie nearer and win where faces overlap), else the face nearest to
// the point within a distance.
#include <cmath>

#include "geometry/mesh/UVTree.h"

namespace {

using QUtils::SDTreeNode;
using QUtils::TreeBox;

// Walk stack entries: the UV tree's depth bound, not its count of middle splits, limits how
// many far children can wait at once.
constexpr int kStackSize = UVTree::depthLimit + 4;

struct RayEntry {
    const SDTreeNode* node;
    double tmin, tmax;
};

// Holds the ray and its nearest hit so far. The ray starts at z = -12.8, so a face at z = 0 is hit
// at distance 12.8 and one at z = -0.00390625 at about 12.796, which is smaller and wins.
struct RayQuery {
    double origin[3];
    double dir[3] = {0.0, 0.0, 1.0};
    double inv[3];
    double best;
    const TexFace* hitFace = nullptr;
    double beta = 0.0, gamma = 0.0;

    RayQuery(double s, double t, double maxDist) : origin{s, t, -12.8}, best(maxDist) {
        for (int k = 0; k < 3; ++k) {
            const double r = 1.0 / dir[k];
            // The x and y directions are zero and their reciprocals infinite. Capped at 1e18, a
            // box side level with the origin gives 0 instead of 0 * inf = NaN.
            inv[k] = r > 1e18 ? 1e18 : (r < -1e18 ? -1e18 : r);
        }
    }

    // The ray's interval inside the box; false when it misses.
    bool clip(const TreeBox& box, double& tmin, double& tmax) const {
        tmin = 0.0;
        tmax = best;
        for (int k = 0; k < 3; ++k) {
            double a = (double(box.bmin[k]) - origin[k]) * inv[k];
            double b = (double(box.bmax[k]) - origin[k]) * inv[k];
            if (a > b) std::swap(a, b);
            if (a > tmin) tmin = a;
            if (b < tmax) tmax = b;
        }
        // For x = 15 and a box from 10 to 20, a and b are -5e18 and 5e18 and do not narrow the
        // interval; for x = 25 both are negative and it becomes empty. The slack factor keeps flat
        // boxes, where tmin and tmax meet.
        return !(tmin > tmax * 1.0000009536743164);
    }

    void testFace(const TexFace& f, double lo, double hi) {
        const double P = f.normal[0] * dir[0] + f.normal[1] * dir[1] + f.normal[2] * dir[2];
        if (P == 0.0)
            return;
        double b[3];
        for (int k = 0; k < 3; ++k)
            b[k] = double(f.corner[k]) - origin[k];
        const double Q = f.normal[0] * b[0] + f.normal[1] * b[1] + f.normal[2] * b[2];
        const double dist = Q / P;
        if (!(dist > lo && dist < hi))
            return;
        const double c[3] = {b[1] * dir[2] - b[2] * dir[1], b[2] * dir[0] - b[0] * dir[2], b[0] * dir[1] - b[1] * dir[0]};
        // With corner (0,0,0), edges (4,0,0) and (0,4,0) and the ray at (1,2), P is 16 and c is
        // (-2, 1, 0), so be = 4/16 = 0.25 and ga = 8/16 = 0.5; corner 0 is left with 0.25.
        const double be = (c[0] * f.edge2[0] + c[1] * f.edge2[1] + c[2] * f.edge2[2]) / P;
        const double ga = -(c[0] * f.edge1[0] + c[1] * f.edge1[1] + c[2] * f.edge1[2]) / P;
        if (!(be >= 0.0 && be <= 1.0 && ga >= 0.0 && ga <= 1.0 - be))
            return;
        best = dist;
        hitFace = &f;
        beta = be;
        gamma = ga;
    }

    void testLeaf(const SDTreeNode& leaf, double tmin, double tmax) {
        const TexFace* const* refs = UVTree::leafFaces(leaf);
        // The interval is widened because testFace compares strictly: with tmin = tmax = 12.8, a
        // face at exactly 12.8 would otherwise be rejected.
        const double lo0 = 0.99999 * tmin - 1e-5;
        const double lo = lo0 > 0.0 ? lo0 : 0.0;
        const double hi0 = 1.00001 * tmax + 1e-5;
        // best is read again for each face, so a later face at an equal distance does not replace
        // the hit.
        for (int i = leaf.count - 1; i >= 0; --i)
            testFace(*refs[i], lo, hi0 < best ? hi0 : best);
    }

    void walk(const SDTreeNode* node, double tmin, double tmax) {
        RayEntry stack[kStackSize];
        int top = 0;
        for (;;) {
            while (!node->isLeaf()) {
                const int a = node->axis();
                // For x and y the capped reciprocal makes d huge: a split at 20 seen from x = 15
                // gives 5e18, past tmax, so only the lower child is visited; from x = 25 it gives
                // -5e18 and only the upper one is.
                const double d = (double(node->split) - origin[a]) * inv[a];
                const SDTreeNode* children = node->children();
                const bool negative = std::signbit(dir[a]);
                const SDTreeNode* nearChild = negative ? children + 1 : children;
                const SDTreeNode* farChild = negative ? children : children + 1;
                if (d >= tmin && d <= tmax) {
                    if (top < kStackSize)
                        stack[top++] = {farChild, d, tmax};
                    node = nearChild;
                    tmax = d;
                } else {
                    node = d > tmax ? nearChild : farChild;
                }
            }
            testLeaf(*node, tmin, tmax);
            if (top == 0)
                return;
            const RayEntry& e = stack[--top];
            // Entries deeper in the stack start farther along the ray, so once this one starts
            // beyond the hit, the rest do too.
            if (e.tmin > best)
                return;
            node = e.node;
            tmin = e.tmin;
            tmax = e.tmax;
        }
    }
};

struct NearEntry {
    const SDTreeNode* node;
    float planeDist2;
};

float boxDistance2(const TreeBox& box, const float q[3]) {
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        float d = 0.0f;
        if (q[k] < box.bmin[k]) d = box.bmin[k] - q[k];
        else if (q[k] > box.bmax[k]) d = q[k] - box.bmax[k];
        sum += d * d;
    }
    return sum;
}

// Compares corners and edges only, since the point of a triangle nearest to a point outside it in
// its plane lies on the boundary. best starts as the squared search radius and shrinks with each
// find.
struct NearestQuery {
    float q[3];
    float best;
    const TexFace* face = nullptr;
    float weights[3] = {0.0f, 0.0f, 0.0f};

    float distance2(const float p[3]) const {
        const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
        return dx * dx + dy * dy + dz * dz;
    }

    void tryCorner(const TexFace& f, const float p[3], int k) {
        const float d2 = distance2(p);
        if (!(d2 < best))
            return;
        best = d2;
        face = &f;
        // The weights sum to 1 and the other two corners keep a small share instead of zero.
        for (int j = 0; j < 3; ++j)
            weights[j] = j == k ? 0.999998f : 1e-6f;
    }

    // Edge from corner a to corner b; the third corner is c.
    void tryEdge(const TexFace& f, const float pa[3], const float pb[3], int a, int b, int c) {
        float e[3], v[3];
        for (int k = 0; k < 3; ++k) {
            e[k] = pb[k] - pa[k];
            v[k] = q[k] - pa[k];
        }
        const float len2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
        if (!(len2 > 0.0f))
            return;
        const float w = (v[0] * e[0] + v[1] * e[1] + v[2] * e[2]) / len2;
        // The ends of the edge are left to tryCorner, which has already tested them.
        if (!(w > 0.0f && w < 1.0f))
            return;
        const float p[3] = {pa[0] + e[0] * w, pa[1] + e[1] * w, pa[2] + e[2] * w};
        const float d2 = distance2(p);
        if (!(d2 < best))
            return;
        best = d2;
        face = &f;
        // w = 0.25 gives 0.749999, 0.249999 and 0.000002, which again sum to 1.
        weights[a] = 0.999999f - w;
        weights[b] = w - 1e-6f;
        weights[c] = 2e-6f;
    }

    void testFace(const TexFace& f) {
        float p[3][3];
        for (int k = 0; k < 3; ++k) {
            p[0][k] = f.corner[k];
            p[1][k] = f.corner[k] + f.edge1[k];
            p[2][k] = f.corner[k] + f.edge2[k];
        }
        for (int k = 0; k < 3; ++k)
            tryCorner(f, p[k], k);
        tryEdge(f, p[0], p[1], 0, 1, 2);
        tryEdge(f, p[0], p[2], 0, 2, 1);
        tryEdge(f, p[1], p[2], 1, 2, 0);
    }

    void walk(const SDTreeNode* node) {
        NearEntry stack[kStackSize];
        int top = 0;
        for (;;) {
            while (!node->isLeaf()) {
                const int a = node->axis();
                const float offset = q[a] - node->split;
                const SDTreeNode* children = node->children();
                // The child on the point's side first; a point on the plane goes left.
                const bool rightSide = offset > 0.0f;
                if (top < kStackSize)
                    stack[top++] = {rightSide ? children : children + 1, offset * offset};
                node = rightSide ? children + 1 : children;
            }
            const TexFace* const* refs = UVTree::leafFaces(*node);
            for (int i = node->count - 1; i >= 0; --i)
                testFace(*refs[i]);
            // Unlike in the ray walk, one entry that is too far does not end the search: plane
            // distances do not follow the stack order, so popping goes on until a nearer one turns
            // up or the stack is empty.
            do {
                if (top == 0)
                    return;
                --top;
            } while (!(stack[top].planeDist2 < best));
            node = stack[top].node;
        }
    }
};

}  // namespace

int findUVWInTree(const UVTree& tree, float s, float t, float weights[3], float maxDist) {
    if (!tree.root)
        return -1;
    // 51.2 limits the ray well beyond both face depths; maxDist plays no part in this first
    // search.
    RayQuery ray(128.0 * double(s), 128.0 * double(t), 51.2);
    double tmin, tmax;
    if (ray.clip(tree.bbox, tmin, tmax)) {
        ray.walk(tree.root, tmin, tmax);
        if (ray.hitFace) {
            weights[0] = float(1.0 - ray.beta - ray.gamma);
            weights[1] = float(ray.beta);
            weights[2] = float(ray.gamma);
            return ray.hitFace->faceIndex;
        }
    }
    // maxDist is in UV units: 0.01 gives a radius of 1.28 and a starting best of 1.6384. A corner
    // or edge point at exactly that distance is not accepted, as the comparisons are strict.
    const float radius = 128.0f * maxDist;
    NearestQuery nearest{{128.0f * s, 128.0f * t, 0.0f}, radius * radius};
    if (boxDistance2(tree.bbox, nearest.q) > nearest.best)
        return -1;
    nearest.walk(tree.root);
    if (!nearest.face)
        return -1;
    for (int k = 0; k < 3; ++k)
        weights[k] = nearest.weights[k];
    return nearest.face->faceIndex;
}
