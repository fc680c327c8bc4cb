// The static primitive tree's leaf records: a leaf's primitives side by side, each with the
// test that answers for it, so that a ray tests a leaf reading contiguous memory instead of
// one list entry and one primitive after another. A primitive that packs an inline record
// (StaticBunchPrimitive::packInlineHit) is tested on that copy; any other is called in place.
//
// A record block is written once, under the tree lock, before the leaf publishes it; when the
// leaf's list changes the tree unlinks the block and retires it here. A retired block is
// written again only once no query that began before its retirement is still running: each
// query announces, in its thread's slot, the epoch it began in (enter / leave).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "qutils/DynamicPrimitive.h"

namespace QUtils {
namespace NDTree {

struct alignas(16) LeafRecord {
    unsigned char data[StaticBunchPrimitive::inlineHitBytes];
    StaticBunchPrimitive::InlineHitTest test;
    DynamicPrimitive<StaticBox>* primitive;
    GeometryGenerator* owner;  // the primitive's when the record was made
};
static_assert(sizeof(LeafRecord) == 96, "one and a half cache lines");

struct alignas(16) LeafRecordKey {
    unsigned char data[StaticBunchPrimitive::inlineKeyBytes];
};

// The header, a key for each record, then the records. The keys hold the first check of every
// record when all of the leaf's primitives pack a key for the same check (filter), else they
// are unused (filter null); they follow the header, so that a ray reads the check's data from
// the header's line on.
struct alignas(16) LeafRecordBlock {
    uint64_t retiredAt;  // the epoch its retirement began (0: free since the tree was prepared)
    uint32_t count;
    uint32_t sizeClass;  // room for 1 << sizeClass records
    StaticBunchPrimitive::InlineHitFilter filter;
    StaticBunchPrimitive::InlineHitTest checkedTest;  // each record's test where filter lets it through
    LeafRecordKey* keys() { return reinterpret_cast<LeafRecordKey*>(this + 1); }
    const LeafRecordKey* keys() const { return reinterpret_cast<const LeafRecordKey*>(this + 1); }
    LeafRecord* records() { return reinterpret_cast<LeafRecord*>(keys() + keyCapacity(sizeClass)); }
    const LeafRecord* records() const { return reinterpret_cast<const LeafRecord*>(keys() + keyCapacity(sizeClass)); }
    // Whole groups of keys for 1 << sizeClass records.
    static size_t keyCapacity(uint32_t sizeClass) {
        return std::max(size_t(1) << sizeClass, size_t(StaticBunchPrimitive::inlineKeyLanes));
    }
};

// Fills record i of a block with p (its packed copy and test, or a call of p's own intersect)
// and its key; the check that reads the key (with the test after it), null when p packs none.
// The keys' groups are zero until their lanes are packed.
StaticBunchPrimitive::InlineHitFilter fillLeafRecord(LeafRecordBlock& block, uint32_t i, DynamicPrimitive<StaticBox>* p,
                                                     StaticBunchPrimitive::InlineHitTest& checkedTest);

class LeafRecordStore {
public:
    LeafRecordStore() = default;
    ~LeafRecordStore() { clear(); }
    LeafRecordStore(const LeafRecordStore&) = delete;
    LeafRecordStore& operator=(const LeafRecordStore&) = delete;

    // --- Under the tree lock ----------------------------------------------------------------
    // A block with room for count records (count set, records unset): a retired one that no
    // running query can hold, else a new one.
    LeafRecordBlock* take(uint32_t count);
    // The block is no longer reachable from the tree.
    void retire(LeafRecordBlock* block);

    // --- Between frames (no query runs) --------------------------------------------------------
    // One announcement slot per render thread; every block becomes free.
    void prepare(int threadCount);
    // Frees every block.
    void clear();
    uint64_t memoryUsage() const { return bytes; }

    // --- Queries ------------------------------------------------------------------------------
    // Announces a query of the thread: false when the thread has no slot (the query must read
    // no records). A nested query of the same thread keeps the outer one's announcement.
    bool enter(int threadIndex, bool& nested);
    void leave(int threadIndex, bool nested);

private:
    struct alignas(64) Slot {
        std::atomic<uint64_t> epoch{0};  // 0: no query
    };
    bool reusable(const LeafRecordBlock* block) const;

    std::atomic<uint64_t> epoch{1};
    std::unique_ptr<Slot[]> slots;
    int slotCount = 0;
    std::vector<std::deque<LeafRecordBlock*>> retired;  // by size class, oldest first
    std::vector<LeafRecordBlock*> blocks;               // every block, for clear()
    uint64_t bytes = 0;
};

}  // namespace NDTree
}  // namespace QUtils
