/*
 * Checks a recursive critical section, entered directly and through spinEnter: what its owner and
 * other threads may do, whether a shared count survives contention, and explicit set-up and
 * teardown. Attempts from outside the owner run on short-lived threads that are joined before
 * their result is read, so plain variables can carry it.
 */
#include "platform/os/CriticalSection.h"
#include "platform/os/SpinEnter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CriticalSection, OwnerMayEnterAgainOthersMayNot) {
    QUtils::os::CriticalSection section(2000);
    EXPECT_TRUE(section.looksFree());
    section.enter();
    EXPECT_EQ(section.looksFree(), !QUtils::os::CriticalSection::readsLockState)
        << "a held section looks held only where its lock word can be read";
    EXPECT_TRUE(section.tryEnter());  // recursive
    bool otherGotIt = true;
    // Needs a second thread: a try by the owner would succeed as one more recursive enter.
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
        // Left by the thread that took it, before that thread ends.
        if (otherGotIt)
            section.leave();
    });
    free.join();
    EXPECT_TRUE(otherGotIt);
}

// Waiters that block, spin (reading the lock's state before they try) or spin and yield; the
// holder enters again inside its hold, which its first try must take at once.
TEST(CriticalSection, ExcludesOtherThreadsWhetherSpinningOrNot) {
    struct Way {
        const char* name;
        unsigned spins;
        bool spinEnter;
    };
    // The third way keeps the section's own spin count at 0, so that the spinning comes from
    // spinEnter alone.
    for (const Way& way : {Way{"blocking", 0u, false}, Way{"spinning", 2000u, false}, Way{"spinEnter", 0u, true}}) {
        QUtils::os::CriticalSection section(way.spins);
        auto enter = [&] {
            if (way.spinEnter)
                QUtils::os::spinEnter(section);
            else
                section.enter();
        };
        long counter = 0;  // updated only inside the section
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 20000; ++i) {
                    enter();
                    enter();
                    ++counter;
                    section.leave();
                    // Still held once here: if the inner leave gave the section up, this increment
                    // would race and updates could be lost.
                    ++counter;
                    section.leave();
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        // 4 threads, 20000 rounds each and 2 increments a round make 160000.
        EXPECT_EQ(counter, 160000) << way.name;
        bool entered = false;
        std::thread other([&] {
            entered = section.looksFree() && section.tryEnter();
            if (entered)
                section.leave();
        });
        other.join();
        EXPECT_TRUE(entered) << way.name << ": left as often as entered, so free";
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
    // A repeated destroy must do no harm and leave the section uninitialized.
    section.destroy();
    EXPECT_FALSE(section.isInitialized());
}

}  // namespace
