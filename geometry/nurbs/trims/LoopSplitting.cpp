#include "geometry/nurbs/trims/LoopSplitting.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "geometry/nurbs/trims/DomainCell.h"
#include "geometry/nurbs/trims/LoopGeometry.h"

namespace QUtils {

namespace {

struct LoopCrossing {
    bool up;          // from the lower side to the upper side
    int edge;         // on the edge from point edge - 1 to point edge
    double position;  // the other coordinate of the crossing point
    int rank;         // place in the current order along the line
    bool used;
};

// One split of one loop at the line where coordinate `axis` (0 = x, 1 = y) equals value.
class LineSplitter {
public:
    LineSplitter(int axis, double value, UVLoop& loop) : axis(axis), value(value), loop(loop) {}

    void split(UVLoopList& lower, UVLoopList& upper);

private:
    double along(const UVPoint& p) const { return axis == 0 ? p.x : p.y; }
    double across(const UVPoint& p) const { return axis == 0 ? p.y : p.x; }
    bool onLine(const UVPoint& p) const {
        const double d = along(p) - value;
        return -kTrimEpsilon < d && d < kTrimEpsilon;
    }
    UVPoint linePoint(int crossing) const {
        const double position = crossings[crossing].position;
        return axis == 0 ? UVPoint{value, position} : UVPoint{position, value};
    }
    bool firstSide() const;
    void findCrossings(bool side0);
    void sortCrossings();
    bool sortBySeparatedPositions();
    void reverseOrder();
    void appendRange(int from, int to, UVLoop& piece) const;
    void buildPieces(bool upperSide, UVLoopList& out);

    const int axis;
    const double value;
    UVLoop& loop;
    std::vector<LoopCrossing> crossings;
    std::vector<int> order;
};

bool LineSplitter::firstSide() const {
    for (const UVPoint& p : loop)
        if (!onLine(p)) return along(p) > value;
    return along(loop[0]) > value;
}

void LineSplitter::findCrossings(bool side0) {
    const int n = static_cast<int>(loop.size()) - 1;  // the temporary closing point is point n
    bool prev = side0;
    for (int k = 1; k <= n; ++k) {
        const UVPoint& a = loop[k - 1];
        const UVPoint& b = loop[k];
        const bool side = !onLine(b) ? along(b) > value : (k == n ? side0 : prev);
        if (side != prev) {
            const double position = along(a) != along(b)
                                        ? across(a) + (across(b) - across(a)) * (value - along(a)) / (along(b) - along(a))
                                        : across(b);
            crossings.push_back({!prev && side, k, position, 0, false});
        }
        prev = side;
    }
}

// Positions within the tolerance compare as equal, which is no strict weak order for a library
// sort, so the order is an insertion sort's. Where every two positions are equal or further apart
// than twice the tolerance, that order is the plain one by position, which a stable sort finds in
// n log n (the crossings of a comb's split line are thousands).
void LineSplitter::sortCrossings() {
    const int count = static_cast<int>(crossings.size());
    order.resize(count);
    // A few crossings (the common case) sort faster in place than through a stable sort's buffer.
    if (count <= 32 || !sortBySeparatedPositions()) {
        for (int i = 0; i < count; ++i) {
            const int c = i;
            int j = i;
            while (j > 0 && crossings[c].position + kTrimEpsilon < crossings[order[j - 1]].position) {
                order[j] = order[j - 1];
                --j;
            }
            order[j] = c;
        }
    }
    if (!crossings[order[0]].up) reverseOrder();
    else
        for (int i = 0; i < count; ++i) crossings[order[i]].rank = i;
}

bool LineSplitter::sortBySeparatedPositions() {
    for (const LoopCrossing& crossing : crossings)
        if (!std::isfinite(crossing.position)) return false;
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return crossings[a].position < crossings[b].position; });
    for (size_t i = 1; i < order.size(); ++i) {
        const double a = crossings[order[i - 1]].position, b = crossings[order[i]].position;
        if (a != b && !(a + 2.0 * kTrimEpsilon < b)) return false;
    }
    return true;
}

void LineSplitter::reverseOrder() {
    std::reverse(order.begin(), order.end());
    for (size_t i = 0; i < order.size(); ++i) crossings[order[i]].rank = static_cast<int>(i);
}

// Points from..to inclusive of the stored sequence (closing point included), wrapping past its end.
void LineSplitter::appendRange(int from, int to, UVLoop& piece) const {
    const int size = static_cast<int>(loop.size());
    if (to < from) {
        piece.insert(piece.end(), loop.begin() + from, loop.end());
        from = 0;
    }
    if (to >= from) piece.insert(piece.end(), loop.begin() + from, loop.begin() + std::min(to + 1, size));
}

// A piece leaves the line at a crossing towards its side, follows the loop to the next crossing
// and returns along the line to the crossing before that one in the order, until it is back.
void LineSplitter::buildPieces(bool upperSide, UVLoopList& out) {
    const int count = static_cast<int>(crossings.size());
    for (LoopCrossing& crossing : crossings) crossing.used = false;
    for (int j = 0; j < count;) {
        const int c = order[j];
        if (crossings[c].up != upperSide) {
            j += 1;
            continue;
        }
        j += 2;
        if (crossings[c].used) continue;
        crossings[c].used = true;
        out.emplace_back();
        UVLoop& piece = out.back();
        int d = (c + 1) % count;
        appendRange(crossings[c].edge, crossings[d].edge - 1, piece);
        bool alongLine = true;
        for (int cur = d; cur != c; alongLine = !alongLine) {
            crossings[cur].used = true;
            if (alongLine) {
                const int e = order[(count - 1 + crossings[cur].rank) % count];
                piece.push_back(linePoint(cur));
                piece.push_back(linePoint(e));
                cur = e;
            } else {
                d = (cur + 1) % count;
                appendRange(crossings[cur].edge, crossings[d].edge - 1, piece);
                cur = d;
            }
        }
    }
}

void LineSplitter::split(UVLoopList& lower, UVLoopList& upper) {
    if (loop.empty()) return;
    crossings.reserve(loop.size() / 2);
    const bool side0 = firstSide();
    loop.push_back(loop[0]);
    findCrossings(side0);
    if (crossings.empty()) {
        loop.pop_back();
        (side0 ? upper : lower).push_back(loop);
        return;
    }
    sortCrossings();
    buildPieces(true, upper);
    reverseOrder();
    buildPieces(false, lower);
    loop.pop_back();
}

// Drops the pieces from index `from` on that enclose no area: a loop running along the line
// leaves a piece that goes out along it and back, which covers nothing but would read as a loop
// along the border of the cell beside it.
void dropPiecesWithoutArea(UVLoopList& pieces, size_t from) {
    pieces.erase(std::remove_if(pieces.begin() + static_cast<std::ptrdiff_t>(from), pieces.end(),
                                [](const UVLoop& piece) { return std::fabs(doubledSignedArea(piece)) <= kTrimEpsilon; }),
                 pieces.end());
}

// The side of a loop whose every point lies off the line by more than the tolerance: 1 upper,
// -1 lower, 0 when it reaches the line. The splitter makes no crossing for such a loop and hands
// it whole to that side.
int sideWhollyOffLine(int axis, double value, const UVLoop& loop) {
    // One walk per axis, so that the choice is made once rather than at every point. The first
    // point names the only side the loop can lie on; the others need only be tested for that one
    // (turning the offset's sign is exact, and a NaN is on no side).
    auto sideAlong = [&](auto coordinate) {
        if (loop.empty()) return 0;
        const double first = coordinate(loop[0]) - value;
        const int side = first >= kTrimEpsilon ? 1 : first <= -kTrimEpsilon ? -1 : 0;
        if (side == 0) return 0;
        for (const UVPoint& p : loop)
            if (!(side * (coordinate(p) - value) >= kTrimEpsilon)) return 0;
        return side;
    };
    return axis == 0 ? sideAlong([](const UVPoint& p) { return p.x; }) : sideAlong([](const UVPoint& p) { return p.y; });
}

// loopsHaveArea: every loop of `loops` is known to enclose area, so that only the pieces a split
// makes are measured.
void splitLoopsKeepingArea(int axis, double value, UVLoopList& loops, UVLoopList& lower, UVLoopList& upper,
                           SplitSource use, bool loopsHaveArea) {
    for (UVLoop& loop : loops) {
        const int side = sideWhollyOffLine(axis, value, loop);
        const size_t lowerFrom = lower.size(), upperFrom = upper.size();
        UVLoopList& whole = side > 0 ? upper : lower;
        if (side != 0 && use == SplitSource::kHandOver)
            whole.push_back(std::move(loop));
        else if (side != 0)
            whole.push_back(loop);
        else
            LineSplitter(axis, value, loop).split(lower, upper);
        if (use == SplitSource::kHandOver)
            UVLoop().swap(loop);
        if (side != 0 && loopsHaveArea) continue;
        dropPiecesWithoutArea(lower, lowerFrom);
        dropPiecesWithoutArea(upper, upperFrom);
    }
}

void splitRegions(int axis, double value, CellTrimRegionList& source, CellTrimRegionList& lower,
                  CellTrimRegionList& upper, SplitSource use, bool loopsHaveArea) {
    lower.resize(source.size());
    upper.resize(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        splitLoopsKeepingArea(axis, value, source[i].innerLoops, lower[i].innerLoops, upper[i].innerLoops, use,
                              loopsHaveArea);
        splitLoopsKeepingArea(axis, value, source[i].outerLoops, lower[i].outerLoops, upper[i].outerLoops, use,
                              loopsHaveArea);
    }
}

}  // namespace

void splitLoopAtY(double value, UVLoop& loop, UVLoopList& lower, UVLoopList& upper) {
    LineSplitter(1, value, loop).split(lower, upper);
}

void splitLoopAtX(double value, UVLoop& loop, UVLoopList& lower, UVLoopList& upper) {
    LineSplitter(0, value, loop).split(lower, upper);
}

void splitLoopsAtY(double value, UVLoopList& loops, UVLoopList& lower, UVLoopList& upper) {
    for (UVLoop& loop : loops) splitLoopAtY(value, loop, lower, upper);
}

void splitLoopsAtX(double value, UVLoopList& loops, UVLoopList& lower, UVLoopList& upper) {
    for (UVLoop& loop : loops) splitLoopAtX(value, loop, lower, upper);
}

void splitRegionsAtY(double value, CellTrimRegionList& source, CellTrimRegionList& lower, CellTrimRegionList& upper,
                     SplitSource use, bool loopsHaveArea) {
    splitRegions(1, value, source, lower, upper, use, loopsHaveArea);
}

void splitRegionsAtX(double value, CellTrimRegionList& source, CellTrimRegionList& lower, CellTrimRegionList& upper,
                     SplitSource use, bool loopsHaveArea) {
    splitRegions(0, value, source, lower, upper, use, loopsHaveArea);
}

void clipLoopToDomain(const UVDomain& domain, const UVLoop& loop, UVLoopList& out) {
    // A loop off all four lines on their inner sides passes each split whole: one copy will do.
    if (sideWhollyOffLine(0, domain.xmin, loop) > 0 && sideWhollyOffLine(0, domain.xmax, loop) < 0 &&
        sideWhollyOffLine(1, domain.ymin, loop) > 0 && sideWhollyOffLine(1, domain.ymax, loop) < 0) {
        out.push_back(loop);
        return;
    }
    UVLoop copy = loop;
    UVLoopList discard, aboveXmin, insideX, aboveYmin;
    splitLoopAtX(domain.xmin, copy, discard, aboveXmin);
    splitLoopsAtX(domain.xmax, aboveXmin, insideX, discard);
    splitLoopsAtY(domain.ymin, insideX, discard, aboveYmin);
    splitLoopsAtY(domain.ymax, aboveYmin, out, discard);
}

void splitCellRectX(const CellRect& r, CellRect& lower, CellRect& upper) {
    const int32_t xm = (r.x0 + r.x1) / 2;
    lower = {r.x0, r.y0, xm, r.y1};
    upper = {xm, r.y0, r.x1, r.y1};
}

void splitCellRectY(const CellRect& r, CellRect& lower, CellRect& upper) {
    const int32_t ym = (r.y0 + r.y1) / 2;
    lower = {r.x0, r.y0, r.x1, ym};
    upper = {r.x0, ym, r.x1, r.y1};
}

void DomainCell::addOuterTrimLoop(size_t region, const UVLoop& loop, const UVDomain& domain) {
    clipLoopToDomain(domain, loop, trimRegions[region].outerLoops);
}

void DomainCell::addInnerTrimLoop(size_t region, const UVLoop& loop, const UVDomain& domain) {
    clipLoopToDomain(domain, loop, trimRegions[region].innerLoops);
}

}  // namespace QUtils
