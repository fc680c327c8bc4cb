// The projection camera samplers on a stand-in renderer: the factory, each sampler's set-up
// from the sequence and frame data, clipping, packets, point mapping and the inner camera.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cameras/projection/CameraSampler.h"
#include "cameras/projection/tests/ProjectionTestSupport.h"
#include "qutils/ImageFilter.h"
#include "qutils/SceneHost.h"

namespace {

using namespace QUtils;
using namespace projectiontest;

const char* const fovWarning = "Camera FOV is too small, possible round-off errors.\n";

// A camera at (1, 2, 3) looking along +x with up +z: its transform's columns are right (0, 1,
// 0), up (0, 0, 1) and back (-1, 0, 0).
struct SamplerFixture {
    SamplerFixture() {
        frame().cameraToWorld =
            TraceTransform(Matrix(Vector(0, 1, 0), Vector(0, 0, 1), Vector(-1, 0, 0)), TracePoint(1, 2, 3));
        frame().imgWidth = 640;
        frame().imageHeight = 480;
        frame().fov = float(pi / 2.0);
    }
    QuilFrameData& frame() { return renderer.frame; }
    QuilSequenceData& sequence() { return renderer.sequence; }
    std::unique_ptr<CameraSampler> make(int type, int ortho = 0, QuilCamera* inner = nullptr) {
        std::unique_ptr<CameraSampler> s(createCameraSampler(type, ortho, inner));
        s->setup(&renderer, &renderer.sequence, &renderer.frame);
        return s;
    }
    int logged(const char* text) {
        int n = 0;
        for (const ProgressCallback::Message& m : renderer.log.getMessages())
            n += m.text == text && m.type == 1 && m.level == 10000;
        return n;
    }
    StandInRenderer renderer;
};

const Vector forward(1, 0, 0), right(0, 1, 0), up(0, 0, 1);

// Records the events it receives; its frame begin writes a field of view of its own.
struct InnerCamera : QuilCamera {
    int generateRay(double, double, double, float, float, CameraRay&, Color*) override { return 0; }
    int generateRays(CameraRayPacket&) override { return 0; }
    void renderBegin(QuilRenderer*) override { events += "renderBegin "; }
    void renderEnd(QuilRenderer*) override { events += "renderEnd "; }
    void frameBegin(QuilRenderer* r) override {
        events += "frameBegin ";
        r->getFrameData()->fov = 0.1f;
    }
    void frameEnd(QuilRenderer*) override { events += "frameEnd "; }
    Color getExposureColor() override { return Color(0.5f, 0.25f, 2.0f); }
    std::string events;
};

TEST(ProjectionCameraSamplers, FactoryPicksTheSamplerForTheType) {
    InnerCamera inner;
    struct Case {
        int type, ortho;
        const char* kind;
        bool keepsInner;
    };
    const Case cases[] = {
        {5, 1, "ortho", true},   {0, 0, "pinhole", false},  {9, 0, "pinhole", false}, {-1, 0, "pinhole", false},
        {8, 0, "pinhole", true}, {1, 0, "sphere", true},    {2, 0, "cylinder", true}, {3, 0, "flat cylinder", true},
        {4, 0, "box", true},     {5, 0, "fish-eye", true},  {6, 0, "warped", true},   {7, 0, "ortho", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.ortho ? " orthographic" : ""));
        std::unique_ptr<CameraSampler> s(createCameraSampler(c.type, c.ortho, &inner));
        const std::string kind = dynamic_cast<PinholeCameraSampler*>(s.get())            ? "pinhole"
                                 : dynamic_cast<OrthoCameraSampler*>(s.get())            ? "ortho"
                                 : dynamic_cast<SphericalCameraSampler*>(s.get())        ? "sphere"
                                 : dynamic_cast<WarpedSphericalCameraSampler*>(s.get())  ? "warped"
                                 : dynamic_cast<CylindricalCameraSampler*>(s.get())      ? "cylinder"
                                 : dynamic_cast<CylindricalOrthoCameraSampler*>(s.get()) ? "flat cylinder"
                                 : dynamic_cast<BoxCameraSampler*>(s.get())              ? "box"
                                 : dynamic_cast<FishEyeCameraSampler*>(s.get())          ? "fish-eye"
                                                                                         : "?";
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(s->getInnerCamera(), c.keepsInner ? &inner : nullptr);
        EXPECT_EQ(s->isPerspective(), kind == "pinhole");
    }
}

TEST(ProjectionCameraSamplers, PinholeSetUpFromTheRenderData) {
    SamplerFixture f;
    f.frame().aperture = 0.5f;
    f.frame().focalDistance = 7.0f;
    f.frame().bladeRotation = 0.3f;
    f.frame().imagePlaneScale = 2.0f;
    f.frame().pixelAspect = 2.0f;
    f.sequence().dof.centerBias = 1.0f;
    f.sequence().dof.bladesOn = 1;
    f.sequence().dof.bladeCount = 6;
    f.sequence().dof.anisotropy = 0.25f;
    struct Case {
        int dof;
        float aperture, focus, exponent;
        int blades;
    };
    for (const Case& c : {Case{0, 0.0f, 1.0f, 1.0f, 0}, Case{1, 0.5f, 7.0f, 0.5f, 1}}) {
        SCOPED_TRACE(c.dof ? "depth of field on" : "depth of field off");
        f.sequence().dof.on = c.dof;
        auto s = f.make(0);
        const auto& m = static_cast<const PinholeCamera&>(*s->getModel());
        EXPECT_EQ(m.aperture, c.aperture);
        EXPECT_EQ(m.focus, c.focus);
        EXPECT_EQ(m.centerBiasExponent, c.exponent);
        EXPECT_EQ(m.bladesOn, c.blades);
        EXPECT_EQ(m.bladeCount, 6);
        EXPECT_EQ(m.bladeRotation, 0.3f);
        EXPECT_EQ(m.anisotropy, 0.25f);
        EXPECT_FLOAT_EQ(m.pw, float(2.0 * std::tan(pi / 4.0) * 2.0 / 640.0));
        EXPECT_FLOAT_EQ(m.ph, -m.pw / 2.0f);
        EXPECT_EQ(m.w, 640.0f);
        EXPECT_EQ(m.h, 480.0f);
        EXPECT_EQ(m.position, TracePoint(1, 2, 3));
        EXPECT_EQ(m.forward, forward);
        EXPECT_EQ(m.up, up);
        EXPECT_EQ(m.right, right);
    }
    // A negative centre bias gives the exponent 1 - b.
    f.sequence().dof.centerBias = -1.0f;
    auto s = f.make(0);
    EXPECT_EQ(static_cast<const PinholeCamera&>(*s->getModel()).centerBiasExponent, 2.0f);

    // Depth of field off: every ray starts at the camera, through its pixel.
    f.sequence().dof.on = 0;
    f.frame().imagePlaneScale = 1.0f;
    f.frame().pixelAspect = 1.0f;
    s = f.make(0);
    CameraRay ray;
    ASSERT_EQ(s->generateRay(640.0, 0.0, 0.0, 0.7f, 0.2f, ray, nullptr), 1);
    EXPECT_EQ(ray.origin, TracePoint(1, 2, 3));
    expectDir(ray.dir, forward + right + up * 0.75f);
    EXPECT_EQ(ray.nearDist, 0.0);
    EXPECT_EQ(ray.farDist, 1e18);
}

TEST(ProjectionCameraSamplers, TinyFovWarnsOncePerSetUpAndStillMakesRays) {
    SamplerFixture f;
    f.frame().fov = 0.005f;
    auto s = f.make(0);
    EXPECT_EQ(f.logged(fovWarning), 1);
    CameraRay ray;
    ASSERT_EQ(s->generateRay(320.0, 240.0, 0.0, 0.0f, 0.0f, ray, nullptr), 1);
    expectDir(ray.dir, forward);
    s->setup(&f.renderer, &f.sequence(), &f.frame());
    EXPECT_EQ(f.logged(fovWarning), 2);
    // No warning at 0.01 and above, nor without a log.
    f.frame().fov = 0.01f;
    f.make(0);
    f.frame().fov = 0.001f;
    f.sequence().progress = nullptr;
    f.make(0);
    EXPECT_EQ(f.logged(fovWarning), 2);
}

TEST(ProjectionCameraSamplers, AngularSetUps) {
    SamplerFixture f;
    // Spherical, full turn on a 2:1 image: the vertical span is capped at π, so the top row
    // looks straight up and the centre along forward.
    f.frame().imgWidth = 800;
    f.frame().imageHeight = 400;
    f.frame().fov = float(2.0 * pi);
    for (int type : {1, 6}) {
        SCOPED_TRACE(type);
        auto s = f.make(type);
        const auto& m = static_cast<const SphereCamera&>(*s->getModel());
        EXPECT_FLOAT_EQ(m.ky, 1.0f / 400.0f);
        EXPECT_FLOAT_EQ(m.kx, 1.0f / 800.0f);
        CameraRay ray;
        ASSERT_EQ(s->generateRay(123.0, 0.0, 0.0, 0.0f, 0.0f, ray, nullptr), 1);
        expectDir(ray.dir, up, type == 6 ? 1e-3f : 1e-5f);  // the warped pole magnifies rounding
        ASSERT_EQ(s->generateRay(400.0, 200.0, 0.0, 0.0f, 0.0f, ray, nullptr), 1);
        expectDir(ray.dir, forward, 1e-5f);
    }

    // Cylindrical: fov/s above 3.139847 uses 3.139847 for the vertical angle.
    f.frame().fov = 3.0f;
    f.frame().pixelAspect = 0.5f;
    f.frame().cylinderHeight = 40.0f;
    for (int type : {2, 3}) {
        SCOPED_TRACE(type);
        auto s = f.make(type);
        const auto& m = static_cast<const CylindricCamera&>(*s->getModel());
        EXPECT_EQ(m.angle, 3.0f);
        const double kv = 2.0 * std::tan(double(3.139847f) / 2.0) * 0.5;
        EXPECT_NEAR(m.kv, kv, 1e-5 * kv);
        EXPECT_EQ(m.perspective, type == 2);
        EXPECT_EQ(m.viewHeight, type == 2 ? 100.0f : 40.0f);
    }

    // Fish-eye: the fitted ball distance, scales and centre.
    f.frame().imgWidth = 400;
    f.frame().imageHeight = 300;
    f.frame().fov = 1.0f;
    f.frame().pixelAspect = 1.0f;
    f.frame().fishEyeCurve = 1.5f;
    f.frame().fishEyeAutoFit = 1;
    auto fish = f.make(5);
    const auto& m = static_cast<const FishEyeCamera&>(*fish->getModel());
    EXPECT_FLOAT_EQ(m.ballCentre.y, float(1.0 / std::sin(1.0)));
    EXPECT_FLOAT_EQ(m.px, float(2.0 * std::tan(1.0) / 400.0));
    EXPECT_FLOAT_EQ(m.py, float(0.75 * 2.0 * std::tan(1.0) / 300.0));
    EXPECT_EQ(m.cx, 200.0f);
    EXPECT_EQ(m.cy, 150.0f);
    EXPECT_EQ(m.curve, 1.5f);
    f.frame().fishEyeAutoFit = 0;
    f.frame().fishEyeDist = 0.5f;
    fish = f.make(5);
    EXPECT_EQ(static_cast<const FishEyeCamera&>(*fish->getModel()).ballCentre.y, 1.0f);
    // A mirror ball reflects the centre ray along the frame camera's forward.
    f.frame().fishEyeCurve = 1.0f;
    fish = f.make(5);
    CameraRay ray;
    ASSERT_EQ(fish->generateRay(200.0, 150.0, 0.0, 0.0f, 0.0f, ray, nullptr), 1);
    expectDir(ray.dir, forward, 1e-5f);
}

struct HalfWidthFilter : ImageFilter {
    HalfWidthFilter() : ImageFilter(1.5f) {}
    float getWeight(double, double) override { return 1.0f; }
};

TEST(ProjectionCameraSamplers, BoxMarginFollowsTheImageFilter) {
    SamplerFixture f;
    HalfWidthFilter filter;
    f.sequence().imageFilter = &filter;
    struct Case {
        int on;
        ImageFilter* kernel;
        float margin;
    };
    for (const Case& c : {Case{1, &filter, 2.0f}, Case{0, &filter, 0.0f}, Case{1, nullptr, 0.0f}}) {
        f.sequence().imageFilterOn = c.on;
        f.sequence().imageFilter = c.kernel;
        auto s = f.make(4);
        const auto& m = static_cast<const BoxCamera&>(*s->getModel());
        EXPECT_EQ(m.margin, c.margin);
        EXPECT_FLOAT_EQ(m.gx, 3.0f / 640.0f);
        EXPECT_FLOAT_EQ(m.gy, 4.0f / 480.0f);
    }
}

TEST(ProjectionCameraSamplers, ClippingAlongTheView) {
    SamplerFixture f;
    f.frame().clippingOn = 1;
    f.frame().clipNear = 10.0f;
    f.frame().clipFar = 100.0f;
    f.frame().fov = 1.0f;
    f.frame().focalDistance = 5.0f;
    auto pinhole = f.make(0);
    CameraRay ray;
    ASSERT_EQ(pinhole->generateRay(320.0, 240.0, 0.0, 0.0f, 0.0f, ray, nullptr), 1);
    EXPECT_EQ(ray.nearDist, 10.0);
    EXPECT_EQ(ray.farDist, 100.0);
    // An oblique ray reaches the planes further along itself: distances over cos.
    ASSERT_EQ(pinhole->generateRay(640.0, 240.0, 0.0, 0.0f, 0.0f, ray, nullptr), 1);
    const double c = 1.0 / std::sqrt(1.0 + std::pow(std::tan(0.5), 2.0));
    EXPECT_NEAR(ray.nearDist, 10.0 / c, 1e-4);
    EXPECT_NEAR(ray.farDist, 100.0 / c, 1e-3);
    // Clipping off: the whole ray.
    f.frame().clippingOn = 0;
    pinhole = f.make(0);
    ASSERT_EQ(pinhole->generateRay(320.0, 240.0, 0.0, 0.0f, 0.0f, ray, nullptr), 1);
    EXPECT_EQ(ray.nearDist, 0.0);
    EXPECT_EQ(ray.farDist, 1e18);

    // Orthographic, backed off behind the scene box (0..4 on each axis, camera at (1, 2, 3)
    // inside it): the origin moves back by the box's diagonal and the distances grow by it.
    f.frame().clippingOn = 1;
    f.renderer.scene.box = StaticBox(Vector(0, 0, 0), Vector(4, 4, 4));
    f.sequence().scene = &f.renderer.scene;
    auto ortho = f.make(7);
    ASSERT_EQ(ortho->generateRay(320.0, 240.0, 0.0, 0.0f, 0.0f, ray, nullptr), 1);
    EXPECT_NEAR(ray.origin.x, 1.0, 1e-6);
    EXPECT_NEAR(ray.origin.z, 3.0, 1e-6);
    EXPECT_EQ(ray.nearDist, 10.0);
    f.frame().orthoBackOff = 1;
    ASSERT_EQ(ortho->generateRay(320.0, 240.0, 0.0, 0.0f, 0.0f, ray, nullptr), 1);
    const double diagonal = std::sqrt(48.0);
    EXPECT_NEAR(ray.origin.x, 1.0 - diagonal, 1e-6);
    EXPECT_NEAR(ray.nearDist, 10.0 + diagonal, 1e-5);
    EXPECT_NEAR(ray.farDist, 100.0 + diagonal, 1e-5);
    // A camera outside the box widens it: (0..4) and (1, 2, 9) span a diagonal of sqrt(16 + 16 + 81).
    f.frame().cameraToWorld.offs = TracePoint(1, 2, 9);
    ASSERT_EQ(ortho->generateRay(320.0, 240.0, 0.0, 0.0f, 0.0f, ray, nullptr), 1);
    EXPECT_NEAR(ray.origin.x, 1.0 - std::sqrt(113.0), 1e-5);
}

TEST(ProjectionCameraSamplers, PacketsMarkTheRaysThatDoNotExist) {
    SamplerFixture f;
    // 384 × 512: the grid scales 3/384 and 4/512 are exact, so the left face's centre ray
    // lies exactly across the view axis.
    f.frame().imgWidth = 384;
    f.frame().imageHeight = 512;
    f.frame().clippingOn = 1;
    f.frame().clipNear = 1.0f;
    f.frame().clipFar = 2.0f;
    auto box = f.make(4);
    CameraRayPacket packet;
    packet.count = 3;
    const double xs[] = {192.0, 64.0, 64.0}, ys[] = {192.0, 64.0, 192.0};
    for (int i = 0; i < 3; ++i) {
        packet.imageX[i] = xs[i];
        packet.imageY[i] = ys[i];
        packet.lensU[i] = packet.lensV[i] = 0.0f;
        packet.times[i] = 0.0f;
    }
    EXPECT_EQ(box->generateRays(packet), 0);
    EXPECT_EQ(packet.flags, 1);
    const float weights[] = {1.0f, 0.0f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(packet.color[i][0], weights[i]);
        EXPECT_EQ(packet.color[i][2], weights[i]);
    }
    EXPECT_EQ(packet.nearDist[1], -1e18);
    EXPECT_EQ(packet.farDist[1], -1e18);
    // The front ray along forward; the left face's ray is across the view axis: unclipped.
    EXPECT_EQ(packet.nearDist[0], 1.0);
    EXPECT_EQ(packet.farDist[0], 2.0);
    EXPECT_EQ(Vector(packet.dir[0][0], packet.dir[0][1], packet.dir[0][2]), forward);
    EXPECT_EQ(packet.nearDist[2], 0.0);
    EXPECT_EQ(packet.farDist[2], 1e18);
    // The packet's derivatives are the single ray's.
    CameraRay ray;
    ASSERT_EQ(box->generateRay(64.0, 192.0, 0.0, 0.0f, 0.0f, ray, nullptr), 1);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(packet.derivs[2][k], ray.derivs[k]);

    // Every ray there: all weights 1.
    packet.imageX[1] = 320.0;
    packet.imageY[1] = 192.0;
    EXPECT_EQ(box->generateRays(packet), 1);
    EXPECT_EQ(packet.color[1][1], 1.0f);
}

TEST(ProjectionCameraSamplers, ImageOfNoSizeMakesNoRays) {
    struct Case {
        const char* name;
        int width, height;
        float aspect;
    };
    const Case cases[] = {{"width 0", 0, 480, 1.0f}, {"height 0", 640, 0, 1.0f}, {"aspect 0", 640, 480, 0.0f}};
    for (const Case& c : cases) {
        for (int type = 0; type <= 7; ++type) {
            SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type));
            SamplerFixture f;
            f.frame().imgWidth = c.width;
            f.frame().imageHeight = c.height;
            f.frame().pixelAspect = c.aspect;
            auto s = f.make(type);
            CameraRay ray;
            EXPECT_EQ(s->generateRay(0.0, 0.0, 0.0, 0.0f, 0.0f, ray, nullptr), 0);
            CameraRayPacket packet;
            packet.count = 1;
            packet.imageX[0] = packet.imageY[0] = 0.0;
            packet.lensU[0] = packet.lensV[0] = 0.0f;
            EXPECT_EQ(s->generateRays(packet), 0);
            EXPECT_EQ(packet.color[0][0], 0.0f);
            EXPECT_EQ(packet.nearDist[0], -1e18);
        }
    }
    // Before any set-up there is no ray either.
    std::unique_ptr<CameraSampler> fresh(createCameraSampler(0, 0, nullptr));
    CameraRay ray;
    EXPECT_EQ(fresh->generateRay(0.0, 0.0, 0.0, 0.0f, 0.0f, ray, nullptr), 0);
}

TEST(ProjectionCameraSamplers, ShadingPointsOnTheImage) {
    SamplerFixture f;
    f.frame().fov = 1.0f;
    QuilContext& rc = *f.renderer.getShadeContext(0);
    // In front, up and to the right of the view axis: the pinhole maps it to its pixel.
    rc.shadePoint = TracePoint(1.0 + 10.0, 2.0 + 1.0, 3.0 + 0.5);
    auto pinhole = f.make(0);
    float position[2] = {-1.0f, -1.0f}, weight = 0.0f;
    ASSERT_EQ(pinhole->mapShadePointToScreen(rc, position, weight), 1);
    const double pw = 2.0 * std::tan(0.5) / 640.0;
    EXPECT_NEAR(position[0], 320.0 + 0.1 / pw, 1e-3);
    EXPECT_NEAR(position[1], 240.0 - 0.05 / pw, 1e-3);
    const ScreenPosition mapped = pinhole->mapPointToScreen(rc.shadePoint);
    EXPECT_EQ(mapped.x, position[0]);
    EXPECT_EQ(mapped.y, position[1]);

    // Lens sampling draws two values from the context's sampler; off the focus plane the
    // image position then moves.
    f.sequence().dof.on = 1;
    f.frame().aperture = 0.5f;
    f.frame().focalDistance = 5.0f;
    pinhole = f.make(0);
    const float dmc[] = {1.0f, 0.0f};
    rc.dmcValues = dmc;
    rc.dmcCount = 2;
    rc.dmcNext = 0;
    ASSERT_EQ(pinhole->mapShadePointToScreen(rc, position, weight), 1);
    EXPECT_EQ(rc.dmcNext, 0);
    EXPECT_NEAR(position[0], 320.0 + 0.1 / pw, 1e-3);
    rc.lensSampling = 1;
    ASSERT_EQ(pinhole->mapShadePointToScreen(rc, position, weight), 1);
    EXPECT_EQ(rc.dmcNext, 2);
    // Seen from the lens point 0.5 to the right, through the focus plane at 5: x offset
    // 0.5 + (0.1·10 − 0.5)·5/10 = 0.75 at distance 5.
    EXPECT_NEAR(position[0], 320.0 + (0.75 / 5.0) / pw, 1e-2);

    // Behind the camera, or at its position: no image position.
    for (const TracePoint& p : {TracePoint(0, 2, 3), TracePoint(1, 2, 3), TracePoint(1, 50, 3)}) {
        rc.shadePoint = p;
        position[0] = position[1] = -1.0f;
        EXPECT_EQ(pinhole->mapShadePointToScreen(rc, position, weight), 0);
        EXPECT_EQ(position[0], 0.0f);
        EXPECT_EQ(position[1], 0.0f);
        EXPECT_EQ(pinhole->mapPointToScreen(p).x, 0.0f);
    }

    // The other models answer 1 with (0, 0) for a point in front of their model. The fish-eye's
    // model looks back at its ball, so its front is behind the frame's camera.
    for (int type : {1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(type);
        rc.shadePoint = type == 5 ? TracePoint(-9, 3, 4) : TracePoint(11, 3, 4);
        auto s = f.make(type);
        position[0] = position[1] = -1.0f;
        EXPECT_EQ(s->mapShadePointToScreen(rc, position, weight), 1);
        EXPECT_EQ(position[0], 0.0f);
        EXPECT_EQ(position[1], 0.0f);
    }
    rc.shadePoint = TracePoint(11, 3, 4);
    EXPECT_EQ(f.make(5)->mapShadePointToScreen(rc, position, weight), 0);
    // The orthographic sampler maps by the view: width 2·tan(0.5)·5 across 640 pixels.
    auto ortho = f.make(7);
    ASSERT_EQ(ortho->mapShadePointToScreen(rc, position, weight), 1);
    const double viewWidth = 2.0 * std::tan(0.5) * 5.0;
    EXPECT_NEAR(position[0], (1.0 / viewWidth + 0.5) * 640.0, 1e-3);
    EXPECT_NEAR(position[1], (0.5 - 1.0 / (viewWidth * 0.75)) * 480.0, 1e-3);
}

TEST(ProjectionCameraSamplers, InnerCameraGetsTheEventsAndKeepsNoFov) {
    SamplerFixture f;
    InnerCamera inner;
    std::unique_ptr<CameraSampler> s(createCameraSampler(8, 0, &inner));
    f.frame().fov = 1.0f;
    s->renderBegin(&f.renderer);
    s->frameBegin(&f.renderer);
    EXPECT_EQ(f.frame().fov, 1.0f);
    // The frame begin set the sampler up from the renderer's data.
    EXPECT_FLOAT_EQ(static_cast<const PinholeCamera&>(*s->getModel()).pw, float(2.0 * std::tan(0.5) / 640.0));
    CameraRay ray;
    EXPECT_EQ(s->generateRay(320.0, 240.0, 0.0, 0.0f, 0.0f, ray, nullptr), 1);
    s->frameEnd(&f.renderer);
    s->renderEnd(&f.renderer);
    EXPECT_EQ(inner.events, "renderBegin frameBegin frameEnd renderEnd ");
    EXPECT_EQ(s->getExposureColor(), Color(0.5f, 0.25f, 2.0f));
    std::unique_ptr<CameraSampler> alone(createCameraSampler(0, 0, &inner));
    EXPECT_EQ(alone->getExposureColor(), Color(1.0f, 1.0f, 1.0f));
}

}  // namespace
