#include "platform/os/LargeBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

using QUtils::os::allocateLargeBlock;
using QUtils::os::freeLargeBlock;

TEST(LargeBlock, IsAlignedAndWritableToItsEnd) {
    for (size_t bytes : {size_t(1), size_t(4) << 20, (size_t(5) << 20) + 3}) {
        unsigned char* block = static_cast<unsigned char*>(allocateLargeBlock(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u) << bytes;
        std::memset(block, 0xAB, bytes);
        EXPECT_EQ(block[bytes - 1], 0xAB);
        freeLargeBlock(block, bytes);
    }
}

// A freed block serves the next block of its size (in whole huge pages) instead of new pages,
// and only that size.
TEST(LargeBlock, FreedBlocksServeLaterBlocksOfTheirSize) {
    const size_t mb = size_t(1) << 20;
    void* first = allocateLargeBlock(7 * mb);
    ASSERT_NE(first, nullptr);
    freeLargeBlock(first, 7 * mb);
    void* larger = allocateLargeBlock(9 * mb);
    EXPECT_NE(larger, first);
    void* again = allocateLargeBlock(8 * mb - 5);  // rounds to the same 8 MB
    EXPECT_EQ(again, first);
    freeLargeBlock(again, 8 * mb - 5);
    freeLargeBlock(larger, 9 * mb);
}

// Blocks that are not kept: heap memory below a huge page, mapped pages from one on; both
// writable to their end.
TEST(LargeBlock, UnkeptBlocksAreWritableToTheirEnd) {
    for (size_t bytes : {size_t(1), (size_t(2) << 20) - 1, size_t(2) << 20, (size_t(3) << 20) + 5}) {
        unsigned char* block = static_cast<unsigned char*>(QUtils::os::mapLargeBlock(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << bytes;
        std::memset(block, 0xCD, bytes);
        EXPECT_EQ(block[bytes - 1], 0xCD);
        QUtils::os::unmapLargeBlock(block, bytes);
    }
    EXPECT_EQ(QUtils::os::mapLargeBlock(0), nullptr);
    EXPECT_EQ(QUtils::os::mapLargeBlock(SIZE_MAX), nullptr);
}

TEST(LargeBlock, RefusesEmptyAndImpossibleSizes) {
    EXPECT_EQ(allocateLargeBlock(0), nullptr);
    EXPECT_EQ(allocateLargeBlock(SIZE_MAX), nullptr);
    freeLargeBlock(nullptr, 100);  // ignored
}

}  // namespace
