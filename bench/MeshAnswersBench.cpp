// Answer check of the mesh ray queries, for speed work that must not change a single answer:
// per generated mesh (the meshes of the ray-query benchmark), a hash of the face tree the mesh
// builds on one thread (splits, leaf faces in order, statistics and memory figure), checked to
// have the splits and leaf sets of the tree built on workers, and a hash of the full answers
// (hit flag, distance, weights, face, identity) of about 330,000 rays on the mesh built on one
// thread, checked to hit at the same distances on the mesh built on workers: the benchmark's
// rays from outside, and rays from inside the mesh's box with bounded intervals and skip
// identities.
//
//   bench_mesh_answers            prints one line per mesh
//   bench_mesh_answers FILE       compares with FILE (lines printed before a change); exit 1
//                                 on any difference
// Set QUIL_BENCH_LARGE=1 for the meshes of about 1,000,000 faces as well.
#include <algorithm>
#include <cmath>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AnswerLines.h"
#include "MeshBenchScenes.h"
#include "geometry/mesh/MeshInfoTree.h"
#include "qutils/RayRecord.h"
#include "qutils/ThreadManager.h"

namespace {

using meshbench::Ray;
using QUtils::Vector;

struct Hash {
    uint64_t value = 1469598103934665603ull;
    void add(const void* data, size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 1099511628211ull;
    }
    template <class T>
    void add(const T& v) {
        add(&v, sizeof(v));
    }
};

// sortLeaves: each leaf's faces as a set. Which node a worker takes over depends on timing,
// and a taken-over node keeps its records in order where one thread would reverse them, so a
// tree built on workers has the same splits and leaf sets but not the same leaf orders.
void hashNode(const QUtils::SDTreeNode& node, bool sortLeaves, Hash& hash) {
    if (node.isLeaf()) {
        hash.add(int32_t(-1));
        hash.add(node.count);
        const MeshInfoFace* const* refs = MeshInfoTree::leafFaces(node);
        std::vector<int32_t> faces;
        for (int i = 0; i < node.count; ++i) faces.push_back(refs[i]->index);
        if (sortLeaves) std::sort(faces.begin(), faces.end());
        hash.add(faces.data(), faces.size() * sizeof(int32_t));
        return;
    }
    hash.add(int32_t(node.axis()));
    hash.add(node.split);
    hashNode(node.children()[0], sortLeaves, hash);
    hashNode(node.children()[1], sortLeaves, hash);
}

// The tree a mesh builds for its ray queries: every face with area, in order.
std::string treeFigures(MeshInfo& mesh, QUtils::ThreadManager* manager, bool sortLeaves) {
    MeshInfoTree tree;
    tree.faceSource = &mesh;
    const Vector* v = mesh.getVertices();
    const int* f = mesh.getFaces();
    for (int i = 0; i < mesh.getNumFaces(); ++i) {
        const Vector &p0 = v[f[3 * i]], &p1 = v[f[3 * i + 1]], &p2 = v[f[3 * i + 2]];
        const double e1[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        const double e2[3] = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (std::isfinite(length) && length >= 9.999999960041972e-13) tree.addFace(MeshInfoFace{i});
    }
    tree.multiThreaded = 1;
    tree.build(nullptr, manager);
    Hash hash;
    hashNode(*tree.root, sortLeaves, hash);
    for (float b : tree.bbox.bmin) hash.add(b);
    for (float b : tree.bbox.bmax) hash.add(b);
    char line[256];
    std::snprintf(line, sizeof(line), "tree %016" PRIx64 " levels %d leaves %d levelsum %d nodes %d refs %d memory %" PRIu64,
                  hash.value, tree.maxLevel, tree.numLeaves, tree.levelSum, int(tree.nodes.countLocked()),
                  int(tree.faceRefs.countLocked()), tree.getMemoryUsage());
    // Workers fill the reference blocks in the order they finish leaves, so the memory figure
    // of a tree built on them varies with timing: leaf sets are compared without it.
    if (sortLeaves) *std::strstr(line, " memory") = '\0';
    return line;
}

// The answer of the mesh built on one thread goes into the hash; the mesh built on workers
// must hit at the same distance (on a tie it may name the other face).
void hashAnswer(MeshInfo& mesh, MeshInfo& threaded, QUtils::RayRecord& r, Hash& hash, int& hits, int& differing) {
    QUtils::RayRecord other = r;
    const int hit = mesh.intersectRay(r, 3);
    if (threaded.intersectRay(other, 3) != hit || (hit && other.hitDistance != r.hitDistance)) ++differing;
    hash.add(hit);
    if (!hit) return;
    ++hits;
    hash.add(r.hitDistance);
    hash.add(r.hitBary);
    hash.add(r.faceIndex);
    hash.add(r.hitID);
}

std::string rayFigures(MeshInfo& mesh, MeshInfo& threaded, int& differing) {
    Hash hash;
    int hits = 0, traced = 0;
    for (const Ray& ray : meshbench::rays()) {
        QUtils::RayRecord r;
        r.origin = QUtils::TracePoint(ray.origin[0], ray.origin[1], ray.origin[2]);
        r.dir = Vector(ray.dir[0], ray.dir[1], ray.dir[2]);
        hashAnswer(mesh, threaded, r, hash, hits, differing);
        ++traced;
    }
    // From inside the box, in every direction (some with zero components), over bounded
    // intervals, some skipping a face they would otherwise hit.
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> where(-1.2, 1.2), limit(0.0, 1.5);
    std::uniform_real_distribution<float> dir(-1.0f, 1.0f);
    for (int i = 0; i < 65536; ++i) {
        QUtils::RayRecord r;
        r.origin = QUtils::TracePoint(where(rng), where(rng), where(rng));
        Vector d(dir(rng), dir(rng), dir(rng));
        if (i % 7 == 0) d[i % 3] = (i & 8) ? -0.0f : 0.0f;
        r.dir = d;
        if (i % 3 == 0) {
            r.tmin = limit(rng);
            r.tmax = r.tmin + limit(rng);
        }
        if (i % 5 == 0) {
            QUtils::RayRecord first = r;
            if (mesh.intersectRay(first, 3)) r.skipID = first.hitID;
        }
        hashAnswer(mesh, threaded, r, hash, hits, differing);
        ++traced;
    }
    char line[128];
    std::snprintf(line, sizeof(line), "rays %d hits %d answers %016" PRIx64, traced, hits, hash.value);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    QUtils::ThreadManager manager(4);
    std::vector<std::string> lines;
    for (const meshbench::NamedGeometry& g : meshbench::geometries()) {
        meshtest::MeshSource source, threadedSource;
        auto mesh = meshbench::makeMesh(source, g.geometry);
        auto threaded = meshbench::makeMesh(threadedSource, g.geometry);
        const std::string serial = treeFigures(*mesh, nullptr, false);
        const std::string serialSets = treeFigures(*mesh, nullptr, true);
        const std::string threadedSets = treeFigures(*mesh, &manager, true);
        if (serialSets != threadedSets) {
            std::printf("%s: the tree built on workers differs from the one built on one thread\n  %s\n  %s\n",
                        g.name.c_str(), serialSets.c_str(), threadedSets.c_str());
            return 1;
        }
        mesh->buildFaceTree(nullptr);
        threaded->buildFaceTree(&manager);
        int differing = 0;
        const std::string line = g.name + " " + serial + " " + rayFigures(*mesh, *threaded, differing);
        mesh->releaseFaceTree();
        threaded->releaseFaceTree();
        if (differing > 0) {
            std::printf("%s: %d rays answer otherwise on the mesh built on workers\n", g.name.c_str(), differing);
            return 1;
        }
        lines.push_back(line);
    }
    return answers::printOrCompare(argc, argv, lines, "meshes");
}
