// Owners of the mesh library's shared arrays (vertex and index arrays handed between meshes
// through RefArray handles).
#pragma once

#include "framework/plugin/RefArray.h"

namespace QUtils {

// Owns one heap array of T; the last handle to let go has it free the array and itself.
template <class T>
class HeapArrayOwner : public RefCounter<T> {
public:
    // n elements, value-initialised.
    virtual T* allocate(int n) { return new T[n > 0 ? n : 0](); }
    virtual void freeArray(T* data) { delete[] data; }
    void destroy(T* data) override {
        freeArray(data);
        delete this;
    }
};

// Gives handle a new array of n elements (0 for a negative n) with a new owner whose count is
// 1; the handle's previous array is released first.
template <class T>
void allocateRefArray(RefArray<T>& handle, int n) {
    handle.release();
    if (n < 0) n = 0;
    HeapArrayOwner<T>* owner = new HeapArrayOwner<T>;
    T* data;
    try {
        data = owner->allocate(n);
    } catch (...) {
        delete owner;
        throw;
    }
    handle.data = data;
    handle.owner = owner;
    handle.count = n;
}

}  // namespace QUtils
