// The mesh light over frames: its render instance (hit by camera rays, shaded through the
// light's material, registered with the core), photons, the GPU record, and what it answers and
// holds after frame end and clearGeometry.
#include <cstring>

#include "MeshLightSupport.h"
#include "qutils/IntersectionData.h"
#include "qutils/RayRecord.h"
#include "qutils/Samplers.h"
#include "qutils/ShadeInterfaces.h"

namespace {

using namespace meshlighttest;

// Runs a mesh light through frame start, queries and teardown, and compares its answers with
// values worked out by hand. A test fills a MeshLightScene, sets parameters, calls begin() and
// then asks the light directly or through its LightInterface; the scene's destructor ends the
// frame if begun is still set. shootAndShade takes the camera's path: it intersects the triangles
// in the renderer's collector, passes hit and ray to a context and shades through the hit's shade
// data. PlainBrdf returns the colour it is handed, so getLightAt can be checked without a
// material's influence.
class PlainBrdf : public BRDFSampler {
public:
    Color eval(const QuilContext&, const Vector&, Color& shaded, Color&, float, int) override { return shaded; }
    void multiplyLight(float) override {}
};

// Shoots a ray from origin along dir at the collected triangles and shades the hit (false: no
// hit).
bool shootAndShade(MeshLightScene& scene, const Vector& origin, const Vector& dir, QuilContext& rc) {
    RayRecord ray;
    ray.origin = TracePoint(origin);
    ray.dir = dir;
    ray.tmin = 0.0;
    ray.tmax = 1e18;
    // Static storage keeps the hit alive after the return, so whatever the context still refers to
    // stays readable. The next call on the same thread overwrites it.
    static thread_local IntersectionData hit;
    // Clears what the previous shot on this thread left behind.
    hit = IntersectionData();
    if (!scene.renderer().collector.intersect(ray, hit)) return false;
    rc.renderer = &scene.renderer();
    rc.setRayResult(hit, 1);
    rc.rayOrigin = TracePoint(origin);
    rc.rayDir = dir;
    rc.rayProbability = 1e18f;  // a camera ray: no BRDF sampling to weigh against
    // The cast is unchecked: the object that was hit must really be a Shadeable. The context has
    // to be filled before this call, since shade() gets nothing else to work from.
    static_cast<Shadeable*>(hit.shadeData)->shade(rc);
    return true;
}

TEST(MeshLightFrame, CameraRaysHitTheInstanceAndShadeThroughTheLightsMaterial) {
    MeshLightScene scene;
    scene.square();
    scene.set("color", ParamItem::fromColor(Color(0.5f, 1.0f, 2.0f)));
    scene.begin();
    ASSERT_NE(scene.light->renderInstance(), nullptr);
    ASSERT_EQ(scene.registrar.lights.size(), 1u);  // one time sample: the light registered itself
    EXPECT_EQ(scene.registrar.lights[0], static_cast<MeshLightInfo*>(scene.light));
    QuilContext front;
    // The ray meets the square at (0.3, 0.6), where y > x, so it lands inside the first triangle
    // and not on the diagonal both triangles share.
    ASSERT_TRUE(shootAndShade(scene, Vector(0.3f, 0.6f, 0), Vector(0, 0, 1), front));
    EXPECT_NEAR(front.shadePoint.z, 2.0, 1e-6);
    EXPECT_NEAR(front.mtlResult.color.r, 0.5f, 1e-5f);
    // Blue stays at 2, so the colour reaches the camera without being clamped to 1.
    EXPECT_NEAR(front.mtlResult.color.b, 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(front.mtlResult.transparency.r, 0.0f);
    // A one-sided light seen from behind is black and blocks by its transparency (none here).
    QuilContext back;
    // Starts at z = 4 and goes down, so it meets the side the faces' -z normals point away from.
    ASSERT_TRUE(shootAndShade(scene, Vector(0.3f, 0.6f, 4), Vector(0, 0, -1), back));
    EXPECT_FLOAT_EQ(back.mtlResult.color.g, 0.0f);
    EXPECT_FLOAT_EQ(back.mtlResult.alpha.g, 1.0f);
}

TEST(MeshLightFrame, BackOfATexturedLightShowsTheTexturesTransparency) {
    MeshLightScene scene;
    scene.square();
    ProbeTexture texture;
    texture.constant = true;
    texture.value = Color(1, 1, 1);
    texture.alpha = 0.25f;
    scene.set("tex", ParamItem::fromPlugin(&texture));
    scene.set("use_tex", ParamItem::fromBool(true));
    scene.set("tex_resolution", ParamItem::fromInt(2));
    scene.begin();
    QuilContext back;
    ASSERT_TRUE(shootAndShade(scene, Vector(0.3f, 0.6f, 4), Vector(0, 0, -1), back));
    EXPECT_FLOAT_EQ(back.mtlResult.color.r, 0.0f);
    // What the texture's alpha leaves open: 1 - 0.25 = 0.75.
    EXPECT_NEAR(back.mtlResult.transparency.r, 0.75f, 1e-6f);
    EXPECT_NEAR(back.mtlResult.alpha.r, 0.25f, 1e-6f);
}

TEST(MeshLightFrame, LightReachesAShadingPointUnderIt) {
    MeshLightScene scene;
    scene.square();
    scene.begin();
    QuilContext sc = MeshLightScene::point(Vector(0.5f, 0.5f, 0), Vector(0, 0, 1));
    sc.renderer = &scene.renderer();
    PlainBrdf brdf;
    Color result;
    scene.lightPart()->getLightAt(result, sc, brdf, 0);
    // About the irradiance of a unit square 2 away, over pi: A cos^2 / (pi d^2) ~ 0.08.
    EXPECT_GT(result.r, 0.05f);
    EXPECT_LT(result.r, 0.1f);
    LightSampler* sampler = scene.lightPart()->newLightSampler(sc);
    ASSERT_NE(sampler, nullptr);
    // A sampler goes back to the light that made it, with the same context.
    scene.lightPart()->deleteLightSampler(sc, sampler);
}

TEST(MeshLightFrame, PhotonsLeaveThePickedPointCosineWeighted) {
    MeshLightScene scene;
    scene.square();
    scene.set("diffuseMult", ParamItem::fromFloat(2.0f));
    scene.set("color", ParamItem::fromColor(Color(1.0f, 0.5f, 0.25f)));
    scene.begin();
    // (u0, u1) = (0.25, 0.25) picks (0.5, 0.75) on the light; u2 = 0.64, u3 = 0.25.
    const float dmc[] = {0.25f, 0.25f, 0.64f, 0.25f};
    QuilContext sc;
    // The context is given a pointer and a count, so the array has to outlive the emitPhoton call
    // and the count has to match its length.
    sc.dmcValues = dmc;
    sc.dmcCount = 4;
    sc.rayFlags = QuilContext::RAY_DIFFUSE_PHOTON | QuilContext::RAY_PHOTON_ORIGIN;
    scene.lightPart()->emitPhoton(sc, 3.0f);
    EXPECT_NEAR(sc.rayOrigin.x, 0.5, 1e-6);
    EXPECT_NEAR(sc.rayOrigin.y, 0.75, 1e-6);
    EXPECT_NEAR(sc.rayOrigin.z, 2.0, 1e-6);
    // The frame around N = (0, 0, -1): U = N x a / |N x a|, V = N x U; the direction is
    // 0.8 N + 0.6 (cos(pi/2) U + sin(pi/2) V).
    const Vector N(0, 0, -1), a(0.643782f, 0.98432f, 0.324632f);
    const Vector U = normalize(cross(N, a)), V = normalize(cross(N, U));
    // u2 gives the cosine sqrt(0.64) = 0.8 and the sine sqrt(1 - 0.64) = 0.6. u3 = 0.25 is a
    // quarter turn, whose cosine is 0, so the U term drops out.
    const Vector dir = N * 0.8f + V * 0.6f;
    EXPECT_NEAR(sc.rayDir.x, dir.x, 1e-5f);
    EXPECT_NEAR(sc.rayDir.y, dir.y, 1e-5f);
    EXPECT_NEAR(sc.rayDir.z, dir.z, 1e-5f);
    EXPECT_EQ(sc.rayEnd, 1e18);
    // Power: colour x diffuseMult x weight x 0.5 A / pi.
    const double k = 2.0 * 3.0 * 0.5 / PI;
    // k = 3 / pi = 0.955, so red is 0.955 and blue a quarter of that, 0.239.
    EXPECT_NEAR(sc.photonPower.r, 1.0 * k, 1e-5);
    EXPECT_NEAR(sc.photonPower.b, 0.25 * k, 1e-5);
    EXPECT_FLOAT_EQ(sc.emissionWeight, 1.0f);  // 1 / A
    EXPECT_NEAR(sc.emissionSolidAngle, 1.6f, 1e-5f);  // 2 c0
    EXPECT_EQ(sc.originNormal.z, -1.0f);
}

TEST(MeshLightFrame, PhotonTimeIsTheFifthValueWithMotionBlur) {
    MeshLightScene scene;
    Plugin* mesh = scene.addMesh(squareVertices(), squareFaces());
    std::vector<Vector> raised = squareVertices();
    for (Vector& p : raised) p.z = 4.0f;
    scene.host.setParamKeys(mesh, "vertices",
                            {{0.0, ParamItem::vectorList(squareVertices())}, {1.0, ParamItem::vectorList(raised)}});
    // Two time samples, one for each vertex key: the square at z = 0 and at z = 4.
    scene.motion(2);
    scene.begin();
    const float dmc[] = {0.25f, 0.25f, 0.64f, 0.25f, 0.75f};
    QuilContext sc;
    sc.dmcValues = dmc;
    sc.dmcCount = 5;
    scene.lightPart()->emitPhoton(sc, 1.0f);
    // The scene's blur interval runs from 0 to 1, so the fifth number is the time itself. 0.75 is
    // exact in binary, which allows the strict comparison.
    EXPECT_DOUBLE_EQ(sc.motionTime, double(0.75f));
    // No transform is set here, so the height comes from the keys alone: 0.75 of the way from 0 to
    // 4.
    EXPECT_NEAR(sc.rayOrigin.z, 3.0, 1e-5);
}

TEST(MeshLightFrame, GpuRecordByteForByte) {
    MeshLightScene scene;
    scene.square();
    scene.set("transform", ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(1, 2, 3))));
    scene.set("color", ParamItem::fromColor(Color(0.5f, 0.25f, 1.0f)));
    scene.set("intensity", ParamItem::fromFloat(2.0f));
    scene.set("shadowBias", ParamItem::fromFloat(0.125f));
    scene.set("invisible", ParamItem::fromBool(true));
    scene.begin();
    RTLightRecord* record = scene.light->getRTLightData();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, 64);
    // Must hold before the memcmp below, which reads 44 bytes from the record.
    ASSERT_EQ(record->size, 44);
    unsigned char expected[44];
    const int32_t words[2] = {64, 0};
    // The floats start with the transform's offset (1, 2, 3), then colour times intensity, (0.5,
    // 0.25, 1) x 2 = (1, 0.5, 2), then the shadow bias. These inputs are exact in binary, so
    // comparing bytes is as good as comparing values.
    const float floats[9] = {1.0f, 2.0f, 3.0f, 1.0f, 0.5f, 2.0f, 0.125f, 0.0f, 1.0f};
    std::memcpy(expected, words, 8);
    // Two 4-byte words fill bytes 0 to 7 and nine floats the other 36, which makes 44.
    std::memcpy(expected + 8, floats, 36);
    EXPECT_EQ(std::memcmp(record->data, expected, 44), 0);
    scene.light->freeRTLightData(record);
}

TEST(MeshLightFrame, AfterFrameEndEveryQueryAnswersAsADisabledLight) {
    MeshLightScene scene;
    scene.square();
    scene.set("photonSubdivs", ParamItem::fromInt(3));
    scene.set("cutoffThreshold", ParamItem::fromFloat(0.01f));
    scene.begin();
    // The count is the square of photonSubdivs, 3 x 3. Seeing 9 here gives the 0 after frame end
    // its meaning.
    EXPECT_EQ(scene.lightPart()->getNumPhotons(), 9);
    // The reverse of endFrame(), which clears the geometry first. In between, the render instance
    // may still be there while the light's frame data is gone, so the queries have to cope with
    // that state.
    scene.host.frameEnd();  // clearGeometry comes later
    QuilContext sc = MeshLightScene::point(Vector(0.5f, 0.5f, 0), Vector(0, 0, 1));
    sc.renderer = &scene.renderer();
    PlainBrdf brdf;
    // Starts out white, so a black result shows that getLightAt wrote it and did not just return
    // early.
    Color result(1, 1, 1);
    scene.lightPart()->getLightAt(result, sc, brdf, 0);
    EXPECT_EQ(result, Color());
    EXPECT_EQ(scene.lightPart()->newLightSampler(sc), nullptr);
    EXPECT_EQ(scene.lightPart()->getNumPhotons(), 0);
    sc.rayOrigin = TracePoint(0.5, 0.5, 0);
    // The ray from z = 0 to z = 2 ends on the square, so the answer below is not caused by a miss.
    sc.shadePoint = TracePoint(0.5, 0.5, 2);
    EXPECT_EQ(scene.light->getSolidAngleFactor(sc), 1e18f);
    EXPECT_TRUE(scene.light->isCutOff(sc, 1.0f));
    AreaLightSample s;
    EXPECT_FALSE(scene.light->samplePoint(sc, Vector(0.5f, 0.5f, 0), 0.3f, 0.3f, s));
    // A marker value: emitPhoton has to leave the context's power as it was.
    sc.photonPower = Color(7, 7, 7);
    scene.lightPart()->emitPhoton(sc, 1.0f);
    EXPECT_EQ(sc.photonPower, Color(7, 7, 7));
    EXPECT_EQ(scene.light->getRTLightData(), nullptr);
    EXPECT_EQ(scene.light->getNumTimeSamples(), 0);
    scene.geomGen()->clearGeometry(&scene.renderer());
    scene.host.renderEnd();
    // The frame was closed by hand, so the destructor must not call end() and close it a second
    // time.
    scene.begun = false;
}

TEST(MeshLightFrame, FramesWithClearGeometryLeaveNothingBehind) {
    MeshLightScene scene;
    scene.square();
    // One renderBegin for the three frames: anything a frame fails to release would carry over
    // into the next one and show in the counts.
    scene.host.renderBegin();
    for (int frame = 0; frame < 3; ++frame) {
        scene.frame(double(frame));
        ASSERT_NE(scene.light->renderInstance(), nullptr) << frame;
        EXPECT_EQ(scene.light->heldMeshInfos(), 1);
        scene.endFrame();
        EXPECT_EQ(scene.light->renderInstance(), nullptr) << frame;
        EXPECT_EQ(scene.light->heldMeshInfos(), 0) << frame;
        // Compares running totals, so an instance left registered in an earlier frame would keep
        // the two numbers apart.
        EXPECT_EQ(int(scene.registrar.registered), scene.registrar.unregistered) << frame;
    }
    EXPECT_EQ(scene.renderer().liveShadeContexts, 0);
    scene.host.renderEnd();
    scene.begun = false;
}

TEST(MeshLightFrame, FrameBeginDeletesAnInstanceStillHeld) {
    MeshLightScene scene;
    scene.square();
    scene.begin();
    scene.host.frameEnd();  // no clearGeometry before the next frame
    // Taken after frameEnd, so the difference below covers just the start of the next frame.
    const int before = scene.registrar.unregistered;
    scene.frame(1.0);
    EXPECT_EQ(scene.registrar.unregistered, before + 1);  // the old instance was cleared and deleted
    ASSERT_NE(scene.light->renderInstance(), nullptr);
    // One and not two: the mesh info of the previous frame was released along with its instance.
    EXPECT_EQ(scene.light->heldMeshInfos(), 1);
}

TEST(MeshLightFrame, SeveralTimeSamplesDoNotRegisterTheLight) {
    MeshLightScene scene;
    scene.square();
    scene.motion(2);
    scene.begin();
    ASSERT_NE(scene.light->renderInstance(), nullptr);
    // The counterpart of the single-sample case, where the registrar receives the light. The
    // instance itself exists in both cases.
    EXPECT_TRUE(scene.registrar.lights.empty());
}

}  // namespace
