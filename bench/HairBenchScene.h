// Hair strands for the hair benchmarks: the generator they share, strands pushed over knot
// arrays, and strands standing in the unit square traced through the ray server's primitive
// tree.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "geometry/hair/HairPrimitives.h"
#include "settings/rayserver/PrimitiveTree.h"

namespace hairbench {

using namespace QUtils;

constexpr int kKnots = 9;  // 8 segments a strand

class BenchGenerator : public HairGeneratorBase {
public:
    int getNumSides() override { return 4; }
    int getDefaultNumKnots() override { return kKnots; }
    void getSideTables(float*& c, float*& s) override { c = s = nullptr; }
    int useFlatNormals() override { return 0; }
};

// Strand s of a list, its frames at kKnots vertices from s * kKnots in the arrays.
template <class Strand>
Strand* pushStrand(SubPrimitiveList<Strand>& strands, HairGeneratorBase& generator, int s, std::vector<Vector>& P,
                   std::vector<Vector>& U, std::vector<Vector>& V) {
    Strand* strand = strands.push();
    strand->primitiveId = uint32_t(s);
    strand->generator = &generator;
    const size_t o = size_t(s) * kKnots;
    strand->positions = &P[o];
    strand->uAxes = &U[o];
    strand->vAxes = &V[o];
    return strand;
}

// 100,000 strands of 8 segments standing in the unit square, thinner than above so that rays go
// some way into the hair; rays from a point in front towards random points of the square.
constexpr int kTracedStrands = 100000;
constexpr int kTracedRays = 1 << 16;
constexpr float kTracedRadius = 0.002f;

struct TracedHair {
    BenchGenerator generator;
    SubPrimitiveList<StaticHairStrand> strands;
    std::vector<Vector> P, U, V;
    NDTree::Tree<StaticBox> tree;
    std::vector<RayRecord> rays;

    explicit TracedHair(int threads = 1) {
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f), jitter(-0.02f, 0.02f);
        const size_t n = size_t(kTracedStrands) * kKnots;
        P.resize(n);
        U.assign(n, Vector(kTracedRadius, 0.0f, 0.0f));
        V.assign(n, Vector(0.0f, 0.0f, kTracedRadius));
        tree.prepare(threads, nullptr, nullptr);
        for (int s = 0; s < kTracedStrands; ++s) {
            const float x = unit(rng), z = unit(rng);
            for (int k = 0; k < kKnots; ++k)
                P[size_t(s) * kKnots + size_t(k)] = Vector(x + jitter(rng), float(k) / kKnots, z + jitter(rng));
            tree.insert(pushStrand(strands, generator, s, P, U, V), nullptr, s);
        }
        rays.resize(kTracedRays);
        for (RayRecord& r : rays) {
            r.origin = TracePoint(0.5, 0.5, -1.5);
            const Vector target(unit(rng), unit(rng), 0.5f);
            r.dir = target - Vector(0.5f, 0.5f, -1.5f);
            for (int k = 0; k < 3; ++k) {
                r.invDir[k] = std::max(-1e18, std::min(1e18, 1.0 / double(r.dir[k])));
                r.dirNegative[k] = r.dir[k] < 0.0f ? 1 : 0;
            }
        }
        trace();  // expands the strands the rays reach and splits the leaves they visit
    }
    ~TracedHair() {
        tree.clear();
        strands.forEach([](StaticHairStrand& s) { s.segments.clear(); });
        strands.clear();
    }
    // Traces every ray; the number that hit.
    long long trace() {
        long long hits = 0;
        for (RayRecord& r : rays) {
            r.hitDistance = 1e18;
            r.hitPrimitive = nullptr;
            hits += tree.intersect(0, r) != 0;
        }
        return hits;
    }
};

}  // namespace hairbench
