// "dynamic_geometry" meshes through the stand-in core: one on-demand box primitive per motion
// interval, generated when a ray first reaches it, freed and regenerated, with the same hits as
// the copied triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "qutils/DynamicPrimitive.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/ShadeInterfaces.h"
#include "qutils/StaticGeometry.h"

using namespace QUtils;

namespace {

// Stands in as the material that compile() hands to newInstance. Both answers are constants
// because the tests compare geometry and never shading results.
class PlainMaterial : public NodeMaterial {
public:
    int shade(QuilContext&) override { return 1; }
    int query(int) override { return 0; }
};

// The outcome of one traced ray. The ray is the copy that went through intersect, and record is
// compared only where hit is true.
struct Shot {
    RayRecord ray;
    bool hit = false;
    IntersectionData record;
};

// A closed-ish soup of triangles around the origin.
struct SoupMesh {
    std::vector<Vector> vertices;
    std::vector<int> faces;
};

// The shift is added after the draw and never changes how many numbers are drawn. So the same seed
// with another shift gives the same faces except for corner 0, and a larger n with the same seed
// only appends faces. The moving and growing tests build their end meshes on this.
SoupMesh soup(int n, unsigned seed, float shift) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> at(-2.0f, 2.0f), edge(-0.6f, 0.6f);
    SoupMesh m;
    for (int f = 0; f < n; ++f) {
        const Vector base(at(rng), at(rng), at(rng));
        for (int i = 0; i < 3; ++i) {
            m.vertices.push_back(base + Vector(edge(rng) + shift * (i == 0), edge(rng), edge(rng)));
            // Faces share no vertices: face f owns vertices 3f to 3f + 2, so face 2 uses 6, 7 and
            // 8.
            m.faces.push_back(3 * f + i);
        }
    }
    return m;
}

// A rotation about z with a scale (negative: mirrored) and an offset.
TraceTransform placement(float angle, float scale, double x, double y, double z) {
    // The scale multiplies all three axes, so its sign carries into the determinant as scale
    // cubed: -1.5 gives -3.375, a mirrored frame, while 1.5 gives 3.375.
    const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    return TraceTransform(Matrix(Vector(c, s, 0), Vector(-s, c, 0), Vector(0, 0, scale)), TracePoint(x, y, z));
}

class DynamicScene : public ::testing::Test {
protected:
    // The library has to be loaded before createMesh asks the host for its plugin, and a failed
    // load here keeps the test body from running. The blur range 0 to 1 matches the vertex keys
    // and the sample times used below.
    void SetUp() override {
        ASSERT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so"), nullptr);
        renderer().frame.blurStart = 0.0;
        renderer().frame.blurEnd = 1.0;
    }
    // Instances point at material and lights, so they are released here, while those members still
    // exist.
    void TearDown() override { clear(); }

    // With an end mesh the vertices get keys at times 0 and 1, but the one face list comes from
    // start. Both meshes must therefore have the same faces; a mesh whose faces change has to set
    // its own keys, as the growing test does.
    Plugin* createMesh(const char* name, const SoupMesh& start, const SoupMesh* end = nullptr) {
        Plugin* p = host.createPlugin("GeomStaticMesh", name);
        if (!p) return nullptr;
        if (end)
            host.setParamKeys(p, "vertices",
                              {{0.0, ParamItem::vectorList(start.vertices)}, {1.0, ParamItem::vectorList(end->vertices)}});
        else
            host.setParam(p, "vertices", ParamItem::vectorList(start.vertices));
        host.setParam(p, "faces", ParamItem::intList(start.faces));
        return p;
    }

    // Builds one instance of the mesh, as copied triangles or as on-demand primitives. The flag is
    // set before frameBegin, which runs on each call, so one plugin can be compiled both ways in
    // turn. tms and times must each hold n entries; n = 1 is a still placement, and n samples span
    // n - 1 intervals.
    QuilStaticGeometry* compile(Plugin* mesh, bool dynamic, const TraceTransform* tms, const double* times, int n) {
        host.setParam(mesh, "dynamic_geometry", ParamItem::fromBool(dynamic));
        host.frameBegin(0.0);
        auto* source = static_cast<StaticGeomSourceInterface*>(mesh->getInterface(InterfaceIDs::StaticGeomSource));
        QuilStaticGeometry* inst = source->newInstance(&material, nullptr, 0, nullptr, &lights, TraceTransform(1), 0,
                                                       nullptr, 1);
        // Recorded before compileGeometry runs, so clear() finds the instance however the compile
        // ends.
        placed.push_back({source, inst});
        inst->compileGeometry(&renderer(), tms, times, n);
        return inst;
    }

    // Undoes every compile() since the last clear. Geometry is withdrawn from the renderer before
    // its instance is deleted, and each instance goes back to the source that made it. The
    // collector is reset last, which also restarts its counters: the static test expects one
    // generation on each of its two passes.
    void clear() {
        for (auto& p : placed) {
            p.second->clearGeometry(&renderer());
            p.first->deleteInstance(p.second);
        }
        placed.clear();
        collector().reset();
    }

    // Traces a copy of each ray, since intersect takes the ray by non-const reference. The
    // caller's list stays unchanged and can be shot again at the other kind of geometry.
    std::vector<Shot> shoot(const std::vector<RayRecord>& rays) {
        std::vector<Shot> shots;
        for (const RayRecord& r : rays) {
            Shot s;
            s.ray = r;
            s.hit = collector().intersect(s.ray, s.record) != 0;
            shots.push_back(s);
        }
        return shots;
    }

    // Rays start on the plane z = 8 and aim at points in a cube of half-width 3, with directions
    // left unnormalised. A time is drawn only when randomTime is set, so the same seed gives
    // different rays for the two settings.
    static std::vector<RayRecord> randomRays(int n, unsigned seed, bool randomTime) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> far(-8.0f, 8.0f), near(-3.0f, 3.0f), moment(0.0f, 1.0f);
        std::vector<RayRecord> rays;
        for (int i = 0; i < n; ++i) {
            RayRecord r;
            r.origin = TracePoint(far(rng), far(rng), 8.0);
            const TracePoint target(near(rng), near(rng), near(rng));
            r.dir = (target - r.origin).toVector();
            // Replaces the direction after the target has been drawn, so the random sequence stays
            // in step. The zero x and y components exercise box and plane tests that divide by the
            // direction.
            if (i % 7 == 0) r.dir = Vector(0, 0, -1);  // axis-parallel
            r.time = randomTime ? moment(rng) : 0.0f;
            rays.push_back(r);
        }
        return rays;
    }

    // Compares two results of the same ray list index by index, so dynamic must be at least as
    // long as copied. Records are compared only for rays that hit.
    static void expectSameHits(const std::vector<Shot>& copied, const std::vector<Shot>& dynamic) {
        int hits = 0;
        for (size_t i = 0; i < copied.size(); ++i) {
            // A mismatch ends this helper but not the test that called it. Without the early
            // return, the record of a miss could be compared with that of a hit.
            ASSERT_EQ(copied[i].hit, dynamic[i].hit) << "ray " << i;
            if (!copied[i].hit) continue;
            ++hits;
            const IntersectionData& a = copied[i].record;
            const IntersectionData& b = dynamic[i].record;
            EXPECT_EQ(a.faceIndex, b.faceIndex) << "ray " << i;
            // The tolerance grows with distance: at distance 9 it is 1e-4 * 10 = 1e-3.
            EXPECT_NEAR(a.distance, b.distance, 1e-4 * (1.0 + a.distance)) << "ray " << i;
            // Geometric normals point the same way (the dynamic one is not normalised).
            const Vector na = a.geomNormal / a.geomNormal.length(), nb = b.geomNormal / b.geomNormal.length();
            // A cosine above 0.9999 allows about 0.8 degrees between the normals, and a flipped
            // normal fails because its cosine is negative.
            EXPECT_GT(dot(na, nb), 0.9999f) << "ray " << i;
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(a.p0[k], b.p0[k], 1e-4f) << "ray " << i;
                EXPECT_NEAR(a.point[k], b.point[k], 1e-3) << "ray " << i;
            }
            EXPECT_EQ(b.registration, 0u);
            EXPECT_NE(b.shadeData, nullptr);
            EXPECT_NE(b.shadeInstance, nullptr);
        }
        // Keeps the comparison from passing on misses alone: 400 rays need more than 80 hits.
        EXPECT_GT(hits, static_cast<int>(copied.size()) / 5);
    }

    StandInRenderer& renderer() { return host.getRenderer(); }
    SceneCollector& collector() { return renderer().collector; }
    // The context the core hands to expand and collapse.
    DynamicRaycaster* raycaster() { return &collector(); }

    SceneHost host;
    PlainMaterial material;
    PluginBase lights;
    // The source is kept beside its instance because deleteInstance is called on the source that
    // created it.
    std::vector<std::pair<StaticGeomSourceInterface*, QuilStaticGeometry*>> placed;
};

}  // namespace

TEST_F(DynamicScene, StaticMeshGeneratesOnFirstRayAndHitsAsCopied) {
    const SoupMesh shape = soup(300, 5, 0.0f);
    Plugin* mesh = createMesh("soup", shape);
    const std::vector<RayRecord> rays = randomRays(400, 9, false);
    const double time = 0.0;
    // Mirrored, rotated and scaled: hits, normals and triangles come back to world space.
    for (float scale : {1.5f, -1.5f}) {
        const TraceTransform tm = placement(0.7f, scale, 0.5, -0.25, 0.125);
        compile(mesh, false, &tm, &time, 1);
        // The copied triangles give the reference result. They are cleared before the dynamic
        // compile, so that the second set of rays meets only the on-demand box.
        const std::vector<Shot> copied = shoot(rays);
        clear();

        compile(mesh, true, &tm, &time, 1);
        EXPECT_TRUE(collector().getTriangles().empty());
        ASSERT_EQ(collector().primitiveCount(), 1);
        EXPECT_EQ(collector().generatedCount(), 0);  // nothing built before a ray comes
        expectSameHits(copied, shoot(rays));
        // All 400 rays share one generation; later rays reuse the tree the first one caused to be
        // built.
        EXPECT_EQ(collector().generations, 1);
        clear();
    }
}

TEST_F(DynamicScene, FreeAndRegenerateKeepTheRaycasterID) {
    Plugin* mesh = createMesh("soup", soup(50, 2, 0.0f));
    const TraceTransform tm(1);
    const double time = 0.0;
    compile(mesh, true, &tm, &time, 1);
    const std::vector<RayRecord> rays = randomRays(50, 4, false);
    const std::vector<Shot> first = shoot(rays);
    GenericPrimitive* box = collector().primitiveAt(0);
    ASSERT_NE(box, nullptr);
    GenericPrimitive* tree = collector().generatedFor(box);
    ASSERT_NE(tree, nullptr);
    const uint32_t id = tree->primitiveId;
    EXPECT_EQ(box->isGenerator(), 1);
    EXPECT_EQ(tree->isGenerator(), 0);
    EXPECT_EQ(box->intersect(const_cast<RayRecord&>(rays[0])), 0);  // the box is never hit itself
    // The core never sends packets to on-demand geometry; the tree primitive has no packet set-up.
    QUtils::RayBundle bundle;
    QUtils::HitBundle hits;
    EXPECT_THROW(tree->setupHitBundle(bundle, hits, nullptr, 0), std::logic_error);
    // The core budgets on-demand memory: a free gives back what the generation reported.
    auto* owner = static_cast<DynamicPrimitive<StaticBox>*>(box);
    const int freed = owner->collapse(nullptr, 0, raycaster());
    EXPECT_GT(freed, 0);
    EXPECT_EQ(collector().generatedFor(box), nullptr);
    EXPECT_EQ(owner->expand(nullptr, 0, raycaster()), freed);
    // Regeneration fills the same tree object again, so the pointer taken before the free still
    // identifies it.
    EXPECT_EQ(collector().generatedFor(box), tree);

    collector().freeAll();
    EXPECT_EQ(collector().generatedCount(), 0);
    const std::vector<Shot> again = shoot(rays);
    // One generation for each call to shoot. The direct expand above is not counted, as it did not
    // come from a ray.
    EXPECT_EQ(collector().generations, 2);
    ASSERT_EQ(collector().generatedFor(box), tree);
    EXPECT_EQ(tree->primitiveId, id);
    EXPECT_EQ(collector().newPrimitiveID(), 1);  // the regeneration took no new ID
    for (size_t i = 0; i < rays.size(); ++i) {
        ASSERT_EQ(first[i].hit, again[i].hit);
        if (first[i].hit) {
            EXPECT_EQ(first[i].record.faceIndex, again[i].record.faceIndex);
        }
    }
}

// Covers both the still path with one sample and the moving path with two. The first instance
// stays placed during the second compile, so the final count of zero holds for both together.
TEST_F(DynamicScene, EmptyMeshRegistersNothing) {
    Plugin* mesh = createMesh("empty", SoupMesh());
    const TraceTransform tm(1);
    const double time = 0.0;
    compile(mesh, true, &tm, &time, 1);
    EXPECT_EQ(collector().primitiveCount(), 0);
    const double times[2] = {0.0, 1.0};
    const TraceTransform tms[2] = {TraceTransform(1), TraceTransform(1)};
    compile(mesh, true, tms, times, 2);
    EXPECT_EQ(collector().primitiveCount(), 0);
}

TEST_F(DynamicScene, MovingMeshHitsAsCopiedWithinItsHalfOpenInterval) {
    const SoupMesh start = soup(200, 8, 0.0f);
    const SoupMesh end = soup(200, 8, 0.5f);  // corner 0 of every face moves by 0.5 in x
    Plugin* mesh = createMesh("moving", start, &end);
    const TraceTransform tms[3] = {placement(0.0f, 1.0f, 0, 0, 0), placement(0.0f, 1.0f, 0.5, 0, 0),
                                   placement(0.0f, 1.0f, 1.5, 0.25, 0)};
    const double times[3] = {0.0, 0.5, 1.0};
    const std::vector<RayRecord> rays = randomRays(400, 12, true);

    compile(mesh, false, tms, times, 3);
    const std::vector<Shot> copied = shoot(rays);
    clear();

    compile(mesh, true, tms, times, 3);
    EXPECT_EQ(collector().primitiveCount(), 2);  // one per interval

    // The last interval is half-open: a ray at time 1.0 generates nothing and hits nothing,
    // while the same ray a moment earlier does.
    RayRecord atEnd;
    // The origin lies above the last sample's offset (1.5, 0.25), so near time 1 the ray runs
    // straight down the mesh's own z axis.
    atEnd.origin = TracePoint(1.5, 0.25, 8);
    atEnd.dir = Vector(0, 0, -1);
    atEnd.time = 1.0f;
    RayRecord ray = atEnd;
    IntersectionData record;
    EXPECT_EQ(collector().intersect(ray, record), 0);
    // No generation means that the time was rejected at the box, before any tree was built.
    EXPECT_EQ(collector().generations, 0);
    ray = atEnd;
    ray.time = 0.999f;
    const int hitBeforeTheEnd = collector().intersect(ray, record);

    expectSameHits(copied, shoot(rays));
    for (int i = 0; i < 2; ++i) {
        // The rays just shot have reached both intervals, so both trees exist. Each is asked
        // directly here, because the tree must also refuse time 1.0 without the box in front of
        // it.
        GenericPrimitive* tree = collector().generatedFor(collector().primitiveAt(i));
        ASSERT_NE(tree, nullptr);
        ray = atEnd;
        EXPECT_EQ(tree->intersect(ray), 0) << "interval " << i;
    }
    EXPECT_EQ(hitBeforeTheEnd, 1);

    // A free gives back what the motion tree's generation reported.
    auto* owner = static_cast<DynamicPrimitive<MovingBox>*>(collector().primitiveAt(0));
    const int freed = owner->collapse(nullptr, 0, raycaster());
    EXPECT_GT(freed, 0);
    EXPECT_EQ(owner->expand(nullptr, 0, raycaster()), freed);
}

// Each interval takes the rays between its own sample times, however unevenly they are spaced.
TEST_F(DynamicScene, MovingMeshOnUnevenSampleTimesHitsAsCopied) {
    const SoupMesh start = soup(200, 3, 0.0f);
    const SoupMesh end = soup(200, 3, 0.5f);
    Plugin* mesh = createMesh("uneven", start, &end);
    // Translations only: blending the inverse transforms then inverts the blended transform.
    const TraceTransform tms[3] = {placement(0.0f, 1.0f, 0, 0, 0), placement(0.0f, 1.0f, 0.5, 0, 0),
                                   placement(0.0f, 1.0f, 1.5, 0.25, 0)};
    const double times[3] = {0.0, 0.25, 1.0};
    std::vector<RayRecord> rays = randomRays(400, 17, true);
    // Every fourth ray is moved into the second interval, near its start: 0.6 becomes 0.4. Evenly
    // spaced intervals would put 0.4 in the first one, so choosing by index instead of by sample
    // time would show up as wrong hits.
    for (size_t i = 0; i < rays.size(); i += 4) rays[i].time = 0.25f + 0.25f * rays[i].time;  // [0.25, 0.5)

    compile(mesh, false, tms, times, 3);
    const std::vector<Shot> copied = shoot(rays);
    clear();
    compile(mesh, true, tms, times, 3);
    expectSameHits(copied, shoot(rays));
}

// With 150 faces at the start and 151 at the end, corners cannot be paired. Both modes are
// expected to keep the start mesh and move it by the transforms alone.
TEST_F(DynamicScene, AMeshWhoseFaceCountChangesMovesRigidlyAsCopied) {
    const SoupMesh start = soup(150, 21, 0.0f);
    // The same seed makes the first 150 faces equal to those of start, so only face 150 is new.
    const SoupMesh end = soup(151, 21, 0.0f);  // one face more at the end
    Plugin* mesh = host.createPlugin("GeomStaticMesh", "growing");
    ASSERT_NE(mesh, nullptr);
    host.setParamKeys(mesh, "vertices",
                      {{0.0, ParamItem::vectorList(start.vertices)}, {1.0, ParamItem::vectorList(end.vertices)}});
    host.setParamKeys(mesh, "faces", {{0.0, ParamItem::intList(start.faces)}, {1.0, ParamItem::intList(end.faces)}});
    // Translations only: blending the inverse transforms then inverts the blended transform.
    const TraceTransform tms[2] = {placement(0.5f, 1.0f, 0, 0, 0), placement(0.5f, 1.0f, 1.0, 0.5, 0)};
    const double times[2] = {0.0, 1.0};
    const std::vector<RayRecord> rays = randomRays(400, 5, true);

    compile(mesh, false, tms, times, 2);
    const std::vector<Shot> copied = shoot(rays);
    clear();

    compile(mesh, true, tms, times, 2);
    ASSERT_EQ(collector().primitiveCount(), 1);
    const std::vector<Shot> dynamic = shoot(rays);
    expectSameHits(copied, dynamic);
    for (size_t i = 0; i < rays.size(); ++i) {
        if (!dynamic[i].hit) continue;
        EXPECT_LT(dynamic[i].record.faceIndex, 150) << "ray " << i;  // the start mesh's faces only
        for (int k = 0; k < 3; ++k) {
            // Edges and the record's normal are not covered by expectSameHits, so they are
            // compared here for rays that hit.
            EXPECT_NEAR(copied[i].record.edge1[k], dynamic[i].record.edge1[k], 1e-4f) << "ray " << i;
            EXPECT_NEAR(copied[i].record.normal[k], dynamic[i].record.normal[k], 1e-4f) << "ray " << i;
        }
    }
}
