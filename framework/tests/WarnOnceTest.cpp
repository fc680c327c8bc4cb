#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "framework/plugin/WarnOnce.h"

namespace {

using QUtils::WarnOnce;

// Threads that ask the flag at once, all released together; the number told "first".
int firstsAmong(WarnOnce& flag, int threads, int callsEach) {
    std::atomic<int> ready{0}, firsts{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            for (int i = 0; i < callsEach; ++i)
                if (flag.first()) firsts.fetch_add(1);
        });
    for (std::thread& w : workers) w.join();
    return firsts.load();
}

// One caller of many threads is first; once set the flag is only read: it lives on a page made
// read-only, where any write (an exchange too) would fault.
TEST(WarnOnce, OneFirstAcrossThreadsAndASetFlagIsOnlyRead) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* memory = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    WarnOnce* flag = new (memory) WarnOnce;
    EXPECT_EQ(firstsAmong(*flag, 8, 100), 1);
    ASSERT_EQ(mprotect(memory, page, PROT_READ), 0);
    EXPECT_EQ(firstsAmong(*flag, 8, 100), 0);
    ASSERT_EQ(mprotect(memory, page, PROT_READ | PROT_WRITE), 0);
    flag->reset();
    EXPECT_EQ(firstsAmong(*flag, 8, 100), 1);
    munmap(memory, page);
}

}  // namespace
