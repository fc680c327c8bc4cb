// On-demand primitives: geometry that registers only its bounds with the core and generates
// what rays intersect when a ray first reaches those bounds; the core may free it again under
// memory pressure, and the next ray regenerates it.
//
// Stand-in behaviour of OnDemandRaycaster (no part of the product):
// - primitives are kept in registration order; traceDynamic() visits every one whose box the ray
//   reaches at its time (a moving box only within [t0, t1)), generates it on the first such
//   ray and intersects what it registered;
// - rays walk without a lock and write nothing shared: a generation takes the raycaster's lock
//   and checks again that no other ray generated the primitive first, then publishes what it
//   made. What frees or moves what rays walk (collapses, freeAll, releases, registering and
//   removing primitives) waits until no other thread walks, and rays that start meanwhile wait
//   for it to end. A thread marks each raycaster it walks on lines of its own. Children are
//   added only while their parent generates them, and nothing frees geometry from inside a
//   generation; rays test the boxes taken when a primitive was registered or added;
// - IDs are handed out from 0 upwards and never reused; a registered primitive gets its ID as
//   its primitiveId, which the primitive hands to its intersection;
// - freeAll() frees every generated primitive, as the core does under memory pressure;
// - packets are never routed to on-demand primitives: rays reach them one at a time;
// - generated children (addPrimitive) are kept per parent: traceDynamic intersects every child whose
//   box a ray reaches after its parent's own generated primitive; a child that is expandable
//   (isGenerator) is on demand itself and is expanded when a ray first reaches its box; an
//   expanded child is collapsed before it is released, so children go before their parents.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "qutils/Api.h"
#include "qutils/Boxes.h"
#include "qutils/GeometryGenerator.h"
#include "qutils/RayBundle.h"

namespace QUtils {

class DynamicRaycaster;

// A primitive the core intersects itself (the slots after the generator's).
class GenericPrimitive : public GeometryGenerator {
public:
    // Intersects the ray; 1 when it recorded a nearer hit.
    virtual int intersect(RayHit& ray) { return 0; }  // 16
    // The class's type code, which tells primitive kinds apart.
    virtual int getPrimitiveType() { return 0; }  // 17

protected:
    ~GenericPrimitive() {}
};

// Box is StaticBox or MovingBox.
template <class Box>
class DynamicPrimitive : public GenericPrimitive {
public:
    // The bounds the core tests rays against.
    virtual void getBBox(Box& out) = 0;  // 18
    // A per-class constant the core reads.
    virtual int getSurfaceFlag() = 0;  // 19
    // Bounds of the parts on either side of the plane at `position` on the coordinate axisCode
    // names (static: the axis; moving: axisCode / 4 picks the position (0) or velocity (1) box,
    // axisCode % 4 the axis): left below, right above.
    virtual void splitBBox(int axisCode, float position, Box& left, Box& right) = 0;  // 20
    // Makes the children and adds them to the raycaster; the bytes they use.
    virtual int generateChildren(DynamicRaycaster* raycaster, int threadIndex) { return 0; }  // 21
    // Frees the children (releasing each from the raycaster first); the bytes released.
    virtual int freeChildren(DynamicRaycaster* raycaster, int threadIndex) { return 0; }  // 22

    int expand(void*, int threadIndex, DynamicRaycaster* raycaster) override {
        return generateChildren(raycaster, threadIndex);
    }
    int collapse(void*, int threadIndex, DynamicRaycaster* raycaster) override;

    // The box as a value (tests and the stand-in's tree walk).
    Box bbox() {
        Box box;
        getBBox(box);
        return box;
    }

protected:
    ~DynamicPrimitive() {}
};

// A static primitive that can also intersect a bundle of rays: the lanes listed in rayIndices
// (count of them), with the minimum distance of each lane (by lane) and the maximum of each
// listed position (by position). Non-zero when a lane recorded a nearer hit.
class StaticBunchPrimitive : public DynamicPrimitive<StaticBox> {
public:
    virtual int intersectBundle(const RayBundle& rays, HitBundle& hits, const double* tMinByRay,
                                const double* tMaxByPosition, const uint8_t* rayIndices, unsigned count) {  // 23
        return 0;
    }

    // A hit test that reads only a record the primitive packed, so that a tree can keep the
    // records of a leaf side by side and test a ray against them without reading the
    // primitives. The test answers as intersect does for the primitive that packed the record.
    using InlineHitTest = int (*)(const void* record, DynamicPrimitive<StaticBox>* primitive, RayHit& ray);
    static constexpr unsigned inlineHitBytes = 72;
    // Packs at most inlineHitBytes (the record is 16-byte aligned) and returns the test; null
    // when the primitive has none. The stand-in's own slot, after the product's.
    virtual InlineHitTest packInlineHit(void* record) { return nullptr; }

    // A first check of many records at once, on short keys kept apart from the records, in
    // groups of inlineKeyLanes keys (inlineKeyLanes * inlineKeyBytes bytes, 16-byte aligned,
    // laid out as the check reads them). Given the groups side by side, bit i of the answer is
    // clear only when the ray cannot hit the primitive of key i (count at most 64; the lanes
    // after the last key are zero). A tree runs a record's test only where the bit is set.
    using InlineHitFilter = uint64_t (*)(const void* groups, unsigned count, const RayHit& ray);
    static constexpr unsigned inlineKeyBytes = 32;
    static constexpr unsigned inlineKeyLanes = 4;
    // Packs the primitive's key into a lane of a group and returns the check; null when the
    // primitive has none. Called after packInlineHit. checkedTest: the record's test for rays
    // the check let through, which may leave out what the check did (the same for every
    // primitive with the same check). The stand-in's own slot.
    virtual InlineHitFilter packInlineKey(void* group, unsigned lane, InlineHitTest& checkedTest) { return nullptr; }

protected:
    ~StaticBunchPrimitive() {}
};

// What a primitive that generates geometry calls on the raycaster it expands into: the
// stand-in's OnDemandRaycaster and the ray server's primitive trees. The bodies here take
// nothing in (a raycaster that keeps no children).
class QUIL_API DynamicRaycaster {
public:
    virtual ~DynamicRaycaster();
    // Takes every child of generator out (collapsing expanded ones first); the generator frees
    // them next.
    virtual void removeChildren(int threadIndex, GenericPrimitive* generator) {}
    virtual int newPrimitiveID() { return 0; }
    // generated answers rays for owner from now on.
    virtual void registerPrimitive(int arg, GenericPrimitive* generated, GenericPrimitive* owner, int id) {}
    virtual void unregisterPrimitive(int arg, GenericPrimitive* generated) {}
    // Reserves count consecutive primitive IDs and returns the first; count 0 answers the next
    // free ID and reserves none.
    virtual int reserveIds(int count) { return 0; }
    // child answers rays for parent from now on: sets its owner and primitiveId and inserts it.
    virtual void addPrimitive(int threadIndex, DynamicPrimitive<StaticBox>* child, GenericPrimitive* parent, int id) {}
    virtual void addPrimitive(int threadIndex, DynamicPrimitive<MovingBox>* child, GenericPrimitive* parent, int id) {}
    // Takes a child out before its parent frees it.
    virtual void releasePrimitive(int threadIndex, GenericPrimitive* child) {}
};

class QUIL_API OnDemandRaycaster : public DynamicRaycaster {
public:
    OnDemandRaycaster() = default;
    ~OnDemandRaycaster() override;
    OnDemandRaycaster(const OnDemandRaycaster&) = delete;
    OnDemandRaycaster& operator=(const OnDemandRaycaster&) = delete;

    // --- What primitives call --------------------------------------------------------------
    // Takes every child of generator out (collapsing expanded ones first); the generator frees
    // them next.
    void removeChildren(int threadIndex, GenericPrimitive* generator) override;
    int newPrimitiveID() override;
    // generated answers rays for owner from now on.
    void registerPrimitive(int arg, GenericPrimitive* generated, GenericPrimitive* owner, int id) override;
    void unregisterPrimitive(int arg, GenericPrimitive* generated) override;

    // --- Generated children (displaced, smoothed, hair and particle geometry) ----------------
    // Reserves count consecutive primitive IDs and returns the first; count 0 answers the next
    // free ID and reserves none.
    int reserveIds(int count) override;
    // child answers rays for parent from now on: sets its owner and primitiveId and inserts it.
    void addPrimitive(int threadIndex, DynamicPrimitive<StaticBox>* child, GenericPrimitive* parent, int id) override;
    void addPrimitive(int threadIndex, DynamicPrimitive<MovingBox>* child, GenericPrimitive* parent, int id) override;
    // Takes a child out before its parent frees it (collapsing it first when it is expanded).
    void releasePrimitive(int threadIndex, GenericPrimitive* child) override;
    // Collapses one expanded primitive, registered or child, its children first; the bytes it
    // reported freed (0 when it was not expanded).
    int collapsePrimitive(GenericPrimitive* primitive);
    // Children registered for parent (directly).
    int childCount(const GenericPrimitive* parent) const;

    // --- What the scene side calls (the ray server) ------------------------------------------
    // A fresh object identifier: 1, 2, ... and 1 again after the largest int.
    int newID();
    // Sets the primitive's owner (null for top-level primitives) and primitiveId, and keeps the
    // primitive for the frame.
    int addStaticBoxPrimitive(DynamicPrimitive<StaticBox>* primitive, GeometryGenerator* owner, int id);
    int addMovingBoxPrimitive(DynamicPrimitive<MovingBox>* primitive, GeometryGenerator* owner, int id);
    // The last object identifier handed out (tests set it to reach the wrap).
    int lastObjectId = 0;
    // Forgets a primitive (its owner is going away); what it generated must be freed first.
    void removePrimitive(GenericPrimitive* primitive);
    // Closest hit of the ray among the on-demand primitives, within its interval and closer
    // than its current hit; generates the primitives it reaches. 1 on a closer hit, with the
    // generated primitive that was hit in *hit.
    int traceDynamic(RayRecord& ray, GeometryGenerator** hit = nullptr);
    // Frees every generated primitive.
    void freeAll();
    // Forgets every primitive and the generation count (a new frame).
    void forgetAll();

    int primitiveCount() const;
    // The i-th registered primitive (registration order).
    GenericPrimitive* primitiveAt(int i) const;
    int generatedCount() const;
    // The primitive registered for owner, or null while it is not generated.
    GenericPrimitive* generatedFor(const GenericPrimitive* owner) const;
    int generations = 0;  // generate calls made by traceDynamic() since forgetAll()

    // --- Recording (tests) --------------------------------------------------------------------
    // While recording, removeChildren, addPrimitive, releasePrimitive and reserveIds append what
    // they were called with, in call order, before they act. primitive is the generator of
    // RemoveChildren; owner is the parent of AddPrimitive; value is the ID of AddPrimitive and the
    // count of ReserveIds (whose thread index is -1).
    struct RecordedCall {
        enum Kind { RemoveChildren, AddPrimitive, ReleasePrimitive, ReserveIds } kind;
        int threadIndex;
        const GenericPrimitive* primitive;
        const GenericPrimitive* owner;
        int value;
    };
    bool recording = false;
    std::vector<RecordedCall> recordedCalls;

protected:
    struct Walker;  // a thread's walk marks
    // Marks the calling thread as walking the raycaster's primitives while it lives; a section
    // that frees what rays walk waits for it to end. A thread marks every raycaster it walks, at
    // any depth, so a walk nested in another raycaster's walk (a primitive that traces a second
    // raycaster) keeps the outer marks and takes no lock another thread's walk could hold; a
    // thread's nested walks of one raycaster count once.
    class Walk {
    public:
        explicit Walk(OnDemandRaycaster& raycaster);
        ~Walk();
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

    private:
        // Set while the walk holds a mark of its own (the thread did not walk the raycaster yet).
        Walker* walker = nullptr;
        std::atomic<const OnDemandRaycaster*>* mark = nullptr;
    };

private:
    struct ChildList;  // a parent's children (Children below keeps them)
    struct Entry {
        DynamicPrimitive<StaticBox>* staticPrimitive;
        DynamicPrimitive<MovingBox>* movingPrimitive;
        GenericPrimitive* generated;  // published to rays
        int id;
        // The box, taken when the primitive is registered: rays read this copy and never call
        // into the primitive's box computation, which may write members of its own.
        StaticBox staticBox;
        MovingBox movingBox;
        int expanded = 0;               // generated with children (addPrimitive); published after them
        ChildList* children = nullptr;  // those children, published to rays
    };
    struct Children;  // per-parent child records, made on first use
    // The lock, held while no other thread walks (see Walk); nests on one thread.
    class Exclusive;
    void excludeRays();
    void admitRays();
    Entry* find(const GenericPrimitive* owner);
    static bool reaches(const Entry& entry, const RayRecord& ray);
    void expandEntry(Entry& entry, int threadIndex);
    int traceChildren(ChildList& list, RayRecord& ray, GeometryGenerator** hit);
    ChildList* childListOf(const GenericPrimitive* parent);
    void unpublishChildren(const GenericPrimitive* parent);
    void addChildEntry(DynamicPrimitive<StaticBox>* s, DynamicPrimitive<MovingBox>* m, GenericPrimitive* parent,
                       int id);
    void record(RecordedCall::Kind kind, int threadIndex, const GenericPrimitive* primitive,
                const GenericPrimitive* owner, int value);
    Children* children = nullptr;

    std::vector<Entry> entries;
    std::atomic<size_t> registered{0};  // entries.size(), read by rays without the lock
    int nextID = 0;
    mutable std::recursive_mutex lock;
    std::mutex excluder;                             // one exclusive section at a time
    std::atomic<int> excluding{0};                   // set while a section waits or runs
    std::atomic<const void*> exclusiveOwner{nullptr};  // the walker record of the section's thread
    int exclusiveDepth = 0;
};

template <class Box>
int DynamicPrimitive<Box>::collapse(void*, int threadIndex, DynamicRaycaster* raycaster) {
    raycaster->removeChildren(threadIndex, this);
    return freeChildren(raycaster, threadIndex);
}

}  // namespace QUtils
