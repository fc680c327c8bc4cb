/*
 * Pins down the string hash and the table built on it: exact hash values, when the bucket array
 * grows or shrinks, how entries are recycled, and who holds a stored value. Growth is decided
 * before a new key goes in, from the keys already present as a whole percentage of the buckets.
 * Cleared entries go to a free list that later insertions use up first. The last tests follow a
 * shared string buffer through the table and damage a freed entry on purpose.
 */
#include "tools/descdump/StringHashTable.h"

#include "framework/tests/FailingAllocation.h"
#include "platform/os/DebugOutput.h"
#include "tools/descdump/CharString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using QUtils::CharString;
using QUtils::StringHashTable;
using QUtils::hashString;
namespace hashtable = QUtils::hashtable;

namespace {

// The result is a temporary, gone at the end of the calling statement. Later lookups with a fresh
// string succeed only because the table keeps its own copy of the key text.
std::string keyName(int i) { return "key" + std::to_string(i); }

TEST(HashString, KnownValues) {
    // Where char is signed, \xE9 (233) enters the hash as -23, so these values depend on sign
    // extension. The last literal is in two pieces because b is a hex digit and would otherwise
    // become part of the escape.
    struct Case {
        const char* text;
        uint32_t hash;
    } cases[] = {
        {"", 1910570007u},
        {"abc", 1750183132u},
        {"ABC", 3516768892u},
        {"\xE9", 4223938215u},  // above 127: sign-extended
        {"a\xE9" "b", 4122848859u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hashString(c.text), c.hash) << c.text;
}

TEST(StringHashTable, NewTableIsEmpty) {
    StringHashTable<int> table;
    EXPECT_EQ(table.bucketCount(), 13);
    EXPECT_EQ(table.keyCount(), 0);
    EXPECT_EQ(table.findEntry("float"), nullptr);
    EXPECT_EQ(table.find(""), nullptr);
}

TEST(StringHashTable, InsertFindAndCaseSensitivity) {
    StringHashTable<int> table;
    table.findOrInsert("float") = 1;
    table.findOrInsert("Float") = 2;
    EXPECT_EQ(table.findOrInsert("float"), 1);  // present: unchanged
    ASSERT_NE(table.find("Float"), nullptr);
    EXPECT_EQ(*table.find("Float"), 2);
    EXPECT_EQ(table.find("FLOAT"), nullptr);
    EXPECT_EQ(table.findOrInsert("new"), 0);  // integer values start at 0
    // The failed search for "FLOAT" added nothing: the three keys are float, Float and new.
    EXPECT_EQ(table.keyCount(), 3);
    ASSERT_NE(table.findEntry("float"), nullptr);
    EXPECT_STREQ(table.findEntry("float")->key, "float");
}

TEST(StringHashTable, GrowsThroughThePrimesAndKeepsEveryKey) {
    // The limit is 75 percent, rounded down. The tenth key sees 9 × 100 ÷ 13 = 69 and fits; the
    // eleventh sees 76 and moves the table to 29 buckets.
    StringHashTable<int> table;
    for (int i = 0; i < 10; ++i)
        table.findOrInsert(keyName(i).c_str()) = i;
    EXPECT_EQ(table.bucketCount(), 13);
    table.findOrInsert(keyName(10).c_str()) = 10;  // 10 × 100 ÷ 13 = 76 before it
    EXPECT_EQ(table.bucketCount(), 29);

    table.findOrInsert(keyName(0).c_str());  // existing key: no resize, no new key
    EXPECT_EQ(table.keyCount(), 11);
    EXPECT_EQ(table.bucketCount(), 29);

    for (int i = 11; i < 22; ++i)
        table.findOrInsert(keyName(i).c_str()) = i;
    EXPECT_EQ(table.bucketCount(), 29);  // 21 × 100 ÷ 29 = 72
    table.findOrInsert(keyName(22).c_str()) = 22;  // 22 × 100 ÷ 29 = 75: not above 75
    EXPECT_EQ(table.bucketCount(), 29);
    table.findOrInsert(keyName(23).c_str()) = 23;  // 23 × 100 ÷ 29 = 79
    EXPECT_EQ(table.bucketCount(), 59);

    for (int i = 24; i < 5000; ++i)
        table.findOrInsert(keyName(i).c_str()) = i;
    EXPECT_EQ(table.keyCount(), 5000);
    EXPECT_EQ(table.bucketCount(), 8419);
    for (int i = 0; i < 5000; ++i) {
        const int* value = table.find(keyName(i).c_str());
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(*value, i);
    }
}

TEST(StringHashTable, ResizePolicy) {
    // Above 75 percent the index goes up by one, below 20 it goes down by one, and both ends of
    // the prime table hold it. 900000000 keys times 100 does not fit in 32 bits, so that row also
    // needs the percentage worked out in a wider type.
    struct Case {
        int primeIndex;
        uint32_t keys;
        int expected;
    } cases[] = {
        {0, 9, 0},    // 69
        {0, 10, 1},   // 76: grow to 29
        {1, 5, 0},    // 17: shrink to 13
        {1, 6, 1},    // 20: stays
        {0, 0, 0},    // never below 13
        {2, 11, 1},   // 18 with 59 buckets: shrink to 29
        {hashtable::numPrimes - 1, 900000000u, hashtable::numPrimes - 1},  // past the last prime
        {hashtable::numPrimes - 2, 500000000u, hashtable::numPrimes - 1},  // 90 with 552345671
    };
    for (const Case& c : cases)
        EXPECT_EQ(hashtable::resizedPrimeIndex(c.primeIndex, c.keys), c.expected) << c.primeIndex << " " << c.keys;
    EXPECT_EQ(hashtable::primes[hashtable::numPrimes - 1], 1104691373u);
}

// A growth whose new buckets cannot be allocated fails the insertion and keeps the table.
TEST(StringHashTable, FailedGrowthKeepsEveryEntry) {
    StringHashTable<int> table;
    for (int i = 0; i < 10; ++i)
        table.findOrInsert(keyName(i).c_str()) = i;
    {
        // 29 buckets in the table's growth step of 1000 pointers.
        FailingAllocation failing(1000 * sizeof(void*));
        // The eleventh key triggers the growth. The thrown type is a plain const char*, not an
        // exception class.
        EXPECT_THROW(table.findOrInsert(keyName(10).c_str()), const char*);
        EXPECT_EQ(FailingAllocation::failureCount(), 1);
    }
    // Nothing of the failed insertion remains: the bucket count, the key count and all ten values
    // are as before, and the same key goes in once memory is available again.
    EXPECT_EQ(table.bucketCount(), 13);
    EXPECT_EQ(table.keyCount(), 10);
    EXPECT_EQ(table.find(keyName(10).c_str()), nullptr);
    for (int i = 0; i < 10; ++i) {
        ASSERT_NE(table.find(keyName(i).c_str()), nullptr) << i;
        EXPECT_EQ(*table.find(keyName(i).c_str()), i);
    }
    table.findOrInsert(keyName(10).c_str()) = 10;
    EXPECT_EQ(table.bucketCount(), 29);
    EXPECT_EQ(*table.find(keyName(10).c_str()), 10);
}

TEST(StringHashTable, ClearReusesFreeEntriesBeforeCuttingNewOnes) {
    StringHashTable<int> table;
    for (int i = 0; i < 40; ++i)
        table.findOrInsert(keyName(i).c_str()) = i;
    EXPECT_EQ(table.entriesCut(), 40u);

    // Clearing returns the table to its smallest size but keeps all 40 entries for reuse.
    table.clear();
    EXPECT_EQ(table.keyCount(), 0);
    EXPECT_EQ(table.bucketCount(), 13);
    EXPECT_EQ(table.freeEntryCount(), 40);
    EXPECT_EQ(table.find(keyName(3).c_str()), nullptr);

    for (int i = 0; i < 45; ++i)
        table.findOrInsert(("other" + std::to_string(i)).c_str()) = i;
    EXPECT_EQ(table.freeEntryCount(), 0);
    // The 45 insertions take the 40 free entries first and then cut 5 new ones.
    EXPECT_EQ(table.entriesCut(), 45u);
    EXPECT_EQ(*table.find("other44"), 44);
}

TEST(StringHashTable, StringValuesShareTheGivenBuffer) {
    CharString value("C:/textures");
    {
        StringHashTable<CharString> table;
        // The stored copy points to the same buffer, so the count rises from 1 to 2 without
        // copying text. This reference is valid until the table is cleared.
        CharString& stored = table.findOrInsert("path", value);
        EXPECT_EQ(stored.buffer(), value.buffer());
        EXPECT_EQ(value.buffer()->refCount, 2);
        // The key is present, so the offered value is ignored and the stored one returned.
        EXPECT_EQ(table.findOrInsert("path", CharString("other")).ptr(), value.ptr());

        table.clear();  // releases the stored copy
        EXPECT_EQ(value.buffer()->refCount, 1);
        table.findOrInsert("again", value);
        EXPECT_EQ(value.buffer()->refCount, 2);
    }
    EXPECT_EQ(value.buffer()->refCount, 1);  // the table released its copy
    EXPECT_STREQ(value.ptr(), "C:/textures");
}

TEST(StringHashTable, DamagedFreeListIsReportedAndUsageGoesOn) {
    StringHashTable<int> table;
    table.findOrInsert("only") = 1;
    // The pointer is kept across clear, which puts the entry on the free list and leaves its
    // memory with the table.
    StringHashTable<int>::Entry* entry = table.findEntry("only");
    table.clear();
    // A stray write into the freed entry's value word.
    entry->freeCheck = entry;

    // The capture surrounds the insertion alone, so the expected text is everything that step
    // prints: one report, after which the key is stored as usual.
    QUtils::os::startDebugCapture();
    table.findOrInsert("next") = 2;
    const std::string output = QUtils::os::stopDebugCapture();
    EXPECT_EQ(output, "[debugBreak] Break requested; no debugger attached.\n");
    EXPECT_EQ(*table.find("next"), 2);
}

}  // namespace
