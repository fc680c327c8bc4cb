// The barrier pair in the store-buffering pattern: a reader stores its flag, passes the light
// barrier and loads the writer's; the writer stores its flag, passes the heavy barrier and loads
// the reader's. Every round at least one of them sees the other's store (without the barriers
// both often miss on x86, where a store waits in a buffer while later loads go ahead).
#include "platform/os/ProcessBarrier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using QUtils::os::ProcessBarrier;

TEST(ProcessBarrier, EachSideSeesTheOthersStoreOneWayRoundAtLeast)
{
    const ProcessBarrier barrier;
    constexpr int kRounds = 20000;
    std::atomic<int> readerFlag{0}, writerFlag{0};
    std::atomic<int> started{0}, finished{0};
    std::atomic<int> readerSaw{0};
    std::thread reader([&] {
        for (int round = 1; round <= kRounds; ++round) {
            while (started.load(std::memory_order_acquire) != round)
                std::this_thread::yield();  // the other side may share this processor
            readerFlag.store(round, std::memory_order_relaxed);
            barrier.light();
            readerSaw.store(writerFlag.load(std::memory_order_relaxed), std::memory_order_relaxed);
            finished.store(round, std::memory_order_release);
        }
    });
    int bothMissed = 0;
    for (int round = 1; round <= kRounds; ++round) {
        started.store(round, std::memory_order_release);
        writerFlag.store(round, std::memory_order_relaxed);
        barrier.heavy();
        const int writerSaw = readerFlag.load(std::memory_order_relaxed);
        while (finished.load(std::memory_order_acquire) != round)
            std::this_thread::yield();
        if (writerSaw != round && readerSaw.load(std::memory_order_relaxed) != round)
            ++bothMissed;
    }
    reader.join();
    EXPECT_EQ(bothMissed, 0) << (barrier.expedited() ? "expedited" : "fenced") << " barriers";
}
