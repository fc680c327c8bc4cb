// Runs of a shared store's elements for one build record: taken under the store's lock a run
// at a time and handed out without it, so that the building threads do not meet at the lock
// for every node and leaf. A run's length divides the store's blocks, so runs fill them as
// single allocations would; what a record leaves of its run when the build ends stops being
// counted (release), and the store's count stays the elements the tree holds.
#pragma once

#include <cstddef>

#include "framework/plugin/Sequence.h"
#include "platform/os/SpinEnter.h"

namespace QUtils {

class StoreRun {
public:
    // n contiguous elements of store; from the store itself (under its lock) when n is longer
    // than a run. A run left too short for n is dropped.
    template <class T>
    T* take(SequenceAllocator<T>& store, size_t n, size_t runLength) {
        if (n > left) {
            os::SpinGuard guard(store.section());
            if (n > runLength)
                return store.newArray(n);
            store.forget(left);
            next = store.newArray(runLength);
            left = runLength;
        }
        T* taken = static_cast<T*>(next);
        next = taken + n;
        left -= n;
        return taken;
    }

    // Ends the run; the store no longer counts what was left of it.
    template <class T>
    void release(SequenceAllocator<T>& store) {
        if (left > 0) {
            os::SpinGuard guard(store.section());
            store.forget(left);
        }
        next = nullptr;
        left = 0;
    }

private:
    void* next = nullptr;
    size_t left = 0;
};

}  // namespace QUtils
