// An area light as rays see it: the owner of the light's triangles and the shade data of their
// hits (the area light's surface shading and the default shade-data answers). The concrete
// light's generator says where each of its triangles lies at a time.
#pragma once

#include "qutils/GeometryGenerator.h"
#include "qutils/ShadeInterfaces.h"

namespace QUtils {

class PhotoAreaLight;

class AreaLightGeomGen : public Shadeable, public GeometryGenerator, public QuilShadeData, public DefaultQuilShadeData {
public:
    explicit AreaLightGeomGen(PhotoAreaLight* light) : areaLight(light) {}

    // 0xFFFF0002 the default shade data, 0x77780005 the light, 0x77C0A07D the light's GPU part;
    // others go to the light's interface list.
    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return nullptr; }

    // --- Shadeable ---------------------------------------------------------------------------
    int shade(QuilContext& rc) override;

    // --- Geometry generator ------------------------------------------------------------------
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t lane) override;
    // The triangle's index within the light, its corners and edges at the ray's time, the flat
    // normal, the weights and the hit point.
    void setupHit(const RayHit& ray, HitInfo& info) override;
    // Each listed ray as setupHit does it, moving lights included (each at its own time).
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

    // The first of the primitive IDs reserved at compile time; the light's triangles follow it.
    int firstID = 0;

protected:
    // The corners of the light's triangle number index (primitive ID - firstID - 1) at
    // normalised time t.
    virtual void triangleAt(int index, double t, Vector corners[3]) const = 0;

private:
    PhotoAreaLight* areaLight;
};

}  // namespace QUtils
