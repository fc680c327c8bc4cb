/*
 * Manages the memory behind one object's bake. The coefficient arrays are slices of a single
 * block, while hit storage is optional and is dropped as a whole if any part cannot be allocated.
 * Both are sized from the sample count, so the points must be built first.
 */
#include "gi/sh/ShMeshData.h"

#include <new>
#include <stdexcept>

#include "geometry/mesh/MeshInfo.h"

namespace QUtils {

void ShHitMask::resize(uint64_t bits) {
    // The extra byte covers a partial last one: 12 bits need 2 bytes, and 16 bits get 3.
    const uint64_t count = bits / 8 + 1;
    bytes.reset(new std::atomic<uint8_t>[count]);
    for (uint64_t i = 0; i < count; ++i) bytes[i].store(0, std::memory_order_relaxed);
}

void ShHitMask::release() { bytes.reset(); }

ShMeshData::~ShMeshData() {
    if (meshSource && mesh) meshSource->releaseMeshInfo(mesh);
}

void ShMeshData::allocateTransfer(int numCoeffs, bool interreflected) {
    const size_t entries = size_t(points.sampleCount) * size_t(numCoeffs);
    transfer.reset(new float[entries * (interreflected ? 10 : 1)]());
    occlusion = transfer.get();
    if (!interreflected) return;
    total = occlusion + entries;
    previousBounce = total + 3 * entries;
    currentBounce = previousBounce + 3 * entries;
}

bool ShMeshData::allocateHitStorage(int numDirections, int threadCount) {
    const uint64_t pairs = uint64_t(points.sampleCount) * uint64_t(numDirections);
    try {
        hitMask.resize(pairs);
        hitTables.resize(threadCount);
        // Reserves for half the pairs hitting, split evenly: 1,000,000 pairs on 4 threads give
        // 125,100 records each. A fuller table can still grow.
        for (ShHitTable& table : hitTables) table.reserve(pairs / (2 * uint64_t(threadCount)) + 100);
    } catch (const std::bad_alloc&) {
        releaseHitStorage();
        return false;
    } catch (const std::length_error&) {
        releaseHitStorage();
        return false;
    }
    return true;
}

void ShMeshData::releaseHitStorage() {
    hitMask.release();
    // Swapping with a temporary frees the tables' capacity and leaves none, so hasHitStorage()
    // turns false.
    std::vector<ShHitTable>().swap(hitTables);
}

}  // namespace QUtils
