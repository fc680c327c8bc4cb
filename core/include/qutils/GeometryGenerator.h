// The primitive interface: the ordered operations the core calls on every primitive, generators
// and leaves alike (the slot number stands beside each). When a ray hits a leaf, the core asks it
// to set the hit up and for the hit's shading objects; a leaf that keeps an owning generator
// (owner) forwards those questions (setupHitBundle to getAuxInterface) to it; a generator
// overrides them.
//
// The shading objects are handed out as PluginBase (the record's fields are PluginBase): the
// shade data is its Shadeable part, the shade instance its QuilShadeInstance part.
//
// Header-only: every library that derives from it compiles the default bodies in.
#pragma once

#include <cstdint>

#include "qutils/IntersectionData.h"
#include "qutils/RayBundle.h"
#include "qutils/RayRecord.h"
#include "qutils/Types.h"

class PluginBase;

namespace QUtils {

class QuilShadeData;
class DynamicRaycaster;

// Memory that the core can ask to be expanded and collapsed again (on-demand geometry).
class Resource {
public:
    // 1 for a primitive that makes children on demand and intersects no ray itself.
    virtual int isGenerator() { return 0; }  // 0
    // Make the children and insert them into the raycaster / take them out and free them; the
    // bytes gained or released. The first argument is read by no class.
    virtual int expand(void* unused, int threadIndex, DynamicRaycaster* raycaster) { return 0; }    // 1
    virtual int collapse(void* unused, int threadIndex, DynamicRaycaster* raycaster) { return 0; }  // 2
    virtual int getMemorySize() { return 0; }                                                       // 3

protected:
    ~Resource() {}
};

class GeometryGenerator : public Resource {
public:
    // Geometric normal at the hit of one bundle ray / of a single ray; zero in the base.
    virtual Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits,
                                        uint8_t rayIndex) {  // 4
        *out = Vector();
        return out;
    }
    virtual Vector* getGeomNormal(Vector* out, const RayHit& ray) {  // 5
        *out = Vector();
        return out;
    }
    // Shading normal; a class without smooth normals answers its geometric normal.
    virtual Vector* getNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits,
                                    uint8_t rayIndex) {  // 6
        return getGeomNormalBundle(out, rays, hits, rayIndex);
    }
    virtual Vector* getNormal(Vector* out, const RayHit& ray) { return getGeomNormal(out, ray); }  // 7
    // Hit set-up of the listed rays of a bundle (into hits.info, by ray) and of one ray.
    virtual void setupHitBundle(const RayBundle& rays, HitBundle& hits, const uint8_t* rayIndices,
                                unsigned count) {  // 8
        if (owner) owner->setupHitBundle(rays, hits, rayIndices, count);
    }
    virtual void setupHit(const RayHit& ray, HitInfo& info) {  // 9
        if (owner) owner->setupHit(ray, info);
    }
    // The index of the face that hitLeaf belongs to; -1 where the class does not say.
    virtual int getFaceIndex(GeometryGenerator* hitLeaf) { return -1; }                             // 10
    virtual PluginBase* getShadeData() { return owner ? owner->getShadeData() : nullptr; }          // 11
    virtual PluginBase* getShadeInstance() { return owner ? owner->getShadeInstance() : nullptr; }  // 12
    virtual QuilShadeData* getSurfaceShadeData() {                                                  // 13
        return owner ? owner->getSurfaceShadeData() : nullptr;
    }
    // The object the core handed to the geometry instance (its registration), or 0.
    virtual uintptr_t getInstanceObject() { return owner ? owner->getInstanceObject() : 0; }  // 14
    virtual void* getAuxInterface() { return owner ? owner->getAuxInterface() : nullptr; }    // 15

    GeometryGenerator* owner = nullptr;  // the generator that made this primitive, or null
    // Compared with a ray's skip ID and copied into its hit.
    uint32_t primitiveId = 0;
    // The raycaster's own word; geometry neither sets nor reads it.
    uint32_t raycasterWord = 0;

protected:
    ~GeometryGenerator() {}
};

}  // namespace QUtils
