#include "platform/os/CriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CriticalSection, OwnerMayEnterAgainOthersMayNot) {
    QUtils::os::CriticalSection section(2000);
    section.enter();
    EXPECT_TRUE(section.tryEnter());  // recursive
    bool otherGotIt = true;
    std::thread other([&] { otherGotIt = section.tryEnter(); });
    other.join();
    EXPECT_FALSE(otherGotIt);
    section.leave();
    std::thread stillHeld([&] { otherGotIt = section.tryEnter(); });
    stillHeld.join();
    EXPECT_FALSE(otherGotIt) << "left once, entered twice: still held";
    section.leave();
    std::thread free([&] {
        otherGotIt = section.tryEnter();
        if (otherGotIt)
            section.leave();
    });
    free.join();
    EXPECT_TRUE(otherGotIt);
}

TEST(CriticalSection, ExcludesOtherThreadsWhetherSpinningOrNot) {
    for (unsigned spins : {0u, 2000u}) {
        QUtils::os::CriticalSection section(spins);
        long counter = 0;  // updated only inside the section
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 20000; ++i) {
                    QUtils::os::SectionGuard guard(section);
                    ++counter;
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(counter, 80000) << spins << " spins";
    }
}

TEST(CriticalSection, ExplicitSetUp) {
    QUtils::os::CriticalSection section;
    EXPECT_FALSE(section.isInitialized());
    section.init(0);
    section.init(2000);  // a second init only changes the spin count
    EXPECT_EQ(section.spinCount(), 2000u);
    section.enter();
    section.leave();
    section.destroy();
    section.destroy();
    EXPECT_FALSE(section.isInitialized());
}

}  // namespace
