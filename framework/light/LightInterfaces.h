// Interfaces through which the core talks to a light: sampling, shadows and photons; the
// GPU-path description; and the planes that bound a light's region of influence.
#pragma once

#include "framework/plugin/PluginBase.h"
#include "framework/plugin/Table.h"
#include "qutils/Types.h"

namespace QUtils {

class BRDFSampler;
class LightSampler;
class QuilContext;

namespace LightInterfaceIDs {
constexpr InterfaceID Light = 0x77780005;            // "EXT_LIGHT", 2004353029
constexpr InterfaceID RTLight = 0x77C0A07D;          // "EXT_RTLIGHT", 2009112701
constexpr InterfaceID AcceleratedLight = 0x77CE800D; // "EXT_ACCEL_LIGHT", 2010021901
}  // namespace LightInterfaceIDs

// 1e18 stands for an unbounded distance or weight, and for an emitter without extent.
constexpr float LIGHT_UNBOUNDED = 1e18f;

class LightInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return LightInterfaceIDs::Light; }
    const char* getInterfaceName() const override { return "EXT_LIGHT"; }

    // Light reaching the shading point through its BRDF, shadows included.
    virtual void getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) = 0;
    virtual int getNumPhotons() { return 0; }
    virtual int getNumCausticPhotons() { return 0; }
    // Emits one photon: draws its sampling values from the context and writes the photon into
    // the context's photon fields, scaled by scale. The answer is the light's word to the
    // photon loop; 0 unless a light says more.
    virtual int emitPhoton(QuilContext& sc, float scale) { return 0; }
    // The light's emission densities at the context's point (per area, per direction) and its
    // density for a direct connection along dir; 1e18 (unbounded) unless a light knows better.
    virtual void getEmissionPdf(const QuilContext& sc, float* areaPdf, float* dirPdf) {
        *areaPdf = *dirPdf = LIGHT_UNBOUNDED;
    }
    virtual void getDirectPdf(const QuilContext& sc, const Vector& dir, float* pdf) { *pdf = LIGHT_UNBOUNDED; }
    virtual LightSampler* newLightSampler(QuilContext& sc) { return nullptr; }
    virtual void deleteLightSampler(QuilContext& sc, LightSampler* sampler) {}
    // Kind bits of the light that the core's path tracer reads; none by default.
    virtual int getFlags() { return 0; }
};

// A light described for the core's GPU path; layout and type codes are the core's.
struct RTLightRecord {
    int type;
    void* data;
    int size;
};

class RTLightInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return LightInterfaceIDs::RTLight; }
    const char* getInterfaceName() const override { return "EXT_RTLIGHT"; }

    virtual RTLightRecord* getRTLightData() { return nullptr; }
    virtual void freeRTLightData(RTLightRecord* record) {}
};

// A plane: unit normal n and offset d; a point X lies on its positive side when n.X + d >= 0.
struct LightPlane {
    Vector normal;
    float offset;
};
static_assert(sizeof(LightPlane) == 16, "a plane is four floats");

class AcceleratedLightInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return LightInterfaceIDs::AcceleratedLight; }
    const char* getInterfaceName() const override { return "EXT_ACCEL_LIGHT"; }

    // Appends the planes that bound the light's region of influence.
    virtual void getBoundingPlanes(Table<LightPlane>& planes) = 0;
    // Side of the plane the region lies on: -1, 0 (both) or 1.
    virtual int planeSide(const LightPlane& plane) = 0;
    // Distances {near, far} bounding the region relative to the plane (1e18: unbounded).
    virtual void getPlaneRange(float range[2], const LightPlane& plane) = 0;
    // Lets a light cull its influence where it is negligible; by default it does not, and
    // *enabled stays as the caller set it.
    virtual void enableCulling(bool* enabled) {}
    virtual bool isInsideCone(const Vector& point) { return true; }
};

class AcceleratedSpotLightInterface : public AcceleratedLightInterface {
public:
    // Apex, unit axis and full cone angle (at most pi) of the spot's cone.
    virtual void getSpotCone(Vector& apex, Vector& axis, float& angle) = 0;
};

}  // namespace QUtils
