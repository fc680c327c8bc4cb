// Moving faces, meshes and a brute-force reference shared by the motion tests.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "geometry/mesh/MBTree.h"
#include "geometry/mesh/MovingMeshInfo.h"
#include "geometry/mesh/tests/MeshParamFixture.h"
#include "qutils/RayRecord.h"

namespace motiontest {

using QUtils::Vector;

// A face that stores its corners at both ends.
struct MovingFace {
    float s[3][3];
    float e[3][3];
    int id;

    void getCorners(void*, float start[3][3], float end[3][3]) const {
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) {
                start[i][k] = s[i][k];
                end[i][k] = e[i][k];
            }
    }
};

typedef QUtils::MBTree<MovingFace, 1000, 1000> FaceTree;

// Vertex arrays of a mesh at its start and end.
struct MovingSoup {
    std::vector<Vector> start, end;
    std::vector<int> faces;
    int numFaces() const { return static_cast<int>(faces.size() / 3); }
};

// n separate triangles in a cube of the given extent; every fourth one stands still, the others
// move by up to `motion` (all values on a 1/256 grid, so sums of velocities are exact).
inline MovingSoup randomSoup(int n, float extent, float size, float motion, unsigned seed) {
    std::mt19937 rng(seed);
    auto grid = [&rng](float range) {
        std::uniform_int_distribution<int> d(-static_cast<int>(range * 256), static_cast<int>(range * 256));
        return d(rng) / 256.0f;
    };
    MovingSoup soup;
    for (int f = 0; f < n; ++f) {
        Vector base(grid(extent), grid(extent), grid(extent));
        Vector move = f % 4 == 0 ? Vector() : Vector(grid(motion), grid(motion), grid(motion));
        for (int i = 0; i < 3; ++i) {
            Vector p = base + Vector(grid(size), grid(size), grid(size));
            Vector wobble = f % 4 == 0 ? Vector() : Vector(grid(size * 0.5f), grid(size * 0.5f), grid(size * 0.5f));
            soup.start.push_back(p);
            soup.end.push_back(p + move + wobble);
            soup.faces.push_back(3 * f + i);
        }
    }
    return soup;
}

inline void fill(FaceTree& tree, const MovingSoup& soup) {
    for (int f = 0; f < soup.numFaces(); ++f) {
        MovingFace face{};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) {
                face.s[i][k] = soup.start[soup.faces[3 * f + i]][k];
                face.e[i][k] = soup.end[soup.faces[3 * f + i]][k];
            }
        face.id = f;
        tree.addFace(face);
    }
}

struct Hit {
    int face = -1;
    double distance = 0.0;
};

// Closest hit over all faces interpolated to time t (Moller-Trumbore in double precision),
// within (tmin, tmax).
inline Hit bruteForce(const MovingSoup& soup, const double o[3], const float d[3], float t, double tmin, double tmax) {
    Hit best;
    best.distance = tmax;
    for (int f = 0; f < soup.numFaces(); ++f) {
        double p[3][3];
        for (int i = 0; i < 3; ++i) {
            const Vector& a = soup.start[soup.faces[3 * f + i]];
            const Vector& b = soup.end[soup.faces[3 * f + i]];
            for (int k = 0; k < 3; ++k) p[i][k] = a[k] + (b[k] - a[k]) * t;
        }
        double e1[3], e2[3], s[3], q[3], h[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = p[1][k] - p[0][k];
            e2[k] = p[2][k] - p[0][k];
            s[k] = o[k] - p[0][k];
        }
        auto cross = [](const double a[3], const double b[3], double r[3]) {
            r[0] = a[1] * b[2] - a[2] * b[1];
            r[1] = a[2] * b[0] - a[0] * b[2];
            r[2] = a[0] * b[1] - a[1] * b[0];
        };
        const double dd[3] = {d[0], d[1], d[2]};
        cross(dd, e2, h);
        const double det = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
        if (det == 0.0) continue;
        const double u = (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]) / det;
        if (u < 0.0 || u > 1.0) continue;
        cross(s, e1, q);
        const double v = (dd[0] * q[0] + dd[1] * q[1] + dd[2] * q[2]) / det;
        if (v < 0.0 || u + v > 1.0) continue;
        const double dist = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
        if (dist > tmin && dist < best.distance) {
            best.distance = dist;
            best.face = f;
        }
    }
    return best;
}

// A mesh store that counts the uses of its face tree and the rays it was asked to trace.
class CountingMesh : public MeshInfoTime {
public:
    CountingMesh(const MeshParams& params, double time) : MeshInfoTime(params, time) {}
    int buildFaceTree(QUtils::ThreadManager* manager) override {
        ++builds;
        return MeshInfoTime::buildFaceTree(manager);
    }
    int releaseFaceTree() override {
        ++releases;
        return MeshInfoTime::releaseFaceTree();
    }
    int intersectRay(QUtils::RayRecord& ray, int instance) override {
        ++rays;
        return MeshInfoTime::intersectRay(ray, instance);
    }
    int builds = 0, releases = 0, rays = 0;
};

// A mesh source with one vertex list per time key (the nearest key answers) and one face list.
class TimedSource : public MeshInfoInterface {
public:
    void addKey(double time, const std::vector<Vector>& vertices, const std::vector<int>& faces) {
        meshtest::MeshSource& src = keys[time];
        src.vertices = meshtest::param(meshtest::Value::vectorList(vertices));
        src.faces = meshtest::param(meshtest::Value::intList(faces));
    }
    PluginBase* getPlugin() override { return nullptr; }
    MeshInfo* getMeshInfo(double time) override {
        auto it = keys.lower_bound(time);
        if (it == keys.end() || (it != keys.begin() && time - std::prev(it)->first < it->first - time)) --it;
        ++handedOut;
        return new CountingMesh(it->second.params(), time);
    }
    void releaseMeshInfo(MeshInfo* mesh) override {
        ++released;
        faceTreeReleases += static_cast<CountingMesh*>(mesh)->releases;
        delete mesh;
    }
    std::map<double, meshtest::MeshSource> keys;
    int handedOut = 0, released = 0;
    int faceTreeReleases = 0;  // by the meshes given back so far
};

inline QUtils::RayRecord makeRay(const double o[3], const float d[3], double tmin = 0.0, double tmax = 1e18) {
    QUtils::RayRecord ray;
    ray.origin = QUtils::TracePoint(o[0], o[1], o[2]);
    ray.dir = Vector(d[0], d[1], d[2]);
    ray.tmin = tmin;
    ray.tmax = tmax;
    return ray;
}

}  // namespace motiontest
