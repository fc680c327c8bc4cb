// GeomHair through the built library: its listing, frame set-up, instances, rays against
// default hairs on a flat quad, and the hit data and fur sampling of those hits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "core/tests/CommandOutput.h"
#include "geometry/hair/FurRandom.h"
#include "geometry/hair/FurSamplingInterface.h"
#include "geometry/hair/tests/FurScene.h"
#include "qutils/QuilContext.h"
#include "qutils/ShadeInterfaces.h"

using namespace furtest;

namespace {

// Runs the built descdump tool with the plug-in directory given explicitly. The environment's own
// plug-in path is unset for the call, so plug-ins installed on the machine can't change the
// listing, and error output is dropped. The arguments are pasted into a shell command unquoted.
std::string descdump(const std::string& args) {
    return quiltest::commandOutput("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR " " +
                                   args + " 2>/dev/null");
}

// The root of hair h on face f of the unit square (faces (0, 1, 2) and (0, 2, 3)), computed from
// stream A: b2 = 1 - sqrt(u2), b1 = u1 (1 - b2), b0 = 1 - b2 - b1.
Vector rootOf(int f, int h, Vector& bary) {
    const Vector square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Face 0 takes corners 0, 1, 2 and face 1 corners 0, 2, 3, in the same order as the mesh's
    // face list. The order matters because each weight in bary belongs to the corner at its
    // position.
    const Vector c[3] = {square[0], square[f == 0 ? 1 : 2], square[f == 0 ? 2 : 3]};
    // The stream is seeded with the hair first and the face second, the reverse of this function's
    // own parameter order.
    FurRandom a = FurRandom::streamA(h, f);
    // u1 must be the first draw and u2 the second. Declarators in one declaration are evaluated
    // left to right, so the order is guaranteed.
    const float u1 = a.next(), u2 = a.next();
    // For example u1 = 0.16477 and u2 = 0.94130 give b2 = 1 - 0.97020 = 0.02980, b1 = 0.16477 x
    // 0.97020 = 0.15986 and b0 = 0.81034, which add up to 1.
    const float b2 = 1.0f - std::sqrt(u2), b1 = u1 * (1.0f - b2);
    // The grouping (1 - b2) - b1 is kept because the hit tests compare these weights exactly;
    // another order of subtraction could round differently.
    bary = Vector((1.0f - b2) - b1, b1, b2);
    return c[0] * bary.x + c[1] * bary.y + c[2] * bary.z;
}

// A ray along +x at height z through a vertical hair's line, starting 0.05 before it.
RayRecord acrossHair(const Vector& root, double z, float time = 0.0f) {
    RayRecord r;
    // The offset is subtracted in double, so the expected hit distance of 0.05 isn't blurred by
    // float rounding. The ray keeps the root's y and therefore crosses the hair's axis itself, not
    // only its side.
    r.origin = TracePoint(double(root.x) - 0.05, root.y, z);
    r.dir = Vector(1, 0, 0);
    r.time = time;
    return r;
}

}  // namespace

TEST(GeomHairLibrary, ListsItsParametersAndBothPlugins) {
    // The whole listing is compared as one string, so a changed default, description or parameter
    // order fails here and the text must be updated along with the descriptor.
    EXPECT_EQ(descdump("GeomHair"),
              "Parameters for plugin 'GeomHair'\n"
              "  mesh: plugin, The triangle mesh that will have hairs generated on it.\n"
              "  length_base: float = 100, The base hair length.\n"
              "  thickness_base: float = 0.01, The base hair thickness.\n"
              "  gravity_base: float = 10, The base gravity.\n"
              "  gravity_vector: vector = Vector(0, 1, 0), The gravity force direction vector.\n"
              "  dir_var: float = 0, The direction variation.\n"
              "  length_var: float = 0, The hair length variation.\n"
              "  thickness_var: float = 0, The hair thickness variation.\n"
              "  gravity_var: float = 0, The gravity variation.\n"
              "  bend: float = 0, The amount of hair bending.\n"
              "  taper: float = 0, The amount of taper applied to hairs.\n"
              "  hair_sides: integer = 3, Number of segments along the circumference of a single hair.\n"
              "  hair_knots: integer = 8, Number of segments along the length of a single hair.\n"
              "  faceList: integer, unlimited list, A list of face indices that will have hair generated on them. If "
              "NULL all faces will have hair on them.\n"
              "  fixed_areas: integer = 0, True if areaList should be used to determine the number of hairs when "
              "distribution is 'per area'.\n"
              "  areaList: float, unlimited list, A list of triangle surface areas. An element here corresponds to an "
              "element in faceList, if faceList is not NULL. \n"
              "  distribution: integer = 0, 0 : per face; 1 : per area\n"
              "  perFace: integer = 10, Number of hairs per face if distribution==0\n"
              "  perArea: float = 10, Number of hairs per unit area if distribution==1\n"
              "  flat_normals: integer = 0\n"
              "  map_channel: integer = 0, Map channel to derive the uv space from.\n"
              "  bend_direction_tex: acolor texture = AColor(0, 0, 0, 1), A texture for the bend direction of hair "
              "strands.\n"
              "  initial_direction_tex: acolor texture = AColor(0, 0, 0, 1), A texture for the initial direction of "
              "hair strands.\n"
              "  length_tex: float texture = 0, A texture for the length.\n"
              "  thickness_tex: float texture = 0, A texture for the thickness.\n"
              "  gravity_tex: float texture = 0, A texture for the gravity.\n"
              "  bend_tex: float texture = 0, A texture for the bend.\n"
              "  density_tex: float texture = 0, A texture for the density.\n");
    const std::string list = descdump("-list");
    EXPECT_NE(list.find("Plugin: 'GeomHair'\n"), std::string::npos);
    EXPECT_NE(list.find("Plugin: 'GeomMayaHair'\n"), std::string::npos);
    FurScene scene(true);
    // This looks the descriptor up by its numeric ID rather than its name, so the ID must stay the
    // same for the test to pass.
    QuilPluginDesc* desc = scene.host.findPluginDesc(uint64_t(2010011101));
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->getName(), "GeomHair");
}

TEST(GeomHairFrames, ContextsPerThreadAndInstancesNeedAMesh) {
    FurScene scene(true);
    // The thread count has to be set before the frame begins, because that is when one shading
    // context per thread is made.
    scene.renderer().setThreadCount(3);
    // The plug-in is created directly instead of through square(), which leaves its mesh parameter
    // unset. newInstance() works on scene.fur, hence the assignment.
    scene.fur = scene.host.createPlugin("GeomHair", "bare");
    EXPECT_EQ(scene.newInstance(), nullptr);  // no mesh
    scene.begin();
    EXPECT_EQ(scene.renderer().liveShadeContexts, 3);
    EXPECT_EQ(scene.newInstance(), nullptr);
    scene.host.frameEnd();
    EXPECT_EQ(scene.renderer().liveShadeContexts, 0);

    // A mesh set before the first frame begin: the instance is made all the same.
    FurScene fresh(true);
    fresh.square();
    QuilStaticGeometry* inst = fresh.newInstance();
    ASSERT_NE(inst, nullptr);
    // Only compile() records instances for the scene's destructor to delete; one made by
    // newInstance() must be deleted by the test.
    fresh.source()->deleteInstance(inst);
}

// A mesh source whose mesh exists at time 0 only, as a source may have none at a later motion
// sample.
class MeshAtStartOnly : public PluginBase, public MeshInfoInterface {
public:
    explicit MeshAtStartOnly(Plugin* mesh)
        : real(static_cast<MeshInfoInterface*>(PluginBase::getInterface(mesh, InterfaceIDs::MeshInfo))) {}
    // Only the mesh interface is answered. Any other request gets null, so the fur has no way past
    // this wrapper to the real mesh.
    PluginInterface* getInterface(InterfaceID id) override {
        return id == InterfaceIDs::MeshInfo ? static_cast<MeshInfoInterface*>(this) : nullptr;
    }
    PluginBase* getPlugin() override { return this; }
    // The comparison with 0.0 is exact, which works because compile() gives the first motion
    // sample a time of exactly 0.0.
    MeshInfo* getMeshInfo(double time) override { return time == 0.0 ? real->getMeshInfo(time) : nullptr; }
    // Each mesh handed out came from the real source, so it has to go back there.
    void releaseMeshInfo(MeshInfo* mesh) override { real->releaseMeshInfo(mesh); }

private:
    // Not owned: it points into the scene's mesh plug-in. This object outlives the scene, so the
    // pointer must not be used once the scene is gone, and the implicit destructor doesn't touch
    // it.
    MeshInfoInterface* real;
};

TEST(GeomHairInstance, NoMeshAtALaterMotionSampleGrowsNoFur) {
    std::unique_ptr<MeshAtStartOnly> source;  // outlives the scene, which releases its meshes
    FurScene scene(true);
    scene.square();
    // The wrapper can only be made after square() has created the mesh plug-in. The next line then
    // replaces the mesh that square() had set on the fur.
    source = std::make_unique<MeshAtStartOnly>(scene.meshPlugin);
    scene.set("mesh", ParamItem::fromPlugin(source.get()));
    scene.begin();
    // Two samples get the times 0 and 1, so the second mesh request returns null and the instance
    // must add no primitive, not even a static one for time 0.
    scene.compile({TraceTransform(1), TraceTransform(1)});
    EXPECT_EQ(scene.rayServer().primitiveCount(), 0);
    scene.compile();  // the mesh at time 0 alone: static fur as usual
    EXPECT_EQ(scene.rayServer().primitiveCount(), 1);
}

TEST(GeomHairFrames, ListsAreReadAtEachFramesTime) {
    FurScene scene(false);
    scene.square();
    // The two keys differ in length and in first entry, so the checks below can tell a list that
    // was replaced from one that was kept or appended to.
    scene.host.setParamKeys(scene.fur, "faceList",
                            {{0.0, ParamItem::intList({0})}, {1.0, ParamItem::intList({1, 0})}});
    scene.begin(0.0);
    EXPECT_EQ(scene.plugin()->faceList.count, 1);
    // A second begin() closes the open frame before starting the next, so the list is read again
    // at time 1.
    scene.begin(1.0);
    EXPECT_EQ(scene.plugin()->faceList.count, 2);
    EXPECT_EQ(scene.plugin()->faceList[0], 1);
}

TEST(GeomHairInstance, PrimitivesPerMotionInterval) {
    FurScene scene(false);
    scene.square();
    scene.begin();
    GeomHairInstance* one = static_cast<GeomHairInstance*>(scene.compile());
    ASSERT_NE(one->primitives.staticPrimitive, nullptr);
    EXPECT_EQ(one->primitives.movingPrimitives, nullptr);
    GeomHairInstance* three = static_cast<GeomHairInstance*>(scene.compile({TraceTransform(1), TraceTransform(1),
                                                                             TraceTransform(1)}));
    // N motion samples make N - 1 intervals with one moving primitive each, so three samples give
    // two and no static primitive.
    EXPECT_EQ(three->primitives.staticPrimitive, nullptr);
    ASSERT_EQ(three->primitives.movingCount, 2);
    // One static primitive of the first instance plus two moving ones of the second.
    EXPECT_EQ(scene.rayServer().primitiveCount(), 3);
    // Clearing must take out only this instance's two primitives and leave the other's. The
    // scene's destructor clears the instance again, so a second clear has to be harmless.
    three->clearGeometry(&scene.renderer());
    EXPECT_EQ(three->primitives.movingPrimitives, nullptr);
    EXPECT_EQ(scene.rayServer().primitiveCount(), 1);
}

TEST(FurHits, RaysAcrossADefaultHairHitItsLineAndShadeAsItsRoot) {
    FurScene scene(true);
    scene.square();
    scene.begin();
    scene.compile();
    Vector bary;
    const Vector root = rootOf(1, 4, bary);
    QuilContext& rc = *scene.renderer().getShadeContext(0);
    // Length 100 over 7 segments: z = 50 is the middle of the fourth segment.
    struct Case {
        // The expected sample is the height divided by the length of 100. For z = 20 the hit is in
        // the second segment, which starts at 14.29, at parameter 0.4, and (1 + 0.4) / 7 = 0.2.
        double z;
        float sample;
    } cases[] = {{0.05, 0.0005f}, {50.0, 0.5f}, {99.95, 0.9995f}, {20.0, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        RayRecord ray = acrossHair(root, c.z);
        IntersectionData hit;
        ASSERT_EQ(scene.rayServer().intersect(ray, hit), 1);
        EXPECT_NEAR(hit.distance, 0.05, 1e-6);
        EXPECT_EQ(hit.faceIndex, 1);
        EXPECT_EQ(Vector(hit.bary[0], hit.bary[1], hit.bary[2]), bary);
        // Face 1 has corners (0,0,0), (1,1,0) and (0,1,0); the edges run from the first corner to
        // the second and third, so they equal those corners here.
        EXPECT_EQ(hit.p0, Vector(0, 0, 0));
        EXPECT_EQ(hit.edge1, Vector(1, 1, 0));
        EXPECT_EQ(hit.edge2, Vector(0, 1, 0));
        auto* sampling = static_cast<QuilFurSamplingInterface*>(
            PluginBase::getInterface(hit.shadeData, QuilFurSamplingInterface::interfaceID));
        ASSERT_NE(sampling, nullptr);
        EXPECT_STREQ(sampling->getInterfaceName(), "EXT_QUIL_FUR_SAMPLING");
        // The sampling and base point calls take only the context, so the hit must be loaded into
        // it first.
        rc.setRayResult(hit, 1);
        EXPECT_NEAR(sampling->getFurSample(rc), c.sample, 1e-4);
        // The base point (first sample) is the point on the hair's axis at the hit.
        auto* base = static_cast<DefaultQuilShadeInstance*>(
            PluginBase::getInterface(hit.shadeInstance, ShadeIDs::DefaultShadeInstance));
        ASSERT_NE(base, nullptr);
        const Vector p = base->getBasePoint(rc, 1);
        EXPECT_NEAR(p.x, root.x, 1e-5);
        EXPECT_NEAR(p.y, root.y, 1e-5);
        EXPECT_NEAR(p.z, c.z, 1e-3);
    }
    // Shading marks the point as lying on a hair.
    RayRecord ray = acrossHair(root, 10.0);
    IntersectionData hit;
    ASSERT_EQ(scene.rayServer().intersect(ray, hit), 1);
    // The fur primitive and the hit's fur face answer normal queries with the hit segment's.
    auto* segment = static_cast<StaticHairSegmentLine*>(const_cast<void*>(ray.hitPrimitive));
    for (GeometryGenerator* holder : {static_cast<GeometryGenerator*>(scene.rayServer().primitiveAt(0)),
                                      static_cast<GeometryGenerator*>(segment->strand().owner)}) {
        Vector normal, geomNormal;
        holder->getNormal(&normal, ray);
        holder->getGeomNormal(&geomNormal, ray);
        // Without this check, a zero normal in both the holder and the hit record would pass the
        // comparison below.
        EXPECT_NE(normal, Vector());
        EXPECT_EQ(normal, hit.normal);
        EXPECT_EQ(geomNormal, hit.geomNormal);
    }
    rc.setRayResult(hit, 1);
    rc.surfaceFlags = 1;
    static_cast<Shadeable*>(hit.shadeData)->shade(rc);
    // Shading adds the bit of value 4 and keeps what was there: 1 | 4 = 5.
    EXPECT_EQ(rc.surfaceFlags, 5);
}

TEST(FurHits, MovingFurReportsTheFaceAtTheRayTime) {
    FurScene scene(true);
    scene.square();
    scene.begin();
    scene.compile({TraceTransform(1), TraceTransform(Matrix(1.0f), TracePoint(0, 0, 1))});
    Vector bary;
    const Vector root = rootOf(0, 6, bary);
    for (float time : {0.0f, 0.5f}) {
        SCOPED_TRACE(time);
        // The fur rises by 1 over the frame, so raising the ray by the same amount meets the hair
        // at the same place, 30 above its root, at either time.
        RayRecord ray = acrossHair(root, 30.0 + time, time);
        IntersectionData hit;
        ASSERT_EQ(scene.rayServer().intersect(ray, hit), 1);
        EXPECT_NEAR(hit.distance, 0.05, 1e-6);
        EXPECT_EQ(hit.faceIndex, 0);
        EXPECT_EQ(Vector(hit.bary[0], hit.bary[1], hit.bary[2]), bary);
        // At time 0.5 the face's first corner stands at z = 0.5; a face taken from the interval's
        // start would report 0.
        EXPECT_NEAR(hit.p0.z, time, 1e-6);
        EXPECT_NEAR(hit.edge1.x, 1.0f, 1e-6);
    }
}

// Bundles of moving fur are set up lane by lane, each lane at its own time (nothing thrown).
TEST(FurHits, MovingBundleHitsAreSetUpLaneByLane) {
    FurScene scene(true);
    scene.square();
    scene.begin();
    scene.compile({TraceTransform(1), TraceTransform(Matrix(1.0f), TracePoint(0, 0, 1))});
    Vector bary;
    const Vector root = rootOf(0, 6, bary);
    // Both lanes meet the hair 30 above its moving root: 30 at time 0 and 30.75 at time 0.75. That
    // puts them in the same segment, the third, which spans 28.57 to 42.86.
    RayRecord lanes[2] = {acrossHair(root, 30.0, 0.0f), acrossHair(root, 30.75, 0.75f)};
    IntersectionData single[2];
    // The single-ray hits serve as the reference, and the traces also fill in each ray's hit
    // primitive, which the next step reads.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(scene.rayServer().intersect(lanes[i], single[i]), 1);
    // One segment sets up both lanes, which is valid only because both rays hit that same segment.
    auto* hitSegment = static_cast<GeometryGenerator*>(const_cast<void*>(lanes[1].hitPrimitive));
    QUtils::RayBundle bundle;
    QUtils::HitBundle hits;
    for (int i = 0; i < 2; ++i) QUtils::setBundleRay(bundle, hits, i, lanes[i]);
    const uint8_t laneIndices[2] = {0, 1};
    hitSegment->setupHitBundle(bundle, hits, laneIndices, 2);
    const IntersectionData* records = hits.info;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(records[i].faceIndex, single[i].faceIndex);
        EXPECT_NEAR(records[i].p0.z, single[i].p0.z, 1e-6);
        EXPECT_NEAR(records[i].point.z, single[i].point.z, 1e-4);
    }
    // If the bundle used lane 0's time for all lanes, this corner would be at z = 0.
    EXPECT_NEAR(records[1].p0.z, 0.75f, 1e-6);
}

// Equal sample times: the intervals are spread evenly; deleting an instance that was never
// cleared deletes its primitives (the leak check of the sanitizer run sees them otherwise).
TEST(GeomHairInstance, EqualSampleTimesAndDeletionWithoutClearing) {
    FurScene scene(false);
    scene.square();
    scene.begin();
    // newInstance() is used instead of compile() so that the test can pass its own times and
    // delete the instance itself; the scene's destructor would otherwise delete it a second time.
    QuilStaticGeometry* inst = scene.newInstance();
    ASSERT_NE(inst, nullptr);
    const TraceTransform transforms[3] = {TraceTransform(1), TraceTransform(1), TraceTransform(1)};
    // The times span nothing, so they can't be normalised by their range; two intervals, 0 to 0.5
    // and 0.5 to 1, are expected instead.
    const double times[3] = {0.25, 0.25, 0.25};
    inst->compileGeometry(&scene.renderer(), transforms, times, 3);
    GeomHairInstance* fur = static_cast<GeomHairInstance*>(inst);
    ASSERT_EQ(fur->primitives.movingCount, 2);
    EXPECT_EQ(fur->primitives.movingPrimitives[0]->t0, 0.0f);
    EXPECT_EQ(fur->primitives.movingPrimitives[0]->t1, 0.5f);
    EXPECT_EQ(fur->primitives.movingPrimitives[1]->t1, 1.0f);
    scene.source()->deleteInstance(inst);
    // Deleting the instance must also withdraw its primitives from the ray server, which would
    // otherwise keep pointers to deleted objects.
    EXPECT_EQ(scene.rayServer().primitiveCount(), 0);
}

// The root look-ups use the calling render thread's own context; a thread the contexts do not
// cover (or an unknown one) uses the first.
TEST(GeomHairFrames, RootLookUpsUseTheCallingThreadsContext) {
    FurScene scene(false);
    scene.square();
    scene.renderer().setThreadCount(2);
    scene.begin();
    GeomHairPlugin* plugin = scene.plugin();
    ASSERT_EQ(plugin->threadContextCount, 2);
    struct Case {
        // Two contexts cover threads 0 and 1. Thread 2 is the first index past the end, and -1
        // stands for an unknown thread; both must fall back to entry 0.
        int thread, entry;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {-1, 0}, {1000, 0}};
    for (const Case& c : cases) {
        StandInRenderer::setCallingThreadIndex(c.thread);
        IntersectionData* record = nullptr;
        QuilContext* rc = plugin->rootContext(record);
        EXPECT_EQ(rc, plugin->threadContexts[c.entry]) << c.thread;
        // The record must come from the same entry as the context, so that two render threads
        // never share one.
        EXPECT_EQ(record, &plugin->threadRecords[c.entry]);
        // Re-armed, the context keeps the ray made at frame begin.
        EXPECT_EQ(rc->rayDir, Vector(0, 0, 1));
        // The constant is a float widened to double. 1e18 has no exact float value, so comparing
        // with a plain double 1e18 would fail.
        EXPECT_EQ(rc->rayEnd, double(1e18f));
    }
    // The thread index is static and outlives this scene, so it is set back to unknown for the
    // tests that follow.
    StandInRenderer::setCallingThreadIndex(-1);
}
