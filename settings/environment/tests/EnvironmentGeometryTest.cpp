// The environment-geometry record as the core uses it: objects hand their triangles to its ray
// server and report; escaping rays composite the scripted shading of the hits, front to back,
// over the background.
#include <gtest/gtest.h>

#include <map>

#include "geometry/mesh/tests/geomplugin/MeshScene.h"
#include "qutils/EnvironmentRecords.h"
#include "qutils/MaterialServices.h"
#include "qutils/SceneCollector.h"
#include "settings/plugins/tests/SettingsTestSupport.h"

using namespace settingstest;

namespace envgeom {
namespace {

// Fills the hit record from the ray the way geometry does (distance and identity).
class HitOwner : public GeometryGenerator {
public:
    // Only the distance and the face id are copied. Shading below looks its answer up by that id,
    // so the id given to addStaticTriangle has to arrive here unchanged.
    void setupHit(const RayHit& ray, HitInfo& info) override {
        info.distance = ray.hitDistance;
        info.hitID = ray.hitID;
    }
};

// Shades each hit by its face id.
class Shading : public TraceScript {
public:
    TraceAnswer trace(const QuilContext& rc) override {
        ++calls;
        // A face without an entry gets a default-constructed answer instead of failing, and the
        // call is still counted. Tests can therefore compare calls with the number of faces the
        // ray was allowed to reach.
        auto found = answers.find(int(rc.hitInfo.hitID));
        return found == answers.end() ? TraceAnswer() : found->second;
    }
    std::map<int, TraceAnswer> answers;
    int calls = 0;
};

// Builds the answer of one face. The colour counts in full and is not weighted by opacity; the
// transparency only scales what lies behind. A red layer of 0.5 over grey 0.2 thus gives 1 + 0.1 =
// 1.1 in red and 0.1 in green and blue.
TraceAnswer layer(const Color& color, float transparency, int goOn = 1) {
    TraceAnswer a;
    a.color = color;
    a.alpha = Color(1, 1, 1);
    a.transparency = a.alphaTransparency = Color(transparency, transparency, transparency);
    a.continueRay = goOn;
    return a;
}

const Color red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1), grey(0.2f, 0.2f, 0.2f);

// The settings plug-in with a background and two environment objects; three faces across the
// ray x = y = 0.5 at distances 6, 7 and 8.
struct EnvironmentScene : LoadedSettings {
    // With two objects announced, the record waits for two objectReported calls before its ray
    // server can be hit.
    EnvironmentScene() : LoadedSettings("SettingsEnvironment") {
        sequence().addInterface(&background, 0);
        set("bg_color", ParamItem::fromColor(grey));
        set("num_environment_objects", ParamItem::fromInt(2));
    }
    // The sequence holds a pointer to a member of this struct, so it has to be taken out here,
    // before the members are destroyed and while the base with the sequence is still alive.
    ~EnvironmentScene() { sequence().removeInterface(&background); }

    // Looked up anew on each call because the record lives only from renderBegin to renderEnd.
    // After render end this returns null, so addFace, addObjects and escape must run between the
    // two.
    SequenceDataEnvironmentGeometry* record() {
        return static_cast<SequenceDataEnvironmentGeometry*>(
            sequence().getInterface(SequenceDataEnvironmentGeometry::interfaceID));
    }
    void addFace(float z, int id) {
        // The right angle lies at x = y = 0 and the legs are 2 long, so the point (0.5, 0.5) is
        // inside: 0.5 + 0.5 is less than 2.
        const Vector v[3] = {Vector(0, 0, z), Vector(2, 0, z), Vector(0, 2, z)};
        record()->getRayServer()->addStaticTriangle(&owner, id, v);
    }
    // Both objects: faces 1 and 2, then face 3.
    void addObjects() {
        addFace(1, 1);
        addFace(2, 2);
        record()->objectReported();
        addFace(3, 3);
        record()->objectReported();
    }
    // Sends one ray past the scene and returns the composited colour. The ray starts at z = -5 and
    // runs along +z, so faces at z = 1, 2 and 3 are met at distances 6, 7 and 8. Whatever was hit,
    // the result must come back with full transparency and black alpha, which is checked on each
    // call.
    Color escape(int rayDepth = 0) {
        QuilContext* rc = host.getRenderer().getShadeContext(0);
        rc->rayOrigin = TracePoint(0.5, 0.5, -5);
        rc->rayDir = Vector(0, 0, 1);
        rc->rayDepth = rayDepth;
        rc->rayFlags = 0;
        // The record gets its shading through the context's script, so this must be set before
        // intersectEnvironment.
        rc->traceScript = &shading;
        record()->intersectEnvironment(*rc);
        EXPECT_EQ(rc->mtlResult.transparency, Color(1, 1, 1));
        EXPECT_EQ(rc->mtlResult.alpha, Color());
        return rc->mtlResult.color;
    }

    BackgroundMap background;
    HitOwner owner;
    Shading shading;
};

void expectNear(const Color& a, const Color& b, const char* name) {
    EXPECT_NEAR(a.r, b.r, 1e-6f) << name;
    EXPECT_NEAR(a.g, b.g, 1e-6f) << name;
    EXPECT_NEAR(a.b, b.b, 1e-6f) << name;
}

// Each case stops the ray for a different reason, and the count of shaded faces shows that nothing
// behind the stop was evaluated. With three halves the weights are 1, 0.5, 0.25 and 0.125 for the
// background, which gives (1.025, 0.525, 0.275).
TEST(EnvironmentGeometry, HitsCompositeFrontToBackUntilTheRayMayNotGoOn) {
    struct Case {
        const char* name;
        std::map<int, TraceAnswer> answers;
        float cutoff;
        int rayDepth;
        Color expected;
        int shaded;
    } cases[] = {
        {"all three halves", {{1, layer(red, 0.5f)}, {2, layer(green, 0.5f)}, {3, layer(blue, 0.5f)}}, 0.001f, 0,
         red + green * 0.5f + blue * 0.25f + grey * 0.125f, 3},
        // Transparency 0.25 equals the cut-off: the ray stops behind the second face.
        {"cut-off reached", {{1, layer(red, 0.5f)}, {2, layer(green, 0.5f)}, {3, layer(blue, 0.5f)}}, 0.25f, 0,
         red + green * 0.5f + grey * 0.25f, 2},
        {"level limit", {{1, layer(red, 0.5f)}, {2, layer(green, 0.5f)}}, 0.001f, 50, red + grey * 0.5f, 1},
        {"no continuation", {{1, layer(red, 0.5f, 0)}, {2, layer(green, 0.5f)}}, 0.001f, 0, red + grey * 0.5f, 1},
        {"opaque", {{1, layer(red, 0.0f)}, {2, layer(green, 0.5f)}}, 0.001f, 0, red, 1},
    };
    for (Case& c : cases) {
        // A new scene for each case starts the call counter at zero and leaves no triangles from
        // the case before.
        EnvironmentScene env;
        env.sequence().options.mtlTranspCutoff = c.cutoff;
        // The level-limit case starts its ray at depth 50, equal to this limit: the first face is
        // still shaded, but the ray does not go on to the second and sees the background at 0.5.
        env.sequence().options.mtlTranspMaxLevels = 50;
        env.shading.answers = c.answers;
        env.renderBegin();
        env.frameBegin();
        env.addObjects();
        expectNear(env.escape(c.rayDepth), c.expected, c.name);
        EXPECT_EQ(env.shading.calls, c.shaded) << c.name;
        env.renderEnd();
    }
}

// Reports are counted per render. After the first of two, a ray passes face 1 as if it were not
// there; after the second, both faces count. The second pass of the loop would fail at the grey
// check if triangles or reports outlived render end.
TEST(EnvironmentGeometry, TheServerIsBuiltAtTheLastExpectedReportAndEachRenderStartsAfresh) {
    EnvironmentScene env;
    // Face 3 is opaque, so the built result holds no grey: red plus half of blue.
    env.shading.answers = {{1, layer(red, 0.5f)}, {3, layer(blue, 0.0f)}};
    for (int render = 0; render < 2; ++render) {
        env.renderBegin();
        env.frameBegin();
        env.addFace(1, 1);
        env.record()->objectReported();
        expectNear(env.escape(), grey, "one of two reported: not built");
        env.addFace(3, 3);
        env.record()->objectReported();
        expectNear(env.escape(), red + blue * 0.5f, "built");
        env.renderEnd();
    }
    EXPECT_EQ(env.record(), nullptr);
}

// A mesh marked as environment geometry, placed in a scene that also holds the settings.
class EnvironmentMesh : public meshtest::MeshScene {
protected:
    // The base comes first because it prepares the host that loads the settings library here.
    void SetUp() override {
        MeshScene::SetUp();
        ASSERT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_Settings.so"), nullptr);
        settings = host.createPlugin("SettingsEnvironment");
        ASSERT_NE(settings, nullptr);
        renderer().sequence.addInterface(&background, 0);
    }
    void TearDown() override {
        // The background belongs to this fixture, so the sequence must let go of it before the
        // base takes the scene down.
        renderer().sequence.removeInterface(&background);
        MeshScene::TearDown();
    }
    Plugin* settings = nullptr;
    BackgroundMap background;
};

// Runs the path with a real mesh instead of hand-made triangles: the parameter marks it as
// environment geometry, and compiling its instance is what fills the record.
TEST_F(EnvironmentMesh, ARayMissingTheSceneSeesTheHalfTransparentPlaneOverTheBackground) {
    host.setParam(mesh, "environment_geometry", ParamItem::fromBool(true));
    host.setParam(settings, "num_environment_objects", ParamItem::fromInt(1));
    host.setParam(settings, "bg_color", ParamItem::fromColor(grey));
    host.renderBegin();
    host.frameBegin(0.0);
    QuilStaticGeometry* inst = place();
    const TraceTransform tm = meshtest::translation(0, 0, 2);
    const double time = 0.0;
    // No objectReported call follows in this test, so the compile has to hand over the triangles
    // and report as well. With one object expected, that report completes the server.
    inst->compileGeometry(&renderer(), &tm, &time, 1);

    auto* record = static_cast<SequenceDataEnvironmentGeometry*>(
        renderer().sequence.getInterface(SequenceDataEnvironmentGeometry::interfaceID));
    ASSERT_NE(record, nullptr);
    // The plane shades red and lets half through; the script sees the mesh's hit record.
    struct HalfRed : TraceScript {
        // The plane is moved to z = 2 and the ray starts at z = -3, hence the distance of 5. Shade
        // data must be present, which shows that the mesh filled the hit record itself.
        TraceAnswer trace(const QuilContext& rc) override {
            EXPECT_NEAR(rc.hitDistance, 5.0, 1e-9);
            EXPECT_NE(rc.shadeData, nullptr);
            return layer(red, 0.5f);
        }
    } halfRed;
    QuilContext* rc = renderer().getShadeContext(0);
    rc->rayOrigin = TracePoint(0.25, 0.5, -3);
    rc->rayDir = Vector(0, 0, 1);
    rc->traceScript = &halfRed;
    record->intersectEnvironment(*rc);
    expectNear(rc->mtlResult.color, red + grey * 0.5f, "through the plane");

    rc->rayOrigin = TracePoint(5, 5, -3);  // beside the plane
    record->intersectEnvironment(*rc);
    expectNear(rc->mtlResult.color, grey, "beside the plane");
    host.frameEnd();
    host.renderEnd();
}

}  // namespace
}  // namespace envgeom
