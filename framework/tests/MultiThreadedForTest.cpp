// The work-sharing loop on the stand-in core's thread manager: every index runs exactly once,
// whatever the number of workers, and one worker goes in order.
#include <atomic>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "framework/plugin/MultiThreadedFor.h"

namespace {

using namespace QUtils;

// Counts the calls of every index and what the workers claimed.
class CountingLoop : public MultiThreadedFor {
public:
    // At least one counter is allocated, so a loop over no indices still has a valid array.
    explicit CountingLoop(int n) : calls(new std::atomic<int>[n > 0 ? n : 1]) {
        for (int i = 0; i < (n > 0 ? n : 1); ++i)
            calls[i] = 0;
    }
    int run(int* result, int* claimed, int worker, int extra) override {
        int mine = 0;
        // The base loop counts into a local, so this worker's share can be added to the total
        // before it is passed on.
        const int answer = MultiThreadedFor::run(result, &mine, worker, extra);
        claimedTotal += mine;
        // The caller's counter is a plain int that several workers may update at once, hence the
        // atomic add.
        __atomic_add_fetch(claimed, mine, __ATOMIC_RELAXED);
        return answer;
    }

    std::unique_ptr<std::atomic<int>[]> calls;
    std::atomic<int> claimedTotal{0};
    std::atomic<int> bodies{0};
    std::vector<int> order;  // filled only by single-worker runs

protected:
    void body(int index, int*, int worker, int) override {
        ++calls[index];
        ++bodies;
        // Only worker 0 appends, so the other workers never touch the vector, which has no lock.
        if (worker == 0)
            order.push_back(index);
    }
};

TEST(MultiThreadedFor, NoIndicesCallNoBody) {
    ThreadManager manager(2);
    CountingLoop loop(0);
    // Four threads are requested, yet with no indices nothing may be claimed or run.
    EXPECT_EQ(loop.execute(&manager, 0, 4, nullptr, 0), 0);
    EXPECT_EQ(loop.bodies, 0);
    EXPECT_EQ(loop.claimedTotal, 0);
}

TEST(MultiThreadedFor, OneThreadGoesInAscendingOrder) {
    ThreadManager manager(3);
    CountingLoop loop(50);
    loop.execute(&manager, 50, 1, nullptr, 0);
    ASSERT_EQ(loop.order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(loop.order[i], i);
}

TEST(MultiThreadedFor, WithoutThreadManagerTheCallerRunsTheLoop) {
    CountingLoop loop(7);
    // Eight threads are requested, but without a manager all seven indices must land in worker 0's
    // list, ending with 6.
    EXPECT_EQ(loop.execute(nullptr, 7, 8, nullptr, 0), 0);
    ASSERT_EQ(loop.order.size(), 7u);
    EXPECT_EQ(loop.order.back(), 6);
}

TEST(MultiThreadedFor, EveryIndexRunsOnceOnAnyNumberOfThreads) {
    ThreadManager manager(4);
    // One index leaves most workers without work, while 100000 makes them compete for it.
    for (int n : {1, 7, 100000}) {
        for (int threads = 1; threads <= 16; ++threads) {
            CountingLoop loop(n);
            loop.execute(&manager, n, threads, nullptr, 0);
            int wrong = 0;
            for (int i = 0; i < n; ++i)
                wrong += loop.calls[i] != 1;
            EXPECT_EQ(wrong, 0) << "n " << n << ", threads " << threads;
            // The claims must add up to n exactly: an index claimed twice, or one past the end,
            // would raise the sum.
            EXPECT_EQ(loop.claimedTotal, n) << "n " << n << ", threads " << threads;
        }
    }
}

}  // namespace
