// Shade data and shade instance of explicit-hair hits. The shade data is the geometry shading
// base plus "EXT_MAYA_HAIR_DATA"; the moving shade instance reports the hit point's velocity.
// A shading point is vertex i = strandOffsets[strand] + segment of its keyframe, at the
// closest-approach parameter v (the hit's first weight, not clamped) toward vertex i + 1.
//
// Called from render threads: read-only, no locks, no allocation.
#pragma once

#include "geometry/hair/MayaHairDataInterface.h"
#include "geometry/hair/plugin/MayaHairKeyframe.h"
#include "geometry/mesh/BaseShadeData.h"
#include "geometry/mesh/BaseShadeInstance.h"

template <int Moving>
class MayaHairPrimitive;

// The hit's vertex index and parameter, from the context's copy of the hit.
struct MayaHairPoint {
    int vertex;    // first vertex of the hit segment
    int segment;   // segment number within the strand
    float v;       // parameter toward the next vertex
    bool valid;    // the strand and segment lie within the lists
};

template <int Moving>
class MayaHairShadeData final : public QUtils::BaseShadeData, public QUtils::QuilMayaHairDataInterface {
public:
    MayaHairShadeData(QUtils::BaseInstance* instance, MayaHairPrimitive<Moving>* primitive);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return nullptr; }

    void getHairColor(QUtils::Color& result, QUtils::QuilContext& rc) override;
    void getHairIncandescence(QUtils::Color& result, QUtils::QuilContext& rc) override;
    void getHairTransparency(QUtils::Color& result, QUtils::QuilContext& rc) override;
    void getHairData(QUtils::QuilContext& rc, QUtils::MayaHairData& data) override;

    MayaHairPoint locate(const QUtils::QuilContext& rc) const;

    MayaHairKeyframe keyframe;
    MayaHairPrimitive<Moving>* primitive;

private:
    QUtils::Vector tangent(const QUtils::QuilContext& rc, const MayaHairPoint& at) const;
};

template <int Moving>
class MayaHairShadeInstance final : public QUtils::BaseShadeInstance<Moving> {
public:
    // The addresses of the keyframe's strand offsets and of the primitive's position-velocity
    // data pointer: the primitive replaces its tables at every expansion.
    MayaHairShadeInstance(int* const* strandOffsetsRef, QUtils::Vector* const* velocitiesRef, int sampleIndex,
                          QUtils::BaseInstance* instance, MayaHairShadeData<Moving>* shadeData);

    // Moving: the vertex velocities interpolated at the hit (world units per unit of normalised
    // frame time); static: zero.
    QUtils::Vector getVelocity(QUtils::QuilContext& rc) override;

    int* const* strandOffsetsRef;
    QUtils::Vector* const* velocitiesRef;

private:
    MayaHairShadeData<Moving>* shadeData;
};

// The strand number a hit record carries in its user word.
int hitUserWord(const QUtils::IntersectionData& record);
void setHitUserWord(QUtils::IntersectionData& record, int value);

extern template class MayaHairShadeData<0>;
extern template class MayaHairShadeData<1>;
extern template class MayaHairShadeInstance<0>;
extern template class MayaHairShadeInstance<1>;
