#include "qutils/DynamicPrimitive.h"

#include <cmath>
#include <utility>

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

}  // namespace

DynamicRaycaster::~DynamicRaycaster() {}

void DynamicRaycaster::primitiveCollapsing(int, GenericPrimitive*) {}

int DynamicRaycaster::newPrimitiveID() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return nextID++;
}

void DynamicRaycaster::registerPrimitive(int, GenericPrimitive* generated, GenericPrimitive* owner, int id) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    Entry* entry = find(owner);
    if (!entry) return;
    entry->generated = generated;
    entry->id = id;
    generated->tag = static_cast<uintptr_t>(id);
}

void DynamicRaycaster::unregisterPrimitive(int, GenericPrimitive* generated) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (Entry& entry : entries)
        if (entry.generated == generated) entry.generated = nullptr;
}

void DynamicRaycaster::addStaticPrimitive(DynamicPrimitive<StaticBox>* primitive, uintptr_t tag) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    entries.push_back({primitive, nullptr, tag, nullptr, -1});
}

void DynamicRaycaster::addMovingPrimitive(DynamicPrimitive<MovingBox>* primitive, uintptr_t tag) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    entries.push_back({nullptr, primitive, tag, nullptr, -1});
}

void DynamicRaycaster::removePrimitive(GenericPrimitive* primitive) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.staticPrimitive == primitive || e.movingPrimitive == primitive) {
            entries.erase(entries.begin() + static_cast<long>(i));
            return;
        }
    }
}

DynamicRaycaster::Entry* DynamicRaycaster::find(const GenericPrimitive* owner) {
    for (Entry& entry : entries)
        if (entry.staticPrimitive == owner || entry.movingPrimitive == owner) return &entry;
    return nullptr;
}

bool DynamicRaycaster::reaches(const Entry& entry, const RayRecord& ray) const {
    if (entry.staticPrimitive) {
        const StaticBox box = entry.staticPrimitive->getBox();
        return rayReachesBox(ray, box.pmin, box.pmax);
    }
    const MovingBox box = entry.movingPrimitive->getBox();
    // [t0, t1): the end time belongs to the next interval.
    if (!(box.t0 <= ray.time && ray.time < box.t1)) return false;
    Vector lo, hi;
    for (int k = 0; k < 3; ++k) {
        lo[k] = box.position.pmin[k] + ray.time * box.velocity.pmin[k];
        hi[k] = box.position.pmax[k] + ray.time * box.velocity.pmax[k];
    }
    return rayReachesBox(ray, lo, hi);
}

int DynamicRaycaster::traceDynamic(RayRecord& ray, GeometryGenerator** hit) {
    // One lock for the whole walk: the stand-in favours simplicity over parallel rays.
    std::lock_guard<std::recursive_mutex> guard(lock);
    int found = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!reaches(entries[i], ray)) continue;
        if (!entries[i].generated) {
            ++generations;
            if (entries[i].staticPrimitive)
                entries[i].staticPrimitive->expand(this, 0);
            else
                entries[i].movingPrimitive->expand(this, 0);
        }
        GenericPrimitive* generated = entries[i].generated;
        if (generated && generated->intersect(ray)) {
            found = 1;
            if (hit) *hit = generated;
        }
    }
    return found;
}

void DynamicRaycaster::freeAll() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].generated) continue;
        if (entries[i].staticPrimitive)
            entries[i].staticPrimitive->collapse(this, 0);
        else
            entries[i].movingPrimitive->collapse(this, 0);
    }
}

void DynamicRaycaster::forgetAll() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    entries.clear();
    generations = 0;
}

int DynamicRaycaster::primitiveCount() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return static_cast<int>(entries.size());
}

GenericPrimitive* DynamicRaycaster::primitiveAt(int i) const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (i < 0 || i >= static_cast<int>(entries.size())) return nullptr;
    const Entry& e = entries[static_cast<size_t>(i)];
    return e.staticPrimitive ? static_cast<GenericPrimitive*>(e.staticPrimitive) : e.movingPrimitive;
}

int DynamicRaycaster::generatedCount() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    int n = 0;
    for (const Entry& entry : entries) n += entry.generated != nullptr;
    return n;
}

GenericPrimitive* DynamicRaycaster::generatedFor(const GenericPrimitive* owner) const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (const Entry& entry : entries)
        if (entry.staticPrimitive == owner || entry.movingPrimitive == owner) return entry.generated;
    return nullptr;
}

}  // namespace QUtils
