// Numbers for the triangles of a tree's store, so that the walk's copy keeps a triangle in 32
// bits and finds its address again from the block table alone: element i of the store's block
// b is number (b << shift) + i, shift the bits of the largest block's element count.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/plugin/Sequence.h"
#include "settings/rayserver/SimpleTriangles.h"

namespace QUtils {

class TriangleNumbers {
public:
    typedef Sequence<SimpleStaticTriangle> Store;

    // Numbers the blocks of store as they stand; false, with nothing numbered, when their
    // numbers would not fit in 32 bits.
    bool number(const Store& store);
    // Forgets the numbers and frees their tables.
    void clear();

    // The number of a triangle of the numbered store (a search over its blocks).
    uint32_t numberOf(const SimpleStaticTriangle* triangle) const;
    // The triangle of a number from numberOf.
    const SimpleStaticTriangle* triangle(uint32_t number) const {
        return blocks[number >> shift] + (number & mask);
    }
    uint64_t memoryUsage() const;

private:
    struct BlockStart {
        const SimpleStaticTriangle* elements;
        uint32_t block;
    };

    std::vector<const SimpleStaticTriangle*> blocks;  // the blocks' elements, in store order
    std::vector<BlockStart> byAddress;                // the same blocks, by address
    unsigned shift = 0;
    uint32_t mask = 0;
};

}  // namespace QUtils
