// The CameraPhysical library as the renderer uses it: loaded through the scene host, its
// listing, its interfaces, and how it installs its camera in the render data.
#include <gtest/gtest.h>

#include "core/tests/CommandOutput.h"
#include "framework/plugin/RenderSettings.h"
#include "qutils/QuilCamera.h"
#include "qutils/SceneHost.h"
#include "qutils/SetupForProjection.h"

namespace {

using namespace QUtils;

// Gives each test a scene host of its own with the library loaded and one plug-in created, so
// parameters and recorded calls do not carry over between tests. The image is fixed at 640 by 480
// because the expected pixel positions depend on it.
struct LoadedCamera {
    LoadedCamera() {
        loaded = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_CameraPhysical.so") != nullptr;
        plugin = host.createPlugin("CameraPhysical");
        host.getRenderer().frame.imgWidth = 640;
        host.getRenderer().frame.imageHeight = 480;
    }
    // A failed ASSERT_EQ leaves only this helper, not the calling test, so a refused parameter is
    // reported while the test runs on.
    void set(const char* name, const ParamItem& value) { ASSERT_EQ(host.setParam(plugin, name, value), 1) << name; }
    QuilSetupForProjectionInterface* projection() {
        return static_cast<QuilSetupForProjectionInterface*>(plugin->getInterface(QuilSetupForProjectionInterface::ID));
    }
    // The camera, as a projection set-up installs it in a sequence data of its own.
    QuilCamera* camera() {
        // The sequence data dies on return and only the camera pointer leaves. Tests compare that
        // pointer with the installed one, so the set-up has to hand out the same camera each time.
        QuilSequenceData own;
        projection()->setupSequenceData(&own);
        return own.cameraSampler;
    }
    StandInRenderer& renderer() { return host.getRenderer(); }

    SceneHost host;
    bool loaded = false;
    Plugin* plugin = nullptr;
};

TEST(CameraPhysicalPlugin, ListsItsParameters) {
    // The variable is removed from the environment, so the listing cannot change with what the
    // caller has set there.
    const std::string listing = quiltest::commandOutput(
        "env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR " CameraPhysical");
    // Compared as one string: a change to a parameter's name, type, default, order or help text
    // fails here, even in its spacing or spelling.
    EXPECT_EQ(listing,
              "Parameters for plugin 'CameraPhysical'\n"
              "  type: integer = 0, 0-still camera; 1-movie camera; 2- video camera\n"
              "  film_width: float = 36, film gate in mm\n"
              "  focal_length: float = 40, focal length in mm\n"
              "  zoom_factor: float = 1, zoom factor\n"
              "  distortion: float = 0, distortion\n"
              "  distortion_type: integer = 0, 0-quadratic; 1-cubic; 2-lens file\n"
              "  f_number: float = 8, f-stop\n"
              "  lens_shift: float = 0, lens shift\n"
              "  shutter_speed: float = 300, the shutter speed\n"
              "  shutter_angle: float = 180, shutter angle in degrees\n"
              "  shutter_offset: float = 0, shutter offset in degrees\n"
              "  latency: float = 0\n"
              "  ISO: float = 200\n"
              "  specify_focus: bool = false\n"
              "  focus_distance: float = 200, focus distance in mm\n"
              "  targeted: bool = true, 1-specify a target distance; 0-target distance not specified\n"
              "  target_distance: float = 200, target distance\n"
              "  dof_display_threshold: float = 0.001, display threshold for depth-of-field\n"
              "  exposure: bool = true, 1- exposure color correction; 0-disable exposure color correction\n"
              "  white_balance: color = Color(1, 1, 1)\n"
              "  vignetting: float = 1, Strength of vignetting effect\n"
              "  blades_enable: bool = false, 1- enable Bokeh effects; 0- disable Bokeh effects\n"
              "  blades_num: integer = 5, number of blades - 0 means its disabled\n"
              "  blades_rotation: float = 0, blade rotation in radians\n"
              "  center_bias: float = 0, center bias\n"
              "  anisotropy: float = 0, Bokeh anisotropy\n"
              "  use_dof: bool = false\n"
              "  use_moblur: bool = false\n"
              "  subdivs: integer = 6\n"
              "  dont_affect_settings: bool = false, This is here so we can suppress a PhysicalCamera node from "
              "affecting the main QuilRenderer sequence and frame data.\n"
              "  lens_file: string = \"\", LENS file with camera lens-type image distortion description\n"
              "  specify_fov: bool = false, true to use explicit field of view and false to use the focal length\n"
              "  fov: float = 1.5708, the FOV value (in radians) to use when specify_fov is true\n"
              "  horizontal_shift: float = 0, the horizontal lens shift\n"
              "  horizontal_offset: float = 0, The horizontal offset\n"
              "  vertical_offset: float = 0, The vertical offset\n");
    // The library may export a single symbol; anything else that becomes visible fails the test.
    EXPECT_EQ(quiltest::definedDynamicSymbols(QUIL_PLUGIN_DIR "/quil_CameraPhysical.so"),
              std::set<std::string>{"getLibDesc"});
}

TEST(CameraPhysicalPlugin, AnswersItsInterfaces) {
    LoadedCamera c;
    ASSERT_TRUE(c.loaded);
    ASSERT_NE(c.plugin, nullptr);
    PluginDesc* desc = c.plugin->getPluginDesc();
    EXPECT_EQ(desc->getPluginID(), 2007012401u);
    EXPECT_TRUE(desc->supportsInterface(0x7776FFFF));
    EXPECT_TRUE(desc->supportsInterface(0x77770010));
    // An identifier the plug-in must deny, which shows that the query does not simply agree to
    // everything.
    EXPECT_FALSE(desc->supportsInterface(0x77B0995E));
    ASSERT_NE(c.projection(), nullptr);
    EXPECT_STREQ(c.projection()->getInterfaceName(), "EXT_QUIL_SETUP_FOR_PROJECTION");
    EXPECT_EQ(c.projection()->getPlugin(), c.plugin);
    EXPECT_NE(c.plugin->getInterface(0x77770010), nullptr);
    const QuilPluginParameter* fov = getQuilPluginInterface(c.plugin)->getParameter("fov");
    ASSERT_NE(fov, nullptr);
    // Compared exactly: the default is pi/2 to float precision, while the listing above prints it
    // rounded as 1.5708.
    EXPECT_EQ(const_cast<QuilPluginParameter*>(fov)->getFloat(0, 0.0), 1.5707964f);
}

TEST(CameraPhysicalPlugin, InstallsItsCameraAndWritesTheFieldOfView) {
    LoadedCamera c;
    c.set("film_width", ParamItem::fromFloat(72.0f));
    // An implausible starting value, so the later check proves that frame begin wrote the field.
    c.renderer().frame.fov = 0.1f;
    c.host.renderBegin();
    QuilCamera* camera = c.renderer().sequence.cameraSampler;
    ASSERT_NE(camera, nullptr);
    // The render and a projection set-up must share one camera object.
    EXPECT_EQ(camera, c.camera());
    EXPECT_EQ(camera->isPerspective(), 1);
    c.host.frameBegin(0.0);
    // Half the 72 mm film is 0.036 in metres. The focal length of 0.04 focused at 200 gives an
    // image distance of 0.04·200/199.96, about 0.040008, and so a field of view of about 1.465
    // radians.
    EXPECT_NEAR(c.renderer().frame.fov, 2.0 * std::atan(0.036 / (0.04 * 200.0 / 199.96)), 1e-5);
    c.host.frameEnd();
    c.host.renderEnd();
    // Render end makes one call with a null sampler and names the camera as owner, after which the
    // sequence no longer holds it.
    ASSERT_EQ(c.renderer().cameraSamplerCalls.size(), 1u);
    EXPECT_EQ(c.renderer().cameraSamplerCalls[0].sampler, nullptr);
    EXPECT_EQ(c.renderer().cameraSamplerCalls[0].flag, 1);
    EXPECT_EQ(c.renderer().cameraSamplerCalls[0].owner, camera);
    EXPECT_EQ(c.renderer().sequence.cameraSampler, nullptr);
}

TEST(CameraPhysicalPlugin, RenderEndDropsTheCameraEvenWhenNeverInstalled) {
    LoadedCamera c;
    // Obtained through a projection set-up, so the render's own sequence never receives the
    // camera; render end is then called directly, without a render begin.
    QuilCamera* camera = c.camera();
    getQuilPluginInterface(c.plugin)->renderEnd(&c.renderer());
    ASSERT_EQ(c.renderer().cameraSamplerCalls.size(), 1u);
    EXPECT_EQ(c.renderer().cameraSamplerCalls[0].sampler, nullptr);
    EXPECT_EQ(c.renderer().cameraSamplerCalls[0].flag, 1);
    EXPECT_EQ(c.renderer().cameraSamplerCalls[0].owner, camera);
}

TEST(CameraPhysicalPlugin, DontAffectSettingsLeavesTheRenderButNotTheProjection) {
    LoadedCamera c;
    c.set("dont_affect_settings", ParamItem::fromBool(true));
    c.set("horizontal_offset", ParamItem::fromFloat(0.25f));
    c.renderer().frame.fov = 0.1f;
    c.host.renderBegin();
    c.host.frameBegin(0.0);
    // The parameter keeps the camera out of the render's sequence data, while the projection
    // interface still provides it below.
    EXPECT_EQ(c.renderer().sequence.cameraSampler, nullptr);
    // The plug-in forwarded frame begin to its camera, which writes the frame it reads.
    QuilCamera* camera = c.camera();
    EXPECT_NE(c.renderer().frame.fov, 0.1f);

    QuilSequenceData ownSequence;
    QuilFrameData ownFrame;
    ownFrame.imgWidth = 100;
    ownFrame.imageHeight = 50;
    // Another placeholder: setupFrameData has to replace it before the camera's own frame begin
    // runs.
    ownFrame.fov = 0.1f;
    c.projection()->setupSequenceData(&ownSequence);
    c.projection()->setupFrameData(&ownFrame);
    EXPECT_EQ(ownSequence.cameraSampler, camera);
    // The default film is 36 mm wide, so half of it is 0.018, and the result is about 0.846
    // radians.
    EXPECT_NEAR(ownFrame.fov, 2.0 * std::atan(0.018 / (0.04 * 200.0 / 199.96)), 1e-5);
    // Rebuilds the states after the set-up; the mapping below needs them.
    camera->frameBegin(&c.renderer());
    // The camera now reads the projection's frame: its image width, with the offset.
    const ScreenPosition p = camera->mapPointToScreen(TracePoint(0, 0, -10));
    // A point on the axis lands at the image centre plus the offset: (0.5 + 0.25)·100 = 75. With
    // the render's width of 640 it would be 480, so the check also shows which frame is read.
    // Vertically it stays at half of 50.
    EXPECT_NEAR(p.x, 0.75f * 100.0f, 1e-3f);
    EXPECT_NEAR(p.y, 25.0f, 1e-3f);
    c.host.frameEnd();
    c.host.renderEnd();
    // A camera that was never installed must not be dropped at render end either.
    EXPECT_TRUE(c.renderer().cameraSamplerCalls.empty());
}

TEST(CameraPhysicalPlugin, WholeRecordReachesTheCamera) {
    // Parameters on both sides of the colour and the string land in their own fields.
    LoadedCamera c;
    // Three different channel values, so swapped or shifted channels would show up in the ratios
    // checked below.
    c.set("white_balance", ParamItem::fromColor(Color(0.5f, 1.0f, 2.0f)));
    // The path must not exist: the error from opening it is the proof that the string arrived.
    c.set("lens_file", ParamItem::fromString("/nonexistent/lens.qulens"));
    // Only type 2 makes the camera open the lens file; with another type no error would be
    // reported.
    c.set("distortion_type", ParamItem::fromInt(2));
    c.set("vertical_offset", ParamItem::fromFloat(0.1f));
    c.set("vignetting", ParamItem::fromFloat(0.0f));
    c.host.renderBegin();
    c.host.frameBegin(0.0);
    QuilCamera* camera = c.renderer().sequence.cameraSampler;
    ASSERT_NE(camera, nullptr);
    camera->frameBegin(&c.renderer());
    const Color exposure = camera->getExposureColor();
    // Exposure is divided by the white balance, so 0.5, 1 and 2 give each channel twice the next
    // one. Ratios are used because the overall exposure factor cancels out.
    EXPECT_FLOAT_EQ(exposure.r / exposure.g, 2.0f);
    EXPECT_FLOAT_EQ(exposure.g / exposure.b, 2.0f);
    const ScreenPosition p = camera->mapPointToScreen(TracePoint(0, 0, -10));
    // The offset counts in image widths, also vertically, and moves the point up: 240 - 64 = 176.
    // The failed lens file does not disturb this, as the frame goes on undistorted.
    EXPECT_NEAR(p.y, 240.0f - 0.1f * 640.0f, 1e-3f);
    // Looks for an error among all messages instead of a fixed text or count, since frame begin
    // has run more than once and each run reports again.
    bool reported = false;
    for (const ProgressCallback::Message& m : c.renderer().log.getMessages())
        reported |= m.level == ProgressCallback::Error;
    EXPECT_TRUE(reported);  // the lens file was asked for
    c.host.frameEnd();
    c.host.renderEnd();
}

}  // namespace
