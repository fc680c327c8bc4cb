// Hash table from C-string keys to values: separate chaining over a prime number of buckets
// that grows and shrinks with the load while keys are inserted. Not locked: one thread at a
// time uses a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "framework/plugin/Sequence.h"
#include "framework/plugin/Table.h"

namespace QUtils {

// Hash of a C string; each character is read as a signed byte, sign-extended.
uint32_t hashString(const char* text);

namespace hashtable {
// Bucket counts, in order of growth.
extern const uint32_t primes[];
extern const int numPrimes;
// Index of the bucket count for the next insertion: the load in percent (keys before the
// insertion × 100 ÷ buckets) above 75 grows to the next prime, below 20 shrinks to the
// previous one (never below 13). Past the last prime the table keeps its size.
int resizedPrimeIndex(int primeIndex, uint32_t keyCount);
// Breaks into an attached debugger when a free entry's two link words differ.
void checkFreeLinks(const void* keyWord, const void* valueWord);
}  // namespace hashtable

template <class Value>
class StringHashTable {
public:
    struct Entry {
        Entry() {}
        ~Entry() {}
        // A free entry keeps the next free entry in both its key word and its value word, so
        // a stray write into a freed entry shows as a mismatch.
        union {
            char* key;
            Entry* freeLink;
        };
        union {
            Value value;
            Entry* freeCheck;
        };
        Entry* next;  // next entry in the same bucket
    };

    StringHashTable() : freeHead(nullptr), numFree(0), storage(1000), numCut(0), buckets(1000), numKeys(0), primeIndex(0) {
        clear();
    }
    ~StringHashTable() {
        releaseEntries();
        buckets.freeMem();
    }
    StringHashTable(const StringHashTable&) = delete;
    StringHashTable& operator=(const StringHashTable&) = delete;

    // Gives every entry back (keys freed, values destroyed) and starts again with 13 buckets.
    void clear() {
        releaseEntries();
        resetBuckets();
    }

    // The entry whose key equals key byte for byte, or null.
    Entry* findEntry(const char* key) const {
        return findInChain(buckets[bucketOf(key)], key);
    }
    Value* find(const char* key) {
        Entry* entry = findEntry(key);
        return entry ? &entry->value : nullptr;
    }

    // The value of key; a new key gets a copy of valueForNew.
    Value& findOrInsert(const char* key, const Value& valueForNew = Value()) {
        if (Entry* entry = findEntry(key))
            return entry->value;
        resizeForLoad();
        Entry*& head = buckets[bucketOf(key)];
        Entry* entry = takeEntry();
        const size_t size = std::strlen(key) + 1;
        entry->key = static_cast<char*>(::operator new(size));
        std::memcpy(entry->key, key, size);
        new (&entry->value) Value(valueForNew);
        entry->next = head;
        head = entry;
        ++numKeys;
        return entry->value;
    }

    int keyCount() const { return numKeys; }
    int bucketCount() const { return buckets.count(); }
    int freeEntryCount() const { return numFree; }
    size_t entriesCut() const { return numCut; }

private:
    uint32_t bucketOf(const char* key) const {
        return hashString(key) % static_cast<uint32_t>(buckets.count());
    }

    static Entry* findInChain(Entry* entry, const char* key) {
        while (entry && std::strcmp(entry->key, key) != 0)
            entry = entry->next;
        return entry;
    }

    void resizeForLoad() {
        const int wanted = hashtable::resizedPrimeIndex(primeIndex, static_cast<uint32_t>(numKeys));
        if (wanted != primeIndex)
            rehash(wanted);
    }

    // Entries move, bucket by bucket and along each chain, to the head of their new bucket;
    // keys are not copied. The new buckets are allocated before anything changes, so a failed
    // allocation leaves the table as it was.
    void rehash(int newPrimeIndex) {
        Table<Entry*> grown(buckets.growthStep());
        fillEmpty(grown, static_cast<int>(hashtable::primes[newPrimeIndex]));
        Entry* all = nullptr;
        Entry** tail = &all;
        for (int i = 0; i < buckets.count(); ++i) {
            *tail = buckets[i];
            while (*tail)
                tail = &(*tail)->next;
        }
        buckets.swap(grown);
        primeIndex = newPrimeIndex;
        while (all) {
            Entry* entry = all;
            all = entry->next;
            Entry*& head = buckets[bucketOf(entry->key)];
            entry->next = head;
            head = entry;
        }
    }

    // The 13 empty buckets of a new or cleared table; larger bucket storage is kept.
    void resetBuckets() {
        numKeys = 0;
        primeIndex = 0;
        fillEmpty(buckets, static_cast<int>(hashtable::primes[0]));
    }

    static void fillEmpty(Table<Entry*>& table, int n) {
        table.setCount(n);
        std::memset(static_cast<void*>(table.data()), 0, sizeof(Entry*) * static_cast<size_t>(n));
    }

    Entry* takeEntry() {
        if (!freeHead) {
            ++numCut;
            return storage.newElement();
        }
        hashtable::checkFreeLinks(freeHead->freeLink, freeHead->freeCheck);
        Entry* entry = freeHead;
        freeHead = entry->freeLink;
        --numFree;
        return entry;
    }

    void giveBack(Entry* entry) {
        ::operator delete(entry->key);
        entry->value.~Value();
        if (freeHead)
            hashtable::checkFreeLinks(freeHead->freeLink, freeHead->freeCheck);
        entry->freeLink = freeHead;
        entry->freeCheck = freeHead;
        entry->next = nullptr;
        freeHead = entry;
        ++numFree;
    }

    // Every entry, bucket by bucket and along each chain, goes to the free list.
    void releaseEntries() {
        for (int i = 0; i < buckets.count(); ++i) {
            Entry* entry = buckets[i];
            buckets[i] = nullptr;
            while (entry) {
                Entry* following = entry->next;
                giveBack(entry);
                entry = following;
            }
        }
        numKeys = 0;
    }

    Entry* freeHead;
    int numFree;
    SequenceAllocator<Entry> storage;  // entries never move: chains hold their addresses
    size_t numCut;                     // entries ever taken from the storage
    Table<Entry*> buckets;             // count = number of buckets
    int numKeys;
    int primeIndex;  // buckets.count() == primes[primeIndex]
};

}  // namespace QUtils
