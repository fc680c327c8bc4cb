// What a hit answers at shading time. The intersection record points to two objects of the hit
// geometry: its shade data (the surface: material, BSDF, lights, map channels, per-face values)
// and its shade instance (the placement: object/world transforms at the hit time, base space,
// reference mesh). Both are plug-in objects whose answers are interfaces looked up by ID.
//
// Header-only, except BSDFShadeable::shade, which is the core's.
#pragma once

#include <cstdint>

#include "framework/plugin/PluginBase.h"
#include "framework/plugin/QuilPlugin.h"
#include "qutils/Api.h"
#include "qutils/Boxes.h"
#include "qutils/IntersectionData.h"
#include "qutils/MappedSurface.h"
#include "qutils/ObjectShadeInstance.h"
#include "qutils/QuilContext.h"
#include "qutils/ShadeData.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilContext;

namespace ShadeIDs {
constexpr InterfaceID BSDF = 0x77770020;                 // "EXT_BSDF"
constexpr InterfaceID LightList = 0x7792B1E4;            // "EXT_LIGHT_LIST"
constexpr InterfaceID DefaultShadeData = 0xFFFF0002;     // no name
constexpr InterfaceID MappedSurface = 0x77780010;        // "EXT_MAPPED_SURFACE"
constexpr InterfaceID SurfaceInfo = 0x77790010;          // "EXT_SURFACE_INFO"
constexpr InterfaceID ChamferedEdges = 0x77A104B3;       // "EXT_CHAMFERED_EDGES"
constexpr InterfaceID NormalDerivatives = 0x77CF40A1;    // "EXT_NORMAL_DERIVATIVES"
constexpr InterfaceID ObjectShadeInstance = 0x77915061;  // no name
constexpr InterfaceID DefaultShadeInstance = 0xFFFF0001; // no name
constexpr InterfaceID ReferencedSurface = 0x77A1300C;    // "EXT_REFERENCED_SURFACE"
constexpr InterfaceID InvertMapping = 0x2007070102ULL;   // "EXT_INVERT_MAPPING"
constexpr InterfaceID PrimaryVisibility = 0x77B12D05;    // "EXT_PRIMARY_VISIBILITY"
}  // namespace ShadeIDs

// The node's material as the core hands it to a geometry object: it shades a hit, and answers
// one further query of the shade data.
class NodeMaterial : public PluginBase {
public:
    virtual int shade(QuilContext& rc) = 0;
    virtual int query(int arg) { return 0; }
};

// Interfaces of shade data and shade instances belong to no plug-in: their owner query is null
// and their release does nothing.
class ShadeInterface : public PluginInterface {
public:
    PluginBase* getPlugin() override { return nullptr; }
};

// The lights a node is lit by, as getLightList hands them out: count entries, each a light's
// light interface (LightInterface); a negative count means every light of the scene.
class NodeLightList : public PluginBase {
public:
    int count = -1;
    PluginInterface* const* lights = nullptr;
};

class LightListInterface : public ShadeInterface {
public:
    InterfaceID getInterfaceID() const override { return ShadeIDs::LightList; }
    const char* getInterfaceName() const override { return "EXT_LIGHT_LIST"; }
    // The node's NodeLightList, or null when the node has none.
    virtual PluginBase* getLightList() = 0;
};

// The six default shade-data queries.
class DefaultQuilShadeData : public ShadeInterface {
public:
    InterfaceID getInterfaceID() const override { return ShadeIDs::DefaultShadeData; }
    virtual int getNodeValue(int unused) = 0;                      // 1
    virtual int getMaterialValue(int arg) = 0;                     // 2
    virtual int getPrimaryVisibility(int unused) { return 1; }     // 3
    virtual int getSecondNodeValue(int unused) { return 0; }       // 4
    virtual int getNodeValueOf(int arg) { return getNodeValue(arg); }  // 5
    virtual const char* getUserAttribute(const char* name) { return nullptr; }  // 6
    // The key of the hit's object: the same integer that the object's geometry-generator
    // interface (GeomGenInterface::getObjectKey) reports; 0 when the object has none.
    virtual int getObjectKey(QuilContext& rc) { return 0; }  // 7
    // The ID queries of ID channels (multi-matte, object select): non-zero when the hit has
    // IDs (1 unless a shade data says otherwise); its object ID is getObjectKey, its material ID
    // the hit face's (SurfaceInfoInterface::getMaterialID of the context's shade data, 0 when
    // that answers no surface info).
    virtual int hasHitIDs(QuilContext& rc) { return 1; }  // 8
    virtual int getHitMaterialID(QuilContext& rc);        // 9
};

class SurfaceInfoInterface : public ShadeInterface {
public:
    InterfaceID getInterfaceID() const override { return ShadeIDs::SurfaceInfo; }
    const char* getInterfaceName() const override { return "EXT_SURFACE_INFO"; }
    virtual int getMaterialID(const QuilContext& rc) = 0;
    virtual int getSecondFaceValue(const QuilContext& rc) = 0;
    virtual int getEdgeVisibility(const QuilContext& rc) { return 7; }
    virtual StaticBox getBoundingBox(const QuilContext& rc) {
        return StaticBox(Vector(0.0f, 0.0f, 0.0f), Vector(1.0f, 1.0f, 1.0f));
    }
};

inline int DefaultQuilShadeData::getHitMaterialID(QuilContext& rc) {
    auto* info = static_cast<SurfaceInfoInterface*>(PluginBase::getInterface(rc.shadeData, ShadeIDs::SurfaceInfo));
    return info ? info->getMaterialID(rc) : 0;
}

class ChamferedEdgesInterface : public ShadeInterface {
public:
    InterfaceID getInterfaceID() const override { return ShadeIDs::ChamferedEdges; }
    const char* getInterfaceName() const override { return "EXT_CHAMFERED_EDGES"; }
    // World-space normal of the hit rounded over edges within radius.
    virtual Vector getChamferNormal(const QuilContext& rc, float radius, int blend) = 0;
};

class NormalDerivativesInterface : public ShadeInterface {
public:
    InterfaceID getInterfaceID() const override { return ShadeIDs::NormalDerivatives; }
    const char* getInterfaceName() const override { return "EXT_NORMAL_DERIVATIVES"; }
    // Derivatives of the normal along the context's two surface derivative vectors.
    virtual void getNormalDerivatives(const QuilContext& rc, Vector& d1, Vector& d2) = 0;
};

// The hit in the node's base space (flag 0) or in the space of the frame's first motion
// sample (flag 1).
class DefaultQuilShadeInstance : public ShadeInterface {
public:
    InterfaceID getInterfaceID() const override { return ShadeIDs::DefaultShadeInstance; }
    virtual Vector getBasePoint(QuilContext& rc, int firstSample) = 0;
    virtual Vector getBaseShadingNormal(QuilContext& rc, int firstSample) = 0;
    virtual Vector getBaseSmoothNormal(QuilContext& rc, int firstSample) = 0;
    virtual Vector getBaseGeomNormal(QuilContext& rc, int firstSample) = 0;
};

class ReferencedSurface : public ShadeInterface {
public:
    InterfaceID getInterfaceID() const override { return ShadeIDs::ReferencedSurface; }
    const char* getInterfaceName() const override { return "EXT_REFERENCED_SURFACE"; }
    // The hit's point on the reference mesh, in the reference transform's space.
    virtual TracePoint getReferencePoint(QuilContext& rc) = 0;
};

// Finds the surface point whose coordinates in a map channel are uvw.
class InvertMappingInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return ShadeIDs::InvertMapping; }
    const char* getInterfaceName() const override { return "EXT_INVERT_MAPPING"; }
    virtual int invertMapping(const Vector& uvw, int channel, IntersectionData& result) = 0;
};

class PrimaryVisibilityInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return ShadeIDs::PrimaryVisibility; }
    const char* getInterfaceName() const override { return "EXT_PRIMARY_VISIBILITY"; }
    virtual int getPrimaryVisibility() = 0;
};

// Something the core can shade.
class Shadeable : public PluginBase {
public:
    virtual int shade(QuilContext& rc) = 0;
    virtual int shadeQuery() { return 0; }
};

// Shadeable through the node's BSDF: the core's shade samples the lights with the BSDF this
// object's "EXT_BSDF" interface makes.
class QUIL_API BSDFShadeable : public Shadeable, public BSDFInterface {
public:
    // The stand-in core shades nothing: it leaves the context as it is and answers 0.
    int shade(QuilContext& rc) override;
    PluginBase* getPlugin() override { return nullptr; }
    PluginInterface* getInterface(InterfaceID id) override {
        if (id == ShadeIDs::BSDF) return static_cast<BSDFInterface*>(this);
        return PluginBase::getInterface(id);
    }
};

// The shade-instance root the core knows a hit's placement object by.
class QuilShadeInstance : public PluginBase {};

}  // namespace QUtils
