// The core's worker threads. Plug-ins start no thread of their own: long builds hand work
// items to this manager.
//
// Stand-in behaviour (the real core's scheduling is its own matter):
// - a fixed pool of worker threads, one per processor unless the owner asks for another number;
// - start() queues a procedure and returns at once; queued procedures run in start order as
//   workers become free, so work items must never wait for one another;
// - runJob() queues one call per thread index and returns when all of them have returned; it
//   must not be called from a worker of the same manager;
// - the destructor runs every queued procedure to its end before the workers are joined.
#pragma once

#include "qutils/Api.h"

namespace QUtils {

class ProgressCallback;

// A work item run once on a worker thread. The creator keeps ownership; the manager only
// calls run().
class QUIL_API ThreadProcedure {
public:
    virtual void run() = 0;
    // Kept for the core's interface; the core does not use the answer.
    virtual int flags() { return 0; }

protected:
    ~ThreadProcedure() = default;
};

// A job that runs on several threads at once, each call with its own thread index.
class QUIL_API MultiThreaded {
public:
    // abortFlag: non-zero once the core wants the job to stop (the progress object asked to);
    // doneCounter: units finished, which the job may advance for the progress display.
    virtual int run(int* abortFlag, int* doneCounter, int threadIndex, int threadCount) = 0;
    // Kept for the core's interface; the core does not use the answer.
    virtual int flags() { return 0; }

protected:
    ~MultiThreaded() = default;
};

class QUIL_API ThreadManager {
public:
    // workerCount < 1: one worker per processor.
    explicit ThreadManager(int workerCount = 0);
    virtual ~ThreadManager();
    ThreadManager(const ThreadManager&) = delete;
    ThreadManager& operator=(const ThreadManager&) = delete;

    // Processors of the machine, read once; at least 1.
    static int getProcessorCount();
    int getWorkerCount() const { return workerCount; }

    // Runs procedure->run() on a worker and returns at once. `value` is passed by callers as 0.
    virtual void start(ThreadProcedure* procedure, int value);

    // Runs job->run on threadCount threads (indices 0 ... threadCount - 1; < 1 means one per
    // worker) and returns when every call has returned. Meanwhile, in 100 ms steps, the
    // progress object (may be null) gets the done counter as its current value, and a stop
    // request sets the job's abort flag. Returns the abort flag.
    virtual int runJob(int threadCount, MultiThreaded* job, ProgressCallback* progress, int value);

private:
    struct Pool;  // threads and queue, kept out of this widely included header

    Pool* pool;
    int workerCount;
};

}  // namespace QUtils
