// The tree over the pre-pass irradiance samples of a subsurface material: built once when the
// core reports its map complete, then read by every render thread. Each node keeps the sums of
// its samples (irradiance, weight w = mean irradiance + 0.001, w-weighted positions), so a far
// node stands for its samples as one point at their irradiance-weighted centroid.
//
// Samples at one position cannot be told apart by splitting: a range whose samples all share
// one position, or whose cell can no longer be halved in single precision, becomes one leaf
// with the sums of all of them. The tree's depth is then bounded by the precision of the
// positions (a few hundred levels) instead of by the number of samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qutils/IrradianceMap.h"

namespace QUtils {

struct IlluminationNode {
    Vector positionSum;    // sum of w * position
    Color irradianceSum;
    IlluminationNode* left;
    IlluminationNode* right;  // both null in a leaf
    Vector boxMin, boxMax;    // the node's cell
    int count;                // samples below the node
    float weight;             // sum of w

    bool isLeaf() const { return !left; }
};

// The dipole coefficients of one shading point, per colour channel.
struct DipoleCoefficients {
    const float* sigmaTr;
    const float* zr;
    const float* zv;
    const float* albedoPrime;
};

// The dipole profile of one channel at squared distance d2, clamped below at 0. 0 where the
// real source sits on the point (zr = 0 at d = 0), which has no value.
float dipoleProfile(float d2, float sigmaTr, float zr, float zv, float albedoPrime);

class IlluminationMap : public EnumIrradianceSamplesCallback {
public:
    IlluminationMap() = default;
    ~IlluminationMap() override;
    IlluminationMap(const IlluminationMap&) = delete;
    IlluminationMap& operator=(const IlluminationMap&) = delete;

    // Rebuilds the tree from every sample of map; accuracy is interpolation_accuracy.
    void build(IrradianceMap& map, float accuracy);
    // Frees the tree and its nodes.
    void clear();

    // Collects one sample while the tree is built; samples with a position that is not finite
    // are left out. Answers 0 (stop) once the count the map gave is reached.
    int addSample(IrradianceSampleRecord* record) override;

    // Adds the profile-weighted irradiance of the tree below node around P to E and the profile
    // weights times sample counts to W.
    void evalTree(const IlluminationNode* node, const Vector& P, Color& E, Color& W,
                  const DipoleCoefficients& s) const;

    const IlluminationNode* getRoot() const { return root; }
    float getInvAccuracy() const { return invAccuracy; }
    size_t getNumNodes() const { return nodeCount; }
    size_t getMemoryUsage() const { return nodeCapacity * sizeof(IlluminationNode); }

private:
    IlluminationNode* buildTree(int first, int n, const Vector& boxMin, const Vector& boxMax);
    void allocateNodes();
    IlluminationNode* newNode(const Vector& boxMin, const Vector& boxMax);
    void addLeafSums(IlluminationNode& node, int first, int n) const;
    bool samePosition(int first, int n) const;
    void freeSamples();

    // What the build reads of a sample, copied out of the core's records so that partitioning
    // walks one small contiguous array instead of chasing a pointer per sample.
    struct BuildSample {
        Vector point;
        uint32_t packedIrradiance;
    };

    // Every node of the tree in one block, made for the most a build can need: each split
    // leaves samples on both sides, so n samples make at most 2n - 1 nodes.
    IlluminationNode* nodes = nullptr;
    size_t nodeCapacity = 0;
    size_t nodeCount = 0;
    IlluminationNode* root = nullptr;
    float invAccuracy = 1.0f;
    int sampleCount = 0;
    int sampleCapacity = 0;
    BuildSample* samples = nullptr;
};

}  // namespace QUtils
