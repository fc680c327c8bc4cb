// Hair strands and their segments. A strand stands for one hair of its owner (an explicit hair
// primitive or a fur face) and reads its per-vertex frames from the owner's arrays; when the
// raycaster expands it, it makes one segment per pair of consecutive vertices. A segment is
// intersected as the ribbon of HairRibbon.h; its hit test reads a copy of its two end frames,
// packed into the segment when it is made (a static one: positions and the ray-independent
// parts of the side vectors, one cache line), instead of the strand and its three arrays (the
// owner's arrays stay fixed while its strands are expanded). Bounds and normals read the
// strand.
//
// The moving variants store every vertex quantity X as a base and a rate, X(t) = X + rate * t in
// normalised frame time; a moving strand covers [t0, t1].
//
// Strands and segments come from the library's thread-safe block pools. Expansion and collapse
// take no lock: the raycaster never expands one strand on two threads at once.
#pragma once

#include <cstdint>

#include "geometry/displaced/BlockPool.h"
#include "geometry/hair/HairRibbon.h"
#include "platform/hair/HairGeneratorBase.h"
#include "qutils/DynamicPrimitive.h"

namespace QUtils {

constexpr int kStaticHairSegmentType = 0x920;
constexpr int kMovingHairSegmentType = 0x1020;

class StaticHairStrand;
class MovingHairStrand;

class StaticHairSegmentLine final : public StaticBunchPrimitive {
public:
    StaticHairStrand& strand() const;
    // k: the segment joins vertices k and k + 1 of its strand.
    int segmentIndex() const;
    SegmentEnds ends() const;
    // Packs what the hit test reads of the end frames from the strand (owner and ID set).
    void captureEnds();

    // Geometric normal (the ribbon plane's) and shading normal (round hair) of a hit.
    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    Vector* getNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getNormal(Vector* out, const RayHit& ray) override;
    int getPrimitiveType() override { return kStaticHairSegmentType; }
    // 2 on a hit (barycentrics: across, along, 0), else 0.
    int intersect(RayRecord& ray) override;
    int intersectBundle(const RayBundle& rays, HitBundle& hits, const double* tMinByRay,
                        const double* tMaxByPosition, const uint8_t* rayIndices, unsigned count) override;
    // The packed end frames and the ID: a tree's leaf tests them in place of the segment.
    InlineHitTest packInlineHit(void* record) override;
    // The segment's axis and larger radius: turns away the rays that pass the axis too far.
    InlineHitFilter packInlineKey(void* group, unsigned lane, InlineHitTest& checkedTest) override;
    // The square prism around the segment.
    void getBBox(StaticBox& out) override;
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) override;

    float closestParameter(const RayRecord& ray) const;
    float closestParameterBundle(const RayBundle& rays, int slot) const;
    // Position along the whole strand (0 root, 1 tip) of parameter x of this segment.
    float strandParameter(float x) const;
    Vector pointAt(float x) const;

private:
    PackedEnds frames;  // the hit test's
};

class MovingHairSegmentLine final : public DynamicPrimitive<MovingBox> {
public:
    MovingHairStrand& strand() const;
    int segmentIndex() const;
    SegmentEnds endsAt(float time) const;
    // Packs the end frames and their rates of the hit test from the strand (owner and ID set).
    void captureEnds();

    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override;
    Vector* getNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t rayIndex) override;
    Vector* getNormal(Vector* out, const RayHit& ray) override;
    int getPrimitiveType() override { return kMovingHairSegmentType; }
    // The ribbon at the ray's time; times outside [t0, t1] miss.
    int intersect(RayRecord& ray) override;
    void getBBox(MovingBox& out) override;
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) override;

    float closestParameter(const RayRecord& ray) const;
    float strandParameter(float x) const;
    Vector pointAt(float x, float time) const;

private:
    // The hit test's frames at time t: base + rate * t.
    SegmentEnds packedEndsAt(float time) const;

    SegmentEnds base;
    SegmentEnds rate;
    float t0 = 0.0f, t1 = 0.0f;  // the strand's
};

// What both strand variants share: the segment list, the generator and segment IDs.
template <class Segment, class Box>
class HairStrandBase : public DynamicPrimitive<Box> {
public:
    int isGenerator() override { return 1; }
    int numKnots() const { return generator->getNumKnots(int(this->primitiveId)); }

    // Makes and registers the segments; the bytes they count.
    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override;

    SubPrimitiveList<Segment> segments;
    HairGeneratorBase* generator = nullptr;
    int firstSegmentId = -1;

protected:
    ~HairStrandBase() { segments.clear(); }
};

class StaticHairStrand final : public HairStrandBase<StaticHairSegmentLine, StaticBox> {
public:
    void getBBox(StaticBox& out) override;
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) override;

    // The strand's first vertex in the owner's arrays.
    const Vector* positions = nullptr;
    const Vector* uAxes = nullptr;
    const Vector* vAxes = nullptr;
};

class MovingHairStrand final : public HairStrandBase<MovingHairSegmentLine, MovingBox> {
public:
    void getBBox(MovingBox& out) override;
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) override;

    float t0 = 0.0f;
    const Vector* positions = nullptr;  // base values (at time 0)
    const Vector* uAxes = nullptr;
    const Vector* vAxes = nullptr;
    float t1 = 0.0f;
    const Vector* positionVelocities = nullptr;
    const Vector* uAxisVelocities = nullptr;
    const Vector* vAxisVelocities = nullptr;

private:
    // Knot k's radius over the strand's time interval.
    float knotPadding(int k) const;
};

// The counted size of a pooled segment (without its list link).
constexpr int kStaticHairSegmentSize = int(sizeof(StaticHairSegmentLine));
constexpr int kMovingHairSegmentSize = int(sizeof(MovingHairSegmentLine));

typedef SubPrimitiveList<StaticHairStrand> StaticHairStrandList;
typedef SubPrimitiveList<MovingHairStrand> MovingHairStrandList;

extern template class HairStrandBase<StaticHairSegmentLine, StaticBox>;
extern template class HairStrandBase<MovingHairSegmentLine, MovingBox>;

// Normal queries of a primitive that stands for hair segments (the fur primitive, the static fur
// face) go to the segment the ray hit.
template <class Base, class Segment>
class ForwardsNormalsToSegment : public Base {
public:
    Vector* getGeomNormal(Vector* out, const RayHit& ray) override {
        return segment(ray.hitPrimitive)->getGeomNormal(out, ray);
    }
    Vector* getNormal(Vector* out, const RayHit& ray) override { return segment(ray.hitPrimitive)->getNormal(out, ray); }
    Vector* getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t lane) override {
        return segment(hits.primitive[lane])->getGeomNormalBundle(out, rays, hits, lane);
    }
    Vector* getNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits, uint8_t lane) override {
        return segment(hits.primitive[lane])->getNormalBundle(out, rays, hits, lane);
    }

private:
    static Segment* segment(const void* hit) { return static_cast<Segment*>(const_cast<void*>(hit)); }
};

}  // namespace QUtils
