// Receiver of the partition-level leaves of a domain tree (DomainTessellator::forEachLeaf).
#pragma once

namespace QUtils {

class DomainTreeCell;

class PartitionCallback {
public:
    // cell is a leaf of the tree; it stays valid until the tessellator is rebuilt or destroyed.
    virtual void handlePartition(DomainTreeCell& cell) = 0;
    virtual ~PartitionCallback() = default;
};

}  // namespace QUtils
