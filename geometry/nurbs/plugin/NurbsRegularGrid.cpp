/*
 * Tessellates the surface into an even grid of parameter cells, two triangles each, and hands them
 * to the keyframe's sink. A moving keyframe evaluates the same parameters on both of its samples,
 * so a triangle keeps its parameters while it moves. Face IDs come from one reserved block and
 * corner parameters are appended in the same order, which lets shading find them again by the
 * local face index.
 */
#include <climits>

#include "geometry/nurbs/eval/HomogeneousPoint.h"
#include "geometry/nurbs/plugin/GeomStaticNURBS.h"
#include "geometry/nurbs/plugin/StaticNurbsInstanceKeyframe.h"
#include "qutils/ProgressCallback.h"

using namespace QUtils;

namespace {
// The two triangles of a cell by corner: (c0, c1, c2) and (c0, c2, c3).
const int kCellTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
}  // namespace

void regularGrid(StaticNurbsInstanceKeyframe& kf, ProgressCallback* log) {
    const ControlNet& net = *kf.surface0;
    // The domain runs from knot p to knot m - p: with degree 3 and m = 7, from knot 3 to knot 4.
    const double uLo = net.knotsU[net.pu], uHi = net.knotsU[net.mu - net.pu];
    const double vLo = net.knotsV[net.pv], vHi = net.knotsV[net.mv - net.pv];
    const int U = kf.plugin->regularUSteps, V = kf.plugin->regularVSteps;
    // Widened before multiplying, so the limit check sees the true size: 40000 x 40000 steps make
    // 3.2 billion triangles, more than an int holds, and are refused.
    const long long total = static_cast<long long>(U) * V * 2;
    if (U < 1 || V < 1 || total > INT_MAX) {
        if (log) log->warning("GeomStaticNURBS: regular grid of %i x %i steps is not possible; no triangles made", U, V);
        return;
    }
    const double du = (uHi - uLo) / U, dv = (vHi - vLo) / V;
    kf.baseId = kf.sink->allocateFaceIDs(int(total));
    SurfaceEvaluator& first = kf.evaluators0[0];
    SurfaceEvaluator& second = kf.evaluators1[0];
    GeometryGenerator* generator = &kf;
    HomogeneousPoint h;
    for (int i = 0; i < U; ++i) {
        for (int j = 0; j < V; ++j) {
            // Computed from the index and not by adding up steps, so neighbouring cells get
            // identical parameters on their shared edge and their corners coincide.
            const double u0 = i * du + uLo, u1 = (i + 1) * du + uLo;
            const double v0 = j * dv + vLo, v1 = (j + 1) * dv + vLo;
            const NurbsParamPair c[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
            Vector p[4], q[4];
            for (int k = 0; k < 4; ++k) projectHomogeneousIfWeighted(first.evalPoint(h, c[k].u, c[k].v), p[k]);
            if (kf.moving)
                for (int k = 0; k < 4; ++k) projectHomogeneousIfWeighted(second.evalPoint(h, c[k].u, c[k].v), q[k]);
            for (const int* t : kCellTriangles) {
                const Vector tp[3] = {p[t[0]], p[t[1]], p[t[2]]};
                // The count serves as the local index of the triangle being made, so it goes up
                // only after the corners are appended.
                const int id = kf.baseId + kf.triangleCount;
                if (kf.moving) {
                    const Vector tq[3] = {q[t[0]], q[t[1]], q[t[2]]};
                    kf.sink->addMovingTriangle(generator, id, tp, tq, kf.time0, kf.time1);
                } else {
                    kf.sink->addStaticTriangle(generator, id, tp);
                }
                kf.corners.append(c[t[0]], c[t[1]], c[t[2]]);
                ++kf.triangleCount;
            }
        }
    }
}
