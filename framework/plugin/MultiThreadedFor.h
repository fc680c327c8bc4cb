// The work-sharing loop: a job on the core's worker threads that runs a body once for every
// index 0 ... n - 1. Every worker walks the whole range in order and claims each index nobody
// has claimed yet, so faster workers simply take more indices. Bodies of different indices run
// at the same time: a body writes only storage of its index or of its worker.
#pragma once

#include <memory>

#include "platform/os/CriticalSection.h"
#include "qutils/ThreadManager.h"

namespace QUtils {

class ProgressCallback;

class MultiThreadedFor : public MultiThreaded {
public:
    MultiThreadedFor();
    virtual ~MultiThreadedFor();
    MultiThreadedFor(const MultiThreadedFor&) = delete;
    MultiThreadedFor& operator=(const MultiThreadedFor&) = delete;

    // Runs the loop over n indices on `threads` workers of manager (the caller passes the
    // sequence data's render-thread count) and returns when every worker is done, with the
    // thread manager's answer (its abort flag). progress and value go to runJob unchanged.
    // Without a thread manager the loop runs on the calling thread as worker 0 and returns 0.
    int execute(ThreadManager* manager, int n, int threads, ProgressCallback* progress, int value);

    // One worker's claim loop. result is the job's abort flag (returned at the end); claimed
    // is the job's done counter, advanced atomically by one for every index this worker takes.
    int run(int* result, int* claimed, int worker, int extra) override;

protected:
    // The work for one index; worker is below the thread count and distinct among workers
    // running at once, so bodies use it to pick per-worker storage.
    virtual void body(int index, int* result, int worker, int extra) = 0;

private:
    bool claim(int index);

    os::CriticalSection claimLock;  // guards done
    std::unique_ptr<unsigned char[]> done;
    int count = 0;
};

}  // namespace QUtils
