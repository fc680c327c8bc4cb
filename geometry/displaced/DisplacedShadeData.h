// Shading-side objects of displaced meshes. Hits on displaced geometry are shaded as hits on the
// undisplaced face: BaseDisplacedMeshShadeInstance places them, BaseSmoothedMeshShadeData
// answers map channels of subdivided surfaces through the smoothed mesh's point provider, and
// SimpleMappedSurface hands textures plain (u, v) coordinates while a 2D map is sampled.
//
// Called from render threads: read-only, no locks, no allocation.
#pragma once

#include "geometry/displaced/SurfacePointProvider.h"
#include "geometry/mesh/BaseShadeData.h"
#include "geometry/mesh/BaseShadeInstance.h"
#include "qutils/MappedSurface.h"
#include "qutils/ShadeData.h"

namespace QUtils {

// The reference-mesh shade instance; the moving kind moves with the undisplaced mesh point of
// the hit face, the static kind does not move.
template <int Moving>
class BaseDisplacedMeshShadeInstance : public BaseMeshShadeInstance<Moving> {
public:
    BaseDisplacedMeshShadeInstance(int sampleIndex, BaseMeshInstance* instance)
        : BaseMeshShadeInstance<Moving>(sampleIndex, instance) {}

    Vector getObjectPoint(QuilContext& rc) override { return BaseShadeInstance<Moving>::getObjectPoint(rc); }
    Vector getVelocity(QuilContext& rc) override {
        return Moving ? BaseMeshShadeInstance<Moving>::getVelocity(rc) : Vector();
    }

protected:
    Vector objectSmoothNormal(QuilContext& rc) override { return BaseShadeInstance<Moving>::objectSmoothNormal(rc); }
    Vector objectGeomNormal(QuilContext& rc) override { return BaseShadeInstance<Moving>::objectGeomNormal(rc); }
};

// The mesh shade data whose map-channel frames come from the smoothed surface: a channel the
// mesh lacks gives the identity frame at UVW 0; otherwise the provider answers at the
// context's face point. Without a provider the mesh's own channel answers (the stand-in core's
// hit primitives carry no surface-point operation). The UVW point is the transform's offset, so
// that textures asking for the point and for the frame see one surface.
template <int Moving>
class BaseSmoothedMeshShadeData : public BaseMeshShadeData<Moving> {
public:
    BaseSmoothedMeshShadeData(int sampleIndex, BaseMeshInstance* instance, SurfacePointProvider* provider)
        : BaseMeshShadeData<Moving>(sampleIndex, instance), provider(provider) {}

    Transform getUVWTransform(const QuilContext& rc, int channel) override;
    Vector getUVW(const QuilContext& rc, int channel) override { return getUVWTransform(rc, channel).offs; }

private:
    SurfacePointProvider* provider;
};

// Shade data of one 2D sampling point: every channel reads (u, v, 0) with the identity frame.
// Answers only "EXT_MAPPED_SURFACE".
class SimpleMappedSurface : public QuilShadeData, public MappedSurface {
public:
    SimpleMappedSurface(float u, float v) : u(u), v(v) {}

    PluginInterface* getInterface(InterfaceID id) override {
        return id == MappedSurfaceID ? static_cast<MappedSurface*>(this) : nullptr;
    }
    Transform getUVWTransform(const QuilContext& rc, int channel) override {
        return Transform(Matrix(1.0f), Vector(u, v, 0.0f));
    }
    Vector getUVW(const QuilContext& rc, int channel) override { return Vector(u, v, 0.0f); }

    float u, v;
};

extern template class BaseDisplacedMeshShadeInstance<0>;
extern template class BaseDisplacedMeshShadeInstance<1>;
extern template class BaseSmoothedMeshShadeData<0>;
extern template class BaseSmoothedMeshShadeData<1>;

}  // namespace QUtils
