// Subdivision patches over whole control meshes: every face built, subdivided to level L
// (3 to 6), optionally given tangents, and emitted vertex by vertex, on a
// quadrilateral-dominant and a triangle-dominant mesh.
//
// Counters: emitted vertices per second (items_per_second); heap allocations per emitted
// vertex while emitting (allocs_per_vertex, must be 0) and per patch (allocs_per_patch: ring
// storage and grids, made once per patch); vs_vector, the VectorPair rate over the Vector
// rate of the same mesh and level; patch_vs_linear, the patch rate over the rate of a plain
// linear refinement of the same faces (midpoints only, the same vertices emitted), which
// shows what the smoothing rules cost on top of making and handing out the grid.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "geometry/smoothed/tests/PatchFixture.h"

namespace {

using namespace patchtest;
using QUtils::SubdivPatchInterface;

struct Prepared {
    Mesh mesh;
    std::vector<std::unique_ptr<FaceInput>> faces;
};

// 24 x 24 cells: one cell in eight split into triangles, or seven in eight.
Prepared& prepared(bool quadDominant) {
    static std::unique_ptr<Prepared> meshes[2];
    std::unique_ptr<Prepared>& slot = meshes[quadDominant];
    if (!slot) {
        slot.reset(new Prepared);
        slot->mesh = gridMesh(24, 24, [quadDominant](int i, int j) { return ((i * 5 + j * 3) % 8 == 0) == quadDominant; });
        jitter(slot->mesh, 0.2f, 17);
        Mesh moved = slot->mesh;
        jitter(moved, 0.05f, 18);
        slot->mesh.endPositions = moved.positions;
        for (int f = 0; f < static_cast<int>(slot->mesh.faces.size()); ++f)
            slot->faces.emplace_back(new FaceInput(slot->mesh, f, 0));
    }
    return *slot;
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

template <class T>
SubdivPatchInterface* newPatch(const Prepared& p, const FaceInput& input, int level) {
    const Vector* end = p.mesh.endPositions.data();
    int levels[4];
    for (int& l : levels) l = level;
    if (input.corners == 4)
        return new QUtils::QuadSubdivPatch<T>(p.mesh.positions.data(), levels, input.rings, input.boundary, end, nullptr);
    return new QUtils::TriSubdivPatch<T>(p.mesh.positions.data(), levels, input.rings, input.boundary, end, nullptr);
}

template <class T>
void patches(benchmark::State& state, bool quad, bool tangents) {
    const int level = static_cast<int>(state.range(0));
    Prepared& p = prepared(quad);
    Sink<T> sink;
    long long allocations = 0, emitAllocations = 0, built = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const auto& input : p.faces) {
            const long long before = tAllocations;
            std::unique_ptr<SubdivPatchInterface> patch(newPatch<T>(p, *input, level));
            patch->subdivide();
            if (tangents) patch->computeTangents();
            const long long emitBefore = tAllocations;
            patch->emitVertices(sink);
            emitAllocations += tAllocations - emitBefore;
            allocations += tAllocations - before;
            ++built;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(sink.count);
    state.counters["allocs_per_vertex"] = double(emitAllocations) / double(sink.count);
    state.counters["allocs_per_patch"] = double(allocations) / double(built);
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

}  // namespace

#define QUIL_PATCH_BENCH(name, quad)                                                                         \
    BENCHMARK_CAPTURE(vectorPatches, name##_vector, quad, false)->DenseRange(3, 6)->Unit(benchmark::kMillisecond);        \
    BENCHMARK_CAPTURE(pairPatches, name##_pair, quad, false)->DenseRange(3, 6)->Unit(benchmark::kMillisecond);            \
    BENCHMARK_CAPTURE(vectorPatches, name##_vector_tangents, quad, true)->DenseRange(3, 6)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(pairPatches, name##_pair_tangents, quad, true)->DenseRange(3, 6)->Unit(benchmark::kMillisecond);     \
    BENCHMARK_CAPTURE(linear, name##_linear, quad)->DenseRange(3, 6)->Unit(benchmark::kMillisecond);

QUIL_PATCH_BENCH(quads, true)
QUIL_PATCH_BENCH(triangles, false)
