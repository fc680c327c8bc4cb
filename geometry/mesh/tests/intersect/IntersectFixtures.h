// Meshes and rays for the ray-query, surface and bounds tests.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "MeshParamFixture.h"
#include "qutils/RayRecord.h"

namespace intersecttest {

using QUtils::Vector;

// Builds test meshes as plain vertex and index lists, three indices to a face, and turns them into
// mesh objects. A generator returns a Geometry, which makeMesh stores as parameters in a
// MeshSource before asking it for the mesh; ray supplies the queries, with the direction stored as
// given, not normalised.
struct Geometry {
    std::vector<Vector> vertices;
    std::vector<int> faces;
};

// A sphere of radius 1 around the origin in latitude-longitude quads, two faces each.
inline Geometry sphere(int rings, int segments) {
    Geometry g;
    const float pi = 3.14159265f;
    for (int i = 0; i <= rings; ++i) {
        const float theta = pi * float(i) / float(rings);
        for (int j = 0; j < segments; ++j) {
            const float phi = 2.0f * pi * float(j) / float(segments);
            g.vertices.push_back(Vector(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)));
        }
    }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            // The modulo closes the seam: with 8 segments, i = 1 and j = 7 give a = 15, b = 8, c =
            // 23, d = 16. At the poles a row collapses to a point, so one face of each quad there
            // has practically no area.
            const int a = i * segments + j, b = i * segments + (j + 1) % segments;
            const int c = a + segments, d = b + segments;
            g.faces.insert(g.faces.end(), {a, c, b, b, c, d});
        }
    return g;
}

// Small triangles scattered through the cube [-1, 1]^3.
inline Geometry triangleSoup(int count, unsigned seed) {
    Geometry g;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> where(-1.0f, 1.0f), offset(-0.08f, 0.08f);
    for (int i = 0; i < count; ++i) {
        // Only the centre is confined to the cube; corners can reach about 1.08.
        const Vector c(where(rng), where(rng), where(rng));
        for (int k = 0; k < 3; ++k) g.vertices.push_back(c + Vector(offset(rng), offset(rng), offset(rng)));
        g.faces.insert(g.faces.end(), {3 * i, 3 * i + 1, 3 * i + 2});
    }
    return g;
}

inline std::unique_ptr<MeshInfoTime> makeMesh(meshtest::MeshSource& src, const Geometry& g) {
    // Other parameters already set on src are left as they are.
    src.vertices = meshtest::param(meshtest::Value::vectorList(g.vertices));
    src.faces = meshtest::param(meshtest::Value::intList(g.faces));
    return src.make();
}

inline QUtils::RayRecord ray(const QUtils::TracePoint& origin, const Vector& dir, double tmin = 0.0,
                             double tmax = 1e18) {
    QUtils::RayRecord r;
    r.origin = origin;
    r.dir = dir;
    r.tmin = tmin;
    r.tmax = tmax;
    return r;
}

}  // namespace intersecttest
