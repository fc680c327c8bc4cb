#include "geometry/nurbs/trims/EarGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "geometry/nurbs/trims/LoopGeometry.h"

namespace QUtils {
namespace ear {

double offLine(const UVPoint& a, const UVPoint& q, const UVPoint& c) {
    const double cross = (q.x - a.x) * (c.y - a.y) - (c.x - a.x) * (q.y - a.y);
    const double length = std::sqrt(squaredDistance(a, c));
    const double scale = std::max({largestCoordinate(a, c), std::fabs(q.x), std::fabs(q.y)});
    return std::fabs(cross) / (length * scale);
}

double bend(const UVPoint& a, const UVPoint& q, const UVPoint& c) {
    const double cross = (q.x - a.x) * (c.y - a.y) - (c.x - a.x) * (q.y - a.y);
    return std::fabs(cross) / std::sqrt(squaredDistance(q, a) * squaredDistance(q, c));
}

namespace {

// The cross products over a slab, taken about its centre: centre +- half, each within roundOff.
struct Span {
    double centre, half, roundOff;
};

// Over origin + s e + t (-e.y, e.x) the cross product with the line from p along (dx, dy) is
// linear in s and t.
Span spanOver(const PointSlab& slab, const UVPoint& p, double dx, double dy) {
    const double ox = slab.origin.x - p.x, oy = slab.origin.y - p.y;
    const double alongSlab = dx * slab.ey - dy * slab.ex, acrossSlab = dx * slab.ex + dy * slab.ey;
    const double centre = dx * oy - dy * ox + alongSlab * slab.midAlong + acrossSlab * slab.midAcross;
    const double half = std::fabs(alongSlab) * slab.halfAlong + std::fabs(acrossSlab) * slab.halfAcross;
    const double extent = std::fabs(ox) + std::fabs(oy) + slab.reach;
    return {centre, half, 64.0 * DBL_EPSILON * (std::fabs(dx) + std::fabs(dy)) * extent};
}

}  // namespace

bool DirectedLine::leftOf(const PointSlab& slab, double beyond) const {
    const Span s = spanOver(slab, p_, dx_, dy_);
    const double least = s.centre - s.half;
    return least > beyond && least > beyond + s.roundOff;
}

bool DirectedLine::meetsBand(const PointSlab& slab, double band) const {
    const Span s = spanOver(slab, p_, dx_, dy_);
    return std::fabs(s.centre) <= s.half + band + s.roundOff;
}

}  // namespace ear
}  // namespace QUtils
