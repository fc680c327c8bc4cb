// Geometry on render threads: on-demand expansion of single displaced faces, rays through the
// stand-in core's collector into displaced geometry, and rays through the ray server's tree
// over hair.
#include <memory>
#include <vector>

#include "DisplacedBenchScene.h"
#include "HairBenchScene.h"
#include "ScalingPaths.h"
#include "geometry/displaced/DisplacedMeshPrimitive.h"

namespace scaling {

namespace {

using displacedbench::DisplacedScene;
using namespace QUtils;

// Expands what a face registers at once, all the way down, as a tree that a ray reaches
// everywhere would; keeps nothing else (no tree), so that a call measures the geometry's own
// expansion and freeing.
class ExpandingRaycaster : public DynamicRaycaster {
public:
    ExpandingRaycaster() { expanded.reserve(4096); }
    void addPrimitive(int thread, DynamicPrimitive<StaticBox>* child, GenericPrimitive*, int) override {
        expandChild(thread, child);
    }
    void addPrimitive(int thread, DynamicPrimitive<MovingBox>* child, GenericPrimitive*, int) override {
        expandChild(thread, child);
    }
    // Collapses every child expanded, the last expanded first (children before their parents).
    void collapseAll(int thread) {
        for (auto it = expanded.rbegin(); it != expanded.rend(); ++it) (*it)->collapse(nullptr, thread, this);
        expanded.clear();
    }

private:
    void expandChild(int thread, GeometryGenerator* child) {
        if (!child->isGenerator()) return;
        expanded.push_back(child);
        child->expand(nullptr, thread, this);
    }
    std::vector<GeometryGenerator*> expanded;
};

// A 16 x 16 grid mesh with edges of 0.004: a face of 0.0625 by 0.0625 expands into four grids
// of 256 micro-triangles. Thread t expands and frees a face of its own.
class DisplacedExpansion : public Path {
public:
    explicit DisplacedExpansion(int threads)
        : scene(16, false, 1, threads, 0.004f), lanes(size_t(threads)) {
        StaticDisplacedMeshPrimitive* primitive = scene.instance->staticPrimitive;
        primitive->generateChildren(&faces, 0);
        for (int t = 0; t < threads; ++t) lanes[size_t(t)].value.face = &primitive->children[(t * 37) % primitive->childCount];
    }
    ~DisplacedExpansion() override { scene.instance->staticPrimitive->freeChildren(&faces, 0); }

    void call(int thread) override {
        Expander& e = lanes[size_t(thread)].value;
        e.raycaster.addPrimitive(thread, e.face, nullptr, 0);
        e.raycaster.collapseAll(thread);
    }

private:
    struct Expander {
        ExpandingRaycaster raycaster;
        StaticDisplacedTriangle* face = nullptr;
    };
    DisplacedScene scene;
    DynamicRaycaster faces;  // keeps nothing: the faces stay the primitive's
    std::vector<Lane<Expander>> lanes;
};

// Rays straight down onto an 8 x 8 displaced grid, traced by the collector's traceDynamic
// after every face they reach has been expanded (some microseconds a ray).
class DisplacedRays : public Path {
public:
    explicit DisplacedRays(int threads) : scene(8, false, 1, threads), rays(scene.raysDown(1024, false)), lanes(size_t(threads)) {
        for (RayRecord ray : rays) scene.host.getRenderer().collector.traceDynamic(ray);
        for (int t = 0; t < threads; ++t) lanes[size_t(t)].value = size_t(t) * 131;
    }

    void call(int thread) override {
        size_t& next = lanes[size_t(thread)].value;
        RayRecord ray = rays[next++ % rays.size()];
        ray.threadIndex = thread;
        scene.host.getRenderer().collector.traceDynamic(ray);
    }

private:
    DisplacedScene scene;
    std::vector<RayRecord> rays;
    std::vector<Lane<size_t>> lanes;
};

// The hair benchmark's 100,000 strands, every strand its rays reach expanded, traced ray by
// ray.
class HairRays : public Path {
public:
    explicit HairRays(int threads) : hair(threads), lanes(static_cast<size_t>(threads)) {
        for (int t = 0; t < threads; ++t) lanes[size_t(t)].value = size_t(t) * 4099;
    }
    void call(int thread) override {
        size_t& next = lanes[size_t(thread)].value;
        RayRecord ray = hair.rays[next++ % hair.rays.size()];
        hair.tree.intersect(thread, ray);
    }

private:
    hairbench::TracedHair hair;
    std::vector<Lane<size_t>> lanes;
};

}  // namespace

std::unique_ptr<Path> hairRaysPath(int threads) { return std::make_unique<HairRays>(threads); }
std::unique_ptr<Path> displacedExpansionPath(int threads) { return std::make_unique<DisplacedExpansion>(threads); }
std::unique_ptr<Path> displacedRaysPath(int threads) { return std::make_unique<DisplacedRays>(threads); }

}  // namespace scaling
