/*
 * Lays a leaf's primitives out in one block of keys and records, and recycles such blocks while
 * queries on other threads may still read them. A block goes from take, through fillLeafRecord, to
 * the tree, and comes back through retire. It is handed out again once the epochs that enter put
 * in the thread slots show no older query. enter refuses threads until prepare has made their
 * slots.
 */
#include "settings/rayserver/LeafRecords.h"

#include <cstring>
#include <new>

namespace QUtils {
namespace NDTree {

namespace {

int intersectInPlace(const void*, DynamicPrimitive<StaticBox>* primitive, RayHit& ray) { return primitive->intersect(ray); }

// Blocks start on a cache line: the header and the first key share it.
constexpr size_t blockAlignment = 64;

size_t blockBytes(uint32_t sizeClass) {
    return sizeof(LeafRecordBlock) + (size_t(1) << sizeClass) * sizeof(LeafRecord) +
           LeafRecordBlock::keyCapacity(sizeClass) * sizeof(LeafRecordKey);
}

}  // namespace

StaticBunchPrimitive::InlineHitFilter fillLeafRecord(LeafRecordBlock& block, uint32_t i, DynamicPrimitive<StaticBox>* p,
                                                     StaticBunchPrimitive::InlineHitTest& checkedTest) {
    LeafRecord& record = block.records()[i];
    constexpr uint32_t lanes = StaticBunchPrimitive::inlineKeyLanes;
    LeafRecordKey* group = block.keys() + (i - i % lanes);
    // Block memory starts out raw or holds old keys, so a group is cleared at its first lane.
    // Records must therefore be filled in rising order, or this would wipe keys already packed.
    if (i % lanes == 0) std::memset(group, 0, lanes * sizeof(LeafRecordKey));
    record.primitive = p;
    record.owner = p->owner;
    auto* bunch = dynamic_cast<StaticBunchPrimitive*>(p);
    record.test = bunch ? bunch->packInlineHit(record.data) : nullptr;
    // Also taken when the primitive is a bunch that packs nothing; checkedTest then stays as the
    // caller had it.
    if (!record.test) {
        record.test = &intersectInPlace;
        return nullptr;
    }
    checkedTest = record.test;
    return bunch->packInlineKey(group, i % lanes, checkedTest);
}

bool LeafRecordStore::reusable(const LeafRecordBlock* block) const {
    // Pairs with the fence of enter: either the slot shows the query or the query saw the unlink.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (int i = 0; i < slotCount; ++i) {
        const uint64_t e = slots[i].epoch.load(std::memory_order_acquire);
        // For a block retired at 6, a slot at 5 holds it back, while 6 or 0 does not.
        if (e != 0 && e < block->retiredAt) return false;
    }
    return true;
}

LeafRecordBlock* LeafRecordStore::take(uint32_t count) {
    // Rounds up to a power of two: a count of 5 gives class 3 with room for 8, and 0 or 1 gives
    // class 0.
    uint32_t sizeClass = 0;
    while ((uint32_t(1) << sizeClass) < count) ++sizeClass;
    if (retired.size() <= sizeClass) retired.resize(sizeClass + 1);
    std::deque<LeafRecordBlock*>& queue = retired[sizeClass];
    LeafRecordBlock* block = nullptr;
    // The front is the oldest, so when it is still held the later ones are too.
    if (!queue.empty() && reusable(queue.front())) {
        block = queue.front();
        queue.pop_front();
    } else {
        block = static_cast<LeafRecordBlock*>(::operator new(blockBytes(sizeClass), std::align_val_t(blockAlignment)));
        block->sizeClass = sizeClass;
        blocks.push_back(block);
        bytes += blockBytes(sizeClass);
    }
    block->count = count;
    return block;
}

// With the epoch at 1 the block gets 2: queries that announced 1 hold it, later ones announce at
// least 2.
void LeafRecordStore::retire(LeafRecordBlock* block) {
    // The block was unlinked before this step: a query that announces a later epoch cannot
    // find it.
    block->retiredAt = epoch.fetch_add(1) + 1;
    retired[block->sizeClass].push_back(block);
}

void LeafRecordStore::prepare(int threadCount) {
    slotCount = threadCount > 0 ? threadCount : 0;
    slots.reset(slotCount ? new Slot[size_t(slotCount)] : nullptr);
    // Emptied first, since blocks already waiting here are listed again below.
    for (auto& queue : retired) queue.clear();
    for (LeafRecordBlock* block : blocks) {
        // No epoch is below 0, so reusable accepts the block at once.
        block->retiredAt = 0;
        if (retired.size() <= block->sizeClass) retired.resize(block->sizeClass + 1);
        retired[block->sizeClass].push_back(block);
    }
}

void LeafRecordStore::clear() {
    for (LeafRecordBlock* block : blocks) ::operator delete(block, std::align_val_t(blockAlignment));
    blocks.clear();
    retired.clear();
    bytes = 0;
}

bool LeafRecordStore::enter(int threadIndex, bool& nested) {
    if (threadIndex < 0 || threadIndex >= slotCount) return false;
    std::atomic<uint64_t>& slot = slots[threadIndex].epoch;
    nested = slot.load(std::memory_order_relaxed) != 0;
    if (nested) return true;
    slot.store(epoch.load(std::memory_order_acquire), std::memory_order_relaxed);
    // The announcement is seen by a retirement that follows, or the query sees its unlink.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return true;
}

void LeafRecordStore::leave(int threadIndex, bool nested) {
    // Release keeps the query's record reads ahead of the 0 that lets take reuse the block.
    if (!nested) slots[threadIndex].epoch.store(0, std::memory_order_release);
}

}  // namespace NDTree
}  // namespace QUtils
