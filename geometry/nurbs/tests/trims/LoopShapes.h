// Clockwise loops of the kinds that trims bring, of any length: smooth, random stars, straight
// sides of many float or exact points, combs, spirals, zig-zags, fans and slivers whose corners
// all but lie on their diagonals; and points strewn at random, which are no simple loop. The trim
// tests and the trim benchmark share them.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "geometry/nurbs/trims/UVLoop.h"

namespace trimtest {

using QUtils::UVLoop;
using QUtils::UVPoint;

// A circle of the given radius around the centre, from the angle turn (a regular polygon of few
// points).
inline UVLoop circleLoop(int points, double radius = 0.4, UVPoint centre = {0.5, 0.5}, double turn = 0.0) {
    UVLoop loop;
    for (int i = 0; i < points; ++i) {
        const double angle = -2.0 * M_PI * i / points + turn;
        loop.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
    }
    return loop;
}

// A star around the centre: sorted random angles, each at a random radius between the two.
inline UVLoop randomStarLoop(std::mt19937& rng, int points, UVPoint centre = {0.0, 0.0}, double inner = 0.2,
                             double outer = 5.0) {
    std::uniform_real_distribution<double> angle(0.0, 2 * M_PI), radius(inner, outer);
    std::vector<double> angles(points);
    for (double& a : angles) a = angle(rng);
    std::sort(angles.begin(), angles.end(), std::greater<double>());
    UVLoop loop;
    for (double a : angles) {
        const double r = radius(rng);
        loop.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
    return loop;
}

// The loop with every coordinate rounded to a float, as trim points are.
inline UVLoop toFloats(UVLoop loop) {
    for (UVPoint& p : loop) p = {double(float(p.x)), double(float(p.y))};
    return loop;
}

// Float points strewn at random over the unit square: a loop that crosses itself throughout, as
// a broken trim may, in which most ear clipping steps find no ear.
inline UVLoop strewnLoop(std::mt19937& rng, int points) {
    std::uniform_real_distribution<double> coordinate(0.0, 1.0);
    UVLoop loop(points);
    for (UVPoint& p : loop) p = {coordinate(rng), coordinate(rng)};
    return toFloats(loop);
}

// A square turned by 0.3 radians in the unit square, with about a quarter of the points evenly
// along each side, as floats: they stray from the sides' lines by float steps.
inline UVLoop sidedSquareLoop(int points) {
    const int perSide = std::max(1, points / 4);
    const double c = 0.35 * std::cos(0.3), s = 0.35 * std::sin(0.3);
    const UVPoint corners[4] = {{0.5 - c + s, 0.5 - s - c}, {0.5 - c - s, 0.5 - s + c}, {0.5 + c - s, 0.5 + s + c},
                                {0.5 + c + s, 0.5 + s - c}};
    UVLoop loop;
    for (int side = 0; side < 4; ++side) {
        const UVPoint &from = corners[side], &to = corners[(side + 1) % 4];
        for (int i = 0; i < perSide; ++i) {
            const double t = double(i) / perSide;
            loop.push_back({from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)});
        }
    }
    return toFloats(loop);
}

// A comb across the unit square: teeth 0.8 high, as wide as the gaps between them, on a base
// 0.1 high; four points a tooth.
inline UVLoop combLoop(int points) {
    const int teeth = std::max(1, (points - 2) / 4);
    const double pitch = 1.0 / teeth;
    UVLoop loop;
    for (int k = 0; k < teeth; ++k) {
        const double x = k * pitch;
        loop.push_back({x, k == 0 ? 0.0 : 0.1});
        loop.push_back({x, 0.9});
        loop.push_back({x + pitch / 2, 0.9});
        loop.push_back({x + pitch / 2, 0.1});
    }
    loop.push_back({1.0, 0.1});
    loop.push_back({1.0, 0.0});
    return loop;
}

// A spiral band round (0.5, 0.5) out to radius 0.45: out along its outer edge and back in along
// its inner one, half the points on each; up to four turns, with at least 16 points a turn on
// each edge, the band as wide as the gap between its turns.
inline UVLoop spiralLoop(int points) {
    const int perEdge = std::max(2, points / 2);
    const double turns = std::min(4.0, perEdge / 16.0);
    const double pitch = 0.4 / (turns + 0.5), width = pitch / 2;
    UVLoop outer, inner;
    for (int i = 0; i < perEdge; ++i) {
        const double turn = turns * i / (perEdge - 1), angle = -2.0 * M_PI * turn;
        const double r = 0.05 + pitch * turn;
        outer.push_back({0.5 + (r + width) * std::cos(angle), 0.5 + (r + width) * std::sin(angle)});
        inner.push_back({0.5 + r * std::cos(angle), 0.5 + r * std::sin(angle)});
    }
    outer.insert(outer.end(), inner.rbegin(), inner.rend());
    return outer;
}

// A zig-zag band across the unit square: its top and its bottom the same zig-zag of teeth 0.4
// high, 0.1 apart upright, half the points on each.
inline UVLoop zigZagLoop(int points) {
    const int perEdge = std::max(2, points / 2);
    UVLoop loop;
    for (int k = 0; k < perEdge; ++k) loop.push_back({double(k) / (perEdge - 1), 0.35 + 0.4 * (k % 2)});
    for (int k = perEdge - 1; k >= 0; --k) loop.push_back({double(k) / (perEdge - 1), 0.25 + 0.4 * (k % 2)});
    return loop;
}

// The triangle (0, 0), (0.25, 1), (1, 0.5) with its points spread evenly along its sides, each
// side's fraction rounded to a multiple of 2^-40: every point lies exactly on its side's line.
inline UVLoop collinearTriangleLoop(int points) {
    const UVPoint corners[3] = {{0, 0}, {0.25, 1}, {1, 0.5}};
    UVLoop loop;
    for (int side = 0; side < 3; ++side) {
        const int count = std::max(1, points / 3 + (side < points % 3));
        const UVPoint &from = corners[side], &to = corners[(side + 1) % 3];
        for (int i = 0; i < count; ++i) {
            const double t = std::ldexp(std::round(std::ldexp(double(i) / count, 40)), -40);
            loop.push_back({from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)});
        }
    }
    return loop;
}

// A sliver of a disc, as a finely sampled arc of large radius leaves in a cell: the centre
// (0.05, 0.05) and points - 1 points on an arc of 1e-3 radians at radius 0.9 from it.
inline UVLoop flatArcLoop(int points) {
    const int onArc = std::max(2, points - 1);
    UVLoop loop{{0.05, 0.05}};
    for (int i = 0; i < onArc; ++i) {
        const double angle = 0.786 - 1e-3 * i / (onArc - 1);
        loop.push_back({0.05 + 0.9 * std::cos(angle), 0.05 + 0.9 * std::sin(angle)});
    }
    return loop;
}

// A bowl that every corner of lies within 1e-13 of its diagonal: (x, -c x (1 - x)) for
// x = 1 - i / m, i = 0..m, with c = 1e-13 m^2 (m = points - 2), then the apex (0.5, 1).
inline UVLoop nearDiagonalBowlLoop(int points) {
    const int m = std::max(1, points - 2);
    const double c = 1e-13 * m * m;
    UVLoop loop;
    for (int i = 0; i <= m; ++i) {
        const double x = 1.0 - double(i) / m;
        loop.push_back({x, -c * x * (1 - x)});
    }
    loop.push_back({0.5, 1.0});
    return loop;
}

// A fan: points - 1 points on an arc of a circle that bows in towards the apex (0.5, 1), each a
// reflex corner, then the apex; every ear has the apex for a corner.
inline UVLoop fanLoop(int points) {
    const int onArc = std::max(2, points - 1);
    UVLoop loop;
    for (int i = 0; i < onArc; ++i) {
        const double angle = M_PI / 3 * (1.0 + double(i) / (onArc - 1));
        loop.push_back({0.5 + std::cos(angle), -0.5 + std::sin(angle)});
    }
    loop.push_back({0.5, 1.0});
    return loop;
}

}  // namespace trimtest
