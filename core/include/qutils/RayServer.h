// The ray-server interface: where geometry sources marked as environment geometry hand their
// triangles and primitives, and through which the environment's rays are cast. The fourteen
// operations after the destructor are pure; the last five are notifications with empty
// bodies that no class of the system overrides.
//
// Geometry sources call newID once per object and newIDRange(n) for its n faces (face i gets
// first id + i). The scene collector (SceneCollector.h) answers the triangle and box-primitive
// operations; settings/rayserver's DefaultRayServer implements them all.
#pragma once

#include <cstdint>

#include "qutils/Boxes.h"
#include "qutils/DynamicPrimitive.h"
#include "qutils/RayServerRecords.h"

namespace QUtils {

class DynamicGeometryManager;
class ProgressCallback;
class ThreadManager;

class RayServerInterface {
public:
    virtual ~RayServerInterface() {}
    // Each returns 1.
    virtual int addStaticTriangle(GeometryGenerator* owner, int faceID, const Vector vertices[3]) = 0;
    // Times are fractions of the frame's motion interval.
    virtual int addMovingTriangle(GeometryGenerator* owner, int faceID, const Vector verticesAtStart[3],
                                  const Vector verticesAtEnd[3], float startTime, float endTime) = 0;
    virtual int addGenericPrimitive(GenericPrimitive* primitive, GeometryGenerator* owner, int primitiveID) = 0;
    virtual int addStaticBoxPrimitive(DynamicPrimitive<StaticBox>* primitive, GeometryGenerator* owner,
                                      int primitiveID) = 0;
    virtual int addMovingBoxPrimitive(DynamicPrimitive<MovingBox>* primitive, GeometryGenerator* owner,
                                      int primitiveID) = 0;
    virtual int build(int threadCount, DynamicGeometryManager* geometryManager, ProgressCallback* progress,
                      ThreadManager* threadManager) = 0;
    virtual StaticBox getBoundingBox() = 0;
    virtual int freeGeometry() = 0;
    virtual void freeAll() = 0;
    // Reports the hits along the ray to callback, nearest first; the number reported.
    virtual int intersectAll(RayServerRay& ray, int threadIndex, RayServerCallback* callback, double step) = 0;
    virtual uint64_t getPrimitiveCount() = 0;
    virtual uint64_t getRayCount() = 0;
    virtual int newID() = 0;
    virtual int newIDRange(int count) = 0;
    virtual void hookA(int, int, int, int) {}
    virtual void beginGeometry(void* object, const TraceTransform* transforms, int firstID) {}
    virtual void endGeometry(void*, void*) {}
    virtual void hookB(void*, void*, void*) {}
    virtual void hookC(void*) {}
};

}  // namespace QUtils
