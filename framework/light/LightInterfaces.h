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
struct PhotonRecord;  // the core's photon record, filled by lights that emit photons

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
    virtual void emitPhoton(QuilContext& sc, PhotonRecord* photon) {}
    // Two further range queries of the core; every light answers "unbounded".
    virtual void reservedRange(QuilContext* sc, float* a, float* b) { *a = *b = LIGHT_UNBOUNDED; }
    virtual void reservedDistance(QuilContext* sc, void* arg, float* d) { *d = LIGHT_UNBOUNDED; }
    virtual LightSampler* newLightSampler(QuilContext& sc) { return nullptr; }
    virtual void deleteLightSampler(QuilContext& sc, LightSampler* sampler) {}
    virtual int reservedQuery() { return 0; }
};

// A light described for the core's GPU path; layout and type codes are the core's.
struct RTLightData {
    int type;
    void* data;
    int size;
};

class RTLightInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return LightInterfaceIDs::RTLight; }
    const char* getInterfaceName() const override { return "EXT_RTLIGHT"; }

    virtual RTLightData* getRTLightData() { return nullptr; }
    virtual void freeRTLightData(RTLightData* data) {}
};

// A plane: unit normal and offset (points p with normal . p = offset lie on it).
struct LightPlane {
    Vector normal;
    float offset;
};

class AcceleratedLightInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return LightInterfaceIDs::AcceleratedLight; }
    const char* getInterfaceName() const override { return "EXT_ACCEL_LIGHT"; }

    // Appends the planes that bound the light's region of influence.
    virtual void getBoundingPlanes(Table<LightPlane>& planes) = 0;
    // Side of the plane the region lies on: -1, 0 (both) or 1.
    virtual int planeSide(const LightPlane& plane) = 0;
    // Distances bounding the region relative to the plane (1e18: unbounded).
    virtual void getDistanceRange(const LightPlane& plane, float& nearest, float& farthest) = 0;
    virtual void reservedNotify(void*) {}
    virtual int reservedFlag(void*) { return 1; }
};

class AcceleratedSpotLightInterface : public AcceleratedLightInterface {
public:
    // Apex, unit axis and full cone angle (at most pi) of the spot's cone.
    virtual void getSpotCone(Vector& apex, Vector& axis, float& angle) = 0;
};

}  // namespace QUtils
