// What displaced primitives ask their instance: the local displacement (d1, d2, dn) of a face
// point in the face's frame (displaced point P + d1 (V1 - V0) + d2 (V2 - V0) + dn N), the
// smooth normal, the water level, edge rates, bounds and the render's progress. Primitives
// never read textures or settings themselves. No data; every operation is answered by the
// instance (BaseDisplacedMeshInstance). Slot order is fixed.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

class SurfacePointProvider;

// For static primitives. u, v: the face point with corner weights (1 - u - v, u, v).
class StaticDisplacementFunc {
public:
    // worldPoint (the undisplaced point) is not used.
    virtual Vector& getDisplacement(Vector& out, int threadIndex, int faceIndex, float u, float v,
                                    const Vector& worldPoint) = 0;                            // 1
    // The interpolated smooth normal times the normal matrix; not normalised.
    virtual Vector& getNormal(Vector& out, int threadIndex, int faceIndex, float u, float v) = 0;  // 2
    virtual float getWaterLevel(int threadIndex) = 0;                                         // 3
    // Subdivisions wanted along the world segment a-b.
    virtual float getEdgeRate(const Vector& a, const Vector& b) = 0;                          // 4
    virtual int isAborted() = 0;                                                              // 5
    virtual void beginProgress(const char* text) = 0;                                         // 6
    virtual void endProgress() = 0;                                                           // 7
    virtual int needsPresampling() = 0;                                                       // 8
    virtual Vector& getMinDisplacement(Vector& out) = 0;                                      // 9
    virtual Vector& getMaxDisplacement(Vector& out) = 0;                                      // 10
    // Non-zero: a face splits into four pieces at a time rather than in two.
    virtual int splitsInFour() = 0;                                                           // 11

protected:
    ~StaticDisplacementFunc() {}
};

// For motion-blurred primitives; time in [0, 1] over the frame's motion interval.
class MovingDisplacementFunc {
public:
    virtual Vector& getDisplacement(Vector& out, int threadIndex, int faceIndex, float u, float v,
                                    const Vector& worldPoint, float time) = 0;                // 1
    virtual Vector& getNormal(Vector& out, int threadIndex, int faceIndex, float u, float v, float time) = 0;  // 2
    virtual float getWaterLevel(int threadIndex) = 0;                                         // 3

protected:
    ~MovingDisplacementFunc() {}
};

// For subdivision-smoothed meshes: the point is given by its corner weights and the smoothed
// surface's point provider (may be null), which answers its map-channel coordinates.
class StaticSmoothedDisplacementFunc {
public:
    virtual Vector& getDisplacement(Vector& out, int threadIndex, int faceIndex, const float* bary, int unused,
                                    SurfacePointProvider* provider) = 0;                      // 1

protected:
    ~StaticSmoothedDisplacementFunc() {}
};

}  // namespace QUtils
