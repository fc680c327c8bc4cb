// The rectangle light as rays see it: the owner of its two triangles per motion segment, and
// the shade data of their hits (the area light's surface shading, UVW (1 - u, v, 0), the
// default shade-data answers).
#pragma once

#include "qutils/GeometryGenerator.h"
#include "qutils/ShadeInterfaces.h"

namespace QUtils {

class RectangleLight;

class RectangleLightGeomGen : public Shadeable,
                              public GeometryGenerator,
                              public QuilShadeData,
                              public DefaultQuilShadeData,
                              public MappedSurface {
public:
    explicit RectangleLightGeomGen(RectangleLight* light) : light(light) {}

    // 0xFFFF0002, 0x77780010, and the light's light and GPU parts; others go to the light's
    // interface list.
    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return nullptr; }

    // --- Shadeable ---------------------------------------------------------------------------
    int shade(QuilContext& rc) override;

    // --- Geometry generator ------------------------------------------------------------------
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t lane) override;
    void setupHit(const RayHit& ray, HitInfo& info) override;
    // Each listed ray as setupHit does it, moving lights included (at each ray's time).
    void setupHitBundle(const RayBundle& rays, HitBundle& hits, const uint8_t* rayIndices, unsigned count) override;
    PluginBase* getShadeData() override { return static_cast<Shadeable*>(this); }
    QuilShadeData* getSurfaceShadeData() override { return this; }
    uintptr_t getInstanceObject() override { return 0; }
    void* getAuxInterface() override { return nullptr; }

    // --- Default shade data ------------------------------------------------------------------
    int getNodeValue(int unused) override;
    int getMaterialValue(int arg) override { return 0; }
    int getPrimaryVisibility(int unused) override;
    int getSecondNodeValue(int unused) override;
    const char* getUserAttribute(const char* name) override { return nullptr; }

    // --- Mapped surface ----------------------------------------------------------------------
    Transform getUVWTransform(const QuilContext& rc, int channel) override;
    Vector getUVW(const QuilContext& rc, int channel) override;

    // The first of the primitive IDs reserved at compile time.
    int firstID = 0;

private:
    // The corners of the triangle with primitive ID id at normalised time t.
    void triangleAt(uint32_t id, double t, Vector corners[3]) const;

    RectangleLight* light;
};

}  // namespace QUtils
