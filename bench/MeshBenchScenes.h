// Generated meshes and incoherent rays shared by the mesh ray-query benchmark and the answer
// check: a tessellated sphere and a triangle soup of about 100,000 faces (about 1,000,000
// with QUIL_BENCH_LARGE=1).
#pragma once

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "intersect/IntersectFixtures.h"

namespace meshbench {

using intersecttest::Geometry;
using intersecttest::makeMesh;
using QUtils::Vector;

// Latitude-longitude sphere of radius 1: 2 * rings * segments faces.
inline Geometry sphere(int rings, int segments) {
    Geometry g;
    const double pi = 3.14159265358979;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double theta = pi * i / rings, phi = 2.0 * pi * j / segments;
            g.vertices.push_back(Vector(float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                                        float(std::cos(theta))));
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const int a = i * segments + j, b = i * segments + (j + 1) % segments;
            g.faces.insert(g.faces.end(), {a, a + segments, b, b, a + segments, b + segments});
        }
    return g;
}

// Triangles of edge about 2.5 / cbrt(count) scattered through [-1, 1]^3.
inline Geometry soup(int count) {
    Geometry g;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> where(-1.0f, 1.0f), offset(-1.0f, 1.0f);
    const float size = 2.5f / std::cbrt(float(count));
    for (int i = 0; i < count; ++i) {
        const Vector c(where(rng), where(rng), where(rng));
        for (int k = 0; k < 3; ++k) g.vertices.push_back(c + Vector(offset(rng), offset(rng), offset(rng)) * size);
        g.faces.insert(g.faces.end(), {3 * i, 3 * i + 1, 3 * i + 2});
    }
    return g;
}

// Incoherent rays: from random points on a sphere of radius 3 toward random points of the
// box [-1, 1]^3.
struct Ray {
    double origin[3];
    float dir[3];
};

inline const std::vector<Ray>& rays() {
    static const std::vector<Ray> all = [] {
        std::vector<Ray> out(1 << 18);
        std::mt19937 rng(5);
        std::normal_distribution<double> gauss;
        std::uniform_real_distribution<double> inside(-1.0, 1.0);
        for (Ray& r : out) {
            double o[3] = {gauss(rng), gauss(rng), gauss(rng)};
            const double scale = 3.0 / std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
            for (int k = 0; k < 3; ++k) {
                r.origin[k] = o[k] * scale;
                r.dir[k] = float(inside(rng) - r.origin[k]);
            }
        }
        return out;
    }();
    return all;
}

struct NamedGeometry {
    std::string name;
    Geometry geometry;
};

inline const std::vector<NamedGeometry>& geometries() {
    static const std::vector<NamedGeometry> all = [] {
        std::vector<NamedGeometry> out;
        out.push_back({"sphere_100k", sphere(250, 200)});
        out.push_back({"soup_100k", soup(100000)});
        const char* large = std::getenv("QUIL_BENCH_LARGE");
        if (large && *large == '1') {
            out.push_back({"sphere_1M", sphere(800, 625)});
            out.push_back({"soup_1M", soup(1000000)});
        }
        return out;
    }();
    return all;
}

}  // namespace meshbench
