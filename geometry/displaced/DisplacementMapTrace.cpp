// Rays through the height field of a 2D displaced face: shell crossings, height levels, tiles,
// the min/max tree walk and the cell triangles; and the normals of a hit.
#include <algorithm>
#include <cmath>

#include "geometry/displaced/DisplacedTri2d.h"
#include "geometry/displaced/Double3.h"
#include "qutils/RayRecord.h"

namespace QUtils {

namespace {

// The slack reaches a little past both ends of an edge, so that rounding does not lose a ray
// through a shared corner between two faces of the shell.
constexpr double kEdgeSlack = 1e-6;
constexpr double kEdgeEnd = 1.0000009536743164;  // 1 + 2^-20
// Tile boundaries crossed by one segment at most (huge UVs must not make the walk unbounded).
constexpr int kMaxTileCuts = 4096;
// Pending far halves of the tree walk: one per level at most.
constexpr int kWalkStack = 64;

// A point where the ray crosses the shell (or a height level): face weights of corners 1
// and 2, height and ray distance.
struct Crossing {
    // In multiples of the ray direction. It may be negative: crossings behind the origin are kept,
    // so that a ray starting inside the shell still has an entry.
    double t;
    float w1, w2;
    float h;
};

// A straight piece of the ray in (u, v, h) with its distances.
struct Segment {
    // u and v are in grid cells, so one tile of the map is as wide as its cell count.
    float u0, v0, h0;
    double t0;
    float u1, v1, h1;
    double t1;

    // All values are interpolated with the same fractions, so t stays matched with u, v and h:
    // with t0 = 10 and t1 = 20, part(0.25, 1) starts at t = 12.5.
    Segment part(double a, double b) const {
        Segment s;
        s.u0 = float(u0 + (u1 - u0) * a);
        s.v0 = float(v0 + (v1 - v0) * a);
        s.h0 = float(h0 + (h1 - h0) * a);
        s.t0 = t0 + (t1 - t0) * a;
        s.u1 = float(u0 + (u1 - u0) * b);
        s.v1 = float(v0 + (v1 - v0) * b);
        s.h1 = float(h0 + (h1 - h0) * b);
        s.t1 = t0 + (t1 - t0) * b;
        return s;
    }
};

// The ray relative to its own origin, in double precision.
struct LocalRay {
    Double3 origin;
    Double3 dir;
    double tmin;
};

// Ray against the triangle c (points relative to nothing; the ray's origin is subtracted).
bool rayTriangle(const LocalRay& ray, const Double3 c[3], double& t, double& w1, double& w2) {
    // Solves origin + t dir = c0 + w1 e1 + w2 e2 (Moller-Trumbore). Only a ray parallel to the
    // plane or a degenerate triangle fails; t and the weights come back unbounded, and the callers
    // apply their own limits.
    const Double3 e1 = c[1] - c[0], e2 = c[2] - c[0];
    const Double3 pvec = cross(ray.dir, e2);
    const double det = dot(e1, pvec);
    if (std::fabs(det) < 1e-12) return false;
    const Double3 tvec = ray.origin - c[0];
    w1 = dot(tvec, pvec) / det;
    const Double3 qvec = cross(tvec, e1);
    w2 = dot(ray.dir, qvec) / det;
    t = dot(e2, qvec) / det;
    return true;
}

// The normals keep their stored length, so h counts in multiples of each corner's normal.
void levelCorners(const StaticDisplacedTri2d& f, double h, Double3 c[3]) {
    for (int i = 0; i < 3; ++i) c[i] = toDouble3(f.p[i]) + toDouble3(f.n[i]) * h;
}

// Crossings of the ruled side face over the edge a-b.
int sideCrossings(const StaticDisplacedTri2d& f, const LocalRay& ray, int edge, Crossing* out) {
    const int a = edge, b = (edge + 1) % 3;
    const Double3 A = toDouble3(f.p[a]) - ray.origin, E = toDouble3(f.p[b]) - toDouble3(f.p[a]);
    const Double3 Na = toDouble3(f.n[a]), M = toDouble3(f.n[b]) - toDouble3(f.n[a]);
    const Double3& D = ray.dir;
    // Seen from the ray origin, a point of the side face is (A + E s) + h (Na + M s), with s
    // running along the edge. The ray meets it where that vector is parallel to D, so the triple
    // product of both brackets with D must vanish. That leaves a quadratic in s alone.
    const double c0 = dot(cross(A, Na), D);
    const double c1 = dot(cross(A, M) + cross(E, Na), D);
    const double c2 = dot(cross(E, M), D);
    double roots[2];
    int count = 0;
    // Equal corner normals make M zero and the equation linear; dividing by c2 would then blow up.
    if (std::fabs(c2) < 1e-12) {
        if (std::fabs(c1) >= 1e-6) roots[count++] = -c0 / c1;
    } else {
        const double disc = c1 * c1 - 4.0 * c2 * c0;
        if (disc >= 0.0) {
            const double sq = std::sqrt(disc);
            roots[count++] = (-c1 - sq) / (2.0 * c2);
            roots[count++] = (-c1 + sq) / (2.0 * c2);
        }
    }
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const double s = roots[i];
        if (!(s >= -kEdgeSlack && s <= kEdgeEnd)) continue;
        // With s fixed, the side face shrinks to the line L0 + h L. t and h are the parameters of
        // the closest points of the ray and that line, which meet at a root. Parallel lines have
        // no single answer and are dropped; the negated comparisons drop NaN too.
        const Double3 L0 = A + E * s, L = Na + M * s;
        const Double3 w0 = L0 * -1.0;
        const double da = dot(D, D), db = dot(D, L), dc = dot(L, L), dd = dot(D, w0), de = dot(L, w0);
        const double den = da * dc - db * db;
        if (!(std::fabs(den) > 1e-30)) continue;
        const double t = (db * de - dc * dd) / den;
        const double h = (da * de - db * dd) / den;
        if (!(h >= f.hmin - 1e-6 && h <= f.hmax + 1e-6)) continue;
        Crossing c;
        c.t = t;
        c.h = float(h);
        const float sf = float(s);
        // With s = 0.25, edge 1 (corner 1 to 2) gives w1 = 0.75 and w2 = 0.25; edge 2 (corner 2 to
        // 0) gives w1 = 0 and w2 = 0.75.
        c.w1 = edge == 0 ? sf : edge == 1 ? 1.0f - sf : 0.0f;
        c.w2 = edge == 0 ? 0.0f : edge == 1 ? sf : 1.0f - sf;
        out[kept++] = c;
    }
    return kept;
}

// Where the ray meets the face raised to height h (no bounds on the weights).
bool levelCrossing(const StaticDisplacedTri2d& f, const LocalRay& ray, float h, Crossing& out) {
    Double3 c[3];
    levelCorners(f, h, c);
    // Corners and origin shift by the same amount, so t and the weights are unchanged.
    for (Double3& p : c) p = p - ray.origin;
    LocalRay local = ray;
    local.origin = Double3{0.0, 0.0, 0.0};
    double t, w1, w2;
    if (!rayTriangle(local, c, t, w1, w2)) return false;
    out = Crossing{t, float(w1), float(w2), h};
    return true;
}

// The bottom or top triangle of the shell: a level crossing with weights inside the face.
bool capCrossing(const StaticDisplacedTri2d& f, const LocalRay& ray, float h, Crossing& out) {
    // out is written even when the weights then fail, so it means something only after true.
    if (!levelCrossing(f, ray, h, out)) return false;
    const double w1 = out.w1, w2 = out.w2;
    return w1 >= -kEdgeSlack && w1 <= kEdgeEnd && w2 >= -kEdgeSlack && w1 + w2 <= kEdgeEnd;
}

// Follows the ray between two shell crossings, near part first: tracePiece cuts by height,
// cutTiles by tile, walk descends the tree and testCell tests the triangles. Because of that order
// the first hit ends the search. The map, face and ray are held by reference and must outlive the
// walker.
class Walker {
public:
    Walker(const DisplacementMap2d& map, const StaticDisplacedTri2d& face, const RayRecord& ray, double best)
        : map(map), face(face), ray(ray), best(best), g(map.cells) {}

    bool tracePiece(const Crossing& entry, const Crossing& exit) {
        // Where the corner normals differ, the weights do not change linearly along the ray, and a
        // straight piece in (u, v, h) is an approximation. Extra points at equal height steps
        // tighten it: precision 4 from h = 0 to 1 adds 0.25, 0.5 and 0.75.
        if (map.precision < 2 || std::fabs(exit.h - entry.h) < 1e-6f) return traceSegment(entry, exit);
        Crossing prev = entry;
        for (int k = 1; k < map.precision; ++k) {
            const float h = entry.h + (exit.h - entry.h) * float(k) / float(map.precision);
            Crossing cur;
            // A level without a crossing is left out; prev stays, so the next piece covers the
            // gap.
            if (!levelCrossingAt(h, cur)) continue;
            if (traceSegment(prev, cur)) return true;
            prev = cur;
        }
        return traceSegment(prev, exit);
    }

    // Filled only when tracePiece has returned true.
    MapCellHit hit;

private:
    bool levelCrossingAt(float h, Crossing& out) const {
        LocalRay r{Double3{ray.origin.x, ray.origin.y, ray.origin.z}, Double3{ray.dir.x, ray.dir.y, ray.dir.z},
                   ray.tmin};
        return levelCrossing(face, r, h, out);
    }

    void uvOf(const Crossing& c, float& u, float& v) const {
        u = face.u[0] + c.w1 * (face.u[1] - face.u[0]) + c.w2 * (face.u[2] - face.u[0]);
        v = face.v[0] + c.w1 * (face.v[1] - face.v[0]) + c.w2 * (face.v[2] - face.v[0]);
    }

    bool traceSegment(const Crossing& a, const Crossing& b) {
        Segment s;
        uvOf(a, s.u0, s.v0);
        uvOf(b, s.u1, s.v1);
        s.h0 = a.h;
        s.h1 = b.h;
        s.t0 = a.t;
        s.t1 = b.t;
        return cutTiles(s, 0, 0, 0);
    }

    // Tiles the segment [a, b] on one axis passes, as the tile just after a and just before b.
    static void tileSpan(double a, double b, double g, double& ta, double& tb) {
        // A start on a boundary belongs to the tile ahead. With g = 256, going from 100 to 600
        // gives tiles 0 and 2, and from 600 to 100 gives 2 and 0; a start at 256 is in tile 1
        // going up and in tile 0 going down.
        if (b >= a) {
            ta = std::floor(a / g);
            tb = std::ceil(b / g) - 1.0;
            if (tb < ta) tb = ta;
        } else {
            ta = std::ceil(a / g) - 1.0;
            tb = std::floor(b / g);
            if (tb > ta) tb = ta;
        }
    }

    // Cuts the segment where it crosses multiples of g, first in u (axis 0), then in v.
    bool cutTiles(Segment s, int axis, int tileU, int cuts) {
        const double g = this->g;
        for (;;) {
            const double a = axis == 0 ? s.u0 : s.v0, b = axis == 0 ? s.u1 : s.v1;
            double ta, tb;
            tileSpan(a, b, g, ta, tb);
            const double span = b - a;
            // Rounding can leave a new start just short of the boundary it was cut at; the span
            // limit and the counter still end the loop. cuts is passed by value, so the v pass
            // continues from the u cuts made so far.
            if (ta == tb || std::fabs(span) < 1e-6 || !std::isfinite(span) || ++cuts > kMaxTileCuts) {
                // A tile number outside the range of int, or one that is not finite, could not be
                // converted below.
                if (!std::isfinite(ta) || std::fabs(ta) > 2e9) return false;
                if (axis == 0) return cutTiles(s, 1, int(ta), cuts);
                return walk(s, tileU, int(ta));
            }
            const double boundary = b > a ? (ta + 1.0) * g : ta * g;
            // For u from 100 to 600 with g = 256 the boundary is 256 and c = 156 / 500 = 0.312.
            const double c = std::min((boundary - a) / span, 1.0);
            const Segment first = s.part(0.0, c);
            // The near part is finished, with all its v tiles, before the far part starts; this
            // keeps the hits in ray order.
            if (axis == 0 ? cutTiles(first, 1, int(ta), cuts) : walk(first, tileU, int(ta))) return true;
            s = s.part(c, 1.0);
        }
    }

    struct Pending {
        const DisplacementMapNode* node;
        MapRect rect;
        Segment seg;
    };

    bool skip(const DisplacementMapNode* node, const Segment& s) const {
        // Height is linear along the segment, so two ends on the same side of the node's range put
        // all of it there.
        if (s.h0 < node->minHeight && s.h1 < node->minHeight) return true;
        if (s.h0 > node->maxHeight && s.h1 > node->maxHeight) return true;
        return s.t0 > best || s.t1 < ray.tmin;
    }

    bool walk(Segment s, int tileU, int tileV) {
        // The tree covers a single tile, so the segment is moved into tile 0. The offset is
        // multiplied in double and rounded once.
        const float ou = float(double(tileU) * g), ov = float(double(tileV) * g);
        s.u0 -= ou;
        s.u1 -= ou;
        s.v0 -= ov;
        s.v1 -= ov;
        // A face may start below the root. Its rectangle must be the one that node covers, because
        // the split positions are computed from the rectangle.
        const bool fromStart = face.startNode != nullptr;
        const DisplacementMapNode* node = fromStart ? face.startNode : map.root;
        MapRect rect = fromStart ? MapRect{face.startRect[0], face.startRect[1], face.startRect[2], face.startRect[3]}
                                 : map.rootRect();
        Pending stack[kWalkStack];
        int top = 0;
        while (true) {
            if (node && !skip(node, s)) {
                if (node->leaf) {
                    if (testCell(rect, s, tileU, tileV)) return true;
                } else {
                    const bool onU = node->axis == 0;
                    const int mid = onU ? (rect.x0 + rect.x1) >> 1 : (rect.y0 + rect.y1) >> 1;
                    const float m = float(mid);
                    MapRect lo = rect, hi = rect;
                    if (onU)
                        lo.x1 = hi.x0 = mid;
                    else
                        lo.y1 = hi.y0 = mid;
                    const float a0 = onU ? s.u0 : s.v0, a1 = onU ? s.u1 : s.v1;
                    // Past these two tests the ends lie strictly on opposite sides of the split,
                    // so the division for c cannot be by zero.
                    if (a0 <= m && a1 <= m) {
                        node = node->left;
                        rect = lo;
                        continue;
                    }
                    if (a0 >= m && a1 >= m) {
                        node = node->right;
                        rect = hi;
                        continue;
                    }
                    const double c = (double(m) - a0) / (double(a1) - a0);
                    const bool startLow = a0 < m;
                    // The far half waits until the near half is done, so cells are met in ray
                    // order and the first hit is the nearest. With a0 = 1, a1 = 5 and m = 2 the
                    // cut is at c = 0.25.
                    if (top < kWalkStack) stack[top++] = Pending{startLow ? node->right : node->left,
                                                                 startLow ? hi : lo, s.part(c, 1.0)};
                    s = s.part(0.0, c);
                    rect = startLow ? lo : hi;
                    node = startLow ? node->left : node->right;
                    continue;
                }
            }
            if (top == 0) return false;
            --top;
            node = stack[top].node;
            rect = stack[top].rect;
            s = stack[top].seg;
        }
    }

    bool testCell(const MapRect& rect, const Segment& s, int tileU, int tileV) {
        const int x0 = rect.x0, y0 = rect.y0;
        // Ids run row by row over the map. The tile is not part of the id, so repeats of a cell
        // share it.
        const uint32_t leafID = map.firstLeafID + uint32_t(y0) * uint32_t(g) + uint32_t(x0);
        if (leafID == ray.skipID) return false;
        const float m = map.heightAt(x0, y0), r = map.heightAt(x0 + 1, y0);
        const float a = map.heightAt(x0, y0 + 1), w = map.heightAt(x0 + 1, y0 + 1);
        const float du = s.u1 - s.u0, dv = s.v1 - s.v0, dh = s.h1 - s.h0;
        const float ox = s.u0 - float(x0), oy = s.v0 - float(y0);
        auto aboveWater = [&](float c) { return !map.waterLevelOn || s.h0 + dh * c >= map.waterLevel; };

        bool lowerHit = false, upperHit = false;
        float c1 = 0.0f, c2 = 0.0f;
        // The lower triangle has the corners (0, 0), (1, 0) and (0, 1) and the plane h = m + x (r
        // - m) + y (a - m); c1 is the segment's fraction there. For a flat 0.5 with h0 = 1 and dh
        // = -1, c1 = (0.5 - 1) / -1 = 0.5. Only the diagonal is tested, since walk has already cut
        // the segment to the cell.
        const float den1 = dh - du * (r - m) - dv * (a - m);
        if (std::fabs(den1) > 1e-12f) {
            c1 = (m - s.h0 + ox * (r - m) + oy * (a - m)) / den1;
            lowerHit = c1 >= 0.0f && c1 <= 1.0f && (ox + du * c1) + (oy + dv * c1) <= 1.0f && aboveWater(c1);
        }
        // The upper triangle's plane is written from corner (1, 1) and also passes through a and
        // r, so both triangles meet along the diagonal. A point on it passes both tests, and a tie
        // goes to the lower one.
        const float den2 = dh - du * (w - a) - dv * (w - r);
        if (std::fabs(den2) > 1e-12f) {
            c2 = (w - s.h0 + (ox - 1.0f) * (w - a) + (oy - 1.0f) * (w - r)) / den2;
            upperHit = c2 >= 0.0f && c2 <= 1.0f && (ox + du * c2) + (oy + dv * c2) >= 1.0f && aboveWater(c2);
        }
        if (lowerHit && upperHit) {
            if (c1 > c2)
                lowerHit = false;
            else
                upperHit = false;
        }
        if (!lowerHit && !upperHit) return false;
        const float c = lowerHit ? c1 : c2;
        const double distance = s.t0 + double(c) * (s.t1 - s.t0);
        if (!(distance >= ray.tmin && distance <= best)) return false;

        const float fx = ox + du * c, fy = oy + dv * c;
        hit.upper = upperHit ? 1 : 0;
        // Upper offsets count from corner (1, 1): a hit at (0.75, 0.5) is stored as (0.25, 0.5),
        // which shadingNormal turns back.
        hit.fx = lowerHit ? fx : 1.0f - fx;
        hit.fy = lowerHit ? fy : 1.0f - fy;
        // The column counts across tiles: g = 256, tile -1 and x0 = 3 give -253.
        hit.column = int(int64_t(x0) + int64_t(tileU) * g);
        hit.row = int(int64_t(y0) + int64_t(tileV) * g);
        hit.leafID = leafID;
        hit.distance = distance;
        const float hu = float(double(tileU) * g + x0) + fx, hv = float(double(tileV) * g + y0) + fy;
        const float* u = face.u;
        const float* v = face.v;
        const float d = (u[1] - u[0]) * (v[2] - v[0]) - (u[2] - u[0]) * (v[1] - v[0]);
        if (d == 0.0f) {
            hit.b1 = 0.0f;
            hit.b2 = 1.0f;
        } else {
            hit.b1 = ((v[2] - v[0]) * (hu - u[0]) - (u[2] - u[0]) * (hv - v[0])) / d;
            hit.b2 = ((u[1] - u[0]) * (hv - v[0]) - (v[1] - v[0]) * (hu - u[0])) / d;
        }
        return true;
    }

    const DisplacementMap2d& map;
    const StaticDisplacedTri2d& face;
    const RayRecord& ray;
    // Stays fixed during the walk; the first hit ends it, so there is nothing to shorten.
    double best;
    int g;
};

// Unnormalised weights of the UV point (x, y) in the face's UV triangle: the weights times
// the doubled signed UV area; (0, 0, 1) when the area is 0.
void unnormalisedWeights(const StaticDisplacedTri2d& f, float x, float y, float w[3]) {
    const float* u = f.u;
    const float* v = f.v;
    const float area2 = (u[1] - u[0]) * (v[2] - v[0]) - (u[2] - u[0]) * (v[1] - v[0]);
    if (area2 == 0.0f) {
        w[0] = w[1] = 0.0f;
        w[2] = 1.0f;
        return;
    }
    // For the UV corners (0, 0), (4, 0), (0, 4) and the point (1, 2), area2 is 16 and the weights
    // are 4, 4 and 8.
    w[1] = (v[2] - v[0]) * (x - u[0]) - (u[2] - u[0]) * (y - v[0]);
    w[2] = (u[1] - u[0]) * (y - v[0]) - (v[1] - v[0]) * (x - u[0]);
    w[0] = area2 - w[1] - w[2];
}

Vector weighted(const Vector c[3], const float w[3]) { return c[0] * w[0] + c[1] * w[1] + c[2] * w[2]; }

}  // namespace

int DisplacementMap2d::intersect(const StaticDisplacedTri2d& face, const RayRecord& ray, double best,
                                 MapCellHit& hit) const {
    if (!root || cells < 1) return 0;
    const LocalRay local{Double3{ray.origin.x, ray.origin.y, ray.origin.z}, Double3{ray.dir.x, ray.dir.y, ray.dir.z},
                         ray.tmin};
    // Two crossings at most for each of the three sides and one for each cap make 8.
    Crossing crossings[8];
    int count = 0;
    for (int edge = 0; edge < 3; ++edge) count += sideCrossings(face, local, edge, crossings + count);
    for (float h : {face.hmin, face.hmax})
        if (capCrossing(face, local, h, crossings[count])) ++count;
    if (count < 2) return 0;
    for (int i = 0; i < count; ++i)
        for (int j = 0; j + 1 < count - i; ++j)
            if (crossings[j + 1].t < crossings[j].t) std::swap(crossings[j], crossings[j + 1]);

    Walker walker(*this, face, ray, best);
    for (int i = 0; i + 1 < count; ++i) {
        const Crossing& a = crossings[i];
        const Crossing& b = crossings[i + 1];
        if (a.t < ray.tmin && b.t < ray.tmin) continue;
        if (a.t > best && b.t > best) continue;
        // The ray can leave the shell and enter it again, so the stretch between two neighbouring
        // crossings may lie outside; the weights halfway decide.
        const float w1 = (a.w1 + b.w1) * 0.5f, w2 = (a.w2 + b.w2) * 0.5f;
        if (w1 < 0.0f || w1 > 1.0f || w2 < 0.0f || w1 + w2 > 1.0f) continue;
        if (walker.tracePiece(a, b)) {
            hit = walker.hit;
            return 1;
        }
    }
    return 0;
}

// The weights are not divided by their sum, so the result is the displaced point times the face's
// doubled signed UV area.
Vector DisplacementMap2d::gridPoint(const StaticDisplacedTri2d& face, int column, int row) const {
    float w[3];
    unnormalisedWeights(face, float(column), float(row), w);
    return weighted(face.p, w) + weighted(face.n, w) * heightAt(column, row);
}

Vector DisplacementMap2d::shadingNormal(const StaticDisplacedTri2d& face, const MapCellHit& hit, int threadIndex,
                                        const Vector* fallbackNormals) const {
    const float x = hit.upper ? float(hit.column) + 1.0f - hit.fx : float(hit.column) + hit.fx;
    const float y = hit.upper ? float(hit.row) + 1.0f - hit.fy : float(hit.row) + hit.fy;
    float w[3];
    unnormalisedWeights(face, x, y, w);
    const float total = w[0] + w[1] + w[2];
    const float b[3] = {w[0] / total, w[1] / total, w[2] / total};
    const Vector n = weighted(face.n, b), t = weighted(face.dPdu, b), bt = weighted(face.dPdv, b);

    float hu = 0.0f, hv = 0.0f;
    if (sampler) {
        // The samples lie half a cell to each side, so hu and hv are height changes over one cell.
        const float g = float(cells), delta = 0.5f / g, u = x / g, v = y / g;
        hu = amount * (sampler->sample(u + delta, v, threadIndex) - sampler->sample(u - delta, v, threadIndex));
        hv = amount * (sampler->sample(u, v + delta, threadIndex) - sampler->sample(u, v - delta, threadIndex));
    }
    const float nn = dot(n, n);
    // The part of the tangent along n is removed before the slope is added, so that only the
    // height map tilts the surface.
    const Vector tp = (nn > 0.0f ? t - n * (dot(t, n) / nn) : t) + n * hu;
    const Vector bp = (nn > 0.0f ? bt - n * (dot(bt, n) / nn) : bt) + n * hv;
    const Vector normal = QUtils::cross(tp, bp);
    // The result is not unit length. When the tangents collapse, the fallback uses the undivided
    // weights, so its length and sign follow the UV area.
    if (normal.lengthSqr() >= 1e-12f) return normal;
    return weighted(fallbackNormals ? fallbackNormals : face.n, w);
}

}  // namespace QUtils
