#include "geometry/mesh/TreeBuildThreads.h"

#include <atomic>

#include "geometry/mesh/SDTreeBase.h"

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

void SDBuildThread::run() {
    if (tree) tree->runRecord(*this);
}

}  // namespace QUtils
