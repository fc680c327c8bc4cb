// Joining camera and light subpaths on small hand-built subpaths: emitter hits and escapes,
// rows that end at coincident vertices, grazing joins, degenerate weights, and the splat of a
// light vertex onto the pixel where the camera sees it.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>

#include "gi/engine/GIConnection.h"
#include "gi/engine/GIImageStore.h"
#include "gi/engine/SplatBuffer.h"
#include "gi/engine/tests/GIPathFakes.h"
#include "platform/os/CriticalSection.h"
#include "qutils/QuilCamera.h"
#include "qutils/QuilRenderer.h"

namespace {

using namespace QUtils;
using namespace GIPathFakes;

// Camera at the origin looking down -z; light above the scene facing down.
class ConnectionFixture : public ::testing::Test {
protected:
    // Each subpath begins with its start vertex alone and the tests append the rest. The light's
    // densities are copied into the light subpath here, so a test that changes light.density later
    // changes what the light answers, not what the start vertex stores.
    ConnectionFixture() : light(Vector(0.0f, 0.0f, -1.0f), GI_LIGHT_HITTABLE) {
        camera.startContext = &cameraContext;
        camera.vertices[0].position = Vector();
        camera.vertices[0].normal = Vector();
        camera.vertices[0].directionDensity = 4.0f;
        camera.length = 1;
        light.area = 0.25f;
        lightPath.startContext = &lightStart;
        lightPath.vertices[0].position = Vector(0.0f, 0.0f, 4.0f);
        lightPath.vertices[0].normal = light.normal;
        lightPath.vertices[0].areaDensity = light.area;
        lightPath.vertices[0].directionDensity = light.density;
        lightPath.length = 1;
    }

    // A diffuse-like surface vertex at p with normal n.
    GIPathVertex& addSurface(GISubpath& path, const Vector& p, const Vector& n) {
        brdfs.emplace_back(n, 1.0f, Color(0.5f, 0.5f, 0.5f));
        contexts.emplace_back();
        QuilContext& c = contexts.back();
        c.shadePoint = TracePoint(p);
        c.geomNormal = n;
        c.photonPower = Color(1.0f, 1.0f, 1.0f);
        GIPathVertex& v = path.vertices[path.length++];
        // A test may rewind length and fill the same slot again, so values of the earlier vertex,
        // such as its flags or hitLight, must be cleared first.
        v = GIPathVertex();
        v.position = p;
        v.normal = n;
        v.chosenBRDF = v.materialBRDF = &brdfs.back();
        v.directionDensity = 1.0f;
        v.sampleColour = brdfs.back().sampleColour;
        v.hitContext = v.ownedContext = &c;
        return v;
    }

    // The camera subpath's hit on the emitter at p, reached along rayDir.
    GIPathVertex& addEmitterHit(const Vector& p, const Vector& rayDir, const Color& colour) {
        contexts.emplace_back();
        QuilContext& c = contexts.back();
        c.shadePoint = TracePoint(p);
        c.geomNormal = light.normal;
        // FlatLight::getEmissionPdf scales its direction density by |normal . rayDir|: a ray along
        // (0, 0, 1) gives 0.5 * 1 = 0.5, one along (1, 0, 0) gives 0.
        c.rayDir = rayDir;
        GIPathVertex& v = camera.vertices[camera.length++];
        v = GIPathVertex();
        v.position = p;
        v.normal = light.normal;
        v.colour = colour;
        v.flags = GI_VERTEX_EMITTER;
        v.hitLight = &light;
        v.hitContext = v.ownedContext = &c;
        return v;
    }

    // Returns the camera subpath's colour and leaves the single weights and colours in matrices,
    // indexed [camera vertex][light vertex]; the tests find emitter hits and escapes in column 0.
    // The matrices are reused by the next call in the same test.
    Color connect() {
        const GIConnectionSetup setup{frame, nullptr, 1, GISubpath::maxDepth};
        return connectSubpaths(setup, camera, lightPath, &light, nullptr, matrices);
    }

    FlatLight light;
    QuilFrameData frame;
    QuilContext cameraContext, lightStart;
    GISubpath camera, lightPath;
    GIConnectionMatrices matrices;
    // Vertices hold pointers into these two containers. A deque's emplace_back leaves existing
    // elements in place, whereas a growing vector would move them and leave earlier vertices
    // dangling.
    std::deque<DensityBRDF> brdfs;
    std::deque<QuilContext> contexts;
};

TEST_F(ConnectionFixture, EmitterSeenDirectlyCountsFullyAndAfterABounceIsWeighted) {
    addEmitterHit(Vector(0.0f, 0.0f, 4.0f), Vector(0.0f, 0.0f, 1.0f), Color(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(connect(), Color(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(matrices.weight[1][0], 1.0);

    // Back to the start vertex alone: the bounce takes slot 1 and the new emitter hit slot 2,
    // hence the weight read from row 2 below.
    camera.length = 1;
    GIPathVertex& bounce = addSurface(camera, Vector(0.0f, 0.0f, -2.0f), Vector(0.0f, 0.0f, 1.0f));
    bounce.colour = Color();  // no direct light here, so only the emitter hit counts
    // From the bounce at z = -2 to the emitter at z = 4 the ray covers (0.5, 0, 6).
    addEmitterHit(Vector(0.5f, 0.0f, 4.0f), normalize(Vector(0.5f, 0.0f, 6.0f)), Color(2.0f, 2.0f, 2.0f));
    const Color c = connect();
    const double w = matrices.weight[2][0];
    EXPECT_GT(w, 0.0);
    EXPECT_LT(w, 1.0);
    // With the bounce's own colour black, the sum is just the emitter's 2 times its weight.
    EXPECT_FLOAT_EQ(c.r, float(2.0 * w));
}

TEST_F(ConnectionFixture, EscapedCameraPathGivesTheEnvironmentFully) {
    GIPathVertex& escaped = camera.vertices[camera.length++];
    escaped.position = Vector(0.0f, 0.0f, -1e6f);
    escaped.colour = Color(0.25f, 0.5f, 0.75f);
    escaped.flags = GI_VERTEX_ESCAPED;
    EXPECT_EQ(connect(), Color(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(matrices.weight[1][0], 1.0);
}

TEST_F(ConnectionFixture, DegenerateWeightsGiveBlack) {
    // An emitter hit along its own surface has no density from the light side: weight 0.
    GIPathVertex& bounce = addSurface(camera, Vector(0.0f, 0.0f, -2.0f), Vector(0.0f, 0.0f, 1.0f));
    bounce.colour = Color();
    // The ray is at right angles to the light's normal, so the emission density is 0.5 * 0 = 0.
    // The hit's colour is not black, so a black result has to come from the weight.
    addEmitterHit(Vector(0.5f, 0.0f, 4.0f), Vector(1.0f, 0.0f, 0.0f), Color(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(connect(), Color());
    EXPECT_EQ(matrices.weight[2][0], 0.0);

    // A light whose densities are not numbers: the weight is not finite and is skipped.
    camera.vertices[2].hitContext->rayDir = normalize(Vector(0.5f, 0.0f, 6.0f));
    light.density = std::numeric_limits<float>::quiet_NaN();
    const Color c = connect();
    // The matrix keeps the non-finite weight, but its contribution is left out: one NaN added to
    // the sum would make the whole colour NaN.
    EXPECT_FALSE(std::isfinite(matrices.weight[2][0]));
    EXPECT_EQ(c, Color());
}

TEST_F(ConnectionFixture, RowEndsAtACoincidentLightVertex) {
    const Vector up(0.0f, 0.0f, 1.0f), down(0.0f, 0.0f, -1.0f);
    addSurface(camera, Vector(0.0f, 0.0f, -2.0f), up);
    addSurface(lightPath, Vector(1.0f, 0.0f, -1.0f), down);
    addSurface(lightPath, Vector(0.0f, 1.0f, 2.0f), down);
    connect();
    EXPECT_GT(matrices.weight[1][1], 0.0);
    EXPECT_GT(matrices.weight[1][2], 0.0);
    EXPECT_GT(matrices.colour[1][2].r, 0.0f);

    // Only the vertex's position moves; its context's shade point stays at (1, 0, -1). At a
    // distance of 5e-7 an inverse square factor would be about 4e12, so such a pair must not be
    // joined.
    lightPath.vertices[1].position = camera.vertices[1].position + Vector(5e-7f, 0.0f, 0.0f);
    connect();
    // Column 2 must be zero as well, although its light vertex has not moved: the row stops at the
    // coincident vertex instead of skipping it. Both weights were positive after the first
    // connect, so the zeros were written by the second.
    for (int j = 1; j < 3; j++) {
        EXPECT_EQ(matrices.weight[1][j], 0.0) << j;
        EXPECT_EQ(matrices.colour[1][j], Color()) << j;
    }
}

TEST_F(ConnectionFixture, GrazingJoinsCountOnlyAtTheCamera) {
    // The light vertex lies in the camera vertex's tangent plane.
    addSurface(camera, Vector(0.0f, 0.0f, -2.0f), Vector(0.0f, 0.0f, 1.0f));
    // Seen from the camera vertex this point lies along (1, 0, 0), at cosine 0 to its normal. The
    // tilted normal faces both the camera vertex (cosine 0.71) and the camera at the origin
    // (0.95), so only the camera vertex's side is grazing.
    addSurface(lightPath, Vector(1.0f, 0.0f, -2.0f), normalize(Vector(-1.0f, 0.0f, 1.0f)));
    connect();
    EXPECT_EQ(matrices.colour[1][1], Color());
    EXPECT_EQ(matrices.weight[1][1], 0.0);
    EXPECT_GT(matrices.colour[0][1].r, 0.0f);

    // Just inside the limit the join counts.
    camera.vertices[1].normal = brdfs[0].normal = normalize(Vector(0.0011f, 0.0f, 1.0f));
    connect();
    EXPECT_GT(matrices.colour[1][1].r, 0.0f);
}

TEST_F(ConnectionFixture, OccludedJoinsCountNothing) {
    class Wall : public ShadowOccluder {
        Color opacity(const QuilContext&) override { return Color(1.0f, 1.0f, 1.0f); }
    } wall;
    GIPathVertex& z = addSurface(camera, Vector(0.0f, 0.0f, -2.0f), Vector(0.0f, 0.0f, 1.0f));
    // The same two points and normals give a positive colour in RowEndsAtACoincidentLightVertex,
    // so black here is the wall's doing.
    z.hitContext->occluder = &wall;
    addSurface(lightPath, Vector(0.0f, 1.0f, 2.0f), Vector(0.0f, 0.0f, -1.0f));
    connect();
    EXPECT_EQ(matrices.colour[1][1], Color());
}

// A camera that sees every point at a scripted image position.
class ScriptedCamera : public QuilCamera {
public:
    int generateRay(double, double, double, float, float, CameraRay&, Color*) override { return 0; }
    int generateRays(CameraRayPacket&) override { return 0; }
    // The point itself is ignored and always reported as seen, so a vertex behind the camera or
    // facing away has to be refused by splatToCamera.
    int mapShadePointToScreen(QuilContext&, float position[2], float& weight) override {
        position[0] = x;
        position[1] = y;
        weight = 1.0f;
        return 1;
    }
    float x = 0.0f, y = 0.0f;
};

TEST(GISplatToCamera, LandsOnlyWhereTheCameraSeesTheLightVertex) {
    QuilFrameData frame;
    frame.region = {0, 0, 8, 6};
    frame.fov = 1.5707964f;
    auto store = GIImageStore::create(frame);
    os::CriticalSection lock(2000);
    ScriptedCamera camera;
    const GIConnectionSetup setup{frame, &camera, 1, GISubpath::maxDepth};

    struct Case {
        const char* name;
        Vector point, normal;
        float x, y;
        float gain;  // 0: not splatted
    };
    // This comes to about 1.414, so the green 4 arrives as about 5.66.
    const float oblique = float(0.5 / 0.5 / std::sqrt(0.5));  // u . z = cos 45 degrees
    // The region is half open: x = 8 is already outside. A y of -0.1 would truncate to row 0, so
    // the range has to be tested before the conversion to int. Position (0, 0) is refused although
    // pixel 0 belongs to the region.
    const Case cases[] = {
        {"in front, facing the camera", Vector(0.0f, 0.0f, -2.0f), Vector(0.0f, 0.0f, 1.0f), 3.5f, 2.5f, 0.5f},
        {"oblique", Vector(1.0f, 0.0f, -1.0f), Vector(0.0f, 0.0f, 1.0f), 5.5f, 2.5f, oblique},
        {"behind the camera", Vector(0.0f, 0.0f, 2.0f), Vector(0.0f, 0.0f, -1.0f), 3.5f, 2.5f, 0.0f},
        {"facing away", Vector(0.0f, 0.0f, -2.0f), Vector(0.0f, 0.0f, -1.0f), 3.5f, 2.5f, 0.0f},
        {"right of the region", Vector(0.0f, 0.0f, -2.0f), Vector(0.0f, 0.0f, 1.0f), 8.0f, 2.5f, 0.0f},
        {"above the region", Vector(0.0f, 0.0f, -2.0f), Vector(0.0f, 0.0f, 1.0f), 3.5f, -0.1f, 0.0f},
        {"at image position (0, 0)", Vector(0.0f, 0.0f, -2.0f), Vector(0.0f, 0.0f, 1.0f), 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SplatBuffer splats(*store, lock);
        QuilContext vertex;
        vertex.shadePoint = TracePoint(c.point);
        vertex.geomNormal = c.normal;
        camera.x = c.x;
        camera.y = c.y;
        splatToCamera(setup, vertex, Color(2.0f, 4.0f, 8.0f), splats);
        // SplatBuffer::add takes any position and leaves dropping to the store, so a size of 0
        // shows that splatToCamera itself held the splat back.
        EXPECT_EQ(splats.size(), c.gain > 0.0f ? 1 : 0) << c.name;
        if (c.gain == 0.0f) continue;
        const int pixel = int(c.y) * 8 + int(c.x);
        // All cases share one store, so the splat is measured as the change of its pixel's sums.
        const GILightSum before = store->lightSum(pixel);
        splats.flush();
        EXPECT_FLOAT_EQ(store->lightSum(pixel).g - before.g, 4.0f * c.gain) << c.name;
        EXPECT_FLOAT_EQ(store->lightSum(pixel).weight - before.weight, 1.0f) << c.name;
    }
}

}  // namespace
