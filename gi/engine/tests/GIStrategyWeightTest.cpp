// The bidirectional sampler's strategy weights over synthetic paths: for every path of 3 to 9
// vertices, split every way the sampler can make it, the weights of the strategies sum to 1.
// The scripted materials, light and camera sample consistently: each surface vertex has one
// density per projected solid angle whatever the direction (powers of two, so that evaluating
// a BRDF and reading the stored density agree to the last bit).
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "gi/engine/GIStrategyWeight.h"
#include "gi/engine/tests/GIPathFakes.h"
#include "qutils/QuilCamera.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

namespace {

using namespace QUtils;
using namespace GIPathFakes;

// A path x0 (camera) ... x(n-1) (on the light) and its splits into subpaths.
class SyntheticPath {
public:
    SyntheticPath(int n, FlatLight& light, unsigned seed) : n(n), light(light) {
        const float densities[] = {0.25f, 0.5f, 1.0f, 2.0f};
        points[0] = Vector(0.0f, 0.0f, 0.0f);
        for (int i = 1; i < n - 1; i++) {
            points[i] = Vector(next(seed) * 4.0f - 2.0f, next(seed) * 4.0f - 2.0f, -1.0f - 3.0f * next(seed));
            normals[i] = normalize(Vector(next(seed) - 0.5f, next(seed) - 0.5f, 0.2f + next(seed)));
            brdfs.emplace_back(normals[i], densities[i % 4], Color(0.5f, 0.25f, 0.125f));
            contexts.emplace_back();
            QuilContext& c = contexts.back();
            c.shadePoint = TracePoint(points[i]);
            c.geomNormal = normals[i];
        }
        points[n - 1] = Vector(0.5f, 0.25f, -6.0f);
        normals[n - 1] = light.normal;
        // The context of a camera ray that hits the emitter.
        emitterHit.shadePoint = TracePoint(points[n - 1]);
        emitterHit.geomNormal = light.normal;
        emitterHit.rayDir = normalize(points[n - 1] - points[n - 2]);
    }

    // Camera subpath of s vertices; its last vertex is an emitter hit when s = n.
    void cameraSubpath(GISubpath& path, int s) {
        path = GISubpath();
        for (int i = 0; i < s; i++) path.vertices[i] = i == n - 1 ? emitterVertex() : vertex(i);
        path.vertices[0].directionDensity = cameraDensity;
        path.length = s;
    }

    // Light subpath of t vertices (at least the light's own).
    void lightSubpath(GISubpath& path, int t) {
        path = GISubpath();
        path.vertices[0] = vertex(n - 1);
        path.vertices[0].areaDensity = light.area;
        path.vertices[0].directionDensity = light.density;
        for (int j = 1; j < t; j++) path.vertices[j] = vertex(n - 1 - j);
        path.length = std::max(t, 1);
        path.startContext = &lightStart;
    }

    static constexpr float cameraDensity = 4.0f;

private:
    static float next(unsigned& seed) {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    }

    GIPathVertex vertex(int i) {
        GIPathVertex v;
        v.position = points[i];
        v.normal = normals[i];
        if (i > 0 && i < n - 1) {
            DensityBRDF& brdf = brdfs[i - 1];
            v.chosenBRDF = v.materialBRDF = &brdf;
            v.directionDensity = brdf.density;
            v.sampleColour = brdf.sampleColour;
            v.hitContext = v.ownedContext = &contexts[i - 1];
        }
        return v;
    }

    GIPathVertex emitterVertex() {
        GIPathVertex v = vertex(n - 1);
        v.flags = GI_VERTEX_EMITTER;
        v.hitLight = &light;
        v.hitContext = v.ownedContext = &emitterHit;
        return v;
    }

    int n;
    FlatLight& light;
    Vector points[GI_MAX_PATH_VERTICES], normals[GI_MAX_PATH_VERTICES];
    std::deque<DensityBRDF> brdfs;
    std::deque<QuilContext> contexts;
    QuilContext emitterHit, lightStart;
};

TEST(GIStrategyWeight, StrategiesOfOnePathSumToOne) {
    const int maxDepth = GISubpath::maxDepth;
    for (int lightFlags : {0, int(GI_LIGHT_HITTABLE)}) {
        for (int n = 3; n <= maxDepth + 1; n++) {
            for (unsigned seed : {1u, 77u, 4242u}) {
                FlatLight light(normalize(Vector(0.1f, -0.2f, 1.0f)), lightFlags);
                SyntheticPath path(n, light, seed + unsigned(n));
                ConstantOrigin camera(SyntheticPath::cameraDensity);
                GISubpath cameraSide, lightSide;
                double sum = 0.0;
                for (int s = 1; s <= n; s++) {
                    const int t = n - s;
                    int kind = GI_STRATEGY_CONNECTION;
                    if (t == 1) kind = GI_STRATEGY_NEXT_EVENT;
                    if (t == 0) {
                        // Camera subpaths have at most maxDepth vertices and hit only emitters that
                        // camera rays can see.
                        if (!(lightFlags & GI_LIGHT_HITTABLE) || s > maxDepth) continue;
                        kind = GI_STRATEGY_EMITTER_HIT;
                    }
                    path.cameraSubpath(cameraSide, s);
                    path.lightSubpath(lightSide, t);
                    const GIPathVertex before = lightSide.vertices[0];
                    const double w = strategyWeight(cameraSide, lightSide, s, t, maxDepth, kind, &light, camera);
                    EXPECT_TRUE(w >= 0.0 && w <= 1.0) << "n " << n << " s " << s << " weight " << w;
                    sum += w;
                    // The light's first vertex is lent to the weight and given back unchanged.
                    EXPECT_EQ(lightSide.vertices[0].position, before.position);
                    EXPECT_EQ(lightSide.vertices[0].areaDensity, before.areaDensity);
                    EXPECT_EQ(lightSide.vertices[0].directionDensity, before.directionDensity);
                    EXPECT_EQ(lightSide.vertices[0].flags, before.flags);
                }
                EXPECT_NEAR(sum, 1.0, 1e-9) << "flags " << lightFlags << " n " << n << " seed " << seed;
                EXPECT_EQ(light.samplersOut, 0);
            }
        }
    }
}

}  // namespace

namespace {

// A camera whose image positions and ray derivatives are scripted.
class DerivativeCamera : public QuilCamera {
public:
    int generateRay(double, double, double, float, float, CameraRay& ray, Color*) override {
        for (int i = 0; i < 3; i++) {
            ray.derivs[6 + i] = dDdx[i];
            ray.derivs[9 + i] = dDdy[i];
        }
        return valid;
    }
    int generateRays(CameraRayPacket&) override { return 0; }
    ScreenPosition mapPointToScreen(const TracePoint&) override { return screen; }
    ScreenPosition screen{10.0f, 20.0f};
    Vector dDdx{0.01f, 0.0f, 0.0f}, dDdy{0.0f, 0.02f, 0.0f};
    int valid = 1;
};

TEST(GIOriginDensity, CameraDensityIsOneOverThePixelsSolidAngleShare) {
    QuilFrameData frame;  // camera at the origin looking down -z, 640 x 480
    DerivativeCamera camera;
    CameraOrigin origin(&camera, frame);
    QuilContext start;
    const Vector front(0.0f, 0.0f, -3.0f);
    // 1 / (|dDdx x dDdy| * 640 * 480 / 2pi) with |dDdx x dDdy| = 2e-4.
    EXPECT_NEAR(origin.density(&start, Vector(), 1.0f, front), 6.2831855 / (2e-4 * 640 * 480), 1e-6);
    EXPECT_EQ(origin.density(&start, Vector(), 1.0f, Vector(0.0f, 0.0f, 3.0f)), 0.0f);  // behind
    EXPECT_EQ(origin.density(&start, Vector(), 1.0f, Vector(1.0f, 0.0f, 0.0f)), 0.0f);  // beside
    camera.screen = ScreenPosition{0.0f, 0.0f};
    EXPECT_EQ(origin.density(&start, Vector(), 1.0f, front), 0.0f);
    camera.screen = ScreenPosition{10.0f, 20.0f};
    camera.valid = 0;
    EXPECT_EQ(origin.density(&start, Vector(), 1.0f, front), 0.0f);
    camera.valid = 1;
    camera.dDdy = Vector(0.02f, 0.0f, 0.0f);  // no footprint: no density rather than infinity
    EXPECT_EQ(origin.density(&start, Vector(), 1.0f, front), 0.0f);
    EXPECT_EQ(CameraOrigin(nullptr, frame).density(&start, Vector(), 1.0f, front), 0.0f);
}

TEST(GIOriginDensity, LightDensityIsPerProjectedSolidAngleAtThePoint) {
    FlatLight light(Vector(0.0f, 0.0f, -1.0f), 0);
    LightOrigin origin(&light);
    QuilContext start;
    start.shadePoint = TracePoint(1.0, 2.0, 3.0);
    const Vector down = normalize(Vector(0.0f, 0.6f, -0.8f));
    // getDirectPdf is density * 0.8; over the cosine 0.8 that is the density.
    EXPECT_NEAR(origin.density(&start, down, 0.8f, Vector()), light.density, 1e-6);
    EXPECT_EQ(origin.density(&start, down, 1e-7f, Vector()), GI_UNBOUNDED_DENSITY);
    EXPECT_EQ(start.shadePoint.z, 3.0);
}

}  // namespace
