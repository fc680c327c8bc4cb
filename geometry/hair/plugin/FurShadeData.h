// Shade data and shade instance of fur hits. A fur hit looks like a hit on the mesh face at the
// hair's root (its face index and root barycentrics), so the mesh's map channels give the whole
// hair the texture coordinates of its root; the shade data adds "EXT_QUIL_FUR_SAMPLING", the
// position along the hair, from the hit segment and the segment parameter the hit record
// carries in its user word.
//
// Called from render threads: read-only, no locks, no allocation.
#pragma once

#include "geometry/hair/FurSamplingInterface.h"
#include "geometry/mesh/BaseShadeData.h"
#include "geometry/mesh/BaseShadeInstance.h"

// The segment parameter of a fur hit, kept in the record's user word as float bits.
float furSegmentParameter(const QUtils::IntersectionData& record);
void setFurSegmentParameter(QUtils::IntersectionData& record, float x);

template <int Moving>
class QuilFurShadeData final : public QUtils::BaseMeshShadeData<Moving>, public QUtils::QuilFurSamplingInterface {
public:
    QuilFurShadeData(int sampleIndex, QUtils::BaseMeshInstance* instance)
        : QUtils::BaseMeshShadeData<Moving>(sampleIndex, instance) {}

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return nullptr; }
    // Marks the point as lying on a hair (surface flag 4), then shades as every geometry does.
    int shade(QUtils::QuilContext& rc) override;
    float getFurSample(QUtils::QuilContext& rc) override;
};

template <int Moving>
class QuilFurShadeInstance final : public QUtils::BaseMeshShadeInstance<Moving> {
public:
    QuilFurShadeInstance(int sampleIndex, QUtils::BaseMeshInstance* instance)
        : QUtils::BaseMeshShadeInstance<Moving>(sampleIndex, instance) {}

    // The point on the hit segment's axis at the hit's segment parameter: as it is for mode 1,
    // else through the world-to-object transform and the reference transform.
    QUtils::Vector getBasePoint(QUtils::QuilContext& rc, int mode) override;
};

extern template class QuilFurShadeData<0>;
extern template class QuilFurShadeData<1>;
extern template class QuilFurShadeInstance<0>;
extern template class QuilFurShadeInstance<1>;
