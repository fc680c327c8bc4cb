// The shade data a mesh hands to the shading context when it shades a point itself
// (MeshInfo::shadePoint): map-channel coordinates of the hit from the mesh, with an optional
// outer shade data that is asked first for every interface. Lives for one shading call.
#pragma once

#include "geometry/mesh/MeshInfo.h"
#include "qutils/MappedSurface.h"
#include "qutils/ShadeData.h"

class MeshShadeData : public QUtils::QuilShadeData, public QUtils::MappedSurface {
public:
    // None of the three is owned; outer may be null.
    MeshShadeData(const QUtils::TraceTransform& transform, MeshInfo* mesh, QUtils::QuilShadeData* outer)
        : transform(&transform), mesh(mesh), outer(outer) {}

    PluginInterface* getInterface(InterfaceID id) override;

    // The channel's UVW frame at the hit, taken from world space: frame times the inverse of
    // the instance matrix; the channel's UVW point as offset.
    QUtils::Transform getUVWTransform(const QUtils::QuilContext& rc, int channel) override;
    QUtils::Vector getUVW(const QUtils::QuilContext& rc, int channel) override;
    float getUVWWeight(const QUtils::QuilContext& rc, int channel) override;

private:
    MapChannel* findChannel(int channel) const;

    const QUtils::TraceTransform* transform;
    MeshInfo* mesh;
    QUtils::QuilShadeData* outer;
};
