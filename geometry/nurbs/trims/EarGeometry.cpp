#include "geometry/nurbs/trims/EarGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "geometry/nurbs/trims/LoopGeometry.h"

namespace QUtils {
namespace ear {

namespace {

constexpr double kAlongFloatSteps = 32.0;

double largestCoordinate(const UVPoint& a, const UVPoint& c) {
    return std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(c.x), std::fabs(c.y)});
}

}  // namespace

double alongMargin(const UVPoint& a, const UVPoint& c) {
    return kAlongFloatSteps * FLT_EPSILON * largestCoordinate(a, c);
}

bool liesAlong(const UVPoint& a, const UVPoint& c, const UVPoint& p, double margin) {
    const UVBox near{std::min(a.x, c.x) - margin, std::max(a.x, c.x) + margin, std::min(a.y, c.y) - margin,
                     std::max(a.y, c.y) + margin};
    return near.holds(p) && projectsBetween(a, c, p) && makesSliver(a, p, c);
}

double alongBand(const UVPoint& a, const UVPoint& c, double margin) {
    const double length = std::sqrt(squaredDistance(a, c));
    const double scale = largestCoordinate(a, c);
    return 8.0 * FLT_EPSILON * scale * (length + 2.0 * margin);
}

double offLine(const UVPoint& a, const UVPoint& q, const UVPoint& c) {
    const double cross = (q.x - a.x) * (c.y - a.y) - (c.x - a.x) * (q.y - a.y);
    const double length = std::sqrt(squaredDistance(a, c));
    const double scale = std::max({largestCoordinate(a, c), std::fabs(q.x), std::fabs(q.y)});
    return std::fabs(cross) / (length * scale);
}

double offLineBand(const UVPoint& a, const UVPoint& c) {
    const double length = std::sqrt(squaredDistance(a, c));
    const double scale = largestCoordinate(a, c);
    return 4.0 * scale * length;
}

double bend(const UVPoint& a, const UVPoint& q, const UVPoint& c) {
    const double cross = (q.x - a.x) * (c.y - a.y) - (c.x - a.x) * (q.y - a.y);
    return std::fabs(cross) / std::sqrt(squaredDistance(q, a) * squaredDistance(q, c));
}

}  // namespace ear
}  // namespace QUtils
