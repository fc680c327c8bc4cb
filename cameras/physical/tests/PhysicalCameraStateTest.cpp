// Camera states from parameters (units, shutter models, exposure), the per-time parameter cache
// and what frame begin writes into the render data.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cameras/physical/tests/CameraTestSupport.h"

namespace {

using namespace cameratest;

// The defaults as the parameter list caches them.
CameraPhysicalParams defaults() {
    // The fixture is needed just to let the parameter list write its defaults into the bound
    // record, which is returned by value.
    CameraFixture f;
    f.list.cacheParams(0.0);
    return f.params;
}

using StateChange = std::function<void(CameraPhysicalParams&, CameraUnits&)>;

// A change to the default parameters or units, and the check of the state that results. The check
// may be left empty where a test looks at usable alone.
struct StateCase {
    std::string name;
    StateChange change;
    std::function<void(const CameraState&)> check;
};

// The state of the default parameters and units after change.
CameraState stateAfter(const StateChange& change) {
    // fillCameraState is called directly, without a renderer or a frame, so a case sees the
    // conversion from parameters to state and nothing else.
    CameraPhysicalParams p = defaults();
    CameraUnits units;
    change(p, units);
    CameraState s;
    fillCameraState(p, units, 0.0f, s);
    return s;
}

TEST(PhysicalCameraState, ParametersBecomeStates) {
    const StateCase cases[] = {
        {"still camera at 30 fps, 1/300 s",
         [](CameraPhysicalParams&, CameraUnits&) {},
         [](const CameraState& s) {
             // The shutter is measured in frames: 30 frames a second times 1/300 s is 0.1. With a
             // seconds scale of 0.5 the rate counts as 60, which gives 0.2.
             EXPECT_FLOAT_EQ(s.shutterFrames, 0.1f);
             EXPECT_FLOAT_EQ(s.shutterFrames / 30.0f, 1.0f / 300.0f);  // seconds open
         }},
        {"seconds scale 0.5 doubles the frame rate",
         [](CameraPhysicalParams&, CameraUnits& u) { u.secondsScale = 0.5f; },
         [](const CameraState& s) { EXPECT_FLOAT_EQ(s.shutterFrames, 0.2f); }},
        {"movie camera", [](CameraPhysicalParams& p, CameraUnits&) { p.type = 1, p.shutterOffset = 90.0f; },
         [](const CameraState& s) {
             // A movie shutter is given in degrees of a full turn: the default angle of 180 is
             // half a frame and the offset of 90 a quarter. A video shutter is open for one frame
             // plus the latency, 1 + 0.1 · 30 = 4 frames.
             EXPECT_FLOAT_EQ(s.shutterFrames, 0.5f);
             EXPECT_FLOAT_EQ(s.shutterOffset, 0.25f);
         }},
        {"video camera", [](CameraPhysicalParams& p, CameraUnits&) { p.type = 2, p.latency = 0.1f; },
         [](const CameraState& s) { EXPECT_FLOAT_EQ(s.shutterFrames, 4.0f); }},
        {"unknown type", [](CameraPhysicalParams& p, CameraUnits&) { p.type = 3; },
         [](const CameraState& s) { EXPECT_FLOAT_EQ(s.shutterFrames, 1.0f); }},
        {"exposure off",
         [](CameraPhysicalParams& p, CameraUnits&) {
             p.exposure = 0, p.iso = 800.0f, p.fNumber = 2.0f, p.whiteBalance = Color(0.5f, 1.0f, 2.0f);
         },
         [](const CameraState& s) {
             // With exposure off, ISO, f-number and white balance must have no effect on the
             // colour.
             EXPECT_EQ(s.exposureColor.r, 1.0f);
             EXPECT_EQ(s.exposureColor.g, 1.0f);
             EXPECT_EQ(s.exposureColor.b, 1.0f);
         }},
        {"neutral white balance",
         [](CameraPhysicalParams&, CameraUnits&) {},
         [](const CameraState& s) {
             // ISO · (0.008333334 / N'²) · (1/300 s) with N' = 8 · (1 + v / 200).
             EXPECT_NEAR(s.exposureColor.r, 8.677084e-05, 1e-10);
             // A white balance with equal components gives exactly equal channels, so no tolerance
             // is used.
             EXPECT_EQ(s.exposureColor.g, s.exposureColor.r);
             EXPECT_EQ(s.exposureColor.b, s.exposureColor.r);
         }},
        {"white balance (0.5, 1, 2)",
         [](CameraPhysicalParams& p, CameraUnits&) { p.whiteBalance = Color(0.5f, 1.0f, 2.0f); },
         [](const CameraState& s) {
             // Each channel is divided by its white balance component, then all are scaled so that
             // their mean stays at the neutral 8.677e-05. The inverses 2, 1 and 0.5 have a mean of
             // 1.1667, so red is 2 / 1.1667 = 1.714 times the neutral value.
             EXPECT_NEAR(s.exposureColor.r, 1.4875002e-04, 1e-10);
             EXPECT_NEAR(s.exposureColor.g, 7.4375009e-05, 1e-10);
             EXPECT_NEAR(s.exposureColor.b, 3.7187504e-05, 1e-10);
         }},
        {"centimetre scene", [](CameraPhysicalParams&, CameraUnits& u) { u.metersScale = 0.01f; },
         [](const CameraState& s) {
             // Lengths in the state are in scene units: 0.036 m at 0.01 m per unit is 3.6.
             // focalLengthMM stays in millimetres whatever the scale. A scale of 0 or below is
             // taken as 0.001, so 36 mm becomes 36 units in the cases after this one.
             EXPECT_FLOAT_EQ(s.filmWidth, 3.6f);
             EXPECT_FLOAT_EQ(s.focalLength, 4.0f);
             EXPECT_FLOAT_EQ(s.focalLengthMM, 40.0f);
         }},
        {"meters scale 0", [](CameraPhysicalParams&, CameraUnits& u) { u.metersScale = 0.0f; },
         [](const CameraState& s) { EXPECT_FLOAT_EQ(s.filmWidth, 36.0f); }},
        {"meters scale below 0", [](CameraPhysicalParams&, CameraUnits& u) { u.metersScale = -2.0f; },
         [](const CameraState& s) { EXPECT_FLOAT_EQ(s.filmWidth, 36.0f); }},
        {"focus distance and bokeh",
         [](CameraPhysicalParams& p, CameraUnits&) {
             p.specifyFocus = 1, p.focusDistance = 10.0f, p.fNumber = 4.0f, p.bladesEnable = 1, p.bladesNum = 6,
             p.bladesRotation = 90.0f;
         },
         [](const CameraState& s) {
             EXPECT_FLOAT_EQ(s.focusDistance, 10.0f);
             // The aperture is the focal length over the f-number, 0.04 / 4. The image distance
             // follows from the thin lens formula, focal · focus / (focus - focal).
             EXPECT_FLOAT_EQ(s.aperture, 0.01f);
             EXPECT_FLOAT_EQ(s.imageDistance, 0.04f * 10.0f / 9.96f);
             EXPECT_EQ(s.bladesNum, 6);
             EXPECT_FLOAT_EQ(s.bladesRotation, 1.5707964f);  // a quarter turn
         }},
        {"blades off", [](CameraPhysicalParams& p, CameraUnits&) { p.bladesNum = 6; },
         [](const CameraState& s) { EXPECT_EQ(s.bladesNum, 0); }},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraState s = stateAfter(c.change);
        // Even the odd inputs above, an unknown type or a metre scale of 0 or less, must leave a
        // camera that can make rays.
        EXPECT_TRUE(s.usable);
        c.check(s);
    }
}

// A lens the formulas divide by zero with (f-number 0, focus at the focal length): such a
// camera makes no rays.
TEST(PhysicalCameraState, UndefinedLensMakesNoRays) {
    // A metre scale of 0 counts in millimetres, so the 40 mm lens is 40 units long and a focus
    // distance of 40 makes focus minus focal length exactly 0. The empty checks are not called
    // here; calling an empty std::function would throw.
    const StateCase cases[] = {
        {"focus at the focal length",
         [](CameraPhysicalParams& p, CameraUnits& u) { u.metersScale = 0.0f, p.specifyFocus = 1, p.focusDistance = 40.0f; },
         {}},
        {"f-number 0", [](CameraPhysicalParams& p, CameraUnits&) { p.fNumber = 0.0f; }, {}},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(stateAfter(c.change).usable);
    }
    // Through the camera: no ray, a white exposure, no field of view written.
    CameraFixture f;
    f.set("f_number", ParamItem::fromFloat(0.0f));
    // A marker value: it must still be there after begin, as an unusable state writes no field of
    // view.
    f.renderer.frame.fov = 0.5f;
    f.begin();
    CameraRay ray;
    EXPECT_EQ(f.camera.generateRay(320.0, 240.0, 0.0, 0.5f, 0.5f, ray, nullptr), 0);
    EXPECT_EQ(f.camera.getExposureColor().g, 1.0f);
    EXPECT_EQ(f.renderer.frame.fov, 0.5f);
}

// An exposure or shutter the formulas leave undefined does not stop the rays: the exposure is
// white (as with exposure off), a shutter speed of 0 keeps the shutter open one frame, and a
// frame rate of 0 is taken as 30 frames a second, as the frame duration takes it.
TEST(PhysicalCameraState, UndefinedExposureOrShutterStillMakesRays) {
    const float white = 1.0f;
    // ISO 100 · (0.008333334 / N'^2) · (1/30 s) with N' = 8 · (1 + v / 200), v = 40 · 200 / 160
    // mm: one frame open, ten times the 1/300 s of the defaults.
    const float oneFrame = 8.677084e-04f;
    // shutterFrames and exposure are the expected results. They are checked separately because an
    // undefined exposure leaves the shutter at 0.1 frames, and a shutter speed of 0 still gives a
    // computed exposure.
    const struct {
        const char* name;
        StateChange change;
        float shutterFrames, exposure;
    } cases[] = {
        {"shutter speed 0", [](CameraPhysicalParams& p, CameraUnits&) { p.shutterSpeed = 0.0f; }, 1.0f, oneFrame},
        {"white balance component 0",
         [](CameraPhysicalParams& p, CameraUnits&) { p.whiteBalance = Color(1.0f, 0.0f, 1.0f); }, 0.1f, white},
        {"photometric scale 0", [](CameraPhysicalParams&, CameraUnits& u) { u.photometricScale = 0.0f; }, 0.1f, white},
        {"photometric scale 0, exposure off",
         [](CameraPhysicalParams& p, CameraUnits& u) { p.exposure = 0, u.photometricScale = 0.0f; }, 0.1f, white},
        {"frame rate 0", [](CameraPhysicalParams&, CameraUnits& u) { u.framesPerSecond = 0.0f; }, 0.1f, 8.677084e-05f},
        {"frame rate below 0", [](CameraPhysicalParams&, CameraUnits& u) { u.framesPerSecond = -24.0f; }, 0.1f,
         8.677084e-05f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraState s = stateAfter(c.change);
        EXPECT_TRUE(s.usable);
        EXPECT_FLOAT_EQ(s.shutterFrames, c.shutterFrames);
        // The tolerance is relative because the expected values run from about 8.7e-05 to 1; one
        // absolute limit would be too loose for the small ones or too tight for white.
        EXPECT_NEAR(s.exposureColor.r, c.exposure, c.exposure * 1e-6f);
        EXPECT_EQ(s.exposureColor.g, s.exposureColor.r);
        EXPECT_EQ(s.exposureColor.b, s.exposureColor.r);
    }
    // Through the camera, with a frame rate of 0 in the output options: rays, and the still
    // camera's shutter open for 1/300 s of the 30 frames a second.
    CameraFixture f;
    OutputOptions output;
    output.framesPerSecond = 0.0f;
    // The camera finds the frame rate through the interfaces on the sequence, so the options must
    // be added before begin.
    f.renderer.sequence.addInterface(&output, 0);
    f.set("use_moblur", ParamItem::fromBool(true));
    f.renderer.sequence.motionBlur.geomSamples = 1;
    f.begin();
    CameraRay ray;
    EXPECT_EQ(f.camera.generateRay(320.0, 240.0, 0.0, 0.5f, 0.5f, ray, nullptr), 1);
    EXPECT_NEAR(f.camera.getExposureColor().g, 8.677084e-05f, 1e-10f);
    // The blur interval is in seconds: 0.1 frames of 1/30 s each.
    EXPECT_NEAR(f.renderer.frame.blurEnd - f.renderer.frame.blurStart, 1.0 / 300.0, 1e-8);
    f.renderer.sequence.removeInterface(&output);
}

// The getters look at the sequence on each call: the values change as soon as the interfaces are
// added, with no new begin. Until then the defaults hold, 1/30 s a frame and scales of 1.
TEST(PhysicalCameraState, UnitsAndFrameRateComeFromTheSequence) {
    CameraFixture f;
    EXPECT_FLOAT_EQ(f.camera.getFrameDuration(), 0.033333335f);  // no renderer
    f.begin();
    EXPECT_FLOAT_EQ(f.camera.getFrameDuration(), 0.033333335f);  // no output options
    EXPECT_EQ(f.camera.getMetersScale(), 1.0f);
    EXPECT_EQ(f.camera.getSecondsScale(), 1.0f);
    OutputOptions output;
    output.framesPerSecond = 25.0f;
    UnitsInfo units(0.01, 2.0);
    units.secondsScale = 0.5f;
    f.renderer.sequence.addInterface(&output, 0);
    f.renderer.sequence.addInterface(&units, 0);
    // 1 / 25 s. The seconds scale of 0.5 is already in place and does not alter the frame
    // duration.
    EXPECT_FLOAT_EQ(f.camera.getFrameDuration(), 0.04f);
    EXPECT_FLOAT_EQ(f.camera.getMetersScale(), 0.01f);
    EXPECT_FLOAT_EQ(f.camera.getSecondsScale(), 0.5f);
    output.framesPerSecond = 0.0f;  // no endless shutter
    EXPECT_FLOAT_EQ(f.camera.getFrameDuration(), 0.033333335f);
}

// getParamsAtTime keeps one record per time and returns references into its cache. The test
// compares addresses to see whether two calls shared an entry.
TEST(PhysicalCameraState, ParameterCacheSharesCloseTimesAndEmptiesAtFrameEnd) {
    CameraFixture f;
    f.list.cacheParams(0.0);
    QuilParamValue* focal = static_cast<QuilParamValue*>(f.list.getParam("focal_length"));
    focal->setValue(ParamItem::fromFloat(40.0f));
    CameraUnits units;
    const CameraPhysicalParams& first = f.camera.getParamsAtTime(&f.renderer, 1.0, units);
    // Times 5e-7 apart share a record, while 2e-6 apart is enough for a second one.
    EXPECT_EQ(&f.camera.getParamsAtTime(&f.renderer, 1.0 + 5e-7, units), &first);
    EXPECT_NE(&f.camera.getParamsAtTime(&f.renderer, 1.0 + 2e-6, units), &first);
    EXPECT_EQ(f.camera.cachedTimes(), 2);
    // first was obtained before the second entry was added, so adding entries must not move or
    // overwrite earlier ones.
    EXPECT_FLOAT_EQ(first.focalLength, 40.0f);
    EXPECT_EQ(f.params.focalLength, 40.0f);
    // The plug-in's own record stays bound: caching refills it, not the entries.
    focal->setValue(ParamItem::fromFloat(50.0f));
    f.list.cacheParams(0.0);
    EXPECT_EQ(f.params.focalLength, 50.0f);
    EXPECT_EQ(first.focalLength, 40.0f);
    // Emptying the cache ends the life of its records, so first must not be read from here on.
    f.camera.frameEnd(&f.renderer);
    EXPECT_EQ(f.camera.cachedTimes(), 0);
}

// renderBegin copies the switches into the sequence data. The one subdivs parameter feeds depth of
// field and both motion blur fields.
TEST(PhysicalCameraState, RenderBeginWritesTheSwitches) {
    CameraFixture f;
    f.set("use_dof", ParamItem::fromBool(true));
    f.set("use_moblur", ParamItem::fromBool(true));
    f.set("subdivs", ParamItem::fromInt(11));
    f.begin();
    // The flag is set from renderBegin until renderEnd; frameBegin in between does not clear it.
    EXPECT_TRUE(f.camera.isInRender());
    const QuilSequenceData& s = f.renderer.sequence;
    EXPECT_EQ(s.dof.on, 1);
    EXPECT_EQ(s.motionBlur.on, 1);
    EXPECT_EQ(s.dof.subdivs, 11);
    EXPECT_EQ(s.motionBlur.subdivs, 11);
    EXPECT_EQ(s.motionBlur.subdivsCopy, 11);
    f.camera.renderEnd(&f.renderer);
    EXPECT_FALSE(f.camera.isInRender());
}

struct ShutterCase {
    int type;
    double start, end;  // of the interval at frame time 10 and 30 frames per second
    // The expected bias: 0 for still and movie cameras, 1 for video, and the preset 0.5 where the
    // type is unknown.
    float bias;
};

TEST(PhysicalCameraFrame, ShutterSetsTheMotionBlurInterval) {
    const double T = 1.0 / 30.0;
    const ShutterCase cases[] = {
        {0, 10.0, 10.0 + 0.1 * T, 0.0f},                 // still: opens at the frame
        {1, 10.0 + 0.25 * T, 10.0 + 0.75 * T, 0.0f},      // movie: offset 90°, angle 180°
        {2, 10.0 - 1.0 * T, 10.0, 1.0f},                  // video: closes at the frame
        {3, 3.0, 4.0, 0.5f},                              // other: left as the core set it
    };
    for (const ShutterCase& c : cases) {
        SCOPED_TRACE(c.type);
        CameraFixture f;
        OutputOptions output;
        output.framesPerSecond = 30.0f;
        f.renderer.sequence.addInterface(&output, 0);
        f.set("type", ParamItem::fromInt(c.type));
        // The offset is set for each type, but the expected intervals of the still and video
        // cameras do not move with it.
        f.set("shutter_offset", ParamItem::fromFloat(90.0f));
        f.set("use_moblur", ParamItem::fromBool(true));
        f.renderer.sequence.motionBlur.geomSamples = 1;
        // Bias and interval get values no shutter model here would produce, so type 3 shows that
        // frame begin leaves them alone.
        f.renderer.sequence.motionBlur.bias = 0.5f;
        f.renderer.frame.blurStart = 3.0;
        f.renderer.frame.blurEnd = 4.0;
        f.begin(10.0);
        EXPECT_NEAR(f.renderer.frame.blurStart, c.start, 1e-6);
        EXPECT_NEAR(f.renderer.frame.blurEnd, c.end, 1e-6);
        EXPECT_EQ(f.renderer.sequence.motionBlur.bias, c.bias);
    }
}

// With motion blur on, the camera keeps one state per geometry sample, spread evenly over the blur
// interval, and stateAt interpolates between neighbours.
TEST(PhysicalCameraFrame, StatesFollowTheMotionBlurInterval) {
    CameraFixture f;
    f.set("use_moblur", ParamItem::fromBool(true));
    f.set("type", ParamItem::fromInt(3));  // keeps the interval
    QuilParamValue* focal = static_cast<QuilParamValue*>(f.list.getParam("focal_length"));
    // The focal length runs linearly from 20 to 60 mm, so the three states at 0, 0.5 and 1 hold
    // 20, 40 and 60 mm.
    focal->setKey(0.0, ParamItem::fromFloat(20.0f));
    focal->setKey(1.0, ParamItem::fromFloat(60.0f));
    f.renderer.sequence.motionBlur.geomSamples = 3;
    f.renderer.frame.blurStart = 0.0;
    f.renderer.frame.blurEnd = 1.0;
    f.begin();
    // ASSERT stops the test here if the count is wrong, before the states are indexed.
    ASSERT_EQ(f.camera.getStates().count(), 3);
    EXPECT_FLOAT_EQ(f.camera.getStates()[1].focalLengthMM, 40.0f);
    CameraState s;
    f.camera.stateAt(0.75, s);  // halfway between states 1 and 2
    EXPECT_FLOAT_EQ(s.focalLengthMM, 50.0f);
    // The very end of the interval must give the last state without reaching for one after it.
    f.camera.stateAt(1.0, s);
    EXPECT_FLOAT_EQ(s.focalLengthMM, 60.0f);
}

TEST(PhysicalCameraFrame, WritesFieldOfViewDepthOfFieldAndCameraInformation) {
    CameraFixture f;
    PhysicalCameraRecord info;
    // The record has to be on the frame before begin, since frameBegin fills it.
    f.renderer.frame.addInterface(&info, 0);
    f.set("use_dof", ParamItem::fromBool(true));
    f.set("f_number", ParamItem::fromFloat(4.0f));
    f.set("blades_enable", ParamItem::fromBool(true));
    f.set("blades_num", ParamItem::fromInt(6));
    f.set("blades_rotation", ParamItem::fromFloat(90.0f));
    f.set("anisotropy", ParamItem::fromFloat(0.2f));
    f.set("center_bias", ParamItem::fromFloat(0.5f));
    f.begin();
    const QuilFrameData& F = f.renderer.frame;
    EXPECT_NEAR(F.fov, 0.84555816f, 1e-6f);  // 2 atan(18 mm / v)
    EXPECT_EQ(F.focalDistance, 200.0f);
    // 0.04 / 4, the full aperture in scene units and not its radius.
    EXPECT_FLOAT_EQ(F.aperture, 0.01f);
    EXPECT_FLOAT_EQ(F.bladeRotation, 1.5707964f);
    const QuilSequenceData& S = f.renderer.sequence;
    EXPECT_EQ(S.dof.bladesOn, 1);
    EXPECT_EQ(S.dof.bladeCount, 6);
    EXPECT_FLOAT_EQ(S.dof.anisotropy, 0.2f);
    EXPECT_FLOAT_EQ(S.dof.centerBias, 0.5f);
    // The record gets the film width and focal length in millimetres, whereas the camera state
    // holds them in scene units.
    EXPECT_FLOAT_EQ(info.filmWidth, 36.0f);
    EXPECT_FLOAT_EQ(info.focalLength, 40.0f);
    EXPECT_EQ(info.fNumber, 4.0f);
}

TEST(PhysicalCameraFrame, ClippingComesFromTheFrame) {
    CameraFixture f;
    f.renderer.frame.clippingOn = 1;
    f.renderer.frame.clipNear = 2.0f;
    f.renderer.frame.clipFar = 5.0f;
    f.begin();
    CameraRay ray;
    ASSERT_EQ(f.camera.generateRay(320.0, 240.0, 0.0, 0.0f, 0.0f, ray, nullptr), 1);
    // On the axis the distance along the ray equals the depth of the clipping plane, so the
    // frame's 2 and 5 come back unchanged.
    EXPECT_NEAR(ray.nearDist, 2.0, 1e-5);  // along the axis
    EXPECT_NEAR(ray.farDist, 5.0, 1e-5);
}

// computeFov is called without render or frame begin, so caching the parameters is all the setup
// it needs.
TEST(PhysicalCameraFov, SolvesCapsAndIncludesOffsetAndDistortion) {
    struct Case {
        const char* name;
        std::function<void(CameraFixture&)> change;
        float expected;
        float tolerance;
    };
    // The offset widens the view only together with distortion, from 0.8456 to 0.8920. The cap is
    // 0.99 · π: a gate of 100000 mm would otherwise give about 3.14. With specify_fov the focal
    // length is found by bisection, so its tolerance is wider.
    const Case cases[] = {
        {"defaults", [](CameraFixture&) {}, 0.84555816f, 1e-6f},
        {"offset with no distortion", [](CameraFixture& f) { f.set("horizontal_offset", ParamItem::fromFloat(0.1f)); },
         0.84555816f, 1e-6f},
        {"offset and quadratic distortion",
         [](CameraFixture& f) {
             f.set("horizontal_offset", ParamItem::fromFloat(0.1f));
             f.set("distortion", ParamItem::fromFloat(0.5f));
         },
         0.89204483f, 1e-5f},
        {"wide gate is capped", [](CameraFixture& f) { f.set("film_width", ParamItem::fromFloat(100000.0f)); },
         3.1101768f, 0.0f},
        {"solved field of view",
         [](CameraFixture& f) {
             f.set("specify_fov", ParamItem::fromBool(true));
             f.set("fov", ParamItem::fromFloat(1.0f));
         },
         1.0f, 1e-3f},  // 24 halvings of 500 units leave about 3e-5 units of focal length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraFixture f;
        c.change(f);
        f.list.cacheParams(0.0);
        CameraState s;
        const float fov = f.camera.computeFov(0.0, s, nullptr, true);
        EXPECT_NEAR(fov, c.expected, c.tolerance);
        EXPECT_LE(fov, 3.1101768f);
    }
    // Beyond what 0.0001 to 500 units reach: 24 halvings towards the nearer bound.
    CameraFixture f;
    f.set("specify_fov", ParamItem::fromBool(true));
    // At the shortest focal length of 0.0001 units the 36 mm gate spans 2 · atan(180) ≈ 3.130, so
    // 3.14 cannot be met and the search closes in on the lower bound.
    f.set("fov", ParamItem::fromFloat(3.14f));
    f.list.cacheParams(0.0);
    CameraState s;
    f.camera.computeFov(0.0, s, nullptr, true);
    // The first midpoint is 250.00005. Halving its distance to 0.0001 another 24 times leaves
    // about 1.5e-5, so the result is near 0.000115 and not the bound itself.
    EXPECT_NEAR(s.focalLength, 0.0001f + (250.00005f - 0.0001f) / (1 << 24), 1e-6f);
}

TEST(PhysicalCameraFrame, LensFileErrorsAreReportedEveryFrame) {
    CameraFixture f;
    f.set("distortion_type", ParamItem::fromInt(2));
    f.set("lens_file", ParamItem::fromString("/nonexistent/lens.qulens"));
    // Counts the error messages in the renderer's log so far; the comparison adds 1 or 0 for each
    // message.
    auto errors = [&f] {
        int n = 0;
        for (const ProgressCallback::Message& m : f.renderer.log.getMessages()) n += m.level == ProgressCallback::Error;
        return n;
    };
    f.begin();
    const int once = errors();
    // How many messages one failed read produces is left open; the later check just needs the
    // second frame to add the same number.
    EXPECT_GE(once, 1);
    f.camera.frameEnd(&f.renderer);
    // A second frame in the same render: the failed file is tried again and reported again, with
    // no new renderBegin.
    f.camera.frameBegin(&f.renderer);
    EXPECT_FALSE(f.camera.hasLensProfile());
    EXPECT_EQ(errors(), 2 * once);
    // The frame renders undistorted: the same ray as a camera without a lens file.
    CameraFixture plain;
    plain.begin();
    CameraRay a, b;
    ASSERT_EQ(f.camera.generateRay(10.0, 20.0, 0.0, 0.0f, 0.0f, a, nullptr), 1);
    ASSERT_EQ(plain.camera.generateRay(10.0, 20.0, 0.0, 0.0f, 0.0f, b, nullptr), 1);
    // Distortion type 2 without a profile must bend nothing, so the directions match exactly and
    // not just closely.
    EXPECT_EQ(a.dir.x, b.dir.x);
    EXPECT_EQ(a.dir.y, b.dir.y);
}

}  // namespace
