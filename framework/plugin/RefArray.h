// Shared, reference-counted arrays: a handle {data, owner, count} whose owner frees the data
// when the last handle lets go. Counts are not atomic: handles are copied and released only
// while no render thread works.
#pragma once

namespace QUtils {

// Owner of the storage of one shared array, with the number of handles that hold it.
template <class T>
class RefCounter {
public:
    RefCounter() : refCount(1) {}
    RefCounter(const RefCounter&) = delete;
    RefCounter& operator=(const RefCounter&) = delete;

    // Frees data (the array this owner made) and deletes the owner itself.
    virtual void destroy(T* data) = 0;

    int refCount;  // 1 at construction

protected:
    virtual ~RefCounter() {}
};

template <class T>
class RefArray {
public:
    RefArray() : data(nullptr), owner(nullptr), count(0) {}
    // Takes over the caller's reference of owner (none when owner is null).
    RefArray(T* data, RefCounter<T>* owner, int count) : data(data), owner(owner), count(count) {}
    RefArray(const RefArray& other) : data(other.data), owner(other.owner), count(other.count) { addRef(); }
    RefArray& operator=(const RefArray& other) {
        if (this != &other) {
            RefCounter<T>* keep = other.owner;
            if (keep)
                ++keep->refCount;  // before releasing: both handles may share the owner
            release();
            data = other.data;
            owner = keep;
            count = other.count;
        }
        return *this;
    }
    ~RefArray() { release(); }

    // Drops this handle's reference; the last one has the owner free the data and itself.
    // The handle is zeroed in every case, so a second release does nothing.
    void release() {
        if (owner && --owner->refCount < 1)
            owner->destroy(data);
        data = nullptr;
        owner = nullptr;
        count = 0;
    }

    T& operator[](int index) const { return data[index]; }

    T* data;
    RefCounter<T>* owner;
    int count;

private:
    void addRef() {
        if (owner)
            ++owner->refCount;
    }
};

}  // namespace QUtils
