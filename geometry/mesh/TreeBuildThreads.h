// The thread side of the tree builds: the processor count that sizes a tree's set of build
// records, and the build record that runs one subtree on a worker of the core's thread
// manager.
//
// Protocol: a record is free (busy 0), claimed (busy 1, its job and list being written by the
// claiming thread), then running from its start until run() clears busy. The tree's lock
// guards busy and the tree's running count; only the claiming thread (before the start) and
// the worker (after it) touch the record's list.
#pragma once

#include "geometry/mesh/SDTreeTypes.h"
#include "qutils/ThreadManager.h"

namespace QUtils {

class SDTreeBase;

// Processors of the machine, read once when the library is loaded; tree builds create one
// build record per processor.
int getTreeProcessorCount();
// Replaces the count for later builds (hosts that limit a build's threads, tests).
// n < 1 restores the machine's count.
void setTreeProcessorCount(int n);

class SDBuildThread : public ThreadProcedure {
public:
    SDBuildThread() = default;
    ~SDBuildThread() {
        tree = nullptr;
        progress = nullptr;
    }

    // Runs the job's subtree, then frees the record and, as the last running record, wakes the
    // waiting builder. An unbound record does nothing.
    void run() override;

    SDTreeBase* tree = nullptr;
    int busy = 0;
    ProgressCallback* progress = nullptr;
    FaceBuildList list;
    // The job.
    TreeBox box = TreeBox::empty();
    TreeBox faces = TreeBox::empty();  // bounds of the records in list
    SDTreeNode* slot = nullptr;
    int level = 0;
    int depth = 0;
};

}  // namespace QUtils
