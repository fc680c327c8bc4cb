#include "settings/rayserver/TriangleNumbers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using QUtils::SimpleStaticTriangle;
using QUtils::TriangleNumbers;

// Blocks of three, one of five for five handed out at once, then blocks of three again:
// numbers run block by block at the largest block's power of two, and each leads back to its
// triangle.
TEST(TriangleNumbers, EveryTriangleOfEveryBlockComesBackFromItsNumber) {
    TriangleNumbers::Store store(3);
    std::vector<const SimpleStaticTriangle*> triangles;
    for (int i = 0; i < 4; ++i) triangles.push_back(store.newElement());
    const SimpleStaticTriangle* five = store.newArray(5);
    for (int i = 0; i < 5; ++i) triangles.push_back(five + i);
    for (int i = 0; i < 7; ++i) triangles.push_back(store.newElement());

    TriangleNumbers numbers;
    ASSERT_TRUE(numbers.number(store));
    std::vector<uint32_t> seen;
    for (const SimpleStaticTriangle* t : triangles) {
        const uint32_t number = numbers.numberOf(t);
        EXPECT_EQ(numbers.triangle(number), t);
        seen.push_back(number);
    }
    EXPECT_GT(numbers.memoryUsage(), 0u);
    // Blocks of 3, 3 (one used), 5, 3, 3 and 3 (one used): eight numbers a block.
    EXPECT_EQ(seen[0], 0u);
    EXPECT_EQ(seen[2], 2u);
    EXPECT_EQ(seen[3], 8u);
    EXPECT_EQ(seen[4], 16u);
    EXPECT_EQ(seen[8], 20u);
    EXPECT_EQ(seen[9], 24u);
    EXPECT_EQ(seen[15], 40u);
    numbers.clear();
    EXPECT_EQ(numbers.memoryUsage(), 0u);
}

TEST(TriangleNumbers, AnEmptyStoreNumbersNothing) {
    TriangleNumbers::Store store(20000);
    TriangleNumbers numbers;
    EXPECT_TRUE(numbers.number(store));
    EXPECT_EQ(numbers.memoryUsage(), 0u);
}

}  // namespace
