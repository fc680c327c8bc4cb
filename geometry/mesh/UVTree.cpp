// The map channel's UV tree, built on the first inverse lookup.
#include "geometry/mesh/UVTree.h"

#include <cmath>

#include "geometry/mesh/MapChannel.h"

namespace {

// Mirrored UV faces sit slightly nearer to the lookup ray than the others, so that they win
// where faces overlap.
constexpr float kMirroredDepth = -0.5f / 128.0f;

// Returns false, leaving face unfilled, when the triangle has no usable area. UV (0.25, 0.75) is
// laid out at (32, 32, 0).
bool makeTexFace(const QUtils::Vector t[3], int32_t faceIndex, TexFace& face) {
    float p[3][3];
    for (int k = 0; k < 3; ++k) {
        p[k][0] = 128.0f * t[k].x;
        p[k][1] = 128.0f - 128.0f * t[k].y;
        p[k][2] = 0.0f;
    }
    double e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = double(p[1][k] - p[0][k]);
        e2[k] = double(p[2][k] - p[0][k]);
    }
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    if (std::fabs(float(n[2])) < 1e-12f)
        return false;
    // The sign is taken after the v flip: UV corners (0,0), (1,0), (0,1) give n[2] = -16384, so
    // all three move to z = -0.00390625. The equal shift leaves the edges and the normal as
    // computed.
    if (n[2] < 0.0) {
        for (int k = 0; k < 3; ++k)
            p[k][2] = kMirroredDepth;
    }
    // A NaN passes the area test above, since its comparison is false; isfinite stops it here,
    // before it can reach the tree.
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!std::isfinite(length) || length < 1e-12)
        return false;
    for (int k = 0; k < 3; ++k) {
        face.corner[k] = p[0][k];
        face.edge1[k] = p[1][k] - p[0][k];
        face.edge2[k] = p[2][k] - p[0][k];
        face.normal[k] = n[k];
    }
    face.faceIndex = faceIndex;
    return true;
}

}  // namespace

UVTree* MapChannel::ensureUVTree() {
    if (UVTree* tree = uvTree.load(std::memory_order_acquire))
        return tree;
    QUtils::os::SectionGuard guard(lock);
    // Another thread may have built the tree while this one waited for the lock, which itself
    // gives the ordering that the relaxed load lacks.
    if (UVTree* tree = uvTree.load(std::memory_order_relaxed))
        return tree;
    UVTree* tree = new UVTree;
    for (int f = numFaces - 1; f >= 0; --f) {
        if (!hasFace(f))
            continue;
        const int* t = faces + 3 * f;
        const QUtils::Vector uvw[3] = {vertices[t[0]], vertices[t[1]], vertices[t[2]]};
        TexFace face;
        if (makeTexFace(uvw, f, face))
            tree->addFace(face);
    }
    tree->build(nullptr, nullptr);
    // Stored only once built: the release pairs with the acquire load above, so a caller that
    // skips the lock sees a finished tree.
    uvTree.store(tree, std::memory_order_release);
    return tree;
}

int MapChannel::findUVW(const QUtils::Vector& uvw, float weights[3], float maxDist) {
    return findUVWInTree(*ensureUVTree(), uvw.x, uvw.y, weights, maxDist);
}
