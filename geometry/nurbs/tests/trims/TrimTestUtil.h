// Loop helpers of the trim tests: readable loop text, comparison up to the starting point, and a
// triangle sink that records what the triangulation hands out.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "geometry/nurbs/trims/LoopGeometry.h"

namespace trimtest {

using QUtils::UVLoop;
using QUtils::UVPoint;

inline std::string text(const UVLoop& loop) {
    std::ostringstream out;
    for (size_t i = 0; i < loop.size(); ++i) out << (i ? " " : "") << "(" << loop[i].x << "," << loop[i].y << ")";
    return out.str();
}

inline bool samePoints(const UVLoop& a, const UVLoop& b, size_t shift) {
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[(i + shift) % a.size()].x - b[i].x) > 1e-9 || std::abs(a[(i + shift) % a.size()].y - b[i].y) > 1e-9)
            return false;
    return true;
}

// The same cyclic sequence of points, whichever point it starts at.
inline bool sameLoop(const UVLoop& a, const UVLoop& b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    for (size_t shift = 0; shift < a.size(); ++shift)
        if (samePoints(a, b, shift)) return true;
    return false;
}

struct Triangle {
    UVPoint p[3];
    double doubledArea() const {
        return (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    }
    UVPoint centroid() const { return {(p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3}; }
};

class TriangleSink : public QUtils::TriCallback {
public:
    void addTriangle(const double* c0, const double* c1, const double* c2) override {
        triangles.push_back({{{c0[0], c0[1]}, {c1[0], c1[1]}, {c2[0], c2[1]}}});
    }
    double area() const {
        double sum = 0.0;
        for (const Triangle& t : triangles) sum += t.doubledArea() / 2;
        return sum;
    }
    // Every triangle counter-clockwise with a positive area.
    bool noneInverted() const {
        for (const Triangle& t : triangles)
            if (!(t.doubledArea() > 0.0)) return false;
        return true;
    }
    std::vector<Triangle> triangles;
};

}  // namespace trimtest
