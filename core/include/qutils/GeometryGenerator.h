// Base of everything the core can intersect: generators that hand triangles to the scene
// collector and the primitives they make. When a ray hits a primitive, the core asks the
// primitive's generator to fill the intersection record and for the hit's shade data and shade
// instance. A primitive that keeps an owning generator (owner) forwards those questions to it;
// a generator overrides them.
//
// Header-only: every library that derives from it compiles the default bodies in.
#pragma once

#include <cstdint>

#include "qutils/IntersectionData.h"
#include "qutils/RayRecord.h"
#include "qutils/Types.h"

class PluginBase;

namespace QUtils {

class QuilShadeData;

// Memory that the core can ask to be expanded and collapsed again (on-demand geometry).
class Resource {
public:
    virtual int isExpandable() { return 0; }                                        // 0
    virtual int expand(void* context, int threadIndex) { return 0; }                // 1
    virtual int collapse(void* context, int threadIndex) { return 0; }              // 2
    virtual int getMemorySize() { return 0; }                                       // 3

protected:
    ~Resource() {}
};

class GeometryGenerator : public Resource {
public:
    // Normal of a packet lane's hit / of a single ray's hit; zero in the base.
    virtual void getPacketNormal(const RayRecord* lanes, int lane, Vector& normal) { normal = Vector(); }  // 4
    virtual void getNormal(const RayRecord& ray, Vector& normal) { normal = Vector(); }                     // 5
    virtual Vector* packetNormal(const RayRecord* lanes, int lane, Vector* normal) {                        // 6
        getPacketNormal(lanes, lane, *normal);
        return normal;
    }
    virtual Vector* rayNormal(const RayRecord& ray, Vector* normal) {                                       // 7
        getNormal(ray, *normal);
        return normal;
    }
    // Intersection-record set-up of the listed lanes of a packet (records indexed by lane),
    // and of one ray.
    virtual void fillShadeRecords(const RayRecord* lanes, IntersectionData* records, const int* laneIndices,
                                  int count) {                                                              // 8
        if (owner) owner->fillShadeRecords(lanes, records, laneIndices, count);
    }
    virtual void fillShadeRecord(const RayRecord& ray, IntersectionData& record) {                          // 9
        if (owner) owner->fillShadeRecord(ray, record);
    }
    virtual int getPrimitiveKind() { return -1; }                                                           // 10
    virtual PluginBase* getShadeData() { return owner ? owner->getShadeData() : nullptr; }                  // 11
    virtual PluginBase* getShadeInstance() { return owner ? owner->getShadeInstance() : nullptr; }          // 12
    virtual QuilShadeData* getShadeDataPart() { return owner ? owner->getShadeDataPart() : nullptr; }       // 13
    virtual uintptr_t getInstanceHandle() { return owner ? owner->getInstanceHandle() : 0; }                // 14
    virtual int getExtraQuery() { return owner ? owner->getExtraQuery() : 0; }                              // 15

    GeometryGenerator* owner = nullptr;  // generator that answers for this primitive, or null
    uintptr_t tag = 0;                   // the collector's tag for the generator

protected:
    ~GeometryGenerator() {}
};

}  // namespace QUtils
