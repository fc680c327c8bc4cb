// Subdivision patches over whole control meshes: every face built, subdivided to level L
// (2 to 6), optionally given tangents, and emitted vertex by vertex, on a
// quadrilateral-dominant and a triangle-dominant mesh.
//
// Patches come from the thread's scratch (ScratchPatch), as the smoothed faces take them, and
// read their corner rings from the mesh's SharedCornerRings, as the smoothed mesh primitive
// hands them out: the corners of every face are registered once, before the timed passes
// (topology only); each timed pass refines the shared rings from the control positions, then
// builds, subdivides and emits every face.
//
// Counters: emitted vertices per second (items_per_second); heap allocations per emitted
// vertex while emitting (allocs_per_vertex, must be 0) and per patch once the thread's scratch
// is warm (allocs_per_patch, must be 0: the first pass over the mesh, which sizes the
// scratch and the shared rings, is not timed or counted); vs_vector, the VectorPair rate over
// the Vector rate of the same mesh and level; patch_vs_linear, the patch rate over the rate of
// a plain linear refinement of the same faces (midpoints only, the same vertices emitted),
// which shows what the smoothing rules cost on top of making and handing out the grid.
//
// Reference rows (only where the OpenSubdiv development package is installed; absent
// otherwise): the all-triangle and all-quadrilateral grids, jittered as above, refined
// uniformly to level L by that library and taken to the limit with both tangents, against
// our patches with tangents over every face of the same mesh. ours_vs_reference is the
// reference's time for the whole mesh over ours (above 1: ours faster). Triangles use the
// same scheme on both sides; on quadrilaterals the library runs Catmull-Clark, whose vertex
// rule differs from our patches' (Loop's weights on both diagonal triangulations), so those
// rows compare equal work, not equal surfaces. What each side times:
// - the reference: its topology is refined once, before the timed loop; each pass
//   interpolates the control positions level by level to L (each shared point computed once)
//   and takes every point of level L to the limit with its two tangents.
// - ours: the faces' corner registrations are made once, before the timed loop; each pass
//   refines every control vertex's corner ring to L and takes its limit point (once per
//   vertex), then sets up each face's patch (edge flags, edge rings), refines its edges and
//   interior, and emits its whole grid with limit points and tangents. The strips along
//   shared edges are refined in both faces, and each face emits its corner and edge points
//   (on triangles at level 2, 15 points a face where the reference has about 8): at level 2
//   this is most of what ours does beyond the reference.
// The reference's refinement and limit templates compile in this file, with its flags.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#ifdef QUIL_BENCH_OSD
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#endif
#include "geometry/smoothed/SharedCornerRings.h"
#include "geometry/smoothed/tests/PatchFixture.h"

namespace {

using namespace patchtest;
using QUtils::SubdivPatchInterface;

struct Prepared {
    Mesh mesh;
    std::vector<std::unique_ptr<FaceInput>> faces;
};

// 24 x 24 cells, jittered, with the face inputs of every face.
template <class Split>
std::unique_ptr<Prepared>& prepare(std::unique_ptr<Prepared>& slot, Split split) {
    if (!slot) {
        slot.reset(new Prepared);
        slot->mesh = gridMesh(24, 24, split);
        jitter(slot->mesh, 0.2f, 17);
        Mesh moved = slot->mesh;
        jitter(moved, 0.05f, 18);
        slot->mesh.endPositions = moved.positions;
        for (int f = 0; f < static_cast<int>(slot->mesh.faces.size()); ++f)
            slot->faces.emplace_back(new FaceInput(slot->mesh, f, 0));
    }
    return slot;
}

// One cell in eight split into triangles, or seven in eight.
Prepared& prepared(bool quadDominant) {
    static std::unique_ptr<Prepared> meshes[2];
    return *prepare(meshes[quadDominant], [quadDominant](int i, int j) { return ((i * 5 + j * 3) % 8 == 0) == quadDominant; });
}

template <class T>
class Sink : public QUtils::VertexCallback {
public:
    T sum;
    long long count = 0;

    void addVertex(const VectorPair& p, const VectorPair&, const VectorPair&, const Vector&, int) override { add(p); }
    void addVertex(const Vector& p, const Vector&, const Vector&, const Vector&, int) override { add(p); }

private:
    template <class U>
    void add(const U& p) {
        if constexpr (std::is_same<U, T>::value) sum += p;
        ++count;
    }
};

std::map<std::string, double>& rates() {
    static std::map<std::string, double> all;
    return all;
}

std::string key(bool quad, bool tangents, int level) {
    return std::to_string(quad) + std::to_string(tangents) + std::to_string(level);
}

// The corners of every face registered for sharing at one level: topology only, made before
// the timed passes (as the reference refines its topology before its loop).
struct SharedRings {
    QUtils::SharedCornerRings rings;
    std::vector<QUtils::SharedPatchCorners> corners;

    SharedRings(const Prepared& p, int level) : corners(p.faces.size()) {
        int levels[4];
        for (int& l : levels) l = level;
        for (size_t f = 0; f < p.faces.size(); ++f)
            rings.addPatch(p.faces[f]->corners, levels, p.faces[f]->rings, p.faces[f]->boundary, corners[f]);
    }
};

// Refines the shared corner rings from the control positions, then subdivides every face of
// the mesh at one level; counts the allocations of the faces' patches and of their emission.
template <class T>
void meshPass(const Prepared& p, SharedRings& shared, int level, bool tangents, Sink<T>& sink, long long& allocations,
              long long& emitAllocations) {
    const Vector* end = p.mesh.endPositions.data();
    int levels[4];
    for (int& l : levels) l = level;
    const bool pairs = std::is_same<T, VectorPair>::value;
    shared.rings.setPositions(pairs, p.mesh.positions.data(), end, nullptr);
    for (size_t f = 0; f < p.faces.size(); ++f) {
        const FaceInput& input = *p.faces[f];
        const long long before = tAllocations;
        const QUtils::ScratchPatch patch(input.corners == 4, pairs, p.mesh.positions.data(), levels, input.rings,
                                         input.boundary, end, nullptr, &shared.corners[f]);
        patch->subdivide();
        if (tangents) patch->computeTangents();
        const long long emitBefore = tAllocations;
        patch->emitVertices(sink);
        emitAllocations += tAllocations - emitBefore;
        allocations += tAllocations - before;
    }
}

// Runs the timed passes after one untimed pass that warms the thread's scratch and sizes the
// shared rings; returns the seconds taken.
template <class T>
double timedPasses(benchmark::State& state, const Prepared& p, int level, bool tangents, Sink<T>& sink) {
    long long allocations = 0, emitAllocations = 0, built = 0;
    SharedRings shared(p, level);
    Sink<T> warmUp;
    meshPass(p, shared, level, tangents, warmUp, allocations, emitAllocations);
    allocations = emitAllocations = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        meshPass(p, shared, level, tangents, sink, allocations, emitAllocations);
        built += static_cast<long long>(p.faces.size());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(sink.count);
    state.counters["allocs_per_vertex"] = double(emitAllocations) / double(sink.count);
    state.counters["allocs_per_patch"] = double(allocations) / double(built);
    return seconds;
}

template <class T>
void patches(benchmark::State& state, bool quad, bool tangents) {
    const int level = static_cast<int>(state.range(0));
    Prepared& p = prepared(quad);
    Sink<T> sink;
    const double seconds = timedPasses(state, p, level, tangents, sink);
    const double rate = double(sink.count) / seconds;
    const std::string k = key(quad, tangents, level);
    if (std::is_same<T, Vector>::value)
        rates()[k] = rate;
    else if (rates().count(k))
        state.counters["vs_vector"] = rate / rates()[k];
}

void vectorPatches(benchmark::State& state, bool quad, bool tangents) { patches<Vector>(state, quad, tangents); }
void pairPatches(benchmark::State& state, bool quad, bool tangents) { patches<VectorPair>(state, quad, tangents); }

// Linear refinement of one face to level L: the corners' grid filled by midpoints, level by
// level, then emitted like a patch's vertices.
class LinearRefinement {
public:
    explicit LinearRefinement(int level) : n((1 << level) + 1), grid(size_t(n) * size_t(n)) {}

    void run(const Mesh& mesh, const std::vector<int>& face, Sink<Vector>& sink) {
        const bool quad = face.size() == 4;
        at(0, 0) = mesh.positions[face[0]];
        at(n - 1, 0) = mesh.positions[face[1]];
        at(n - 1, n - 1) = mesh.positions[face[2]];
        if (quad) at(0, n - 1) = mesh.positions[face[3]];
        for (int s = (n - 1) / 2; s >= 1; s /= 2)
            for (int r = 0; r < n; r += s)
                for (int c = 0; c <= (quad ? n - 1 : r); c += s) {
                    const bool oddR = (r / s) % 2 != 0, oddC = (c / s) % 2 != 0;
                    if (!oddR && !oddC) continue;
                    const int r0 = oddR ? r - s : r, r1 = oddR ? r + s : r;
                    const int c0 = oddC ? c - s : c, c1 = oddC ? c + s : c;
                    at(r, c) = (at(r0, c0) + at(r1, c1)) * 0.5f;
                }
        const Vector zero;
        int index = 0;
        const float m = float(n - 1);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c <= (quad ? n - 1 : r); ++c)
                sink.addVertex(at(r, c), zero, zero, Vector(0, float(r) / m, float(c) / m), index++);
    }

private:
    Vector& at(int r, int c) { return grid[size_t(r) * size_t(n) + size_t(c)]; }
    int n;
    std::vector<Vector> grid;
};

void linear(benchmark::State& state, bool quad) {
    const int level = static_cast<int>(state.range(0));
    Prepared& p = prepared(quad);
    LinearRefinement refinement(level);
    Sink<Vector> sink;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (const auto& face : p.mesh.faces) refinement.run(p.mesh, face, sink);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(sink.count);
    const std::string k = key(quad, false, level);
    if (rates().count(k)) state.counters["patch_vs_linear"] = rates()[k] / (double(sink.count) / seconds);
}

#ifdef QUIL_BENCH_OSD
// Every cell a quadrilateral, or every cell two triangles: the meshes both sides can take.
Prepared& pureMesh(bool quads) {
    static std::unique_ptr<Prepared> meshes[2];
    return *prepare(meshes[quads], [quads](int, int) { return !quads; });
}

std::map<std::string, double>& referenceSeconds() {
    static std::map<std::string, double> all;
    return all;
}

// Ours: every face's patch with tangents, the seconds per pass kept for the reference row.
void oursOnPure(benchmark::State& state, bool quads) {
    const int level = static_cast<int>(state.range(0));
    Sink<Vector> sink;
    const double seconds = timedPasses(state, pureMesh(quads), level, true, sink);
    if (state.iterations() > 0) referenceSeconds()[key(quads, true, level)] = seconds / double(state.iterations());
}

// The reference's primvar: a position that the refiner weighs and sums.
struct ReferencePoint {
    float p[3];
    void Clear(void* = nullptr) { p[0] = p[1] = p[2] = 0.0f; }
    void AddWithWeight(const ReferencePoint& src, float weight) {
        for (int k = 0; k < 3; ++k) p[k] += weight * src.p[k];
    }
};

void referenceOnPure(benchmark::State& state, bool quads) {
    using namespace OpenSubdiv;
    const int level = static_cast<int>(state.range(0));
    const Mesh& mesh = pureMesh(quads).mesh;
    std::vector<int> counts, indices;
    for (const std::vector<int>& face : mesh.faces) {
        counts.push_back(static_cast<int>(face.size()));
        indices.insert(indices.end(), face.begin(), face.end());
    }
    Far::TopologyDescriptor descriptor;
    descriptor.numVertices = static_cast<int>(mesh.positions.size());
    descriptor.numFaces = static_cast<int>(mesh.faces.size());
    descriptor.numVertsPerFace = counts.data();
    descriptor.vertIndicesPerFace = indices.data();
    Sdc::Options options;
    options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
    typedef Far::TopologyRefinerFactory<Far::TopologyDescriptor> Factory;
    std::unique_ptr<Far::TopologyRefiner> refiner(Factory::Create(
        descriptor, Factory::Options(quads ? Sdc::SCHEME_CATMARK : Sdc::SCHEME_LOOP, options)));
    // The limit is taken from the finest level, which then needs its full topology.
    Far::TopologyRefiner::UniformOptions uniform(level);
    uniform.fullTopologyInLastLevel = true;
    refiner->RefineUniform(uniform);
    const Far::PrimvarRefiner primvars(*refiner);
    std::vector<ReferencePoint> levels(static_cast<size_t>(refiner->GetNumVerticesTotal()));
    for (size_t v = 0; v < mesh.positions.size(); ++v) {
        const Vector& p = mesh.positions[v];
        levels[v].p[0] = p.x;
        levels[v].p[1] = p.y;
        levels[v].p[2] = p.z;
    }
    const int finest = refiner->GetLevel(level).GetNumVertices();
    std::vector<ReferencePoint> limit(static_cast<size_t>(finest)), du(limit.size()), dv(limit.size());
    long long points = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ReferencePoint* src = levels.data();
        for (int l = 1; l <= level; ++l) {
            ReferencePoint* dst = src + refiner->GetLevel(l - 1).GetNumVertices();
            primvars.Interpolate(l, src, dst);
            src = dst;
        }
        ReferencePoint* position = limit.data();
        ReferencePoint* tangentU = du.data();
        ReferencePoint* tangentV = dv.data();
        primvars.Limit(src, position, tangentU, tangentV);
        points += finest;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(limit.data());
    state.SetItemsProcessed(points);
    const std::string k = key(quads, true, level);
    if (referenceSeconds().count(k) && state.iterations() > 0)
        state.counters["ours_vs_reference"] = seconds / double(state.iterations()) / referenceSeconds()[k];
}
#endif

}  // namespace

#define QUIL_PATCH_BENCH(name, quad)                                                                         \
    BENCHMARK_CAPTURE(vectorPatches, name##_vector, quad, false)->DenseRange(2, 6)->Unit(benchmark::kMillisecond);        \
    BENCHMARK_CAPTURE(pairPatches, name##_pair, quad, false)->DenseRange(2, 6)->Unit(benchmark::kMillisecond);            \
    BENCHMARK_CAPTURE(vectorPatches, name##_vector_tangents, quad, true)->DenseRange(2, 6)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(pairPatches, name##_pair_tangents, quad, true)->DenseRange(2, 6)->Unit(benchmark::kMillisecond);     \
    BENCHMARK_CAPTURE(linear, name##_linear, quad)->DenseRange(2, 6)->Unit(benchmark::kMillisecond);

QUIL_PATCH_BENCH(quads, true)
QUIL_PATCH_BENCH(triangles, false)

#ifdef QUIL_BENCH_OSD
BENCHMARK_CAPTURE(oursOnPure, all_triangles_ours, false)->DenseRange(2, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(referenceOnPure, all_triangles_reference, false)->DenseRange(2, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oursOnPure, all_quads_ours, true)->DenseRange(2, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(referenceOnPure, all_quads_reference, true)->DenseRange(2, 5)->Unit(benchmark::kMillisecond);
#endif
