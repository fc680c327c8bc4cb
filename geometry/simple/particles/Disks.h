// Disk leaves of particle systems: a circle turned towards the camera, static or moving
// linearly between the two ends of a motion interval (blended at the ray's time). They come from
// the library's block pools through DiskList (the owner's list of leaves), are set up once and
// never change afterwards; the core intersects them directly from every render thread.
//
// The leaf's identity is its primitiveId (its index in the owner's numbering): a ray that leaves the
// leaf (skipID) does not hit it again.
#pragma once

#include <cstdint>

#include "geometry/displaced/BlockPool.h"
#include "qutils/DynamicPrimitive.h"

namespace QUtils {

constexpr int kStaticDiskType = 0x701;
constexpr int kMovingDiskType = 0x801;

class StaticDisk final : public DynamicPrimitive<StaticBox> {
public:
    StaticDisk() {}
    ~StaticDisk() {}

    // A normal shorter than 1e-6 stays as given.
    void setup(const Vector& centre, const Vector& normal, float radius);

    Vector* getGeomNormalBundle(Vector* out, const RayBundle&, const HitBundle&, uint8_t) override {
        *out = normal;
        return out;
    }
    Vector* getGeomNormal(Vector* out, const RayHit&) override {
        *out = normal;
        return out;
    }
    int intersect(RayRecord& ray) override;
    int getPrimitiveType() override { return kStaticDiskType; }
    void getBBox(StaticBox& out) override;
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) override;

    Vector centre;
    Vector normal;
    float d = 0.0f;  // plane offset -(centre . normal)
    float radiusSqr = 0.0f;
};

class MovingDisk final : public DynamicPrimitive<MovingBox> {
public:
    MovingDisk() {}
    ~MovingDisk() {}

    // Values at t0 and t1 (normalised frame times).
    void setup(const Vector& centre0, const Vector& centre1, const Vector& normal0, const Vector& normal1,
               float radius0, float radius1, float t0, float t1);

    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override {
        return getGeomNormal(out, bundleRay(rays, hits, rayIndex));
    }
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    int intersect(RayRecord& ray) override;
    int getPrimitiveType() override { return kMovingDiskType; }
    // Time-0 box and rate box of the centre widened by the radius and its rate.
    void getBBox(MovingBox& out) override;
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) override;

    float t0 = 0.0f, t1 = 0.0f;
    Vector centre0, centre1;
    Vector normal0, normal1;
    float radius0 = 0.0f, radius1 = 0.0f;
};

typedef SubPrimitiveList<StaticDisk> StaticDiskList;
typedef SubPrimitiveList<MovingDisk> MovingDiskList;

}  // namespace QUtils
