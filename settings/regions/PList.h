// A growable list of pointers that grows by a fixed step; the region settings keep their
// generators in one and find the one to hand the core by type.
#pragma once

#include <cstring>

#include "qutils/RenderRegions.h"

namespace QUtils {

template <class T>
class PList {
public:
    explicit PList(int growthStep) : step(growthStep < 1 ? 1 : growthStep) {}
    PList(const PList&) = delete;
    PList& operator=(const PList&) = delete;

    // Frees the storage, not the elements.
    virtual ~PList() { delete[] data; }
    virtual T* getData() { return data; }
    virtual int getCount() { return count; }

    void push(T element) {
        if (count >= capacity) {
            T* grown = new T[capacity + step]();
            if (count > 0) std::memcpy(grown, data, sizeof(T) * count);
            delete[] data;
            data = grown;
            capacity += step;
        }
        data[count++] = element;
    }

    // Deletes the elements from the last to the first, then frees the storage.
    void deleteAll() {
        while (count > 0) delete data[--count];
        delete[] data;
        data = nullptr;
        capacity = 0;
    }

private:
    T* data = nullptr;
    int capacity = 0;
    int count = 0;
    int step;
};

// The generator of that type, searching from the last to the first; null when none has it.
inline RegsGen* findRegsGenByType(PList<RegsGen*>& list, int type) {
    for (int i = list.getCount() - 1; i >= 0; i--)
        if (list.getData()[i]->getType() == type) return list.getData()[i];
    return nullptr;
}

}  // namespace QUtils
