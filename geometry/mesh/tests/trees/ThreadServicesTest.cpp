// Events, the spinning enter, the thread manager and the shared-array owners.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "geometry/mesh/SharedArrays.h"
#include "platform/os/Event.h"
#include "platform/os/SpinEnter.h"
#include "qutils/ThreadManager.h"
#include "qutils/Types.h"

using QUtils::os::Event;

// A pulse is not stored: it wakes threads blocked in wait at that moment and leaves the event
// unset, so a wait that begins afterwards times out.
TEST(Event, PulseReleasesOnlyThreadsAlreadyWaiting) {
    Event event(Event::Reset::Manual, false);
    event.pulse();
    EXPECT_FALSE(event.wait(1));  // the earlier pulse is gone

    std::atomic<bool> released{false};
    std::thread waiter([&] { released = event.wait(60000); });
    // One pulse could fire before the new thread has reached its wait and be lost, so pulses
    // repeat until the waiter reports its release.
    while (!released) {
        event.pulse();
        std::this_thread::yield();
    }
    waiter.join();
    EXPECT_FALSE(event.wait(1));
}

TEST(Event, SetStaysUntilResetOrOneAutomaticWait) {
    Event manual(Event::Reset::Manual, true);
    // A manual event stays set through a successful wait, so the second wait passes too and only
    // reset ends it.
    EXPECT_TRUE(manual.wait(1));
    EXPECT_TRUE(manual.wait(1));
    manual.reset();
    EXPECT_FALSE(manual.wait(1));

    Event automatic(Event::Reset::Automatic, false);
    automatic.set();
    // The first successful wait uses up the signal of an automatic event, so the second one times
    // out.
    EXPECT_TRUE(automatic.wait(1));
    EXPECT_FALSE(automatic.wait(1));
}

TEST(SpinEnter, EntersFreeHeldAndOwnSections) {
    QUtils::os::CriticalSection section(2000);
    QUtils::os::spinEnter(section);
    QUtils::os::spinEnter(section);  // recursive
    // Two enters need two leaves: this one brings the nesting from 2 to 1, and the section still
    // belongs to this thread.
    section.leave();

    std::atomic<bool> entered{false};
    std::thread other([&] {
        QUtils::os::SpinGuard guard(section);  // spins, yields, then blocks until we leave
        entered = true;
    });
    // The pause gives the other thread time to reach the guard. The check after it also holds if
    // that thread has not started yet, so a slow machine cannot make it fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered);
    section.leave();
    other.join();
    EXPECT_TRUE(entered);
}

namespace {

// The runs pointer has no initial value and must be set before the procedure is started. The
// target is atomic because several workers increment it.
struct Counter : QUtils::ThreadProcedure {
    std::atomic<int>* runs;
    void run() override { ++*runs; }
};

struct IndexJob : QUtils::MultiThreaded {
    std::mutex lock;
    // A multiset keeps duplicates, so an index handed out twice fails the comparison, which a
    // plain set would hide.
    std::multiset<int> indices;
    int seenCount = 0;
    int run(int*, int* done, int threadIndex, int threadCount) override {
        // Calls for different indices may overlap, so the lock covers the set, the count and the
        // increment of done.
        std::lock_guard<std::mutex> guard(lock);
        indices.insert(threadIndex);
        seenCount = threadCount;
        ++*done;
        return 0;
    }
};

}  // namespace

TEST(ThreadManager, StartsProceduresAndRunsJobsOnEveryIndex) {
    EXPECT_GE(QUtils::ThreadManager::getProcessorCount(), 1);
    std::atomic<int> runs{0};
    // The procedures and the counter are declared outside the manager's scope, because workers may
    // still use them until its destructor has returned.
    std::vector<Counter> procedures(20);
    {
        QUtils::ThreadManager manager(3);
        EXPECT_EQ(manager.getWorkerCount(), 3);
        for (Counter& c : procedures) {
            c.runs = &runs;
            manager.start(&c, 0);
        }
        IndexJob job;
        // The results are read without the lock right afterwards, which relies on runJob returning
        // only when all five indices have run.
        manager.runJob(5, &job, nullptr, 1);  // more indices than workers
        EXPECT_EQ(job.indices, (std::multiset<int>{0, 1, 2, 3, 4}));
        EXPECT_EQ(job.seenCount, 5);
    }  // the destructor finishes what was started
    EXPECT_EQ(runs.load(), 20);
}

namespace {

// The count lives outside the owner, so it can still be read after the last handle has let the
// owner go.
int freedArrays = 0;

template <class T>
struct CountingOwner : QUtils::HeapArrayOwner<T> {
    void freeArray(T* data) override {
        ++freedArrays;
        QUtils::HeapArrayOwner<T>::freeArray(data);
    }
};

}  // namespace

TEST(SharedArrays, LastHandleFreesDataAndOwner) {
    QUtils::RefArray<int> handle;
    QUtils::allocateRefArray(handle, 3);
    ASSERT_NE(handle.owner, nullptr);
    EXPECT_EQ(handle.count, 3);
    EXPECT_EQ(handle.owner->refCount, 1);
    EXPECT_EQ(handle[0] + handle[1] + handle[2], 0);

    QUtils::RefArray<QUtils::Vector> empty;
    // A zero-length array still gets an owner holding one reference, so empty and filled handles
    // are released the same way.
    QUtils::allocateRefArray(empty, 0);
    EXPECT_NE(empty.owner, nullptr);
    EXPECT_EQ(empty.owner->refCount, 1);

    freedArrays = 0;
    QUtils::RefArray<int> shared(new int[2](), new CountingOwner<int>, 2);
    {
        QUtils::RefArray<int> copy = shared;
        // The copy shares the owner instead of duplicating the array, taking the count from 1 to
        // 2. Its end at the closing brace only lowers the count, so nothing is freed yet.
        EXPECT_EQ(shared.owner->refCount, 2);
    }
    EXPECT_EQ(freedArrays, 0);
    shared.release();
    EXPECT_EQ(freedArrays, 1);
}
