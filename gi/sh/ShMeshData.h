// One bake object of the SH exporter: a scene node with mesh geometry, its sample points, its
// transfer arrays and, while its bounces replay recorded hits, its hit storage.
//
// Transfer arrays are point-major: entry (point p, coefficient k) is at p * numCoeffs + k, three
// floats (red, green, blue) per entry in the colour arrays. In the interreflected modes the four
// arrays share one zeroed block of 10 floats per entry (occlusion, total, previous bounce,
// current bounce); otherwise only the occlusion exists.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "gi/sh/ShIndexPair.h"
#include "gi/sh/ShSamplePoints.h"

class MeshInfo;
class MeshInfoInterface;

namespace QUtils {

// One bit per (sample point, direction), bit index point * numDirections + direction, in 64
// bits. The bytes are atomic: the threads of a pass set bits of neighbouring directions at once.
class ShHitMask {
public:
    void resize(uint64_t bits);
    void release();
    bool empty() const { return !bytes; }
    void set(uint64_t bit) { bytes[bit >> 3].fetch_or(uint8_t(1u << (bit & 7)), std::memory_order_relaxed); }
    bool test(uint64_t bit) const { return (bytes[bit >> 3].load(std::memory_order_relaxed) >> (bit & 7)) & 1; }

private:
    std::unique_ptr<std::atomic<uint8_t>[]> bytes;
};

// The records of one object's occlusion hits: one table per thread, each written and replayed
// by its own thread in the same order.
using ShHitTable = std::vector<ShIndexPair>;

struct ShMeshData {
    ShMeshData() = default;
    ~ShMeshData();
    ShMeshData(const ShMeshData&) = delete;
    ShMeshData& operator=(const ShMeshData&) = delete;

    int objectId = -1;  // what the node reports as its object key; the table's sort key
    int nodeId = -1;    // the node's "nodeID" user attribute, written to the output
    const char* name = "";
    // The node's mesh, held until the results are released (the face corners are its arrays).
    MeshInfoInterface* meshSource = nullptr;
    MeshInfo* mesh = nullptr;
    ShSamplePoints points;

    std::unique_ptr<float[]> transfer;
    float* occlusion = nullptr;
    float* total = nullptr;
    float* previousBounce = nullptr;
    float* currentBounce = nullptr;

    ShHitMask hitMask;
    std::vector<ShHitTable> hitTables;  // empty: bounces trace their rays

    // Zeroed transfer arrays for numCoeffs coefficients per point; colour arrays too when
    // interreflected.
    void allocateTransfer(int numCoeffs, bool interreflected);
    // Room for every (point, direction) pair of the object's occlusion pass on threadCount
    // threads; false (and nothing kept) when the memory cannot be had.
    bool allocateHitStorage(int numDirections, int threadCount);
    void releaseHitStorage();
    bool hasHitStorage() const { return !hitTables.empty(); }
};

}  // namespace QUtils
