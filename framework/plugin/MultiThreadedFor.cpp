/*
 * Shares a range of indices among workers through one flag per index. execute sets up the flags,
 * lets the thread manager or the calling thread enter run, and drops them once the job is over;
 * run claims an index under the lock and calls the body outside it. One object therefore serves
 * one execute at a time.
 */
#include "framework/plugin/MultiThreadedFor.h"

#include "platform/os/SpinEnter.h"

namespace QUtils {

namespace {

// The claim lock is held only for a flag test and set: spin before blocking.
constexpr unsigned claimLockSpinCount = 2000;

}  // namespace

MultiThreadedFor::MultiThreadedFor() : claimLock(claimLockSpinCount) {}

MultiThreadedFor::~MultiThreadedFor() {}

int MultiThreadedFor::execute(ThreadManager* manager, int n, int threads, ProgressCallback* progress, int value) {
    count = n > 0 ? n : 0;
    // The trailing parentheses zero the flags, so each index starts unclaimed.
    done.reset(count ? new unsigned char[count]() : nullptr);
    int answer = 0;
    if (manager) {
        answer = manager->runJob(threads, this, progress, value);
    } else {
        int abortFlag = 0, claimed = 0;
        run(&abortFlag, &claimed, 0, 1);
    }
    done.reset();
    count = 0;
    return answer;
}

bool MultiThreadedFor::claim(int index) {
    os::SpinGuard guard(claimLock);
    if (done[index])
        return false;
    done[index] = 1;
    return true;
}

int MultiThreadedFor::run(int* result, int* claimed, int worker, int extra) {
    for (int i = 0; i < count; ++i) {
        if (!claim(i))
            continue;
        // Relaxed order is enough for a plain tally; claimLock decides who owns an index.
        __atomic_add_fetch(claimed, 1, __ATOMIC_RELAXED);
        body(i, result, worker, extra);
    }
    return __atomic_load_n(result, __ATOMIC_RELAXED);
}

}  // namespace QUtils
