/*
 * Estimates a pixel sample's colour from one camera subpath and one light subpath in two passes.
 * The first clears the matrices and fills them row by row: light the camera path found itself and
 * direct-light estimates go to column 0, and shadow-tested joins with later light vertices go to
 * the other columns. The second sums colour times weight, adding rows from 1 up to the result and
 * sending row 0 through splatToCamera. Skipped joins need no marking, because their cleared zeros
 * drop out of the sum.
 */
#include "gi/engine/GIConnection.h"

#include <cmath>

#include "gi/engine/GIStrategyWeight.h"
#include "gi/engine/SplatBuffer.h"
#include "qutils/QuilCamera.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/Samplers.h"

namespace QUtils {

namespace {

constexpr double grazingCosine = 0.001;
// Compared with colour averages, first to drop blocked joins before their layers are evaluated,
// then to drop weighted entries from the sum.
constexpr float smallestContribution = 1e-6f;

// The share of light that passes from from's point along d (stopping just short of its end).
Color visibility(QuilContext& from, const Vector& position, const Vector& d, const Vector& w) {
    QuilContext* shadow = from.newSpawnContext(0, Color(1.0f, 1.0f, 1.0f), QuilContext::RAY_SHADOW, d);
    // The range is in fractions of d, not scene units: over a gap of 10 the ray ends 0.00001
    // before the far vertex, so the surface there does not block it.
    shadow->setRay(TracePoint(position), w, d, 1e-6, 0.999999);
    shadow->traceCurrentRay();
    const Color passed = Color(1.0f, 1.0f, 1.0f) - shadow->shadowOpacity;
    from.releaseContext(shadow);
    return passed;
}

// Twice the vertex's chosen layer evaluated toward dir for the given light, by the layer's
// weight and probability; black without a material.
Color layerEval(const GIPathVertex& v, const Vector& dir, const Color& lightColour) {
    if (!v.materialBRDF || !v.chosenBRDF || !v.hitContext) return Color();
    Color light = lightColour, raw = lightColour;
    return v.chosenBRDF->eval(*v.hitContext, dir, light, raw, GI_UNBOUNDED_DENSITY, 3) * v.layerWeight *
           (v.layerProbability * 2.0f);
}

Color throughputOf(const QuilContext* c) { return c ? c->filterColor : Color(); }

// The direct-light estimate at camera vertex i, weighted as the strategy with one light vertex:
// the light's first vertex is the estimate's light sample for the duration.
void nextEventEntry(const GIConnectionSetup& setup, GISubpath& camera, GISubpath& light, LightInterface* emitter,
                    OriginSampler& origin, int i, GIConnectionMatrices& m) {
    const GIPathVertex& z = camera.vertices[i];
    GIPathVertex& y0 = light.vertices[0];
    // strategyWeight receives the whole light subpath, so the light sample has to sit in vertex 0
    // during the call. The saved vertex must go back afterwards, since the weights of later
    // columns and rows use the same subpath.
    const GIPathVertex saved = y0;
    y0.position = z.lightSamplePoint;
    y0.normal = z.lightSampleNormal;
    y0.areaDensity = z.lightSampleAreaDensity;
    y0.directionDensity = z.lightSampleDirectionDensity;
    m.colour[i][0] = z.colour * float(setup.numLights) * throughputOf(z.hitContext);
    m.weight[i][0] = strategyWeight(camera, light, i + 1, 1, setup.maxDepth, GI_STRATEGY_NEXT_EVENT, emitter, origin);
    y0 = saved;
}

// Joins camera vertex i with the light vertices; the row ends at a light vertex that
// coincides with it.
void connectRow(const GIConnectionSetup& setup, GISubpath& camera, GISubpath& light, LightInterface* emitter,
                OriginSampler& origin, int i, GIConnectionMatrices& m) {
    const GIPathVertex& z = camera.vertices[i];
    // With maxDepth 5, camera vertex 3 is tried with light vertices 0 and 1 only.
    for (int j = 0; j < light.length && i + j < setup.maxDepth; j++) {
        const GIPathVertex& y = light.vertices[j];
        if (y.flags & GI_VERTEX_EMITTER) continue;
        const Vector d = y.distancePosition() - z.distancePosition();
        const float length = d.length();
        // Also protects the division below and the inverse-square falloff from a vanishing length.
        if (length < 1e-6f) return;
        const Vector w = d / length;
        // Column 0 traces no shadow ray here: it takes the estimate already held by z, and row 0
        // leaves it empty.
        if (j == 0) {
            if (i > 0 && z.materialBRDF) nextEventEntry(setup, camera, light, emitter, origin, i, m);
            continue;
        }
        QuilContext* from = i == 0 ? camera.startContext : z.hitContext;
        if (!from) continue;
        const Color passed = visibility(*from, z.position, d, w);
        if (averageOf(passed) < smallestContribution) continue;
        const Color arriving = y.hitContext ? y.hitContext->filterColor * y.hitContext->photonPower : Color();
        // Light is carried from the light side to the camera side: what y's layer sends along the
        // join becomes the incoming light of z's layer below.
        const Color fL = layerEval(y, -w, arriving);
        const float lengthSqr = length * length;
        if (i > 0) {
            if (std::fabs(double(dot(y.normal, -w))) <= grazingCosine || std::fabs(double(dot(z.normal, w))) <= grazingCosine)
                continue;
            const Color fC = layerEval(z, w, throughputOf(z.hitContext) * fL);
            // Each layerEval carries a factor of two. Two evaluations give 4, halved here to 2;
            // the camera row has one evaluation and divides by the squared length alone, so both
            // cases keep the same factor.
            m.colour[i][j] = fC / (2.0f * lengthSqr);
        } else {
            m.colour[i][j] = fL / lengthSqr;
        }
        m.weight[i][j] = strategyWeight(camera, light, i + 1, j + 1, setup.maxDepth, GI_STRATEGY_CONNECTION, emitter, origin);
        m.colour[i][j] *= passed;
    }
}

}  // namespace

void GIConnectionMatrices::clear() {
    for (int i = 0; i < size; i++)
        for (int j = 0; j < size; j++) {
            colour[i][j] = Color();
            weight[i][j] = 0.0;
        }
}

Color connectSubpaths(const GIConnectionSetup& setup, GISubpath& camera, GISubpath& light, LightInterface* emitter,
                      SplatBuffer* splats, GIConnectionMatrices& m) {
    m.clear();
    CameraOrigin origin(setup.camera, setup.frame);
    for (int i = 0; i < camera.length; i++) {
        const GIPathVertex& z = camera.vertices[i];
        if (z.flags & GI_VERTEX_EMITTER) {
            m.colour[i][0] = z.colour;
            // An emitter at camera vertex 1 is seen directly. Row 0 never fills column 0, so no
            // other join competes for that path and it keeps full weight.
            m.weight[i][0] = i == 1 ? 1.0
                                    : strategyWeight(camera, light, i + 1, 0, setup.maxDepth, GI_STRATEGY_EMITTER_HIT,
                                                     emitter, origin);
        } else if (z.flags & GI_VERTEX_ESCAPED) {
            m.colour[i][0] = z.colour;
            m.weight[i][0] = 1.0;
        } else {
            connectRow(setup, camera, light, emitter, origin, i, m);
        }
    }

    Color result;
    // Column 0 is summed even when the light subpath is empty, because emitter hits and escaped
    // rays are stored there.
    const int columns = light.length > 1 ? light.length : 1;
    for (int i = 0; i < camera.length; i++)
        for (int j = 0; j < columns; j++) {
            const double weight = m.weight[i][j];
            if (!std::isfinite(weight)) continue;
            const Color c = m.colour[i][j] * float(weight);
            // Written as a negated comparison so that a NaN average is dropped too.
            if (!(averageOf(c) >= smallestContribution)) continue;
            if (i > 0)
                result += c;
            else if (splats && light.vertices[j].ownedContext)
                splatToCamera(setup, *light.vertices[j].ownedContext, c * setup.splatScale, *splats);
        }
    return result;
}

void splatToCamera(const GIConnectionSetup& setup, QuilContext& lightVertex, const Color& c, SplatBuffer& splats) {
    if (!setup.camera) return;
    const QuilFrameData& frame = setup.frame;
    const TracePoint cameraPosition = frame.cameraToWorld.offs;
    const Vector axis = frame.cameraToWorld.m.f[2];
    const TracePoint toPoint = lightVertex.shadePoint - cameraPosition;
    // The camera looks along the negative axis, so points in front of it have a negative dot
    // product.
    if (!(dot(toPoint, TracePoint(axis)) < 0.0)) return;
    float position[2];
    float lensWeight;
    if (!setup.camera->mapShadePointToScreen(lightVertex, position, lensWeight)) return;
    const float x = position[0], y = position[1];
    const auto& region = frame.region;
    // Half-open bounds: with x0 = 0 and width 640, 639.9 is inside and 640 is not. NaN positions
    // fail as well.
    if (!(x >= float(region.x0) && x < float(region.x0 + region.width) && y >= float(region.y0) &&
          y < float(region.y0 + region.height)))
        return;
    if (x == 0.0f && y == 0.0f) return;
    const Vector u = normalize((cameraPosition - lightVertex.shadePoint).toVector());
    if (!(dot(lightVertex.geomNormal, u) > 0.0f)) return;
    const double uz = dot(u, axis);
    // Equals 0.5 / |uz|^3: 0.5 on the camera's axis (uz = 1), and 4 where uz = 0.5.
    const double g = std::fabs(0.5 / (uz * uz) / uz);
    splats.add(x, y, c * float(g), 1.0f);
}

}  // namespace QUtils
