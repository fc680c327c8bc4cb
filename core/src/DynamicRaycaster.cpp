#include "qutils/DynamicPrimitive.h"

#include <climits>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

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

}  // namespace

struct OnDemandRaycaster::Children {
    struct Child {
        DynamicPrimitive<StaticBox>* staticChild;
        DynamicPrimitive<MovingBox>* movingChild;
        int id;
        int expanded;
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
    // Node-based maps: the vectors stay where they are while other parents gain children.
    std::unordered_map<const GenericPrimitive*, std::vector<Child>> byParent;
    std::unordered_map<const GenericPrimitive*, const GenericPrimitive*> parentOf;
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
    entry->generated = generated;
    entry->id = id;
    generated->primitiveId = static_cast<uint32_t>(id);
}

void OnDemandRaycaster::unregisterPrimitive(int, GenericPrimitive* generated) {
    std::lock_guard<std::recursive_mutex> guard(lock);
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
    children->byParent[parent].push_back({s, m, id, 0});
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
    std::lock_guard<std::recursive_mutex> guard(lock);
    record(RecordedCall::ReleasePrimitive, threadIndex, child, nullptr, 0);
    if (!children) return;
    auto parent = children->parentOf.find(child);
    if (parent == children->parentOf.end()) return;
    std::vector<Children::Child>& siblings = children->byParent[parent->second];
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
    if (siblings.empty()) children->byParent.erase(parent->second);
    children->parentOf.erase(parent);
}

void OnDemandRaycaster::removeChildren(int threadIndex, GenericPrimitive* generator) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    record(RecordedCall::RemoveChildren, threadIndex, generator, nullptr, 0);
    if (!children) return;
    auto it = children->byParent.find(generator);
    if (it == children->byParent.end()) return;
    // Taken out of the map first: collapsing a child edits the map.
    std::vector<Children::Child> list = std::move(it->second);
    children->byParent.erase(it);
    for (Children::Child& c : list) {
        children->parentOf.erase(c.primitive());
        if (c.expanded) c.collapse(this, threadIndex);
    }
}

int OnDemandRaycaster::collapsePrimitive(GenericPrimitive* primitive) {
    std::lock_guard<std::recursive_mutex> guard(lock);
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
    for (Children::Child& c : children->byParent[parent->second])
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
    return it == children->byParent.end() ? 0 : static_cast<int>(it->second.size());
}

int OnDemandRaycaster::traceChildren(const GenericPrimitive* parent, RayRecord& ray, GeometryGenerator** hit) {
    if (!children) return 0;
    auto it = children->byParent.find(parent);
    if (it == children->byParent.end()) return 0;
    std::vector<Children::Child>& list = it->second;
    int found = 0;
    for (size_t k = 0; k < list.size(); ++k) {
        Children::Child c = list[k];
        const bool reached = c.staticChild ? rayReachesBox(ray, c.staticChild->bbox().pmin, c.staticChild->bbox().pmax)
                                           : reachesMovingBox(c.movingChild->bbox(), ray);
        if (!reached) continue;
        GenericPrimitive* child = c.primitive();
        if (child->isGenerator()) {
            if (!c.expanded) {
                ++generations;
                list[k].expanded = 1;
                c.expand(this, ray.threadIndex);
            }
            if (traceChildren(child, ray, hit)) found = 1;
        } else if (child->intersect(ray)) {
            found = 1;
            if (hit) *hit = child;
        }
    }
    return found;
}

int OnDemandRaycaster::addStaticBoxPrimitive(DynamicPrimitive<StaticBox>* primitive, GeometryGenerator* owner, int id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    primitive->owner = owner;
    primitive->primitiveId = static_cast<uint32_t>(id);
    entries.push_back({primitive, nullptr, nullptr, -1});
    registered.store(entries.size(), std::memory_order_release);
    return 1;
}

int OnDemandRaycaster::addMovingBoxPrimitive(DynamicPrimitive<MovingBox>* primitive, GeometryGenerator* owner, int id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    primitive->owner = owner;
    primitive->primitiveId = static_cast<uint32_t>(id);
    entries.push_back({nullptr, primitive, nullptr, -1});
    registered.store(entries.size(), std::memory_order_release);
    return 1;
}

void OnDemandRaycaster::removePrimitive(GenericPrimitive* primitive) {
    std::lock_guard<std::recursive_mutex> guard(lock);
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

bool OnDemandRaycaster::reaches(const Entry& entry, const RayRecord& ray) const {
    if (entry.staticPrimitive) {
        const StaticBox box = entry.staticPrimitive->bbox();
        return rayReachesBox(ray, box.pmin, box.pmax);
    }
    return reachesMovingBox(entry.movingPrimitive->bbox(), ray);
}

int OnDemandRaycaster::traceDynamic(RayRecord& ray, GeometryGenerator** hit) {
    // Scenes without on-demand primitives answer without the lock, which every render thread
    // would otherwise take on every ray.
    if (registered.load(std::memory_order_acquire) == 0) return 0;
    // One lock for the whole walk: the stand-in favours simplicity over parallel rays.
    std::lock_guard<std::recursive_mutex> guard(lock);
    int found = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!reaches(entries[i], ray)) continue;
        GenericPrimitive* owner = entries[i].staticPrimitive ? static_cast<GenericPrimitive*>(entries[i].staticPrimitive)
                                                             : entries[i].movingPrimitive;
        if (!entries[i].generated && !entries[i].expanded) {
            ++generations;
            if (entries[i].staticPrimitive)
                entries[i].staticPrimitive->expand(nullptr, ray.threadIndex, this);
            else
                entries[i].movingPrimitive->expand(nullptr, ray.threadIndex, this);
            // A primitive that registered children counts as expanded until it collapses.
            entries[i].expanded = childCount(owner) > 0;
        }
        GenericPrimitive* generated = entries[i].generated;
        if (generated && generated->intersect(ray)) {
            found = 1;
            if (hit) *hit = generated;
        }
        if (entries[i].expanded && traceChildren(owner, ray, hit)) found = 1;
    }
    return found;
}

void OnDemandRaycaster::freeAll() {
    std::lock_guard<std::recursive_mutex> guard(lock);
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
    std::lock_guard<std::recursive_mutex> guard(lock);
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
