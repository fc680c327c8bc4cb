/*
 * Derives a bump vector from a texture by finite differences. The texture is evaluated at the hit
 * and again after steps along dPdx and dPdy, and the slope found in their plane is crossed with
 * the bumped normal. The context itself is moved for each evaluation and then put back, so it must
 * not be in use elsewhere meanwhile.
 */
#include "qutils/AutoBump.h"

#include "qutils/IntersectionData.h"
#include "qutils/QuilContext.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

namespace {

double dot64(const Vector& a, const Vector& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }

// Weights of the corners 1 and 2 for a move d in the plane of the hit triangle's edges.
bool edgeWeights(const IntersectionData* hit, const Vector& d, double& w1, double& w2) {
    if (!hit) return false;
    const double a = dot64(hit->edge1, hit->edge1), b = dot64(hit->edge1, hit->edge2);
    const double c = dot64(hit->edge2, hit->edge2);
    const double det = a * c - b * b;
    // Written as a negation so that a NaN determinant is refused along with degenerate edges.
    if (!(det > 1e-30)) return false;
    const double p = dot64(d, hit->edge1), q = dot64(d, hit->edge2);
    w1 = (c * p - b * q) / det;
    w2 = (a * q - b * p) / det;
    return true;
}

template <class Eval>
Vector autoBump(QuilContext& rc, Eval value) {
    const TracePoint point = rc.shadePoint, refPoint = rc.uvwRefPoint;
    const Vector pointF = rc.shadePointF, bary = rc.bary;
    // Wrap-around skips 0 and continues at 1.
    auto moveStamp = [&rc]() { rc.shadeStamp = rc.shadeStamp + 1 != 0 ? rc.shadeStamp + 1 : 1; };

    auto valueAt = [&](const Vector& d) {
        rc.shadePoint = point + d;
        rc.shadePointF = pointF + d;
        rc.uvwRefPoint = refPoint + d;
        double w1, w2;
        // The three changes cancel out, so the sum of the weights stays as it was.
        if (edgeWeights(rc.rayResult, d, w1, w2))
            rc.bary = Vector(float(bary.x - w1 - w2), float(bary.y + w1), float(bary.z + w2));
        moveStamp();
        return double(value());
    };
    moveStamp();
    const double f0 = value();
    const double f1 = valueAt(rc.dPdx), f2 = valueAt(rc.dPdy);
    rc.shadePoint = point;
    rc.shadePointF = pointF;
    rc.uvwRefPoint = refPoint;
    rc.bary = bary;
    // The position is restored but the stamp moves on, since the last one belonged to the shifted
    // point.
    moveStamp();

    const Vector& d1 = rc.dPdx;
    const Vector& d2 = rc.dPdy;
    const double a = dot64(d1, d1), b = dot64(d1, d2), c = dot64(d2, d2);
    const double det = a * c - b * b;
    if (!(det > 1e-30) || (f1 == f0 && f2 == f0)) return Vector();
    const double p = f1 - f0, q = f2 - f0;
    // With dPdx (2,0,0), dPdy (0,1,0) and values 0, 1, 0: det = 4, s = 0.25, t = 0, so g =
    // (0.5,0,0), a rise of 1 over 2 units.
    const double s = (c * p - b * q) / det, t = (a * q - b * p) / det;
    const Vector g(float(s * d1.x + t * d2.x), float(s * d1.y + t * d2.y), float(s * d1.z + t * d2.z));
    return cross(g, normalize(rc.bumpedNormal));
}

}  // namespace

Vector getAutoBump(QuilContext& rc, TextureInterface* texture, int flags) {
    if (!texture) return Vector();
    return autoBump(rc, [&]() { return texture->getTexColor(rc).color.intensity(); });
}

Vector getAutoBump(QuilContext& rc, TextureFloatInterface* texture, int flags) {
    if (!texture) return Vector();
    return autoBump(rc, [&]() { return texture->getTexFloat(rc); });
}

}  // namespace QUtils
