// The thread side of the tree builds, shared by the SD-tree and the motion-blur tree: the
// processor count that sizes a tree's set of build records, the build record that runs one
// subtree on a worker of the core's thread manager, and the coordination around the records
// (claim, start, the worker's finish, the builder's wait).
//
// Protocol: a record is free (busy 0), claimed (busy 1, its job and list being written by the
// claiming thread), then running from its start until its run clears busy. The tree's lock
// guards busy and the tree's running count; only the claiming thread (before the start) and
// the worker (after it) touch the record's list.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>

#include "geometry/mesh/BuildList.h"
#include "platform/os/CriticalSection.h"
#include "qutils/ThreadManager.h"

namespace QUtils {

namespace os {
class Event;
}
class TreeBuildThreads;

// Calls body(i) for every i below count, each call on whichever of the manager's workers claims
// it, and returns once all have returned; the first exception a call threw is thrown again
// here. Never from one of the manager's own workers.
template <class Body>
void runForEach(ThreadManager& manager, size_t count, Body&& body) {
    class Job : public MultiThreaded {
    public:
        Job(size_t count, Body& body) : count(count), body(body) {}
        int run(int*, int*, int, int) override {
            for (size_t i = next++; i < count; i = next++) {
                try {
                    body(i);
                } catch (...) {
                    std::lock_guard<std::mutex> guard(failureLock);
                    if (!failure) failure = std::current_exception();
                }
            }
            return 0;
        }
        std::exception_ptr failure;

    private:
        const size_t count;
        Body& body;
        std::atomic<size_t> next{0};
        std::mutex failureLock;
    };
    Job job(count, body);
    manager.runJob(0, &job, nullptr, 0);
    if (job.failure) std::rethrow_exception(job.failure);
}

// Processors of the machine, read once when the library is loaded; tree builds create one
// build record per processor.
int getTreeProcessorCount();
// Replaces the count for later builds (hosts that limit a build's threads, tests).
// n < 1 restores the machine's count.
void setTreeProcessorCount(int n);

// What every build record has, whatever its build records and job.
class BuildThreadBase : public ThreadProcedure {
public:
    // Runs the job's subtree, then frees the record and, as the last running record, wakes the
    // waiting builder. An unbound record does nothing.
    void run() override;

    // Empties the build list but keeps its blocks for the next job.
    virtual void resetList() = 0;
    // Empties the build list and frees its blocks.
    virtual void freeList() = 0;

    TreeBuildThreads* tree = nullptr;
    int busy = 0;
    ProgressCallback* progress = nullptr;

protected:
    ~BuildThreadBase() {
        tree = nullptr;
        progress = nullptr;
    }
};

// A build record whose list holds build records of type Record.
template <class Record>
class BuildThread : public BuildThreadBase {
public:
    void resetList() override { list.reset(); }
    void freeList() override { list.freeMem(); }

    BuildList<Record> list;
};

// The build coordination of a face tree. The tree owns its array of records and answers for
// them through record(); everything else about sharing a build with the workers lives here.
class TreeBuildThreads {
public:
    // Nodes with more faces than this may be handed to another build record.
    static constexpr int handOffMinFaces = 1500;

    os::CriticalSection lock;         // guards numRunning and the records' busy flags
    std::atomic<int> numRunning{0};   // records started and not yet finished
    int numThreads = 0;               // records a build may hand work to
    os::Event* doneEvent = nullptr;   // exists while a build waits for its records
    ThreadManager* threadManager = nullptr;  // of the last build

protected:
    TreeBuildThreads();
    virtual ~TreeBuildThreads();
    TreeBuildThreads(const TreeBuildThreads&) = delete;
    TreeBuildThreads& operator=(const TreeBuildThreads&) = delete;

    // What the tree supplies.
    virtual BuildThreadBase& record(int index) = 0;
    // The recursive step on the record's job, on the worker that runs the record.
    virtual void runJob(BuildThreadBase& record) = 0;
    // Face references made so far: the progress shown while the builder waits.
    virtual int countFaceRefs() = 0;

    // Start of every build: nothing runs, no failure is pending.
    void beginBuild(ThreadManager* manager);
    // Binds the first count records to this tree and progress, all free.
    void bindRecords(int count, ProgressCallback* progress);
    // Frees the lists of the first count records and unbinds them.
    void unbindRecords(int count);
    // Unbinds and deletes the tree's array of count records.
    template <class Record>
    void deleteRecords(Record*& records, int count) {
        if (records) {
            unbindRecords(count);
            delete[] records;
        }
        records = nullptr;
    }
    // Claims a record known to be free (no worker runs yet).
    void claimRecord(BuildThreadBase& record);
    // A free record, claimed, for the right half of a node of `faces` faces; null when the
    // node is too small or no record is free.
    BuildThreadBase* claimHelper(int faces);
    // Gives back a claimed record that was never started.
    void releaseRecord(BuildThreadBase& record);
    // Counts the record as running and has the thread manager run it.
    void startRecord(BuildThreadBase& record);

    // Logs both figures of the build data of `faces` records of recordSize bytes each.
    static void logBuildData(ProgressCallback* progress, int faces, size_t recordSize);
    static void logProgress(ProgressCallback* progress, const char* text);
    // Creates the event the last finishing record pulses (manual or automatic reset).
    void createDoneEvent(ProgressCallback* progress, bool manualReset);
    // Starts first (holding the root's job, or its left half once the root was split with the
    // workers) and waits until every record has finished; a first that cannot start waits for
    // the records already running before its failure goes on. Without a thread manager first
    // runs on the calling thread.
    void runRecords(BuildThreadBase& first, ProgressCallback* progress);
    void releaseDoneEvent(ProgressCallback* progress);
    // Rethrows the first failure of a record, which reached no caller on its worker.
    void rethrowWorkerFailure();

private:
    friend class BuildThreadBase;

    void runRecord(BuildThreadBase& record);
    BuildThreadBase* claimFreeRecord();
    void waitForRecords(ProgressCallback* progress);

    std::exception_ptr workerFailure;  // first failure of a record in this build
};

}  // namespace QUtils
