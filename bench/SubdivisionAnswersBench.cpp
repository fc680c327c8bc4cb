// Answer check of the subdivision patches, for speed work that must not change a single bit:
// per mesh, point type, levels and corner-ring source, a hash of everything every face's
// patch emits (vertices with their limit points, tangents, parametric coordinates and
// indices, then triangles with their points, tangents and coordinates).
//
//   bench_subdivision_answers            prints one line per case
//   bench_subdivision_answers FILE       compares with FILE (lines printed before a change);
//                                        exit 1 on any difference
//
// Meshes: the benchmark's quadrilateral- and triangle-dominant grids, the all-triangle and
// all-quadrilateral grids of its reference rows, and a small mixed mesh with a boundary,
// rough corners and a fan of valence 18. Levels: every face at 0 .. 5, and per-edge levels
// that differ from edge to edge (each mesh edge one level, the same in both its faces).
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/AnswerLines.h"
#include "geometry/smoothed/SharedCornerRings.h"
#include "geometry/smoothed/tests/PatchFixture.h"

namespace {

using namespace patchtest;

struct Hash {
    uint64_t value = 1469598103934665603ull;
    void add(const void* data, size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 1099511628211ull;
    }
    void add(const Vector& v) {
        const float xyz[3] = {v.x, v.y, v.z};
        add(xyz, sizeof(xyz));
    }
    void add(const VectorPair& p) {
        add(p.first);
        add(p.second);
    }
    void add(int i) { add(&i, sizeof(i)); }
};

// Hashes every argument of the calls of the point type T.
template <class T>
class HashingCallback : public QUtils::VertexCallback, public QUtils::TriangleCallback {
public:
    Hash hash;
    long long vertices = 0;
    bool otherFormCalled = false;

    void addVertex(const VectorPair& p, const VectorPair& u, const VectorPair& v, const Vector& uvw, int index) override {
        vertex(p, u, v, uvw, index);
    }
    void addVertex(const Vector& p, const Vector& u, const Vector& v, const Vector& uvw, int index) override {
        vertex(p, u, v, uvw, index);
    }
    void addTriangle(const VectorPair* p, const VectorPair* u, const VectorPair* v, const Vector* uvw, int index) override {
        triangle(p, u, v, uvw, index);
    }
    void addTriangle(const Vector* p, const Vector* u, const Vector* v, const Vector* uvw, int index) override {
        triangle(p, u, v, uvw, index);
    }

private:
    template <class U>
    void vertex(const U& p, const U& u, const U& v, const Vector& uvw, int index) {
        if constexpr (!std::is_same<U, T>::value) {
            otherFormCalled = true;
        } else {
            hash.add(p);
            hash.add(u);
            hash.add(v);
            hash.add(uvw);
            hash.add(index);
            ++vertices;
        }
    }
    template <class U>
    void triangle(const U* p, const U* u, const U* v, const Vector* uvw, int index) {
        if constexpr (!std::is_same<U, T>::value) {
            otherFormCalled = true;
        } else {
            for (int k = 0; k < 3; ++k) {
                hash.add(p[k]);
                hash.add(u[k]);
                hash.add(v[k]);
                hash.add(uvw[k]);
            }
            hash.add(index);
        }
    }
};

struct NamedMesh {
    std::string name;
    Mesh mesh;
    std::unique_ptr<QUtils::VertexSmoothBits> rough;  // null: every vertex smooth
};

// The benchmark's meshes: 24 x 24 cells, jittered, moved a little at the interval's end.
template <class Split>
Mesh benchmarkGrid(Split split) {
    Mesh mesh = gridMesh(24, 24, split);
    jitter(mesh, 0.2f, 17);
    Mesh moved = mesh;
    jitter(moved, 0.05f, 18);
    mesh.endPositions = moved.positions;
    return mesh;
}

// The mixed mesh of the patch tests, with rough corners.
void addMixedMesh(std::vector<NamedMesh>& all) {
    all.emplace_back();
    NamedMesh& named = all.back();
    named.name = "mixed";
    named.mesh = mixedMeshWithFan();
    named.rough.reset(new QUtils::VertexSmoothBits);
    smoothAllBut(named.mesh, {1, 8, 14, 22}, *named.rough);
}

std::vector<NamedMesh> meshes() {
    std::vector<NamedMesh> all(4);
    all[0].name = "quad_dominant";
    all[0].mesh = benchmarkGrid([](int i, int j) { return (i * 5 + j * 3) % 8 == 0; });
    all[1].name = "triangle_dominant";
    all[1].mesh = benchmarkGrid([](int i, int j) { return (i * 5 + j * 3) % 8 != 0; });
    all[2].name = "all_triangles";
    all[2].mesh = benchmarkGrid([](int, int) { return true; });
    all[3].name = "all_quads";
    all[3].mesh = benchmarkGrid([](int, int) { return false; });
    addMixedMesh(all);
    return all;
}

// Level of the mesh edge a-b in the varied case: 0 .. 3 by its end vertices.
int variedLevel(int a, int b) {
    const unsigned lo = unsigned(std::min(a, b)), hi = unsigned(std::max(a, b));
    return int((lo * 7u + hi * 13u) % 4u);
}

// The face inputs of every face: all edges at level, or (level < 0) varied per edge.
std::vector<std::unique_ptr<FaceInput>> faceInputs(const Mesh& mesh, int level) {
    std::vector<std::unique_ptr<FaceInput>> inputs;
    for (int f = 0; f < static_cast<int>(mesh.faces.size()); ++f) {
        inputs.emplace_back(new FaceInput(mesh, f, level < 0 ? 0 : level));
        if (level >= 0) continue;
        const std::vector<int>& face = mesh.faces[f];
        const int n = static_cast<int>(face.size());
        for (int i = 0; i < n; ++i) inputs.back()->levels[i] = variedLevel(face[i], face[(i + 1) % n]);
    }
    return inputs;
}

// Every face's patch with tangents, emitting its vertices and its triangles.
template <class T>
std::string caseLine(const NamedMesh& named, int level, bool shared) {
    const Mesh& mesh = named.mesh;
    const bool pairs = std::is_same<T, VectorPair>::value;
    const QUtils::VertexSmoothBits* rough = named.rough.get();
    const auto inputs = faceInputs(mesh, level);
    QUtils::SharedCornerRings rings;
    std::vector<QUtils::SharedPatchCorners> corners(inputs.size());
    if (shared) {
        for (size_t f = 0; f < inputs.size(); ++f)
            rings.addPatch(inputs[f]->corners, inputs[f]->levels, inputs[f]->rings, inputs[f]->boundary, corners[f]);
        rings.setPositions(pairs, mesh.positions.data(), mesh.endPositions.data(), rough);
    }
    HashingCallback<T> callback;
    for (size_t f = 0; f < inputs.size(); ++f) {
        const FaceInput& input = *inputs[f];
        const QUtils::ScratchPatch patch(input.corners == 4, pairs, mesh.positions.data(), input.levels, input.rings,
                                         input.boundary, mesh.endPositions.data(), rough, shared ? &corners[f] : nullptr);
        patch->subdivide();
        patch->computeTangents();
        patch->emitVertices(callback);
        patch->emitTriangles(callback);
    }
    char line[256];
    std::snprintf(line, sizeof(line), "%s_%s_%s_%s vertices %lld answers %016" PRIx64 "%s", named.name.c_str(),
                  pairs ? "pair" : "vector", level < 0 ? "varied" : ("level" + std::to_string(level)).c_str(),
                  shared ? "shared" : "own", callback.vertices, callback.hash.value,
                  callback.otherFormCalled ? " OTHER-FORM" : "");
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> lines;
    for (const NamedMesh& named : meshes())
        for (int level = -1; level <= 5; ++level)
            for (bool shared : {false, true}) {
                lines.push_back(caseLine<Vector>(named, level, shared));
                lines.push_back(caseLine<VectorPair>(named, level, shared));
            }
    return answers::printOrCompare(argc, argv, lines, "cases");
}
