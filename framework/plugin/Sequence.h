// Block sequence: a chain of element arrays that hands out elements one at a time (or a few
// contiguous ones) and never frees them singly. Handed-out elements never move, so pointers
// into a sequence stay valid until it is freed. SequenceAllocator adds a spinning critical
// section for users that share one sequence between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "framework/plugin/Allocation.h"
#include "platform/os/CriticalSection.h"

namespace QUtils {
// Throws "[_SequenceBlock] Could not allocate memory" as a const char*.
[[noreturn]] void throwSequenceBlockFailure();
}  // namespace QUtils

// One element array of a sequence. Every element is constructed when the block is made.
template <class T>
class _SequenceBlock {
public:
    explicit _SequenceBlock(size_t n) : next(nullptr), prev(nullptr), used(0), capacity(n), elements(nullptr) {
        if (n > SIZE_MAX / sizeof(T))
            QUtils::throwSequenceBlockFailure();
        elements = static_cast<T*>(::operator new(n * sizeof(T)));
        if (!elements)
            QUtils::throwSequenceBlockFailure();
        for (size_t i = 0; i < n; ++i)
            new (elements + i) T;
    }
    ~_SequenceBlock() {
        if (!std::is_trivially_destructible<T>::value) {
            for (size_t i = capacity; i > 0; --i)
                elements[i - 1].~T();
        }
        ::operator delete(elements);
    }
    _SequenceBlock(const _SequenceBlock&) = delete;
    _SequenceBlock& operator=(const _SequenceBlock&) = delete;

    bool hasRoom(size_t n) const { return capacity - used >= n; }

    _SequenceBlock* next;
    _SequenceBlock* prev;
    size_t used;      // elements handed out from this block
    size_t capacity;  // elements in the block
    T* elements;
};

namespace QUtils {

template <class T>
class Sequence {
public:
    typedef _SequenceBlock<T> Block;

    // Elements per block; a size below 1 is taken as 1 (a block must hold an element).
    explicit Sequence(size_t elementsPerBlock)
        : first(nullptr), current(nullptr), total(0), blockSize(elementsPerBlock > 0 ? elementsPerBlock : 1) {}
    ~Sequence() { freeMem(); }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

    T* newElement() { return newArray(1); }

    // n contiguous elements from the first block, from the current one on, with room for
    // them; otherwise from a new block of max(n, block size) elements linked at the end.
    T* newArray(size_t n) {
        Block* block = current;
        while (block && !block->hasRoom(n))
            block = block->next;
        if (!block)
            block = appendBlock(n > blockSize ? n : blockSize);
        current = block;
        T* handedOut = block->elements + block->used;
        block->used += n;
        total += n;
        return handedOut;
    }

    // Frees every block (elements with destructors are destroyed, last first) and empties
    // the sequence; the block size stays.
    void freeMem() { releaseBlocks(true); }

    // Frees every block without running element destructors: for pools, whose elements are
    // recycled raw storage.
    void freeBlocksOnly() { releaseBlocks(false); }

    // Empties the sequence but keeps its blocks for reuse (elements are not reconstructed).
    void reset() {
        for (Block* block = first; block; block = block->next)
            block->used = 0;
        current = first;
        total = 0;
    }

    // Stops counting n handed-out elements that their user leaves unused; their room stays
    // taken.
    void forget(size_t n) { total -= n < total ? n : total; }

    size_t count() const { return total; }
    size_t getBlockSize() const { return blockSize; }
    Block* firstBlock() const { return first; }
    Block* currentBlock() const { return current; }

    // Bytes held: every block's whole element array plus its header.
    size_t memoryUsage() const {
        size_t bytes = 0;
        for (Block* block = first; block; block = block->next)
            bytes += block->capacity * sizeof(T) + sizeof(Block);
        return bytes;
    }

    // Walks the handed-out elements in order: Cursor c = begin(); while (T* e = next(c)) ...
    struct Cursor {
        Block* block;
        size_t index;
    };
    Cursor begin() const { return Cursor{first, 0}; }
    T* next(Cursor& cursor) const {
        while (cursor.block && cursor.index >= cursor.block->used) {
            cursor.block = cursor.block->next;
            cursor.index = 0;
        }
        return cursor.block ? cursor.block->elements + cursor.index++ : nullptr;
    }

private:
    Block* last() const {
        Block* block = current ? current : first;
        while (block && block->next)
            block = block->next;
        return block;
    }

    void releaseBlocks(bool destroyElements) {
        Block* block = last();
        while (block) {
            Block* prev = block->prev;
            if (destroyElements)
                block->~Block();
            else
                ::operator delete(block->elements);
            ::operator delete(block);
            block = prev;
        }
        first = current = nullptr;
        total = 0;
    }

    Block* appendBlock(size_t n) {
        void* memory = ::operator new(sizeof(Block));
        Block* block;
        try {
            block = new (memory) Block(n);
        } catch (...) {
            ::operator delete(memory);
            throw;
        }
        Block* tail = last();
        block->prev = tail;
        if (tail)
            tail->next = block;
        else
            first = block;
        return block;
    }

    Block* first;
    Block* current;
    size_t total;      // elements handed out
    size_t blockSize;  // elements per block
};

// A block sequence with its own spinning critical section. The *Locked operations take the
// section; the inherited ones do not.
template <class T>
class SequenceAllocator : public Sequence<T> {
public:
    explicit SequenceAllocator(size_t elementsPerBlock) : Sequence<T>(elementsPerBlock) {
        initSpinningCriticalSection(lock);
    }
    ~SequenceAllocator() {
        this->freeMem();
        deleteCriticalSection(lock);
    }

    T* newElementLocked() {
        os::SectionGuard guard(lock);
        return this->newElement();
    }
    T* newArrayLocked(size_t n) {
        os::SectionGuard guard(lock);
        return this->newArray(n);
    }
    void freeAllLocked() {
        os::SectionGuard guard(lock);
        this->freeMem();
    }
    size_t countLocked() {
        os::SectionGuard guard(lock);
        return this->count();
    }
    size_t memoryUsageLocked() {
        os::SectionGuard guard(lock);
        return this->memoryUsage();
    }

    // For callers that enter the section their own way (spinning enter of the tree builds).
    os::CriticalSection& section() { return lock; }

private:
    os::CriticalSection lock;
};

}  // namespace QUtils
