// The projection camera models: rays of each model at the points their geometry fixes, points
// mapped back to the image, and the twelve ray derivatives against central differences.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "cameras/projection/CameraModels.h"
#include "cameras/projection/tests/ProjectionTestSupport.h"

namespace {

using namespace QUtils;
using namespace projectiontest;


// A turned frame, so that a model that mixes up its axes shows it: right +y, up +z, forward +x.
const Vector eye(1.0f, 2.0f, 3.0f), rightAxis(0.0f, 1.0f, 0.0f), upAxis(0.0f, 0.0f, 1.0f), forwardAxis(1.0f, 0.0f, 0.0f);

template <class Model>
Model placed() {
    Model m;
    m.setView(eye, forwardAxis, upAxis, rightAxis);
    return m;
}

// World vector from components along right, up and forward of the turned frame.
Vector frameVector(float r, float u, float f) { return rightAxis * r + upAxis * u + forwardAxis * f; }

PinholeCamera pinhole(float aperture, float anisotropy) {
    PinholeCamera m = placed<PinholeCamera>();
    m.w = 640.0f, m.h = 480.0f;
    m.pw = float(2.0 * std::tan(0.4) / 640.0);
    m.ph = -m.pw;
    m.aperture = aperture;
    m.focus = 5.0f;
    m.anisotropy = anisotropy;
    return m;
}

TEST(ProjectionCameraModels, PinholeWithoutApertureStartsAtThePosition) {
    const PinholeCamera m = pinhole(0.0f, 0.0f);
    for (float u : {0.0f, 0.3f, 0.99f}) {
        CameraModelRay ray;
        ASSERT_TRUE(m.getRay(320.0, 240.0, u, 0.7f, ray, nullptr));
        EXPECT_EQ(ray.origin, TracePoint(1.0, 2.0, 3.0));
        EXPECT_EQ(ray.dir, forwardAxis);
    }
    // A pixel to the right and down turns the ray to the right and down (ph is negative).
    CameraModelRay ray;
    ASSERT_TRUE(m.getRay(420.0, 300.0, 0.0f, 0.0f, ray, nullptr));
    expectDir(ray.dir, frameVector(100.0f * m.pw, 60.0f * m.ph, 1.0f));
}

TEST(ProjectionCameraModels, PinholeLensPoints) {
    struct Case {
        const char* name;
        float anisotropy, u, v;
        double right, up;  // in aperture radii
    };
    const Case cases[] = {
        {"round lens, v = 0", 0.0f, 1.0f, 0.0f, 1.0, 0.0},
        {"round lens, quarter turn", 0.0f, 1.0f, 0.25f, 0.0, 1.0},
        {"u is the squared radius", 0.0f, 0.25f, 0.5f, -0.5, 0.0},
        {"anisotropy 0.5 doubles the width", 0.5f, 1.0f, 0.0f, 2.0, 0.0},
        {"anisotropy 0.5 halves the height", 0.5f, 1.0f, 0.25f, 0.0, 0.5},
        {"anisotropy -0.5 halves the width", -0.5f, 1.0f, 0.0f, 0.5, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PinholeCamera m = pinhole(0.1f, c.anisotropy);
        CameraModelRay ray;
        ASSERT_TRUE(m.getRay(320.0, 240.0, c.u, c.v, ray, nullptr));
        EXPECT_NEAR(ray.origin.y - 2.0, 0.1 * c.right, 1e-7);
        EXPECT_NEAR(ray.origin.z - 3.0, 0.1 * c.up, 1e-7);
        EXPECT_EQ(ray.origin.x, 1.0);
        // Every lens point looks at the same point of the focus plane.
        const TracePoint focused = ray.origin + ray.dir * float(5.0 / ray.dir.x);
        EXPECT_NEAR(focused.x, 6.0, 1e-5);
        EXPECT_NEAR(focused.y, 2.0, 1e-5);
        EXPECT_NEAR(focused.z, 3.0, 1e-5);
    }
}

TEST(ProjectionCameraModels, PinholeBladesPutLensPointsOnThePolygon) {
    PinholeCamera m = pinhole(0.1f, 0.0f);
    m.bladesOn = 1;
    m.bladeCount = 4;
    CameraModelRay corner, edge;
    ASSERT_TRUE(m.getRay(320.0, 240.0, 1.0f, 0.0f, corner, nullptr));
    ASSERT_TRUE(m.getRay(320.0, 240.0, 1.0f, 0.125f, edge, nullptr));
    EXPECT_NEAR(corner.origin.y - 2.0, 0.1, 1e-7);
    EXPECT_NEAR(edge.origin.y - 2.0, 0.05, 1e-7);
    EXPECT_NEAR(edge.origin.z - 3.0, 0.05, 1e-7);
    // No blades to place points on: the lens stays round rather than 0/0.
    m.bladeCount = 0;
    ASSERT_TRUE(m.getRay(320.0, 240.0, 1.0f, 0.25f, edge, nullptr));
    EXPECT_NEAR(edge.origin.z - 3.0, 0.1, 1e-7);
}

TEST(ProjectionCameraModels, PinholeAndOrthoMapPointsBackToTheirPixels) {
    PinholeCamera pin = pinhole(0.2f, 0.0f);
    OrthoCamera ortho = placed<OrthoCamera>();
    ortho.viewWidth = 8.0f, ortho.viewHeight = 6.0f;
    ortho.imageWidth = 640.0f, ortho.imageHeight = 480.0f;
    ortho.invWidth = 1.0f / 640.0f, ortho.invHeight = 1.0f / 480.0f;
    const Camera* models[] = {&pin, &ortho};
    for (const Camera* m : models) {
        for (const auto& [x, y] : {std::pair{100.0, 50.0}, std::pair{600.0, 420.0}}) {
            CameraModelRay ray;
            ASSERT_TRUE(m->getRay(x, y, 0.4f, 0.3f, ray, nullptr));
            // A point on the focus plane (5 along forward) seen through the same lens sample.
            const float t = float(5.0 / ray.dir.x);
            const TracePoint hit = ray.origin + ray.dir * t;
            float sx, sy;
            m->pointToScreen(Vector(float(hit.x), float(hit.y), float(hit.z)), sx, sy, 0.4f, 0.3f);
            EXPECT_NEAR(sx, x, 2e-3);
            EXPECT_NEAR(sy, y, 2e-3);
        }
    }
    // The pinhole's projection of a point: its pixel and the reciprocal depth.
    const Vector p = Vector(1.0f, 2.0f, 3.0f) + frameVector(0.5f, -0.25f, 4.0f);
    const Vector projected = pin.project(p);
    EXPECT_NEAR(projected.x, 320.0 + 0.5 / (pin.pw * 4.0), 1e-3);
    EXPECT_NEAR(projected.y, 240.0 - 0.25 / (pin.ph * 4.0), 1e-3);
    EXPECT_NEAR(projected.z, 0.25, 1e-7);
}

TEST(ProjectionCameraModels, OrthoRaysAreParallelAcrossTheView) {
    OrthoCamera m = placed<OrthoCamera>();
    m.viewWidth = 8.0f, m.viewHeight = 6.0f;
    m.invWidth = 1.0f / 640.0f, m.invHeight = 1.0f / 480.0f;
    CameraModelRay corner;
    ASSERT_TRUE(m.getRay(0.0, 0.0, 0.5f, 0.5f, corner, nullptr));
    EXPECT_EQ(corner.dir, forwardAxis);
    // Top left: half the view to the left and half up.
    EXPECT_NEAR(corner.origin.y, 2.0 - 4.0, 1e-6);
    EXPECT_NEAR(corner.origin.z, 3.0 + 3.0, 1e-6);
    EXPECT_EQ(corner.origin.x, 1.0);
}

TEST(ProjectionCameraModels, SphericalCentreAndTopRow) {
    for (bool warped : {false, true}) {
        SCOPED_TRACE(warped ? "warped" : "spherical");
        std::unique_ptr<SphereCamera> m(warped ? new WarpedSphereCamera : new SphereCamera);
        m->setView(eye, forwardAxis, upAxis, rightAxis);
        m->imageWidth = 400.0f, m->imageHeight = 200.0f;
        m->kx = 1.0f / 400.0f;  // the width spans a full turn
        m->ky = 1.0f / 200.0f;
        CameraModelRay ray;
        ASSERT_TRUE(m->getRay(200.0, 100.0, 0.0f, 0.0f, ray, nullptr));
        expectDir(ray.dir, forwardAxis);
        EXPECT_EQ(ray.origin, TracePoint(1.0, 2.0, 3.0));
        // The top row's height t falls a float rounding short of 1 (ky is 1/200 in float), which
        // the warped model's sqrt(1 − t²) magnifies.
        ASSERT_TRUE(m->getRay(37.0, 0.0, 0.0f, 0.0f, ray, nullptr));
        expectDir(ray.dir, upAxis, warped ? 1e-3f : 1e-6f);
        // A quarter of the width to the right looks along right.
        ASSERT_TRUE(m->getRay(300.0, 100.0, 0.0f, 0.0f, ray, nullptr));
        expectDir(ray.dir, rightAxis);
    }
    // Halfway up: 45 degrees for the spherical model, height 0.5 for the warped one.
    SphereCamera s = placed<SphereCamera>();
    WarpedSphereCamera ws = placed<WarpedSphereCamera>();
    for (SphereCamera* m : {&s, static_cast<SphereCamera*>(&ws)}) {
        m->imageWidth = 400.0f, m->imageHeight = 200.0f;
        m->kx = 1.0f / 400.0f, m->ky = 1.0f / 200.0f;
    }
    CameraModelRay a, b;
    ASSERT_TRUE(s.getRay(200.0, 50.0, 0.0f, 0.0f, a, nullptr));
    ASSERT_TRUE(ws.getRay(200.0, 50.0, 0.0f, 0.0f, b, nullptr));
    expectDir(a.dir, frameVector(0.0f, 1.0f, 1.0f));
    expectDir(b.dir, frameVector(0.0f, 0.5f, float(std::sqrt(0.75))));
}

TEST(ProjectionCameraModels, CylindricalPerspectiveAndOrthographic) {
    CylindricCamera m = placed<CylindricCamera>();
    m.angle = float(pi);
    m.kv = 2.0f;
    m.viewHeight = 10.0f;
    m.invWidth = 1.0f / 400.0f, m.invHeight = 1.0f / 200.0f;
    CameraModelRay ray;
    // The left edge looks a quarter turn left; a quarter image up goes up by e·kv = 0.5.
    ASSERT_TRUE(m.getRay(0.0, 50.0, 0.0f, 0.0f, ray, nullptr));
    expectDir(ray.dir, frameVector(-1.0f, 0.5f, 0.0f));
    m.perspective = 0;
    ASSERT_TRUE(m.getRay(200.0, 50.0, 0.0f, 0.0f, ray, nullptr));
    expectDir(ray.dir, forwardAxis);
    EXPECT_NEAR(ray.origin.z, 3.0 + 0.25 * 10.0, 1e-6);
}

BoxCamera box(float margin) {
    BoxCamera m = placed<BoxCamera>();
    m.imageWidth = 300.0f, m.imageHeight = 400.0f;
    m.gx = 3.0f / 300.0f, m.gy = 4.0f / 400.0f;
    m.margin = margin;
    return m;
}

TEST(ProjectionCameraModels, BoxFaces) {
    const BoxCamera m = box(0.0f);
    struct Case {
        const char* name;
        double x, y;
        bool ray;
        Vector dir;  // along right, up, forward
    };
    const Case cases[] = {
        {"front centre", 150.0, 150.0, true, Vector(0.0f, 0.0f, 1.0f)},
        {"outside the cross", 50.0, 50.0, false, Vector()},
        {"left centre", 50.0, 150.0, true, Vector(-1.0f, 0.0f, 0.0f)},
        {"right centre", 250.0, 150.0, true, Vector(1.0f, 0.0f, 0.0f)},
        {"top centre", 150.0, 50.0, true, Vector(0.0f, 1.0f, 0.0f)},
        {"bottom centre", 150.0, 250.0, true, Vector(0.0f, -1.0f, 0.0f)},
        {"back centre", 150.0, 350.0, true, Vector(0.0f, 0.0f, -1.0f)},
        {"front top-right corner", 200.0, 100.0, true, Vector(1.0f, 1.0f, 1.0f)},
        {"right of the back face", 250.0, 350.0, false, Vector()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraModelRay ray;
        ASSERT_EQ(m.getRay(c.x, c.y, 0.0f, 0.0f, ray, nullptr), c.ray);
        if (c.ray) expectDir(ray.dir, frameVector(c.dir.x, c.dir.y, c.dir.z));
    }
    // The margin lets the left face reach 2 pixels above its top edge (y = 100); the edges
    // themselves fall a hair below the pixel since 4/400 rounds down in float.
    const BoxCamera withMargin = box(2.0f);
    CameraModelRay ray;
    EXPECT_FALSE(m.getRay(50.0, 99.0, 0.0f, 0.0f, ray, nullptr));
    EXPECT_TRUE(withMargin.getRay(50.0, 98.001, 0.0f, 0.0f, ray, nullptr));
    EXPECT_TRUE(withMargin.getRay(50.0, 201.999, 0.0f, 0.0f, ray, nullptr));
    EXPECT_FALSE(withMargin.getRay(50.0, 97.99, 0.0f, 0.0f, ray, nullptr));
}

FishEyeCamera fishEye(float curve) {
    FishEyeCamera m = placed<FishEyeCamera>();
    m.imageWidth = 400.0f, m.imageHeight = 400.0f;
    m.cx = 200.0f, m.cy = 200.0f;
    m.px = m.py = 1.0f / 400.0f;
    m.curve = curve;
    m.ballCentre = Vector(0.0f, 2.0f, 0.0f);
    return m;
}

TEST(ProjectionCameraModels, FishEyeReflectsOffTheBall) {
    // The model's frame has right and forward negated: d0 = (-(x - cx)·px, 1, -(y - cy)·py)
    // along (-right, -forward, up) of the camera.
    const Vector mRight = -1.0f * rightAxis, mForward = -1.0f * forwardAxis;
    CameraModelRay ray;
    ASSERT_TRUE(fishEye(2.0f).getRay(260.0, 150.0, 0.0f, 0.0f, ray, nullptr));
    expectDir(ray.dir, mRight * (-60.0f / 400.0f) + mForward + upAxis * (50.0f / 400.0f));

    // A mirror sends the centre ray straight back, from the ball's near pole.
    ASSERT_TRUE(fishEye(1.0f).getRay(200.0, 200.0, 0.0f, 0.0f, ray, nullptr));
    expectDir(ray.dir, forwardAxis);
    // The origin is the position moved by the ball's normal at the hit: one unit forward.
    EXPECT_NEAR(ray.origin.x, 2.0, 1e-6);
    EXPECT_NEAR(ray.origin.y, 2.0, 1e-6);
    EXPECT_NEAR(ray.origin.z, 3.0, 1e-6);

    // Past the ball's rim (|d0| slopes above 1/sqrt(3) miss a unit ball at distance 2).
    EXPECT_FALSE(fishEye(1.0f).getRay(200.0 + 400.0 * 0.6, 200.0, 0.0f, 0.0f, ray, nullptr));
    // A lens inside the ball has no ray.
    FishEyeCamera inside = fishEye(1.0f);
    inside.ballCentre = Vector(0.0f, 0.5f, 0.0f);
    EXPECT_FALSE(inside.getRay(200.0, 200.0, 0.0f, 0.0f, ray, nullptr));
}

TEST(ProjectionCameraModels, ModelsWithoutPointMappingGiveTheOrigin) {
    SphereCamera sphere = placed<SphereCamera>();
    CylindricCamera cylinder = placed<CylindricCamera>();
    BoxCamera cube = box(0.0f);
    FishEyeCamera fish = fishEye(1.0f);
    const Camera* models[] = {&sphere, &cylinder, &cube, &fish};
    const Vector p = eye + forwardAxis * 10.0f + rightAxis;
    for (const Camera* m : models) {
        float x = -1.0f, y = -1.0f;
        m->pointToScreen(p, x, y, 0.5f, 0.5f);
        EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(y, 0.0f);
        EXPECT_EQ(m->project(p), p);
    }
}

// The twelve derivatives of a model against central differences of its rays over a grid of
// pixels; each derivative vector within 1e-3 of its difference, relative to the larger.
void checkDerivatives(const Camera& m, const char* name, double x0, double x1, double y0, double y1) {
    SCOPED_TRACE(name);
    const double step = 0.5;
    int checked = 0;
    for (int j = 0; j <= 4; ++j) {
        for (int i = 0; i <= 4; ++i) {
            const double x = x0 + (x1 - x0) * i / 4.0, y = y0 + (y1 - y0) * j / 4.0;
            CameraModelRay ray, l, r, u, d;
            float derivs[12];
            if (!m.getRay(x, y, 0.3f, 0.6f, ray, derivs)) continue;
            ASSERT_TRUE(m.getRay(x - step, y, 0.3f, 0.6f, l, nullptr));
            ASSERT_TRUE(m.getRay(x + step, y, 0.3f, 0.6f, r, nullptr));
            ASSERT_TRUE(m.getRay(x, y - step, 0.3f, 0.6f, u, nullptr));
            ASSERT_TRUE(m.getRay(x, y + step, 0.3f, 0.6f, d, nullptr));
            const double numeric[12] = {
                (r.origin.x - l.origin.x) / (2 * step), (r.origin.y - l.origin.y) / (2 * step),
                (r.origin.z - l.origin.z) / (2 * step), (d.origin.x - u.origin.x) / (2 * step),
                (d.origin.y - u.origin.y) / (2 * step), (d.origin.z - u.origin.z) / (2 * step),
                (double(r.dir.x) - l.dir.x) / (2 * step), (double(r.dir.y) - l.dir.y) / (2 * step),
                (double(r.dir.z) - l.dir.z) / (2 * step), (double(d.dir.x) - u.dir.x) / (2 * step),
                (double(d.dir.y) - u.dir.y) / (2 * step), (double(d.dir.z) - u.dir.z) / (2 * step)};
            for (int k = 0; k < 4; ++k) {
                double diff = 0.0, size = 0.0;
                for (int c = 0; c < 3; ++c) {
                    diff = std::max(diff, std::fabs(derivs[3 * k + c] - numeric[3 * k + c]));
                    size = std::max({size, std::fabs(double(derivs[3 * k + c])), std::fabs(numeric[3 * k + c])});
                }
                EXPECT_LE(diff, 1e-3 * size + 1e-7) << "pixel (" << x << ", " << y << "), derivative " << k;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(ProjectionCameraModels, DerivativesMatchCentralDifferences) {
    PinholeCamera pin = pinhole(0.2f, 0.3f);
    OrthoCamera ortho = placed<OrthoCamera>();
    ortho.viewWidth = 8.0f, ortho.viewHeight = 6.0f;
    ortho.invWidth = 1.0f / 640.0f, ortho.invHeight = 1.0f / 480.0f;
    SphereCamera sphere = placed<SphereCamera>();
    WarpedSphereCamera warped = placed<WarpedSphereCamera>();
    for (SphereCamera* m : {&sphere, static_cast<SphereCamera*>(&warped)}) {
        m->imageWidth = 640.0f, m->imageHeight = 480.0f;
        m->kx = 0.7f / 640.0f, m->ky = 0.9f / 480.0f;
    }
    CylindricCamera cylinder = placed<CylindricCamera>(), flatCylinder = placed<CylindricCamera>();
    for (CylindricCamera* m : {&cylinder, &flatCylinder}) {
        m->angle = 2.5f, m->kv = 1.3f, m->viewHeight = 20.0f;
        m->invWidth = 1.0f / 640.0f, m->invHeight = 1.0f / 480.0f;
    }
    flatCylinder.perspective = 0;
    BoxCamera cube = box(2.0f);
    FishEyeCamera fish = fishEye(1.3f);
    fish.lensRadius = 0.2f;

    checkDerivatives(pin, "pinhole", 10.0, 630.0, 10.0, 470.0);
    checkDerivatives(ortho, "orthographic", 10.0, 630.0, 10.0, 470.0);
    checkDerivatives(sphere, "spherical", 10.0, 630.0, 10.0, 470.0);
    checkDerivatives(warped, "warped spherical", 10.0, 630.0, 10.0, 470.0);
    checkDerivatives(cylinder, "cylindrical", 10.0, 630.0, 10.0, 470.0);
    checkDerivatives(flatCylinder, "orthographic cylindrical", 10.0, 630.0, 10.0, 470.0);
    checkDerivatives(cube, "box", 7.0, 283.0, 7.0, 383.0);  // no grid point on a face edge
    checkDerivatives(fish, "fish-eye", 120.0, 280.0, 120.0, 280.0);
}

TEST(ProjectionCameraModels, LookAtBuildsAnOrthonormalFrame) {
    PinholeCamera m;
    m.lookAt(Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 10.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(m.forward, Vector(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(m.right, Vector(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(m.up, Vector(0.0f, 0.0f, 1.0f));
    FishEyeCamera f;
    f.lookAt(Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 10.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(f.forward, Vector(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(f.right, Vector(-1.0f, 0.0f, 0.0f));
    // Distance along the view: the differences in float, the product in double.
    m.setView(Vector(1.0f, 1.0f, 1.0f), Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f), Vector(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(m.distanceAlongView(Vector(5.0f, 4.0f, -2.0f)), 3.0);
}

}  // namespace
