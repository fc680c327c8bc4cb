#include "geometry/nurbs/trims/TrimCurveTessellation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace QUtils {

FlatnessEvaluator::~FlatnessEvaluator() = default;

void FlatnessEvaluator::flatnessErrors(const Vector& a, const Vector& b, const Vector& c, const Vector& d,
                                       double& errorC, double& errorD) {
    errorC = flatnessError(a, b, c);
    errorD = flatnessError(a, b, d);
}

bool nearlyEqual(double a, double b) {
    const double d = a - b;
    return -kTrimEpsilon < d && d < kTrimEpsilon;
}

void TrimCurveEvaluator::init(int curveDegree, int count, bool indexKnots) {
    degree = curveDegree;
    n = count - 1;
    m = n + degree + 1;
    points.assign(static_cast<size_t>(count), Vector());
    knots.assign(static_cast<size_t>(m + 1), 0.0);
    scratch.assign(static_cast<size_t>(degree + 1), Vector());
    for (int i = 0; i <= m; ++i) {
        if (indexKnots) knots[i] = i;
        else if (i <= degree) knots[i] = 0.0;
        else if (i < m - degree) knots[i] = i - degree;
        else knots[i] = n - degree + 1;
    }
}

void TrimCurveEvaluator::parameterRange(double& start, double& end) const {
    start = knots[degree];
    end = knots[m - degree];
}

Vector TrimCurveEvaluator::evaluate(double t) {
    if (t <= knots[0] + kTrimEpsilon) return points[0];
    if (t >= knots[m] - kTrimEpsilon) return points[n];
    int lo = 0, hi = m;
    while (hi != lo + 1) {
        const int mid = (lo + hi) / 2;
        if (knots[mid] > t + kTrimEpsilon) hi = mid;
        else lo = mid;
    }
    // Knots that decrease (bad input) could put the span outside the control points.
    const int k = std::min(std::max(lo, degree), n);
    const int s = std::abs(knots[k] - t) < kTrimEpsilon ? 1 : 0;
    const int first = k - degree;
    if (degree == 1) {
        // The one level of a line, on its two points in place of copies of them.
        if (s == 1) return points[first];
        const double span = knots[k + 1] - knots[k];
        const float a = span != 0.0 ? static_cast<float>((t - knots[k]) / span) : 0.0f;
        return (1.0f - a) * points[first] + a * points[k];
    }
    for (int i = first; i <= k - s; ++i) scratch[i - first] = points[i];
    for (int r = 1; r <= degree - s; ++r) {
        for (int i = k - s; i >= first + r; --i) {
            const double span = knots[i + degree - r + 1] - knots[i];
            const float a = span != 0.0 ? static_cast<float>((t - knots[i]) / span) : 0.0f;
            scratch[i - first] = (1.0f - a) * scratch[i - 1 - first] + a * scratch[i - first];
        }
    }
    return scratch[k - s - first];
}

void TrimCurveEvaluator::release() {
    points = std::vector<Vector>();
    knots = std::vector<double>();
    scratch = std::vector<Vector>();
}

namespace {

// Refinement stops below this share of the parameter range, this deep, or with this many
// samples, whatever the tolerance and the errors say (a tolerance of 0 never settles an error of
// 0, and refining everywhere down to the smallest interval would make billions of samples).
constexpr double kMinIntervalShare = 1e-9;
constexpr int kMaxRefineDepth = 30;
constexpr size_t kMaxCurveSamples = 1 << 16;
// The first samples cut the parameter range into this many equal intervals.
constexpr int kInitialIntervals = 10;

struct TrimCurveSample {
    double t;
    Vector point;    // homogeneous curve point
    Vector surface;  // its surface point
    int depth;       // refinements of the interval that ends here
};

UVPoint projectedPoint(const Vector& p) { return {double(p.x / p.z), double(p.y / p.z)}; }

// A loop is assembled from pieces that each start where the one before ended (the first where
// the last ends), so each piece gives all its points but the first.
void appendPiece(const UVLoop& piece, UVLoop& out) {
    if (piece.size() > 1) out.insert(out.end(), piece.begin() + 1, piece.end());
}

// On the stored components, in single precision widened to double.
bool isStraight(const Vector* p, int count) {
    const double x0 = p[0].x, y0 = p[0].y;
    const double dx = double(p[count - 1].x) - x0;
    if (std::abs(dx) < kTrimEpsilon) {
        for (int i = 1; i < count - 1; ++i)
            if (!(std::abs(p[i].x - x0) < kTrimEpsilon)) return false;
        return true;
    }
    const double slope = (double(p[count - 1].y) - y0) / dx;
    for (int i = 1; i < count - 1; ++i) {
        const double ox = double(p[i].x) - x0;
        if (std::abs(ox) < kTrimEpsilon) return false;
        if (!(std::abs((double(p[i].y) - y0) / ox - slope) < kTrimEpsilon)) return false;
    }
    return true;
}

// The detour of a straight piece from first to last: empty unless both ends lie on a domain edge.
void detourPoints(const Vector& first, const Vector& last, const UVDomain& domain, UVLoop& out) {
    out.clear();
    const double x0 = first.x, y0 = first.y, xn = last.x, yn = last.y;
    double ox = 0.0, oy = 0.0;
    if (nearlyEqual(x0, domain.xmin) && nearlyEqual(xn, domain.xmin)) ox = -1.0;
    if (nearlyEqual(x0, domain.xmax) && nearlyEqual(xn, domain.xmax)) ox = 1.0;
    if (nearlyEqual(y0, domain.ymin) && nearlyEqual(yn, domain.ymin)) oy = -1.0;
    if (nearlyEqual(y0, domain.ymax) && nearlyEqual(yn, domain.ymax)) oy = 1.0;
    if (ox == 0.0 && oy == 0.0) return;
    out = {{x0, y0}, {x0 + ox, y0 + oy}, {xn + ox, yn + oy}, {xn, yn}};
}

bool hasEnoughPoints(int degree, int pointCount) { return degree >= 1 && pointCount >= degree + 1; }

// What refining one curve allocates, kept from curve to curve of a loop, and the sample at the
// end of the last curve refined: the next curve of the loop most often starts at that same point,
// whose surface point is then taken over rather than evaluated again.
struct CurveScratch {
    TrimCurveEvaluator curve;
    std::vector<TrimCurveSample> samples;
    bool hasLastEnd = false;
    TrimCurveSample lastEnd{};
};

// The same bits: a surface point depends on nothing but its parameter point, so equal bits give
// equal results (== would take -0 for 0 and miss NaN).
bool sameBits(const Vector& a, const Vector& b) {
    const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
    return std::memcmp(pa, pb, sizeof pa) == 0;
}

// tessellateCurveAdaptive with the scratch of the caller.
void refineCurve(int degree, TrimsFlatnessEvaluatorInterface& evaluator, double tolerance, const Vector* points,
                 int pointCount, const double* knots, int knotCount, CurveScratch& scratch, UVLoop& out) {
    out.clear();
    if (!hasEnoughPoints(degree, pointCount)) return;
    TrimCurveEvaluator& curve = scratch.curve;
    curve.init(degree, pointCount, false);
    for (int i = 0; i < pointCount; ++i) curve.setControlPoint(i, points[i]);
    // Knots beyond what the evaluator holds are ignored; missing ones keep their defaults.
    const int copied = std::min(knotCount, curve.knotCount());
    for (int i = 0; i < copied; ++i) curve.setKnot(i, knots[i]);

    double t0, t1;
    curve.parameterRange(t0, t1);
    const double minInterval = kMinIntervalShare * std::abs(t1 - t0);
    out.reserve(kInitialIntervals + 1);
    auto sample = [&](double t, const Vector& point, int depth) {
        TrimCurveSample s{t, point, Vector(), depth};
        evaluator.surfacePoint(s.surface, s.point);
        return s;
    };
    // A stack: its back is the end of the curve still to refine.
    std::vector<TrimCurveSample>& queue = scratch.samples;
    queue.clear();
    for (int k = 0; k <= kInitialIntervals; ++k) {
        const double t = (k / double(kInitialIntervals)) * (t1 - t0) + t0;
        const Vector point = curve.evaluate(t);
        if (k == 0 && scratch.hasLastEnd && sameBits(point, scratch.lastEnd.point))
            queue.push_back({t, point, scratch.lastEnd.surface, 0});
        else
            queue.push_back(sample(t, point, 0));
    }
    scratch.lastEnd = queue.back();
    scratch.hasLastEnd = true;

    // Depth first from the end of the curve: the thirds of a refined interval come before
    // anything earlier on the curve, so the queue stays ordered by parameter.
    while (queue.size() > 1) {
        const TrimCurveSample a = queue.back();
        queue.pop_back();
        // A copy: the pushes below may move the stack.
        const TrimCurveSample b = queue.back();
        const double d = a.t - b.t;
        bool refined = false;
        if (a.depth < kMaxRefineDepth && std::abs(d) >= minInterval &&
            out.size() + queue.size() < kMaxCurveSamples) {
            const double third = 0.3333333333333333;
            const double at1 = b.t + d * third, at2 = a.t - d * third;
            const TrimCurveSample m1 = sample(at1, curve.evaluate(at1), a.depth + 1);
            const TrimCurveSample m2 = sample(at2, curve.evaluate(at2), a.depth + 1);
            double error1, error2;
            evaluator.flatnessErrors(b.surface, a.surface, m1.surface, m2.surface, error1, error2);
            const bool keep1 = error1 >= tolerance, keep2 = error2 >= tolerance;
            if (keep1) queue.push_back(m1);
            if (keep2) queue.push_back(m2);
            refined = keep1 || keep2;
            if (refined) {
                queue.push_back(a);
                queue.back().depth = a.depth + 1;
            }
        }
        if (!refined) out.push_back(projectedPoint(a.point));
    }
    out.push_back(projectedPoint(queue.back().point));
    std::reverse(out.begin(), out.end());
}

void tessellateCurve(const TrimCurveData& c, TrimsFlatnessEvaluatorInterface& evaluator, double tolerance,
                     CurveScratch& scratch, UVLoop& out) {
    refineCurve(c.degree, evaluator, tolerance, c.cvs.data(), static_cast<int>(c.cvs.size()), c.knots.data(),
                static_cast<int>(c.knots.size()), scratch, out);
}

// Knots with every inner run of exactly `degree` equal values doubled, and the indices of the
// added copies (the C0 joints).
void splitKnotsAtJoints(const std::vector<double>& knots, int degree, std::vector<double>& split,
                        std::vector<int>& breaks) {
    if (knots.empty()) return;
    double prev = knots[0];
    int run = 0;
    for (size_t i = 0; i < knots.size(); ++i) {
        if (nearlyEqual(knots[i], prev)) {
            ++run;
        } else {
            if (run == degree) {
                split.push_back(prev);
                breaks.push_back(static_cast<int>(i + breaks.size()));
            }
            run = 1;
        }
        prev = knots[i];
        split.push_back(knots[i]);
    }
}

}  // namespace

void tessellateCurveAdaptive(int degree, TrimsFlatnessEvaluatorInterface& evaluator, double tolerance,
                             const Vector* points, int pointCount, const double* knots, int knotCount, UVLoop& out) {
    CurveScratch scratch;
    refineCurve(degree, evaluator, tolerance, points, pointCount, knots, knotCount, scratch, out);
}

void detourBoundaryCurve(const TrimCurveData& curve, const UVDomain& domain, UVLoop& out) {
    out.clear();
    const int count = static_cast<int>(curve.cvs.size());
    if (count <= curve.degree || count < 2 || !isStraight(curve.cvs.data(), count)) return;
    detourPoints(curve.cvs.front(), curve.cvs.back(), domain, out);
}

void tessellateTrimCurve(const TrimCurveData& c, const UVDomain& domain, TrimsFlatnessEvaluatorInterface& evaluator,
                         double tolerance, UVLoop& out) {
    out.clear();
    const int degree = c.degree;
    const int count = static_cast<int>(c.cvs.size());
    if (!hasEnoughPoints(degree, count)) return;
    std::vector<double> knots;
    std::vector<int> breaks;
    splitKnotsAtJoints(c.knots, degree, knots, breaks);
    if (breaks.empty()) {
        CurveScratch scratch;
        tessellateCurve(c, evaluator, tolerance, scratch, out);
        if (!out.empty()) out.erase(out.begin());  // the closing duplicate of the end point
        return;
    }
    breaks.push_back(static_cast<int>(knots.size()) - 1);
    int firstPoint = 0, firstKnot = 0;
    UVLoop piece;
    CurveScratch scratch;
    for (size_t j = 0; j < breaks.size(); ++j) {
        const int b = breaks[j];
        // A joint at the very first knot makes a piece without points; a knot list longer than
        // the points needs is cut to them.
        const int lastPoint = std::min(b - (degree + 1) - static_cast<int>(j), count - 1);
        const int pieceCount = lastPoint - firstPoint + 1;
        if (pieceCount >= 1) {
            const Vector* p = c.cvs.data() + firstPoint;
            piece.clear();
            if (pieceCount >= 2 && (pieceCount == 2 || isStraight(p, pieceCount))) {
                detourPoints(p[0], p[pieceCount - 1], domain, piece);
                if (piece.empty())
                    for (int i = 0; i < pieceCount; ++i) piece.push_back(projectedPoint(p[i]));
            } else {
                refineCurve(degree, evaluator, tolerance, p, pieceCount, knots.data() + firstKnot, b - firstKnot + 1,
                            scratch, piece);
            }
            appendPiece(piece, out);
            firstPoint = lastPoint;
        }
        firstKnot = b - degree;
    }
}

void tessellateOuterLoop(const TrimCurveList& outerCurves, const UVDomain& domain,
                         TrimsFlatnessEvaluatorInterface& evaluator, double tolerance, UVLoop& out) {
    out.clear();
    if (outerCurves.empty()) return;
    if (outerCurves.size() == 1) {
        tessellateTrimCurve(outerCurves[0], domain, evaluator, tolerance, out);
        return;
    }
    UVLoop piece;
    CurveScratch scratch;
    for (const TrimCurveData& c : outerCurves) {
        detourBoundaryCurve(c, domain, piece);
        if (piece.empty()) tessellateCurve(c, evaluator, tolerance, scratch, piece);
        appendPiece(piece, out);
    }
}

void tessellateInnerLoop(const TrimRegionData& region, size_t innerIndex, TrimsFlatnessEvaluatorInterface& evaluator,
                         double tolerance, UVLoop& out) {
    out.clear();
    UVLoop piece;
    CurveScratch scratch;
    for (const TrimCurveData& c : region.innerLoops[innerIndex]) {
        tessellateCurve(c, evaluator, tolerance, scratch, piece);
        appendPiece(piece, out);
    }
}

}  // namespace QUtils
