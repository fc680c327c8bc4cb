// Small polygon meshes and the corner rings of their faces, gathered here independently of
// the control-mesh builder, for driving subdivision patches in tests.
#pragma once

#include <cmath>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

#include "geometry/smoothed/patch/SubdivPatches.h"

namespace patchtest {

using QUtils::CornerRing;
using QUtils::RingEntry;
using QUtils::Vector;
using QUtils::VectorPair;

// Faces list their corners in one rotational order.
struct Mesh {
    std::vector<Vector> positions;
    std::vector<std::vector<int>> faces;
    std::vector<Vector> endPositions;  // for VectorPair patches; empty: the same as positions

    int addVertex(float x, float y, float z = 0.0f) {
        positions.push_back(Vector(x, y, z));
        return static_cast<int>(positions.size()) - 1;
    }
};

// The face with the directed edge a -> b and the index of a in it, or -1.
inline int faceWithEdge(const Mesh& mesh, int a, int b, int& indexOfA) {
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
        const std::vector<int>& face = mesh.faces[f];
        const int n = static_cast<int>(face.size());
        for (int j = 0; j < n; ++j)
            if (face[j] == a && face[(j + 1) % n] == b) {
                indexOfA = j;
                return static_cast<int>(f);
            }
    }
    return -1;
}

// Ends a ring: the face's own diagonal corner (quadrilaterals), then the centre.
inline void appendOwnCorners(const Mesh& mesh, int f, int k, CornerRing& ring) {
    const std::vector<int>& face = mesh.faces[f];
    const int n = static_cast<int>(face.size());
    if (n == 4) ring.append(RingEntry{face[(k + 2) % 4], 0});
    ring.append(RingEntry{face[k], 0});
}

// The one-ring of corner k of face f: from the corner's predecessor in f away from f around
// the corner to its successor in f, then f's diagonal corner when f is a quadrilateral, then
// the corner itself. An open ring has its gap before entry boundaryIndex.
inline void gatherRing(const Mesh& mesh, int f, int k, CornerRing& ring, int& boundaryIndex) {
    const std::vector<int>& face = mesh.faces[f];
    const int n = static_cast<int>(face.size());
    const int c = face[k], pred = face[(k + n - 1) % n], succ = face[(k + 1) % n];
    ring.setCount(0);
    ring.append(RingEntry{pred, 1});
    boundaryIndex = -1;
    int x = pred, j;
    for (;;) {
        const int g = faceWithEdge(mesh, c, x, j);
        if (g == f) return appendOwnCorners(mesh, f, k, ring);
        if (g < 0) break;
        const std::vector<int>& other = mesh.faces[g];
        const int m = static_cast<int>(other.size());
        for (int t = 2; t <= m - 2; ++t) ring.append(RingEntry{other[(j + t) % m], 0});
        x = other[(j + m - 1) % m];
        ring.append(RingEntry{x, 1});
    }
    boundaryIndex = ring.count();
    std::vector<RingEntry> back;
    x = succ;
    for (;;) {
        const int g = faceWithEdge(mesh, x, c, j);
        if (g < 0) break;
        const std::vector<int>& other = mesh.faces[g];
        const int m = static_cast<int>(other.size());
        for (int t = m - 1; t >= 3; --t) back.push_back(RingEntry{other[(j + t) % m], 0});
        x = other[(j + 2) % m];
        back.push_back(RingEntry{x, 1});
    }
    for (auto it = back.rbegin(); it != back.rend(); ++it) ring.append(*it);
    ring.append(RingEntry{succ, 1});
    appendOwnCorners(mesh, f, k, ring);
}


// What a patch of face f takes: ring and boundary index i of the face's corner i + 1, and
// level i of the face's edge from corner i to corner i + 1. Patch vertex i is then face
// corner i, and patch edge i runs from face corner i - 1 to face corner i.
struct FaceInput {
    CornerRing rings[4] = {CornerRing(8), CornerRing(8), CornerRing(8), CornerRing(8)};
    int boundary[4] = {-1, -1, -1, -1};
    int levels[4] = {0, 0, 0, 0};
    int corners = 0;

    FaceInput(const Mesh& mesh, int f, int level) {
        corners = static_cast<int>(mesh.faces[f].size());
        for (int i = 0; i < corners; ++i) {
            gatherRing(mesh, f, (i + 1) % corners, rings[i], boundary[i]);
            levels[i] = level;
        }
    }
    // Level of the face's edge that ends at face corner i (patch edge i).
    void setEdgeLevelEndingAt(int i, int level) { levels[(i + corners - 1) % corners] = level; }
};

template <class T, int N>
struct PatchOf;
template <class T>
struct PatchOf<T, 4> {
    typedef QUtils::QuadSubdivPatch<T> Type;
};
template <class T>
struct PatchOf<T, 3> {
    typedef QUtils::TriSubdivPatch<T> Type;
};

template <class T, int N>
std::unique_ptr<typename PatchOf<T, N>::Type> makePatch(const Mesh& mesh, const FaceInput& input,
                                                         const QUtils::VertexSmoothBits* smooth = nullptr) {
    const Vector* end = mesh.endPositions.empty() ? mesh.positions.data() : mesh.endPositions.data();
    return std::unique_ptr<typename PatchOf<T, N>::Type>(new typename PatchOf<T, N>::Type(
        mesh.positions.data(), input.levels, input.rings, input.boundary, end, smooth));
}

// Grid of (w + 1) x (h + 1) vertices at integer (x, y); vertex (i, j) has index j (w + 1) + i.
// Cell (i, j) is a quadrilateral, or two triangles split along its (1, 1) diagonal when
// split(i, j) says so.
template <class Split>
Mesh gridMesh(int w, int h, Split split) {
    Mesh mesh;
    for (int j = 0; j <= h; ++j)
        for (int i = 0; i <= w; ++i) mesh.addVertex(static_cast<float>(i), static_cast<float>(j));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int a = j * (w + 1) + i, b = a + 1, c = a + w + 2, d = a + w + 1;
            if (split(i, j)) {
                mesh.faces.push_back({a, b, c});
                mesh.faces.push_back({a, c, d});
            } else {
                mesh.faces.push_back({a, b, c, d});
            }
        }
    return mesh;
}

inline Mesh triangleGrid(int w, int h) {
    return gridMesh(w, h, [](int, int) { return true; });
}
inline Mesh quadGrid(int w, int h) {
    return gridMesh(w, h, [](int, int) { return false; });
}

// The face whose corners are exactly these vertices (in any rotation), or -1.
inline int findFace(const Mesh& mesh, std::vector<int> corners) {
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
        const std::vector<int>& face = mesh.faces[f];
        if (face.size() != corners.size()) continue;
        for (size_t r = 0; r < face.size(); ++r) {
            bool same = true;
            for (size_t k = 0; k < face.size(); ++k) same = same && face[(r + k) % face.size()] == corners[k];
            if (same) return static_cast<int>(f);
        }
    }
    return -1;
}

// Smooth bits of every vertex of the mesh but the given ones.
inline void smoothAllBut(const Mesh& mesh, std::initializer_list<int> rough, QUtils::VertexSmoothBits& bits) {
    bits.resize(static_cast<int>(mesh.positions.size()));
    bits.setAll();
    for (int v : rough) bits.clear(v);
}

// Moves every vertex by a random offset (deterministic), so that no rule is hidden by symmetry.
inline void jitter(Mesh& mesh, float amount, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> offset(-amount, amount);
    for (Vector& p : mesh.positions) p += Vector(offset(random), offset(random), offset(random) * 4.0f);
}

// Mixed quadrilaterals and triangles, a boundary and a fan of valence 18 (above the valences
// whose weights are tabled), jittered, with end positions moved a little.
inline Mesh mixedMeshWithFan() {
    Mesh mesh = gridMesh(5, 4, [](int i, int j) { return (i + 2 * j) % 3 == 0; });
    const int centre = mesh.addVertex(2.5f, 7.0f, 1.0f);
    const int first = static_cast<int>(mesh.positions.size());
    for (int k = 0; k < 18; ++k) {
        const float a = 6.2831853f * static_cast<float>(k) / 18.0f;
        mesh.addVertex(2.5f + 2.0f * std::cos(a), 7.0f + 2.0f * std::sin(a));
    }
    for (int k = 0; k < 18; ++k) mesh.faces.push_back({centre, first + k, first + (k + 1) % 18});
    jitter(mesh, 0.2f, 5);
    Mesh moved = mesh;
    jitter(moved, 0.1f, 6);
    mesh.endPositions = moved.positions;
    return mesh;
}

}  // namespace patchtest
