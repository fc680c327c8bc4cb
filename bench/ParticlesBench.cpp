// Particle systems: the time to expand a million particles into leaves, the bounds pass and the
// create pass apart, for points and for multipoints with four copies per particle (counter
// multi_over_points: how many times longer the multipoint pass takes); mesh-instancing triangles
// emitted per second; heap allocations per leaf test after expansion (must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "geometry/simple/particles/plugin/GeomParticleSystem.h"
#include "geometry/simple/particles/plugin/ParticleDynamicInstance.h"
#include "qutils/SceneHost.h"

using namespace QUtils;

namespace {

constexpr int kParticles = 1000000;

// Takes leaves without keeping them: the expansion itself is what is measured.
class NullRaycaster : public OnDemandRaycaster {
public:
    // Both overloads drop the pointers they are given, so the leaves stay with the top primitive
    // that made them and must be released through its freeChildren.
    void addPrimitive(int, DynamicPrimitive<StaticBox>*, GenericPrimitive*, int) override {}
    void addPrimitive(int, DynamicPrimitive<MovingBox>*, GenericPrimitive*, int) override {}
    void releasePrimitive(int, GenericPrimitive*) override {}
};

double secondsOf(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The seed is fixed, so calls with the same n and size return the same points and separate scenes
// hold identical positions. Coordinates lie in [-size, size).
std::vector<Vector> randomPoints(int n, float size) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-size, size);
    std::vector<Vector> points(static_cast<size_t>(n));
    for (Vector& p : points) p = Vector(unit(rng), unit(rng), unit(rng));
    return points;
}

// Owns the host and the particle plugin for one benchmark. The constructor only loads libraries
// and sets parameters; begin() is a separate step so that a benchmark can add its own parameters
// first. The destructor ends the frame and then the render, so begin() must have run before a
// scene is destroyed.
struct ParticleBenchScene {
    SceneHost host;
    Plugin* ps = nullptr;
    NullRaycaster raycaster;

    ParticleBenchScene(int renderType, int multiCount, int particles) {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomParticleInstance.so");
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so");
        ps = host.createPlugin("GeomParticleSystem");
        host.setParam(ps, "render_type", ParamItem::fromInt(renderType));
        host.setParam(ps, "multi_count", ParamItem::fromInt(multiCount));
        host.setParam(ps, "multi_radius", ParamItem::fromFloat(0.1f));
        host.setParam(ps, "positions", ParamItem::vectorList(randomPoints(particles, 10.0f)));
        std::vector<int> ids(static_cast<size_t>(particles));
        // Ids run from 0 to particles - 1, so no two particles share one.
        for (int i = 0; i < particles; ++i) ids[size_t(i)] = i;
        host.setParam(ps, "ids", ParamItem::intList(std::move(ids)));  // without ids no leaves
        host.getRenderer().frame.cameraPos = TracePoint(0, 0, 100);
    }
    void begin() {
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~ParticleBenchScene() {
        host.frameEnd();
        host.renderEnd();
    }
    // The downcast holds because the constructor created ps as a "GeomParticleSystem".
    GeomParticleSystem* plugin() { return static_cast<GeomParticleSystem*>(ps); }
};

// Seconds of the bounds pass and of the create pass of a fresh top primitive.
void expandOnce(ParticleDynamicInstance& node, NullRaycaster& raycaster, double& boundsSeconds,
                double& createSeconds) {
    ParticleTopPrimitive<StaticDisk> top(&node, 0);
    auto start = std::chrono::steady_clock::now();
    // Keeps the otherwise unused box alive, so the compiler cannot drop the bounds pass being
    // timed.
    benchmark::DoNotOptimize(top.bbox());
    boundsSeconds += secondsOf(start);
    start = std::chrono::steady_clock::now();
    // The clock was restarted just above, so this interval holds the create pass alone. Freeing
    // the leaves comes after the last reading and is in neither sum.
    top.generateChildren(&raycaster, 0);
    createSeconds += secondsOf(start);
    top.freeChildren(&raycaster, 0);
}

void BM_ExpandMillionParticles(benchmark::State& state) {
    // Both scenes draw the same positions and differ in render type and copies per particle, 1
    // against 4. They are declared before the nodes that use their plugins, so they are destroyed
    // after them.
    ParticleBenchScene points(6, 1, kParticles + 1), multi(3, 4, kParticles + 1);
    points.begin();
    multi.begin();
    const TraceTransform identity(1);
    const double time = 0.0;
    ParticleDynamicInstance pointNode(points.plugin(), nullptr, nullptr, 0, nullptr, nullptr, identity, 0, nullptr, 1);
    ParticleDynamicInstance multiNode(multi.plugin(), nullptr, nullptr, 0, nullptr, nullptr, identity, 0, nullptr, 1);
    // The qualified name calls the BaseInstance version directly, without virtual dispatch, so an
    // override in the derived class would not run here.
    pointNode.BaseInstance::compileGeometry(&points.host.getRenderer(), &identity, &time, 1);
    multiNode.BaseInstance::compileGeometry(&multi.host.getRenderer(), &identity, &time, 1);
    double pointBounds = 0, pointCreate = 0, multiBounds = 0, multiCreate = 0;
    for (auto _ : state) {
        expandOnce(pointNode, points.raycaster, pointBounds, pointCreate);
        expandOnce(multiNode, multi.raycaster, multiBounds, multiCreate);
    }
    // The four sums cover all iterations, so each is divided by their number. The ratio below
    // needs no division, as n cancels: 1.5 s against 0.5 s gives 3 whatever n is.
    const double n = double(state.iterations());
    state.counters["points_bounds_s"] = pointBounds / n;
    state.counters["points_create_s"] = pointCreate / n;
    state.counters["multipoints4_bounds_s"] = multiBounds / n;
    state.counters["multipoints4_create_s"] = multiCreate / n;
    state.counters["multi_over_points"] = (multiBounds + multiCreate) / (pointBounds + pointCreate);
    // The nodes are cleared while both scenes are still inside their frame, which ends only in the
    // destructors.
    pointNode.clearGeometry(nullptr);
    multiNode.clearGeometry(nullptr);
}
BENCHMARK(BM_ExpandMillionParticles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LeafTestsAfterExpansion(benchmark::State& state) {
    ParticleBenchScene points(6, 1, 4097);
    // Must come before begin(), which starts the render and the frame.
    points.host.setParam(points.ps, "point_size", ParamItem::fromFloat(50));
    points.begin();
    const TraceTransform identity(1);
    const double time = 0.0;
    ParticleDynamicInstance node(points.plugin(), nullptr, nullptr, 0, nullptr, nullptr, identity, 0, nullptr, 1);
    node.BaseInstance::compileGeometry(&points.host.getRenderer(), &identity, &time, 1);
    ParticleTopPrimitive<StaticDisk> top(&node, 0);
    top.generateChildren(&points.raycaster, 0);
    std::vector<RayRecord> rays(64);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(-10.0f, 10.0f);
    for (RayRecord& r : rays) {
        // Parallel rays start at z = 100, above the particles' cube of -10 to 10, and go straight
        // down over its whole square.
        r.origin = TracePoint(unit(rng), unit(rng), 100.0);
        r.dir = Vector(0, 0, -1);
    }
    long long tests = 0, hits = 0, allocations = 0;
    for (auto _ : state) {
        const long long before = tAllocations;
        for (auto* n = top.getLeaves().head; n; n = n->next)
            for (RayRecord& r : rays) {
                // Reset for each test, so that a hit on one leaf cannot shorten the ray for the
                // next.
                r.hitDistance = 1e18;
                hits += n->object.intersect(r);
            }
        allocations += tAllocations - before;
        // Each pass tests every leaf against all 64 rays, so 1,000 leaves would add 64,000 tests.
        tests += top.leafCount() * int(rays.size());
    }
    // Using the hit count keeps the intersect calls from being optimised away.
    benchmark::DoNotOptimize(hits);
    state.counters["allocations_per_test"] = double(allocations) / double(tests);
    state.SetItemsProcessed(tests);
    // The leaves go first, while the node that top was built on still has its geometry.
    top.freeChildren(&points.raycaster, 0);
    node.clearGeometry(nullptr);
}
BENCHMARK(BM_LeafTestsAfterExpansion);

void BM_MeshInstancingTriangles(benchmark::State& state) {
    ParticleBenchScene spheres(7, 1, 10001);
    Plugin* mesh = spheres.host.createPlugin("GeomStaticMesh");
    std::vector<Vector> corners;
    std::vector<int> faces;
    for (int i = 0; i < 20; ++i) {  // a fan of 20 triangles
        corners.push_back(Vector(float(i), 0, 0));
        corners.push_back(Vector(float(i), 1, 0));
        corners.push_back(Vector(float(i) + 1, 0, 1));
        // Triangles share no corners: triangle 2 uses indices 6, 7 and 8, the three points pushed
        // just above in the same turn.
        faces.insert(faces.end(), {3 * i, 3 * i + 1, 3 * i + 2});
    }
    spheres.host.setParam(mesh, "vertices", ParamItem::vectorList(corners));
    spheres.host.setParam(mesh, "faces", ParamItem::intList(faces));
    spheres.host.setParam(spheres.ps, "mesh", ParamItem::fromPlugin(mesh));
    spheres.begin();
    auto* geom = static_cast<StaticGeomSourceInterface*>(PluginBase::getInterface(spheres.ps, InterfaceIDs::StaticGeomSource));
    StandInRenderer& renderer = spheres.host.getRenderer();
    const TraceTransform identity(1);
    const double time = 0.0;
    long long triangles = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        // Each iteration compiles a new instance, and only compileGeometry is inside the timed
        // interval. The instance goes back to the geom that made it through deleteInstance.
        QuilStaticGeometry* node = geom->newInstance(nullptr, nullptr, 0, nullptr, nullptr, identity, 0, nullptr, 1);
        const auto start = std::chrono::steady_clock::now();
        node->compileGeometry(&renderer, &identity, &time, 1);
        seconds += secondsOf(start);
        triangles += static_cast<long long>(renderer.collector.getTriangles().size());
        node->clearGeometry(&renderer);
        geom->deleteInstance(node);
        // Empties the collector after its size has been read, so the next iteration counts only
        // its own triangles.
        renderer.collector.reset();
    }
    // Divides by the compile time alone, while the benchmark's own time column also includes
    // creating, clearing and deleting the instances.
    state.counters["triangles_per_s"] = double(triangles) / seconds;
}
BENCHMARK(BM_MeshInstancingTriangles)->Unit(benchmark::kMillisecond);

}  // namespace
