// TexSampler's outputs read from the shading contexts of the stand-in renderer: positions,
// directions and the camera transform in their spaces, the pixel centre, pass-through values,
// the automatic clipping planes and, on a hit through quil_GeomStaticMesh, uvw, tangents and
// the object space.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/mesh/tests/geomplugin/MeshScene.h"
#include "textures/single/sampler/tests/TexSamplerFixture.h"

using namespace QUtils;
using samplertest::quarterTurn;
using samplertest::TexSamplerTest;

namespace {

// Row 3.2 lies in pixel row 3, whose centre is 3.5 from the top; counted from the bottom of 480
// rows that is 480 - 3.5 = 476.5. The column keeps its direction, so 10.7 becomes 10.5.
TEST_F(TexSamplerTest, PixelCenterCountsFromTheBottom) {
    frame().imageHeight = 480;
    scene.begin();
    rc().imageX = 10.7;
    rc().imageY = 3.2;
    expectVector(Vector(10.5f, 476.5f, 0), vec("pixelCenter"));
}

// The context holds the shade point relative to originOffset, so the world output adds it back: 1
// + 100 = 101. With no shade data in the context, the object-space outputs return the point and
// the normal unchanged.
TEST_F(TexSamplerTest, WorldPointCarriesTheOffsetObjectPointDoesNot) {
    frame().originOffset = TracePoint(100, 200, 300);
    scene.begin();
    rc().shadePoint = TracePoint(1, 2, 3);
    rc().smoothNormal = Vector(0, 0, 1);
    expectVector(Vector(101, 202, 303), vec("point"));
    expectVector(Vector(1, 2, 3), vec("pointObject"));
    expectVector(Vector(0, 0, 1), vec("normalObject"));
}

// worldToCamera: the quarter turn, then 10 along -z.
TEST_F(TexSamplerTest, CameraSpaceOutputs) {
    frame().worldToCamera = TraceTransform(quarterTurn, TracePoint(0, 0, -10));
    // This must be the inverse of worldToCamera. The transpose undoes the rotation, and the offset
    // is simply negated because a turn about z leaves a vector along z alone.
    frame().cameraToWorld = TraceTransform(transpose(quarterTurn), TracePoint(0, 0, 10));
    frame().originOffset = TracePoint(1, 2, 3);
    scene.begin();
    rc().shadePoint = TracePoint(1, 2, 3);
    rc().smoothNormal = Vector(1, 0, 0);
    rc().rayDir = Vector(2, 0, 0);
    // The turn takes (1, 2, 3) to (-2, 1, 3) and the offset lowers z to -7. The origin offset
    // takes no part: adding it first would give (-4, 2, -4).
    expectVector(Vector(-2, 1, -7), vec("pointCamera"));
    // Directions are only rotated; the translation of -10 must not show up in the normal or the
    // ray.
    expectVector(Vector(0, 1, 0), vec("normalCamera"));
    expectVector(Vector(0, 1, 0), vec("rayDirection"));  // normalised
    const Transform t = camToWorld();
    EXPECT_EQ(t.m, transpose(quarterTurn));
    // Unlike pointCamera, camToWorld ends in true world space, so the origin offset is added to
    // the camera position: (0, 0, 10) + (1, 2, 3).
    expectVector(Vector(1, 2, 13), t.offs);
}

// The camera moves from the origin to z = 10 over the blur interval; at t = 0.5 it is at z = 5.
TEST_F(TexSamplerTest, MotionBlurredCamera) {
    frame().originOffset = TracePoint(1, 2, 3);
    renderer.sequence.motionBlurOn = 1;
    renderer.sequence.cameraMotion.set(TraceTransform(1), TraceTransform(1),
                                       TraceTransform(Matrix(1.0f), TracePoint(0, 0, 10)));
    scene.begin();
    rc().motionTime = 0.5;
    rc().shadePoint = TracePoint(0, 0, -20);
    rc().rayDir = Vector(0, 0, -1);
    // The camera sits at z = 5 at this time, so the depth is -20 - 5 = -25, again without the
    // origin offset.
    expectVector(Vector(0, 0, -25), vec("pointCamera"));
    expectVector(Vector(0, 0, -1), vec("rayDirection"));
    const Transform t = camToWorld();
    EXPECT_EQ(t.m, Matrix(1.0f));
    // The interpolated position (0, 0, 5) plus the origin offset (1, 2, 3).
    expectVector(Vector(1, 2, 8), t.offs);
}

TEST_F(TexSamplerTest, ContextValuesPassThrough) {
    scene.begin();
    // Written after begin, so the output must return the frame's present value and not one kept
    // from render begin.
    frame().frameTime = 12.5;
    QuilContext& c = rc();
    c.smoothNormal = Vector(0, 0, 1);
    c.geomNormal = Vector(0, 0.6f, 0.8f);
    c.rayDir = Vector(0, std::sqrt(0.75f), -0.5f);  // 60 degrees off the normal
    c.motionTime = 0.25;
    c.backSide = 1;
    expectVector(Vector(0, 0, 1), vec("normal"));
    expectVector(Vector(0, 0.6f, 0.8f), vec("gnormal"));
    expectVector(c.rayDir, vec("view_dir"));
    EXPECT_EQ(number("frame_time"), 12.5f);
    EXPECT_EQ(number("ray_time"), 0.25f);
    // The ratio is the magnitude of the dot product of ray and smooth normal, here |-0.5|. With
    // the geometric normal it would be about 0.12, so the two differing normals show which one is
    // used.
    EXPECT_TRUE(sameFloat(0.5f, number("facing_ratio")));
    EXPECT_EQ(number("flipped_normal"), 1.0f);
    for (const Vector& dir : {Vector(0, 0, -1), Vector(0, 0, 1)}) {  // front and back face head-on
        c.rayDir = dir;
        EXPECT_EQ(number("facing_ratio"), 1.0f);
    }
    // No shade data: no uvw, tangents or material.
    for (const char* name : {"uvCoord", "tangentUCamera", "tangentVCamera"}) expectVector(Vector(), vec(name), name);
    EXPECT_EQ(static_cast<TextureIntInterface*>(outputOf(sampler, "material_id"))->getTexInt(c), 0);
}

// Bounds are read without scene.begin and without a context, so they must hold for the whole
// render and not depend on the shaded point.
TEST_F(TexSamplerTest, OutputBounds) {
    const struct {
        const char* name;
        float lo, hi;
    } cases[] = {{"point", -1e18f, 1e18f},   {"pointObject", -1e18f, 1e18f}, {"pointCamera", -1e18f, 1e18f},
                 {"uvCoord", -1e18f, 1e18f}, {"pixelCenter", -1e18f, 1e18f}, {"normal", -1, 1},
                 {"normalCamera", -1, 1},    {"normalObject", -1, 1},        {"gnormal", -1, 1},
                 {"view_dir", -1, 1},        {"rayDirection", -1, 1},        {"tangentUCamera", -1, 1},
                 {"tangentVCamera", -1, 1},  {"frame_time", -1e18f, 1e18f},  {"ray_time", 0, 1},
                 {"flipped_normal", 0, 1},   {"facing_ratio", -1, 1},        {"cameraNearClipPlane", 0, 1e9f},
                 {"cameraFarClipPlane", 0, 1e9f}};
    for (const auto& c : cases) {
        PluginInterface* out = outputOf(sampler, c.name);
        // An assertion that ends the test, since the pointer is dereferenced right after.
        ASSERT_NE(out, nullptr) << c.name;
        EXPECT_EQ(out->getPlugin(), nullptr) << c.name;
        // Whatever is not a vector output is cast to the float interface, so the table may hold
        // only these two kinds.
        if (out->getInterfaceID() == TextureInterfaceIDs::TextureVector) {
            Vector lo, hi;
            static_cast<TextureVectorInterface*>(out)->getTexVectorBounds(lo, hi);
            EXPECT_EQ(lo, Vector(c.lo, c.lo, c.lo)) << c.name;
            EXPECT_EQ(hi, Vector(c.hi, c.hi, c.hi)) << c.name;
        } else {
            float lo, hi;
            static_cast<TextureFloatInterface*>(out)->getTexFloatBounds(lo, hi);
            EXPECT_EQ(lo, c.lo) << c.name;
            EXPECT_EQ(hi, c.hi) << c.name;
        }
    }
}

TEST_F(TexSamplerTest, ClipPlanesFromTheSceneBox) {
    // Depth is the negated camera-space z. The first box spans z -50 to -5, giving 5 and 50. The
    // second has only negative depths, so both planes end at the lower limit of 0.1. In the third
    // the camera offset moves z 45 to 90 into -55 to -10, giving 10 and 55.
    const struct {
        StaticBox box;
        TraceTransform worldToCamera;
        float nearDist, farDist;
        const char* message;
    } cases[] = {
        {StaticBox(Vector(-1, -2, -50), Vector(3, 4, -5)), TraceTransform(1), 5, 50,
         "Auto clipping planes : 5.00 50.00\n"},
        {StaticBox(Vector(-1, -1, 1), Vector(1, 1, 10)), TraceTransform(1), 0.1f, 0.1f,
         "Auto clipping planes : 0.10 0.10\n"},  // behind the camera
        {StaticBox(Vector(-1, -1, 45), Vector(1, 1, 90)), TraceTransform(Matrix(1.0f), TracePoint(0, 0, -100)), 10,
         55, "Auto clipping planes : 10.00 55.00\n"},
    };
    for (const auto& c : cases) {
        renderer.scene.box = c.box;
        frame().worldToCamera = c.worldToCamera;
        // Cleared for each case so that the comparison below sees the message of this begin alone;
        // it also proves that reading both planes writes one message, not two.
        renderer.log.clearMessages();
        scene.begin();
        EXPECT_EQ(number("cameraNearClipPlane"), c.nearDist);
        EXPECT_EQ(number("cameraFarClipPlane"), c.farDist);
        EXPECT_EQ(clipMessages(), std::vector<std::string>{c.message});
    }
}

TEST_F(TexSamplerTest, ClipPlanesWithoutProgressSinkWriteNothing) {
    boxInFront();
    // The planes must still be computed when there is nowhere to report them.
    renderer.sequence.progress = nullptr;
    scene.begin();
    EXPECT_EQ(number("cameraNearClipPlane"), 5.0f);
    EXPECT_EQ(number("cameraFarClipPlane"), 50.0f);
    renderer.sequence.progress = &renderer.log;
    EXPECT_TRUE(clipMessages().empty());
}

// Before render begin there is no cache: every call computes, the message is written once.
TEST_F(TexSamplerTest, ClipPlanesBeforeRenderBegin) {
    boxInFront();
    EXPECT_EQ(number("cameraNearClipPlane"), 5.0f);
    // Changed without a new begin: the next reads follow the box at once, which a cached result
    // would not.
    renderer.scene.box = StaticBox(Vector(-1, -2, -40), Vector(3, 4, -4));
    EXPECT_EQ(number("cameraNearClipPlane"), 4.0f);
    EXPECT_EQ(number("cameraFarClipPlane"), 40.0f);
    // The one message keeps the distances of the first call, although later calls returned 4 and
    // 40.
    EXPECT_EQ(clipMessages(), std::vector<std::string>{"Auto clipping planes : 5.00 50.00\n"});
    scene.begin();
    EXPECT_EQ(number("cameraFarClipPlane"), 40.0f);
    // Render begin lets the message be written again, so the first read after it adds the second
    // one.
    EXPECT_EQ(clipMessages().size(), 2u);
}

// A unit square with map channel 0 = (2x, 3y, 0), placed at x + 10 and hit from above; the
// camera is the quarter turn about z.
class TexSamplerMeshHitTest : public meshtest::MeshScene {
protected:
    // The order matters: the base set-up comes first as it provides the host and mesh used here,
    // parameters and camera are set before render begin, and the instance is placed and compiled
    // once the frame has begun.
    void SetUp() override {
        MeshScene::SetUp();
        ASSERT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexSampler.so"), nullptr);
        sampler = host.createPlugin("TexSampler");
        // These are the channel's values, not the mesh's vertices: each is (2x, 3y, 0) of a corner
        // of the unit square. The index list below picks them for the two triangles.
        const std::vector<Vector> corners = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}};
        host.setParam(mesh, "map_channels",
                      ParamItem::list({ParamItem::list({ParamItem::fromInt(0), ParamItem::vectorList(corners),
                                                        ParamItem::intList({0, 1, 2, 0, 2, 3})})}));
        renderer().frame.worldToCamera = TraceTransform(quarterTurn, TracePoint());
        host.renderBegin();
        host.frameBegin(0.0);
        QuilStaticGeometry* inst = place();
        const TraceTransform tm = meshtest::translation(10, 0, 0);
        const double time = 0.0;
        inst->compileGeometry(&renderer(), &tm, &time, 1);
    }
    Vector vec(const char* name, QuilContext& rc) {
        return SamplerTestScene::vectorOut(sampler, name)->getTexVector(rc);
    }
    // Null until SetUp has loaded the library that holds the type.
    Plugin* sampler = nullptr;
};

TEST_F(TexSamplerMeshHitTest, UvwTangentsAndObjectSpaceOfChannelZero) {
    IntersectionData hit;
    QuilContext rc;
    ASSERT_TRUE(shootDown(10.75, 0.25, 0.0f, hit, rc));
    // This context is a local one, not taken from the renderer's threads, so its renderer is set
    // by hand before the outputs are read.
    rc.renderer = &renderer();
    expectVector(Vector(1.5f, 0.75f, 0), vec("uvCoord", rc));
    // World U runs along x and V along y; the quarter turn takes them to y and -x.
    expectVector(Vector(0, 1, 0), vec("tangentUCamera", rc));
    expectVector(Vector(-1, 0, 0), vec("tangentVCamera", rc));
    // The hit at x = 10.75 loses the instance's shift of 10. The same point gives the uvw above: 2
    // * 0.75 = 1.5 and 3 * 0.25 = 0.75.
    expectVector(Vector(0.75f, 0.25f, 0), vec("pointObject", rc));
    EXPECT_EQ(static_cast<TextureIntInterface*>(outputOf(sampler, "material_id"))->getTexInt(rc), 4);
}

}  // namespace
