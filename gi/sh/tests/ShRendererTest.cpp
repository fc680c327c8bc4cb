// The SH renderer as the core drives it: installed by "SphericalHarmonicsRenderer" at render
// begin, it reads a whole-scene .qush file, ties the scene's nodes to its objects and answers
// each hit's diffuse light. Expected lighting comes from the projection integrals evaluated
// here: Y00 * 4 pi for a constant environment, e_l * Y_lm(axis) * pi for a cap light
// (e_0 = 1, e_1 = (1 + cos a) / 2, e_2 = cos a (1 + cos a) / 2).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gi/sh/ShBandRows.h"
#include "gi/sh/ShBasis.h"
#include "framework/plugin/EmptyParams.h"
#include "gi/sh/tests/ShRenderScene.h"
#include "qutils/Samplers.h"
#include "qutils/ThreadManager.h"

using namespace QUtils;
using namespace shtest;

namespace {

constexpr float pi = 3.14159265f;
// The cap half-angle equals the radius DirectionalLightRecords expects for a light whose
// shadowRadius is 0. At 0.017 the cosine is about 0.999856, so e_1 is about 0.999928: near 1, but
// kept in the sums so that the expected values follow the cap formula.
const float capCos = std::cos(0.017f);

// Four samples of bands 0 .. 1, one channel, every sample (1, 0, 0.5, 0).
FileObject quadObject(int nodeId, int samples = 4) {
    // The default of four samples gives the quad one per vertex. Tests pass other counts to make
    // the object too short for the mesh or to hold one sample per normal.
    FileObject o{nodeId, samples, {}};
    // Coefficient k stands at l * l + l + m, so the 1 weighs Y00 and the 0.5 weighs Y10, the z
    // term. As the samples are all equal, interpolation gives the same transfer wherever the quad
    // is hit.
    for (int s = 0; s < samples; ++s) o.coeffs.insert(o.coeffs.end(), {1.0f, 0.0f, 0.5f, 0.0f});
    return o;
}

// Matches object 1 of the scene.qush file that ShRenderScene names in its settings.
const char* const sceneAttributes = "nodeID=1;qushFileName=scene.qush";

TEST(ShRenderer, RenderStoppingFilesReportAndAskToAbort) {
    enum class Content { Missing, Garbage, NoBands, TooManyBands, OneObjectOcclusion, OneObjectInterreflected };
    const struct {
        Content content;
        const char* message;  // %s: the file name
    } cases[] = {
        {Content::Missing, "Cannot open file: \"%s\"."},
        {Content::Garbage, "Cannot open file: \"%s\"."},
        // A valid record of no bands and no objects leaves the render no SH order to work in.
        {Content::NoBands, "Cannot open file: \"%s\"."},
        // A header alone would size the render's tables: 65 bands and no samples.
        {Content::TooManyBands, "Cannot open file: \"%s\"."},
        {Content::OneObjectOcclusion,
         "File \"%s\" contains data for one object only. Please select a whole scene qush file!"},
        {Content::OneObjectInterreflected,
         "File \"%s\" contains data for one object only. Please select a whole scene qush file!"},
    };
    for (const auto& c : cases) {
        // A new scene for each case gives it an empty folder and its own log, so the error list
        // and the abort count below belong to one render.
        ShRenderScene s;
        const std::string file = s.path("scene.qush");
        const float coeffs[4] = {1, 0, 0, 0};
        // Missing has no branch of its own: nothing is written, and the settings name a file that
        // does not exist.
        if (c.content == Content::Garbage) writeFile(file, {1, 2, 3, 4, 5, 6, 7, 8});
        if (c.content == Content::NoBands) {
            ASSERT_TRUE(writeSceneFile(file, 0, 1, {}));
        }
        if (c.content == Content::TooManyBands) {
            ASSERT_TRUE(writeSceneFile(file, 65, 1, {}));
        }
        if (c.content == Content::OneObjectOcclusion) {
            // The second argument is the mode. Modes 0 and 2 here hold a single object, against
            // the modes 1 and 3 that writeSceneFile uses for whole scenes.
            ASSERT_EQ(ShSceneFile(1.0f, 0, 0, 0, 1, 4, 0, 1, 1, coeffs, 4).write(file.c_str()), 0);
        }
        if (c.content == Content::OneObjectInterreflected) {
            ASSERT_EQ(ShSceneFile(1.0f, 2, 0, 0, 1, 4, 1, 1, 1, coeffs, 1).write(file.c_str()), 0);
        }
        Plugin* light = s.light(Color(1, 1, 1));
        s.begin();
        char expected[1024];
        // The message carries the full path as it was set, not just the file name.
        std::snprintf(expected, sizeof expected, c.message, file.c_str());
        // Comparing the whole list also proves that the failed load reports once and sets off no
        // further errors.
        EXPECT_EQ(s.messages(ProgressCallback::Error), std::vector<std::string>{expected});
        EXPECT_EQ(s.host.getLog().getAbortAcknowledged(), 1);
        EXPECT_EQ(s.host.getParam(light, "enabled")->getBool(0, 0.0), 1);  // stopped before the lights
    }
}

TEST(ShRenderer, UnmatchedNodeShadesBlackAndANodeWithoutMeshIsWarnedAbout) {
    ShRenderScene s;
    ASSERT_TRUE(writeSceneFile(s.path("scene.qush"), 2, 1, {quadObject(1)}));
    // Node ID 7 is not in the file, which holds object 1 only, though the file name matches.
    s.meshNode("missing", quad(), "nodeID=7;qushFileName=scene.qush");
    Plugin* bare = s.host.createPlugin("Node", "bare");
    // These attributes do match object 1, so what sets this node apart is its lack of geometry.
    s.host.setParam(bare, "user_attributes", ParamItem::fromString(sceneAttributes));
    // With a light in the scene, the black result below must come from the missing coefficients
    // and not from missing light.
    s.light(Color(1, 1, 1));
    s.begin();
    // The space before the full stop is part of the expected text.
    EXPECT_EQ(s.messages(ProgressCallback::Error), std::vector<std::string>{"Cannot find spherical harmonics for missing ."});
    EXPECT_EQ(s.messages(ProgressCallback::Warning),
              std::vector<std::string>{"bare is not polygonal mesh and has no spherical harmonics."});
    // Neither problem stops the render; compare the file errors above, which ask to abort.
    EXPECT_EQ(s.host.getLog().getAbortAcknowledged(), 0);
    ASSERT_TRUE(s.hitFromAbove(0.2f, 0.3f));
    EXPECT_EQ(s.shade(), Color(0, 0, 0));
}

TEST(ShRenderer, EnvironmentDirectionsCoverTheSphereOrItsUpperHalf) {
    // The full sphere takes subdivs squared directions, 30 * 30 = 900. The half takes subdivs *
    // (subdivs / 2) in integer division: 31 * 15 = 465, and 1 * 0 = 0, a render with no directions
    // at all.
    const struct {
        int subdivs, hemispherical, count;
    } cases[] = {{30, 1, 450}, {31, 1, 465}, {30, 0, 900}, {1, 1, 0}};
    for (const auto& c : cases) {
        ShRenderScene s;
        // A file with bands but no objects is still valid, since the bands alone set the SH order.
        ASSERT_TRUE(writeSceneFile(s.path("scene.qush"), 2, 1, {}));
        s.setInt("subdivs", c.subdivs);
        s.setInt("is_hemispherical", c.hemispherical);
        s.begin();
        ASSERT_EQ(s.renderer().getNumDirections(), c.count) << c.subdivs;
        int below = 0;
        for (int i = 0; i < c.count; ++i) {
            const Vector d = s.renderer().getDirections()[i];
            EXPECT_NEAR(length(d), 1.0f, 1e-6f);
            // The upper half is taken along y, not along the z that the light and Y10 use. The
            // comparison adds 0 or 1.
            below += d.y < 0.0f;
        }
        if (c.hemispherical)
            EXPECT_EQ(below, 0) << c.subdivs;
        else
            EXPECT_GT(below, 0);
    }
}

// Directions whose SH table would pass 2^28 floats stop the render before anything is sized
// by them: no directions, no lights switched off, every hit black.
TEST(ShRenderer, SubdivsPastTheTableLimitAreRefused) {
    // The table takes directions * bands * bands floats, and 2^28 is 268435456. The first case
    // needs 40000 * 20000 * 4 = 3.2e9 and the second 363 * 363 * 4096 = 539725824. In the third
    // even the number of directions, 2147483647 squared, is far past the range of int.
    const struct {
        int bands, subdivs, hemispherical;
    } cases[] = {{2, 40000, 1}, {64, 363, 0}, {1, 2147483647, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subdivs);
        ShRenderScene s;
        std::vector<float> coeffs(4 * size_t(c.bands * c.bands), 1.0f);
        // The object matches the floor node and has a sample per vertex, so a black hit cannot be
        // blamed on an unmatched or short object.
        ASSERT_TRUE(writeSceneFile(s.path("scene.qush"), c.bands, 1, {{1, 4, coeffs}}));
        s.setInt("subdivs", c.subdivs);
        s.setInt("is_hemispherical", c.hemispherical);
        s.meshNode("floor", quad(), sceneAttributes);
        Plugin* light = s.light(Color(1, 1, 1));
        s.begin();
        EXPECT_EQ(s.messages(ProgressCallback::Error),
                  std::vector<std::string>{"Spherical harmonics rendering: too many subdivs for the number of bands."});
        EXPECT_EQ(s.host.getLog().getAbortAcknowledged(), 1);
        EXPECT_EQ(s.renderer().getNumDirections(), 0);
        EXPECT_EQ(s.host.getParam(light, "enabled")->getBool(0, 0.0), 1);
        // Hits must still be answerable after the refusal, when the renderer has no directions to
        // work with.
        ASSERT_TRUE(s.hitFromAbove(0.2f, 0.3f));
        EXPECT_EQ(s.shade(), Color(0, 0, 0));
    }
}

TEST(ShRenderer, ConstantEnvironmentProjectsOntoBandZero) {
    const Color C(0.5f, 1.0f, 2.0f);
    const float full = 0.28209479f * 4.0f * pi;  // 3.5449
    for (int hemispherical = 0; hemispherical < 2; ++hemispherical)
        for (int perFrame = 0; perFrame < 2; ++perFrame) {
            ShRenderScene s;
            ASSERT_TRUE(writeSceneFile(s.path("scene.qush"), 3, 1, {}));
            s.setInt("sample_environment", 1);
            s.setInt("is_hemispherical", hemispherical);
            // Lighting may be computed at render begin or at each frame begin.
            // ShRenderScene::begin runs both steps, so the expected values are the same for either
            // setting.
            s.setInt("precalc_light_per_frame", perFrame);
            s.setInt("subdivs", 16);
            s.host.getRenderer().environmentScript = [&](const Vector&) { return C; };
            s.begin();
            // Half the sphere carries half the integral of a constant, about 1.77245 instead of
            // 3.5449.
            const float expected = hemispherical ? full / 2.0f : full;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(s.renderer().getLighting()[c], C[c] * expected, 1e-4f * C[c] * expected)
                    << hemispherical << perFrame;
            // Coefficients 4 to 8 are band 2, read in red. Their integral is zero over the whole
            // sphere and, as the band is even, over half of it too; the bound leaves room for the
            // error of 16 subdivs. Band 1 is left out because its y term does not vanish over the
            // upper half.
            for (int k = 4; k < 9; ++k) EXPECT_LT(std::fabs(s.renderer().getLighting()[3 * k]), 0.3f) << k;
        }
}

// A light of this renderer's type name with none of the parameters the renderer reads.
class BareLight : public QuilPlugin {
public:
    explicit BareLight(QuilPluginDesc* desc) : QuilPlugin(desc) {}
};
// Defined before the description below, which takes its address.
EmptyParams bareLightParams;
UserPluginDesc<BareLight> bareLightDesc(2026121499, "MayaLightDirect", &bareLightParams);

TEST(ShRenderer, DirectionalLightRecords) {
    ShRenderScene s;
    ASSERT_TRUE(writeSceneFile(s.path("scene.qush"), 2, 1, {}));
    // A scaled, turned frame: its third column (0, 1.2, 1.6) gives the direction (0, 0.6, 0.8).
    Plugin* turned = s.light(Color(1, 0.5f, 0.25f), Matrix(Vector(2, 0, 0), Vector(0, 1.6f, -1.2f), Vector(0, 1.2f, 1.6f)));
    // Keeps the default identity axes, so its direction is the third column, (0, 0, 1).
    Plugin* wide = s.light(Color(0, 1, 0));
    s.host.setParam(wide, "shadowRadius", ParamItem::fromFloat(0.3f));
    // A radius of 0 is expected back as 0.017, while the 0.3 of the other light is kept as it is.
    s.host.setParam(turned, "shadowRadius", ParamItem::fromFloat(0.0f));
    s.begin();
    const std::vector<ShDirectionalLight>& lights = s.renderer().getLights();
    ASSERT_EQ(lights.size(), 2u);
    // The third column has length 2, so the record must hold it normalised; the tolerance covers
    // the rounding of that division.
    EXPECT_NEAR(length(lights[0].direction - Vector(0, 0.6f, 0.8f)), 0.0f, 1e-6f);
    EXPECT_EQ(lights[0].colour, Color(1, 0.5f, 0.25f));
    EXPECT_EQ(lights[0].radius, 0.017f);
    EXPECT_EQ(lights[1].direction, Vector(0, 0, 1));
    EXPECT_EQ(lights[1].radius, 0.3f);
    s.finish();

    // A second host that does not load quil_MayaLightDirect, so that the type name refers to
    // BareLight. The scene above stays in scope, as its scene.qush is read again here.
    SceneHost host;
    bareLightDesc.registerPlugin(&host);
    host.loadLibrary(QUIL_PLUGIN_DIR "/quil_SphericalHarmonics.so");
    Plugin* settings = host.createPlugin("SphericalHarmonicsRenderer");
    host.setParam(settings, "file_name", ParamItem::fromString(s.path("scene.qush").c_str()));
    host.createPlugin("MayaLightDirect");
    host.renderBegin();
    // The lights are already recorded after render begin, with no frame begun. The reference
    // points into the renderer, so it is read before the render ends.
    const auto& bare = static_cast<ShRenderer*>(host.getRenderer().sequence.globalLightManager)->getLights();
    ASSERT_EQ(bare.size(), 1u);
    // The values a light falls back to when its parameters are absent: along +z, black, radius
    // 0.1. The black colour means such a light adds nothing.
    EXPECT_EQ(bare[0].direction, Vector(0, 0, 1));
    EXPECT_EQ(bare[0].colour, Color(0, 0, 0));
    EXPECT_EQ(bare[0].radius, 0.1f);
    host.renderEnd();
    // The description is a global and outlives this host, so it is taken out while the host still
    // exists.
    bareLightDesc.unregisterPlugin(&host);
}

TEST(ShRenderer, LightsAreSwitchedOffForTheRenderAndRestoredAfter) {
    ShRenderScene s;
    ASSERT_TRUE(writeSceneFile(s.path("scene.qush"), 2, 1, {}));
    Plugin* on = s.light(Color(1, 1, 1));
    Plugin* off = s.light(Color(1, 1, 1));
    // A light that was off before the render shows whether the end of the render restores each
    // light's own value or simply switches all of them on.
    s.host.setParam(off, "enabled", ParamItem::fromBool(false));
    s.begin();
    EXPECT_EQ(s.host.getParam(on, "enabled")->getBool(0, 0.0), 0);
    EXPECT_EQ(s.host.getParam(off, "enabled")->getBool(0, 0.0), 0);
    s.finish();
    EXPECT_EQ(s.host.getParam(on, "enabled")->getBool(0, 0.0), 1);
    EXPECT_EQ(s.host.getParam(off, "enabled")->getBool(0, 0.0), 0);
    s.begin();  // a second render switches them off again and finds both lights
    EXPECT_EQ(s.host.getParam(on, "enabled")->getBool(0, 0.0), 0);
    EXPECT_EQ(s.renderer().getLights().size(), 2u);
}

TEST(ShRenderer, OneChannelFileGivesGreyFromRedLightAndBlackFromBlue) {
    // Transfer (1, 0, 0.5, 0) under a narrow cap along +z: Y00 pi + 0.5 e_1 Y10(z) pi.
    const float y10 = std::sqrt(3.0f / (4.0f * pi));
    // The two terms are 0.88623 for band 0 and 0.76744 for the z term of band 1.
    const float red = 0.28209479f * pi + 0.5f * (1.0f + capCos) / 2.0f * y10 * pi;  // 1.65367
    const struct {
        Color light;
        float grey;
    } cases[] = {{Color(1, 0, 0), red}, {Color(0, 0, 1), 0.0f}, {Color(2, 0.5f, 0), 2.0f * red}};
    // The third case gives 2 * 1.65367 = 3.30734: its green of 0.5 adds nothing, so only the red
    // lighting reaches a one-channel transfer.
    for (const auto& c : cases) {
        ShRenderScene s;
        ASSERT_TRUE(writeSceneFile(s.path("scene.qush"), 2, 1, {quadObject(1)}));
        s.meshNode("floor", quad(), sceneAttributes);
        s.light(c.light);
        s.begin();
        ASSERT_TRUE(s.hitFromAbove(0.2f, 0.3f));
        const Color result = s.shade();
        EXPECT_NEAR(result.r, c.grey, 1e-4f);
        // Exact equality holds because one value fills all three channels.
        EXPECT_EQ(result.g, result.r);
        EXPECT_EQ(result.b, result.r);
    }
}

TEST(ShRenderer, WindowingScalesEachSharedArrayOnce) {
    // At strength 1 the weights equal (1 + cos(l * 36 degrees)) / 2; for l = 1 that is (1 +
    // 0.809017) / 2 = 0.9045085. At strength 1.5 no band is reduced.
    const struct {
        float strength;
        float weights[4];
    } cases[] = {{1.0f, {1.0f, 0.9045085f, 0.6545085f, 0.3454915f}},
                 {1.5f, {1.0f, 1.0f, 1.0f, 1.0f}}};  // x = 0: left as it is
    for (const auto& c : cases) {
        ShRenderScene s;
        // Four samples of 16 coefficients in three channels, all 1, so each value read back is the
        // weight itself.
        FileObject object{1, 4, std::vector<float>(4 * 16 * 3, 1.0f)};
        ASSERT_TRUE(writeSceneFile(s.path("scene.qush"), 4, 3, {object}));
        Plugin* a = s.meshNode("a", quad(), sceneAttributes);
        // Two nodes share one coefficient array. Scaling it once per node would square the
        // weights, leaving 0.8181 instead of 0.9045 in band 1.
        s.meshNode("b", quad(1.0f, 3.0f), sceneAttributes);  // the same object
        s.setInt("apply_filtering", 1);
        s.setFloat("filter_strength", c.strength);
        s.begin();
        // The object key that hits report is also the index into the node records.
        const ShNodeRecord& record = s.renderer().getNodes()[s.keyOf(a)];
        ASSERT_NE(record.coeffs, nullptr);
        for (int sample = 0; sample < 4; ++sample)
            for (int l = 0; l < 4; ++l)
                for (int k = l * l; k < (l + 1) * (l + 1); ++k)
                    for (int ch = 0; ch < 3; ++ch)
                        EXPECT_NEAR(record.coeffs[(sample * 16 + k) * 3 + ch], c.weights[l], 1e-6f)
                            << c.strength << " k " << k;
    }
}

TEST(ShRenderer, NodeFileNamesMatchByTheirLastComponent) {
    // Both kinds of slash end a folder name. The case xscene.qush fails if names are compared by
    // their ending alone, and a node without a node ID matches nothing even when its file name
    // does.
    const struct {
        const char* attributes;
        bool matched;
    } cases[] = {{"nodeID=1;qushFileName=D:\\bake\\scene.qush", true},
                 {"nodeID=1;qushFileName=/elsewhere/scene.qush", true},
                 {"nodeID=1;qushFileName=other.qush", false},
                 {"nodeID=1;qushFileName=xscene.qush", false},
                 {"nodeID=1", true},  // no file name: every file
                 {"qushFileName=scene.qush", false}};
    for (const auto& c : cases) {
        ShRenderScene s;
        ASSERT_TRUE(writeSceneFile(s.path("scene.qush"), 2, 1, {quadObject(1)}));
        Plugin* node = s.meshNode("floor", quad(), c.attributes);
        s.begin();
        EXPECT_EQ(s.renderer().getNodes()[s.keyOf(node)].coeffs != nullptr, c.matched) << c.attributes;
        // A node meant for another file is passed over silently. An error is raised only when the
        // file matches and the ID is not in it, as for the node "missing" above.
        EXPECT_TRUE(s.messages(ProgressCallback::Error).empty()) << c.attributes;
    }
}

// Hits whose face, corners or thread fall outside the arrays shade black.
TEST(ShRenderer, OutOfRangeFacesCornersAndThreadsShadeBlack) {
    // Two more than the processors, so that tables sized by the processor count would be too short
    // for the last render threads. Valid thread indices run from 0 to slices - 1.
    const int slices = ThreadManager::getProcessorCount() + 2;
    // With two samples the face must fail, as three distinct corners cannot all lie below 2. Face
    // 2 is one past the quad's two faces, and -3 stands for a negative face because -1 is taken as
    // the marker.
    const struct {
        int samples;  // of the file's object; the quad has 4 vertices
        int face;     // -1: the hit's own
        int thread;
        bool lit;
    } cases[] = {{4, -1, 0, true},  {4, -1, slices - 1, true}, {4, -1, slices, false}, {4, -1, -1, false},
                 {2, -1, 0, false}, {4, 2, 0, false},           {4, -3, 0, false}};
    for (const auto& c : cases) {
        ShRenderScene s;
        // Set before the render begins, when the renderer fixes its number of slices.
        s.host.getRenderer().setThreadCount(slices);  // more render threads than processors
        ASSERT_TRUE(writeSceneFile(s.path("scene.qush"), 2, 1, {quadObject(1, c.samples)}));
        s.meshNode("floor", quad(), sceneAttributes);
        s.light(Color(1, 1, 1));
        s.begin();
        EXPECT_EQ(s.renderer().getNumSlices(), slices);
        ASSERT_TRUE(s.hitFromAbove(0.2f, 0.3f));
        QuilContext& rc = *s.host.getRenderer().getShadeContext(0);
        // The hit is traced validly first and then altered, so each case departs from a lit hit in
        // one value only.
        if (c.face != -1) rc.faceIndex = c.face;
        rc.threadIndex = c.thread;
        const Color result = s.renderer().getDiffuseLighting(rc);
        EXPECT_EQ(result.r > 0.0f, c.lit) << c.samples << " " << c.face << " " << c.thread;
    }
}

// Per normal, a hit's corners come from the mesh's normal faces: a face the mesh's list leaves
// out has none and shades black, the face before it is lit.
TEST(ShRenderer, PerNormalFaceWithoutNormalIndicesShadesBlack) {
    ShRenderScene s;
    // The one sample serves the quad's single normal; the last argument marks the file as per
    // normal.
    ASSERT_TRUE(writeSceneFile(s.path("scene.qush"), 2, 1, {quadObject(1, 1)}, 1));
    MeshArrays m = quad();
    // Three indices cover face 0. Face 1 would need entries 3 to 5, which are past the end of the
    // list.
    m.faceNormals = {0, 0, 0};  // the first of the two faces only
    s.meshNode("floor", m, sceneAttributes);
    s.light(Color(1, 1, 1));
    s.begin();
    ASSERT_TRUE(s.hitFromAbove(0.3f, 0.2f));
    // Pins down which triangle was hit; otherwise the lit and the black check could both fall on
    // the same face.
    ASSERT_EQ(s.hit.faceIndex, 0);
    EXPECT_GT(s.shade().r, 0.0f);
    ASSERT_TRUE(s.hitFromAbove(0.2f, 0.3f));
    ASSERT_EQ(s.hit.faceIndex, 1);
    EXPECT_EQ(s.shade(), Color(0, 0, 0));
}

TEST(ShRenderer, SecondRenderStartsFromItsOwnFile) {
    ShRenderScene s;
    ASSERT_TRUE(writeSceneFile(s.path("scene.qush"), 2, 1, {quadObject(1)}));
    Plugin* node = s.meshNode("floor", quad(), sceneAttributes);
    s.light(Color(1, 1, 1));
    s.begin();
    ASSERT_TRUE(s.hitFromAbove(0.2f, 0.3f));
    EXPECT_GT(s.shade().r, 0.0f);
    s.finish();
    // The end of the render empties the node records, though the renderer itself can still be
    // reached.
    EXPECT_TRUE(s.renderer().getNodes().empty());

    // The same path now holds object 2 only, so the node with ID 1 would be lit only by data left
    // over from the first render.
    ASSERT_TRUE(writeSceneFile(s.path("scene.qush"), 2, 1, {quadObject(2)}));
    s.begin();
    // The node still has a record, with null coefficients, and the shading below must cope with
    // that.
    EXPECT_EQ(s.renderer().getNodes()[s.keyOf(node)].coeffs, nullptr);
    ASSERT_TRUE(s.hitFromAbove(0.2f, 0.3f));
    EXPECT_EQ(s.shade(), Color(0, 0, 0));
}

TEST(ShRenderer, PerFrameLightingReadsTheLightsAtTheFrameTime) {
    ShRenderScene s;
    ASSERT_TRUE(writeSceneFile(s.path("scene.qush"), 2, 1, {}));
    Plugin* light = s.light(Color(1, 0, 0));
    // Time 1 is halfway between the keys, which gives (0.5, 0, 2); reading the light at time 0
    // would give (1, 0, 0).
    s.host.setParamKeys(light, "color", {{0.0, ParamItem::fromColor(Color(1, 0, 0))}, {2.0, ParamItem::fromColor(Color(0, 0, 4))}});
    // The host is driven directly because ShRenderScene::begin starts its frame at time 0. The
    // scene's running flag stays false, so its finish does nothing and the frame and render must
    // be ended here.
    s.host.renderBegin();
    s.host.frameBegin(1.0);
    ASSERT_EQ(s.renderer().getLights().size(), 1u);
    EXPECT_EQ(s.renderer().getLights()[0].colour, Color(0.5f, 0, 2));
    // Index 2 is the blue of coefficient 0: 2 * Y00 * pi, about 1.77245.
    EXPECT_NEAR(s.renderer().getLighting()[2], 2.0f * 0.28209479f * pi, 1e-5f);
    s.host.frameEnd();
    s.host.renderEnd();
}

TEST(ShRenderer, ForwardsDirectLightToTheCoresManager) {
    ShRenderScene s;
    ASSERT_TRUE(writeSceneFile(s.path("scene.qush"), 2, 1, {}));
    s.begin();
    QuilContext rc;
    struct NoBRDF : BRDFSampler {
        // Returns the same colour for every light, so the sum shows how many lights were
        // evaluated.
        Color eval(const QuilContext&, const Vector&, Color&, Color&, float, int) override { return Color(0.25f, 0.5f, 1); }
        void multiplyLight(float) override {}
        Color getDiffuseColor(Color& light) override { return light; }
    } brdf;
    EXPECT_EQ(s.renderer().eval(rc, brdf), Color(0, 0, 0));  // no core manager
    DefaultGlobalLightManager core;
    core.addLight({Vector(0, 0, 1), Color(1, 1, 1), Color(1, 1, 1), 1e18f, 1});
    core.addLight({Vector(0, 1, 0), Color(1, 1, 1), Color(1, 1, 1), 1e18f, 1});
    s.host.getRenderer().sequence.defaultLightManager = &core;
    // Two white lights, each giving (0.25, 0.5, 1).
    EXPECT_EQ(s.renderer().eval(rc, brdf), Color(0.5f, 1, 2));
    EXPECT_EQ(s.renderer().weightsLightSamples(rc), 0);
    EXPECT_EQ(s.renderer().getLightMultiplier(rc), Color(1, 1, 1));
    // The manager is a local destroyed before the scene, whose destructor still ends the running
    // render, so the pointer is cleared first.
    s.host.getRenderer().sequence.defaultLightManager = nullptr;
}

// Bake a floor beside a wall through "SphericalHarmonicsExporter", then render the file: a hit
// returns the transfer interpolated at it, dotted with the lighting computed here.
TEST(ShRenderer, RendersWhatTheExporterBaked) {
    ShRenderScene s;
    // Kept by name because the expected value below looks up the hit's corners in its face list.
    const MeshArrays floor = quad();
    s.meshNode("floor", floor, sceneAttributes);
    s.meshNode("wall", {{{-1, 1, 0}, {1, 1, 0}, {1, 1, 2}, {-1, 1, 2}}, {0, 1, 2, 0, 2, 3}, {{0, -1, 0}}, {0, 0, 0, 0, 0, 0}},
               "nodeID=2;qushFileName=scene.qush");
    Plugin* exporter = s.host.createPlugin("SphericalHarmonicsExporter");
    s.host.setParam(exporter, "mode", ParamItem::fromInt(1));
    s.host.setParam(exporter, "bands", ParamItem::fromInt(3));
    s.host.setParam(exporter, "subdivs", ParamItem::fromInt(12));
    s.host.setParam(exporter, "file_format", ParamItem::fromInt(1));
    // The name is given without its extension; the result is read back as scene.qush, the file the
    // renderer is set to.
    s.host.setParam(exporter, "file_name", ParamItem::fromString(s.path("scene").c_str()));
    // A fixed seed makes whatever draws from std::rand repeat from run to run.
    std::srand(3);
    s.begin();
    s.finish();
    // Removed so that the second render only reads the file and does not bake it again.
    s.host.deletePlugin(exporter);
    ShSceneFile baked;
    ASSERT_TRUE(baked.read(s.path("scene.qush").c_str()));
    ASSERT_EQ(baked.numObjects, 2);

    const Matrix axes(Vector(1, 0, 0), Vector(0, 0.8f, -0.6f), Vector(0, 0.6f, 0.8f));
    const Color lightColour(1, 0.8f, 0.6f);
    s.light(lightColour, axes);
    // Each channel varies differently with direction, so swapped channels or coefficients would
    // show in the comparison.
    auto environment = [](const Vector& d) { return Color(1.0f + d.z, 0.5f, 0.25f + 0.5f * d.x * d.x); };
    s.host.getRenderer().environmentScript = environment;
    s.setInt("sample_environment", 1);
    s.setInt("is_hemispherical", 0);
    s.setInt("subdivs", 12);
    s.begin();
    ShRenderer& r = s.renderer();
    ASSERT_EQ(r.getNumCoeffs(), 9);
    ASSERT_EQ(r.getNumChannels(), 1);

    ShRecurrenceTables tables;
    // The argument is the highest band, 2, for the three bands 0 to 2 of the file.
    tables.build(2);
    ShBandRows y(2);
    std::vector<float> lighting(27, 0.0f);
    for (int i = 0; i < r.getNumDirections(); ++i) {
        const Vector d = r.getDirections()[i];
        // Fills y through its band rows; the loop below reads the same values as one flat array of
        // nine.
        evalShBasis(d.x, d.y, d.z, tables, 2, y.bands());
        const Color radiance = environment(d);
        for (int k = 0; k < 9; ++k)
            for (int c = 0; c < 3; ++c) lighting[3 * k + c] += y.coefficients()[k] * radiance[c] * 4.0f * pi / 144.0f;
    }
    // The cap's factor for each band, about 1, 0.99993 and 0.99978.
    const float e[3] = {1.0f, (1.0f + capCos) / 2.0f, capCos * (1.0f + capCos) / 2.0f};
    // The light's direction is already of unit length here: 0.6 squared plus 0.8 squared is 1.
    const Vector axis = axes.f[2];
    evalShBasis(axis.x, axis.y, axis.z, tables, 2, y.bands());
    for (int l = 0; l <= 2; ++l)
        for (int m = -l; m <= l; ++m)
            for (int c = 0; c < 3; ++c) lighting[3 * (l * l + l + m) + c] += e[l] * y.at(l, m) * lightColour[c] * pi;
    // Checking the lighting first tells an error in the projection from one in the transfer or its
    // interpolation.
    for (int f = 0; f < 27; ++f) EXPECT_NEAR(r.getLighting()[f], lighting[f], 2e-4f) << f;

    for (const Vector& point : {Vector(0.3f, -0.2f, 0), Vector(-0.7f, 0.6f, 0)}) {
        ASSERT_TRUE(s.hitFromAbove(point.x, point.y));
        // The context still holds the face and barycentric weights that hitFromAbove left in it.
        const QuilContext& rc = *s.host.getRenderer().getShadeContext(0);
        // Object 1 is the floor, looked up by its node ID since the order of the objects in the
        // file is not assumed.
        const float* coeffs = baked.objects[baked.findObject(1)].coeffs;
        const int* corner = &floor.faces[3 * rc.faceIndex];
        const float w[3] = {rc.bary.x, rc.bary.y, rc.bary.z};
        float expected = 0.0f;
        for (int k = 0; k < 9; ++k) {
            float t = 0.0f;
            // One channel, so a sample takes nine floats: corner 2, coefficient 4 is at 22.
            for (int j = 0; j < 3; ++j) t += w[j] * coeffs[corner[j] * 9 + k];
            // The step of three picks the red lighting, the only channel a one-channel file uses.
            expected += t * lighting[3 * k];
        }
        const Color result = s.shade();
        // A negative sum is expected to come back as 0.
        EXPECT_NEAR(result.r, std::fmax(0.0f, expected), 1e-4f) << point.x;
        EXPECT_EQ(result.g, result.r);
        // Makes sure the comparison was not met by two black values.
        EXPECT_GT(result.r, 0.1f);
    }
}

}  // namespace
