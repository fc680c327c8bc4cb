/*
 * Chooses the axis and position at which to split a node's face records, by the surface area
 * heuristic: each side's half area weighted by the number of faces it would hold. search picks
 * candidate planes by a method that depends on the record count, either at record bounds or
 * through samplePositions and cheapestAlong, and always adds planes just outside the faces' box.
 * Best keeps the cheapest candidate across axes. The winner is returned only if its normalised
 * cost stays under a limit that tightens with depth; otherwise search returns a default split.
 */
#include "settings/rayserver/SplitSearch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace QUtils {

namespace {

// Axes on which the faces are thinner than this are not sampled, which also keeps the step that
// samplePositions divides by above zero.
constexpr float minExtent = 1e-6f;
constexpr float outside = 1e-6f;  // faces-box candidates lie this far outside the faces
// Testing a plane walks all the records, so trying every record's bounds costs quadratic time: 127
// records mean 254 planes and 32258 box tests. From 128 records on, fixed sampling replaces it,
// and from 1536 on only one axis is sampled.
constexpr int fewRecords = 128;
constexpr int manyRecords = 1536;
constexpr int samples = 8;

struct Counts {
    double lower = 0.0;
    double upper = 0.0;
};

// Both comparisons include equality, so a box that straddles or touches the plane counts on both
// sides and lower + upper can exceed count. Each call walks the first count records with its own
// cursor.
Counts countAt(FaceBuildList& list, int count, int axis, float x) {
    int lower = 0, upper = 0;
    FaceBuildList::Cursor cursor = list.begin();
    for (int i = 0; i < count; ++i) {
        const TreeBox& b = list.next(cursor)->box;
        lower += b.bmin[axis] <= x;
        upper += b.bmax[axis] >= x;
    }
    return {static_cast<double>(lower), static_cast<double>(upper)};
}

// A plane with an empty side has its counts cut by a quarter, which favours cutting off empty
// space: 0 and 12 become 0 and 9. Plain countAt, used for the faces-box planes in search, gives no
// such discount.
SurfaceAreaSplitSearch::Sample sampleAt(FaceBuildList& list, int count, int axis, float x) {
    Counts c = countAt(list, count, axis, x);
    if (c.lower == 0.0 || c.upper == 0.0) {
        c.lower *= 0.75;
        c.upper *= 0.75;
    }
    return {x, static_cast<float>(c.lower), static_cast<float>(c.upper)};
}

bool usable(const TreeBox& faces, int axis) { return faces.bmax[axis] - faces.bmin[axis] >= minExtent; }

// The hint axis or the next one (x, y, z, x ...) on which the faces have an extent; -1 if none.
int usableAxisFrom(const TreeBox& faces, int hint) {
    for (int i = 0; i < 3; ++i)
        if (usable(faces, (hint + i) % 3)) return (hint + i) % 3;
    return -1;
}

// Axis -1 means that no candidate was taken. On equal cost takeIfLower keeps the earlier candidate
// and takeIfNotHigher the later one, so the order of calls in search decides ties.
struct Best {
    double cost = FLT_MAX;
    int axis = -1;
    float position = 0.0f;

    void take(double c, int a, float x) {
        cost = c;
        axis = a;
        position = x;
    }
    void takeIfLower(double c, int a, float x) {
        if (c < cost) take(c, a, x);
    }
    void takeIfNotHigher(double c, int a, float x) {
        if (c <= cost) take(c, a, x);
    }
};

}  // namespace

// A child's half area is its length along the axis times s, plus c. For a 2 x 1 x 1 box cut at x =
// 1 with 3 faces on each side, s = 2 and c = 1, so the cost is 3 * 3 + 3 * 3 = 18.
double SurfaceAreaSplitSearch::planeCost(const TreeBox& box, int axis, double x, double lower, double upper) {
    const double e1 = static_cast<double>(box.bmax[(axis + 1) % 3]) - box.bmin[(axis + 1) % 3];
    const double e2 = static_cast<double>(box.bmax[(axis + 2) % 3]) - box.bmin[(axis + 2) % 3];
    const double s = e1 + e2, c = e1 * e2;
    return ((x - box.bmin[axis]) * s + c) * lower + (s * (box.bmax[axis] - x) + c) * upper;
}

std::vector<SurfaceAreaSplitSearch::Sample> SurfaceAreaSplitSearch::samplePositions(FaceBuildList& list, int count,
                                                                                   const TreeBox& faces,
                                                                                   int axis) const {
    const float low = faces.bmin[axis];
    const float step = (faces.bmax[axis] - low) / 7.0f;
    std::vector<Sample> base;
    base.reserve(samples);
    for (int i = 0; i < samples; ++i) {
        float x = low + static_cast<float>(i) * step;
        // The two end samples move just outside the faces so that one side can be empty there and
        // earn the discount in sampleAt.
        if (i == 0) x -= outside;
        if (i == samples - 1) x += outside;
        base.push_back(sampleAt(list, count, axis, x));
    }

    std::vector<Sample> out;
    out.reserve(16);
    if (mode < 4) {
        // Refine where lower - upper changes most between neighbours.
        float smallest = FLT_MAX, largest = 1.1754944e-38f;
        bool allEqual = true;
        for (const Sample& s : base) {
            const float d = s.lower - s.upper;
            smallest = std::min(smallest, d);
            largest = std::max(largest, d);
            allEqual = allEqual && d == base[0].lower - base[0].upper;
        }
        // The whole range of differences is nine units, and an interval gets one extra sample per
        // full unit. If they run from -9 to 9 the unit is 2; a rise from -3 to 3 falls just short
        // of three units because of the 1e-6, so two samples are added, at one and two thirds of
        // the step.
        const float unit = (largest - smallest) / 9.0f;
        for (int i = 0; i + 1 < samples; ++i) {
            out.push_back(base[i]);
            if (allEqual || !(unit > 0.0f)) continue;  // nothing changes: no refinement
            const float dThis = base[i].lower - base[i].upper;
            const float dNext = base[i + 1].lower - base[i + 1].upper;
            // Differences of counts are whole or quarter numbers: at most about ten units.
            const int n = static_cast<int>(std::min(16.0f, std::floor(std::fabs((dNext - 1e-6f) - dThis) / unit)));
            for (int k = 1; k <= n; ++k) {
                const float x = base[i].position + static_cast<float>(k) * step / static_cast<float>(n + 1);
                out.push_back(sampleAt(list, count, axis, x));
            }
        }
        return out;
    }

    // Refine the intervals whose counts change least first, by how much they change.
    struct Interval {
        int index;
        float change;
    };
    std::vector<Interval> intervals;
    // Starting above zero keeps the divisions below defined when no count changes on any interval.
    float greatest = 1e-6f;
    for (int i = 0; i + 1 < samples; ++i) {
        const float change =
            std::max(std::fabs(base[i + 1].lower - base[i].lower), std::fabs(base[i + 1].upper - base[i].upper)) / step;
        intervals.push_back({i, change});
        greatest = std::max(greatest, change);
    }
    for (Interval& in : intervals) in.change /= greatest;
    std::stable_sort(intervals.begin(), intervals.end(),
                     [](const Interval& a, const Interval& b) { return a.change < b.change; });
    for (Interval& in : intervals) in.change /= greatest;
    out = base;
    int counted = 0;
    for (const Interval& in : intervals) {
        if (counted >= samples) break;
        const float wanted = std::ceil(8.0f * in.change / 0.03f);
        const int m = static_cast<int>(std::min(wanted, static_cast<float>(maxInsertedPerInterval)));
        const float start = low + static_cast<float>(in.index) * step;
        // k = 0 samples the interval's start again, so even an interval with m = 0 inserts one
        // sample, though counted grows only by m. The resulting zero-width intervals are harmless:
        // in cheapestAlong their q2 is 0 and the end costs are compared.
        for (int k = 0; k <= m; ++k) {
            const Sample s = sampleAt(list, count, axis, start + static_cast<float>(k) * step / static_cast<float>(m + 1));
            // Inserting in order of position matters because cheapestAlong treats neighbours in
            // the list as the ends of an interval.
            auto at = std::upper_bound(out.begin(), out.end(), s.position,
                                       [](float x, const Sample& e) { return x < e.position; });
            out.insert(at, s);
        }
        counted += m;
    }
    return out;
}

// Between samples the counts are interpolated, so the cost found inside an interval is an
// estimate, not a count at that position. A list of fewer than two samples leaves cost at FLT_MAX,
// which search takes as no candidate.
void SurfaceAreaSplitSearch::cheapestAlong(const std::vector<Sample>& list, const TreeBox& box, int axis,
                                           float& position, double& cost) {
    position = 0.0f;
    cost = FLT_MAX;
    const double e1 = static_cast<double>(box.bmax[(axis + 1) % 3]) - box.bmin[(axis + 1) % 3];
    const double e2 = static_cast<double>(box.bmax[(axis + 2) % 3]) - box.bmin[(axis + 2) % 3];
    const double s = e1 + e2, c = e1 * e2;
    for (size_t i = 0; i + 1 < list.size(); ++i) {
        const Sample& a = list[i];
        const Sample& b = list[i + 1];
        // Along the interval x = p0 + w t with counts linear in t: the cost is q2 t^2 + q1 t + q0.
        const double p0 = a.position, w = static_cast<double>(b.position) - a.position;
        const double dl = static_cast<double>(b.lower) - a.lower, du = static_cast<double>(b.upper) - a.upper;
        const double below = s * (p0 - box.bmin[axis]) + c, above = s * (box.bmax[axis] - p0) + c;
        const double q2 = s * w * dl - s * w * du;
        const double q1 = below * dl + s * w * a.lower + above * du - s * w * a.upper;
        const double q0 = below * a.lower + above * a.upper;
        double candidateCost;
        float candidate;
        // Only an upward parabola has an inner minimum, at -q1 / (2 q2): q2 = 4 and q1 = -4 give t
        // = 0.5. If it opens downward, is flat or has its vertex outside the interval, the lower
        // end is the minimum.
        const double t = q2 > 0.0 ? -q1 / (2.0 * q2) : 0.0;
        if (q2 > 0.0 && t >= -1e-6 && t <= 1.000001) {
            candidate = static_cast<float>(p0 + w * t);
            candidateCost = (q2 * t + q1) * t + q0;
        } else {
            const double costA = planeCost(box, axis, a.position, a.lower, a.upper);
            const double costB = planeCost(box, axis, b.position, b.lower, b.upper);
            candidate = costB < costA ? b.position : a.position;
            candidateCost = costB < costA ? costB : costA;
        }
        if (candidateCost < cost) {
            cost = candidateCost;
            position = candidate;
        }
    }
}

SDTreeSplit SurfaceAreaSplitSearch::search(FaceBuildList& list, int count, const TreeBox& box, const TreeBox& faces,
                                           int level, int splitsAbove) const {
    // The preferred axis rotates with the number of splits above, so nodes that examine a single
    // axis in detail do not keep using the same one.
    const int hint = splitsAbove % 3;
    Best best;
    auto facesSides = [&](int axis) {
        for (const float x : {faces.bmin[axis] - outside, faces.bmax[axis] + outside}) {
            const Counts n = countAt(list, count, axis, x);
            best.takeIfLower(planeCost(box, axis, x, n.lower, n.upper), axis, x);
        }
    };
    auto sampled = [&](int axis) {
        float x;
        double cost;
        cheapestAlong(samplePositions(list, count, faces, axis), box, axis, x, cost);
        if (cost < FLT_MAX) best.takeIfNotHigher(cost, axis, x);
    };

    if (count < fewRecords) {
        const int axis = usableAxisFrom(faces, hint);
        if (axis < 0) return {};
        Best sides;
        FaceBuildList::Cursor cursor = list.begin();
        for (int i = 0; i < count; ++i) {
            const TreeBox& b = list.next(cursor)->box;
            // Bounds are clipped to the node's box, since a record may reach beyond it and a plane
            // out there would not divide the node.
            for (const float x : {std::max(b.bmin[axis], box.bmin[axis]), std::min(b.bmax[axis], box.bmax[axis])}) {
                const Counts n = countAt(list, count, axis, x);
                sides.takeIfLower(planeCost(box, axis, x, n.lower, n.upper), axis, x);
            }
        }
        // Taken before the faces-box planes, which must then be strictly cheaper to replace a
        // record's bound.
        if (sides.axis >= 0) best.takeIfNotHigher(sides.cost, sides.axis, sides.position);
        for (int k = 0; k < 3; ++k) facesSides(k);
    } else if (count < manyRecords) {
        for (int k = 0; k < 3; ++k) {
            if (!usable(faces, k)) continue;
            sampled(k);
            facesSides(k);
        }
    } else {
        const int axis = usableAxisFrom(faces, hint);
        if (axis >= 0) sampled(axis);
        for (int k = 0; k < 3; ++k)
            if (k != (axis >= 0 ? axis : hint)) facesSides(k);
    }
    if (best.axis < 0) return {};

    double extent[3];
    for (int k = 0; k < 3; ++k) extent[k] = static_cast<double>(box.bmax[k]) - box.bmin[k];
    const double halfArea = extent[0] * extent[1] + extent[1] * extent[2] + extent[0] * extent[2];
    // Dividing by the node's half area turns the cost into an expected number of face tests, and
    // 0.475 is added as the fixed price of a split. The 2 x 1 x 1 example has half area 5, giving
    // 18 / 5 + 0.475 = 4.075.
    const double normalised = best.cost / halfArea + 0.475;
    // For 100 records the limit falls from 121 at level 0 to 77 at maxDepth, so deeper nodes need
    // a better split to be divided.
    const double limit = count * 1.1 * (1.1 - 0.4 * level / static_cast<double>(tree.maxDepth));
    // Written as a negation so that a NaN cost, as from 0 / 0 in a box without area, also ends in
    // no split.
    if (!(normalised < limit)) return {};
    SDTreeSplit split;
    split.axis = best.axis;
    split.position = best.position;
    split.childLevel = level + 1;
    return split;
}

}  // namespace QUtils
