#include "geometry/hair/HairRibbon.h"

#include <cmath>

#include "platform/os/Sanitizers.h"

namespace QUtils {
namespace ribbon {

namespace {

// d . (X x Y) with double-precision products.
double edgeFunction(const Vector& X, const Vector& Y, const Vector& d) {
    const double cx = double(X.y) * Y.z - double(X.z) * Y.y;
    const double cy = double(X.z) * Y.x - double(X.x) * Y.z;
    const double cz = double(X.x) * Y.y - double(X.y) * Y.x;
    return d.x * cx + d.y * cy + d.z * cz;
}

Vector toFloat(const TracePoint& p) { return Vector(float(p.x), float(p.y), float(p.z)); }

Vector facingNormal(const Vector& T, const Vector& d) { return cross(T, cross(T, d)); }

}  // namespace

float radiusSqr(const Vector& U, const Vector& V) { return (U.lengthSqr() + V.lengthSqr()) / 2.0f; }

namespace {

double absSum(double x, double y, double z) { return std::fabs(x) + std::fabs(y) + std::fabs(z); }

// S from T = U x V, r^2 and r = sqrt(r^2).
Vector sideFromParts(const Vector& T, float r2, float r, const Vector& d) {
    const Vector W = cross(T, d);
    if (!(r2 > 0.0f)) return W;
    // Dividing by r^2 first keeps thin hairs (tiny U x V) away from the float underflow.
    return normalize(W / r2) * r;
}

// The plane distance test, then the ribbon's edges as the ray sees them (S0 and S1 made only
// when the plane test passes).
template <class Sides>
bool ribbonTest(const Vector& P0, const Vector& P1, const TracePoint& origin, const Vector& d, double tA, double tB,
                double best, bool quadTest, const Sides& sides, RibbonHit& hit) {
    // Both tests below only turn rays away; the one that turns most away runs first.
    const double wx = origin.x - P0.x, wy = origin.y - P0.y, wz = origin.z - P0.z;
    if (!sides.mayHit(wx, wy, wz)) return false;
    const Vector D = P1 - P0;
    const Vector N = cross(D, cross(d, D));
    const double den = double(d.x) * N.x + double(d.y) * N.y + double(d.z) * N.z;
    if (den == 0.0) return false;
    const double s = -(wx * N.x + wy * N.y + wz * N.z) / den;
    if (!((s - tA) * (s - tB) < 0.0) || !(s < best)) return false;

    Vector S0, S1;
    sides.make(S0, S1);
    const Vector O = toFloat(origin);
    const Vector Ap = P0 + S0 - O, Am = P0 - S0 - O;
    const Vector Bp = P1 + S1 - O, Bm = P1 - S1 - O;
    const double E1 = edgeFunction(Ap, Bp, d);
    const double E2 = edgeFunction(Bp, Bm, d);
    const double E3 = edgeFunction(Bm, Ap, d);
    double E4 = edgeFunction(Bm, Am, d);
    double E5 = edgeFunction(Am, Ap, d);
    if (quadTest) {
        if (E1 * E4 < 0.0 || E5 * E2 < 0.0 || E1 * E5 < 0.0 || E4 * E2 < 0.0) return false;
    } else {
        const bool inFirst = E1 * E2 > 0.0 && E2 * E3 > 0.0;
        const bool inSecond = -E3 * E4 > 0.0 && E4 * E5 > 0.0;
        // On the diagonal itself (E3 = 0) neither triangle counts it: inside when the four
        // outer edges agree, so that the ribbon has no seam of misses along the diagonal.
        const bool onDiagonal = E3 == 0.0 && E1 * E2 > 0.0 && E4 * E5 > 0.0 && E1 * E4 > 0.0;
        if (inFirst == inSecond && !onDiagonal) return false;
        if (E1 * E4 < 0.0) E4 = -E4;
        if (E5 * E2 < 0.0) E5 = -E5;
    }
    const double acrossSum = E1 + E4, alongSum = E2 + E5;
    hit.distance = s;
    hit.across = acrossSum != 0.0 ? float(2.0 * (E4 / acrossSum - 0.5)) : 0.0f;
    hit.along = alongSum != 0.0 ? float(E5 / alongSum) : 0.0f;
    return true;
}

struct FrameSides {
    const SegmentEnds& e;
    const Vector& d;
    bool mayHit(double, double, double) const { return true; }
    void make(Vector& S0, Vector& S1) const {
        S0 = sideVector(e.U[0], e.V[0], d);
        S1 = sideVector(e.U[1], e.V[1], d);
    }
};

// Seen along d, every point of the ribbon lies within max(|S0|, |S1|) = max(r0, r1) of the axis
// from P0 to P1 (S is perpendicular to d); the corners the edge test uses are that plus float
// rounding of P + S - O, which the margin covers many times over. A ray whose line passes the
// axis further away misses. NaN or infinite radii never turn a ray away. (w = O - P0.)
inline bool nearAxis(const Vector& P0, const Vector& P1, float largerRadius, const TracePoint& origin, const Vector& d,
                     double wx, double wy, double wz) {
    const double R = largerRadius;
    const double dx = d.x, dy = d.y, dz = d.z;
    const double Dx = double(P1.x) - P0.x, Dy = double(P1.y) - P0.y, Dz = double(P1.z) - P0.z;
    // a = (P0 - O) x d and b = D x d: |a + t b| / |d| is the distance from the ray's line of
    // the axis point P0 + t D, perpendicular to d.
    const double ax = dy * wz - dz * wy, ay = dz * wx - dx * wz, az = dx * wy - dy * wx;
    const double bx = Dy * dz - Dz * dy, by = Dz * dx - Dx * dz, bz = Dx * dy - Dy * dx;
    const double margin =
        1e-5 * R + 1e-6 * (absSum(P0.x, P0.y, P0.z) + absSum(P1.x, P1.y, P1.z) + absSum(origin.x, origin.y, origin.z) + R);
    const double bound = (R + margin) * (R + margin) * (dx * dx + dy * dy + dz * dz);
    const double ab = ax * bx + ay * by + az * bz, bb = bx * bx + by * by + bz * bz;
    double far;  // |a + t b|^2 at the closest t in [0, 1], times bb inside
    if (!(ab < 0.0)) {
        far = ax * ax + ay * ay + az * az;
    } else if (-ab >= bb) {
        const double cx = ax + bx, cy = ay + by, cz = az + bz;
        far = cx * cx + cy * cy + cz * cz;
    } else {
        // |a|^2 |b|^2 - (a.b)^2 as |a x b|^2, without the cancellation.
        const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
        return !(cx * cx + cy * cy + cz * cz > bound * bb);
    }
    return !(far > bound);
}

struct PackedSides {
    const PackedEnds& e;
    const TracePoint& origin;
    const Vector& d;
    bool mayHit(double wx, double wy, double wz) const {
        return nearAxis(e.P[0], e.P[1], e.r[0] > e.r[1] ? e.r[0] : e.r[1], origin, d, wx, wy, wz);
    }
    void make(Vector& S0, Vector& S1) const {
        S0 = sideFromParts(e.T[0], e.r2[0], e.r[0], d);
        S1 = sideFromParts(e.T[1], e.r2[1], e.r[1], d);
    }
};

}  // namespace

Vector sideVector(const Vector& U, const Vector& V, const Vector& d) {
    const float r2 = radiusSqr(U, V);
    return sideFromParts(cross(U, V), r2, std::sqrt(r2), d);
}

void sideVectors(const SegmentEnds& e, const Vector& d, Vector S[2]) {
    S[0] = sideVector(e.U[0], e.V[0], d);
    S[1] = radiusSqr(e.U[1], e.V[1]) > 0.0f ? sideVector(e.U[1], e.V[1], d) : S[0];
}

bool intersect(const SegmentEnds& e, const TracePoint& origin, const Vector& d, double tA, double tB, double best,
               bool quadTest, RibbonHit& hit) {
    return ribbonTest(e.P[0], e.P[1], origin, d, tA, tB, best, quadTest, FrameSides{e, d}, hit);
}

PackedEnds pack(const SegmentEnds& e) {
    PackedEnds p;
    for (int i = 0; i < 2; ++i) {
        p.P[i] = e.P[i];
        p.T[i] = cross(e.U[i], e.V[i]);
        p.r2[i] = radiusSqr(e.U[i], e.V[i]);
        p.r[i] = std::sqrt(p.r2[i]);
    }
    return p;
}

bool intersect(const PackedEnds& e, const TracePoint& origin, const Vector& d, double tA, double tB, double best,
               RibbonHit& hit) {
    return ribbonTest(e.P[0], e.P[1], origin, d, tA, tB, best, false, PackedSides{e, origin, d}, hit);
}

bool intersectNearAxis(const PackedEnds& e, const TracePoint& origin, const Vector& d, double tA, double tB, double best,
                       RibbonHit& hit) {
    struct KeptSides : PackedSides {
        bool mayHit(double, double, double) const { return true; }
    };
    return ribbonTest(e.P[0], e.P[1], origin, d, tA, tB, best, false, KeptSides{{e, origin, d}}, hit);
}

void setAxisKey(AxisKeys& group, unsigned lane, const PackedEnds& e) {
    group.x0[lane] = e.P[0].x, group.y0[lane] = e.P[0].y, group.z0[lane] = e.P[0].z;
    group.x1[lane] = e.P[1].x, group.y1[lane] = e.P[1].y, group.z1[lane] = e.P[1].z;
    group.largerRadius[lane] = e.r[0] > e.r[1] ? e.r[0] : e.r[1];
    group.unused[lane] = 0.0f;
}

namespace {

// Four floats, four doubles and the lanes' answers of a comparison (-1 true, 0 false).
typedef float Float4 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
typedef long long Mask4 __attribute__((vector_size(32)));

// Lanes of a group as doubles (exact).
inline __attribute__((always_inline)) void widen(const float (&lanes)[4], Double4& out) {
    Float4 f;
    __builtin_memcpy(&f, lanes, sizeof f);
    out = __builtin_convertvector(f, Double4);
}

}  // namespace

// The thread sanitizer's run-time is set up after the loader runs a clone's resolver, which it
// instruments: a sanitized program takes the default code only.
#if defined(QUIL_THREAD_SANITIZER)
#define QUIL_NEAR_AXIS_CLONES
#else
#define QUIL_NEAR_AXIS_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// nearAxis on the four keys of a group at once: the same operations in the same order on each
// lane, every branch worked out and the lane's own taken, so that every lane answers as
// nearAxis does to the bit.
QUIL_NEAR_AXIS_CLONES uint64_t nearAxisMask(const AxisKeys* groups, unsigned count, const TracePoint& origin,
                                            const Vector& d) {
    const double dx = d.x, dy = d.y, dz = d.z;
    const double originSum = absSum(origin.x, origin.y, origin.z);
    const double dd = dx * dx + dy * dy + dz * dz;
    const long long m = ~(1ll << 63);
    const Mask4 magnitude = {m, m, m, m};  // |x| as its bits without the sign
    uint64_t mask = 0;
    for (unsigned first = 0; first < count; first += 4) {
        const AxisKeys& k = groups[first / 4];
        Double4 p0x, p0y, p0z, p1x, p1y, p1z, R;
        widen(k.x0, p0x), widen(k.y0, p0y), widen(k.z0, p0z);
        widen(k.x1, p1x), widen(k.y1, p1y), widen(k.z1, p1z);
        widen(k.largerRadius, R);
        const Double4 wx = origin.x - p0x, wy = origin.y - p0y, wz = origin.z - p0z;
        const Double4 Dx = p1x - p0x, Dy = p1y - p0y, Dz = p1z - p0z;
        const Double4 ax = dy * wz - dz * wy, ay = dz * wx - dx * wz, az = dx * wy - dy * wx;
        const Double4 bx = Dy * dz - Dz * dy, by = Dz * dx - Dx * dz, bz = Dx * dy - Dy * dx;
        const Double4 margin =
            1e-5 * R + 1e-6 * ((Double4(Mask4(p0x) & magnitude) + Double4(Mask4(p0y) & magnitude) +
                                Double4(Mask4(p0z) & magnitude)) +
                               (Double4(Mask4(p1x) & magnitude) + Double4(Mask4(p1y) & magnitude) +
                                Double4(Mask4(p1z) & magnitude)) +
                               originSum + R);
        const Double4 bound = (R + margin) * (R + margin) * dd;
        const Double4 ab = ax * bx + ay * by + az * bz, bb = bx * bx + by * by + bz * bz;
        const Double4 fx = ax + bx, fy = ay + by, fz = az + bz;
        const Double4 cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
        const Double4 atStart = ax * ax + ay * ay + az * az, atEnd = fx * fx + fy * fy + fz * fz;
        const Double4 inside = cx * cx + cy * cy + cz * cz, insideBound = bound * bb;
        const Mask4 beforeStart = ab < 0.0, pastEnd = -ab >= bb;
        const Mask4 outside = (~beforeStart & (atStart > bound)) | (beforeStart & pastEnd & (atEnd > bound)) |
                              (beforeStart & ~pastEnd & (inside > insideBound));
        for (unsigned l = 0; l < 4; ++l) mask |= uint64_t(outside[l] == 0) << (first + l);
    }
    // The lanes after the last key answer nothing.
    return count < 64 ? mask & ((uint64_t(1) << count) - 1) : mask;
}

Vector planeNormal(const SegmentEnds& e, const Vector& d) {
    const Vector D = e.P[1] - e.P[0];
    return cross(D, cross(D, d));
}

Vector shadingNormal(const SegmentEnds& e, const Vector& d, float across, float along, bool flat) {
    const Vector T0 = cross(e.U[0], e.V[0]);
    const Vector T1 = cross(e.U[1], e.V[1]);
    const Vector F0 = facingNormal(T0, d);
    const Vector F1 = T1.lengthSqr() <= 1e-12f ? F0 : facingNormal(T1, d);
    Vector F = normalize(F0) * (1.0f - along) + normalize(F1) * along;
    // A ray along both tangents has no facing direction: the plane's normal stands in.
    if (F.lengthSqr() == 0.0f) F = planeNormal(e, d);
    if (flat) return F;
    Vector S[2];
    sideVectors(e, d, S);
    const Vector side = S[0] * (1.0f - along) + S[1] * along;
    const Vector facing = normalize(F);
    if (side.lengthSqr() == 0.0f) return facing;
    const float h = across < -1.0f ? -1.0f : (across > 1.0f ? 1.0f : across);
    return normalize(side) * h + facing * std::sqrt(1.0f - h * h);
}

float closestParameter(const SegmentEnds& e, const TracePoint& origin, const Vector& d) {
    const Vector D = e.P[1] - e.P[0];
    const Vector R = toFloat(origin) - e.P[0];
    if (cross(d, D).length() < 0.001f) return 0.0f;
    const double dd = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
    const double DD = double(D.x) * D.x + double(D.y) * D.y + double(D.z) * D.z;
    const double dD = double(d.x) * D.x + double(d.y) * D.y + double(d.z) * D.z;
    const double DR = double(D.x) * R.x + double(D.y) * R.y + double(D.z) * R.z;
    const double Rd = double(R.x) * d.x + double(R.y) * d.y + double(R.z) * d.z;
    const double den = DD * dd - dD * dD;
    if (std::fabs(den) < 0.001) return 0.0f;
    return float((DR * dd - Rd * dD) / den);
}

}  // namespace ribbon
}  // namespace QUtils
