// The fur of one mesh face: the face's corners and corner normals in world space (at both ends
// of the interval for the moving variant) and its number of hairs. Its bounds are those of its
// hairs; expanding it asks the fur generator for each hair, keeps the hair's knot data in a
// block of the generator's store and makes one strand per hair. Hairs are never kept otherwise:
// bounds, splits and expansions rebuild them from their seeds.
//
// Knot data of a hair with K knots: K positions, K first axes, K second axes (36 K bytes); the
// moving variant then their rates of change (72 K bytes in all), so that X(t) = X + rate * t.
//
// No lock: the raycaster never expands two faces of one generator at once (they share the store).
#pragma once

#include "geometry/hair/HairPrimitives.h"
#include "platform/hair/HairGenerator.h"

namespace QUtils {

// Where fur faces keep the knot data of their strands.
class FurStrandStore {
public:
    virtual void* allocStrandData() = 0;
    virtual void freeStrandData(void* block) = 0;

protected:
    ~FurStrandStore() {}
};

class StaticFurFace final : public ForwardsNormalsToSegment<DynamicPrimitive<StaticBox>, StaticHairSegmentLine> {
public:
    void init(int hairCount, const Vector corners[3], const Vector normals[3], GeometryGenerator* owner,
              HairGenerator* generator, FurStrandStore* store, int faceId);
    ~StaticFurFace() { strands.clear(); }

    int isGenerator() override { return 1; }
    // Empty when every hair is rejected.
    void getBBox(StaticBox& out) override;
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) override;
    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override;

    SubPrimitiveList<StaticHairStrand> strands;
    int firstStrandId = -1;
    int hairCount = 0;
    Vector corners[3], cornerNormals[3];
    HairGenerator* generator = nullptr;
    FurStrandStore* store = nullptr;
};

class MovingFurFace final : public DynamicPrimitive<MovingBox> {
public:
    void init(int hairCount, const Vector corners[3], const Vector normals[3], const Vector endCorners[3],
              const Vector endNormals[3], float t0, float t1, GeometryGenerator* owner, HairGenerator* generator,
              FurStrandStore* store, int faceId);
    ~MovingFurFace() { strands.clear(); }

    int isGenerator() override { return 1; }
    void getBBox(MovingBox& out) override;
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) override;
    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override;

    // The face's corners at a time of its interval.
    void cornersAt(float time, Vector out[3]) const;

    SubPrimitiveList<MovingHairStrand> strands;
    int hairCount = 0;
    float t0 = 0.0f;
    Vector corners[3], cornerNormals[3];
    float t1 = 0.0f;
    Vector endCorners[3], endCornerNormals[3];
    int firstStrandId = -1;
    HairGenerator* generator = nullptr;
    FurStrandStore* store = nullptr;
};

}  // namespace QUtils
