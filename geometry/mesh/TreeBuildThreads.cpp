#include "geometry/mesh/TreeBuildThreads.h"

#include "framework/plugin/Allocation.h"
#include "platform/os/Event.h"
#include "platform/os/SpinEnter.h"
#include "qutils/ProgressCallback.h"

namespace QUtils {

namespace {
// Read once when the library is loaded.
const int machineProcessorCount = ThreadManager::getProcessorCount();
std::atomic<int> processorCountOverride{0};
}  // namespace

int getTreeProcessorCount() {
    int n = processorCountOverride.load(std::memory_order_relaxed);
    return n > 0 ? n : machineProcessorCount;
}

void setTreeProcessorCount(int n) { processorCountOverride.store(n > 0 ? n : 0, std::memory_order_relaxed); }

void BuildThreadBase::run() {
    if (tree) tree->runRecord(*this);
}

TreeBuildThreads::TreeBuildThreads() { initSpinningCriticalSection(lock); }

TreeBuildThreads::~TreeBuildThreads() {
    delete doneEvent;  // left only by a build that threw
    deleteCriticalSection(lock);
}

void TreeBuildThreads::beginBuild(ThreadManager* manager) {
    numRunning = 0;
    threadManager = manager;
    workerFailure = nullptr;
}

void TreeBuildThreads::bindRecords(int count, ProgressCallback* progress) {
    for (int i = 0; i < count; ++i) {
        BuildThreadBase& r = record(i);
        r.tree = this;
        r.progress = progress;
        r.busy = 0;
    }
}

void TreeBuildThreads::unbindRecords(int count) {
    for (int i = 0; i < count; ++i) {
        BuildThreadBase& r = record(i);
        r.freeList();
        r.tree = nullptr;
        r.progress = nullptr;
    }
}

void TreeBuildThreads::claimRecord(BuildThreadBase& r) {
    os::SpinGuard guard(lock);
    r.busy = 1;
}

BuildThreadBase* TreeBuildThreads::claimHelper(int faces) {
    if (faces <= handOffMinFaces || numThreads <= numRunning.load(std::memory_order_relaxed) || numThreads <= 0)
        return nullptr;
    return claimFreeRecord();
}

BuildThreadBase* TreeBuildThreads::claimFreeRecord() {
    os::SpinGuard guard(lock);
    for (int i = 0; i < numThreads; ++i) {
        BuildThreadBase& r = record(i);
        if (r.busy == 0) {
            r.busy = 1;
            return &r;
        }
    }
    return nullptr;
}

void TreeBuildThreads::releaseRecord(BuildThreadBase& r) {
    r.resetList();
    os::SpinGuard guard(lock);
    r.busy = 0;
}

void TreeBuildThreads::startRecord(BuildThreadBase& r) {
    {
        os::SpinGuard guard(lock);
        ++numRunning;
    }
    try {
        threadManager->start(&r, 0);
    } catch (...) {
        // Never counted as running: otherwise the builder would wait for it for ever.
        {
            os::SpinGuard guard(lock);
            --numRunning;
        }
        releaseRecord(r);
        throw;
    }
}

void TreeBuildThreads::runRecord(BuildThreadBase& r) {
    std::exception_ptr failure;
    try {
        runJob(r);
    } catch (...) {
        // An escaped exception would end the process and leave the builder waiting: hand it
        // to the builder instead.
        failure = std::current_exception();
    }
    r.resetList();
    os::SpinGuard guard(lock);
    if (failure && !workerFailure) workerFailure = failure;
    r.busy = 0;
    if (--numRunning == 0 && doneEvent) doneEvent->pulse();
}

void TreeBuildThreads::logBuildData(ProgressCallback* progress, int faces, size_t recordSize) {
    if (!progress) return;
    const size_t bytes = static_cast<size_t>(faces) * recordSize;
    progress->info(ProgressCallback::Progress, "Allocating memory for build data of %i faces (%i bytes, %.1f MB).\n",
                   faces, static_cast<int>(bytes), static_cast<double>(static_cast<float>(bytes) / 1048576.0f));
}

void TreeBuildThreads::logProgress(ProgressCallback* progress, const char* text) {
    if (progress) progress->info(ProgressCallback::Progress, "%s", text);
}

void TreeBuildThreads::createDoneEvent(ProgressCallback* progress, bool manualReset) {
    logProgress(progress, "Creating 'done' event.\n");
    delete doneEvent;  // left only by an earlier build that threw
    doneEvent = new os::Event(manualReset ? os::Event::Reset::Manual : os::Event::Reset::Automatic, false);
}

void TreeBuildThreads::runRecords(BuildThreadBase& first, ProgressCallback* progress) {
    logProgress(progress, "Starting first thread.\n");
    if (threadManager) {
        try {
            startRecord(first);
        } catch (...) {
            // Records started before it (the right half of a root split with the workers)
            // may be running: they end before the failure reaches the caller.
            if (numRunning.load() > 0) waitForRecords(progress);
            throw;
        }
    } else {
        ++numRunning;
        first.run();
    }
    logProgress(progress, "Waiting for thread completion.\n");
    if (threadManager) waitForRecords(progress);
}

void TreeBuildThreads::waitForRecords(ProgressCallback* progress) {
    // A pulse given before this thread waits is missed: the count is tested before every step
    // (records that finished before the wait began end it at once) and after it (a pulse
    // given between the test and the wait ends it one step later).
    while (numRunning.load() > 0) {
        if (doneEvent->wait(100)) break;
        if (progress) {
            progress->update();
            progress->setCurrent(countFaceRefs());
            if (progress->getAbort()) progress->acknowledgeAbort(1);
        }
    }
    // The last record pulses inside the lock: once we hold it, that record is done with the
    // event and the tree.
    os::SpinGuard guard(lock);
}

void TreeBuildThreads::releaseDoneEvent(ProgressCallback* progress) {
    logProgress(progress, "Releasing thread resources.\n");
    delete doneEvent;
    doneEvent = nullptr;
}

void TreeBuildThreads::rethrowWorkerFailure() {
    if (!workerFailure) return;
    std::exception_ptr failure = workerFailure;
    workerFailure = nullptr;
    std::rethrow_exception(failure);
}

}  // namespace QUtils
