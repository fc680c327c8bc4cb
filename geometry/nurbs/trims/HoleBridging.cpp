#include "geometry/nurbs/trims/HoleBridging.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "geometry/nurbs/trims/LoopGeometry.h"
#include "geometry/nurbs/trims/PointQuadtree.h"

namespace QUtils {

namespace {

// Where a node's anchor lies in its box, as fractions of its sides: away from the halving lines
// and from the simple fractions that points and edges are likely to sit at.
constexpr double kAnchorX = 0.4871593217, kAnchorY = 0.5382717391;
// The point-by-point search of a hole gives way to the search for its shortest cut once this many
// of the cuts it tried were blocked. Only a search can tell how far the point-by-point one would
// go (in a column of holes, past every hole below), so a bound on what it may spend keeps its cut
// wherever it finds one soon and the cost per hole bounded everywhere; cuts that the hole itself
// hides count, but cost no walk of the tree.
constexpr size_t kBlockedBudget = 16;

// One step of a search for a cut: a node of the tree to open, or a cut to try; ordered by the
// squared length that it reaches at least, nodes first, then by the hole point's rank in x order
// (or the node) and the candidate.
enum : uint32_t { kNodeStep = 0, kCutStep = 1 };
struct Step {
    double distance;
    uint32_t kind;
    uint32_t a;  // the node, or the rank of the hole point in x order
    uint32_t b;  // the candidate of a cut
    uint32_t group;
    bool operator>(const Step& o) const {
        if (distance != o.distance) return distance > o.distance;
        if (kind != o.kind) return kind > o.kind;
        if (a != o.a) return a > o.a;
        return b != o.b ? b > o.b : group > o.group;
    }
};

struct Segment {
    UVPoint a, b;
    int32_t loop;  // 0 the outer loop, k + 1 hole k, -1 a cut
};

// Whether the way from v towards q starts into the inside of the corner p, v, n of a clockwise
// loop: the inside lies right of both edges at a convex corner, of either at a reflex one.
bool entersCorner(const UVPoint& p, const UVPoint& v, const UVPoint& n, const UVPoint& q) {
    const int corner = orientationSign(p, v, n), s1 = orientationSign(p, v, q), s2 = orientationSign(v, n, q);
    return corner < 0 ? s1 < 0 && s2 < 0 : corner > 0 ? s1 < 0 || s2 < 0 : s1 < 0;
}

double squaredDistance(const UVBox& b, const UVPoint& p) {
    const double dx = std::max(std::max(b.left - p.x, p.x - b.right), 0.0);
    const double dy = std::max(std::max(b.bottom - p.y, p.y - b.top), 0.0);
    return dx * dx + dy * dy;
}

double squaredDistance(const UVBox& a, const UVBox& b) {
    const double dx = std::max(std::max(a.left - b.right, b.left - a.right), 0.0);
    const double dy = std::max(std::max(a.bottom - b.top, b.bottom - a.top), 0.0);
    return dx * dx + dy * dy;
}

// The outer loop as a linked ring of nodes, each at a point; joining a hole links its points in
// and adds one more node at each end of the cut.
class HoleBridger {
public:
    HoleBridger(const UVLoop& outer, const std::vector<const UVLoop*>& holes);
    UVLoop run();

private:
    // Joins the hole by its first point in x order that has a clear cut, to that point's nearest
    // clear candidate, while that search stays within kBlockedBudget blocked cuts; past it, by
    // bridgeByShortestCut. False when the hole has no clear cut.
    bool bridge(size_t hole);
    // Joins the hole by its shortest clear cut (of equal ones, from the point first in x order,
    // to the candidate first among the points): the hole's points are searched together, the
    // tree walked nearest first from each leaf that holds some of them, all in one queue by the
    // length that each step reaches at least.
    bool bridgeByShortestCut(size_t hole);
    // Whether the cut from hole point h to point o runs inside the area; a cut through one of
    // h's neighbours along its hole, or into the hole at h, is turned down before the full test.
    bool tryCut(size_t hole, uint32_t h, uint32_t o);
    bool holeRunsClockwise(size_t hole);
    // Whether the cut from h to o runs inside the area: crosses no edge, passes through no
    // vertex, and its middle lies inside the outer loop and off every hole.
    bool cutIsClear(const UVPoint& h, const UVPoint& o);
    // Whether p lies inside the outer loop and off every hole: a point on an edge of the outer
    // loop is inside it, one on a hole's edge is not. Otherwise p stands as the anchor of its
    // leaf does, changed by the edges crossed between them.
    bool middleIsInside(const UVPoint& p);
    // A point of the node's box, or for the root one outside it, whose standing (inside the
    // outer loop or not, and inside which holes) is worked out once, when first asked for, from
    // its parent's anchor by the edges crossed between them; the root's is outside every loop.
    UVPoint anchorOf(uint32_t node) const;
    void settleAnchor(uint32_t node);
    // Flips inOuter and the parities of the holes (noting each touched hole in touchedHoles) by
    // the loop edges that cross the segment a-b, which lies in the box of the tree's node from.
    void crossEdges(const UVPoint& a, const UVPoint& b, uint32_t from, bool& inOuter);
    // Sets the parities to the anchor's standing; returns whether it is inside the outer loop.
    bool loadAnchor(uint32_t node);
    // The node of point o whose corner the cut towards h enters; the first when none does.
    uint32_t nodeFacing(uint32_t o, const UVPoint& h) const;
    void join(size_t hole, uint32_t holePoint, uint32_t node);
    // Files every loop edge under the leaves it meets, leaf by leaf in one array.
    void fileEdges();
    // Calls visit(leaf) for every leaf that the segment between points a and b meets.
    template <class Visit>
    void forLeavesOfSegment(uint32_t a, uint32_t b, Visit visit) const;
    // Calls check(segment) for the loop edges (and the cuts, withCuts) filed under the leaf
    // until it returns true.
    template <class Check>
    bool anySegmentOfLeaf(size_t leaf, bool withCuts, Check check) const;
    void addCut(uint32_t a, uint32_t b);
    void addCandidate(uint32_t point) {
        isCandidate[point] = 1;
        grid.mark(grid.leafOfPoint(point));
    }
    // Calls visit(point) for the leaf's points that are candidates.
    template <class Visit>
    void forCandidatesOfLeaf(size_t leaf, Visit visit) const {
        for (const uint32_t* i = grid.leafPointsBegin(leaf); i != grid.leafPointsEnd(leaf); ++i)
            if (isCandidate[*i]) visit(*i);
    }
    uint32_t addNode(uint32_t point);

    std::vector<UVPoint> points;        // the outer loop's, then each hole's
    std::vector<uint32_t> holeStart;    // first point of each hole, and the end
    enum : char { kTurnUnknown, kClockwise, kCounterClockwise };
    std::vector<char> holeTurn;  // by hole, worked out when first needed
    std::vector<uint32_t> next, prev, origin, firstNode, sameNext;  // nodes; firstNode by point
    PointQuadtree grid;
    std::vector<Segment> segments;
    // The loop edges by leaf (edgeStart holds each leaf's first in leafEdges, and the end); the
    // cuts, which come one by one, in a list per leaf (cutHead by leaf, then cutLinks).
    std::vector<uint32_t> edgeStart, leafEdges, cutHead;
    struct CutLink {
        uint32_t segment, next;
    };
    std::vector<CutLink> cutLinks;
    std::vector<char> isCandidate;  // by point
    std::vector<uint64_t> segmentSeen;  // query stamp per segment
    uint64_t query = 0;
    std::vector<char> holeParity, holeTouched;  // of the crossings, per hole
    std::vector<uint32_t> touchedHoles;
    // By node of the tree, its anchor's standing once known: whether it is inside the outer
    // loop, and the holes it is inside (holeCount of anchorHoles from firstHole on).
    struct Anchor {
        uint32_t firstHole, holeCount;
        bool settled, inOuter;
    };
    std::vector<Anchor> anchors;
    std::vector<uint32_t> anchorHoles, anchorPath;
    // The hole being joined: its points in x order and each one's rank in it (by point); its
    // points grouped by leaf (groups holds the start of each group in sources, and the end),
    // with each group's box.
    std::vector<uint32_t> holeOrder, rank, sources, groups;
    std::vector<UVBox> groupBoxes;
    std::vector<Step> pending;
};

std::vector<UVPoint> allPoints(const UVLoop& outer, const std::vector<const UVLoop*>& holes) {
    std::vector<UVPoint> points(outer);
    for (const UVLoop* hole : holes) points.insert(points.end(), hole->begin(), hole->end());
    return points;
}

HoleBridger::HoleBridger(const UVLoop& outer, const std::vector<const UVLoop*>& holes)
    : points(allPoints(outer, holes)), grid(points) {
    uint32_t at = uint32_t(outer.size());
    for (const UVLoop* hole : holes) {
        holeStart.push_back(at);
        at += uint32_t(hole->size());
    }
    holeStart.push_back(at);
    holeTurn.assign(holes.size(), kTurnUnknown);
    const uint32_t count = uint32_t(points.size()), outerCount = uint32_t(outer.size());
    next.assign(count, 0);
    prev.assign(count, 0);
    origin.resize(count);
    sameNext.assign(count, UINT32_MAX);
    firstNode.resize(count);
    for (uint32_t i = 0; i < count; ++i) origin[i] = firstNode[i] = i;
    for (uint32_t i = 0; i < outerCount; ++i) {
        next[i] = i + 1 == outerCount ? 0 : i + 1;
        prev[i] = i == 0 ? outerCount - 1 : i - 1;
    }
    // Every loop edge, and one cut per hole.
    segments.reserve(points.size() + holes.size());
    segmentSeen.reserve(points.size() + holes.size());
    holeParity.assign(holes.size(), 0);
    holeTouched.assign(holes.size(), 0);
    anchors.assign(grid.nodeCount(), {0, 0, false, false});
    anchors[0].settled = true;
    for (size_t k = 0; k <= holes.size(); ++k) {
        const uint32_t start = k == 0 ? 0 : holeStart[k - 1], end = k == 0 ? outerCount : holeStart[k];
        for (uint32_t i = start; i < end; ++i) {
            segments.push_back({points[i], points[i + 1 == end ? start : i + 1], int32_t(k)});
            segmentSeen.push_back(0);
        }
    }
    fileEdges();
    cutHead.assign(grid.leafCount(), UINT32_MAX);
    isCandidate.assign(count, 0);
    for (uint32_t i = 0; i < outerCount; ++i) addCandidate(i);
}

template <class Visit>
void HoleBridger::forLeavesOfSegment(uint32_t a, uint32_t b, Visit visit) const {
    const size_t leafA = grid.leafOfPoint(a), leafB = grid.leafOfPoint(b);
    // A segment within one leaf meets others only there (most edges are short); else it lies
    // in the box of the smallest node that holds both ends.
    if (!isFinitePoint(points[a]) || !isFinitePoint(points[b]))
        grid.forLeavesAlong(points[a], points[b], 0.0, visit);
    else if (leafA == leafB)
        visit(leafA);
    else
        grid.forLeavesAlong(points[a], points[b], 0.0, visit, grid.commonNode(leafA, leafB));
}

void HoleBridger::fileEdges() {
    // Counted, then placed: one array for all leaves.
    const size_t leaves = grid.leafCount();
    edgeStart.assign(leaves + 1, 0);
    // Edge i runs from point i; most lie in one leaf.
    std::vector<uint32_t> filed, owner;  // leaf and edge, edge by edge
    filed.reserve(points.size() + points.size() / 4);
    owner.reserve(filed.capacity());
    for (size_t k = 0; k < holeStart.size(); ++k) {
        const uint32_t start = k == 0 ? 0 : holeStart[k - 1], end = holeStart[k];
        for (uint32_t i = start; i < end; ++i)
            forLeavesOfSegment(i, i + 1 == end ? start : i + 1, [&](size_t leaf) {
                filed.push_back(uint32_t(leaf));
                owner.push_back(i);
            });
    }
    for (uint32_t leaf : filed) ++edgeStart[leaf + 1];
    for (size_t leaf = 0; leaf < leaves; ++leaf) edgeStart[leaf + 1] += edgeStart[leaf];
    leafEdges.resize(filed.size());
    std::vector<uint32_t> fill(edgeStart.begin(), edgeStart.end() - 1);
    for (size_t i = 0; i < filed.size(); ++i) leafEdges[fill[filed[i]]++] = owner[i];
}

void HoleBridger::addCut(uint32_t a, uint32_t b) {
    const uint32_t id = uint32_t(segments.size());
    segments.push_back({points[a], points[b], -1});
    segmentSeen.push_back(0);
    forLeavesOfSegment(a, b, [&](size_t leaf) {
        cutLinks.push_back({id, cutHead[leaf]});
        cutHead[leaf] = uint32_t(cutLinks.size() - 1);
    });
}

template <class Check>
bool HoleBridger::anySegmentOfLeaf(size_t leaf, bool withCuts, Check check) const {
    for (uint32_t i = edgeStart[leaf]; i < edgeStart[leaf + 1]; ++i)
        if (check(leafEdges[i])) return true;
    if (!withCuts) return false;
    for (uint32_t link = cutHead[leaf]; link != UINT32_MAX; link = cutLinks[link].next)
        if (check(cutLinks[link].segment)) return true;
    return false;
}

uint32_t HoleBridger::addNode(uint32_t point) {
    const uint32_t node = uint32_t(next.size());
    next.push_back(0);
    prev.push_back(0);
    origin.push_back(point);
    sameNext.push_back(sameNext[firstNode[point]]);
    sameNext[firstNode[point]] = node;
    return node;
}

UVPoint HoleBridger::anchorOf(uint32_t node) const {
    const UVBox& b = grid.node(node).box;
    if (node == 0)
        return {b.right + (1.0 - kAnchorX) * (b.right - b.left) + 1.0, b.top + kAnchorY * (b.top - b.bottom) + 1.0};
    return {b.left + kAnchorX * (b.right - b.left), b.bottom + kAnchorY * (b.top - b.bottom)};
}

void HoleBridger::crossEdges(const UVPoint& a, const UVPoint& b, uint32_t from, bool& inOuter) {
    ++query;
    grid.forLeavesAlong(a, b, 0.0, [&](size_t leaf) {
        anySegmentOfLeaf(leaf, false, [&](uint32_t id) {
            const Segment& s = segments[id];
            if (segmentSeen[id] == query) return false;
            segmentSeen[id] = query;
            if (orientationSign(s.a, s.b, a) * orientationSign(s.a, s.b, b) < 0 &&
                orientationSign(a, b, s.a) * orientationSign(a, b, s.b) < 0) {
                if (s.loop == 0) {
                    inOuter = !inOuter;
                } else {
                    const uint32_t k = uint32_t(s.loop - 1);
                    if (!holeTouched[k]) touchedHoles.push_back(k);
                    holeTouched[k] = 1;
                    holeParity[k] ^= 1;
                }
            }
            return false;
        });
    }, from);
}

bool HoleBridger::loadAnchor(uint32_t node) {
    touchedHoles.clear();
    const Anchor& anchor = anchors[node];
    for (uint32_t i = 0; i < anchor.holeCount; ++i) {
        const uint32_t k = anchorHoles[anchor.firstHole + i];
        touchedHoles.push_back(k);
        holeTouched[k] = holeParity[k] = 1;
    }
    return anchor.inOuter;
}

void HoleBridger::settleAnchor(uint32_t node) {
    anchorPath.clear();
    for (uint32_t n = node; !anchors[n].settled; n = grid.node(n).parent) anchorPath.push_back(n);
    // Down from the lowest settled node, each anchor from its parent's.
    for (size_t i = anchorPath.size(); i-- > 0;) {
        const uint32_t n = anchorPath[i], parent = grid.node(n).parent;
        bool inOuter = loadAnchor(parent);
        crossEdges(anchorOf(parent), anchorOf(n), parent, inOuter);
        const uint32_t firstHole = uint32_t(anchorHoles.size());
        for (uint32_t k : touchedHoles) {
            if (holeParity[k]) anchorHoles.push_back(k);
            holeParity[k] = holeTouched[k] = 0;
        }
        anchors[n] = {firstHole, uint32_t(anchorHoles.size()) - firstHole, true, inOuter};
    }
}

bool HoleBridger::middleIsInside(const UVPoint& p) {
    if (!isFinitePoint(p)) return false;
    bool onOuter = false, onHole = false;
    // Points on an edge or a vertex: only edges passing near p can hold it.
    grid.forLeavesAlong(p, p, kSegmentReach, [&](size_t leaf) {
        anySegmentOfLeaf(leaf, false, [&](uint32_t id) {
            const Segment& s = segments[id];
            if (pointsCoincide(p, s.a) || pointsCoincide(p, s.b) || isStrictlyInsideSegment(s.a, s.b, p))
                (s.loop == 0 ? onOuter : onHole) = true;
            return false;
        });
    }, grid.nodeAround(p, p, kSegmentReach));
    if (onHole) return false;
    const uint32_t node = grid.leafNode(grid.leafAt(p));
    settleAnchor(node);
    bool inOuter = loadAnchor(node);
    crossEdges(anchorOf(node), p, node, inOuter);
    bool inHole = false;
    for (uint32_t k : touchedHoles) {
        inHole = inHole || holeParity[k];
        holeParity[k] = holeTouched[k] = 0;
    }
    return (onOuter || inOuter) && !inHole;
}

bool HoleBridger::cutIsClear(const UVPoint& h, const UVPoint& o) {
    if (pointsCoincide(h, o)) return false;
    ++query;
    const double length = std::sqrt((o.x - h.x) * (o.x - h.x) + (o.y - h.y) * (o.y - h.y));
    const double band = std::min(kSegmentReach, std::min(kTrimEpsilon / length, length)) + kTrimEpsilon;
    const bool blocked = grid.anyLeafAlong(h, o, band, [&](size_t leaf) {
        const bool crossed = anySegmentOfLeaf(leaf, true, [&](uint32_t id) {
            if (segmentSeen[id] == query) return false;
            segmentSeen[id] = query;
            return segmentsCrossProperly(h, o, segments[id].a, segments[id].b);
        });
        if (crossed) return true;
        for (const uint32_t* i = grid.leafPointsBegin(leaf); i != grid.leafPointsEnd(leaf); ++i)
            if (isStrictlyInsideSegment(h, o, points[*i])) return true;
        return false;
    }, grid.nodeAround(h, o, band));
    return !blocked && middleIsInside({(h.x + o.x) * 0.5, (h.y + o.y) * 0.5});
}

bool HoleBridger::tryCut(size_t hole, uint32_t h, uint32_t o) {
    // The full test would turn these down too, after walking the tree: a cut through either of
    // h's neighbours along its hole, and one that leaves h into the hole itself, which hides
    // everything behind it (as the hole below hides the one under it in a column of holes).
    const uint32_t start = holeStart[hole], end = holeStart[hole + 1];
    const uint32_t before = h == start ? end - 1 : h - 1, after = h + 1 == end ? start : h + 1;
    if (isStrictlyInsideSegment(points[h], points[o], points[before]) ||
        isStrictlyInsideSegment(points[h], points[o], points[after]))
        return false;
    // The hole's inside lies right of its edges only while it runs clockwise.
    if (holeRunsClockwise(hole) && entersCorner(points[before], points[h], points[after], points[o])) return false;
    return cutIsClear(points[h], points[o]);
}

bool HoleBridger::holeRunsClockwise(size_t hole) {
    if (holeTurn[hole] == kTurnUnknown) {
        const UVLoop loop(points.begin() + holeStart[hole], points.begin() + holeStart[hole + 1]);
        holeTurn[hole] = doubledSignedArea(loop) < 0 ? kClockwise : kCounterClockwise;
    }
    return holeTurn[hole] == kClockwise;
}

uint32_t HoleBridger::nodeFacing(uint32_t o, const UVPoint& h) const {
    for (uint32_t node = firstNode[o]; node != UINT32_MAX; node = sameNext[node])
        if (entersCorner(points[origin[prev[node]]], points[o], points[origin[next[node]]], h)) return node;
    return firstNode[o];
}

void HoleBridger::join(size_t hole, uint32_t h, uint32_t o) {
    const uint32_t start = holeStart[hole], end = holeStart[hole + 1];
    // o, h, the hole backwards round to h again, o again, then on as before.
    const uint32_t after = next[o];
    const uint32_t hAgain = addNode(h), oAgain = addNode(origin[o]);
    for (uint32_t i = start; i < end; ++i) {
        const uint32_t before = i == start ? end - 1 : i - 1;
        next[i] = before;
        prev[before] = i;
    }
    const uint32_t hNext = h + 1 == end ? start : h + 1;  // its turn comes last
    next[hNext] = hAgain;
    prev[hAgain] = hNext;
    next[o] = h;
    prev[h] = o;
    next[hAgain] = oAgain;
    prev[oAgain] = hAgain;
    next[oAgain] = after;
    prev[after] = oAgain;
    for (uint32_t i = start; i < end; ++i) addCandidate(i);
    addCut(h, origin[o]);
}

bool HoleBridger::bridge(size_t hole) {
    // The points in x order (of equal x, the first among them first), drawn one by one from a
    // heap; most holes need only the first, which is found without building one.
    const uint32_t start = holeStart[hole], end = holeStart[hole + 1];
    auto later = [&](uint32_t a, uint32_t b) {
        return points[a].x < points[b].x || (points[a].x == points[b].x && a > b);
    };
    uint32_t first = start;
    for (uint32_t i = start + 1; i < end; ++i)
        if (later(first, i)) first = i;
    auto pointAt = [&](size_t k) {
        if (k == 0) return first;
        if (k == 1) {
            holeOrder.clear();
            for (uint32_t i = start; i < end; ++i)
                if (i != first) holeOrder.push_back(i);
            std::make_heap(holeOrder.begin(), holeOrder.end(), later);
        }
        std::pop_heap(holeOrder.begin(), holeOrder.end() - (k - 1), later);
        return *(holeOrder.end() - k);
    };
    // Each point's candidates nearest first (ties to the first among the points), the tree's
    // nodes in the same queue by their distance, before the candidates at that distance.
    size_t blocked = 0;
    for (size_t k = 0; k < size_t(end - start); ++k) {
        const uint32_t h = pointAt(k);
        const UVPoint& from = points[h];
        pending.clear();
        auto push = [&](const Step& step) {
            pending.push_back(step);
            std::push_heap(pending.begin(), pending.end(), std::greater<Step>());
        };
        if (grid.node(0).marked) push({squaredDistance(grid.node(0).box, from), kNodeStep, 0, 0, 0});
        while (!pending.empty()) {
            std::pop_heap(pending.begin(), pending.end(), std::greater<Step>());
            const Step step = pending.back();
            pending.pop_back();
            if (step.kind == kNodeStep) {
                const PointQuadtree::Node& n = grid.node(step.a);
                if (n.child == 0) {
                    forCandidatesOfLeaf(n.leaf, [&](uint32_t o) { push({squaredDistance(points[o], from), kCutStep, 0, o, 0}); });
                } else {
                    for (uint32_t c = n.child; c < n.child + 4; ++c)
                        if (grid.node(c).marked) push({squaredDistance(grid.node(c).box, from), kNodeStep, c, 0, 0});
                }
                continue;
            }
            if (!tryCut(hole, h, step.b)) {
                if (++blocked > kBlockedBudget) return bridgeByShortestCut(hole);
                continue;
            }
            join(hole, h, nodeFacing(step.b, from));
            return true;
        }
    }
    return false;
}

bool HoleBridger::bridgeByShortestCut(size_t hole) {
    // Rank of each hole point in x order, for ties of length.
    const uint32_t start = holeStart[hole], end = holeStart[hole + 1];
    holeOrder.clear();
    for (uint32_t i = start; i < end; ++i) holeOrder.push_back(i);
    std::stable_sort(holeOrder.begin(), holeOrder.end(), [&](uint32_t a, uint32_t b) { return points[a].x > points[b].x; });
    if (rank.empty()) rank.assign(points.size(), 0);
    for (uint32_t i = 0; i < holeOrder.size(); ++i) rank[holeOrder[i]] = i;
    // The hole's points by leaf: each leaf's group walks the tree from its box.
    sources = holeOrder;
    std::sort(sources.begin(), sources.end(), [&](uint32_t a, uint32_t b) {
        const size_t ca = grid.leafOfPoint(a), cb = grid.leafOfPoint(b);
        return ca != cb ? ca < cb : rank[a] < rank[b];
    });
    groups.clear();
    groupBoxes.clear();
    for (uint32_t i = 0; i < sources.size(); ++i) {
        const UVPoint& p = points[sources[i]];
        if (i == 0 || grid.leafOfPoint(sources[i]) != grid.leafOfPoint(sources[i - 1])) {
            groups.push_back(i);
            groupBoxes.push_back({p.x, p.x, p.y, p.y});
        }
        UVBox& box = groupBoxes.back();
        box = {std::min(box.left, p.x), std::max(box.right, p.x), std::min(box.bottom, p.y), std::max(box.top, p.y)};
    }
    groups.push_back(uint32_t(sources.size()));
    // The point of group g nearest to candidate o after the one at squared distance
    // afterDistance and rank afterRank, by squared distance then rank; UINT32_MAX when none is
    // left.
    auto nextOfGroup = [&](uint32_t g, uint32_t o, double afterDistance, uint32_t afterRank, double& distance) {
        uint32_t best = UINT32_MAX;
        for (uint32_t i = groups[g]; i < groups[g + 1]; ++i) {
            const uint32_t h = sources[i];
            const double d = squaredDistance(points[h], points[o]);
            if (d < afterDistance || (d == afterDistance && rank[h] <= afterRank)) continue;
            if (best == UINT32_MAX || d < distance || (d == distance && rank[h] < rank[best])) {
                best = h;
                distance = d;
            }
        }
        return best;
    };
    auto push = [&](const Step& step) {
        pending.push_back(step);
        std::push_heap(pending.begin(), pending.end(), std::greater<Step>());
    };
    pending.clear();
    if (grid.node(0).marked)
        for (uint32_t g = 0; g + 1 < groups.size(); ++g)
            push({squaredDistance(grid.node(0).box, groupBoxes[g]), kNodeStep, 0, 0, g});
    while (!pending.empty()) {
        std::pop_heap(pending.begin(), pending.end(), std::greater<Step>());
        const Step step = pending.back();
        pending.pop_back();
        const uint32_t g = step.group;
        if (step.kind == kNodeStep) {
            const PointQuadtree::Node& n = grid.node(step.a);
            if (n.child == 0) {
                // Every candidate of the leaf, with its nearest point of the group.
                forCandidatesOfLeaf(n.leaf, [&](uint32_t o) {
                    double d = 0.0;
                    const uint32_t h = nextOfGroup(g, o, -1.0, 0, d);
                    push({d, kCutStep, rank[h], o, g});
                });
            } else {
                for (uint32_t c = n.child; c < n.child + 4; ++c)
                    if (grid.node(c).marked) push({squaredDistance(grid.node(c).box, groupBoxes[g]), kNodeStep, c, 0, g});
            }
            continue;
        }
        const uint32_t o = step.b, h = holeOrder[step.a];
        if (tryCut(hole, h, o)) {
            join(hole, h, nodeFacing(o, points[h]));
            return true;
        }
        double d = 0.0;
        const uint32_t after = nextOfGroup(g, o, step.distance, step.a, d);
        if (after != UINT32_MAX) push({d, kCutStep, rank[after], o, g});
    }
    return false;
}

UVLoop HoleBridger::run() {
    const size_t holeCount = holeStart.size() - 1;
    std::vector<size_t> order;
    std::vector<double> rightmost(holeCount);
    for (size_t k = 0; k < holeCount; ++k) {
        if (holeStart[k] == holeStart[k + 1]) continue;
        order.push_back(k);
        double x = points[holeStart[k]].x;
        for (uint32_t i = holeStart[k]; i < holeStart[k + 1]; ++i) x = std::max(x, points[i].x);
        rightmost[k] = x;
    }
    // Rightmost holes first, so later cuts see the earlier ones as part of the boundary.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rightmost[a] > rightmost[b]; });
    for (size_t k : order) bridge(k);
    UVLoop loop;
    loop.reserve(next.size());
    uint32_t node = 0;
    // Every node joins the ring at most once, so a walk longer than the nodes has lost its way.
    for (size_t steps = 0; steps < next.size(); ++steps) {
        loop.push_back(points[origin[node]]);
        node = next[node];
        if (node == 0) break;
    }
    return loop;
}

}  // namespace

UVLoop bridgeHoles(const UVLoop& outer, const std::vector<const UVLoop*>& holes) {
    if (outer.empty()) return outer;
    return HoleBridger(outer, holes).run();
}

}  // namespace QUtils
