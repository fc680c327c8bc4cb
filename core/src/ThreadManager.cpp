/*
 * Runs work on a fixed set of threads that take tasks from one queue in the order they were added.
 * start only queues a procedure and returns, while runJob queues one call per index and blocks
 * until the last has ended, passing progress and abort requests along. queueLock guards the queue
 * and the stopping flag. Destruction first lets the workers empty the queue, so a procedure given
 * to start must live until it has run.
 */
#include "qutils/ThreadManager.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "qutils/ProgressCallback.h"

namespace QUtils {

int ThreadManager::getProcessorCount() {
    static const int count = [] {
        unsigned n = std::thread::hardware_concurrency();
        // hardware_concurrency may return 0 when the count is unknown.
        return n > 0 ? static_cast<int>(n) : 1;
    }();
    return count;
}

struct ThreadManager::Pool {
    void workerLoop();
    void enqueue(std::function<void()> task);

    std::vector<std::thread> workers;
    std::deque<std::function<void()>> queue;
    std::mutex queueLock;
    std::condition_variable queueChanged;
    bool stopping = false;
};

ThreadManager::ThreadManager(int workers) : pool(new Pool), workerCount(workers > 0 ? workers : getProcessorCount()) {
    pool->workers.reserve(workerCount);
    for (int i = 0; i < workerCount; ++i) pool->workers.emplace_back([this] { pool->workerLoop(); });
}

ThreadManager::~ThreadManager() {
    {
        std::lock_guard<std::mutex> guard(pool->queueLock);
        // Set under the lock, so that a worker about to wait cannot miss it.
        pool->stopping = true;
    }
    pool->queueChanged.notify_all();
    for (std::thread& worker : pool->workers) worker.join();
    delete pool;
}

void ThreadManager::Pool::workerLoop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> guard(queueLock);
            queueChanged.wait(guard, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) return;  // stopping, and nothing left to run
            task = std::move(queue.front());
            queue.pop_front();
        }
        // Runs without the lock, so other workers can take tasks meanwhile.
        task();
    }
}

void ThreadManager::Pool::enqueue(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> guard(queueLock);
        queue.push_back(std::move(task));
    }
    queueChanged.notify_one();
}

void ThreadManager::start(ThreadProcedure* procedure, int /*value*/) {
    if (procedure) pool->enqueue([procedure] { procedure->run(); });
}

int ThreadManager::runJob(int threadCount, MultiThreaded* job, ProgressCallback* progress, int /*value*/) {
    if (!job) return 0;
    if (threadCount < 1) threadCount = getWorkerCount();
    int abortFlag = 0;
    int doneCounter = 0;
    // The tasks refer to these locals, so runJob must not return before running is 0. With more
    // calls than workers the rest wait in the queue, so calls must not wait for each other.
    int running = threadCount;
    std::mutex finishLock;
    std::condition_variable finished;
    for (int index = 0; index < threadCount; ++index) {
        pool->enqueue([&, index] {
            job->run(&abortFlag, &doneCounter, index, threadCount);
            std::lock_guard<std::mutex> guard(finishLock);
            // Notifying under the lock keeps runJob from returning and destroying finished during
            // the call.
            if (--running == 0) finished.notify_all();
        });
    }
    std::unique_lock<std::mutex> guard(finishLock);
    while (!finished.wait_for(guard, std::chrono::milliseconds(100), [&] { return running == 0; })) {
        if (!progress) continue;
        // The job's workers write these words without a lock: read and write them atomically.
        progress->setCurrent(__atomic_load_n(&doneCounter, __ATOMIC_RELAXED));
        if (progress->getAbort()) __atomic_store_n(&abortFlag, 1, __ATOMIC_RELAXED);
    }
    return __atomic_load_n(&abortFlag, __ATOMIC_RELAXED);
}

}  // namespace QUtils
