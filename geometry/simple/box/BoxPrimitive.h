// The box's primitives. BoxPrimitive is the one leaf: a slab test in object space against the
// box [-size/2, size/2]. In volumetric mode a camera ray that starts inside the box hits it at
// distance 0 (hit kind 1) until that hit has been shaded; the shading marks the ray's serial in
// the render thread's table at the ray's level, and the same ray then goes on to the far side
// (hit kind 2). BoxRootPrimitive is what the scene registers: its bounds are the world box and
// its expansion hands the leaf to the raycaster; it fills the intersection record of hits.
//
// intersect and getGeomNormal run on every render thread at once; the only state they change is
// the calling thread's own mark table (sized at compile time for the usual ray depths).
#pragma once

#include <cstdint>

#include "framework/plugin/ShadeCache.h"
#include "geometry/mesh/BaseShadeInstance.h"
#include "geometry/simple/ObjectMappedShadeData.h"
#include "geometry/simple/SplitBounds.h"
#include "qutils/DynamicPrimitive.h"

namespace QUtils {

class BaseInstance;

constexpr int kBoxPrimitiveType = 0x4020215;

// Box hit kinds written into the ray record.
enum BoxHitKind { BoxEntering = 0, BoxCameraInside = 1, BoxLeaving = 2 };

// The camera-inside mark of one ray level: the serial of the ray that shaded the inside hit.
struct CameraInsideMark {
    uint32_t stamp;  // the ray serial
    int flag;
};

class BoxPrimitive final : public DynamicPrimitive<StaticBox> {
public:
    BoxPrimitive() {}
    ~BoxPrimitive() {}

    // Takes the transform of the frame's first sample (its inverse and normal matrix as the
    // instance computed them), the box size, the world bounds and the volumetric flag; makes
    // the per-thread mark tables on first use and clears them.
    void setup(QuilRenderer* renderer, const TraceTransform& toWorld, const TraceTransform& toObject,
               const Matrix& normalMatrix, const Vector& size, const StaticBox& worldBounds, int volumetric);

    uint32_t identity() const { return primitiveId; }

    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    int intersect(RayRecord& ray) override;
    int getPrimitiveType() override { return kBoxPrimitiveType; }
    void getBBox(StaticBox& out) override { out = worldBox; }
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) override;

    // The object-space point of the ray's hit.
    TracePoint objectHitPoint(const RayRecord& ray) const;
    // Whether the ray's thread has marked the inside hit of this ray at its level.
    bool insideHitShaded(const RayRecord& ray) const;

    TraceTransform objectToWorld{1};
    TraceTransform worldToObject{1};
    Matrix normalMatrix{1.0f};
    StaticBox objectBox;
    StaticBox worldBox;
    ShadeCache<CameraInsideMark> marks;
    int volumetric = 0;
};

class BoxRootPrimitive final : public DynamicPrimitive<StaticBox> {
public:
    explicit BoxRootPrimitive(BaseInstance* instance)
        : shadeData(instance), shadeInstance(0, instance), instance(instance) {}
    ~BoxRootPrimitive() {}
    BoxRootPrimitive(const BoxRootPrimitive&) = delete;
    BoxRootPrimitive& operator=(const BoxRootPrimitive&) = delete;

    int isGenerator() override { return 1; }
    void setupHit(const RayRecord& ray, IntersectionData& record) override;
    PluginBase* getShadeData() override { return shadeData.asShadeable(); }
    PluginBase* getShadeInstance() override { return shadeInstance.asShadeInstance(); }
    QuilShadeData* getSurfaceShadeData() override { return shadeData.asQuilShadeData(); }
    uintptr_t getInstanceObject() override;
    void getBBox(StaticBox& out) override { out = worldBox; }
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) override;
    // Hands the leaf to the raycaster (its ID taken on the first call); answers 0.
    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override;

    BoxPrimitive box;
    int firstLeafIndex = -1;
    ObjectMappedShadeData shadeData;
    BaseShadeInstance<0> shadeInstance;
    BaseInstance* instance;
    StaticBox worldBox;
};

}  // namespace QUtils
