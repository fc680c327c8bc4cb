// Trim curves of a region turned into closed polylines (UVLoops) of the parameter plane. The
// refinement follows the surface: an interval is split until the surface points of its thirds
// lie within the flatness tolerance of the surface points at its ends. Straight pieces are taken
// as their control points; a straight piece lying on a domain edge is replaced by a detour 1.0
// outside the domain, so no loop runs along a domain edge before it is clipped to the domain.
#pragma once

#include <vector>

#include "geometry/nurbs/TrimData.h"
#include "geometry/nurbs/trims/FlatnessEvaluator.h"
#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {

bool nearlyEqual(double a, double b);

// De Boor evaluation of one rational curve piece in homogeneous single-precision points.
class TrimCurveEvaluator {
public:
    // count control points of the degree; knots i = i with indexKnots, else clamped uniform.
    void init(int degree, int count, bool indexKnots);
    void setControlPoint(int index, const Vector& point) { points[index] = point; }
    void setKnot(int index, double value) { knots[index] = value; }
    int knotCount() const { return m + 1; }
    void parameterRange(double& start, double& end) const;
    Vector evaluate(double t);
    void release();

private:
    std::vector<Vector> points;
    std::vector<double> knots;
    std::vector<Vector> scratch;
    int n = -1;
    int m = -1;
    int degree = 0;
};

// Each operation clears its output first.
void tessellateOuterLoop(const TrimCurveList& outerCurves, const UVDomain& domain,
                         TrimsFlatnessEvaluatorInterface& evaluator, double tolerance, UVLoop& out);
void tessellateInnerLoop(const TrimRegionData& region, size_t innerIndex, TrimsFlatnessEvaluatorInterface& evaluator,
                         double tolerance, UVLoop& out);
// A single closed curve, split into pieces at its C0 joints.
void tessellateTrimCurve(const TrimCurveData& curve, const UVDomain& domain, TrimsFlatnessEvaluatorInterface& evaluator,
                         double tolerance, UVLoop& out);
// The four points of the detour when the whole curve is straight and lies on a domain edge.
void detourBoundaryCurve(const TrimCurveData& curve, const UVDomain& domain, UVLoop& out);
// The polyline from the curve's start point to its end point, both included. Curves with a
// degree below 1 or fewer than degree + 1 points give nothing.
void tessellateCurveAdaptive(int degree, TrimsFlatnessEvaluatorInterface& evaluator, double tolerance,
                             const Vector* points, int pointCount, const double* knots, int knotCount, UVLoop& out);

}  // namespace QUtils
