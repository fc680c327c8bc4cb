// The rectangle light as the core meets it: its listing, power normalisation, emitted colour,
// GPU record, photons, render geometry and the hits on it.
#include <memory>

#include "RectLightTestSupport.h"
#include "geometry/mesh/MeshInfo.h"
#include "lights/area/common/tests/BadTexelCases.h"
#include "qutils/RayBundle.h"
#include "qutils/SceneCollector.h"
#include "qutils/StaticGeometry.h"

namespace {

using namespace recttest;

// Drives the built rectangle light through its public interfaces and compares the answers with
// values worked out by hand. A test sets parameters on a scene, calls begin, and then asks for
// geometry, emitted colour or photons; settings come before begin because the light is read out
// after it. Geometry tests compile the light into the renderer's collector first, since the rays
// are traced against what the collector holds. Photon tests replace the random numbers with a
// scripted list, so an emitted ray can be predicted from the order in which the light draws them.
TEST(RectLightPlugin, ListsItsParametersInOrder) {
    EXPECT_EQ(pointlighttest::runDescdump("LightRectangle"),
              "Parameters for plugin 'LightRectangle'\n" + pointlighttest::commonLightRows() +
                  areatest::areaLightRows(7) +
                  "  u_size: float = 1, The u dimension of the light (actually half-width)\n"
                  "  v_size: float = 1, The v dimension of the light (actually half-height)\n"
                  "  ignoreLightNormals: bool = true\n"
                  "  rect_tex: acolor texture, The light texture\n"
                  "  use_rect_tex: bool = false, true if the texture should be used\n"
                  "  tex_resolution: integer = 512, The texture presampling resolution\n"
                  "  tex_adaptive: float = 1, The adaptivity of the sampling to the texture brightness (0.0 - no "
                  "adaptivity; 1.0 - full adaptivity\n");
    SceneHost host;
    PluginLibDesc* lib = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_LightRectangle.so");
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->getLibName(), "LightRectangle");
    EXPECT_STREQ(lib->getLibDescription(), "Rectangle light plugin for Quil");
    // The plugin is also found by its numeric id; the assertion stops the test before the next
    // line dereferences a null description.
    ASSERT_NE(host.findPluginDesc(2005110400), nullptr);
    EXPECT_STREQ(host.findPluginDesc(2005110400)->getName(), "LightRectangle");
}

TEST(RectLightPlugin, PowerNormalisationCountsBothSides) {
    for (const bool doubleSided : {false, true}) {
        RectScene scene;
        scene.set("u_size", ParamItem::fromFloat(2.0f));
        scene.set("v_size", ParamItem::fromFloat(1.0f));
        scene.set("doubleSided", ParamItem::fromBool(doubleSided));
        scene.begin();
        // The half sizes 2 and 1 make a rectangle of 4 by 2, so the area is 8 and the result is 8
        // pi, or 16 pi when both sides emit.
        EXPECT_FLOAT_EQ(scene.area()->getPowerNormalization(0, 0.0), 3.1415927f * 8.0f * (doubleSided ? 2.0f : 1.0f));
    }
    // Lumens are spread over the area: 100 lm over 8 pi.
    RectScene scene;
    // v_size keeps its default of 1, so the area is again 8.
    scene.set("u_size", ParamItem::fromFloat(2.0f));
    scene.set("units", ParamItem::fromInt(1));
    scene.set("intensity", ParamItem::fromFloat(100.0f));
    scene.begin();
    QuilContext sc = scene.at(Vector(0, 0, -1), Vector(0, 0, 1));
    Color emitted, tau;
    scene.area()->getEmittedColor(emitted, sc, tau);
    // 100 / (8 pi) is about 3.979; the set intensity is divided by the same normalisation that the
    // loop above checks for one side.
    EXPECT_NEAR(emitted.g, 100.0f / (3.1415927f * 8.0f), 1e-4f);
}

TEST(RectLightPlugin, GpuRecordIsFixedAndSilent) {
    RectScene scene;
    scene.set("color", ParamItem::fromColor(Color(0.25f, 0.5f, 2.0f)));
    scene.set("shadowBias", ParamItem::fromFloat(0.125f));
    scene.set("invisible", ParamItem::fromBool(true));
    scene.begin();
    // The values 0.25, 0.5, 2.0 and 0.125 in the list are the colour and the shadow bias set
    // above; the colour is passed on without clamping, as its blue of 2.0 shows.
    areatest::expectRTRecord(scene.part<RTLightInterface>(LightInterfaceIDs::RTLight), 64,
                             {143.0f, 91.0f, 150.0f, 0.25f, 0.5f, 2.0f, 0.125f, 1.0f, 1.0f});
}

// A ray straight down the z axis onto the light through (x, y).
RayRecord downRay(float x, float y, float time = 0.0f) {
    RayRecord ray;
    // Starting at z = 5 keeps the origin above the light in the tests here, where it lies at z = 3
    // or z = 0. The light faces -z, so these rays reach it from behind and must still count as
    // hits.
    ray.origin = TracePoint(x, y, 5.0);
    ray.dir = Vector(0.0f, 0.0f, -1.0f);
    ray.time = time;
    return ray;
}

// Follows a light that does not move from compilation to shading: the triangles, mesh and
// registration it leaves in the collector, then rays against them, and finally the surface mapping
// read from a hit.
TEST(RectLightPlugin, StaticGeometryAndItsHits) {
    RectScene scene;
    areatest::FakeRegistrar registrar;
    scene.sequence().instanceRegistrar = &registrar;
    scene.place(Matrix(1.0f), Vector(1.0f, 2.0f, 3.0f));
    scene.set("u_size", ParamItem::fromFloat(2.0f));
    scene.set("objectID", ParamItem::fromInt(7));
    scene.begin();
    SceneCollector& collector = scene.host.getRenderer().collector;
    // Uses up ten ids so that the light's own do not start at the first one. Its two triangles
    // then get 11 and 12, and the counter ends at 13, which shows that the ids come from the
    // shared counter.
    collector.allocateFaceIDs(10);
    scene.part<GeomGenInterface>(InterfaceIDs::GeomGen)->compileGeometry(&scene.host.getRenderer());
    EXPECT_EQ(collector.nextFaceID, 13);
    ASSERT_EQ(collector.getTriangles().size(), 2u);
    EXPECT_EQ(collector.getTriangles()[0].faceID, 11);
    EXPECT_EQ(collector.getTriangles()[1].faceID, 12);
    ASSERT_EQ(collector.gpuMeshes.size(), 1u);
    const SceneCollector::GPUMesh& mesh = collector.gpuMeshes[0];
    // The mesh goes by the id of the first triangle, not by one of its own, which is why the
    // counter advanced by just two.
    EXPECT_EQ(mesh.id, 11);
    EXPECT_EQ(mesh.transform.m, Matrix(Vector(4, 0, 0), Vector(0, 2, 0), Vector(0, 0, 1)));
    EXPECT_EQ(mesh.transform.offs, TracePoint(1, 2, 3));
    EXPECT_EQ(mesh.mesh->getNumVertices(), 4);
    EXPECT_EQ(mesh.mesh->getNumFaces(), 2);
    EXPECT_EQ(mesh.mesh->getVertices()[2], Vector(1, 1, 0));
    EXPECT_EQ(mesh.mesh->getFaces()[5], 3);
    EXPECT_EQ(mesh.mesh->getNumMapChannels(), 1);
    ASSERT_EQ(collector.handOvers.size(), 1u);
    // The hand-over must name the generator that owns the triangles, together with the registrar
    // placed on the sequence before begin.
    EXPECT_EQ(collector.handOvers[0].generator, collector.getTriangles()[0].owner);
    EXPECT_EQ(collector.handOvers[0].registration, &registrar);

    // A ray meets the analytic rectangle: x in [-1, 3], y in [1, 3] at z = 3.
    for (const float x : {-0.9f, 2.9f})
        for (const float y : {1.1f, 2.9f}) {
            // The four rays land 0.1 inside the corners, so both triangles are needed to catch
            // them whichever diagonal splits the rectangle.
            RayRecord ray = downRay(x, y);
            IntersectionData hit;
            ASSERT_EQ(collector.intersect(ray, hit), 1) << x << ", " << y;
            EXPECT_NEAR(hit.point.x, x, 1e-5);
            EXPECT_NEAR(hit.point.y, y, 1e-5);
            EXPECT_NEAR(hit.point.z, 3.0, 1e-5);
        }
    // Only 0.1 beyond the edge at x = 3, with y in the middle, so the width alone decides the
    // miss.
    RayRecord miss = downRay(3.1f, 2.0f);
    IntersectionData none;
    EXPECT_EQ(collector.intersect(miss, none), 0);

    RayRecord ray = downRay(1.6f, 2.4f);
    IntersectionData hit;
    ASSERT_EQ(collector.intersect(ray, hit), 1);
    // The face index counts within the light, 0 or 1, unlike the collector ids 11 and 12. Which
    // triangle is hit depends on the diagonal, so either is accepted.
    EXPECT_GE(hit.faceIndex, 0);
    EXPECT_LE(hit.faceIndex, 1);
    // From z = 5 down to z = 3.
    EXPECT_NEAR(hit.distance, 2.0, 1e-6);
    QuilContext sc = scene.at(Vector(), Vector(0, 0, 1));
    // The mapping below takes its position from the context, so the hit has to be stored there
    // first; the point given to the context before this is a mere placeholder.
    sc.setRayResult(hit, 1);
    // UVW (1 - u, v, 0): u = 0.6 / 2 * 0.5 + 0.5, v = 0.4 * 0.5 + 0.5.
    auto* mapped = static_cast<MappedSurface*>(PluginBase::getInterface(hit.shadeData, MappedSurfaceID));
    ASSERT_NE(mapped, nullptr);
    const Vector uvw = mapped->getUVW(sc, 0);
    // The hit lies 0.6 right of the centre, so u = 0.65 and the mapped value is 1 - 0.65 = 0.35. v
    // is not mirrored and stays 0.7.
    EXPECT_NEAR(uvw.x, 0.35f, 1e-6f);
    EXPECT_NEAR(uvw.y, 0.7f, 1e-6f);
    EXPECT_EQ(uvw.z, 0.0f);
    const Transform derivs = mapped->getUVWTransform(sc, 0);
    // 0.25 and 0.5 are the reciprocals of the full sizes 4 and 2.
    EXPECT_EQ(derivs.m, Matrix(Vector(0.25f, 0, 0), Vector(0, 0.5f, 0), Vector(0, 0, 1)));
    EXPECT_EQ(derivs.offs, uvw);

    areatest::expectLightShadeData(hit.shadeData, registrar, 7, scene.plugin);
}

// A light that slides from x = 0 to x = 2 must be traced at the time of the ray, and the single
// and the bundled completion of a hit must agree.
TEST(RectLightPlugin, MovingLightGetsMovingTrianglesAndBundleHits) {
    RectScene scene;
    scene.motionBlur(2);
    scene.setKeys("transform", {{0.0, ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(0, 0, 0)))},
                                {1.0, ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(2, 0, 0)))}});
    scene.begin();
    SceneCollector& collector = scene.host.getRenderer().collector;
    scene.part<GeomGenInterface>(InterfaceIDs::GeomGen)->compileGeometry(&scene.host.getRenderer());
    // The triangles have ids 1 and 2, yet the counter ends at 5: the moving light takes four ids
    // for its two triangles, where the static one takes two.
    EXPECT_EQ(collector.nextFaceID, 5);
    ASSERT_EQ(collector.getTriangles().size(), 2u);
    EXPECT_EQ(collector.getTriangles()[0].moving, 1);
    EXPECT_EQ(collector.getTriangles()[1].faceID, 2);
    // The motion case leaves no GPU mesh behind, in contrast to the static light above.
    EXPECT_TRUE(collector.gpuMeshes.empty());
    EXPECT_TRUE(collector.handOvers.empty());

    // At time 0.5 the light spans x in [0, 2].
    RayRecord ray = downRay(1.3f, 0.4f, 0.5f);
    GeometryGenerator* owner = nullptr;
    // Tracing and completing the hit are separate steps here because the owner is needed again for
    // the bundle below.
    ASSERT_EQ(collector.trace(ray, &owner), 1);
    IntersectionData single;
    owner->setupHit(ray, single);
    EXPECT_NEAR(single.point.x, 1.3, 1e-5);
    QuilContext sc = scene.at(Vector(), Vector(0, 0, 1));
    // The context must carry the time of the ray, because the mapping depends on where the light
    // is. At 0.5 the centre is at x = 1 and u = 0.65; with the centre still at 0, u would be 1.15,
    // outside the rectangle.
    sc.motionTime = 0.5;
    sc.setRayResult(single, 1);
    auto* mapped = static_cast<MappedSurface*>(PluginBase::getInterface(single.shadeData, MappedSurfaceID));
    EXPECT_NEAR(mapped->getUVW(sc, 0).x, 1.0f - 0.65f, 1e-5f);

    // The packet form completes each ray at its own time as the single form does.
    std::unique_ptr<RayBundle> rays(new RayBundle);
    std::unique_ptr<HitBundle> hits(new HitBundle);
    // The ray sits in slot 3 and the list of lanes has one entry, so code that used the position
    // in the list as the slot would read slot 0 and fail.
    setBundleRay(*rays, *hits, 3, ray);
    const uint8_t lanes[] = {3};
    owner->setupHitBundle(*rays, *hits, lanes, 1);
    const IntersectionData& bundled = hits->info[3];
    EXPECT_NEAR(bundled.point.x, single.point.x, 1e-6);
    EXPECT_NEAR(bundled.point.y, single.point.y, 1e-6);
    // Both forms must point to the same shading data object, not merely to equal contents.
    EXPECT_EQ(bundled.shadeData, single.shadeData);
    EXPECT_EQ(bundled.faceIndex, single.faceIndex);
}

// Compares the two ways the colour is found: through the presampled table when the context holds a
// hit, and straight from the texture when it does not.
TEST(RectLightPlugin, EmittedColourWithAndWithoutTexture) {
    RectScene scene;
    UvwTexture texture;
    texture.alpha = 0.25f;
    scene.place(Matrix(1.0f), Vector(1.0f, 2.0f, 3.0f));
    scene.useTexture(texture, 4, 1.0f);
    scene.set("intensity", ParamItem::fromFloat(2.0f));
    scene.begin();
    // Without this step the collector would hold no triangles and the ray below would miss.
    scene.part<GeomGenInterface>(InterfaceIDs::GeomGen)->compileGeometry(&scene.host.getRenderer());
    RayRecord ray = downRay(1.3f, 2.4f);
    IntersectionData hit;
    ASSERT_EQ(scene.host.getRenderer().collector.intersect(ray, hit), 1);
    QuilContext sc = scene.at(Vector(), Vector(0, 0, 1));
    sc.setRayResult(hit, 1);
    Color emitted, tau;
    // At the hit: the texel at u = 0.65 (column 2 of 4, centre 0.625) times the intensity.
    scene.area()->getEmittedColor(emitted, sc, tau);
    // The texture returns 1 - u, so the table gives 0.375 and the intensity doubles it to 0.75.
    EXPECT_NEAR(emitted.g, (1.0f - 0.625f) * 2.0f, 1e-6f);
    // The transparency is 1 - alpha = 0.75 and is not scaled by the intensity.
    EXPECT_EQ(tau, Color(0.75f, 0.75f, 0.75f));
    // Without a hit: the texture at the context itself.
    sc.rayHit = 0;
    scene.area()->getEmittedColor(emitted, sc, tau);
    // The exact u of 0.65 is used instead of a texel centre, giving 0.35 * 2 = 0.7. The hit data
    // stays in the context, so the texture can still find its coordinates.
    EXPECT_NEAR(emitted.g, (1.0f - 0.65f) * 2.0f, 1e-6f);
    // A ray along the plane or from within it meets no density.
    EXPECT_EQ(scene.area()->getSolidAngleFactor(Vector(0, 0, 3), Vector(1, 0, 0), 0.0), 1e18f);
    // 1e18 is the answer for a direction that has no density. Here the origin lies on the light
    // itself.
    EXPECT_EQ(scene.area()->getSolidAngleFactor(Vector(1.5f, 2, 3), Vector(0, 0, 1), 0.0), 1e18f);
    // From two units in front the ray does meet the light, and the bound of 1e17 tells a real
    // density from the 1e18 answer.
    EXPECT_LT(scene.area()->getSolidAngleFactor(Vector(1.5f, 2, 1), Vector(0, 0, 1), 0.0), 1e17f);
}

// Without a hit the texture is read at the context itself: a component that is not finite or
// lies below 0 emits nothing there either, as in the table the hits read.
TEST(RectLightPlugin, BadTexelsEmitNothingWithoutAHit) {
    for (const auto& k : arealighttest::badTexelCases()) {
        SCOPED_TRACE(k.name);
        RectScene scene;
        scene.set("rect_tex", ParamItem::fromAColor(AColor(k.texel, 1.0f)));  // the core's constant texture
        scene.set("use_rect_tex", ParamItem::fromBool(true));
        scene.set("tex_resolution", ParamItem::fromInt(4));
        scene.set("intensity", ParamItem::fromFloat(2.0f));
        scene.begin();
        QuilContext sc = scene.at(Vector(0, 0, -1), Vector(0, 0, 1));
        // Clearing the flag selects the direct read of the texture rather than the table.
        sc.rayHit = 0;
        Color emitted, tau;
        scene.area()->getEmittedColor(emitted, sc, tau);
        EXPECT_EQ(emitted, k.emitted);
        // The alpha of 1 still decides the transparency, whatever the colour of the texel.
        EXPECT_EQ(tau, Color(0, 0, 0));
    }
}

TEST(RectLightPlugin, PhotonsLeaveTheFrontByCosine) {
    // The cosine to the normal is the square root of the lobe value: 0.64 gives 0.8, with a sine
    // of 0.6. When both sides emit, draws below one half go to the back and are doubled, 0.18 to
    // 0.36; the others go to the front as 2 (r - 0.5), 0.82 to 0.64.
    const struct {
        const char* name;
        bool doubleSided;
        float r3, lobe;  // the drawn value, and the value the cosine lobe uses
        Vector dir, normal;
    } cases[] = {
        {"one-sided", false, 0.64f, 0.64f, Vector(0.0f, -0.6f, -0.8f), Vector(0, 0, -1)},
        // Each side takes half the draws and stretches them over the whole lobe.
        {"double-sided, front", true, 0.82f, 0.64f, Vector(0.0f, -0.6f, -0.8f), Vector(0, 0, -1)},
        {"double-sided, back", true, 0.18f, 0.36f, Vector(0.0f, 0.8f, 0.6f), Vector(0, 0, 1)},
        {"double-sided, back near its normal", true, 0.41f, 0.82f, Vector(0.0f, std::sqrt(0.18f), std::sqrt(0.82f)),
         Vector(0, 0, 1)},
    };
    for (const auto& c : cases) {
        RectScene scene;
        scene.set("color", ParamItem::fromColor(Color(1.0f, 0.5f, 0.25f)));
        scene.set("diffuseMult", ParamItem::fromFloat(3.0f));
        scene.set("doubleSided", ParamItem::fromBool(c.doubleSided));
        scene.begin();
        // The first two numbers choose the point, 2 * 0.25 - 1 = -0.5 and 2 * 0.75 - 1 = 0.5; the
        // last, a quarter turn, puts the sideways part of the direction on the y axis.
        PhotonContext photon(scene, {0.25f, 0.75f, c.r3, 0.25f});
        scene.light->emitPhoton(photon.sc, 0.5f);
        const QuilContext& sc = photon.sc;
        EXPECT_NEAR(sc.rayOrigin.x, -0.5, 1e-6) << c.name;
        EXPECT_NEAR(sc.rayOrigin.y, 0.5, 1e-6);
        EXPECT_NEAR(sc.rayDir.x, c.dir.x, 1e-6f) << c.name;
        EXPECT_NEAR(sc.rayDir.y, c.dir.y, 1e-6f);
        EXPECT_NEAR(sc.rayDir.z, c.dir.z, 1e-6f);
        // colour * diffuseMult * scale * 2UV / pi.
        const float power = 3.0f * 0.5f * 2.0f / 3.1415927f;
        // 3 / pi, about 0.955, in every case: emitting from both sides does not change the power
        // of a single photon.
        EXPECT_NEAR(sc.photonPower.r, power, 1e-6f);
        EXPECT_NEAR(sc.photonPower.b, 0.25f * power, 1e-6f);
        EXPECT_EQ(sc.emissionWeight, 0.25f);
        EXPECT_EQ(sc.originNormal, c.normal);
        // Twice the cosine, 1.6 for a lobe value of 0.64. It follows the stretched value, not the
        // drawn one.
        EXPECT_NEAR(sc.emissionSolidAngle, 2.0f * std::sqrt(c.lobe), 1e-6f);
        EXPECT_EQ(sc.motionTime, 0.0);
    }
}

TEST(RectLightPlugin, PhotonsThroughPortalsTexturesAndTime) {
    {
        RectScene scene;
        scene.set("lightPortal", ParamItem::fromInt(1));
        scene.set("doubleSided", ParamItem::fromBool(true));
        scene.begin();
        Vector looked;
        // Records the direction of the lookup and returns three different components, so that the
        // blue checked below can only come from the environment.
        scene.host.getRenderer().environmentScript = [&](const Vector& dir) {
            looked = dir;
            return Color(0.1f, 0.2f, 0.3f);
        };
        PhotonContext photon(scene, {0.5f, 0.5f, 0.36f, 0.25f});
        // In a double-sided light a draw of 0.36 would choose the back; a portal uses it
        // unstretched, so the cosine is 0.6 and the ray goes to -z.
        scene.light->emitPhoton(photon.sc, 1.0f);
        // A portal photon always leaves the front and carries what lies behind the portal.
        EXPECT_NEAR(photon.sc.rayDir.z, -0.6f, 1e-6f);
        // The environment is looked up against the photon's direction of travel.
        EXPECT_NEAR(looked.z, 0.6f, 1e-6f);
        EXPECT_NEAR(photon.sc.photonPower.b, 0.3f * 2.0f / 3.1415927f, 1e-6f);
    }
    {
        RectScene scene;
        UvwTexture texture;
        // An adaptivity of 0 makes the table uniform, so the first two numbers are the position
        // itself.
        scene.useTexture(texture, 4, 0.0f);
        scene.begin();
        PhotonContext photon(scene, {0.1f, 0.75f, 0.64f, 0.25f});
        scene.light->emitPhoton(photon.sc, 1.0f);
        // Uniform table: (u, v) = (0.1, 0.75), texel 0 of 4, inverse density 1.
        EXPECT_NEAR(photon.sc.rayOrigin.x, -0.8, 1e-6);
        EXPECT_NEAR(photon.sc.rayOrigin.y, 0.5, 1e-6);
        EXPECT_NEAR(photon.sc.photonPower.g, (1.0f - 0.125f) * 2.0f / 3.1415927f, 1e-6f);
    }
    for (const float efficiency : {1.0f, 0.2f}) {
        RectScene scene;
        scene.motionBlur(2);
        MotionBlurInfo info(efficiency);
        scene.sequence().addInterface(&info, 0);
        scene.setKeys("transform", {{0.0, ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(0, 0, 0)))},
                                    {1.0, ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(2, 0, 0)))}});
        scene.begin();
        // With motion blur a fifth number is used: the third now picks the time, and the direction
        // takes the last two.
        PhotonContext photon(scene, {0.5f, 0.5f, 0.3f, 0.64f, 0.25f});
        scene.light->emitPhoton(photon.sc, 1.0f);
        // At an efficiency of 0.2 the time is not drawn evenly. The value 0.3 falls on a rising
        // ramp where the share of draws up to t is 2 t * t, so t = sqrt(0.15), about 0.387.
        const double t = efficiency == 1.0f ? 0.3 : std::sqrt(0.5 * 0.3);
        EXPECT_NEAR(photon.sc.motionTime, t, 1e-6);
        // The point is the centre of the light, which moves two units in x over the unit of time.
        EXPECT_NEAR(photon.sc.rayOrigin.x, 2.0 * t, 1e-5);
        // The info object is a local declared after the scene and is destroyed before it, so the
        // sequence must let go of it first.
        scene.sequence().removeInterface(&info);
    }
}

// One zero half size is enough to remove the area. Sampling, density and photons must then answer
// with zero or 1e18, not with the infinity or NaN that a division by the area could give.
TEST(RectLightPlugin, ZeroSizeEmitsNothingWithOneWarning) {
    RectScene scene;
    scene.set("u_size", ParamItem::fromFloat(0.0f));
    scene.begin();
    int warnings = 0;
    // The comparison adds 1 for a message that matches in full, line break included, so a repeated
    // warning would be counted too.
    for (const ProgressCallback::Message& m : scene.host.getLog().getMessages())
        warnings += m.text == "[RectangleLight] The light has zero size; it emits nothing this frame.\n";
    EXPECT_EQ(warnings, 1);
    QuilContext sc = scene.at(Vector(0, 0, -1), Vector(0, 0, 1));
    Sampling s(scene, sc);
    EXPECT_EQ(s.sampler->weight, 0.0f);
    EXPECT_EQ(scene.area()->getSolidAngleFactor(Vector(0, 0, -1), Vector(0, 0, 1), 0.0), 1e18f);
    PhotonContext photon(scene, {0.5f, 0.5f, 0.5f, 0.5f});
    scene.light->emitPhoton(photon.sc, 1.0f);
    EXPECT_EQ(photon.sc.photonPower, Color());
    EXPECT_EQ(photon.sc.emissionWeight, 0.0f);
}

}  // namespace
