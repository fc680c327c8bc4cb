// Trim regions built from straight and circular curves, for the subdivision tests and the
// tessellation benchmarks: polygons, circles of many points, plates of round holes, grids of
// octagons and combs.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "geometry/nurbs/TrimData.h"
#include "qutils/Types.h"

namespace tesstest {

using QUtils::Vector;

// A degree-1 curve through the points.
inline TrimCurveData polyline(const std::vector<std::pair<float, float>>& points) {
    TrimCurveData curve;
    curve.degree = 1;
    for (const auto& p : points) curve.cvs.push_back(Vector(p.first, p.second, 1.0f));
    curve.knots.push_back(0);
    for (size_t i = 0; i < points.size(); ++i) curve.knots.push_back(double(i));
    curve.knots.push_back(double(points.size() - 1));
    return curve;
}

typedef std::vector<std::pair<float, float>> Polygon;

// One straight curve per side, so that the loop keeps the polygon's corners (the adaptive
// tessellation of a bent polyline may cut a corner within the tolerance).
inline TrimCurveList polygonCurves(const Polygon& corners) {
    TrimCurveList curves;
    for (size_t i = 0; i < corners.size(); ++i) curves.push_back(polyline({corners[i], corners[(i + 1) % corners.size()]}));
    return curves;
}

inline TrimRegionData polygonRegion(const Polygon& outer, const std::vector<Polygon>& holes) {
    TrimRegionData region;
    region.outerCurves = polygonCurves(outer);
    for (const Polygon& hole : holes) region.innerLoops.push_back(polygonCurves(hole));
    return region;
}

inline const Polygon kUnitSquare = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

// n points on the circle, clockwise from angle 0, in float.
inline Polygon circlePoints(size_t n, double cx, double cy, double radius) {
    Polygon points;
    const double step = 2 * 3.14159265358979323846 / double(n);
    for (size_t i = 0; i < n; ++i)
        points.push_back({float(cx + radius * std::cos(-step * double(i))), float(cy + radius * std::sin(-step * double(i)))});
    return points;
}

// The unit square with one polygon hole of n points on the circle.
inline TrimRegionData circleHoleRegion(size_t n, double cx, double cy, double radius) {
    return polygonRegion(kUnitSquare, {circlePoints(n, cx, cy, radius)});
}

// The whole circle as one rational quadratic curve of four quarter arcs.
inline TrimCurveData rationalCircle(float cx, float cy, float radius) {
    const float w = float(std::sqrt(0.5));
    const float corners[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    TrimCurveData curve;
    curve.degree = 2;
    for (int i = 0; i < 9; ++i) {
        const float weight = i % 2 ? w : 1.0f;
        curve.cvs.push_back(Vector((cx + radius * corners[i][0]) * weight, (cy + radius * corners[i][1]) * weight, weight));
    }
    curve.knots = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
    return curve;
}

// The unit square with count x count round holes, one in the middle of each square of a
// count x count grid, of 0.3 of its pitch in radius.
inline TrimRegionData holedPlate(int count) {
    TrimRegionData region;
    region.outerCurves = polygonCurves(kUnitSquare);
    const float pitch = 1.0f / float(count);
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j)
            region.innerLoops.push_back({rationalCircle((float(i) + 0.5f) * pitch, (float(j) + 0.5f) * pitch, 0.3f * pitch)});
    return region;
}

// The unit square with (count - 1)^2 octagon holes centred on the inner points of a
// count x count grid (from depth 2 log2(count) on, the corners of the cells), each a quarter of
// the grid's pitch in radius.
inline TrimRegionData octagonGrid(int count) {
    TrimRegionData region;
    region.outerCurves = polygonCurves(kUnitSquare);
    const double pitch = 1.0 / count;
    for (int i = 1; i < count; ++i)
        for (int j = 1; j < count; ++j) region.innerLoops.push_back(polygonCurves(circlePoints(8, i * pitch, j * pitch, 0.25 * pitch)));
    return region;
}

// A comb as the outer boundary: a spine along the bottom of the patch and `teeth` teeth half
// its pitch wide running up across it, from 0.05 to 0.95 in both directions.
inline TrimRegionData comb(int teeth) {
    const double pitch = 0.9 / teeth, left = 0.05, spineTop = 0.1, top = 0.95;
    Polygon outline = {{float(left), float(left)}, {0.95f, float(left)}, {0.95f, float(spineTop)}};
    for (int k = teeth - 1; k >= 0; --k) {
        const float x0 = float(left + k * pitch), x1 = float(left + k * pitch + pitch / 2);
        outline.insert(outline.end(), {{x1, float(spineTop)}, {x1, float(top)}, {x0, float(top)}, {x0, float(spineTop)}});
    }
    return polygonRegion(outline, {});
}

}  // namespace tesstest
