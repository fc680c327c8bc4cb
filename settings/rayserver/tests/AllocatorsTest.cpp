// The ray server's element allocators: block sizes, stable addresses, failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "settings/rayserver/tests/RayServerFixtures.h"

namespace {

using namespace rstest;

// Fills the first block to its last element, then adds one more triangle. The 20000th must still
// fit and the 20001st must open a second block, while the first triangle keeps the address it was
// given.
TEST(RayServerAllocators, TriangleBeyondTheBlockStartsASecondBlock) {
    QUtils::StaticTriangleTree tree;
    SimpleStaticTriangle* first = tree.addFace(triangle(1, {0, 0, 0, 1, 0, 0, 0, 1, 0}));
    for (int i = 2; i <= 20000; ++i) tree.addFace(triangle(i, {0, 0, 0, 1, 0, 0, 0, 1, 0}));
    ASSERT_EQ(tree.faces.firstBlock()->next, nullptr);
    SimpleStaticTriangle* last = tree.addFace(triangle(20001, {0, 0, 0, 1, 0, 0, 0, 1, 0}));
    const auto* block = tree.faces.firstBlock();
    ASSERT_NE(block->next, nullptr);
    EXPECT_EQ(block->capacity, 20000u);
    EXPECT_EQ(block->next->capacity, 20000u);
    EXPECT_EQ(block->elements, first);
    EXPECT_EQ(first->primitiveId, 1u);
    EXPECT_EQ(block->next->elements, last);
    EXPECT_EQ(tree.getNumFaces(), 20001);
    // The stored triangles are whole primitives (their operation table installed).
    EXPECT_EQ(last->getPrimitiveType(), 256);

    // The same limit holds for moving triangles: the 20001st is the one element used in the second
    // block.
    QUtils::MovingTriangleTree moving;
    for (int i = 0; i < 20001; ++i) moving.addFace(SimpleMovingTriangle());
    EXPECT_EQ(moving.faces.firstBlock()->capacity, 20000u);
    EXPECT_EQ(moving.faces.firstBlock()->next->used, 1u);
    EXPECT_EQ(moving.faces.firstBlock()->next->elements->getPrimitiveType(), 512);
}

// A list is handed out as one pointer and must lie in one block, so a request above the usual
// 20000 gets a block of its own length. The ten entries before it make a block of the usual size
// come first in the chain.
TEST(RayServerAllocators, LongLeafListGetsABlockOfItsLength) {
    QUtils::StaticTriangleTree tree;
    tree.faceRefs.newArray(10);
    SimpleStaticTriangle** list = tree.faceRefs.newArray(20001);
    const auto* block = tree.faceRefs.firstBlock()->next;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->capacity, 20001u);
    EXPECT_EQ(block->elements, list);
    EXPECT_EQ(tree.faceRefs.firstBlock()->capacity, 20000u);
}

TEST(RayServerAllocators, BlockThatCannotBeHadThrows) {
    QUtils::StaticTriangleTree tree;
    SimpleStaticTriangle** before = tree.faceRefs.newArray(3);
    try {
        // With 8-byte pointers this many entries need about twice the bytes size_t can count, so
        // no such block can exist.
        tree.faceRefs.newArray(SIZE_MAX / 4);
        FAIL() << "no failure";
    } catch (const char* text) {
        EXPECT_STREQ(text, "[_SequenceBlock] Could not allocate memory");
    }
    // What was handed out before stays.
    EXPECT_EQ(tree.faceRefs.count(), 3u);
    EXPECT_EQ(tree.faceRefs.firstBlock()->elements, before);
    // The failed request must not leave an empty block linked into the chain.
    EXPECT_EQ(tree.faceRefs.firstBlock()->next, nullptr);
}

}  // namespace
