/*
 * Checks two growing containers and the locked allocator built on one of them. A table keeps its
 * elements in one array whose capacity is rounded by a step; a sequence hands out pointers from a
 * chain of blocks, so its elements stay where they are as it grows. Both report a failed
 * allocation by throwing a text and must remain usable with their old contents. The failure tests
 * fill the container first and arm the failing allocation afterwards, with the exact byte size of
 * the next request.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/plugin/Sequence.h"
#include "framework/plugin/Table.h"
#include "framework/tests/FailingAllocation.h"

namespace {

struct Record {
    int id;
    double value;
};

TEST(Table, StartsEmpty) {
    QUtils::Table<Record> table(30);
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.capacity(), 0);
    EXPECT_EQ(table.growthStep(), 30);
    EXPECT_EQ(table.data(), nullptr);
}

// Rounding happens only when the storage is full. With step 30 the first append reserves 30, the
// 30th still fits, and the 31st moves on to 60.
TEST(Table, CapacityGrowsToTheNextMultipleOfTheStep) {
    struct Case {
        int step;
        int appends;
        int capacity;
    };
    const Case cases[] = {
        {30, 30, 30}, {30, 31, 60}, {100, 1, 100}, {100, 100, 100}, {100, 101, 200},
        // Always a multiple strictly above the new count: step 1 keeps one spare element.
        {1, 1, 2}, {1, 2, 2}, {1, 3, 4}, {1, 7, 8},
    };
    for (const Case& c : cases) {
        QUtils::Table<int> table(c.step);
        for (int i = 0; i < c.appends; ++i)
            table.append(i * 3);
        EXPECT_EQ(table.count(), c.appends);
        EXPECT_EQ(table.capacity(), c.capacity) << "step " << c.step << ", " << c.appends << " appends";
        for (int i = 0; i < c.appends; ++i)
            ASSERT_EQ(table[i], i * 3) << "element lost while growing";
    }
}

TEST(Containers, ZeroSizesAreTakenAsOne) {
    QUtils::Table<int> table(0);  // a step of 0 would divide by zero
    table.append(1);
    EXPECT_EQ(table.growthStep(), 1);
    // Step 0 acts as step 1, and the capacity is the next multiple strictly above the new count of
    // 1, hence 2.
    EXPECT_EQ(table.capacity(), 2);
    QUtils::Sequence<int> sequence(0);  // a block of 0 would hand out an element it lacks
    int* first = sequence.newElement();
    int* second = sequence.newElement();
    *first = 1;
    *second = 2;
    EXPECT_NE(first, second);
    EXPECT_EQ(sequence.firstBlock()->capacity, 1u);
}

TEST(Table, SetCountExactOrByStep) {
    QUtils::Table<int> table(8);
    table.setCount(8);
    // Asking for 8 with step 8 gives (8 / 8 + 1) * 8 = 16, since the multiple must lie strictly
    // above the count.
    EXPECT_EQ(table.capacity(), 16);
    table.setCount(3);
    EXPECT_EQ(table.count(), 3);
    EXPECT_EQ(table.capacity(), 16);  // shrinking keeps the storage
    // The second argument asks for an exact fit: 20 elements, where rounding by the step would
    // give 24.
    table.setCount(20, true);
    EXPECT_EQ(table.capacity(), 20);
    table.reserve(50);
    EXPECT_EQ(table.capacity(), 50);
    EXPECT_EQ(table.count(), 20);
}

TEST(Table, AppendReturnsTheNewSlot) {
    QUtils::Table<Record> table(2);
    for (int i = 0; i < 5; ++i)
        *table.append() = Record{i, i * 0.5};
    EXPECT_EQ(table[4].id, 4);
    EXPECT_EQ(table[3].value, 1.5);
    table.freeMem();
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.capacity(), 0);
    EXPECT_EQ(table.data(), nullptr);
}

TEST(Table, FailedGrowthThrowsTheReportAndKeepsTheElements) {
    QUtils::Table<int32_t> table(10);
    for (int i = 0; i < 10; ++i)
        table.append(i);
    // The table is full at 10, so the next append asks for 20 elements of 4 bytes, the 80 bytes
    // named in the report. Armed any earlier, the hook would be in place while the table is still
    // being filled.
    FailingAllocation failing(20 * sizeof(int32_t));
    try {
        table.append(10);
        FAIL() << "no failure reported";
    } catch (const char* text) {
        // Only the start of the text is compared, because the report goes on after the size.
        EXPECT_EQ(std::string(text).rfind("Memory allocation failure; 80 bytes requested;", 0), 0u) << text;
    }
    EXPECT_EQ(table.count(), 10);
    EXPECT_EQ(table.capacity(), 10);
    EXPECT_EQ(table[9], 9);
}

TEST(Sequence, HandsOutElementsBlockByBlock) {
    QUtils::Sequence<Record> sequence(10);
    std::vector<Record*> elements;
    for (int i = 0; i < 25; ++i) {
        elements.push_back(sequence.newElement());
        elements.back()->id = i;
    }
    EXPECT_EQ(sequence.count(), 25u);
    std::vector<size_t> used;
    for (auto* block = sequence.firstBlock(); block; block = block->next) {
        EXPECT_EQ(block->capacity, 10u);
        used.push_back(block->used);
    }
    // 25 elements in blocks of 10 fill two blocks and half of a third.
    EXPECT_EQ(used, (std::vector<size_t>{10, 10, 5}));
    EXPECT_EQ(elements[1], elements[0] + 1);  // contiguous within a block
    EXPECT_EQ(sequence.firstBlock()->next->next->elements, elements[20]);
    // The cursor walks every handed-out element in order.
    auto cursor = sequence.begin();
    int expected = 0;
    // The cursor stops at the last element handed out, not at the end of the block's capacity, so
    // the five unused slots are not visited.
    while (Record* record = sequence.next(cursor))
        EXPECT_EQ(record->id, expected++);
    EXPECT_EQ(expected, 25);
    // Memory is counted by whole blocks with their headers, whether or not the elements are in
    // use.
    EXPECT_EQ(sequence.memoryUsage(), 3 * (10 * sizeof(Record) + sizeof(_SequenceBlock<Record>)));
}

TEST(Sequence, ArraysAreContiguousAndGetTheirOwnBlockWhenLarge) {
    QUtils::Sequence<int> sequence(10);
    int* first = sequence.newArray(6);
    int* second = sequence.newArray(3);
    EXPECT_EQ(second, first + 6);
    // Nine of the ten slots are taken, so 25 more cannot follow on. The large array gets a block
    // of its own size and the last slot of the first block stays unused.
    int* large = sequence.newArray(25);  // does not fit: a block of 25
    EXPECT_EQ(sequence.currentBlock()->capacity, 25u);
    EXPECT_EQ(sequence.currentBlock()->elements, large);
    int* next = sequence.newElement();  // the full block of 25 has no room: a new block of 10
    EXPECT_EQ(sequence.currentBlock()->capacity, 10u);
    EXPECT_EQ(sequence.currentBlock()->elements, next);
    // 6 + 3 + 25 + 1: the slot skipped in the first block is not counted.
    EXPECT_EQ(sequence.count(), 35u);
}

TEST(Sequence, ResetReusesTheBlocks) {
    QUtils::Sequence<int> sequence(4);
    std::vector<int*> before;
    for (int i = 0; i < 9; ++i)
        before.push_back(sequence.newElement());
    // Keeps the three blocks and only rewinds them, so the same addresses come back in the same
    // order and the memory use is unchanged.
    sequence.reset();
    EXPECT_EQ(sequence.count(), 0u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(sequence.newElement(), before[i]);
    EXPECT_EQ(sequence.memoryUsage(), 3 * (4 * sizeof(int) + sizeof(_SequenceBlock<int>)));
}

std::vector<int> destroyed;

struct Tracked {
    // The id -1 marks an element that was constructed with its block but never handed out.
    Tracked() : id(-1) {}
    ~Tracked() { destroyed.push_back(id); }
    int id;
};

TEST(Sequence, FreeMemDestroysElementsLastFirst) {
    destroyed.clear();
    QUtils::Sequence<Tracked> sequence(2);
    for (int i = 0; i < 3; ++i)
        sequence.newElement()->id = i;
    sequence.freeMem();
    // Every constructed element is destroyed, the unused fourth one (-1) first.
    EXPECT_EQ(destroyed, (std::vector<int>{-1, 2, 1, 0}));
    EXPECT_EQ(sequence.count(), 0u);
    EXPECT_EQ(sequence.firstBlock(), nullptr);
    sequence.newElement()->id = 7;  // usable again after freeing
    EXPECT_EQ(sequence.count(), 1u);
}

TEST(Sequence, BlockThatCannotBeAllocatedThrowsItsText) {
    QUtils::Sequence<double> sequence(10);
    sequence.newElement();
    try {
        // So many 8-byte elements need more bytes than a size_t can express, so the block cannot
        // be made.
        sequence.newArray(SIZE_MAX / 4);
        FAIL() << "no failure reported";
    } catch (const char* text) {
        EXPECT_STREQ(text, "[_SequenceBlock] Could not allocate memory");
    }
    EXPECT_EQ(sequence.count(), 1u);
    EXPECT_NE(sequence.newElement(), nullptr);
}

TEST(Sequence, HeapFailureWhileGrowingReportsAndKeepsTheSequence) {
    QUtils::Sequence<int64_t> sequence(1000);
    sequence.newElement();
    FailingAllocation failing(1000 * sizeof(int64_t));
    // 1 + 999 fills the block of 1000 exactly, so the failing request comes only with the next
    // element.
    sequence.newArray(999);  // still fits the first block
    EXPECT_THROW(sequence.newElement(), const char*);
    EXPECT_EQ(sequence.count(), 1000u);
    // A block that could not be allocated must not be linked into the chain.
    EXPECT_EQ(sequence.firstBlock()->next, nullptr);
}

TEST(SequenceAllocator, LockedAllocationsFromManyThreadsAreDistinct) {
    // Small blocks make the threads compete for growth as well as for slots: 8000 elements need
    // 500 blocks of 16.
    QUtils::SequenceAllocator<int> shared(16);
    EXPECT_EQ(shared.section().spinCount(), 2000u);
    constexpr int threads = 4;
    constexpr int perThread = 2000;
    // Sized before the threads start, so each worker appends to its own list and needs no lock for
    // it.
    std::vector<std::vector<int*>> got(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                got[t].push_back(shared.newElementLocked());
        });
    }
    for (auto& worker : workers)
        worker.join();
    // A slot handed to two threads would collapse into one entry here and make the set smaller
    // than 8000.
    std::set<int*> distinct;
    for (auto& list : got)
        distinct.insert(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(threads * perThread));
    EXPECT_EQ(shared.countLocked(), static_cast<size_t>(threads * perThread));
    shared.freeAllLocked();
    EXPECT_EQ(shared.countLocked(), 0u);
}

}  // namespace
