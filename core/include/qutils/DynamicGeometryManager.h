// The core's geometry manager as the ray server's primitive trees meet it: it has generators
// make their geometry when a ray first reaches them, may drop that geometry again to save
// memory, and holds the lock under which a tree changes. The operations stand in the order of
// the manager's interface.
//
// RecordingGeometryManager is the stand-in's (no part of the product): it generates on the
// first acquisition, drops geometry only when a test calls evict, locks a recursive mutex and,
// while recording, lists the calls it receives.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "qutils/Api.h"
#include "qutils/DynamicPrimitive.h"

namespace QUtils {

class QUIL_API DynamicGeometryManager {
public:
    virtual ~DynamicGeometryManager();
    // A primitive that a tree received; tree is the raycaster it expands into.
    virtual void registerPrimitive(int arg, GenericPrimitive* primitive, DynamicRaycaster* tree) = 0;
    // Passed on by a tree's releasePrimitive; the answer goes back to the caller.
    virtual int primitiveReleased(int threadIndex, GenericPrimitive* primitive) = 0;
    // Makes the generator's geometry present (generating it into its tree when absent) and
    // holds it until releaseGeometry.
    virtual void acquireGeometry(int threadIndex, GeometryGenerator* generator) = 0;
    virtual void releaseGeometry(int threadIndex, GeometryGenerator* generator, int arg) = 0;
    // After each intersection test of a primitive in a leaf.
    virtual void touchPrimitive(int threadIndex, GenericPrimitive* primitive) = 0;
    // The change of a tree's memory use after generation.
    virtual void reportMemoryChange(int64_t change) = 0;
    // Non-zero while the generator's geometry is present / once it has generated.
    virtual int isGenerated(GenericPrimitive* generator) = 0;
    virtual int wasGenerated(GenericPrimitive* generator) = 0;
    virtual void beginQuery(int threadIndex) = 0;
    virtual void endQuery(int threadIndex) = 0;
    // The lock under which a tree is modified.
    virtual void lockTree(int threadIndex, int arg1, int arg2) = 0;
    virtual void unlockTree(int threadIndex) = 0;
};

class QUIL_API RecordingGeometryManager : public DynamicGeometryManager {
public:
    enum Kind {
        Register,
        Released,
        Acquire,
        Release,
        Touch,
        MemoryChange,
        IsGenerated,
        WasGenerated,
        BeginQuery,
        EndQuery,
        Lock,
        Unlock
    };
    struct Call {
        Kind kind;
        int threadIndex;
        const void* primitive;  // the primitive or generator (null where the call has none)
        int64_t value;          // the memory change
    };

    void registerPrimitive(int arg, GenericPrimitive* primitive, DynamicRaycaster* tree) override;
    int primitiveReleased(int threadIndex, GenericPrimitive* primitive) override;
    void acquireGeometry(int threadIndex, GeometryGenerator* generator) override;
    void releaseGeometry(int threadIndex, GeometryGenerator* generator, int arg) override;
    void touchPrimitive(int threadIndex, GenericPrimitive* primitive) override;
    void reportMemoryChange(int64_t change) override;
    int isGenerated(GenericPrimitive* generator) override;
    int wasGenerated(GenericPrimitive* generator) override;
    void beginQuery(int threadIndex) override;
    void endQuery(int threadIndex) override;
    void lockTree(int threadIndex, int arg1, int arg2) override;
    void unlockTree(int threadIndex) override;

    // Drops a generator's geometry as the core does under memory pressure: under the tree
    // lock, the generator collapses (its tree removes what it made). 1 when it was present.
    int evict(int threadIndex, GenericPrimitive* generator);

    // Calls of the given kinds, in order (all kinds when none is given).
    std::vector<Call> callsOf(std::initializer_list<Kind> kinds) const;
    bool recording = true;
    int64_t memoryReported = 0;

private:
    struct State {
        DynamicRaycaster* tree = nullptr;
        int generated = 0;
        int wasGenerated = 0;
    };
    void record(Kind kind, int threadIndex, const void* primitive, int64_t value = 0);
    State* stateOf(const void* generator);

    mutable std::mutex callsLock;
    std::vector<Call> calls;
    std::mutex stateLock;
    std::unordered_map<const void*, State> states;
    std::recursive_mutex treeLock;
};

}  // namespace QUtils
