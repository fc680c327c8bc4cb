#include "qutils/DynamicPrimitive.h"

#include <climits>
#include <cmath>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ThreadRecordList.h"

namespace QUtils {

namespace {

// Entry and exit distances of the ray through the box, widened a little so that rays grazing
// the box still generate what lies on its sides.
bool rayReachesBox(const RayRecord& ray, const Vector& lo, const Vector& hi) {
    double tn = ray.tmin;
    double tf = ray.tmax < ray.hitDistance ? ray.tmax : ray.hitDistance;
    for (int k = 0; k < 3; ++k) {
        const double pad = 1e-5 * (std::fabs(double(lo[k])) + std::fabs(double(hi[k]))) + 1e-6;
        const double a = double(lo[k]) - pad, b = double(hi[k]) + pad;
        const double d = ray.dir[k];
        if (d == 0.0) {
            if (ray.origin[k] < a || ray.origin[k] > b) return false;
            continue;
        }
        double t0 = (a - ray.origin[k]) / d, t1 = (b - ray.origin[k]) / d;
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > tn) tn = t0;
        if (t1 < tf) tf = t1;
        if (tn > tf) return false;
    }
    return true;
}

bool reachesMovingBox(const MovingBox& box, const RayRecord& ray) {
    // [t0, t1): the end time belongs to the next interval.
    if (!(box.t0 <= ray.time && ray.time < box.t1)) return false;
    Vector lo, hi;
    for (int k = 0; k < 3; ++k) {
        lo[k] = box.position.pmin[k] + ray.time * box.velocity.pmin[k];
        hi[k] = box.position.pmax[k] + ray.time * box.velocity.pmax[k];
    }
    return rayReachesBox(ray, lo, hi);
}

// What a generation publishes to rays that read it without the lock.
template <class T>
T loadPublished(const T& field) {
    return __atomic_load_n(&field, __ATOMIC_ACQUIRE);
}
template <class T>
void publish(T& field, T value) {
    __atomic_store_n(&field, value, __ATOMIC_RELEASE);
}

}  // namespace

// Each thread's walk marks, linked into one list while the thread lives: one slot for each
// raycaster the thread is walking, innermost last (walks nest as calls do). The slots lie in
// blocks of a line each; a thread adds a block when its walks first nest deeper than its blocks
// reach and keeps it until the thread ends, so a steady walk allocates nothing.
struct alignas(64) OnDemandRaycaster::Walker {
    using Mark = std::atomic<const OnDemandRaycaster*>;
    struct alignas(64) Block {
        static constexpr int slots = 7;
        Mark walking[slots] = {};
        std::atomic<Block*> next{nullptr};
    };
    Block first;
    int marked = 0;  // slots in use; read and written by the thread only
    Walker* prev = nullptr;
    Walker* next = nullptr;

    struct List {
        std::mutex lock;
        ThreadRecordList<Walker> walkers;
    };
    static List& list() {
        static List l;
        return l;
    }
    static Walker& ofThisThread() {
        thread_local Walker walker;
        return walker;
    }
    Walker() {
        std::lock_guard<std::mutex> hold(list().lock);
        list().walkers.link(this);
    }
    ~Walker() {
        {
            std::lock_guard<std::mutex> hold(list().lock);
            list().walkers.unlink(this);
        }
        for (Block* b = first.next.load(std::memory_order_relaxed); b;) {
            Block* after = b->next.load(std::memory_order_relaxed);
            delete b;
            b = after;
        }
    }
    bool walks(const OnDemandRaycaster* raycaster) const {
        const Block* b = &first;
        for (int i = 0; i < marked; ++i) {
            if (i > 0 && i % Block::slots == 0) b = b->next.load(std::memory_order_relaxed);
            if (b->walking[i % Block::slots].load(std::memory_order_relaxed) == raycaster) return true;
        }
        return false;
    }
    // The slot after the marks in use. A block added here is published before any mark in it
    // is (both sequentially consistent), so a section that sees the mark sees the block.
    Mark& nextSlot() {
        Block* b = &first;
        for (int k = marked / Block::slots; k > 0; --k) {
            Block* after = b->next.load(std::memory_order_relaxed);
            if (!after) {
                after = new Block;
                b->next.store(after, std::memory_order_seq_cst);
            }
            b = after;
        }
        return b->walking[marked % Block::slots];
    }
    // Until no thread but the caller walks the raycaster, in any of its slots.
    static void waitForOthers(const OnDemandRaycaster* raycaster, const Walker* caller) {
        std::lock_guard<std::mutex> hold(list().lock);
        for (const Walker* w = list().walkers.first(); w; w = w->next)
            if (w != caller)
                for (const Block* b = &w->first; b; b = b->next.load(std::memory_order_seq_cst))
                    for (const Mark& slot : b->walking)
                        while (slot.load(std::memory_order_seq_cst) == raycaster) std::this_thread::yield();
    }
};

// The mark and the flag are each written before the other is read (sequentially consistent):
// either the section sees the ray's mark and waits, or the ray sees the section and steps back.
OnDemandRaycaster::Walk::Walk(OnDemandRaycaster& r) {
    Walker& w = Walker::ofThisThread();
    if (w.walks(&r)) return;
    Walker::Mark& slot = w.nextSlot();
    for (;;) {
        slot.store(&r, std::memory_order_seq_cst);
        if (!r.excluding.load(std::memory_order_seq_cst) || r.exclusiveOwner.load(std::memory_order_relaxed) == &w)
            break;
        slot.store(nullptr, std::memory_order_release);
        std::lock_guard<std::mutex> wait(r.excluder);
    }
    walker = &w;
    mark = &slot;
    ++w.marked;
}

OnDemandRaycaster::Walk::~Walk() {
    if (!walker) return;
    mark->store(nullptr, std::memory_order_release);
    --walker->marked;
}

class OnDemandRaycaster::Exclusive {
public:
    explicit Exclusive(OnDemandRaycaster& raycaster) : raycaster(raycaster) { raycaster.excludeRays(); }
    ~Exclusive() { raycaster.admitRays(); }
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;

private:
    OnDemandRaycaster& raycaster;
};

// The lock is taken only once the walks are over: a ray that generates holds it while it walks.
void OnDemandRaycaster::excludeRays() {
    Walker* me = &Walker::ofThisThread();
    if (exclusiveOwner.load(std::memory_order_relaxed) == me) {
        ++exclusiveDepth;
        return;
    }
    excluder.lock();
    excluding.store(1, std::memory_order_seq_cst);
    Walker::waitForOthers(this, me);
    lock.lock();
    exclusiveOwner.store(me, std::memory_order_relaxed);
    exclusiveDepth = 1;
}

void OnDemandRaycaster::admitRays() {
    if (--exclusiveDepth > 0) return;
    exclusiveOwner.store(nullptr, std::memory_order_relaxed);
    lock.unlock();
    excluding.store(0, std::memory_order_release);
    excluder.unlock();
}

struct OnDemandRaycaster::Children {
    struct Child {
        DynamicPrimitive<StaticBox>* staticChild;
        DynamicPrimitive<MovingBox>* movingChild;
        int id;
        int expanded;          // published after its children
        ChildList* children;   // published to rays
        // The box, taken when the child is added as a tree takes it: a primitive may compute
        // its box into a member of its own, which rays of every thread would otherwise write.
        StaticBox staticBox;
        MovingBox movingBox;
        GenericPrimitive* primitive() const {
            return staticChild ? static_cast<GenericPrimitive*>(staticChild) : movingChild;
        }
        int expand(DynamicRaycaster* r, int thread) {
            return staticChild ? staticChild->expand(nullptr, thread, r) : movingChild->expand(nullptr, thread, r);
        }
        int collapse(DynamicRaycaster* r, int thread) {
            return staticChild ? staticChild->collapse(nullptr, thread, r) : movingChild->collapse(nullptr, thread, r);
        }
    };
    // Node-based maps: a list stays where it is while other parents gain children, so rays
    // follow the pointers published to them without the maps.
    std::unordered_map<const GenericPrimitive*, ChildList> byParent;
    std::unordered_map<const GenericPrimitive*, const GenericPrimitive*> parentOf;
};

// Changed only while its parent generates (not yet published) or while no ray walks.
struct OnDemandRaycaster::ChildList {
    std::vector<Children::Child> items;
};

DynamicRaycaster::~DynamicRaycaster() {}

OnDemandRaycaster::~OnDemandRaycaster() { delete children; }


void OnDemandRaycaster::record(RecordedCall::Kind kind, int threadIndex, const GenericPrimitive* primitive,
                               const GenericPrimitive* owner, int value) {
    if (recording) recordedCalls.push_back({kind, threadIndex, primitive, owner, value});
}

int OnDemandRaycaster::newID() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    lastObjectId = lastObjectId < INT_MAX && lastObjectId > 0 ? lastObjectId + 1 : 1;
    return lastObjectId;
}

int OnDemandRaycaster::newPrimitiveID() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return nextID++;
}

void OnDemandRaycaster::registerPrimitive(int, GenericPrimitive* generated, GenericPrimitive* owner, int id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Entry* entry = find(owner);
    if (!entry) return;
    entry->id = id;
    generated->primitiveId = static_cast<uint32_t>(id);
    publish(entry->generated, generated);
}

void OnDemandRaycaster::unregisterPrimitive(int, GenericPrimitive* generated) {
    Exclusive section(*this);
    for (Entry& entry : entries)
        if (entry.generated == generated) entry.generated = nullptr;
}

int OnDemandRaycaster::reserveIds(int count) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    record(RecordedCall::ReserveIds, -1, nullptr, nullptr, count);
    const int first = nextID;
    nextID += count > 0 ? count : 0;
    return first;
}

void OnDemandRaycaster::addChildEntry(DynamicPrimitive<StaticBox>* s, DynamicPrimitive<MovingBox>* m,
                                     GenericPrimitive* parent, int id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!children) children = new Children;
    GenericPrimitive* child = s ? static_cast<GenericPrimitive*>(s) : m;
    child->owner = parent;
    child->primitiveId = static_cast<uint32_t>(id);
    const StaticBox staticBox = s ? s->bbox() : StaticBox();
    const MovingBox movingBox = m ? m->bbox() : MovingBox();
    children->byParent[parent].items.push_back({s, m, id, 0, nullptr, staticBox, movingBox});
    children->parentOf[child] = parent;
}

void OnDemandRaycaster::addPrimitive(int threadIndex, DynamicPrimitive<StaticBox>* child, GenericPrimitive* parent,
                                    int id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    record(RecordedCall::AddPrimitive, threadIndex, child, parent, id);
    addChildEntry(child, nullptr, parent, id);
}

void OnDemandRaycaster::addPrimitive(int threadIndex, DynamicPrimitive<MovingBox>* child, GenericPrimitive* parent,
                                    int id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    record(RecordedCall::AddPrimitive, threadIndex, child, parent, id);
    addChildEntry(nullptr, child, parent, id);
}

void OnDemandRaycaster::releasePrimitive(int threadIndex, GenericPrimitive* child) {
    Exclusive section(*this);
    record(RecordedCall::ReleasePrimitive, threadIndex, child, nullptr, 0);
    if (!children) return;
    auto parent = children->parentOf.find(child);
    if (parent == children->parentOf.end()) return;
    std::vector<Children::Child>& siblings = children->byParent[parent->second].items;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].primitive() != child) continue;
        if (siblings[i].expanded) {
            siblings[i].expanded = 0;
            siblings[i].collapse(this, threadIndex);
        }
        siblings[i] = siblings.back();
        siblings.pop_back();
        break;
    }
    if (siblings.empty()) {
        unpublishChildren(parent->second);
        children->byParent.erase(parent->second);
    }
    children->parentOf.erase(parent);
}

void OnDemandRaycaster::removeChildren(int threadIndex, GenericPrimitive* generator) {
    Exclusive section(*this);
    record(RecordedCall::RemoveChildren, threadIndex, generator, nullptr, 0);
    if (!children) return;
    auto it = children->byParent.find(generator);
    if (it == children->byParent.end()) return;
    unpublishChildren(generator);
    // Taken out of the map first: collapsing a child edits the map.
    std::vector<Children::Child> list = std::move(it->second.items);
    children->byParent.erase(it);
    for (Children::Child& c : list) {
        children->parentOf.erase(c.primitive());
        if (c.expanded) c.collapse(this, threadIndex);
    }
}

// The parent's record (registered or child) no longer leads rays to its list, about to go.
void OnDemandRaycaster::unpublishChildren(const GenericPrimitive* parent) {
    if (Entry* entry = find(parent)) entry->children = nullptr;
    auto up = children->parentOf.find(parent);
    if (up == children->parentOf.end()) return;
    auto siblings = children->byParent.find(up->second);
    if (siblings == children->byParent.end()) return;
    for (Children::Child& c : siblings->second.items)
        if (c.primitive() == parent) c.children = nullptr;
}

OnDemandRaycaster::ChildList* OnDemandRaycaster::childListOf(const GenericPrimitive* parent) {
    if (!children) return nullptr;
    auto it = children->byParent.find(parent);
    return it == children->byParent.end() || it->second.items.empty() ? nullptr : &it->second;
}

int OnDemandRaycaster::collapsePrimitive(GenericPrimitive* primitive) {
    Exclusive section(*this);
    for (Entry& entry : entries) {
        if (entry.staticPrimitive != primitive && entry.movingPrimitive != primitive) continue;
        if (!entry.generated && !entry.expanded) return 0;
        entry.expanded = 0;
        return entry.staticPrimitive ? entry.staticPrimitive->collapse(nullptr, 0, this)
                                     : entry.movingPrimitive->collapse(nullptr, 0, this);
    }
    if (!children) return 0;
    auto parent = children->parentOf.find(primitive);
    if (parent == children->parentOf.end()) return 0;
    for (Children::Child& c : children->byParent[parent->second].items)
        if (c.primitive() == primitive && c.expanded) {
            c.expanded = 0;
            return c.collapse(this, 0);
        }
    return 0;
}

int OnDemandRaycaster::childCount(const GenericPrimitive* parent) const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!children) return 0;
    auto it = children->byParent.find(parent);
    return it == children->byParent.end() ? 0 : static_cast<int>(it->second.items.size());
}

// Another ray may have expanded the child since this one looked: checked again under the lock.
int OnDemandRaycaster::traceChildren(ChildList& list, RayRecord& ray, GeometryGenerator** hit) {
    int found = 0;
    for (size_t k = 0; k < list.items.size(); ++k) {
        Children::Child& c = list.items[k];
        const bool reached = c.staticChild ? rayReachesBox(ray, c.staticBox.pmin, c.staticBox.pmax)
                                           : reachesMovingBox(c.movingBox, ray);
        if (!reached) continue;
        GenericPrimitive* child = c.primitive();
        if (child->isGenerator()) {
            if (!loadPublished(c.expanded)) {
                std::lock_guard<std::recursive_mutex> guard(lock);
                if (!c.expanded) {
                    ++generations;
                    c.expand(this, ray.threadIndex);
                    publish(c.children, childListOf(child));
                    publish(c.expanded, 1);
                }
            }
            ChildList* grandchildren = loadPublished(c.children);
            if (grandchildren && traceChildren(*grandchildren, ray, hit)) found = 1;
        } else if (child->intersect(ray)) {
            found = 1;
            if (hit) *hit = child;
        }
    }
    return found;
}

int OnDemandRaycaster::addStaticBoxPrimitive(DynamicPrimitive<StaticBox>* primitive, GeometryGenerator* owner, int id) {
    Exclusive section(*this);
    primitive->owner = owner;
    primitive->primitiveId = static_cast<uint32_t>(id);
    entries.push_back({primitive, nullptr, nullptr, -1, primitive->bbox(), MovingBox()});
    registered.store(entries.size(), std::memory_order_release);
    return 1;
}

int OnDemandRaycaster::addMovingBoxPrimitive(DynamicPrimitive<MovingBox>* primitive, GeometryGenerator* owner, int id) {
    Exclusive section(*this);
    primitive->owner = owner;
    primitive->primitiveId = static_cast<uint32_t>(id);
    entries.push_back({nullptr, primitive, nullptr, -1, StaticBox(), primitive->bbox()});
    registered.store(entries.size(), std::memory_order_release);
    return 1;
}

void OnDemandRaycaster::removePrimitive(GenericPrimitive* primitive) {
    Exclusive section(*this);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.staticPrimitive == primitive || e.movingPrimitive == primitive) {
            entries.erase(entries.begin() + static_cast<long>(i));
            registered.store(entries.size(), std::memory_order_release);
            return;
        }
    }
}

OnDemandRaycaster::Entry* OnDemandRaycaster::find(const GenericPrimitive* owner) {
    for (Entry& entry : entries)
        if (entry.staticPrimitive == owner || entry.movingPrimitive == owner) return &entry;
    return nullptr;
}

bool OnDemandRaycaster::reaches(const Entry& entry, const RayRecord& ray) {
    return entry.staticPrimitive ? rayReachesBox(ray, entry.staticBox.pmin, entry.staticBox.pmax)
                                 : reachesMovingBox(entry.movingBox, ray);
}

int OnDemandRaycaster::traceDynamic(RayRecord& ray, GeometryGenerator** hit) {
    // Scenes without on-demand primitives answer without marking the walk; a walk reads the
    // primitives only once it is marked.
    if (registered.load(std::memory_order_acquire) == 0) return 0;
    Walk walk(*this);
    int found = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        Entry& entry = entries[i];
        if (!reaches(entry, ray)) continue;
        if (!loadPublished(entry.generated) && !loadPublished(entry.expanded)) expandEntry(entry, ray.threadIndex);
        GenericPrimitive* generated = loadPublished(entry.generated);
        if (generated && generated->intersect(ray)) {
            found = 1;
            if (hit) *hit = generated;
        }
        if (!loadPublished(entry.expanded)) continue;
        ChildList* list = loadPublished(entry.children);
        if (list && traceChildren(*list, ray, hit)) found = 1;
    }
    return found;
}

// Another ray may have generated the entry since this one looked: checked again under the lock.
void OnDemandRaycaster::expandEntry(Entry& entry, int threadIndex) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (entry.generated || entry.expanded) return;
    ++generations;
    GenericPrimitive* owner = entry.staticPrimitive ? static_cast<GenericPrimitive*>(entry.staticPrimitive)
                                                    : entry.movingPrimitive;
    if (entry.staticPrimitive)
        entry.staticPrimitive->expand(nullptr, threadIndex, this);
    else
        entry.movingPrimitive->expand(nullptr, threadIndex, this);
    // A primitive that registered children counts as expanded until it collapses.
    ChildList* list = childListOf(owner);
    publish(entry.children, list);
    publish(entry.expanded, list ? 1 : 0);
}

void OnDemandRaycaster::freeAll() {
    Exclusive section(*this);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].generated && !entries[i].expanded) continue;
        entries[i].expanded = 0;
        if (entries[i].staticPrimitive)
            entries[i].staticPrimitive->collapse(nullptr, 0, this);
        else
            entries[i].movingPrimitive->collapse(nullptr, 0, this);
    }
}

void OnDemandRaycaster::forgetAll() {
    Exclusive section(*this);
    entries.clear();
    registered.store(0, std::memory_order_release);
    generations = 0;
}

int OnDemandRaycaster::primitiveCount() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return static_cast<int>(entries.size());
}

GenericPrimitive* OnDemandRaycaster::primitiveAt(int i) const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (i < 0 || i >= static_cast<int>(entries.size())) return nullptr;
    const Entry& e = entries[static_cast<size_t>(i)];
    return e.staticPrimitive ? static_cast<GenericPrimitive*>(e.staticPrimitive) : e.movingPrimitive;
}

int OnDemandRaycaster::generatedCount() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    int n = 0;
    for (const Entry& entry : entries) n += entry.generated != nullptr;
    return n;
}

GenericPrimitive* OnDemandRaycaster::generatedFor(const GenericPrimitive* owner) const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (const Entry& entry : entries)
        if (entry.staticPrimitive == owner || entry.movingPrimitive == owner) return entry.generated;
    return nullptr;
}

}  // namespace QUtils
