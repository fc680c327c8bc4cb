// The GI image store and splat buffer: the pixel value's formula, splats relative to the
// region with everything outside it dropped, flushes of 1000; the work division.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "gi/engine/GIImageStore.h"
#include "gi/engine/GIImageWorker.h"
#include "gi/engine/SampleBatch.h"
#include "gi/engine/SplatBuffer.h"
#include "platform/os/CriticalSection.h"
#include "qutils/QuilRenderer.h"

namespace {

using namespace QUtils;

// The default field of view is 90 degrees, so tan(fov / 2) is 1 and drops out of the splat scale.
QuilFrameData frameOf(int x0, int y0, int width, int height, float fov = 1.5707964f) {
    QuilFrameData frame;
    frame.region = {x0, y0, width, height};
    frame.fov = fov;
    return frame;
}

TEST(GIImageStore, PixelValueAddsTheLightShareToTheOwnAverage) {
    const QuilFrameData frame = frameOf(0, 0, 64, 2);
    auto store = GIImageStore::create(frame);
    ASSERT_NE(store, nullptr);
    // tan(pi/4) = 1: 64^2 * 2pi / 4.
    EXPECT_NEAR(store->splatScale(), 4096.0f * 6.2831855f / 4.0f, 1e-2f);

    // Lands in pixel 1 * 64 + 3 = 67. The weight is summed on its own and does not scale the
    // colour, which counts in full below.
    store->addSplat(3.5f, 1.0f, Color(1.0f, 2.0f, 4.0f), 0.5f);
    // This is the image's first sample, so the light sum is multiplied by the whole scale, about
    // 6434.
    EXPECT_EQ(store->addCameraSample(3 + 64, Color(3.0f, 0.0f, 0.0f)), Color(3.0f, 0.0f, 0.0f) + Color(1.0f, 2.0f, 4.0f) * store->splatScale());
    store->addCameraSample(0, Color(0.0f, 6.0f, 0.0f));
    store->addCameraSample(0, Color(0.0f, 0.0f, 0.0f));
    // Four samples over the image; pixel 0 averages its two.
    const Color own = store->addCameraSample(0, Color(0.0f, 0.0f, 0.0f));
    // Pixel 0 has three samples by now: (6 + 0 + 0) / 3 = 2.
    EXPECT_NEAR(own.g, 2.0f, 1e-6f);
    // Pixel 67 still has its one sample, but the light share is divided by the samples of the
    // whole image. With four taken, red falls to 3 + 6434 / 4, about 1611.5.
    const Color lit = store->pixelValue(3 + 64);
    const float share = store->splatScale() / 4.0f;
    EXPECT_NEAR(lit.r, 3.0f + share, 1e-3f);
    EXPECT_NEAR(lit.b, 4.0f * share, 1e-2f);
    EXPECT_EQ(store->samplesTaken(), 4u);
    EXPECT_EQ(store->sampleCount(0), 3);
    EXPECT_EQ(store->lightSum(3 + 64).weight, 0.5f);
}

TEST(GIImageStore, DegenerateInputGivesNoNaN) {
    // A field of view of 0 makes the scale infinite; an empty region has no pixels.
    auto flat = GIImageStore::create(frameOf(0, 0, 4, 4, 0.0f));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->splatScale(), 0.0f);
    // An infinite scale times the pixel's empty light sum would be NaN; with a scale of 0 the
    // sample's own colour comes back unchanged.
    const Color v = flat->addCameraSample(5, Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(v, Color(1.0f, 1.0f, 1.0f));
    // Pixel 6 has no samples, so its average must not become 0 / 0.
    EXPECT_EQ(flat->pixelValue(6), Color());

    auto empty = GIImageStore::create(frameOf(0, 0, 0, 10));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->pixelCount(), 0);
    // Pixel numbers are ints, which cannot count this many, so create answers null and callers
    // have to check for it.
    EXPECT_EQ(GIImageStore::create(frameOf(0, 0, 1 << 16, 1 << 16)), nullptr);  // 2^32 pixels
}

TEST(SplatBuffer, KeepsSplatsInsideTheRegionRelativeToItsOrigin) {
    const QuilFrameData frame = frameOf(10, 20, 4, 3);
    auto store = GIImageStore::create(frame);
    os::CriticalSection lock(2000);
    SplatBuffer splats(*store, lock);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Drop {
        float x, y;
    };
    // The region covers x from 10 up to 14 and y from 20 up to 23, ends excluded. Relative to it,
    // 9.5 becomes -0.5, which would truncate to column 0 if the range were tested after the
    // conversion. NaN, infinity and 1e30 have no int value at all.
    const Drop dropped[] = {{9.5f, 20.0f}, {10.0f, 19.9f}, {14.0f, 20.0f}, {10.0f, 23.0f}, {-0.5f, -0.5f},
                            {0.0f, 0.0f},  {nan, 21.0f},  {11.0f, nan},   {inf, 21.0f},   {1e30f, 1e30f},
                            {-1e30f, 21.0f}};
    // The buffer accepts all of these; they are dropped when the flush hands them to the store.
    // The large colour makes a stray one show in the total.
    for (const Drop& d : dropped) splats.add(d.x, d.y, Color(100.0f, 100.0f, 100.0f), 1.0f);
    splats.add(10.0f, 20.0f, Color(1.0f, 0.0f, 0.0f), 1.0f);    // the region's first pixel
    // Relative to the origin this is (3.99, 2.5), so column 3 of row 2.
    splats.add(13.99f, 22.5f, Color(0.0f, 1.0f, 0.0f), 2.0f);   // its last
    splats.add(11.7f, 21.2f, Color(0.0f, 0.0f, 1.0f), 3.0f);
    splats.flush();
    EXPECT_EQ(splats.size(), 0);

    float total = 0.0f;
    for (int i = 0; i < store->pixelCount(); ++i) total += store->lightSum(i).r + store->lightSum(i).g + store->lightSum(i).b;
    // One unit from each of the three splats kept; light sums are stored without the splat scale.
    EXPECT_EQ(total, 3.0f);
    EXPECT_EQ(store->lightSum(0).r, 1.0f);
    EXPECT_EQ(store->lightSum(2 * 4 + 3).g, 1.0f);
    EXPECT_EQ(store->lightSum(2 * 4 + 3).weight, 2.0f);
    EXPECT_EQ(store->lightSum(1 * 4 + 1).b, 1.0f);
}

TEST(SplatBuffer, FlushesEveryThousand) {
    auto store = GIImageStore::create(frameOf(0, 0, 2, 1));
    os::CriticalSection lock(2000);
    SplatBuffer splats(*store, lock);
    for (int k = 0; k < SplatBuffer::capacity; ++k) splats.add(0.5f, 0.5f, Color(1.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_EQ(splats.size(), 1000);
    EXPECT_EQ(store->lightSum(0).r, 0.0f);
    // The full buffer is flushed before this splat is stored, so the first 1000 reach the store
    // and this one stays pending. The add takes the lock itself.
    splats.add(1.5f, 0.5f, Color(1.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_EQ(splats.size(), 1);
    EXPECT_EQ(store->lightSum(0).r, 1000.0f);
    EXPECT_EQ(store->lightSum(1).r, 0.0f);
}

// A worker that finds the lock held by another keeps its samples and splats; once the lock is
// free they all reach the store.
TEST(SplatBuffer, TryFlushLeavesABusyLockAndKeepsEverything) {
    auto store = GIImageStore::create(frameOf(0, 0, 2, 1));
    os::CriticalSection lock(2000);
    SampleBatch samples(2, nullptr, nullptr);
    SplatBuffer splats(*store, lock, &samples);
    samples.add(1, Color(2.0f, 0.0f, 0.0f));
    splats.add(0.5f, 0.5f, Color(1.0f, 0.0f, 0.0f), 1.0f);

    // held tells the test that the lock is really taken; without that wait tryFlush could run
    // first and succeed. A second thread holds it because a lock that lets its owner in again
    // would not look busy to the same thread.
    std::promise<void> held, release;
    std::thread holder([&] {
        lock.enter();
        held.set_value();
        release.get_future().wait();
        lock.leave();
    });
    held.get_future().wait();
    // The checks up to the join must not be ASSERTs: returning early would destroy a joinable
    // thread, which ends the program.
    EXPECT_FALSE(splats.tryFlush());
    EXPECT_EQ(splats.size(), 1);
    EXPECT_EQ(samples.size(), 1);
    EXPECT_EQ(store->samplesTaken(), 0u);
    // Must come before the join, since the holder keeps waiting for it.
    release.set_value();
    holder.join();

    EXPECT_TRUE(splats.tryFlush());
    EXPECT_EQ(splats.size(), 0);
    EXPECT_EQ(samples.size(), 0);
    EXPECT_EQ(store->samplesTaken(), 1u);
    EXPECT_EQ(store->lightSum(0).r, 1.0f);
    EXPECT_TRUE(splats.tryFlush());  // nothing left to move
}

TEST(GIWorkDivision, BlocksDoubleFromTwoToTheThirty) {
    struct Case {
        uint64_t samples, units, block;
    };
    // In each case units * block gives the samples back. At 2^30 samples the block becomes 2,
    // which halves the units to 2^29; at 2^31 a block of 4 keeps them there. Without samples the
    // block is still 1, never 0.
    const Case cases[] = {
        {64ull * 64 * 100, 409600, 1},
        {(1ull << 30) - 1, (1ull << 30) - 1, 1},
        {1ull << 30, 1ull << 29, 2},
        {1ull << 31, 1ull << 29, 4},
        {0, 0, 1},
    };
    for (const Case& c : cases) {
        const GIWorkDivision d = divideWork(c.samples);
        EXPECT_EQ(d.units, c.units) << c.samples;
        EXPECT_EQ(d.block, c.block) << c.samples;
    }
}

}  // namespace
