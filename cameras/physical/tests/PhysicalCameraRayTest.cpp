// Rays, packets and image positions of the physical camera: the lens model (aperture, blades,
// anisotropy, vignetting, distortion), derivatives, invalid rays and the mapping back.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "cameras/physical/tests/CameraTestSupport.h"
#include "qutils/QuilContext.h"

namespace {

using namespace cameratest;

const double pi = 3.14159265358979;

// The lens point of a ray through the image centre: its origin in camera space (identity camera).
void lensPointOf(CameraFixture& f, float u, float w, double& x, double& y) {
    CameraRay ray;
    // ASSERT_EQ needs a function returning void, so the lens point goes back through x and y.
    // Pixel (320, 240) is the middle of the 640 × 480 image.
    ASSERT_EQ(f.camera.generateRay(320.0, 240.0, 0.0, u, w, ray, nullptr), 1);
    EXPECT_EQ(ray.origin.z, 0.0);
    x = ray.origin.x;
    y = ray.origin.y;
}

// Each case gives a lens sample (u, w) and the point it must hit. The square root of u is the
// distance from the lens centre and w the fraction of a full turn. With blades the point lies on a
// polygon whose corners touch the circle.
TEST(PhysicalCameraRay, ApertureShapes) {
    struct Case {
        const char* name;
        bool blades;
        int bladesNum;
        // rotation is in degrees and goes to blades_rotation as it stands.
        float rotation, anisotropy, u, w;
        double x, y;  // in aperture radii
    };
    // For the half radius, u = 0.25 gives √0.25 = 0.5 and w = 0.5 half a turn, so (-0.5, 0). On
    // the square, w = 0.125 is halfway from corner (1, 0) to corner (0, 1), so (0.5, 0.5), closer
    // in than the circle's (0.707, 0.707). Anisotropy 0.5 multiplies x by 2 and y by 0.5, and a
    // negative value swaps the two factors.
    const Case cases[] = {
        {"lens centre", false, 5, 0.0f, 0.0f, 0.0f, 0.37f, 0.0, 0.0},
        {"lens centre with blades", true, 5, 0.0f, 0.0f, 0.0f, 0.37f, 0.0, 0.0},
        {"circle", false, 5, 0.0f, 0.0f, 1.0f, 0.125f, std::sqrt(0.5), std::sqrt(0.5)},
        {"blades on, zero blades: circle", true, 0, 0.0f, 0.0f, 1.0f, 0.125f, std::sqrt(0.5), std::sqrt(0.5)},
        {"half radius: u is the squared radius", false, 5, 0.0f, 0.0f, 0.25f, 0.5f, -0.5, 0.0},
        {"square corner", true, 4, 0.0f, 0.0f, 1.0f, 0.0f, 1.0, 0.0},
        {"square corner turned a quarter", true, 4, 90.0f, 0.0f, 1.0f, 0.0f, 0.0, 1.0},
        {"square edge midpoint", true, 4, 0.0f, 0.0f, 1.0f, 0.125f, 0.5, 0.5},
        {"anisotropy 0.5 stretches x", false, 5, 0.0f, 0.5f, 1.0f, 0.0f, 2.0, 0.0},
        {"anisotropy 0.5 squeezes y", false, 5, 0.0f, 0.5f, 1.0f, 0.25f, 0.0, 0.5},
        {"anisotropy -0.5 squeezes x", false, 5, 0.0f, -0.5f, 1.0f, 0.0f, 0.5, 0.0},
        {"anisotropy -0.5 stretches y", false, 5, 0.0f, -0.5f, 1.0f, 0.25f, 0.0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps one case's parameters out of the next.
        CameraFixture f;
        f.set("f_number", ParamItem::fromFloat(2.0f));  // aperture 0.02, radius 0.01
        f.set("blades_enable", ParamItem::fromBool(c.blades));
        f.set("blades_num", ParamItem::fromInt(c.bladesNum));
        f.set("blades_rotation", ParamItem::fromFloat(c.rotation));
        f.set("anisotropy", ParamItem::fromFloat(c.anisotropy));
        // Values must be set before begin, which copies them from the list into the record the
        // camera reads.
        f.begin();
        double x, y;
        lensPointOf(f, c.u, c.w, x, y);
        // The expected points are in aperture radii, so they are scaled by the radius of 0.01
        // units.
        EXPECT_NEAR(x, 0.01 * c.x, 1e-7);
        EXPECT_NEAR(y, 0.01 * c.y, 1e-7);
    }
}

TEST(PhysicalCameraRay, CentreRayLooksDownTheAxisInWorldSpace) {
    CameraFixture f;
    // Camera turned to look along +x (its -z), placed at (1, 2, 3).
    f.renderer.frame.cameraToWorld =
        TraceTransform(Matrix(Vector(0, 0, 1), Vector(0, 1, 0), Vector(-1, 0, 0)), TracePoint(1, 2, 3));
    f.begin();
    CameraRay ray;
    ASSERT_EQ(f.camera.generateRay(320.0, 240.0, 0.0, 0.0f, 0.0f, ray, nullptr), 1);
    // With u = 0 the ray starts at the lens centre, which the transform moves exactly onto the
    // camera position.
    EXPECT_EQ(ray.origin, TracePoint(1, 2, 3));
    EXPECT_NEAR(ray.dir.x, 1.0f, 1e-6f);
    EXPECT_NEAR(ray.dir.y, 0.0f, 1e-6f);
    EXPECT_NEAR(ray.dir.z, 0.0f, 1e-6f);
    EXPECT_EQ(ray.nearDist, 0.0);
    // The far distance is a float constant widened to double. 1e18 has no exact float, so
    // comparing with the double 1e18 would fail.
    EXPECT_EQ(ray.farDist, double(1e18f));
}

// The strength blends between no darkening and the full fourth power of the cosine: factor = 1 -
// strength + strength · cos⁴.
TEST(PhysicalCameraRay, VignettingIsCosineToTheFourth) {
    for (float strength : {1.0f, 0.5f, 0.0f}) {
        SCOPED_TRACE(strength);
        CameraFixture f;
        f.set("vignetting", ParamItem::fromFloat(strength));
        f.begin();
        // Starting from white makes the colour after the call equal to the vignetting factor
        // itself.
        Color color(1.0f, 1.0f, 1.0f);
        CameraRay ray;
        ASSERT_EQ(f.camera.generateRay(0.0, 0.0, 0.0, 0.0f, 0.0f, ray, &color), 1);
        // The top-left corner's film point: half the gate across, 0.375 of it down.
        const double xf = 0.5 * 0.036, yf = 0.375 * 0.036, v = defaultImageDistance;
        // This is the squared cosine of the angle between the axis and the line from film point to
        // lens centre. Here it is about 0.7597, so the factor is about 0.577 at strength 1 and
        // 0.789 at strength 0.5.
        const double cos2 = v * v / (xf * xf + yf * yf + v * v);
        const double expected = 1.0 - strength + strength * cos2 * cos2;
        EXPECT_NEAR(color.r, expected, 1e-5);
        EXPECT_EQ(color.g, color.r);
    }
}

// The model ties the undistorted radius r to the distorted radius rho by rho · (1 - k · rho²) = r.
// The test puts the radius found by the sampler back into that equation instead of repeating its
// solution.
TEST(PhysicalCameraRay, CubicDistortionRadiusSolvesTheModel) {
    for (float k : {0.1f, -0.1f, 0.15f, -0.5f}) {
        // Film positions are fractions of the gate width from the centre. The tightest pair is k =
        // 0.15 with xs = 0.45: r = 0.9 and k r² = 0.1215, still under 4/27 ≈ 0.148.
        for (double xs : {0.05, 0.25, 0.45}) {
            SCOPED_TRACE(testing::Message() << "k " << k << " xs " << xs);
            CameraFixture f;
            f.set("distortion_type", ParamItem::fromInt(1));
            f.set("distortion", ParamItem::fromFloat(k));
            f.begin();
            CameraState s = f.state();
            LensRay ray;
            // (k r² stays below 4/27, where the barrel distortion folds over and has no root.)
            ASSERT_EQ(PhysicalCameraSampler::computeLensRay(xs, 0.0, 0.0, 0.0, s.imageDistance, s, ray, nullptr), 1);
            const double t = 200.0 / -ray.dir[2];  // Zf = D / t at the lens centre
            // r counts half gate widths, hence the factor 2. For k = 0.1 and xs = 0.25, r is 0.5
            // and rho comes out near 0.5135.
            const double r = 2.0 * xs, rho = t * r;
            EXPECT_NEAR(rho * (1.0 - k * rho * rho), r, 1e-5);
        }
    }
}

// The derivatives stored by generateRay must equal differences built here from four computeRay
// calls, each 0.01 pixel to one side. Lens sample and time stay the same, so the pixel position is
// all that changes.
TEST(PhysicalCameraRay, DerivativesAreCentralDifferences) {
    CameraFixture f;
    f.set("f_number", ParamItem::fromFloat(2.0f));
    f.set("distortion", ParamItem::fromFloat(0.1f));
    f.set("distortion_type", ParamItem::fromInt(1));
    f.renderer.frame.cameraToWorld = TraceTransform(Matrix(Vector(0, 0, -1), Vector(0, 1, 0), Vector(1, 0, 0)), TracePoint(5, 0, 0));
    f.begin();
    CameraRay ray, l, r, u, d;
    ASSERT_EQ(f.camera.generateRay(100.0, 50.0, 0.0, 0.6f, 0.3f, ray, nullptr), 1);
    ASSERT_TRUE(f.camera.computeRay(100.0 - 0.01f, 50.0, 0.6f, 0.3f, 0.0, l, nullptr, nullptr, nullptr));
    ASSERT_TRUE(f.camera.computeRay(100.0 + 0.01f, 50.0, 0.6f, 0.3f, 0.0, r, nullptr, nullptr, nullptr));
    ASSERT_TRUE(f.camera.computeRay(100.0, 50.0 - 0.01f, 0.6f, 0.3f, 0.0, u, nullptr, nullptr, nullptr));
    ASSERT_TRUE(f.camera.computeRay(100.0, 50.0 + 0.01f, 0.6f, 0.3f, 0.0, d, nullptr, nullptr, nullptr));
    for (int i = 0; i < 3; ++i) {
        // derivs holds four vectors in a row: origin by x, origin by y, direction by x, direction
        // by y. Origins are subtracted before the cast to float, which keeps the small difference
        // from being rounded away.
        EXPECT_FLOAT_EQ(ray.derivs[i], float(r.origin[i] - l.origin[i]) / 0.02f);
        EXPECT_FLOAT_EQ(ray.derivs[3 + i], float(d.origin[i] - u.origin[i]) / 0.02f);
        EXPECT_FLOAT_EQ(ray.derivs[6 + i], ((&r.dir.x)[i] - (&l.dir.x)[i]) / 0.02f);
        EXPECT_FLOAT_EQ(ray.derivs[9 + i], ((&d.dir.x)[i] - (&u.dir.x)[i]) / 0.02f);
    }
    // A focused camera: one pixel to the right turns the direction by about W / (v · 640).
    const float expectedTurn = float(0.036 / defaultImageDistance / 640.0);
    // Image x runs along world z for this camera, hence component 2, and fabs leaves its sign
    // open. The estimate of about 0.0014 holds on the axis; the 20 percent band allows for a pixel
    // well away from it.
    EXPECT_NEAR(std::fabs(ray.derivs[6 + 2]), expectedTurn, 0.2f * expectedTurn);
}

TEST(PhysicalCameraRay, InvalidRaysAreNotWritten) {
    CameraFixture f;
    f.set("distortion", ParamItem::fromFloat(100.0f));  // quadratic: no focus depth at the edges
    f.begin();
    CameraRay ray;
    // Marker values in the ray and the colour show whether a failed call wrote anything.
    ray.origin = TracePoint(7, 7, 7);
    Color color(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(f.camera.generateRay(0.0, 0.0, 0.0, 0.0f, 0.0f, ray, &color), 0);
    EXPECT_EQ(ray.origin, TracePoint(7, 7, 7));
    EXPECT_EQ(color.r, 0.5f);
    // Failure belongs to the single ray: the same camera still makes one through the image centre.
    EXPECT_EQ(f.camera.generateRay(320.0, 240.0, 0.0, 0.0f, 0.0f, ray, &color), 1);

    CameraRayPacket packet;
    packet.count = 3;
    // The middle ray lies on the left edge, where this distortion leaves no focus depth; its
    // neighbours lie close to the centre.
    const double xs[] = {320.0, 0.0, 330.0};
    for (int i = 0; i < 3; ++i) {
        packet.imageX[i] = xs[i];
        packet.imageY[i] = 240.0;
        packet.times[i] = 0.0f;
        packet.lensU[i] = packet.lensV[i] = 0.0f;
    }
    // One invalid ray makes the whole packet return 0, yet the other rays are still filled in.
    EXPECT_EQ(f.camera.generateRays(packet), 0);
    EXPECT_EQ(packet.flags, 1);
    // Unlike the single ray, an invalid packet entry is written: both distances become -1e18f and
    // the colour black, so its slot can be told from a usable one.
    EXPECT_EQ(packet.nearDist[1], -double(1e18f));
    EXPECT_EQ(packet.farDist[1], -double(1e18f));
    EXPECT_EQ(packet.color[1][0], 0.0f);
    EXPECT_EQ(packet.color[1][2], 0.0f);
    for (int i : {0, 2}) {
        EXPECT_EQ(packet.nearDist[i], 0.0);
        EXPECT_EQ(packet.farDist[i], double(1e18f));
        EXPECT_NEAR(packet.color[i][1], 1.0f, 1e-3f);  // vignetting at the lens centre near the axis
        EXPECT_LT(packet.dir[i][2], -0.99f);
    }
    packet.count = 2;
    packet.imageX[1] = 310.0;
    EXPECT_EQ(f.camera.generateRays(packet), 1);
    // An empty packet has no invalid ray and so counts as a success.
    packet.count = 0;
    EXPECT_EQ(f.camera.generateRays(packet), 1);
}

TEST(PhysicalCameraPoints, AxisPointMapsToTheOffsetCentre) {
    CameraFixture f;
    f.set("horizontal_offset", ParamItem::fromFloat(0.1f));
    f.begin();
    const ScreenPosition p = f.camera.mapPointToScreen(TracePoint(0, 0, -50));
    // An offset of 0.1 moves the axis by a tenth of the image width: 0.6 · 640 = 384.
    EXPECT_NEAR(p.x, (0.5f + 0.1f) * 640.0f, 1e-3f);
    EXPECT_NEAR(p.y, 240.0f, 1e-3f);
    // The camera looks down -z, so z = 5 is behind it and both coordinates become -1.
    const ScreenPosition behind = f.camera.mapPointToScreen(TracePoint(0, 0, 5));
    EXPECT_EQ(behind.x, -1.0f);
    EXPECT_EQ(behind.y, -1.0f);

    QuilContext rc;
    rc.renderer = &f.renderer;
    rc.shadePoint = TracePoint(0, 0, 5);
    float position[2], weight = 0.0f;
    EXPECT_EQ(f.camera.mapShadePointToScreen(rc, position, weight), 0);
    EXPECT_EQ(position[0], -1.0f);
    rc.shadePoint = TracePoint(3, -2, -50);
    ASSERT_EQ(f.camera.mapShadePointToScreen(rc, position, weight), 1);
    // For a point in front, the shading context variant must agree with the direct mapping.
    const ScreenPosition direct = f.camera.mapPointToScreen(rc.shadePoint);
    EXPECT_NEAR(position[0], direct.x, 1e-3f);
    EXPECT_NEAR(position[1], direct.y, 1e-3f);
    EXPECT_EQ(weight, 1.0f);
}

TEST(PhysicalCameraPoints, RaysMapBackToTheirPixels) {
    struct Case {
        const char* name;
        const char* param;
        float value;
    };
    const Case cases[] = {
        {"plain", "zoom_factor", 1.0f},          {"zoom", "zoom_factor", 2.0f},
        {"vertical offset", "vertical_offset", -0.1f}, {"lens shift", "lens_shift", 0.3f},
        {"horizontal shift", "horizontal_shift", -0.2f}, {"horizontal offset", "horizontal_offset", 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraFixture f;
        f.set(c.param, ParamItem::fromFloat(c.value));
        // Pixels that are not square would reveal an aspect applied in one direction of the
        // mapping but not in the other.
        f.renderer.frame.pixelAspect = 1.5f;
        f.renderer.frame.cameraToWorld =
            TraceTransform(Matrix(Vector(0, 0, -1), Vector(0, 1, 0), Vector(1, 0, 0)), TracePoint(1, 2, 3));
        f.renderer.frame.worldToCamera = f.renderer.frame.cameraToWorld;
        // makeInverse works in place, so the matrix is first copied from cameraToWorld. Mapping
        // back needs this inverse to match the transform the rays used.
        f.renderer.frame.worldToCamera.makeInverse();
        f.begin();
        const double pixels[][2] = {{10.0, 20.0}, {320.0, 240.0}, {600.5, 470.25}};
        for (const double* px : pixels) {
            CameraRay ray;
            // Lens sample 0 sends the ray through the lens centre, where each depth along it
            // projects to the same pixel. That lets the 40 units below be an arbitrary distance.
            ASSERT_EQ(f.camera.generateRay(px[0], px[1], 0.0, 0.0f, 0.0f, ray, nullptr), 1);
            const TracePoint far = ray.origin + TracePoint(ray.dir) * 40.0;
            const ScreenPosition back = f.camera.mapPointToScreen(far);
            EXPECT_NEAR(back.x, px[0], 1e-3);
            EXPECT_NEAR(back.y, px[1], 1e-3);
        }
    }
}

// A lens file with one calibration: a strong barrel distortion at 40 mm.
std::string writeLensFile() {
    const std::string path = testing::TempDir() + "/physical_camera_test.qulens";
    // The stream closes when the function returns, so the text is on disk before a camera opens
    // the file.
    std::ofstream out(path);
    out << "version 0.1\n# Calibration photo #1 begin\nfocalLength=40\nflags=1\nk0=1.0\nk1=-0.2\nk2=0\n"
           "squeeze=1\nlambda_x=0\nlambda_y=0\n# Calibration photo #1 end\n";
    return path;
}

// A lens profile changes the generated rays, while mapPointToScreen gives the same position with
// and without it.
TEST(PhysicalCameraPoints, LensFileBendsRaysButNotPointMapping) {
    const std::string path = writeLensFile();
    CameraFixture plain, lens, quadratic;
    lens.set("distortion_type", ParamItem::fromInt(2));
    lens.set("lens_file", ParamItem::fromString(path.c_str()));
    quadratic.set("lens_file", ParamItem::fromString(path.c_str()));  // type 0: the file is not read
    plain.begin();
    // The lens file is read during begin, so type and path have to be set first.
    lens.begin();
    quadratic.begin();
    EXPECT_TRUE(lens.camera.hasLensProfile());
    EXPECT_FALSE(quadratic.camera.hasLensProfile());
    CameraRay a, b, c;
    ASSERT_EQ(plain.camera.generateRay(20.0, 30.0, 0.0, 0.0f, 0.0f, a, nullptr), 1);
    ASSERT_EQ(lens.camera.generateRay(20.0, 30.0, 0.0, 0.0f, 0.0f, b, nullptr), 1);
    ASSERT_EQ(quadratic.camera.generateRay(20.0, 30.0, 0.0, 0.0f, 0.0f, c, nullptr), 1);
    EXPECT_GT(std::fabs(a.dir.x - b.dir.x), 1e-3f);
    // Exact equality holds because the quadratic camera ignores the file name and its distortion
    // is still the default.
    EXPECT_EQ(a.dir.x, c.dir.x);
    const TracePoint p(2, 1, -30);
    EXPECT_EQ(plain.camera.mapPointToScreen(p).x, lens.camera.mapPointToScreen(p).x);
    EXPECT_EQ(plain.camera.mapPointToScreen(p).y, lens.camera.mapPointToScreen(p).y);
    std::remove(path.c_str());
}

}  // namespace
