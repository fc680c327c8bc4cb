// The first rays of four render threads at each kind of on-demand geometry, built fresh: they
// meet while the geometry's boxes are first asked for and its primitives first generated, and
// find what one thread finds alone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "geometry/simple/tests/GeometryScene.h"
#include "qutils/DynamicPrimitive.h"

namespace {

using namespace simpletest;

constexpr int kThreads = 4;

// Every library a kind below needs, and the displacement fixtures.
class Scene : public GeometryScene {
public:
    Scene()
        : GeometryScene({"GeomStaticMesh", "GeomStaticDisplacedMesh", "GeomStaticSmoothedMesh", "GeomStaticNurbs",
                         "GeomHair", "GeomParticleInstance", "GeomBox"}) {
        EXPECT_NE(host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_DisplacementFixtures.so"), nullptr);
        renderer().setThreadCount(kThreads);
        renderer().frame.cameraPos = TracePoint(0.5, 0.5, 100.0);
    }
    void set(Plugin* plugin, const char* name, const ParamItem& value) {
        EXPECT_EQ(host.setParam(plugin, name, value), 1) << name;
    }
    // An n x n grid of quads (two triangles each) over the unit square in z = 0, with map channel
    // 1 equal to the positions.
    Plugin* grid(int n) {
        std::vector<Vector> corners;
        std::vector<int> faces;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) corners.push_back(Vector(float(i) / float(n), float(j) / float(n), 0.0f));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
                faces.insert(faces.end(), {a, b, c, a, c, d});
            }
        Plugin* mesh = create("GeomStaticMesh");
        set(mesh, "vertices", ParamItem::vectorList(corners));
        set(mesh, "faces", ParamItem::intList(faces));
        set(mesh, "map_channels", ParamItem::list({ParamItem::list(
                                      {ParamItem::fromInt(1), ParamItem::vectorList(corners), ParamItem::intList(faces)})}));
        return mesh;
    }
};

// What a ray found, compared bit for bit.
struct Found {
    int hit = 0;
    double distance = 0.0;
    int faceIndex = -1;
    int particle = -1;
    float bary[3] = {0, 0, 0};
    bool operator==(const Found& o) const {
        return hit == o.hit && distance == o.distance && faceIndex == o.faceIndex && particle == o.particle &&
               std::memcmp(bary, o.bary, sizeof bary) == 0;
    }
};

Found traceOne(Scene& scene, RayRecord ray, int thread) {
    ray.threadIndex = thread;
    IntersectionData record;
    Found f;
    f.hit = scene.trace(ray, record);
    if (!f.hit) return f;
    f.distance = ray.hitDistance;
    f.faceIndex = record.faceIndex;
    f.particle = record.particleIndex[0];
    for (int k = 0; k < 3; ++k) f.bary[k] = record.bary[k];
    return f;
}

// Runs body(t) on threads t = 0 .. threads - 1 that start together.
template <class Body>
void onThreadsAtOnce(int threads, Body body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            body(t);
        });
    for (std::thread& w : workers) w.join();
}

// The rays traced by `threads` threads that start together, thread t taking rays t, t +
// threads, ...; what each ray found, in ray order.
std::vector<Found> traceOnThreads(Scene& scene, const std::vector<RayRecord>& rays, int threads) {
    std::vector<Found> found(rays.size());
    onThreadsAtOnce(threads, [&](int t) {
        for (size_t i = size_t(t); i < rays.size(); i += size_t(threads)) found[i] = traceOne(scene, rays[i], t);
    });
    return found;
}

RayRecord ray(const TracePoint& origin, const Vector& dir, float time) {
    RayRecord r;
    r.origin = origin;
    r.dir = dir;
    r.time = time;
    return r;
}

// n x n rays along dir from the points corner + u * across + v * along, u and v in [0, 1].
std::vector<RayRecord> rayGrid(const TracePoint& corner, const Vector& across, const Vector& along,
                               const Vector& dir, int n, float time = 0.0f) {
    std::vector<RayRecord> rays;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double u = (i + 0.37) / n, v = (j + 0.61) / n;
            rays.push_back(ray(corner + TracePoint(across) * u + TracePoint(along) * v, dir, time));
        }
    return rays;
}

// Straight down onto the unit square.
std::vector<RayRecord> raysDown(float time = 0.0f) {
    return rayGrid(TracePoint(0, 0, 5), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, -1), 20, time);
}

// A 141 x 141 grid of particles over the unit square, disks apart (the first of a list is never
// drawn); rays down onto every fiftieth.
constexpr int kParticleRows = 141;
Plugin* particles(Scene& scene) {
    Plugin* ps = scene.create("GeomParticleSystem");
    std::vector<Vector> positions;
    std::vector<int> ids;
    for (int k = 0; k < kParticleRows * kParticleRows; ++k) {
        positions.push_back(Vector(float(k % kParticleRows) / kParticleRows, float(k / kParticleRows) / kParticleRows, 0));
        ids.push_back(k);
    }
    scene.set(ps, "render_type", ParamItem::fromInt(6));  // points
    scene.set(ps, "positions", ParamItem::vectorList(positions));
    scene.set(ps, "ids", ParamItem::intList(ids));
    scene.set(ps, "point_size", ParamItem::fromFloat(0.05f));
    return ps;
}
std::vector<RayRecord> raysAtParticles(float time) {
    std::vector<RayRecord> rays;
    for (int k = 1; k < kParticleRows * kParticleRows; k += 50)
        rays.push_back(ray(TracePoint(double(float(k % kParticleRows) / kParticleRows),
                                      double(float(k / kParticleRows) / kParticleRows), 5.0),
                           Vector(0, 0, -1), time));
    return rays;
}

struct Kind {
    const char* name;
    int samples;  // motion samples of the node
    // Makes the geometry's plug-ins and returns the source the node is made of.
    std::function<Plugin*(Scene&)> make;
    std::function<std::vector<RayRecord>()> rays;
};

Plugin* displaced(Scene& scene, bool twoD) {
    Plugin* value = scene.create("TexDispConstFloat");
    scene.set(value, "value", ParamItem::fromFloat(0.5f));
    Plugin* d = scene.create("GeomDisplacedMesh");
    scene.set(d, "mesh", ParamItem::fromPlugin(scene.grid(4)));
    scene.set(d, "displacement_tex_float", ParamItem::fromPlugin(value));
    scene.set(d, "use_globals", ParamItem::fromBool(false));
    scene.set(d, "view_dep", ParamItem::fromInt(0));
    scene.set(d, "edge_length", ParamItem::fromFloat(0.05f));
    scene.set(d, "displacement_amount", ParamItem::fromFloat(0.8f));
    scene.set(d, "map_channel", ParamItem::fromInt(1));
    scene.set(d, "displace_2d", ParamItem::fromBool(twoD));
    if (twoD) scene.set(d, "resolution", ParamItem::fromInt(17));
    return d;
}

Plugin* smoothed(Scene& scene) {
    Plugin* s = scene.create("GeomStaticSmoothedMesh");
    Plugin* mesh = scene.grid(3);
    scene.set(s, "mesh", ParamItem::fromPlugin(mesh));
    scene.set(s, "use_globals", ParamItem::fromBool(false));
    scene.set(s, "view_dep", ParamItem::fromInt(0));
    scene.set(s, "edge_length", ParamItem::fromFloat(0.05f));
    return s;
}

// The bicubic patch (u, v, u v) over the unit square.
Plugin* nurbs(Scene& scene, bool generateStatic) {
    Plugin* surface = scene.create("GeomStaticNURBS");
    std::vector<ParamItem> rows, weights;
    for (int i = 0; i < 4; ++i) {
        std::vector<Vector> row;
        for (int j = 0; j < 4; ++j) row.push_back(Vector(i / 3.0f, j / 3.0f, i * j / 9.0f));
        rows.push_back(ParamItem::vectorList(row));
        weights.push_back(ParamItem::floatList(std::vector<float>(4, 1.0f)));
    }
    scene.set(surface, "cvs", ParamItem::list(rows));
    scene.set(surface, "weights", ParamItem::list(weights));
    scene.set(surface, "generateStatic", ParamItem::fromBool(generateStatic));
    return surface;
}

Plugin* fur(Scene& scene) {
    Plugin* hair = scene.create("GeomHair");
    scene.set(hair, "mesh", ParamItem::fromPlugin(scene.grid(2)));
    scene.set(hair, "perFace", ParamItem::fromInt(200));
    scene.set(hair, "length_base", ParamItem::fromFloat(1.0f));
    return hair;
}

Plugin* box(Scene& scene) {
    Plugin* b = scene.create("GeomBox");
    for (const char* side : {"size_x", "size_y", "size_z"}) scene.set(b, side, ParamItem::fromFloat(1.0f));
    return b;
}

Plugin* dynamicMesh(Scene& scene) {
    Plugin* mesh = scene.grid(8);
    scene.set(mesh, "dynamic_geometry", ParamItem::fromBool(true));
    return mesh;
}

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"displaced 3D", 1, [](Scene& s) { return displaced(s, false); }, [] { return raysDown(); }},
        {"displaced 2D", 1, [](Scene& s) { return displaced(s, true); }, [] { return raysDown(); }},
        {"moving displaced 3D", 3, [](Scene& s) { return displaced(s, false); }, [] { return raysDown(0.3f); }},
        {"smoothed", 1, smoothed, [] { return raysDown(); }},
        {"moving smoothed", 3, smoothed, [] { return raysDown(0.3f); }},
        {"NURBS on demand", 1, [](Scene& s) { return nurbs(s, false); }, [] { return raysDown(); }},
        {"NURBS at compile time", 1, [](Scene& s) { return nurbs(s, true); }, [] { return raysDown(); }},
        {"moving NURBS on demand", 3, [](Scene& s) { return nurbs(s, false); }, [] { return raysDown(0.3f); }},
        {"fur", 1, fur,
         [] { return rayGrid(TracePoint(0, -1, 0), Vector(1, 0, 0), Vector(0, 0, 1), Vector(0, 1, 0), 20); }},
        {"moving fur", 3, fur,
         [] { return rayGrid(TracePoint(0, -1, 0), Vector(1, 0, 0), Vector(0, 0, 1), Vector(0, 1, 0), 20, 0.3f); }},
        {"particles", 1, particles, [] { return raysAtParticles(0.0f); }},
        {"moving particles", 3, particles, [] { return raysAtParticles(0.3f); }},
        {"box", 1, box,
         [] { return rayGrid(TracePoint(-0.5, -0.5, 5), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, -1), 20); }},
        {"mesh instances", 1, dynamicMesh, [] { return raysDown(); }},
        {"moving mesh instances", 3, dynamicMesh, [] { return raysDown(0.3f); }},
    };
    return all;
}

// What the rays find in a fresh scene of the kind, on that many threads.
std::vector<Found> traceFresh(const Kind& kind, int threads) {
    Scene scene;
    Plugin* source = kind.make(scene);
    scene.begin();
    EXPECT_NE(scene.node(source, std::vector<TraceTransform>(size_t(kind.samples), TraceTransform(1))), nullptr);
    return traceOnThreads(scene, kind.rays(), threads);
}

// The registered primitives' boxes as four threads first ask for them at once, and as one
// thread asks; Box is the kind's box type.
template <class Box>
void expectSameBoxesOnThreads(const Kind& kind) {
    Scene scene;
    Plugin* source = kind.make(scene);
    scene.begin();
    ASSERT_NE(scene.node(source, std::vector<TraceTransform>(size_t(kind.samples), TraceTransform(1))), nullptr);
    const int count = scene.collector().primitiveCount();
    ASSERT_GT(count, 0);
    std::vector<std::vector<Box>> boxes(kThreads, std::vector<Box>(size_t(count)));
    onThreadsAtOnce(kThreads, [&](int t) {
        for (int i = 0; i < count; ++i)
            boxes[size_t(t)][size_t(i)] = static_cast<DynamicPrimitive<Box>*>(scene.collector().primitiveAt(i))->bbox();
    });
    for (int i = 0; i < count; ++i) {
        const Box alone = static_cast<DynamicPrimitive<Box>*>(scene.collector().primitiveAt(i))->bbox();
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(std::memcmp(&boxes[size_t(t)][size_t(i)], &alone, sizeof alone), 0) << "thread " << t;
    }
}

TEST(FirstRaysThreads, FourThreadsAtFreshGeometryFindWhatOneThreadFinds) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const std::vector<Found> alone = traceFresh(kind, 1);
        int hits = 0;
        for (const Found& f : alone) hits += f.hit;
        EXPECT_GT(hits, 0);
        const std::vector<Found> together = traceFresh(kind, kThreads);
        int differing = 0;
        for (size_t i = 0; i < alone.size(); ++i) differing += !(alone[i] == together[i]);
        EXPECT_EQ(differing, 0) << "of " << alone.size() << " rays";
    }
}

}  // namespace

namespace {

// A renderer may ask for a particle system's boxes on any thread: asked first by four at once,
// they are the boxes one thread gets.
TEST(FirstRaysThreads, ParticleBoxesFirstAskedOnFourThreadsAreOneThreads) {
    expectSameBoxesOnThreads<StaticBox>({"particles", 1, particles, nullptr});
    expectSameBoxesOnThreads<MovingBox>({"moving particles", 3, particles, nullptr});
}

}  // namespace
