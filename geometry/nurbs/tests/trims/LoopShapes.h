// Clockwise loops of the kinds that trims bring, of any length: smooth, random stars, straight
// sides of many float points, combs. The trim tests and the trim benchmark share them.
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

}  // namespace trimtest
