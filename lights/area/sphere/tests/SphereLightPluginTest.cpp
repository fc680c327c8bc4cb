// The sphere light as the core meets it: its listing, power normalisation, GPU record, photons,
// render geometry with its GPU mesh, and the hits on it.
#include <memory>
#include <random>

#include "SphereLightTestSupport.h"
#include "geometry/mesh/MapChannel.h"
#include "geometry/mesh/MeshInfo.h"
#include "qutils/RayBundle.h"
#include "qutils/SceneCollector.h"
#include "qutils/StaticGeometry.h"

namespace {

using namespace spheretest;

// The expected text is put together from the rows shared by lights, those shared by area lights
// and the sphere's own two, so a change of order or default in any of the three groups fails here.
TEST(SphereLightPlugin, ListsItsParametersInOrder) {
    EXPECT_EQ(pointlighttest::runDescdump("LightSphere"),
              "Parameters for plugin 'LightSphere'\n" + pointlighttest::commonLightRows() +
                  areatest::areaLightRows(AREA_PARAM_NO_DECAY) +
                  "  radius: float = 1\n"
                  "  sphere_segments: integer = 20\n");
    // The second half loads the built library as a host would, which checks the exported names and
    // not just the classes.
    SceneHost host;
    PluginLibDesc* lib = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_LightSphere.so");
    // Stops the test here on a failed load, since the next lines dereference lib.
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->getLibName(), "LightSphere");
    EXPECT_STREQ(lib->getLibDescription(), "Sphere light plugin for Quil");
    ASSERT_NE(host.findPluginDesc(2006092700), nullptr);
    EXPECT_STREQ(host.findPluginDesc(2006092700)->getName(), "LightSphere");
}

// Checks the normalisation by itself, and then that the emitted colour is the intensity divided by
// it.
TEST(SphereLightPlugin, PowerIsSpreadOverFourPiSquaredRSquared) {
    SphereScene scene;
    scene.set("radius", ParamItem::fromFloat(2.0f));
    scene.set("units", ParamItem::fromInt(1));
    scene.set("intensity", ParamItem::fromFloat(100.0f));
    scene.begin();
    // The last factor is r^2 for r = 2, which makes norm about 157.9 and the expected emission
    // about 0.633.
    const float norm = 4.0f * 3.1415927f * 3.1415927f * 4.0f;
    EXPECT_FLOAT_EQ(scene.area()->getPowerNormalization(0, 0.0), norm);
    // 100 lm over 16 pi^2, once: the sphere has no second side.
    QuilContext sc = scene.at(Vector(0, 0, -3), Vector(0, 0, 1));
    Color emitted, tau;
    scene.area()->getEmittedColor(emitted, sc, tau);
    EXPECT_NEAR(emitted.g, 100.0f / norm, 1e-5f);
    EXPECT_EQ(tau, Color());
}

// Three motion samples of a radius going from 1 to 3 give keys 1, 2 and 3, so the middle time has
// r^2 = 4 and the end 9.
TEST(SphereLightPlugin, KeyframedRadiusScalesThePowerAtEachTime) {
    SphereScene scene;
    scene.motionBlur(3);
    scene.setKeys("radius", {{0.0, ParamItem::fromFloat(1.0f)}, {1.0, ParamItem::fromFloat(3.0f)}});
    scene.begin();
    const float fourPi2 = 4.0f * 3.1415927f * 3.1415927f;
    // The first argument 1 selects the radius at the given time; with 0 the time would be ignored.
    EXPECT_FLOAT_EQ(scene.area()->getPowerNormalization(1, 0.5), fourPi2 * 4.0f);
    EXPECT_FLOAT_EQ(scene.area()->getPowerNormalization(1, 1.0), fourPi2 * 9.0f);
}

// The GPU record's words after the type and 0: centre, colour, shadowBias, radius, invisible.
void expectRecord(RTLightInterface* rt, const float (&words)[9]) { areatest::expectRTRecord(rt, 6, words); }

// The first scene checks the place of each field, the second which keyframe a moving sphere
// reports.
TEST(SphereLightPlugin, GpuRecordCarriesCentreAndRadius) {
    {
        SphereScene scene;
        scene.sphere(Vector(1.0f, 2.0f, 3.0f), 0.5f);
        scene.set("color", ParamItem::fromColor(Color(0.25f, 0.5f, 2.0f)));
        scene.set("shadowBias", ParamItem::fromFloat(0.125f));
        // A flag travels as a float in the record, so true is expected as 1.0 in the last word.
        scene.set("invisible", ParamItem::fromBool(true));
        scene.begin();
        expectRecord(scene.part<RTLightInterface>(LightInterfaceIDs::RTLight),
                     {1.0f, 2.0f, 3.0f, 0.25f, 0.5f, 2.0f, 0.125f, 0.5f, 1.0f});
    }
    // A moving sphere gives its first keyframe.
    SphereScene scene;
    // Both the centre and the radius differ between the two keys, so a record made from the second
    // key or from a blend would not match.
    scene.motionBlur(2);
    scene.setKeys("transform", {{0.0, ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(4, 0, 0)))},
                                {1.0, ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(8, 0, 0)))}});
    scene.setKeys("radius", {{0.0, ParamItem::fromFloat(0.75f)}, {1.0, ParamItem::fromFloat(2.0f)}});
    scene.begin();
    expectRecord(scene.part<RTLightInterface>(LightInterfaceIDs::RTLight),
                 {4.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.75f, 0.0f});
}

TEST(SphereLightPlugin, PhotonsLeaveUniformPointsByCosine) {
    SphereScene scene;
    const Vector c(1.0f, -2.0f, 0.5f);
    scene.sphere(c, 2.0f);
    scene.set("color", ParamItem::fromColor(Color(1.0f, 0.5f, 0.25f)));
    scene.set("diffuseMult", ParamItem::fromFloat(3.0f));
    scene.begin();
    const int heights = 8, angles = 8, lobes = 10, draws = 20000;
    std::vector<int> points(heights * angles, 0), cosines(lobes, 0);
    // The fixed seed makes the draws, and so the chi-square values, the same on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (int n = 0; n < draws; ++n) {
        // Kept in a variable because the cosine is compared with it further down; the other three
        // numbers are needed only by the light.
        const float r3 = uniform(rng);
        PhotonContext photon(scene.renderer(), {uniform(rng), uniform(rng), r3, uniform(rng)});
        scene.light->emitPhoton(photon.sc, 0.5f);
        const QuilContext& sc = photon.sc;
        // Dividing by the radius 2 recovers the unit normal, and its length of 1 proves that the
        // origin lies on the sphere.
        const Vector normal = (sc.rayOrigin.toVector() - c) / 2.0f;
        ASSERT_NEAR(normal.length(), 1.0f, 1e-5f);
        // Uniform on the sphere: z uniform over [-1, 1], the longitude uniform.
        const double phi = std::atan2(double(normal.y), double(normal.x)) + PI;
        // The min calls catch the upper ends: z = 1 and a longitude of 2 pi would both give index
        // 8, one past the last cell.
        ++points[size_t(std::min(heights - 1, int((normal.z + 1.0f) * 0.5f * heights)) * angles +
                        std::min(angles - 1, int(phi / (2.0 * PI) * angles)))];
        // Cosine about the normal: cos^2 uniform over [0, 1].
        const float cosine = dot(sc.rayDir, normal);
        // Ties each photon to its own random number, a stricter check than the histogram:
        // emitPhoton uses sqrt(r3) as the cosine.
        ASSERT_NEAR(cosine * cosine, r3, 1e-5f);
        ++cosines[size_t(std::min(lobes - 1, int(cosine * cosine * lobes)))];
        EXPECT_NEAR(sc.rayDir.length(), 1.0f, 1e-5f);
        // The terms that depend only on radius, colour and scale are the same for each photon, so
        // one is enough. Red comes to 1 * 3 * 0.5 * 8 = 12 and blue to 3.
        if (n == 0) {
            // colour * diffuseMult * scale * 2 R^2, and the origin terms 1 / (2 R^2), n, 2 sqrt(r3).
            EXPECT_NEAR(sc.photonPower.r, 3.0f * 0.5f * 8.0f, 1e-5f);
            EXPECT_NEAR(sc.photonPower.b, 0.25f * 3.0f * 0.5f * 8.0f, 1e-5f);
            // Exact comparison works because 1 / 8 has an exact binary form.
            EXPECT_EQ(sc.emissionWeight, 0.125f);
            EXPECT_NEAR((sc.originNormal - normal).length(), 0.0f, 1e-5f);
            EXPECT_NEAR(sc.emissionSolidAngle, 2.0f * std::sqrt(r3), 1e-6f);
            EXPECT_EQ(sc.motionTime, 0.0);
            EXPECT_EQ(sc.rayColor, Color(1.0f, 1.0f, 1.0f));
        }
    }
    EXPECT_LT(chiSquare(points, draws), 103.4);  // 99.9 % point with 63 degrees of freedom
    EXPECT_LT(chiSquare(cosines, draws), 27.9);  // and with 9
}

// Covers radius 0, where the area factor is 0 and its inverse has no finite value, and then a
// moving sphere, where origin and radius must both belong to the photon's time.
TEST(SphereLightPlugin, PhotonsFromAPointSphereAndAtTheShutterTime) {
    {
        SphereScene scene;
        scene.set("radius", ParamItem::fromFloat(0.0f));
        scene.begin();
        PhotonContext photon(scene.renderer(), {0.5f, 0.5f, 0.25f, 0.5f});
        scene.light->emitPhoton(photon.sc, 1.0f);
        // The area factor 2 r^2 is 0, so the power is exactly black whatever the colour.
        EXPECT_EQ(photon.sc.photonPower, Color());
        EXPECT_EQ(photon.sc.emissionWeight, 1e18f);
    }
    // The same random number 0.3 leads to time 0.3 with efficiency 1 and to sqrt(0.15), about
    // 0.387, with 0.2.
    for (const float efficiency : {1.0f, 0.2f}) {
        SphereScene scene;
        scene.motionBlur(2);
        MotionBlurInfo info(efficiency);
        scene.sequence().addInterface(&info, 0);
        scene.setKeys("transform", {{0.0, ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(0, 0, 0)))},
                                    {1.0, ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(2, 0, 0)))}});
        scene.setKeys("radius", {{0.0, ParamItem::fromFloat(1.0f)}, {1.0, ParamItem::fromFloat(3.0f)}});
        scene.begin();
        // r1 = 0 puts the point at the north pole: the centre at t plus (0, 0, R(t)).
        PhotonContext photon(scene.renderer(), {0.0f, 0.5f, 0.3f, 0.64f, 0.25f});
        scene.light->emitPhoton(photon.sc, 1.0f);
        const double t = efficiency == 1.0f ? 0.3 : std::sqrt(0.5 * 0.3);
        EXPECT_NEAR(photon.sc.motionTime, t, 1e-6);
        // The centre moves 2 along x and the radius grows from 1 to 3, so at time 0.387 the photon
        // starts near x = 0.775 and z = 1.775.
        EXPECT_NEAR(photon.sc.rayOrigin.x, 2.0 * t, 1e-5);
        EXPECT_NEAR(photon.sc.rayOrigin.z, 1.0 + 2.0 * t, 1e-5);
        // info is destroyed before scene at the end of the loop body, so it has to be taken out
        // first or the sequence would keep a dangling pointer.
        scene.sequence().removeInterface(&info);
    }
}

// A ray from far outside the sphere (c, r) toward a point near its centre.
RayRecord rayToward(const Vector& c, float r, const Vector& from, float time = 0.0f) {
    RayRecord ray;
    // The factor 4r assumes that from has length 1; the ray then starts three radii above the
    // surface.
    ray.origin = TracePoint(c + from * (4.0f * r));
    // The small tilt keeps the ray off the axis. Straight along z it would run into the pole, a
    // vertex that many triangles share.
    ray.dir = normalize(-from + Vector(0.03f, -0.02f, 0.01f));
    ray.time = time;
    return ray;
}

// Unit vectors, as rayToward needs: both poles, a point on the equator and two slanted views.
const Vector viewDirections[] = {Vector(0, 0, 1), Vector(1, 0, 0), normalize(Vector(-1, 2, -0.5f)),
                                 normalize(Vector(0.3f, -1, 0.2f)), Vector(0, 0, -1)};

// Follows one static sphere through the whole path: IDs, corners, GPU mesh, hand-over to the
// collector, and then rays that hit it.
TEST(SphereLightPlugin, StaticSphereIsTessellatedWithAGpuMesh) {
    SphereScene scene;
    areatest::FakeRegistrar registrar;
    // Set before compileGeometry, which passes the registrar on with the generator.
    scene.sequence().instanceRegistrar = &registrar;
    const Vector c(1.0f, 2.0f, 3.0f);
    const float r = 1.5f;
    scene.sphere(c, r);
    scene.set("objectID", ParamItem::fromInt(7));
    scene.begin();
    SceneCollector& collector = scene.host.getRenderer().collector;
    // Takes IDs 0 to 9 first, so that code which assumed the sphere starts at 0 would fail the
    // checks below.
    collector.allocateFaceIDs(10);
    scene.part<GeomGenInterface>(InterfaceIDs::GeomGen)->compileGeometry(scene.renderer());
    // 2 * 20^2 triangles after the reserved first ID.
    EXPECT_EQ(collector.nextFaceID, 10 + 801);
    const std::vector<CollectedTriangle>& triangles = collector.getTriangles();
    ASSERT_EQ(triangles.size(), 800u);
    for (size_t k = 0; k < triangles.size(); ++k) {
        // ID 10 is the reserved one, so triangle k has ID 11 + k.
        EXPECT_EQ(triangles[k].faceID, int(11 + k));
        EXPECT_EQ(triangles[k].moving, 0);
        for (const Vector& v : triangles[k].start)
            EXPECT_NEAR((v - c).length(), r, 1e-5f);
    }
    // Quad (0, 0) starts at the south pole and (i, j) = (10, 0) on the equator at +x.
    EXPECT_NEAR((triangles[0].start[0] - (c + Vector(0, 0, -r))).length(), 0.0f, 1e-6f);
    // Two triangles per quad and 20 quads per row put quad (10, 0) at index 400.
    EXPECT_NEAR((triangles[2 * 10 * 20].start[0] - (c + Vector(r, 0, 0))).length(), 0.0f, 1e-6f);

    ASSERT_EQ(collector.gpuMeshes.size(), 1u);
    // The mesh carries the ID of the first triangle, not the reserved one. Its transform is the
    // identity because the normals were computed from corners already in world space.
    EXPECT_EQ(collector.gpuMeshes[0].id, 11);
    EXPECT_EQ(collector.gpuMeshes[0].transform.m, Matrix(1.0f));
    EXPECT_EQ(collector.gpuMeshes[0].transform.offs, TracePoint(0, 0, 0));
    MeshInfoBase* mesh = collector.gpuMeshes[0].mesh;
    // The counts are those of the arrays the mesh holds.
    EXPECT_EQ(mesh->getNumVertices(), 3);
    EXPECT_EQ(mesh->getNumFaces(), 800);
    EXPECT_EQ(mesh->getNumNormals(), 800);
    EXPECT_EQ(mesh->getVertices()[2], Vector(1, 1, 0));
    EXPECT_EQ(mesh->getNumMapChannels(), 0);
    // The mesh hands out its single channel for any index, so 3 works as well as 0.
    MapChannel* channel = mesh->getMapChannel(3);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->numVertices, 3);
    EXPECT_EQ(channel->numFaces, 800);
    // Faces 0 and 799 are the ends of the arrays. Face 1 is degenerate at the south pole, so there
    // both sides come from a zero cross product.
    for (int k : {0, 1, 417, 799}) {
        for (int corner = 0; corner < 3; ++corner) {
            EXPECT_EQ(mesh->getFaces()[3 * k + corner], corner);
            EXPECT_EQ(mesh->getFaceNormals()[3 * k + corner], k);
        }
        const Vector* v = triangles[size_t(k)].start;
        const Vector expected = normalize(cross(v[1] - v[0], v[2] - v[0]));
        EXPECT_NEAR((mesh->getNormals()[k] - expected).length(), 0.0f, 1e-6f) << k;
    }
    ASSERT_EQ(collector.handOvers.size(), 1u);
    // The generator handed over must be the one that owns the triangles, or hits would be
    // completed by another object.
    EXPECT_EQ(collector.handOvers[0].generator, triangles[0].owner);
    EXPECT_EQ(collector.handOvers[0].registration, &registrar);

    // Rays meet the tessellated sphere between its inscribed radius and r.
    const float sag = r * (1.0f - float(std::cos(PI / 20.0)));
    for (const Vector& from : viewDirections) {
        RayRecord ray = rayToward(c, r, from);
        IntersectionData hit;
        ASSERT_EQ(collector.intersect(ray, hit), 1);
        const float d = (hit.point.toVector() - c).length();
        // With r = 1.5 and 20 segments sag is about 0.018, so hits have to lie between about 1.463
        // and 1.5 from the centre. The lower bound takes sag twice because a quad is flat in both
        // latitude and longitude.
        EXPECT_LE(d, r + 1e-5f);
        EXPECT_GE(d, r - 2.0f * sag);
        // The face index counts from 0 within the light, although the scene IDs start at 11.
        EXPECT_GE(hit.faceIndex, 0);
        EXPECT_LT(hit.faceIndex, 800);
        // The flat normal follows the corner order, (q1 - q0) x (q2 - q0): into the sphere.
        EXPECT_GT(dot(hit.geomNormal, ray.dir), 0.9f);
    }

    RayRecord ray = rayToward(c, r, Vector(0, 0, 1));
    IntersectionData hit;
    ASSERT_EQ(collector.intersect(ray, hit), 1);
    areatest::expectLightShadeData(hit.shadeData, registrar, 7, scene.plugin);
    EXPECT_EQ(PluginBase::getInterface(hit.shadeData, MappedSurfaceID), nullptr);

    // Frees the mesh while the collector still lists its pointer, so nothing may read gpuMeshes
    // after this.
    scene.part<GeomGenInterface>(InterfaceIDs::GeomGen)->clearGeometry(scene.renderer());
}

TEST(SphereLightPlugin, SegmentCountsAreClampedWithOneWarning) {
    const struct {
        // A count of n gives 2 n^2 triangles, so 3 gives 18; the 0 in the last row marks a case
        // that is not compiled.
        int requested, used;
        size_t triangles;
    } cases[] = {{1, 1, 2}, {0, 1, 2}, {-5, 1, 2}, {3, 3, 18}, {1000000, 1000, 0}};
    for (const auto& k : cases) {
        SphereScene scene;
        scene.sphere(Vector(0, 0, 0), 2.0f);
        scene.set("sphere_segments", ParamItem::fromInt(k.requested));
        scene.begin();
        int warnings = 0;
        // Spells out the light's message word for word, so a change to its wording has to be made
        // here too.
        const std::string text = "[SphereLight] sphere_segments " + std::to_string(k.requested) +
                                 " is outside [1, 1000]; " + std::to_string(k.used) + " is used.\n";
        for (const ProgressCallback::Message& m : scene.host.getLog().getMessages())
            warnings += m.text == text;
        // A value inside the range passes silently; one outside it gives exactly one message per
        // frame.
        EXPECT_EQ(warnings, k.requested == k.used ? 0 : 1) << k.requested;
        if (k.triangles == 0)
            continue;  // a million triangles: the clamp is what matters here
        SceneCollector& collector = scene.host.getRenderer().collector;
        scene.part<GeomGenInterface>(InterfaceIDs::GeomGen)->compileGeometry(scene.renderer());
        ASSERT_EQ(collector.getTriangles().size(), k.triangles) << k.requested;
        ASSERT_EQ(collector.gpuMeshes.size(), 1u);
        EXPECT_EQ(collector.gpuMeshes[0].mesh->getNumFaces(), int(k.triangles));
        if (k.used == 1) {
            // One quad: every corner at a pole, both triangles degenerate, their normals zero.
            for (const CollectedTriangle& t : collector.getTriangles())
                for (const Vector& v : t.start)
                    EXPECT_NEAR(std::fabs(v.z), 2.0f, 1e-6f);
            // Corners q0 and q3 of the single quad are both the south pole, which leaves the
            // second triangle with no area and a zero normal.
            EXPECT_EQ(collector.gpuMeshes[0].mesh->getNormals()[1], Vector());
        }
        scene.part<GeomGenInterface>(InterfaceIDs::GeomGen)->clearGeometry(scene.renderer());
    }
}

// Checks the moving triangles first, then that hits follow the sphere over time, one ray at a time
// and as a bundle.
TEST(SphereLightPlugin, MovingSphereGetsMovingTrianglesAndBundleHitsAtEachTime) {
    SphereScene scene;
    scene.motionBlur(3);
    scene.setKeys("transform", {{0.0, ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(0, 0, 0)))},
                                {1.0, ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(4, 0, 0)))}});
    scene.setKeys("radius", {{0.0, ParamItem::fromFloat(1.0f)}, {1.0, ParamItem::fromFloat(2.0f)}});
    scene.begin();
    SceneCollector& collector = scene.host.getRenderer().collector;
    scene.part<GeomGenInterface>(InterfaceIDs::GeomGen)->compileGeometry(scene.renderer());
    // 2 N^2 n + 1 IDs for n = 3 keyframes; 800 moving triangles per motion segment.
    EXPECT_EQ(collector.nextFaceID, 2 * 400 * 3 + 1);
    // Three keys make two motion segments, each with its own 800 triangles.
    ASSERT_EQ(collector.getTriangles().size(), 1600u);
    for (const CollectedTriangle& t : collector.getTriangles())
        EXPECT_EQ(t.moving, 1);
    // The two segments meet at 1 / (3 - 1) = 0.5.
    EXPECT_EQ(collector.getTriangles()[0].t1, 0.5);
    EXPECT_EQ(collector.getTriangles()[1].t0, 0.5);
    // A moving sphere has neither a GPU mesh nor a generator hand-over; compileGeometry does both
    // only for a static one.
    EXPECT_TRUE(collector.gpuMeshes.empty());
    EXPECT_TRUE(collector.handOvers.empty());

    std::unique_ptr<RayBundle> rays(new RayBundle);
    std::unique_ptr<HitBundle> hits(new HitBundle);
    std::vector<uint8_t> lanes;
    std::vector<IntersectionData> singles;
    // One time in each motion segment and one exactly on the key between them.
    const float times[] = {0.1f, 0.5f, 0.8f};
    for (int k = 0; k < 3; ++k) {
        // At time t the sphere is centred at (4t, 0, 0) with radius 1 + t.
        const float t = times[k];
        const Vector c(4.0f * t, 0.0f, 0.0f);
        RayRecord ray = rayToward(c, 1.0f + t, viewDirections[k + 1], t);
        GeometryGenerator* owner = nullptr;
        // Tracing finds the triangle and its owner; setupHit then completes the hit, a separate
        // step that the bundle form repeats below for several rays.
        ASSERT_EQ(collector.trace(ray, &owner), 1);
        IntersectionData single;
        owner->setupHit(ray, single);
        const float d = (single.point.toVector() - c).length();
        EXPECT_LE(d, 1.0f + t + 1e-5f) << t;
        EXPECT_GE(d, (1.0f + t) * (1.0f - 2.0f * (1.0f - float(std::cos(PI / 20.0))))) << t;
        singles.push_back(single);
        // Lanes 5, 12 and 19 are neither first nor adjacent, so code that assumed packed lanes
        // from 0 would read the wrong rays.
        lanes.push_back(uint8_t(5 + 7 * k));
        setBundleRay(*rays, *hits, lanes.back(), ray);
    }
    // The packet form completes each ray at its own time, as the single form does.
    GeometryGenerator* owner = collector.getTriangles()[0].owner;
    owner->setupHitBundle(*rays, *hits, lanes.data(), unsigned(lanes.size()));
    for (size_t k = 0; k < lanes.size(); ++k) {
        // Results are stored by lane number, not by position in the lane list.
        const IntersectionData& bundled = hits->info[lanes[k]];
        EXPECT_NEAR((bundled.point - singles[k].point).length(), 0.0, 1e-6) << k;
        EXPECT_EQ(bundled.p0, singles[k].p0);
        EXPECT_EQ(bundled.faceIndex, singles[k].faceIndex);
        EXPECT_EQ(bundled.geomNormal, singles[k].geomNormal);
        EXPECT_EQ(bundled.shadeData, singles[k].shadeData);
    }
}

TEST(SphereLightPlugin, EveryFrameFreesItsGpuMesh) {
    // Run under LeakSanitizer: each frame's mesh is freed by clearGeometry, and a mesh still
    // held when the next compile comes is replaced, not lost.
    SphereScene scene;
    scene.begin();
    GeomGenInterface* geometry = scene.part<GeomGenInterface>(InterfaceIDs::GeomGen);
    SceneCollector& collector = scene.host.getRenderer().collector;
    for (int frame = 0; frame < 3; ++frame) {
        // The collector keeps bare pointers to meshes that the light frees, so its lists are
        // emptied before each new compile.
        collector.reset();
        geometry->compileGeometry(scene.renderer());
        // The middle frame compiles twice without a clear in between, which makes the light
        // replace a mesh it still holds.
        if (frame == 1)
            geometry->compileGeometry(scene.renderer());
        // After the double compile only the last entry points to a live mesh, hence back() and not
        // the first element.
        EXPECT_EQ(collector.gpuMeshes.back().mesh->getNumFaces(), 800);
        geometry->clearGeometry(scene.renderer());
        scene.host.frameEnd();
        scene.host.frameBegin(double(frame + 1));
    }
    // No clearGeometry follows, so the light's own destructor has to free this last mesh.
    geometry->compileGeometry(scene.renderer());  // freed with the light
}

}  // namespace
