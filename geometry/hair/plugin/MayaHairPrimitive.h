// The top of one node's explicit hair over one motion sample (static) or one interval between
// two samples (moving). Its bounds are computed before it is registered; when the raycaster
// expands it, it computes the world-space vertex frames of every strand and makes one strand per
// hair. It fills the hit data of its segments (segment number as face index, strand number as
// user word, the closest-approach parameter as first weight) and owns the node's shade data and
// shade instance.
#pragma once

#include "geometry/hair/HairPrimitives.h"
#include "geometry/hair/OrthonormalBasis.h"
#include "geometry/hair/plugin/GeomMayaHair.h"
#include "geometry/hair/plugin/MayaHairKeyframe.h"

class MayaHairInstance;
template <int Moving>
class MayaHairShadeData;
template <int Moving>
class MayaHairShadeInstance;

template <int Moving>
struct MayaHairTypes;
template <>
struct MayaHairTypes<0> {
    typedef QUtils::StaticBox Box;
    typedef QUtils::StaticHairStrand Strand;
    typedef QUtils::StaticHairSegmentLine Segment;
};
template <>
struct MayaHairTypes<1> {
    typedef QUtils::MovingBox Box;
    typedef QUtils::MovingHairStrand Strand;
    typedef QUtils::MovingHairSegmentLine Segment;
};

template <int Moving>
class MayaHairPrimitive final : public QUtils::DynamicPrimitive<typename MayaHairTypes<Moving>::Box>,
                                public QUtils::HairGeneratorBase {
public:
    typedef typename MayaHairTypes<Moving>::Box Box;
    typedef typename MayaHairTypes<Moving>::Strand Strand;
    typedef typename MayaHairTypes<Moving>::Segment Segment;

    // Sample i (static) or the interval from sample i to i + 1 (moving) of the instance.
    MayaHairPrimitive(MayaHairInstance* instance, int sampleIndex);
    ~MayaHairPrimitive();
    MayaHairPrimitive(const MayaHairPrimitive&) = delete;
    MayaHairPrimitive& operator=(const MayaHairPrimitive&) = delete;

    int isGenerator() override { return 1; }
    int getMemorySize() override { return int(sizeof(*this)); }
    void setupHitBundle(const QUtils::RayBundle& rays, QUtils::HitBundle& hits, const uint8_t* rayIndices,
                        unsigned count) override;
    void setupHit(const QUtils::RayRecord& ray, QUtils::IntersectionData& record) override;
    PluginBase* getShadeData() override;
    PluginBase* getShadeInstance() override;
    QUtils::QuilShadeData* getSurfaceShadeData() override;
    uintptr_t getInstanceObject() override { return 0; }
    void* getAuxInterface() override { return nullptr; }
    void getBBox(Box& out) override { out = bounds; }
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int code, float value, Box& lower, Box& upper) override;
    int generateChildren(QUtils::DynamicRaycaster* raycaster, int threadIndex) override;
    int freeChildren(QUtils::DynamicRaycaster* raycaster, int threadIndex) override;

    int getNumSides() override { return sideTables->numSides; }
    int getNumKnots(int strandId) override;
    int getDefaultNumKnots() override { return 2; }
    void getSideTables(float*& cosines, float*& sines) override {
        cosines = sideTables->cosines;
        sines = sideTables->sines;
    }
    int useFlatNormals() override { return 0; }

    // The vertex frames of one keyframe under the transform of a sample, one per vertex of
    // hairVertices: positions, and U and V scaled by the vertex's width.
    void computeFrames(const MayaHairKeyframe& frame, int sample, QUtils::RefArray<QUtils::Vector>& P,
                       QUtils::RefArray<QUtils::Vector>& U, QUtils::RefArray<QUtils::Vector>& V) const;

    MayaHairInstance* instance;
    MayaHairShadeData<Moving>* shadeData = nullptr;
    MayaHairShadeInstance<Moving>* shadeInstance = nullptr;
    int sampleIndex;
    float t0 = 0.0f, t1 = 0.0f;  // moving: the interval in normalised frame time
    Box bounds;
    int strandCount = 0;
    QUtils::RefArray<QUtils::Vector> positions, uAxes, vAxes;  // moving: values at time 0
    QUtils::RefArray<QUtils::Vector> positionVelocities, uAxisVelocities, vAxisVelocities;  // moving only
    QUtils::SubPrimitiveList<Strand> strands;
    int firstStrandId = -1;
    MayaHairKeyframe keyframe;
    MayaHairKeyframe nextKeyframe;  // moving only: the interval's end
    const HairSideTables* sideTables;

private:
    void computeBounds();
    void fillRecord(const QUtils::RayRecord& ray, QUtils::IntersectionData& record, bool singlePrecisionPoint);
    void releaseTables();
    int memoryFigure() const;
};

extern template class MayaHairPrimitive<0>;
extern template class MayaHairPrimitive<1>;
