#include "geometry/mesh/SDTreeTypes.h"

#include <new>

namespace QUtils {

void FaceBuildList::advanceTail() {
    if (tail && tail->next) {
        tail = tail->next;
        return;
    }
    void* memory = ::operator new(sizeof(Block));
    Block* block;
    try {
        block = new (memory) Block(recordsPerBlock);
    } catch (...) {
        ::operator delete(memory);
        throw;
    }
    block->prev = tail;
    if (tail)
        tail->next = block;
    else
        first = block;
    tail = block;
}

bool FaceBuildList::pop(FaceBuildRecord& record) {
    if (total == 0) return false;
    while (tail->used == 0) tail = tail->prev;
    record = tail->elements[--tail->used];
    --total;
    return true;
}

void FaceBuildList::truncate(size_t n) {
    while (total > n) {
        while (tail->used == 0) tail = tail->prev;
        size_t drop = total - n;
        if (drop > tail->used) drop = tail->used;
        tail->used -= drop;
        total -= drop;
    }
}

void FaceBuildList::reset() {
    for (Block* block = first; block; block = block->next) block->used = 0;
    tail = first;
    total = 0;
}

void FaceBuildList::freeMem() {
    Block* block = first;
    while (block) {
        Block* next = block->next;
        block->~Block();
        ::operator delete(block);
        block = next;
    }
    first = tail = nullptr;
    total = 0;
}

}  // namespace QUtils
