#include "geometry/nurbs/trims/LoopDifference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "geometry/nurbs/trims/EarClipping.h"
#include "geometry/nurbs/trims/HoleBridging.h"
#include "geometry/nurbs/trims/LoopGeometry.h"

namespace QUtils {

namespace {

UVBox edgeBox(const UVPoint& a, const UVPoint& b) {
    return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

// Whether things in the two boxes may cross, touch or coincide by the trim predicates: the boxes
// meet once widened by the farthest a point can lie off an edge it counts as on.
bool withinReach(const UVBox& a, const UVBox& b) { return boxesMeet(a, b, kSegmentReach + kTrimEpsilon); }

// A loop's edges in runs of kEdgesPerRun with the box of each run. A run's box holds the boxes of
// its edges, so one out of reach of a box puts all of them out of reach: a scan for the edges
// near a hole passes most runs in one test, and a piece holding many holes is scanned for each.
class EdgeRunBoxes {
public:
    // Made for the loop as it stands; the calls below take that same loop.
    explicit EdgeRunBoxes(const UVLoop& loop) {
        const size_t n = loop.size();
        runs.reserve(n / kEdgesPerRun + 1);
        for (size_t first = 0; first < n; first += kEdgesPerRun) {
            UVBox box{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
            for (size_t i = first; i < std::min(first + kEdgesPerRun, n); ++i) box = joined(box, edgeAt(loop, i));
            runs.push_back(box);
        }
    }

    // Whether the box of some edge of the loop comes within reach of the box.
    bool edgeWithinReach(const UVLoop& loop, const UVBox& box) const {
        const size_t n = loop.size();
        for (size_t r = 0; r < runs.size(); ++r) {
            if (!withinReach(runs[r], box)) continue;
            for (size_t i = r * kEdgesPerRun; i < std::min((r + 1) * kEdgesPerRun, n); ++i)
                if (withinReach(edgeAt(loop, i), box)) return true;
        }
        return false;
    }

    // isPointInLoop(loop, p) for a point p out of reach of every edge box, so that p lies on no
    // edge and on no point: only the crossings of the ray count, and a run whose box lies off
    // the ray's line has none.
    bool holdsDistantPoint(const UVLoop& loop, const UVPoint& p) const {
        const size_t n = loop.size();
        const UVPoint far = loopRayEnd(p);
        int crossings = 0;
        for (size_t r = 0; r < runs.size(); ++r) {
            if (boxOffRayLine(runs[r], p, far)) continue;
            for (size_t i = r * kEdgesPerRun; i < std::min((r + 1) * kEdgesPerRun, n); ++i) {
                const UVPoint &a = loop[i], &b = loop[nextIndex(i, n)];
                if (edgeCrossesRay(a, b, orientationSign(a, b, p), p, far)) ++crossings;
            }
        }
        return crossings % 2 == 1;
    }

    // far[i]: whether the box of edge i stays out of reach of the box. A run out of reach as a
    // whole puts each of its edges out of reach without a test of its own.
    void markFarEdges(const UVLoop& loop, const UVBox& box, std::vector<int32_t>& far) const {
        const size_t n = loop.size();
        far.assign(n, 1);
        for (size_t r = 0; r < runs.size(); ++r) {
            if (!withinReach(runs[r], box)) continue;
            for (size_t i = r * kEdgesPerRun; i < std::min((r + 1) * kEdgesPerRun, n); ++i)
                far[i] = !withinReach(box, edgeAt(loop, i));
        }
    }

private:
    static constexpr size_t kEdgesPerRun = 16;

    static UVBox edgeAt(const UVLoop& loop, size_t i) { return edgeBox(loop[i], loop[nextIndex(i, loop.size())]); }
    static UVBox joined(const UVBox& a, const UVBox& b) {
        return {std::min(a.left, b.left), std::max(a.right, b.right), std::min(a.bottom, b.bottom),
                std::max(a.top, b.top)};
    }

    std::vector<UVBox> runs;
};

class LoopDifference {
public:
    // runsA: the run boxes of loop A.
    LoopDifference(const UVLoop& a, const EdgeRunBoxes& runsA, const UVLoop& b)
        : nA(static_cast<int32_t>(a.size())),
          mostVertices(a.size() + b.size() + a.size() * b.size()) {
        const int32_t nB = static_cast<int32_t>(b.size());
        // Room for the crossings of a loop that notches the other, most often two, so that
        // adding them does not move the graph.
        graph.reserve(static_cast<size_t>(nA + nB) + kCrossingRoom);
        graph.resize(static_cast<size_t>(nA + nB));
        for (int32_t i = 0; i < nA; ++i) {
            graph[i].point = a[i];
            graph[i].prevA = i == 0 ? nA - 1 : i - 1;
            graph[i].nextA = i == nA - 1 ? 0 : i + 1;
        }
        for (int32_t i = 0; i < nB; ++i) {
            LoopGraphVertex& v = graph[nA + i];
            v.point = b[i];
            v.prevB = nA + (i == 0 ? nB - 1 : i - 1);
            v.nextB = nA + (i == nB - 1 ? 0 : i + 1);
        }
        findFarRuns(a, runsA, b);
    }

    int32_t run(const UVLoop& a, const UVLoop& b, UVLoopList& out);

private:
    const UVPoint& P(int32_t i) const { return graph[i].point; }
    LoopGraphVertex& V(int32_t i) { return graph[i]; }
    void findFarRuns(const UVLoop& a, const EdgeRunBoxes& runsA, const UVLoop& b);
    int32_t farRunAt(int32_t p, int32_t q) const;
    void insertCrossings();
    bool testPiece(int32_t a, int32_t b);
    void walkContours(UVLoopList& out);

    static constexpr size_t kCrossingRoom = 8;

    const int32_t nA;
    // Two edges cross at most once, so the loops' graph holds at most their points and one
    // crossing a pair of their edges. More, and round-off has lost the crossings' way (each new
    // crossing point again off the line it was found on, as at coordinates too large for the
    // predicates' tolerance): the insertion stops there, and A is kept as it is.
    const size_t mostVertices;
    bool lost = false;
    LoopGraph graph;
    std::vector<std::pair<int32_t, int32_t>> edgeStack;
    bool crossed = false, touched = false;
    int32_t scanStart = 0;
    // farRun[i]: how many of A's own edges from point i on lie out of reach of B's box. No piece
    // of B leaves that box, so the walk passes such edges untouched and can pass them at once.
    UVBox boxB;
    std::vector<int32_t> farRun;
    bool farRunsHold = true;  // false once a crossing point falls outside B's box by round-off
};

void LoopDifference::findFarRuns(const UVLoop& a, const EdgeRunBoxes& runsA, const UVLoop& b) {
    boxB = boxOfLoop(b);
    runsA.markFarEdges(a, boxB, farRun);  // 1 for a far edge, which its count below keeps above 0
    // Backwards, starting from the far edges at A's start, so that runs over it are counted in
    // full (at most nA).
    int32_t run = 0;
    while (run < nA && farRun[run] > 0) ++run;
    for (int32_t i = nA - 1; i >= 0; --i) {
        run = farRun[i] > 0 ? std::min(run + 1, nA) : 0;
        farRun[i] = run;
    }
}

// The run of far edges from p when p's edge to q is still A's own.
int32_t LoopDifference::farRunAt(int32_t p, int32_t q) const {
    if (!farRunsHold || p >= nA || q != (p + 1 == nA ? 0 : p + 1)) return 0;
    return farRun[p];
}

// Walks A from the scan start until the piece a-b of a B edge crosses an A edge properly,
// joining touching and shared vertices on the way. False when it crosses nothing.
bool LoopDifference::testPiece(int32_t a, int32_t b) {
    int32_t p = scanStart, q = V(p).nextA;
    // An A edge whose box stays out of reach of the piece's neither crosses it nor holds or
    // meets one of its ends: the walk only passes it.
    const UVBox piece = edgeBox(P(a), P(b));
    // Each step moves on along A, so a walk longer than the graph has lost its way.
    for (size_t steps = 0;; ++steps) {
        if (const int32_t run = farRunAt(p, q)) {
            // The run's points keep A's own links: no far edge is ever changed.
            // Both below nA, as is run at most: each sum wraps round at most once.
            const int32_t behind = scanStart - p + nA - 1;
            if (scanStart < nA && (behind >= nA ? behind - nA : behind) < run) return false;
            steps += static_cast<size_t>(run - 1);  // one more as the loop goes round
            p = p + run >= nA ? p + run - nA : p + run;
            q = V(p).nextA;
            if (steps > graph.size() || q < 0) return false;
            continue;
        }
        const bool near = withinReach(piece, edgeBox(P(p), P(q)));
        if (near && segmentsCrossProperly(P(a), P(b), P(p), P(q))) break;
        if (steps > graph.size()) return false;
        if (near) {
            if (isStrictlyInsideSegment(P(p), P(q), P(b))) {
                // B's vertex b on A's edge p-q: B passes through when a and b's successor lie apart.
                if (orientationSign(P(p), P(q), P(a)) != orientationSign(P(p), P(q), P(V(b).nextB))) {
                    touched = true;
                    V(b).nextA = q;
                    V(b).prevA = p;
                    V(p).nextA = b;
                    V(q).prevA = b;
                }
            } else if (isStrictlyInsideSegment(P(a), P(b), P(q))) {
                if (orientationSign(P(a), P(b), P(p)) != orientationSign(P(a), P(b), P(V(q).nextA))) {
                    touched = true;
                    farRunsHold = farRunsHold && boxB.holds(P(q));  // q may now end a piece of B
                    V(q).nextB = b;
                    V(q).prevB = a;
                    V(a).nextB = q;
                    V(b).prevB = q;
                }
            } else if (pointsCoincide(P(b), P(q)) && !V(b).isSharedVertex() && !V(q).isSharedVertex() &&
                       crossesAtSharedVertex(P(b), P(a), P(V(b).nextB), P(p), P(V(q).nextA))) {
                // b takes q's place in loop A.
                touched = true;
                if (q == scanStart) scanStart = p;
                const int32_t r = V(q).nextA;
                V(p).nextA = b;
                V(r).prevA = b;
                V(b).prevA = p;
                V(b).nextA = r;
                V(q).nextA = V(q).prevA = -1;
                q = b;
            }
        }
        p = q;
        q = V(p).nextA;
        if (p == scanStart || q < 0) return false;
    }
    if (graph.size() >= mostVertices) {
        lost = true;
        return false;
    }
    crossed = true;
    const int32_t k = static_cast<int32_t>(graph.size());
    LoopGraphVertex vertex;
    vertex.prevA = p;
    vertex.nextA = q;
    vertex.prevB = a;
    vertex.nextB = b;
    vertex.point = P(a);
    intersectLines(P(a), P(b), P(p), P(q), vertex.point);
    farRunsHold = farRunsHold && boxB.holds(vertex.point);
    graph.push_back(vertex);
    V(p).nextA = k;
    V(q).prevA = k;
    V(a).nextB = k;
    V(b).prevB = k;
    edgeStack.emplace_back(a, k);
    edgeStack.emplace_back(k, b);  // tested next
    return true;
}

void LoopDifference::insertCrossings() {
    int32_t c = nA, d = V(c).nextB;
    do {
        edgeStack.emplace_back(c, d);
        while (!edgeStack.empty() && !lost) {
            const std::pair<int32_t, int32_t> piece = edgeStack.back();
            edgeStack.pop_back();
            testPiece(piece.first, piece.second);
        }
        if (lost) return;
        // Read after the insertions: vertices put between c and d are no edge starts.
        c = d;
        d = V(c).nextB;
    } while (c != nA);
}

// A forwards and B backwards trace A minus B clockwise; only vertices on A start a contour.
void LoopDifference::walkContours(UVLoopList& out) {
    std::vector<int32_t> visited(graph.size(), 0);
    const size_t maxSteps = 2 * graph.size();
    bool firstContour = true;
    for (size_t i = 0; i < graph.size(); ++i) {
        if (graph[i].nextA == -1 || visited[i]) continue;
        // Most often the first contour takes in most of the graph: room for all of it at once.
        // Not for the others, of which there may be many.
        UVLoop contour;
        if (firstContour) contour.reserve(graph.size());
        firstContour = false;
        bool onA = true;
        double area = 0.0;
        int32_t j = static_cast<int32_t>(i);
        bool closed = false;
        for (size_t steps = 0; steps < maxSteps; ++steps) {
            contour.push_back(P(j));
            int32_t k;
            if (onA) {
                visited[j] = 1;
                k = V(j).nextA;
            } else {
                k = V(j).prevB;
            }
            if (k < 0) break;
            area += (P(k).x + P(j).x) * (P(k).y - P(j).y);
            j = k;
            if (V(j).isSharedVertex()) onA = !onA;
            if (j == static_cast<int32_t>(i)) {
                closed = true;
                break;
            }
        }
        if (closed && differenceKeepsLoop(area)) out.push_back(std::move(contour));
    }
}

int32_t LoopDifference::run(const UVLoop& a, const UVLoop& b, UVLoopList& out) {
    insertCrossings();
    if (lost) {
        out.push_back(a);
        return kLoopsApart;
    }
    if (crossed || touched) {
        walkContours(out);
        return kLoopsMet;
    }
    // With the edges' middles, so that a loop whose corners all lie on the other's boundary
    // is not taken to be inside it while its sides run outside.
    auto allInside = [](const UVLoop& points, const UVLoop& loop) {
        for (size_t i = 0; i < points.size(); ++i) {
            const UVPoint& p = points[i];
            const UVPoint& q = points[(i + 1) % points.size()];
            if (!isPointInLoop(loop, p) || !isPointInLoop(loop, {(p.x + q.x) * 0.5, (p.y + q.y) * 0.5})) return false;
        }
        return true;
    };
    if (allInside(a, b)) return kAInsideB;
    if (allInside(b, a)) return kBInsideA;
    out.push_back(a);
    return kLoopsApart;
}


// Clips each lobe of the loop on its own, so that no ear reaches over a point where the loop
// touches itself. Every point stays where the loops put it: the cells across share the points on
// their sides, and a point a float step off a cell line bounds a strip of surface as real as any.
void emitLobes(const UVLoop& loop, TriCallback& callback, EarClipWorkspace& workspace) {
    // Most cells' loops touch themselves nowhere.
    if (isOwnOnlyLobe(loop)) return triangulateLoop(loop, callback, workspace);
    UVLoopList lobes;
    splitAtTouchingPoints(loop, lobes);
    for (const UVLoop& lobe : lobes) triangulateLoop(lobe, callback, workspace);
}

void emitLoop(UVLoop& loop, TriCallback& callback, const AxisSortedPoints& sidePoints) {
    // Cells are triangulated on many threads at once: each thread clips in storage of its own,
    // which grows to its largest loop and is then reused cell after cell.
    thread_local EarClipWorkspace workspace;
    removeRepeatedPoints(loop);
    // The cell's own loop stays as it is.
    emitLobes(sidePoints.byX.empty() ? loop : withPointsOnAxisEdges(loop, sidePoints), callback, workspace);
}

// The difference of loops that cannot meet, found without their graph: when no edge of A comes
// within reach of B's box, no crossing or touching point can join them, so B is a hole inside A
// or apart from it (A cannot lie inside B: its edges would lie in B's box). kLoopsMet when the
// loops come near enough to need the graph.
int32_t subtractDistantLoop(const UVLoop& a, const EdgeRunBoxes& runsA, const UVLoop& b, UVLoopList& out) {
    if (runsA.edgeWithinReach(a, boxOfLoop(b))) return kLoopsMet;
    if (runsA.holdsDistantPoint(a, b.front())) return kBInsideA;
    out.push_back(a);
    return kLoopsApart;
}

// The bits of the loop's coordinates, mixed: loops of the same points in the same order get the
// same value.
uint64_t hashOfPoints(const UVLoop& loop) {
    static_assert(sizeof(UVPoint) == 2 * sizeof(uint64_t), "a point is its two coordinates");
    uint64_t hash = 14695981039346656037ull;
    for (const UVPoint& p : loop) {
        uint64_t bits[2];
        std::memcpy(bits, &p, sizeof bits);
        hash = (hash ^ bits[0]) * 1099511628211ull;
        hash = (hash ^ bits[1]) * 1099511628211ull;
    }
    return hash;
}

bool samePoints(const UVLoop& a, const UVLoop& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const UVPoint& p, const UVPoint& q) { return p.x == q.x && p.y == q.y; });
}

// A hole that repeats an earlier one point for point (a trim curve listed twice) takes nothing
// more away; kept, each of its points would lie on one of the other's, and joining it would try
// every cut between the two for one that passes through none. Only the first is kept.
void dropRepeatedHoles(UVLoopList& holes) {
    if (holes.size() < 2) return;
    // By the hash of their points, then by place: a repeat follows its first among those of its
    // hash. Most cells' holes differ in hash, and are left at that.
    std::vector<std::pair<uint64_t, size_t>> byHash(holes.size());
    for (size_t k = 0; k < holes.size(); ++k) byHash[k] = {hashOfPoints(holes[k]), k};
    std::sort(byHash.begin(), byHash.end());
    auto sameHash = [](const auto& p, const auto& q) { return p.first == q.first; };
    if (std::adjacent_find(byHash.begin(), byHash.end(), sameHash) == byHash.end()) return;
    std::vector<char> repeat(holes.size(), 0);
    for (size_t i = 1; i < byHash.size(); ++i)
        for (size_t j = i; j-- > 0 && byHash[j].first == byHash[i].first;)
            if (!repeat[byHash[j].second] && samePoints(holes[byHash[j].second], holes[byHash[i].second])) {
                repeat[byHash[i].second] = 1;
                break;
            }
    size_t count = 0;
    for (size_t k = 0; k < holes.size(); ++k)
        if (!repeat[k]) {
            if (count != k) holes[count] = std::move(holes[k]);
            ++count;
        }
    holes.resize(count);
}

// An outer piece and the holes found wholly inside it so far, with the run boxes of its outer
// loop once a hole has been tried against it (the outer loop no longer changes then).
struct HoledPiece {
    UVLoop outer;
    std::vector<const UVLoop*> holes;
    std::optional<EdgeRunBoxes> outerRuns;
};

// subtractLoop with A's run boxes made by the caller, who may reuse them for many loops B.
int32_t subtractLoop(const UVLoop& a, const EdgeRunBoxes& runsA, const UVLoop& b, UVLoopList& out) {
    if (a.empty()) return kAInsideB;
    if (b.empty()) {
        out.push_back(a);
        return kLoopsApart;
    }
    const int32_t apart = subtractDistantLoop(a, runsA, b, out);
    return apart != kLoopsMet ? apart : LoopDifference(a, runsA, b).run(a, b, out);
}

}  // namespace

int32_t subtractLoop(const UVLoop& a, const UVLoop& b, UVLoopList& out) {
    return subtractLoop(a, EdgeRunBoxes(a), b, out);
}

bool differenceKeepsLoop(double doubledArea) { return doubledArea < -kTrimEpsilon; }

void triangulateCrossedCell(DomainCell& cell, TriCallback& callback, const UVLoop& points) {
    const AxisSortedPoints sidePoints(points);
    for (CellTrimRegion& region : cell.trimRegions) {
        // A repeated point is an edge of no length, which the boundary graph cannot place.
        for (UVLoop& loop : region.outerLoops) removeRepeatedPointsAround(loop);
        for (UVLoop& loop : region.innerLoops) removeRepeatedPointsAround(loop);
        // Nor can it place a spur, whose way back lies on its way out. The cell's own loops keep
        // theirs: its neighbours take their side points from them.
        UVLoopList holes = region.innerLoops;
        for (UVLoop& hole : holes) removeSpurs(hole);
        dropRepeatedHoles(holes);
        if (region.innerLoops.empty()) {
            for (UVLoop& loop : region.outerLoops) emitLoop(loop, callback, sidePoints);
            continue;
        }
        std::vector<HoledPiece> pieces;
        for (const UVLoop& loop : region.outerLoops) {
            pieces.push_back({loop, {}, std::nullopt});
            removeSpurs(pieces.back().outer);
        }
        std::vector<UVBox> holeBoxes;  // by hole, for the notches below
        for (const UVLoop& hole : holes) holeBoxes.push_back(boxOfLoop(hole));
        for (size_t k = 0; k < holes.size(); ++k) {
            const UVLoop& hole = holes[k];
            std::vector<HoledPiece> next;
            for (HoledPiece& piece : pieces) {
                if (!piece.outerRuns) piece.outerRuns.emplace(piece.outer);
                UVLoopList parts;
                const int32_t code = subtractLoop(piece.outer, *piece.outerRuns, hole, parts);
                if (code == kBInsideA) {
                    piece.holes.push_back(&hole);
                    next.push_back(std::move(piece));
                    continue;
                }
                if (code == kLoopsApart) {
                    next.push_back(std::move(piece));
                    continue;
                }
                // Holes found earlier go with the part that holds them. Where the hole only
                // notched the piece, those away from it stay inside what is left.
                for (UVLoop& part : parts) {
                    HoledPiece holed{std::move(part), {}, std::nullopt};
                    for (const UVLoop* earlier : piece.holes)
                        if ((parts.size() == 1 &&
                             !withinReach(holeBoxes[static_cast<size_t>(earlier - holes.data())], holeBoxes[k])) ||
                            isPointInLoop(holed.outer, earlier->front()))
                            holed.holes.push_back(earlier);
                    next.push_back(std::move(holed));
                }
            }
            pieces.swap(next);
        }
        for (HoledPiece& piece : pieces) {
            UVLoop loop = piece.holes.empty() ? std::move(piece.outer) : bridgeHoles(piece.outer, piece.holes);
            emitLoop(loop, callback, sidePoints);
        }
    }
}

}  // namespace QUtils
