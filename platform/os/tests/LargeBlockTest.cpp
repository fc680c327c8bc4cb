#include "platform/os/LargeBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

using QUtils::os::allocateLargeBlock;
using QUtils::os::freeLargeBlock;

TEST(LargeBlock, IsZeroFilledAlignedAndWritableToItsEnd) {
    for (size_t bytes : {size_t(1), size_t(4) << 20, (size_t(5) << 20) + 3}) {
        unsigned char* block = static_cast<unsigned char*>(allocateLargeBlock(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u) << bytes;
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[bytes - 1], 0);
        std::memset(block, 0xAB, bytes);
        EXPECT_EQ(block[bytes - 1], 0xAB);
        freeLargeBlock(block, bytes);
    }
}

TEST(LargeBlock, RefusesEmptyAndImpossibleSizes) {
    EXPECT_EQ(allocateLargeBlock(0), nullptr);
    EXPECT_EQ(allocateLargeBlock(SIZE_MAX), nullptr);
    freeLargeBlock(nullptr, 100);  // ignored
}

}  // namespace
