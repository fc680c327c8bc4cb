/*
 * Gives a store's triangles 32-bit numbers that stand in for their addresses. number() walks the
 * block chain twice, first for the largest capacity and the block count, then to fill two tables:
 * one in store order to get from number to triangle, one sorted by address for the search in
 * numberOf. Both tables point into the store, so they describe its blocks as they stood at that
 * call.
 */
#include "settings/rayserver/TriangleNumbers.h"

#include <algorithm>

namespace QUtils {

bool TriangleNumbers::number(const Store& store) {
    clear();
    size_t largest = 1, count = 0;
    for (const Store::Block* block = store.firstBlock(); block; block = block->next) {
        largest = std::max(largest, block->capacity);
        ++count;
    }
    // The smallest power of two that holds the largest block: 20000 elements take 15 bits, which
    // leaves room for 2^17 blocks.
    unsigned bits = 0;
    while ((size_t(1) << bits) < largest) ++bits;
    // Every number, the last block's last included, below 2^32.
    if (bits >= 32 || count > (size_t(1) << (32 - bits))) return false;
    blocks.reserve(count);
    byAddress.reserve(count);
    for (const Store::Block* block = store.firstBlock(); block; block = block->next) {
        byAddress.push_back({block->elements, static_cast<uint32_t>(blocks.size())});
        blocks.push_back(block->elements);
    }
    std::sort(byAddress.begin(), byAddress.end(),
              [](const BlockStart& a, const BlockStart& b) { return a.elements < b.elements; });
    shift = bits;
    mask = static_cast<uint32_t>((uint64_t(1) << bits) - 1);
    return true;
}

void TriangleNumbers::clear() {
    // Swapping with an empty temporary frees the memory, which vector::clear() would keep.
    std::vector<const SimpleStaticTriangle*>().swap(blocks);
    std::vector<BlockStart>().swap(byAddress);
    shift = 0;
    mask = 0;
}

// The triangle lies in the last block that starts at or before it.
uint32_t TriangleNumbers::numberOf(const SimpleStaticTriangle* triangle) const {
    const auto after = std::upper_bound(byAddress.begin(), byAddress.end(), triangle,
                                        [](const SimpleStaticTriangle* t, const BlockStart& b) { return t < b.elements; });
    const BlockStart& start = *(after - 1);
    return (start.block << shift) + static_cast<uint32_t>(triangle - start.elements);
}

uint64_t TriangleNumbers::memoryUsage() const {
    return blocks.capacity() * sizeof(blocks[0]) + byAddress.capacity() * sizeof(byAddress[0]);
}

}  // namespace QUtils
