/*
 * Turns the segment parameter stored in a fur hit's record into a position along the strand or a
 * point on the hair's axis, by asking the segment that was hit. The casts from the hit primitive
 * are unchecked: the class's Moving argument has to match the kind of segment in the record, and
 * the user word must hold what setFurSegmentParameter wrote.
 */
#include "geometry/hair/plugin/FurShadeData.h"

#include <cstring>

#include "geometry/hair/HairPrimitives.h"
#include "qutils/QuilContext.h"

using namespace QUtils;

float furSegmentParameter(const IntersectionData& record) {
    float x;
    // Copies the bits without conversion: 0.25 comes back as 0.25, where an integer cast would
    // have stored 0.
    std::memcpy(&x, &record.userWord, sizeof x);
    return x;
}

void setFurSegmentParameter(IntersectionData& record, float x) { std::memcpy(&record.userWord, &x, sizeof x); }

template <int Moving>
PluginInterface* QuilFurShadeData<Moving>::getInterface(InterfaceID id) {
    if (id == QuilFurSamplingInterface::interfaceID) return static_cast<QuilFurSamplingInterface*>(this);
    return BaseMeshShadeData<Moving>::getInterface(id);
}

template <int Moving>
int QuilFurShadeData<Moving>::shade(QuilContext& rc) {
    rc.surfaceFlags |= 4;
    return BaseShadeData::shade(rc);
}

template <int Moving>
float QuilFurShadeData<Moving>::getFurSample(QuilContext& rc) {
    // Without a hit there is no segment to ask, so the sample is 0.
    if (!rc.rayResult || !rc.rayResult->primitive) return 0.0f;
    const float x = furSegmentParameter(*rc.rayResult);
    if constexpr (Moving == 0)
        return static_cast<const StaticHairSegmentLine*>(rc.rayResult->primitive)->strandParameter(x);
    else
        return static_cast<const MovingHairSegmentLine*>(rc.rayResult->primitive)->strandParameter(x);
}

template <int Moving>
Vector QuilFurShadeInstance<Moving>::getBasePoint(QuilContext& rc, int mode) {
    if (!rc.rayResult || !rc.rayResult->primitive) return Vector();
    const float x = furSegmentParameter(*rc.rayResult);
    Vector P;
    if constexpr (Moving == 0)
        P = static_cast<const StaticHairSegmentLine*>(rc.rayResult->primitive)->pointAt(x);
    else
        P = static_cast<const MovingHairSegmentLine*>(rc.rayResult->primitive)->pointAt(x, float(rc.motionTime));
    if (mode == 1) return P;
    const Vector object = this->worldToObjectPoint(rc, P);
    const BaseMeshInstance* mesh = static_cast<const BaseMeshInstance*>(this->instance);
    return mesh->refTransform.transformPoint(TracePoint(object.x, object.y, object.z)).toVector();
}

// The header declares these instantiations extern and the bodies are visible only here, so another
// Moving value needs a line in both places.
template class QuilFurShadeData<0>;
template class QuilFurShadeData<1>;
template class QuilFurShadeInstance<0>;
template class QuilFurShadeInstance<1>;
