#include "geometry/mesh/TraceNode.h"

#include <cstdio>

#include "framework/plugin/Allocation.h"

namespace meshtrace {

void throwCopyTooLarge(const char* what, size_t count) {
    // Per thread, so that the text outlives the throw, as an allocation failure's does.
    thread_local char report[200];
    std::snprintf(report, sizeof report,
                  "Face tree too large for its walk copy: %zu %s; a copy indexes at most %zu (2^30 - 1).", count, what,
                  TraceNode::maxIndex - 1);
    QUtils::debugPrintf("%s\n", report);
    throw static_cast<const char*>(report);
}

}  // namespace meshtrace
