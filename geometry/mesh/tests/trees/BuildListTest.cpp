// The build list over many blocks: the first blocks from the heap, the rest carved from
// large blocks, kept by reset and freed by freeMem.
#include <gtest/gtest.h>

#include "geometry/mesh/SDTreeTypes.h"

using QUtils::FaceBuildList;
using QUtils::FaceBuildRecord;

namespace {

FaceBuildRecord recordOf(size_t i) {
    FaceBuildRecord r{reinterpret_cast<void*>(i), QUtils::TreeBox::empty()};
    r.box.bmin[0] = static_cast<float>(i);
    return r;
}

// Every record from the first, as numbered by recordOf.
void expectNumbered(const FaceBuildList& list, size_t n) {
    ASSERT_EQ(list.count(), n);
    FaceBuildList::Cursor cursor = list.begin();
    for (size_t i = 0; i < n; ++i) {
        const FaceBuildRecord* r = list.next(cursor);
        ASSERT_NE(r, nullptr) << i;
        ASSERT_EQ(r->face, reinterpret_cast<void*>(i)) << i;
        ASSERT_EQ(r->box.bmin[0], static_cast<float>(i)) << i;
    }
    EXPECT_EQ(list.next(cursor), nullptr);
}

}  // namespace

TEST(BuildList, KeepsOrderAcrossHeapAndLargeBlocks) {
    // Past the heap blocks and into a second large block.
    const size_t n = FaceBuildList::recordsPerBlock *
                         (FaceBuildList::plainBlocks + FaceBuildList::blocksPerChunk + 2) + 7;
    FaceBuildList list;
    for (size_t i = 0; i < n; ++i) list.push(recordOf(i));
    expectNumbered(list, n);

    FaceBuildRecord last;
    ASSERT_TRUE(list.pop(last));
    EXPECT_EQ(last.face, reinterpret_cast<void*>(n - 1));
    list.truncate(FaceBuildList::recordsPerBlock * 3 + 1);  // back into a carved block
    expectNumbered(list, FaceBuildList::recordsPerBlock * 3 + 1);

    // Reset keeps the blocks; the list fills them again from the first.
    list.reset();
    for (size_t i = 0; i < n; ++i) list.push(recordOf(i));
    expectNumbered(list, n);

    list.freeMem();
    EXPECT_EQ(list.count(), 0u);
    FaceBuildRecord none;
    EXPECT_FALSE(list.pop(none));
    for (size_t i = 0; i < 10; ++i) list.push(recordOf(i));
    expectNumbered(list, 10);
}
