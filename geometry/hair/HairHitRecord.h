// What every hair hit record holds whoever owns the hair: the hit segment and its ID, the
// owner's shading objects, the distance and the hit point (single precision for bundle lanes),
// and the segment's geometric and shading normals.
#pragma once

#include "qutils/IntersectionData.h"
#include "qutils/RayRecord.h"

class PluginBase;

namespace QUtils {

class QuilShadeData;

template <class Segment>
void fillHairHitRecord(const RayRecord& ray, IntersectionData& record, Segment* segment, PluginBase* shadeData,
                       QuilShadeData* shadeDataPart, PluginBase* shadeInstance, bool singlePrecisionPoint) {
    record.primitive = segment;
    record.hitID = ray.hitID;
    record.shadeData = shadeData;
    record.quilShadeData = shadeDataPart;
    record.shadeInstance = shadeInstance;
    record.registration = 0;
    record.reserved = 0;
    record.distance = ray.hitDistance;
    if (singlePrecisionPoint) {
        const Vector o(float(ray.origin.x), float(ray.origin.y), float(ray.origin.z));
        const Vector p = o + ray.dir * float(ray.hitDistance);
        record.point = TracePoint(p.x, p.y, p.z);
    } else {
        record.point = TracePoint(ray.origin.x + double(ray.dir.x) * ray.hitDistance,
                                  ray.origin.y + double(ray.dir.y) * ray.hitDistance,
                                  ray.origin.z + double(ray.dir.z) * ray.hitDistance);
    }
    segment->getGeomNormal(&record.geomNormal, ray);
    segment->getNormal(&record.normal, ray);
}

}  // namespace QUtils
