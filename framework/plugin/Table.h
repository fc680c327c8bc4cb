// Growable array of plain values. Capacity grows in multiples of a fixed step; growing moves
// the elements byte for byte into a new array from the global (heap-reporting) allocation, or,
// for a table one thread writes while others write theirs, into whole cache lines of its own
// (alignedAlloc). No bounds checks: callers index within count().
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "framework/plugin/Allocation.h"

namespace QUtils {

template <class T>
class Table {
public:
    explicit Table(int growthStep, bool ownLines = false)
        : numElements(0), step(growthStep > 0 ? growthStep : 1), numAllocated(0), lines(ownLines), elements(nullptr) {}
    ~Table() { freeMem(); }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    int count() const { return numElements; }
    int capacity() const { return numAllocated; }
    int growthStep() const { return step; }
    T* data() { return elements; }
    const T* data() const { return elements; }
    T& operator[](int index) { return elements[index]; }
    const T& operator[](int index) const { return elements[index]; }

    // Room for one more element; returns its (uninitialised) address.
    T* append() {
        if (numElements == INT_MAX)
            throwAllocationFailure(SIZE_MAX);
        setCount(numElements + 1);
        return elements + (numElements - 1);
    }
    void append(const T& value) { *append() = value; }

    // Sets the count to n. When n exceeds the capacity, the capacity becomes exactly n (exact)
    // or the smallest multiple of the step above n. New elements are not initialised.
    void setCount(int n, bool exact = false) {
        if (n > numAllocated)
            grow(exact ? static_cast<long long>(n) : (static_cast<long long>(n) / step + 1) * step);
        numElements = n < 0 ? 0 : n;
    }

    // Capacity for at least n elements; the count is unchanged.
    void reserve(int n) {
        if (n > numAllocated)
            grow(n);
    }

    // Count and capacity 0, storage freed.
    void freeMem() {
        release(elements);
        elements = nullptr;
        numElements = 0;
        numAllocated = 0;
    }

    // Exchanges contents (elements, count, capacity, step and where the storage comes from)
    // with another table.
    void swap(Table& other) {
        std::swap(numElements, other.numElements);
        std::swap(step, other.step);
        std::swap(numAllocated, other.numAllocated);
        std::swap(lines, other.lines);
        std::swap(elements, other.elements);
    }

private:
    void grow(long long newCapacity) {
        if (newCapacity > INT_MAX)
            newCapacity = INT_MAX;
        const size_t bytes = static_cast<size_t>(newCapacity) * sizeof(T);
        if (bytes / sizeof(T) != static_cast<size_t>(newCapacity))
            throwAllocationFailure(SIZE_MAX);
        T* grown = static_cast<T*>(allocate(bytes));
        if (numElements > 0)
            std::memcpy(static_cast<void*>(grown), static_cast<const void*>(elements), numElements * sizeof(T));
        release(elements);
        elements = grown;
        numAllocated = static_cast<int>(newCapacity);
    }
    void* allocate(size_t bytes) const {
        if (!lines)
            return ::operator new(bytes);
        // Whole lines: nothing else is put on the last one.
        constexpr size_t line = alignedBlockAlignment;
        void* memory = bytes <= SIZE_MAX - line ? alignedAlloc((bytes + line - 1) / line * line) : nullptr;
        if (!memory)
            throwAllocationFailure(bytes);
        return memory;
    }
    void release(T* storage) const {
        if (lines)
            alignedFree(storage);
        else
            ::operator delete(storage);
    }

    int numElements;
    int step;
    int numAllocated;
    bool lines;  // storage on cache lines of its own
    T* elements;
};

}  // namespace QUtils
