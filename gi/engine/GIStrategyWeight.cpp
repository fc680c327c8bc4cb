#include "gi/engine/GIStrategyWeight.h"

#include <cmath>

#include "framework/light/LightInterfaces.h"
#include "qutils/LightSampler.h"
#include "qutils/PathSampling.h"
#include "qutils/QuilCamera.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/Samplers.h"

namespace QUtils {

namespace {

// |n . w|, or 1 where the vertex has no normal.
double cosineAt(const GIPathVertex& v, const Vector& w) {
    return isZeroVector(v.normal) ? 1.0 : std::fabs(double(dot(v.normal, w)));
}

// The chosen BRDF's density toward dir, per projected solid angle times the cosine there, as
// twice its evaluation over its sample weight in the channel that evaluates largest.
double brdfDensity(const GIPathVertex& v, const Vector& dir) {
    if (!v.chosenBRDF || !v.hitContext) return 0.0;
    Color light(1.0f, 1.0f, 1.0f), raw(1.0f, 1.0f, 1.0f);
    const Color g = v.chosenBRDF->eval(*v.hitContext, dir, light, raw, GI_UNBOUNDED_DENSITY, 3);
    int ch = 0;
    for (int i = 1; i < 3; i++)
        if (std::fabs(g[i]) > std::fabs(g[ch])) ch = i;
    // A sample that carried nothing in that channel cannot have been drawn: no density.
    if (v.sampleColour[ch] == 0.0f) return 0.0;
    return 2.0 * g[ch] / v.sampleColour[ch];
}

// Vertex i of the order X0 ... X(nX-1), Y(nY-1) ... Y0.
const GIPathVertex& orderedVertex(const GISubpath& X, const GISubpath& Y, int nX, int nY, int i) {
    return i < nX ? X.vertices[i] : Y.vertices[nX + nY - 1 - i];
}

}  // namespace

float CameraOrigin::density(QuilContext* startContext, const Vector& direction, float cosine, const Vector& q) {
    if (!camera) return 0.0f;
    const Vector axis = frame.cameraToWorld.m.f[2];
    const TracePoint toPoint = TracePoint(q) - frame.cameraToWorld.offs;
    if (dot(toPoint, TracePoint(axis)) >= 0.0) return 0.0f;
    const ScreenPosition screen = camera->mapPointToScreen(TracePoint(q));
    if (screen.x == 0.0f && screen.y == 0.0f) return 0.0f;
    CameraRay ray;
    const double time = startContext ? startContext->motionTime : 0.0;
    if (!camera->generateRay(screen.x, screen.y, time, 0.0f, 0.0f, ray, nullptr)) return 0.0f;
    return cameraDirectionDensity(ray, frame);
}

float LightOrigin::density(QuilContext* startContext, const Vector& direction, float cosine, const Vector& q) {
    if (!light || !startContext) return 0.0f;
    const TracePoint saved = startContext->shadePoint;
    startContext->shadePoint = TracePoint(q);
    float pdf = 0.0f;
    light->getDirectPdf(*startContext, direction, &pdf);
    startContext->shadePoint = saved;
    return cosine < 1e-6f ? GI_UNBOUNDED_DENSITY : pdf / cosine;
}

void pathDensities(const GISubpath& X, const GISubpath& Y, int nX, int nY, OriginSampler& origin, double* out) {
    const int n = nX + nY;
    out[0] = orderedVertex(X, Y, nX, nY, 0).areaDensity;
    Vector previousDir;
    double previousCos = 1.0;
    for (int i = 1; i < n; i++) {
        const GIPathVertex& p = orderedVertex(X, Y, nX, nY, i - 1);
        const GIPathVertex& q = orderedVertex(X, Y, nX, nY, i);
        const Vector d = q.distancePosition() - p.distancePosition();
        const double length = d.length();
        const Vector w = d / float(length);
        const double cq = cosineAt(q, w), cp = cosineAt(p, w);
        double e;
        if (i == nX) {
            // The connecting edge, seen from X's last vertex.
            if (p.materialBRDF)
                e = brdfDensity(p, w) * cq;
            else if (p.ownedContext)
                e = p.directionDensity * cq * cp;
            else
                e = double(origin.density(X.startContext, w, float(cp), q.distancePosition())) * cp * cq;
        } else if (i == nX + 1 && p.materialBRDF) {
            // Leaving Y's last vertex away from the connection: its BRDF toward where the path came from.
            const double x = brdfDensity(p, -previousDir);
            e = previousCos > 1e-6 ? cp * cq * x / previousCos : 1e18;
        } else {
            e = p.directionDensity * cq * cp;
        }
        if (!((p.flags | q.flags) & GI_VERTEX_AT_INFINITY)) e /= length * length;
        out[i] = out[i - 1] * e;
        previousDir = w;
        previousCos = cq;
    }
}

namespace {

// The first light vertex's fields that a weight changes while the camera subpath's emitter hit
// stands in for it.
struct SavedLightVertex {
    explicit SavedLightVertex(GIPathVertex& v)
        : v(v), position(v.position), normal(v.normal), areaDensity(v.areaDensity),
          directionDensity(v.directionDensity), flags(v.flags) {}
    ~SavedLightVertex() {
        v.position = position;
        v.normal = normal;
        v.areaDensity = areaDensity;
        v.directionDensity = directionDensity;
        v.flags = flags;
    }
    GIPathVertex& v;
    Vector position, normal;
    float areaDensity, directionDensity;
    int flags;
};

// Density of the direct-light estimate that samples y0 from x, times the camera side's density of
// x (cameraDensity); negative when the light gives no sampler there.
double nextEventDensity(LightInterface& light, const GIPathVertex& x, const GIPathVertex& y0, QuilContext* start,
                        double cameraDensity) {
    if (!x.ownedContext) return -1.0;
    LightSampler* sampler = light.newLightSampler(*x.ownedContext);
    if (!sampler) return -1.0;
    const Vector d = y0.distancePosition() - x.distancePosition();
    const double length = d.length();
    const Vector u = d / float(length);
    double factor;
    if (start) {
        const TracePoint savedPoint = start->shadePoint;
        const Vector savedNormal = start->geomNormal;
        start->shadePoint = TracePoint(y0.position);
        start->geomNormal = y0.normal;
        factor = sampler->getSolidAngleFactor(*x.ownedContext, u, *start);
        start->shadePoint = savedPoint;
        start->geomNormal = savedNormal;
    } else {
        factor = sampler->getSolidAngleFactor(*x.ownedContext, u);
    }
    const double cosL = isZeroVector(y0.normal) ? 1.0 : std::fabs(double(dot(y0.normal, -u)));
    double density = cosL * factor;
    if (!(light.getFlags() & GI_LIGHT_INFINITE)) density /= length * length;
    light.deleteLightSampler(*x.ownedContext, sampler);
    return density * cameraDensity;
}

}  // namespace

double strategyWeight(const GISubpath& camera, GISubpath& light, int s, int t, int maxDepth, int kind,
                      LightInterface* emitter, OriginSampler& cameraOrigin) {
    const int n = s + t;
    if (n - 1 > maxDepth || n > GI_MAX_PATH_VERTICES || s < 1) return 0.0;
    GIPathVertex& y0 = light.vertices[0];
    SavedLightVertex saved(y0);
    int flags = emitter ? emitter->getFlags() : 0;

    // A camera subpath that ends on an emitter: the hit stands in for the light's first vertex.
    const GIPathVertex& lastCamera = camera.vertices[s - 1];
    const bool endsOnEmitter = (lastCamera.flags & GI_VERTEX_EMITTER) != 0;
    if (endsOnEmitter && lastCamera.hitLight) emitter = lastCamera.hitLight;
    if (endsOnEmitter && emitter && lastCamera.hitContext) {
        const QuilContext& hit = *lastCamera.hitContext;
        emitter->getEmissionPdf(hit, &y0.areaDensity, &y0.directionDensity);
        const float c = std::fabs(dot(hit.rayDir, hit.geomNormal));
        if (c < 1e-6f) return 0.0;
        y0.directionDensity /= c;
        y0.position = hit.shadePoint.toVector();
        y0.normal = hit.geomNormal;
        y0.flags = lastCamera.flags;
        flags = emitter->getFlags();
    }

    double A[GI_MAX_PATH_VERTICES], B[GI_MAX_PATH_VERTICES], P[GI_MAX_PATH_VERTICES];
    pathDensities(camera, light, s, t, cameraOrigin, A);
    LightOrigin lightOrigin(emitter);
    // From the light side, an emitter hit is the light's first vertex followed by the camera
    // subpath before the hit. Walking it from the hit vertex instead would start from that
    // vertex's camera-side direction density (none: unbounded), so this strategy would be
    // weighed against densities no other strategy of the path uses, and the weights of the
    // path's strategies would no longer sum to 1.
    if (t == 0)
        pathDensities(light, camera, 1, s - 1, lightOrigin, B);
    else
        pathDensities(light, camera, t, s, lightOrigin, B);

    int k = n - 1;
    for (int i = 0; i < k; i++) P[i] = A[i] * B[n - 2 - i];

    double m;
    if (flags & GI_LIGHT_DELTA) {
        m = 1.0;
    } else if ((flags & (GI_LIGHT_HITTABLE | GI_LIGHT_INFINITE)) == GI_LIGHT_INFINITE) {
        m = 2.0;
    } else {
        m = y0.areaDensity;
        const GIPathVertex* x = t >= 2 ? &light.vertices[1] : (endsOnEmitter && s >= 2) ? &camera.vertices[s - 2] : &lastCamera;
        if (emitter && k >= 1) {
            const double nextEvent = nextEventDensity(*emitter, *x, y0, light.startContext, A[k - 1]);
            if (nextEvent >= 0.0) {
                m = nextEvent;
                P[k - 1] = m;
            }
        }
    }
    // Hitting the emitter from the camera side needs all n vertices on that side, which only
    // paths of at most maxDepth vertices can have.
    if ((flags & GI_LIGHT_HITTABLE) && k < maxDepth) {
        P[k] = A[k];
        k++;
    }
    if (k > maxDepth) return 0.0;

    double sum = 0.0;
    for (int i = 0; i < k; i++) sum += P[i] * P[i];
    if (sum == 0.0) return 0.0;
    if (kind == GI_STRATEGY_EMITTER_HIT) return A[k - 1] * A[k - 1] / sum;
    if (kind == GI_STRATEGY_NEXT_EVENT && (flags & GI_LIGHT_HITTABLE)) return m * m / sum;
    return P[s - 1] * P[s - 1] / sum;
}

}  // namespace QUtils
