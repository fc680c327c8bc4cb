/*
 * Answers shading queries at a hair hit: colour, incandescence, transparency, tangent and
 * velocity. Each query for a varying value first has locate turn the hit's strand, segment and
 * parameter into a vertex index, then blends that vertex with the next one. List values come from
 * the shade data's own keyframe copy, while tangent and velocity read the primitive's expanded
 * tables and give a zero vector when these do not cover the vertex.
 */
#include "geometry/hair/plugin/MayaHairShadeData.h"

#include "geometry/hair/plugin/MayaHairPrimitive.h"
#include "qutils/IntersectionData.h"
#include "qutils/QuilContext.h"

using namespace QUtils;

// The signed value survives the trip through the unsigned word, so a stored -1 comes back as -1
// and locate can reject it.
int hitUserWord(const IntersectionData& record) { return int(record.userWord); }
void setHitUserWord(IntersectionData& record, int value) { record.userWord = uint32_t(value); }

namespace {

// Reads two neighbouring entries, so the point must be valid. With v = 0.25 the result is 0.75 of
// the first and 0.25 of the second.
template <class T>
T interpolate(const RefArray<T>& a, const MayaHairPoint& at) {
    return a[at.vertex] * (1.0f - at.v) + a[at.vertex + 1] * at.v;
}

// Vectors too short to normalise are returned unchanged, which avoids a division by zero for
// repeated positions.
Vector unitIfLong(const Vector& d) {
    const float length = d.length();
    return length >= 1e-6f ? d / length : d;
}

}  // namespace

template <int Moving>
MayaHairShadeData<Moving>::MayaHairShadeData(BaseInstance* instance, MayaHairPrimitive<Moving>* primitive)
    : BaseShadeData(instance), keyframe(primitive->keyframe), primitive(primitive) {}

template <int Moving>
PluginInterface* MayaHairShadeData<Moving>::getInterface(InterfaceID id) {
    if (id == QuilMayaHairDataInterface::interfaceID) return static_cast<QuilMayaHairDataInterface*>(this);
    return BaseShadeData::getInterface(id);
}

// The strand and segment come from the hit; a hit that names no segment of the lists gives an
// invalid point (nothing is read then).
template <int Moving>
MayaHairPoint MayaHairShadeData<Moving>::locate(const QuilContext& rc) const {
    MayaHairPoint at{0, rc.faceIndex, rc.bary.x, false};
    const int strand = rc.rayResult ? hitUserWord(*rc.rayResult) : 0;
    if (strand < 0 || strand >= keyframe.numHairVertices.count) return at;
    // A strand of n vertices has n - 1 segments: with 4 vertices, segments 0 to 2 pass. This also
    // rejects strands whose count was set to 0.
    if (at.segment < 0 || at.segment + 1 >= keyframe.numHairVertices[strand]) return at;
    // For a strand starting at vertex 10, segment 2 gives vertex 12, and the blend uses 12 and 13.
    at.vertex = keyframe.strandOffsets[strand] + at.segment;
    at.valid = true;
    return at;
}

template <int Moving>
void MayaHairShadeData<Moving>::getHairColor(Color& result, QuilContext& rc) {
    const MayaHairPoint at = locate(rc);
    result = at.valid ? interpolate(keyframe.colors, at) : Color();
}

template <int Moving>
void MayaHairShadeData<Moving>::getHairIncandescence(Color& result, QuilContext& rc) {
    const MayaHairPoint at = locate(rc);
    result = at.valid ? interpolate(keyframe.incandescence, at) : Color();
}

template <int Moving>
void MayaHairShadeData<Moving>::getHairTransparency(Color& result, QuilContext& rc) {
    if (keyframe.transparency.count == 0) {
        result = keyframe.opacityColor;
        return;
    }
    const MayaHairPoint at = locate(rc);
    result = at.valid ? interpolate(keyframe.transparency, at) : keyframe.opacityColor;
}

template <int Moving>
Vector MayaHairShadeData<Moving>::tangent(const QuilContext& rc, const MayaHairPoint& at) const {
    const RefArray<Vector>& positions = primitive->positions;
    // The position table is filled only while the primitive is expanded, so its size is checked as
    // well as the point.
    if (!at.valid || at.vertex + 1 >= positions.count) return Vector();
    const float t = float(rc.motionTime);
    auto P = [&](int j) {
        if constexpr (Moving != 0) return positions[j] + primitive->positionVelocities[j] * t;
        else return positions[j];
    };
    const int i = at.vertex;
    // The first segment has no predecessor on its strand; reading vertex i - 1 here would reach
    // into another strand or before the table.
    if (at.segment == 0) return unitIfLong(P(i + 1) - P(i));
    const Vector d1 = unitIfLong(P(i) - P(i - 1));
    const Vector d2 = unitIfLong(P(i + 1) - P(i));
    // Blends from the previous segment's direction at v = 0 to this segment's own at v = 1. The
    // next segment starts from that same direction, so the tangent does not jump at the shared
    // vertex.
    return unitIfLong(d1 + (d2 - d1) * at.v);
}

template <int Moving>
void MayaHairShadeData<Moving>::getHairData(QuilContext& rc, MayaHairData& data) {
    getHairColor(data.color, rc);
    getHairTransparency(data.transparency, rc);
    data.tangent = tangent(rc, locate(rc));
}

template <int Moving>
MayaHairShadeInstance<Moving>::MayaHairShadeInstance(int* const* strandOffsetsRef, Vector* const* velocitiesRef,
                                                     int sampleIndex, BaseInstance* instance,
                                                     MayaHairShadeData<Moving>* shadeData)
    : BaseShadeInstance<Moving>(sampleIndex, instance),
      strandOffsetsRef(strandOffsetsRef),
      velocitiesRef(velocitiesRef),
      shadeData(shadeData) {}

template <int Moving>
Vector MayaHairShadeInstance<Moving>::getVelocity(QuilContext& rc) {
    if (!Moving) return Vector();
    // Fetched on every call, because the table is allocated after this object is built and can be
    // released and filled again.
    const Vector* velocities = *velocitiesRef;
    const MayaHairPoint at = shadeData->locate(rc);
    if (!velocities || !at.valid || at.vertex + 1 >= shadeData->primitive->positionVelocities.count) return Vector();
    const int i = (*strandOffsetsRef)[hitUserWord(*rc.rayResult)] + at.segment;
    return velocities[i] * (1.0f - at.v) + velocities[i + 1] * at.v;
}

template class MayaHairShadeData<0>;
template class MayaHairShadeData<1>;
template class MayaHairShadeInstance<0>;
template class MayaHairShadeInstance<1>;
